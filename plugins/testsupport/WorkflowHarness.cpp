/*
 * Runs workflow texts for tests, either inside the test process or through a separate runner
 * program, and gathers the results into plain structs. The harness constructor loads plug-ins,
 * sets tool paths and registers two small elements; run() then executes a text while the sink
 * element appends what reaches it to a static list. That list is shared by all harness objects in
 * the process and is emptied at the start of run(), so it has to be inspected before the next run.
 * The runner-program functions do not touch it: they pass their input through arguments,
 * environment variables and a workflow file.
 */
#include "WorkflowHarness.h"

#include <QDir>

#include <zq/ExternalTool.h>
#include <zq/Workflow.h>
#include <zq/WorkflowRunner.h>

using namespace Zq;
using namespace Zq::Workflow;
using Zq::LocalWorkflow::TaxonomyClassificationResult;

namespace zq_test {

QList<TaxonomyClassificationResult> WorkflowHarness::received;

namespace {

class PlainUrlsWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    // Sends everything in one tick. With url-in "a;b;c" and url-in2 "x;y" the messages carry (a,
    // x), (b, y) and c alone; mates beyond the last reads URL are dropped. Empty pieces are
    // skipped before pairing, so "x;;z" pairs z with the second reads URL, not the third.
    Task *tick() override {
        IntegralBus *out = ports.value("out");
        const QStringList urls = getValue<QString>("url-in").split(';', Qt::SkipEmptyParts);
        const QStringList mates = getValue<QString>("url-in2").split(';', Qt::SkipEmptyParts);
        for (int i = 0; i < urls.size(); ++i) {
            QVariantMap data;
            data["reads-url1"] = urls[i];
            if (i < mates.size()) {
                data["reads-url2"] = mates[i];
            }
            out->put(Message(out->getBusType(), data, -1));
        }
        // Must follow the last put(): SinkWorker, for one, finishes only once its input channel
        // reports that it has ended.
        out->setEnded();
        setDone();
        return nullptr;
    }
};

class SinkWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    // Takes whatever is queued now and may be called again: while the channel has not ended, the
    // worker stays undone and returns no task.
    Task *tick() override {
        IntegralBus *in = ports.value("in");
        while (in->hasMessage()) {
            const Message m = getMessageAndSetupScriptValues(in);
            // A message without a "tax-data" value of this type still adds an entry, an empty
            // classification, because QVariant::value() falls back to a default-constructed
            // object. The list size therefore counts messages, not classified reads.
            WorkflowHarness::received << m.getData().toMap().value("tax-data").value<TaxonomyClassificationResult>();
        }
        if (in->isEnded()) {
            setDone();
        }
        return nullptr;
    }
};

template <class W>
class Factory : public DomainFactory {
public:
    explicit Factory(const QString &id) : DomainFactory(id) {}
    Worker *createWorker(Actor *a) override { return new W(a); }
};

// The strings here are tied to the workers above: port ids "out" and "in" are the keys they look
// up in ports, and the attribute and slot ids are the ones PlainUrlsWorker reads and fills. Each
// element also uses one id for both its prototype and its factory, so these must be changed
// together.
void registerTestElements() {
    ActorPrototypeRegistry *protos = WorkflowEnv::getProtoRegistry();
    DomainFactory *local = WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID);
    const Descriptor group("Plug-in tests");
    {
        QMap<Descriptor, DataTypePtr> slotTypes;
        slotTypes[Descriptor("reads-url1")] = BaseTypes::STRING_TYPE();
        slotTypes[Descriptor("reads-url2")] = BaseTypes::STRING_TYPE();
        auto *port = new PortDescriptor(Descriptor("out"), DataTypePtr(new MapDataType(Descriptor("plain-urls.out"), slotTypes)),
                                        false, true);
        QList<Attribute *> attrs{new Attribute(Descriptor("url-in"), BaseTypes::STRING_TYPE(), true),
                                 new Attribute(Descriptor("url-in2"), BaseTypes::STRING_TYPE(), false)};
        protos->registerProto(group, new IntegralBusActorPrototype(Descriptor("plain-urls"), {port}, attrs));
        local->registerEntry(new Factory<PlainUrlsWorker>("plain-urls"));
    }
    {
        QMap<Descriptor, DataTypePtr> slotTypes;
        slotTypes[LocalWorkflow::TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT()] =
            LocalWorkflow::TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
        auto *port =
            new PortDescriptor(Descriptor("in"), DataTypePtr(new MapDataType(Descriptor("tax-sink.in"), slotTypes)), true, false);
        protos->registerProto(group, new IntegralBusActorPrototype(Descriptor("tax-sink"), {port}, {}));
        local->registerEntry(new Factory<SinkWorker>("tax-sink"));
    }
}

}  // namespace

WorkflowHarness::WorkflowHarness(const QString &dataDir, const QStringList &pluginVariables,
                                 const QMap<QString, QString> &toolPaths, const QString &dataFolder)
    : bench(dataDir), dataFolder(dataFolder) {
    for (const QString &variable : pluginVariables) {
        // Kept in a local because both calls below use a pointer into its bytes.
        const QByteArray name = variable.toLatin1();
        if (!qEnvironmentVariableIsEmpty(name.constData())) {
            loadPlugin(*bench.wb, name.constData());
        }
    }
    // Runs after the plug-ins are loaded, so that a tool registered by a plug-in on loading can
    // already be found.
    for (auto it = toolPaths.begin(); it != toolPaths.end(); ++it) {
        ExternalTool *tool = AppContext::getExternalToolRegistry()->getById(it.key());
        // EXPECT_NE records the failure and goes on, and the ASSERT macros cannot be used in a
        // constructor, so the null check below is still needed.
        EXPECT_NE(tool, nullptr) << it.key().toStdString();
        if (tool != nullptr) {
            tool->setPath(it.value());
        }
    }
    registerStandardElements();
    registerTestElements();
}

