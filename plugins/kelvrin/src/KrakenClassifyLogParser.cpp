#include "KrakenClassifyLogParser.h"

namespace Zq {

const QStringList KrakenClassifyLogParser::wellKnownErrors = KrakenClassifyLogParser::initWellKnownErrors();

KrakenClassifyLogParser::KrakenClassifyLogParser() = default;

bool KrakenClassifyLogParser::isError(const QString &line) const {
    for (const QString &error : wellKnownErrors) {
        if (line.contains(error, Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

QStringList KrakenClassifyLogParser::initWellKnownErrors() {
    return {
        "Must specify DB",
        "does not contain necessary file database.kdb",
        "--paired requires exactly two filenames",
        "mismatched mate pair names",
        "can't determine what format",
        "can't open database.idx: No such file or directory",
        "mismatched sequence counts",
        "Need to specify input filenames",
    };
}

}  // namespace Zq
