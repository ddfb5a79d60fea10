/*
 * Supplies the error texts that the parser's constructor hands to its base class; they are
 * fragments, to be found within a longer line.
 */
#include "KrakenClassifyLogParser.h"

namespace Zq {

const QStringList KrakenClassifyLogParser::wellKnownErrors = {
    "Must specify DB",
    "does not contain necessary file database.kdb",
    "--paired requires exactly two filenames",
    "mismatched mate pair names",
    "can't determine what format",
    "can't open database.idx: No such file or directory",
    "mismatched sequence counts",
    "Need to specify input filenames",
};

}  // namespace Zq
