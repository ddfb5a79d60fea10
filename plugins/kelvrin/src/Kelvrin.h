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

    static const QString BUILD_TOOL;
    static const QString BUILD_TOOL_ID;
    static const QString CLASSIFY_TOOL;
    static const QString CLASSIFY_TOOL_ID;
    static const QString GROUP_NAME;

private:
    void initBuild();
    void initClassify();
};

}  // namespace Zq
