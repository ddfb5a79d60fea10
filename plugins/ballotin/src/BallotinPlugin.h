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
    static const QString PLUGIN_DESCRIPRION;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
