/*
 * Connects the plug-in to the workbench: the exported function creates it, and its constructor
 * registers the tool and then the workflow element. Without a tool registry the constructor
 * returns early and neither is set up.
 */
#include "BallotinPlugin.h"

#include <QCoreApplication>

#include <zq/ExternalTool.h>

#include "Ballotin.h"
#include "QuorixWorkerFactory.h"
#include "TaxasortPlugin.h"

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::BallotinPlugin(); }

namespace Zq {

const QString BallotinPlugin::PLUGIN_NAME = QCoreApplication::translate("QObject", "QUORIX external tool support");
const QString BallotinPlugin::PLUGIN_DESCRIPRION = QCoreApplication::translate(
    "QObject", "The plugin supports QUORIX: a tool that improves the classification of reads by combining several classifiers.");

BallotinPlugin::BallotinPlugin() : Plugin(PLUGIN_NAME, PLUGIN_DESCRIPRION, true, PluginState(0)) {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry == nullptr) {
        return;
    }
    auto *tool = new Ballotin();
    // The bundled program is only a fallback: a path the tool already has after registration is
    // kept. The path is read only once registration has succeeded.
    if (TaxasortPlugin::registerTool(registry, tool) && tool->getPath().isEmpty()) {
        // the built program is not on PATH
        tool->setPath(Ballotin::locateExecutable());
    }
    LocalWorkflow::QuorixWorkerFactory::init();
}

BallotinPlugin::~BallotinPlugin() { TaxasortPlugin::unregisterTools({Ballotin::TOOL_ID}); }

}  // namespace Zq