KrakenHarness::KrakenHarness(const QString &krakenPath)
    : WorkflowHarness(krakenData() + "/workbench", {"TAXASORT_LIB", "KELVRIN_LIB", "BALLOTIN_LIB"}, {{"TLKIT_KRAKEN", krakenPath}},
                      krakenData()) {}

WorkflowRun WorkflowHarness::run(const QString &text, const QString &workDir, const QString &actor) {
    received.clear();
    WorkflowRun r;
    WorkflowRunner runner(workDir);
    QString error;
    QString workflow = text;
    // Without a data folder the placeholder stays in the text as written.
    if (!dataFolder.isEmpty()) {
        workflow.replace("${DATA}", dataFolder);
    }
    // On a load failure ok stays false and errors holds just the load message; the other lists are
    // empty.
    if (!runner.load(workflow, error)) {
        r.errors << error;
        return r;
    }
    r.ok = runner.run();
    r.errors << runner.getErrors();
    for (const auto &f : runner.getMonitor()->getOutputFiles()) {
        if (actor.isEmpty() || f.actor == actor) {
            r.outputs << f.url;
        }
    }
    for (const WorkflowNotification &n : runner.getMonitor()->getNotifications()) {
        // The actor filter applies to infos but not to errors: a test that asks for one element
        // still sees error notes from the others.
        if (n.type == WorkflowNotification::Zq_INFO && (actor.isEmpty() || n.actorId == actor)) {
            r.infos << n.message;
        } else if (n.type == WorkflowNotification::Zq_ERROR) {
            r.errorNotes << n.message;
        }
    }
    return r;
}

::testing::AssertionResult gaveOneClassification(const WorkflowRun &run) {
    if (!run.ok) {
        return ::testing::AssertionFailure() << run.errors.join('\n').toStdString();
    }
    if (WorkflowHarness::received.size() != 1) {
        return ::testing::AssertionFailure() << "the sink received " << WorkflowHarness::received.size() << " classifications";
    }
    return ::testing::AssertionSuccess();
}

// Returns right after starting the process; waiting for it is the caller's task. The environment
// is a copy, so changes made here do not reach the test process.
void startRunner(QProcess &runner, const RunnerCall &call, const QStringList &arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!call.temp.isEmpty()) {
        env.insert("ZQ_TMP_DIR", call.temp + "/tmp");
    }
    // Applied after ZQ_TMP_DIR is set, so an entry in call.env can replace that variable too, or
    // remove it with an empty value.
    for (auto it = call.env.begin(); it != call.env.end(); ++it) {
        if (it.value().isEmpty()) {
            env.remove(it.key());
        } else {
            env.insert(it.key(), it.value());
        }
    }
    QStringList args;
    for (const QString &plugin : call.plugins) {
        args << "--plugin" << qEnvironmentVariable(plugin.toLatin1().constData());
    }
    if (!call.dataDir.isEmpty()) {
        args << "--data-dir" << call.dataDir;
    }
    if (!call.workDir.isEmpty()) {
        args << "--work-dir" << call.workDir;
    }
    runner.setProcessEnvironment(env);
    if (!call.folder.isEmpty()) {
        runner.setWorkingDirectory(call.folder);
    }
    runner.start(qEnvironmentVariable("ZQ_RUNNER"), args + arguments);
}

// An exit code of -1 means that the files could not be prepared or that the runner did not finish
// within timeoutMs. In the second case the output read so far is still returned, and the QProcess
// destructor kills the process if it is still running.
RunnerResult runRunner(const RunnerCall &call, const QString &text) {
    RunnerResult r;
    const QString workflow = call.temp + "/run.wf";
    if (!writeFile(workflow, text.toUtf8()) || (!call.workDir.isEmpty() && !QDir().mkpath(call.workDir))) {
        return r;
    }
    QProcess runner;
    startRunner(runner, call, {workflow});
    if (runner.waitForFinished(call.timeoutMs)) {
        r.exitCode = runner.exitCode();
    }
    r.out = QString::fromUtf8(runner.readAllStandardOutput());
    r.err = QString::fromUtf8(runner.readAllStandardError());
    return r;
}

QString krakenData() { return qEnvironmentVariable("KELVRIN_KRAKEN_DATA"); }

// A read named "ACC.1-7" is looked up as "ACC", the part before the first dot. If four reads are
// given, three have a known accession and two of those got its taxon, counted becomes 3 and the
// result is 2/3. Truth lines without exactly two fields, such as the empty piece after a final
// line break, are skipped.
double shareRight(const TaxonomyClassificationResult &result, int *counted) {
    QMap<QString, uint> truth;
    for (const QByteArray &line : readAll(krakenData() + "/truth.tsv").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 2) {
            truth[QString::fromUtf8(f[0])] = f[1].toUInt();
        }
    }
    int n = 0, right = 0;
    for (auto it = result.begin(); it != result.end(); ++it) {
        const QString accession = it.key().section('.', 0, 0);
        if (truth.contains(accession)) {
            ++n;
            right += truth.value(accession) == it.value() ? 1 : 0;
        }
    }
    if (counted != nullptr) {
        *counted = n;
    }
    // Zero can mean that every counted read was wrong or that none was counted; only counted tells
    // these apart.
    return n == 0 ? 0.0 : double(right) / n;
}

}  // namespace zq_test
