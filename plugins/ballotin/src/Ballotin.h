// Tool description of quorix, the ensemble classifier, run as a native
// program. The registry owns it.
#pragma once
#include <zq/ExternalTool.h>

namespace Zq {

class Ballotin : public ExternalTool {
    Q_OBJECT
public:
    Ballotin();

    // Where the program is found when no path is configured: ZQ_TOOL_TLKIT_QUORIX,
    // then QUORIX or quorix in the bin folder beside this library's folder, then
    // the same names on PATH. Empty when none exists.
    static QString locateExecutable();

    static const QString TOOL_ID;
    static const QString TOOL_NAME;
};

}  // namespace Zq
