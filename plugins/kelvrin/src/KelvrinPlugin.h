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
    static const QString PLUGIN_DESCRIPRION;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
