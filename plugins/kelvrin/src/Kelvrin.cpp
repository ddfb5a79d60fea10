/*
 * Describes one of two command-line programs to the external tool framework, chosen by the name
 * given to the constructor. Settings common to both are made first; then a step for the chosen
 * program sets the executable and its translated text.
 */
#include "Kelvrin.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Zq {

Kelvrin::Kelvrin(const QString &id, const QString &name) : ExternalTool(id, name, "") {
    toolKitName = GROUP_NAME;
    debianPackage = "kraken";
    validationArguments.append("--version");
    validMessage = "Kraken version ";
    // Group 1 takes two or three dotted numbers and, if present, a dash with the letters after it.
    versionRegExp = QRegExp("Kraken version (\\d+\\.\\d+(\\.\\d+)?(\\-[a-zA-Z]*)?)");
    dependencies.append("TLKIT_PERL");
    toolRunnerProgram = "TLKIT_PERL";

    if (name == BUILD_TOOL) {
        initBuild();
    } else if (name == CLASSIFY_TOOL) {
        initClassify();
    }
}

QStringList Kelvrin::getAdditionalPaths() const {
    if (name != BUILD_TOOL) {
        return {};
    }
    // Derived from the tool's own file: /opt/k/kraken-build gives /opt/k/jellyfish and
    // /opt/k/util.
    const QString dir = QFileInfo(path).absolutePath();
    return {dir + "/jellyfish", dir + "/util"};
}

void Kelvrin::initBuild() {
    executableFileName = BUILD_TOOL;
    description = QCoreApplication::translate("Kelvrin", "The tool is used to build a Kraken database.");
}

void Kelvrin::initClassify() {
    executableFileName = CLASSIFY_TOOL;
    description = QCoreApplication::translate(
        "Kelvrin",
        "The tool is used to classify a set of sequences. It does this by examining the k-mers within a read "
        "and querying a database with those k-mers.");
}

}  // namespace Zq
