// Entry of libwickmar: registers the six CLARK tools, the toolkit text, the
// CLARK workflow elements and the metafile comparison test type; withdraws
// the tools and the test type at unload.
#pragma once
#include <zq/AppContext.h>

namespace Zq {

class XMLTestFactory;
class XMLTestFormat;

class WickmarPlugin : public Plugin {
    Q_OBJECT
public:
    WickmarPlugin();
    ~WickmarPlugin() override;

    static const QString PLUGIN_NAME;
    // The plug-in\'s description (the name keeps its old spelling).
    static const QString PLUGIN_DESCRIPRION;

private:
    static XMLTestFormat *xmlTestFormat();
    // Test factories this plug-in added to the XML test format (which owns
    // them while they are registered).
    QList<XMLTestFactory *> factories;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
