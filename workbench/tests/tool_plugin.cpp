// Plug-in library for the runner tests: registers the tool ZQTEST_TOOL
// (executable "zqtest-tool") without a path.
#include "zq/AppContext.h"
#include "zq/ExternalTool.h"

namespace {

class TestTool : public Zq::ExternalTool {
public:
    TestTool() : ExternalTool("ZQTEST_TOOL", "zqtest tool", QString()) { executableFileName = "zqtest-tool"; }
};

class TestToolPlugin : public Zq::Plugin {
public:
    TestToolPlugin() : Plugin("Test tool", "Registers a tool without a path") {
        Zq::ExternalToolRegistry *registry = Zq::AppContext::getExternalToolRegistry();
        if (registry != nullptr) {
            auto *tool = new TestTool();
            if (!registry->registerEntry(tool)) {
                delete tool;
            }
        }
    }
    ~TestToolPlugin() override {
        if (Zq::AppContext::getExternalToolRegistry() != nullptr) {
            Zq::AppContext::getExternalToolRegistry()->unregisterEntry("ZQTEST_TOOL");
        }
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new TestToolPlugin(); }
