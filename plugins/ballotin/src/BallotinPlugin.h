// Entry of libballotin: registers the quorix tool and the "quorix-classify"
// element; withdraws the tool at unload (the element stays registered).
#pragma once
#include <zq/AppContext.h>

namespace Zq {

class BallotinPlugin : public Plugin {
    Q_OBJECT
public:
    BallotinPlugin();
    ~BallotinPlugin() override;

    static const QString PLUGIN_NAME;
    // The plug-in\'s description (the name keeps its old spelling).
    static const QString PLUGIN_DESCRIPRION;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
