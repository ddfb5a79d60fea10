/*
 * Wires the two programs and two workflow elements into the host when the library's entry function
 * creates the plugin object. The tools are registered before the elements, as the build element
 * refers to its tool by ID, and the destructor withdraws the tools by the same IDs.
 */
#include "KelvrinPlugin.h"

#include <QCoreApplication>

#include <zq/ExternalTool.h>

#include "Kelvrin.h"
#include "KrakenBuildWorkerFactory.h"
#include "KrakenClassifyWorkerFactory.h"
#include "TaxasortPlugin.h"

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::KelvrinPlugin(); }

namespace Zq {

// Set once while the library loads, so before the entry function can pass it to the base class.
const QString KelvrinPlugin::PLUGIN_NAME = QCoreApplication::translate("QObject", "Kraken external tool support");
const QString KelvrinPlugin::PLUGIN_DESCRIPRION =
    QCoreApplication::translate("QObject", "The plugin supports Kraken: taxonomic sequence classification system") +
    " (http://ccb.jhu.edu/software/kraken/)";

KelvrinPlugin::KelvrinPlugin() : Plugin(PLUGIN_NAME, PLUGIN_DESCRIPRION, true, PluginState(0)) {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    // Without a registry neither the tools nor the workflow elements are set up.
    if (registry == nullptr) {
        return;
    }
    TaxasortPlugin::registerTool(registry, new Kelvrin(Kelvrin::BUILD_TOOL_ID, Kelvrin::BUILD_TOOL));
    TaxasortPlugin::registerTool(registry, new Kelvrin(Kelvrin::CLASSIFY_TOOL_ID, Kelvrin::CLASSIFY_TOOL));
    registry->getToolkitDescriptions()[Kelvrin::GROUP_NAME] = QCoreApplication::translate(
        "KelvrinPlugin", "Kraken is a taxonomic sequence classifier that assigns taxonomic labels to short DNA reads.");

    LocalWorkflow::KrakenBuildWorkerFactory::init();
    LocalWorkflow::KrakenClassifyWorkerFactory::init();
}

KelvrinPlugin::~KelvrinPlugin() { TaxasortPlugin::unregisterTools({Kelvrin::BUILD_TOOL_ID, Kelvrin::CLASSIFY_TOOL_ID}); }

}  // namespace Zq
