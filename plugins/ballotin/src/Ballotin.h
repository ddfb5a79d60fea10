// Tool description of quorix, the ensemble classifier, run as a native
// program. The registry owns it.
#pragma once
#include <zq/ExternalTool.h>

namespace Zq {

class Ballotin : public ExternalTool {
    Q_OBJECT
public:
    Ballotin();

    // The program built beside this library: QUORIX or quorix in the bin folder
    // next to the library's folder; empty when neither is there. Used when the
    // workbench found no path (ZQ_TOOL_TLKIT_QUORIX, QUORIX on PATH).
    static QString locateExecutable();

    static inline const QString TOOL_ID = "TLKIT_QUORIX";
    static inline const QString TOOL_NAME = "QUORIX";
};

}  // namespace Zq
