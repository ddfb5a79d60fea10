// What the plug-in tests share: QString printing for GoogleTest, file
// helpers, workbench options and plug-in loading, a workbench whose file
// storage lives in a temporary folder (Bench), fixtures that make a
// workbench and a plug-in object per test (PluginTest) with an element
// (PrototypeTest) and one instance of it (ElementTest), and checks that tables of cases share
// (attributes of a prototype, validator messages, version expressions,
// report counts).
#pragma once
#include <gtest/gtest.h>

#include <QMap>
#include <QRegExp>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <ostream>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "process_support.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace zq_test {

// The whole file, empty when it cannot be read.
QByteArray readAll(const QString &path);
// Writes text to path, making its folder; false on any failure.
bool writeFile(const QString &path, const QByteArray &text);
// Files under dir, relative to it, sorted.
QStringList filesUnder(const QString &dir);

// Loads the plug-in of variable (loadPlugin) and checks its name and the
// start of its description.
void expectPlugin(Zq::Workbench &wb, const char *variable, const QString &name, const QString &descriptionStart);

// The one-line description that the prompter of actor's element makes for it.
QString descriptionOf(Zq::Workflow::Actor *actor);

// What a plug-in's external tool is: its id, name, executable file, toolkit,
// the arguments and the expected answer of its check, the program that runs
// it and the tools it depends on.
struct ToolFacts {
    QString id, name, executable, toolKit;
    QStringList validationArguments;
    QString validMessage, runnerProgram;
    QStringList dependencies;
};
// The registered tool facts.id has the facts.
void expectTool(const ToolFacts &facts);
// Element id is registered: its prototype in the classification group, its
// worker factory in the local domain.
void expectClassificationElement(const QString &id);

// Options of a workbench for unit tests: no task scheduler, the workbench's
// tools unless withTools is false, dataDir as data folder (empty: the default).
Zq::Workbench::Options unitOptions(bool withTools = true, const QString &dataDir = QString());
// Loads the plug-in library that the environment variable names through the
// workbench's loader; a failure is a test failure (and gives null).
Zq::Plugin *loadPlugin(Zq::Workbench &wb, const char *variable);

// A workbench with synchronous tasks whose file storage (storage) and
// temporary folder lie in temp; the data folder is dataDir, else temp.
class Bench {
public:
    explicit Bench(const QString &dataDir = QString(), bool withDataPaths = true);
    // The taxonomy data path at folder (registered the way the core plug-in does).
    void registerTaxonomy(const QString &folder);
    // Where the quorix element prepares its taxonomy files.
    QString preparedDir() const { return storage + "/quorix_taxonomy"; }

    QTemporaryDir temp;
    QString storage;
    std::unique_ptr<Zq::Workbench> wb;
};

// A workbench (unitOptions) and a plug-in object PluginT for each test; the
// plug-in is freed before the workbench.
template <class PluginT>
class PluginTest : public ::testing::Test {
protected:
    void startPlugin(const QString &dataDir = QString()) {
        plugin.reset();
        wb.reset(new Zq::Workbench(unitOptions(true, dataDir)));
        plugin.reset(new PluginT());
    }
    void TearDown() override {
        plugin.reset();
        wb.reset();
    }

    std::unique_ptr<Zq::Workbench> wb;
    std::unique_ptr<PluginT> plugin;
};

// PluginTest with the prototype of element protoId.
template <class PluginT>
class PrototypeTest : public PluginTest<PluginT> {
protected:
    void startPrototype(const QString &protoId, const QString &dataDir = QString()) {
        this->startPlugin(dataDir);
        proto = Zq::Workflow::WorkflowEnv::getProtoRegistry()->getProto(protoId);
        ASSERT_NE(proto, nullptr);
    }

    Zq::Workflow::ActorPrototype *proto = nullptr;
};

// PrototypeTest with one instance of the element.
template <class PluginT>
class ElementTest : public PrototypeTest<PluginT> {
protected:
    void startElement(const QString &protoId, const QString &actorId, const QString &dataDir = QString()) {
        ASSERT_NO_FATAL_FAILURE(this->startPrototype(protoId, dataDir));
        actor.reset(this->proto->createInstance(actorId));
    }
    void TearDown() override {
        actor.reset();
        PrototypeTest<PluginT>::TearDown();
    }

    std::unique_ptr<Zq::Workflow::Actor> actor;
};

// One attribute of a prototype as a test expects it.
struct ExpectedAttribute {
    QString id, name, type;
    int flags;
    QVariant value;
};
// The prototype's attributes are these, in this order (id, name, type, flags, default).
void expectAttributes(const Zq::Workflow::ActorPrototype *proto, const QList<ExpectedAttribute> &expected);
// The texts of notes; each must be an error of actorId and, unless
// attributeId is null, about that attribute.
QStringList errorTexts(const Zq::NotificationsList &notes, const QString &actorId, const char *attributeId = nullptr);
// in is the reads input port "in" ("Input sequences", single) of type typeId
// with the string slots "reads-url1" and "reads-url2".
void expectReadsInputPort(const Zq::Workflow::PortDescriptor *in, const QString &typeId);
// parser takes each of errors for an error line, and none of others.
void expectErrorLines(const Zq::ExternalToolLogParser &parser, const QStringList &errors, const QStringList &others);
// What a tool's version expression captures in line, empty when it does not match.
QString versionIn(const QRegExp &re, const char *line);
// The read count (column 19) of each taxon id (column 1) of a classification report.
QMap<uint, uint> reportedCounts(const QString &reportPath);
// The count line that a classifier element reports to the monitor.
QString countLine(int all, int classified);

}  // namespace zq_test
