/*
 * Describes MetaPhlAn2 to the workbench, so that it can be found, validated and started as a
 * python script. The constructor sets the inherited fields, and performAdditionalChecks() adds a
 * test for a helper script that the main script's version output would not reveal. The error text
 * at the end feeds the log parser.
 */
#include "Marrowin.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Zq {

namespace {

QString trTool(const char *text) { return QCoreApplication::translate("Marrowin", text); }

}  // namespace

Marrowin::Marrowin(const QString &id, const QString &name, const QString &path) : ExternalTool(id, name, path) {
    validationArguments << "--version";
    toolKitName = TOOL_NAME;
    description = trTool("<i>MetaPhlAn2 (METAgenomic PHyLogenetic ANalysis)</i> is a tool for profiling the composition of "
                     "microbial communities (bacteria, archaea, eukaryotes, and viruses) from whole-metagenome shotgun "
                     "sequencing data.");
    executableFileName = "metaphlan2.py";
    toolRunnerProgram = ET_PYTHON_ID;
    dependencies << ET_PYTHON_ID << ET_PYTHON_BIO_ID << ET_PYTHON_NUMPY_ID << ET_BOWTIE_2_ALIGNER_ID;
    validMessage = "MetaPhlAn version ";
    // Group 1 is the version: two numbers, an optional third and an optional dash with letters, so
    // "1.2.3-abc" is captured whole.
    versionRegExp = QRegExp("MetaPhlAn version (\\d+\\.\\d+(\\.\\d+)?(\\-[a-zA-Z]*)?)");
}

void Marrowin::performAdditionalChecks(const QString &toolPath) {
    const QString utilScript = QString("%1/%2").arg(QFileInfo(toolPath).absolutePath(), UTIL_SCRIPT);
    if (!QFileInfo::exists(utilScript)) {
        setAdditionalErrorMessage(trTool("%1 script \"%2\" is not present!").arg(TOOL_NAME, UTIL_SCRIPT));
    }
}

// ---- Metaphlan2LogParser ----

const QStringList Metaphlan2LogParser::wellKnownErrors = {"ImportError: No module"};

}  // namespace Zq
