// Tool descriptions of kraken and kraken-build: both are Perl scripts that
// the workbench starts through its perl tool. The registry owns them.
#pragma once
#include <zq/ExternalTool.h>

namespace Zq {

class Kelvrin : public ExternalTool {
    Q_OBJECT
public:
    Kelvrin(const QString &id, const QString &name);

    // kraken-build runs jellyfish and helper scripts found beside it.
    QStringList getAdditionalPaths() const override;

    static inline const QString BUILD_TOOL = "kraken-build";
    static inline const QString BUILD_TOOL_ID = "TLKIT_KRAKEN_BUILD";
    static inline const QString CLASSIFY_TOOL = "kraken";
    static inline const QString CLASSIFY_TOOL_ID = "TLKIT_KRAKEN";
    static inline const QString GROUP_NAME = "Kraken";

private:
    void initBuild();
    void initClassify();
};

}  // namespace Zq
