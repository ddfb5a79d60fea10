// Entry of libmarrowin: registers the MetaPhlAn2 tool and the
// metaphlan2-classify element; withdraws the tool at unload (the element
// stays with the workbench's registries).
#pragma once
#include <zq/AppContext.h>

namespace Zq {

class MarrowinPlugin : public Plugin {
    Q_OBJECT
public:
    MarrowinPlugin();
    ~MarrowinPlugin() override;

    static const QString PLUGIN_NAME;
    // The plug-in\'s description (the name keeps its old spelling).
    static const QString PLUGIN_DESCRIPRION;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
