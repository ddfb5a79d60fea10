// Log parser of kraken runs: a line holding one of Kraken's well-known error
// texts marks the run as failed. The run task owns each parser.
#pragma once
#include "ClassifierWorker.h"

namespace Zq {

class KrakenClassifyLogParser : public LocalWorkflow::KnownErrorsLogParser {
public:
    KrakenClassifyLogParser() : KnownErrorsLogParser(wellKnownErrors) {}

    static const QStringList wellKnownErrors;
};

}  // namespace Zq
