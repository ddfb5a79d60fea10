/*
 * Helpers that prepare and read test data, load plug-ins and compare what they registered with
 * expected values. The registry checks look things up through AppContext and WorkflowEnv, so a
 * workbench must be alive when they run. An ASSERT in a helper ends only that helper; the calling
 * test goes on unless it checks for fatal failures itself.
 */
#include "PluginTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zq/CheckedSaveFile.h>

namespace zq_test {

// An empty file and an unreadable one give the same result, so a test that must tell them apart
// has to check the file as well.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QString reason;
    // QFile buffers writes, so a full count from write() does not yet mean that the bytes reached
    // the file; the flush has to succeed too.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && Zq::flushChecked(f, reason);
}

// Works through a queue of folders instead of recursing. Folders themselves are not listed, so an
// empty one leaves no trace; a file b.txt in subfolder a appears as a/b.txt.
QStringList filesUnder(const QString &dir) {
    QStringList files;
    const QDir root(dir);
    QStringList pending{dir};
    while (!pending.isEmpty()) {
        const QDir d(pending.takeFirst());
        for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir()) {
                pending << fi.filePath();
            } else {
                files << root.relativeFilePath(fi.filePath());
            }
        }
    }
    // Entries are found level by level; sorting gives an order that tests can compare with a fixed
    // list.
    files.sort();
    return files;
}

Zq::Workbench::Options unitOptions(bool withTools, const QString &dataDir) {
    Zq::Workbench::Options o;
    o.withTools = withTools;
    o.withScheduler = false;
    o.dataDir = dataDir;
    return o;
}

void expectPlugin(Zq::Workbench &wb, const char *variable, const QString &name, const QString &descriptionStart) {
    Zq::Plugin *plugin = loadPlugin(wb, variable);
    // loadPlugin() has already reported the load error; this stops before the null pointer is
    // used.
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), name);
    EXPECT_TRUE(plugin->getDescription().startsWith(descriptionStart)) << plugin->getDescription().toStdString();
}

QString descriptionOf(Zq::Workflow::Actor *actor) {
    // The document is held here and freed on return, after its text has been taken.
    std::unique_ptr<Zq::Workflow::ActorDocument> doc(actor->getProto()->getPrompter()->createDescription(actor));
    return doc->getText();
}

void expectTool(const ToolFacts &facts) {
    Zq::ExternalTool *tool = Zq::AppContext::getExternalToolRegistry()->getById(facts.id);
    ASSERT_NE(tool, nullptr) << facts.id.toStdString();
    EXPECT_EQ(tool->getName(), facts.name);
    EXPECT_EQ(tool->getExecutableFileName(), facts.executable);
    EXPECT_EQ(tool->getToolKitName(), facts.toolKit);
    EXPECT_EQ(tool->getValidationArguments(), facts.validationArguments);
    EXPECT_EQ(tool->getValidMessage(), facts.validMessage);
    EXPECT_EQ(tool->getToolRunnerProgramId(), facts.runnerProgram);
    EXPECT_EQ(tool->getDependencies(), facts.dependencies);
}

// Looks the element up twice, because prototype and worker factory sit in separate registries and
// either registration can be forgotten.
void expectClassificationElement(const QString &id) {
    using Zq::Workflow::WorkflowEnv;
    Zq::Workflow::ActorPrototype *proto = WorkflowEnv::getProtoRegistry()->getProto(id);
    ASSERT_NE(proto, nullptr) << id.toStdString();
    const Zq::Descriptor group("NGS: Metagenomics Classification");
    EXPECT_TRUE(WorkflowEnv::getProtoRegistry()->getProtos().value(group).contains(proto));
    Zq::Workflow::DomainFactory *local = WorkflowEnv::getDomainRegistry()->getById(Zq::LocalWorkflow::LocalDomainFactory::ID);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->getById(id), nullptr) << id.toStdString();
}

Zq::Plugin *loadPlugin(Zq::Workbench &wb, const char *variable) {
    QString error;
    Zq::Plugin *plugin = wb.getPluginLoader().load(qEnvironmentVariable(variable), error);
    // ASSERT cannot be used in a function that returns a value, so a failed load is recorded here
    // and the null goes back to the caller, who must check it.
    EXPECT_NE(plugin, nullptr) << variable << ": " << error.toStdString();
    return plugin;
}

