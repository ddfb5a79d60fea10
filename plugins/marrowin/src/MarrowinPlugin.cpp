/*
 * Ties the library to the workbench: the exported function creates the plug-in, whose constructor
 * registers the external tool and then the workflow element. The destructor withdraws the tool by
 * the same id. Without a tool registry the constructor stops early and registers neither.
 */
#include "MarrowinPlugin.h"

#include <QCoreApplication>

#include <zq/ExternalTool.h>

#include "Marrowin.h"
#include "Metaphlan2WorkerFactory.h"
#include "TaxasortPlugin.h"

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::MarrowinPlugin(); }

namespace Zq {

// Translated while the library is being loaded, so a translator installed later does not change
// the text.
const QString MarrowinPlugin::PLUGIN_NAME = QCoreApplication::translate("MarrowinPlugin", "MetaPhlAn2 external tool support");
const QString MarrowinPlugin::PLUGIN_DESCRIPRION = QCoreApplication::translate(
    "MarrowinPlugin",
    "MetaPhlAn2 (METAgenomic PHyLogenetic ANalysis) is a tool for profiling the composition of microbial communities "
    "(bacteria, archaea, eukaryotes, and viruses) from whole-metagenome shotgun sequencing data.");

MarrowinPlugin::MarrowinPlugin() : Plugin(PLUGIN_NAME, PLUGIN_DESCRIPRION, true, PluginState(0)) {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry == nullptr) {
        return;
    }
    TaxasortPlugin::registerTool(registry, new Marrowin(Marrowin::TOOL_ID, Marrowin::TOOL_NAME, QString()));
    LocalWorkflow::Metaphlan2WorkerFactory::init();
}

MarrowinPlugin::~MarrowinPlugin() { TaxasortPlugin::unregisterTools({Marrowin::TOOL_ID}); }

}  // namespace Zq
