/*
 * Describes the CLARK programs to the workbench as external tools and adds them to, or takes them
 * from, its tool registry. Registration builds one object per id and name pair; the constructor
 * then derives everything else from the name alone: the description, the pattern that proves the
 * right program was found and, for the two classifiers, the version pattern. Ids decide what is
 * registered and withdrawn, so the lists in registerTools and unregisterTools must hold the same
 * ids.
 */
#include "Wickmar.h"

#include <QCoreApplication>

namespace Zq {

namespace {

QString trTool(const char *text) { return QCoreApplication::translate("Wickmar", text); }

const char *const VERSION_REGEXP = "Version: (\\d+\\.\\d+\\.?\\d*\\.?\\d*)";

}  // namespace

Wickmar::Wickmar(const QString &id, const QString &name, const QString &path) : ExternalTool(id, name, path) {
    // No main window in this workbench: the tools get no icons.
    executableFileName = name;
    toolKitName = CLARK_GROUP;
    muted = true;
    // Default for the tools that no branch below overrides: getTargetsDef, for example, expects
    // "Corvane-customized .*getTargetsDef".
    validMessage = "Corvane-customized .*" + name;
    if (name == ET_CLARK) {
        description += trTool("One of the classifiers from the CLARK framework. This tool is created for powerful workstations and "
                          "can require a significant amount of RAM.<br><br>Note that a Corvane-customized version of the tool "
                          "is required.");
        versionRegExp = QRegExp(VERSION_REGEXP);
    } else if (name == ET_CLARK_L) {
        description += trTool("One of the classifiers from the CLARK framework. This tool is created for workstations with limited "
                          "memory (i.e., \u201cl\u201d for light), it provides precise classification on small "
                          "metagenomes.<br><br>Note that a Corvane-customized version of the tool is required.");
        versionRegExp = QRegExp(VERSION_REGEXP);
        // Replaces the default, which would have asked for the name "CLARK-l" in the output; here
        // the plain name is enough.
        validMessage = "Corvane-customized CLARK";
    } else {
        description += trTool("Used to set up metagenomic database for CLARK.<br><br>Note that a Corvane-customized version of the "
                          "tool is required.");
    }
    // Stands after the chain because the script shares the last branch's description and differs
    // only in its message: its own name, without the "Corvane-customized" words.
    if (name == ET_CLARK_BUILD_SCRIPT) {
        validMessage = name;
    }
}

void Wickmar::registerTools(ExternalToolRegistry *registry) {
    const QList<QPair<QString, QString>> tools = {
        {ET_CLARK_ID, ET_CLARK},
        {ET_CLARK_L_ID, ET_CLARK_L},
        {ET_CLARK_GET_ACCSSN_TAX_ID_ID, ET_CLARK_GET_ACCSSN_TAX_ID},
        {ET_CLARK_GET_FILES_TO_TAX_NODES_ID, ET_CLARK_GET_FILES_TO_TAX_NODES},
        {ET_CLARK_GET_TARGETS_DEF_ID, ET_CLARK_GET_TARGETS_DEF},
        {ET_CLARK_BUILD_SCRIPT_ID, ET_CLARK_BUILD_SCRIPT},
    };
    for (const auto &t : tools) {
        auto *tool = new Wickmar(t.first, t.second, QString());
        if (!registry->registerEntry(tool)) {
            delete tool;  // the id is taken: the tool stays ours to free
        }
    }
    registry->getToolkitDescriptions()[CLARK_GROUP] = trTool(
        "CLARK (CLAssifier based on Reduced K-mers) is a tool for supervised sequence classification based on discriminative "
        "k-mers. Corvane provides the GUI for CLARK and CLARK-l variants of the CLARK framework for solving the problem of the "
        "assignment of metagenomic reads to known genomes.");
}

void Wickmar::unregisterTools(ExternalToolRegistry *registry) {
    for (const QString &id : {ET_CLARK_ID, ET_CLARK_L_ID, ET_CLARK_GET_ACCSSN_TAX_ID_ID, ET_CLARK_GET_FILES_TO_TAX_NODES_ID,
                              ET_CLARK_GET_TARGETS_DEF_ID, ET_CLARK_BUILD_SCRIPT_ID}) {
        registry->unregisterEntry(id);
    }
}

}  // namespace Zq
