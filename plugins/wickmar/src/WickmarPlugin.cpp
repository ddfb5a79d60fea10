/*
 * Connects the CLARK support to the workbench when the library is loaded and disconnects it when
 * the plug-in object is destroyed. The exported function creates that object, whose constructor
 * registers the external tools first, then the workflow elements and last the XML test factories.
 * The factories that were accepted are remembered in a list, and the destructor works from that
 * list before it withdraws the tools.
 */
#include "WickmarPlugin.h"

#include <QCoreApplication>

#include <zq/ExternalTool.h>
#include <zq/Log.h>
#include <zq/XmlTest.h>

#include "ClarkBuildWorker.h"
#include "ClarkClassifyWorkerFactory.h"
#include "ClarkTests.h"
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
    // Without a tool registry nothing at all is registered, neither the workflow elements nor the
    // test factories.
    if (registry == nullptr) {
        return;
    }
    Wickmar::registerTools(registry);
    LocalWorkflow::ClarkBuildWorkerFactory::init();
    LocalWorkflow::ClarkClassifyWorkerFactory::init();

    XMLTestFormat *format = xmlTestFormat();
    ZQ_SAFE_POINT(format != nullptr, "Can't find XML test format", "src/WickmarPlugin", );
    for (XMLTestFactory *factory : ClarkTests::createTestFactories()) {
        if (format->registerTestFactory(factory)) {
            // Only accepted factories are listed, so the destructor cannot withdraw or delete one
            // whose tag belongs to somebody else.
            factories << factory;
        } else {
            delete factory;  // the tag is taken
        }
    }
}

WickmarPlugin::~WickmarPlugin() {
    XMLTestFormat *format = xmlTestFormat();
    ZQ_SAFE_POINT(format != nullptr, "Can't find XML test format", "src/WickmarPlugin", );
    for (XMLTestFactory *factory : factories) {
        // Withdrawn before it is deleted, so that the format is not left with a pointer to a freed
        // factory.
        format->unregisterTestFactory(factory);
        delete factory;
    }
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry != nullptr) {
        Wickmar::unregisterTools(registry);
    }
}

XMLTestFormat *WickmarPlugin::xmlTestFormat() {
    GTestFormatRegistry *registry = AppContext::getTestFormatRegistry();
    // Null stands for three cases: no registry, no format named "XML", or a format of another
    // class, since dynamic_cast passes a null pointer through.
    return registry != nullptr ? dynamic_cast<XMLTestFormat *>(registry->findFormat("XML")) : nullptr;
}

}  // namespace Zq
