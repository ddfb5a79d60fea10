// Plug-in library for the runner tests: registers the tool ZQTEST_TOOL
// (executable "zqtest-tool") without a path, the element "zqtest-run",
// which runs that tool once with no arguments, and "zqtest-sink", which
// takes the messages of read-urls and does nothing with them.
#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Workflow.h"

namespace {

using namespace Zq;
using namespace Zq::Workflow;

// The empty third argument leaves the path open, so it has to come from a lookup of
// executableFileName when the tool is registered or when missing paths are filled in.
class TestTool : public ExternalTool {
public:
    TestTool() : ExternalTool("ZQTEST_TOOL", "zqtest tool", QString()) { executableFileName = "zqtest-tool"; }
};

class RunToolWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    Task *tick() override {
        // The worker is marked done before its task is handed over, so this one tick yields the
        // single run and no second task follows.
        setDone();
        return new ExternalToolRunTask("ZQTEST_TOOL", {}, new ExternalToolLogParser());
    }
};

class RunToolFactory : public DomainFactory {
public:
    RunToolFactory() : DomainFactory("zqtest-run") {}
    Worker *createWorker(Actor *a) override { return new RunToolWorker(a); }
};

class SinkWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    Task *tick() override {
        IntegralBus *in = ports.value("in");
        // The queue is emptied before the end is tested, so messages that came in together with
        // the end of the input are still taken.
        while (in->hasMessage()) {
            in->get();
        }
        // While the input has not ended the worker stays undone and gives back no task, so a later
        // tick can take what arrives next.
        if (in->isEnded()) {
            setDone();
        }
        return nullptr;
    }
};

class SinkFactory : public DomainFactory {
public:
    SinkFactory() : DomainFactory("zqtest-sink") {}
    Worker *createWorker(Actor *a) override { return new SinkWorker(a); }
};

class TestToolPlugin : public Plugin {
public:
    TestToolPlugin() : Plugin("Test tool", "Registers a tool without a path and an element that runs it") {
        ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
        if (registry != nullptr) {
            auto *tool = new TestTool();
            // The registry owns a tool it accepts. If it refuses one, for example because the id
            // is taken, ownership stays here and the tool has to be deleted.
            if (!registry->registerEntry(tool)) {
                delete tool;
            }
        }
        ActorPrototypeRegistry *protos = WorkflowEnv::getProtoRegistry();
        DomainFactory *local = WorkflowEnv::getDomainRegistry() ? WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID)
                                                                : nullptr;
        // An element needs two entries under the same id: the prototype describes it to the
        // workflow, the factory makes its workers. Both registries are therefore tested before
        // either entry is made, and an id that is already known is left alone.
        if (protos != nullptr && local != nullptr && protos->getProto("zqtest-run") == nullptr) {
            protos->registerProto(Descriptor("Workbench tests"),
                                  new IntegralBusActorPrototype(Descriptor("zqtest-run", "Run the test tool"), {}, {}));
            local->registerEntry(new RunToolFactory());
        }
        if (protos != nullptr && local != nullptr && protos->getProto("zqtest-sink") == nullptr) {
            QMap<Descriptor, DataTypePtr> slotTypes;
            slotTypes[BaseSlots::URL_SLOT()] = BaseTypes::STRING_TYPE();
            // The port carries one string slot, the URL slot. Its name "in" must stay the same as
            // the key that SinkWorker::tick() looks up in ports.
            DataTypePtr type(new MapDataType(Descriptor("zqtest-sink.in"), slotTypes));
            protos->registerProto(Descriptor("Workbench tests"),
                                  new IntegralBusActorPrototype(Descriptor("zqtest-sink", "Take messages"),
                                                                {new PortDescriptor(Descriptor("in"), type, true)}, {}));
            local->registerEntry(new SinkFactory());
        }
    }
    ~TestToolPlugin() override {
        if (AppContext::getExternalToolRegistry() != nullptr) {
            AppContext::getExternalToolRegistry()->unregisterEntry("ZQTEST_TOOL");
        }
    }
};

}  // namespace

// C linkage keeps the symbol name unmangled, so a loader can find it by its plain name. The caller
// receives a new plug-in object, whose constructor has already done the registering.
extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new TestToolPlugin(); }
