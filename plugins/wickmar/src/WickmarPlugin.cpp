#include "WickmarPlugin.h"

#include <QCoreApplication>

#include <zq/ExternalTool.h>

#include "ClarkBuildWorker.h"
#include "ClarkClassifyWorkerFactory.h"
#include "Wickmar.h"

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::WickmarPlugin(); }

namespace Zq {

const QString WickmarPlugin::PLUGIN_NAME = QCoreApplication::translate("QObject", "CLARK external tool support");
const QString WickmarPlugin::PLUGIN_DESCRIPRION =
    QCoreApplication::translate("QObject",
                                "The plugin supports CLARK: fast, accurate and versatile sequence classification system") +
    " (http://clark.cs.ucr.edu)";

WickmarPlugin::WickmarPlugin() : Plugin(PLUGIN_NAME, PLUGIN_DESCRIPRION, true, PluginState(0)) {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry == nullptr) {
        return;
    }
    Wickmar::registerTools(registry);
    LocalWorkflow::ClarkBuildWorkerFactory::init();
    LocalWorkflow::ClarkClassifyWorkerFactory::init();
}

WickmarPlugin::~WickmarPlugin() {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry != nullptr) {
        Wickmar::unregisterTools(registry);
    }
}

}  // namespace Zq
