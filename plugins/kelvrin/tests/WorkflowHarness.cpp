/*
 * Runs workflow texts in the test process and collects what comes out of them. The constructor
 * starts the workbench, loads the plug-ins, sets the kraken path and registers a source and a sink
 * element; run() then loads a text, executes it and copies errors, notices and output files from
 * the runner. Classifications take another way: the sink appends them to the static list received,
 * which all harnesses share and each run() clears. shareRight() scores such a result against the
 * truth table.
 */
#include "WorkflowHarness.h"

#include <QFile>
#include <gtest/gtest.h>

#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

using namespace Zq;
using namespace Zq::Workflow;
using Zq::LocalWorkflow::TaxonomyClassificationResult;

namespace kelvrin_test {

// Static because the sink workers are made by a factory that has no harness to point to. Copy a
// result before the next run() if it is still needed.
QList<TaxonomyClassificationResult> Harness::received;

namespace {

class PlainUrlsWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    // Sends everything in one tick. With url-in "a;b" and url-in2 "c" the first message holds a
    // and c, the second only b. Empty parts are dropped before pairing, so they don't hold a place
    // in the lists.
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
        // Tells the receiving side that no more messages come; SinkWorker finishes only once it
        // sees this.
        out->setEnded();
        setDone();
        return nullptr;
    }
};

class SinkWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    Task *tick() override {
        IntegralBus *in = ports.value("in");
        // Empties the bus before asking whether it has ended. If it has not, the worker stays
        // active and a later tick goes on.
        while (in->hasMessage()) {
            const Message m = getMessageAndSetupScriptValues(in);
            Harness::received << m.getData().toMap().value("tax-data").value<TaxonomyClassificationResult>();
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

// Each element needs a prototype and a worker factory under the same id. The port ids "out" and
// "in" are also the keys with which the workers find their buses.
void registerTestElements() {
    ActorPrototypeRegistry *protos = WorkflowEnv::getProtoRegistry();
    DomainFactory *local = WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID);
    const Descriptor group("Kelvrin tests");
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

QString krakenData() { return qEnvironmentVariable("KELVRIN_KRAKEN_DATA"); }

// The order matters: the application settings and registries are used only after the workbench
// exists, and the kraken tool is looked up after the plug-ins are loaded.
Harness::Harness(const QString &krakenPath) {
    Workbench::Options o;
    o.dataDir = krakenData() + "/workbench";
    o.synchronousTasks = true;
    wb.reset(new Workbench(o));
    AppContext::getAppSettings()->getUserAppsSettings()->setFileStorageDir(storage.path() + "/storage");
    AppContext::getAppSettings()->getUserAppsSettings()->setUserTemporaryDirPath(storage.path() + "/tmp");
    for (const char *lib : {"TAXASORT_LIB", "KELVRIN_LIB", "BALLOTIN_LIB"}) {
        // An unset variable just skips its library, so the optional plug-in needs no separate
        // switch.
        if (qEnvironmentVariableIsEmpty(lib)) {
            continue;
        }
        QString error;
        EXPECT_NE(wb->getPluginLoader().load(qEnvironmentVariable(lib), error), nullptr) << error.toStdString();
    }
    ExternalTool *kraken = AppContext::getExternalToolRegistry()->getById("TLKIT_KRAKEN");
    // ASSERT macros can't be used in a constructor, so the check records the failure and the null
    // test below guards the access.
    EXPECT_NE(kraken, nullptr);
    if (kraken != nullptr) {
        kraken->setPath(krakenPath);
    }
    registerStandardElements();
    registerTestElements();
}

// Members go in reverse order of declaration: the workbench ends before the temporary folder that
// holds its storage is deleted.
Harness::~Harness() = default;

Harness::Result Harness::run(const QString &text, const QString &workDir) {
    received.clear();
    Result r;
    WorkflowRunner runner(workDir);
    QString error;
    QString workflow = text;
    workflow.replace("${DATA}", krakenData());
    // A text that does not load returns early with ok still false and the loader's message as the
    // first error.
    if (!runner.load(workflow, error)) {
        r.errors << error;
        return r;
    }
    r.ok = runner.run();
    r.errors << runner.getErrors();
    for (const auto &f : runner.getMonitor()->getOutputFiles()) {
        r.outputs << f.url;
    }
    for (const WorkflowNotification &n : runner.getMonitor()->getNotifications()) {
        if (n.type == WorkflowNotification::Zq_INFO) {
            r.infos << n.message;
        }
    }
    return r;
}

double shareRight(const TaxonomyClassificationResult &result, int *counted) {
    QMap<QString, uint> truth;
    for (const QByteArray &line : readAll(krakenData() + "/truth.tsv").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // Lines without exactly two fields are skipped, among them the empty piece after a final
        // line break.
        if (f.size() == 2) {
            truth[QString::fromUtf8(f[0])] = f[1].toUInt();
        }
    }
    int n = 0, right = 0;
    for (auto it = result.begin(); it != result.end(); ++it) {
        // Takes the part before the first dot: a read named ACC1.2-17 is looked up as ACC1.
        const QString accession = it.key().section('.', 0, 0);
        if (!truth.contains(accession)) {
            continue;
        }
        ++n;
        right += truth.value(accession) == it.value() ? 1 : 0;
    }
    if (counted != nullptr) {
        *counted = n;
    }
    // Three right out of four counted reads give 0.75. With nothing counted the share is 0.0, and
    // only counted tells that from all reads being wrong.
    return n == 0 ? 0.0 : double(right) / n;
}

// A file that can't be opened looks like an empty one, so a missing truth table makes shareRight()
// count no reads.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kelvrin_test