// temp is declared before wb, so it exists when its path is needed here, and the workbench is
// destroyed before the folder is removed.
Bench::Bench(const QString &dataDir, bool withDataPaths) {
    Zq::Workbench::Options o;
    o.dataDir = dataDir.isEmpty() ? temp.path() : dataDir;
    o.synchronousTasks = true;
    o.withDataPaths = withDataPaths;
    wb.reset(new Zq::Workbench(o));
    storage = temp.path() + "/storage";
    // The settings are reached through AppContext, so they are set only once the workbench exists.
    Zq::AppContext::getAppSettings()->getUserAppsSettings()->setFileStorageDir(storage);
    Zq::AppContext::getAppSettings()->getUserAppsSettings()->setUserTemporaryDirPath(temp.path() + "/tmp");
}

void Bench::registerTaxonomy(const QString &folder) {
    Zq::AppContext::getDataPathRegistry()->registerEntry(new Zq::ZqDataPath("taxonomy_data", folder));
}

void expectAttributes(const Zq::Workflow::ActorPrototype *proto, const QList<ExpectedAttribute> &expected) {
    const QList<Zq::Attribute *> &attrs = proto->getAttributes();
    // Fatal, because the loop uses one index for both lists. The comparison goes by position, so a
    // reordered attribute fails as well.
    ASSERT_EQ(attrs.size(), expected.size());
    for (int i = 0; i < attrs.size(); ++i) {
        const std::string id = expected[i].id.toStdString();
        EXPECT_EQ(attrs[i]->getId(), expected[i].id);
        EXPECT_EQ(attrs[i]->getDisplayName(), expected[i].name) << id;
        EXPECT_EQ(attrs[i]->getAttributeType()->getId(), expected[i].type) << id;
        EXPECT_EQ(attrs[i]->getFlags(), expected[i].flags) << id;
        EXPECT_EQ(attrs[i]->getDefaultPureValue(), expected[i].value) << id;
    }
}

// The checks are not fatal: a note of the wrong type or actor fails the test, but its text is
// still returned, in the order of notes.
QStringList errorTexts(const Zq::NotificationsList &notes, const QString &actorId, const char *attributeId) {
    QStringList texts;
    for (const Zq::WorkflowNotification &n : notes) {
        EXPECT_EQ(n.type, Zq::WorkflowNotification::Zq_ERROR) << n.message.toStdString();
        EXPECT_EQ(n.actorId, actorId) << n.message.toStdString();
        if (attributeId != nullptr) {
            EXPECT_EQ(n.attributeId, attributeId) << n.message.toStdString();
        }
        texts << n.message;
    }
    return texts;
}

void expectReadsInputPort(const Zq::Workflow::PortDescriptor *in, const QString &typeId) {
    using Zq::Descriptor;
    EXPECT_EQ(in->getId(), "in");
    EXPECT_EQ(in->getDisplayName(), "Input sequences");
    EXPECT_TRUE(in->isInput());
    EXPECT_FALSE(in->isMulti());
    EXPECT_EQ(in->getType()->getId(), typeId);
    // Comparing the whole list also catches an extra slot or a changed order.
    EXPECT_EQ(in->getType()->getAllDescriptors(), QList<Descriptor>({Descriptor("reads-url1"), Descriptor("reads-url2")}));
    EXPECT_EQ(in->getType()->getDatatypeByDescriptor(Descriptor("reads-url2")), Zq::BaseTypes::STRING_TYPE());
}

void expectErrorLines(const Zq::ExternalToolLogParser &parser, const QStringList &errors, const QStringList &others) {
    for (const QString &line : errors) {
        EXPECT_TRUE(parser.isError(line)) << line.toStdString();
    }
    for (const QString &line : others) {
        EXPECT_FALSE(parser.isError(line)) << line.toStdString();
    }
}

// Matching stores its captures in the expression object, so a copy is used and the caller's stays
// as it is. The expression needs a capture group, since group 1 is the result.
QString versionIn(const QRegExp &re, const char *line) {
    QRegExp expression(re);
    return expression.indexIn(line) >= 0 ? expression.cap(1) : QString();
}

// A line with 562 in its first column and 7 in its 19th gives counts[562] = 7. If a taxon id
// occurs twice, the later line wins.
QMap<uint, uint> reportedCounts(const QString &reportPath) {
    QMap<uint, uint> counts;
    const QList<QByteArray> lines = readAll(reportPath).split('\n');
    // Starts at 1 to pass over the first line of the report.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].split('\t');
        // Also drops the empty piece that split() leaves after a final line end.
        if (columns.size() >= 19) {
            counts[columns[0].toUInt()] = columns[18].toUInt();
        }
    }
    return counts;
}

// For 10 and 4 this gives "There were 10 input reads, 4 reads were classified."
QString countLine(int all, int classified) {
    return QString("There were %1 input reads, %2 reads were classified.").arg(all).arg(classified);
}

}  // namespace zq_test
