/*
 * Describes the QUORIX program to the workbench and finds the copy installed beside this plug-in.
 * The search starts from the path of the loaded library, not from the working directory, so it
 * still works when the whole installation is moved.
 */
#include "Ballotin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace Zq {

Ballotin::Ballotin() : ExternalTool(TOOL_ID, TOOL_NAME, "") {
    validMessage = "less than the required minimum number of options";
    executableFileName = "QUORIX";
    description = QCoreApplication::translate(
        "Ballotin",
        "QUORIX is a classifier of metagenome shotgun sequencing DNA reads that combines the results of other "
        "classification methods. Kraken, CLARK and DIAMOND can be used with it in the workbench.");
}

namespace {

// Folder of the shared library that holds this code.
QString libraryFolder() {
    // Any address inside this library would do for dladdr; a static member function of the class
    // is at hand.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&Ballotin::locateExecutable), &info) == 0 || info.dli_fname == nullptr) {
        return QString();
    }
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

bool isProgram(const QString &path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

}  // namespace

QString Ballotin::locateExecutable() {
    const QString libDir = libraryFolder();
    if (libDir.isEmpty()) {
        return QString();
    }
    // The upper-case name is tried first and wins when both programs exist.
    for (const QString &name : {QString("QUORIX"), QString("quorix")}) {
        const QString candidate = QDir::cleanPath(libDir + "/../bin/" + name);
        if (isProgram(candidate)) {
            return candidate;
        }
    }
    return QString();
}

}  // namespace Zq
