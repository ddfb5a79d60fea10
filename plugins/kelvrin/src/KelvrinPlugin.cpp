#include "KelvrinPlugin.h"

#include <QCoreApplication>

#include <zq/ExternalTool.h>

#include "Kelvrin.h"
#include "KrakenBuildWorkerFactory.h"
#include "KrakenClassifyWorkerFactory.h"

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::KelvrinPlugin(); }

namespace Zq {

const QString KelvrinPlugin::PLUGIN_NAME = QCoreApplication::translate("QObject", "Kraken external tool support");
const QString KelvrinPlugin::PLUGIN_DESCRIPRION =
    QCoreApplication::translate("QObject", "The plugin supports Kraken: taxonomic sequence classification system") +
    " (http://ccb.jhu.edu/software/kraken/)";

KelvrinPlugin::KelvrinPlugin() : Plugin(PLUGIN_NAME, PLUGIN_DESCRIPRION, true, PluginState(0)) {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry == nullptr) {
        return;
    }
    // A refused tool (its id is taken) stays ours to free.
    for (Kelvrin *tool : {new Kelvrin(Kelvrin::BUILD_TOOL_ID, Kelvrin::BUILD_TOOL),
                          new Kelvrin(Kelvrin::CLASSIFY_TOOL_ID, Kelvrin::CLASSIFY_TOOL)}) {
        if (!registry->registerEntry(tool)) {
            delete tool;
        }
    }
    registry->getToolkitDescriptions()[Kelvrin::GROUP_NAME] = QCoreApplication::translate(
        "KelvrinPlugin", "Kraken is a taxonomic sequence classifier that assigns taxonomic labels to short DNA reads.");

    LocalWorkflow::KrakenBuildWorkerFactory::init();
    LocalWorkflow::KrakenClassifyWorkerFactory::init();
}

KelvrinPlugin::~KelvrinPlugin() {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry == nullptr) {
        return;
    }
    registry->unregisterEntry(Kelvrin::BUILD_TOOL_ID);
    registry->unregisterEntry(Kelvrin::CLASSIFY_TOOL_ID);
}

}  // namespace Zq
