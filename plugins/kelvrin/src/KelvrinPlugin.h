// Entry of libkelvrin: registers the kraken and kraken-build tools, the
// toolkit text and the Kraken workflow elements; withdraws the tools at unload.
#pragma once
#include <zq/AppContext.h>

namespace Zq {

class KelvrinPlugin : public Plugin {
    Q_OBJECT
public:
    KelvrinPlugin();
    ~KelvrinPlugin() override;

    static const QString PLUGIN_NAME;
    // The plug-in\'s description (the name keeps its old spelling).
    static const QString PLUGIN_DESCRIPRION;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
