// The MetaPhlAn2 tool description (metaphlan2.py, run by the workbench's
// python 2 tool; the registry owns it) and the log parser that fails a run
// on python's failed imports (owned by the run task it is given to).
#pragma once
#include <zq/ExternalTool.h>

#include "ClassifierWorker.h"

namespace Zq {

class Marrowin : public ExternalTool {
    Q_OBJECT
public:
    Marrowin(const QString &id, const QString &name, const QString &path);

    // Reports a missing utils/read_fastx.py beside the script.
    void performAdditionalChecks(const QString &toolPath) override;

    static inline const QString TOOL_ID = "TLKIT_METAPHLAN2";
    static inline const QString TOOL_NAME = "MetaPhlAn2";
    static inline const QString UTIL_SCRIPT = "utils/read_fastx.py";
    static inline const QString ET_BOWTIE_2_ALIGNER_ID = "TLKIT_BOWTIE2";
    static inline const QString ET_PYTHON_ID = "TLKIT_PYTHON2";
    static inline const QString ET_PYTHON_BIO_ID = "BIO";
    static inline const QString ET_PYTHON_NUMPY_ID = "NUMPY";
};

class Metaphlan2LogParser : public LocalWorkflow::KnownErrorsLogParser {
public:
    Metaphlan2LogParser() : KnownErrorsLogParser(wellKnownErrors) {}

    static const QStringList wellKnownErrors;
};

}  // namespace Zq
