/*
 * Fills the folder of the StagedRunner base with the plug-in libraries and quorix from the build,
 * and lets a test add data and folders to it. The base's error() is checked before anything is
 * copied. After that, a step that fails stops the work at hand, and the adding methods then return
 * an empty path.
 */
#include "StagedSuite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zq_test {

// A library or quorix that was not built is skipped without an error; only a failed copy of an
// existing file stops the setup.
StagedSuite::StagedSuite() {
    if (!error().isEmpty()) {
        return;
    }
    for (const char *plugin : {"taxasort", "kelvrin", "wickmar", "marrowin", "ballotin"}) {
        const QString library = buildLib + "/lib" + plugin + ".so";
        if (QFileInfo(library).isFile() && !copy(library, folder + "/lib/lib" + plugin + ".so", 0644)) {
            return;
        }
    }
    const QString quorix = buildLib + "/../bin/quorix";
    // The link target is a bare file name, so it resolves within the link's own folder, wherever
    // the copy lies.
    if (QFileInfo(quorix).isFile() && (!copy(quorix, program("quorix"), 0755) || !QFile::link("quorix", program("QUORIX")))) {
        failure = "Cannot copy " + quorix;
    }
}

QString StagedSuite::addData(const QString &from, const QString &name) {
    const QString to = folder + "/" + name;
    if (!QFileInfo(from).isDir()) {
        return QDir().mkpath(QFileInfo(to).path()) && copy(from, to, 0644) ? to : QString();
    }
    if (!QDir().mkpath(to)) {
        failure = "Cannot make " + to;
        return QString();
    }
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(source);
        // A folder entry is created even if it is empty. For a file the parent folder is made
        // first, so the copy does not depend on the order in which the iterator visits entries.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QDir().mkpath(QFileInfo(target).path()) || !copy(source, target, 0644)) {
            // A more precise reason that is already set is kept.
            failure = failure.isEmpty() ? "Cannot make " + target : failure;
            return QString();
        }
    }
    return to;
}

QString StagedSuite::addFolder(const QString &name, mode_t mode, uid_t uid, gid_t gid) {
    const QString path = folder + "/" + name;
    const QByteArray local = QFile::encodeName(path);
    // chmod comes after chown, because chown can clear the set-user-ID and set-group-ID bits. It
    // also sets the exact mode, which mkpath leaves to the umask. Giving the folder to another
    // user needs root.
    if (!QDir().mkpath(path) || chown(local.constData(), uid, gid) != 0 || chmod(local.constData(), mode) != 0) {
        failure = QString("Cannot make %1: %2").arg(path, strerror(errno));
        return QString();
    }
    return path;
}

// The caller appends the command to this list. For 1000 and 1000 it holds setpriv, --reuid 1000,
// --regid 1000 and --groups 1000; the last replaces the test process's supplementary groups, which
// could otherwise grant extra access.
QStringList StagedSuite::asUser(uid_t uid, gid_t gid) {
    return {setpriv(), "--reuid", QString::number(uid), "--regid", QString::number(gid), "--groups", QString::number(gid)};
}

}  // namespace zq_test
