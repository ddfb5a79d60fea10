// Log parser of kraken runs: a line holding one of Kraken's well-known error
// texts marks the run as failed. The run task owns each parser.
#pragma once
#include <zq/ExternalTool.h>

namespace Zq {

class KrakenClassifyLogParser : public ExternalToolLogParser {
public:
    KrakenClassifyLogParser();
    bool isError(const QString &line) const override;

    static const QStringList wellKnownErrors;

private:
    static QStringList initWellKnownErrors();
};

}  // namespace Zq
