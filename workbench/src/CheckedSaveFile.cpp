/*
 * Writes an output file so that a failure is noticed and, where possible, no half-written file
 * appears under the final name. open picks one of two ways: straight into the existing target, or
 * into a temporary file beside it that commit renames. The calls go open, write, commit; a failure
 * in write, flush or commit records its text and discards the temporary file, and so does the
 * destructor when commit was not reached. ToolGroupWatcher is told of each temporary file before
 * it exists and until it is renamed or removed, which covers a killed process.
 */
#include "zq/CheckedSaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Files.h"

namespace Zq {

QString writeErrorText(const QString &url, const QString &reason) {
    return QString("Error writing to file: '%1': %2").arg(url, reason);
}

QString openErrorText(const QString &url, const QString &reason) { return L10N::errorOpeningFileWrite(url) + ": " + reason; }

// A code of 0 means that no system call reported an error, so the device's own text is all there
// is.
QString writeFailureReason(int code, const QString &deviceText) { return code != 0 ? qt_error_string(code) : deviceText; }

// An error from an earlier write counts as a failure here too, so a caller may write several times
// and check once.
bool flushChecked(QFileDevice &file, QString &reason) {
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    // Cleared so that a code left by some earlier call is not reported as the reason.
    errno = 0;
    if (!file.flush()) {
        reason = writeFailureReason(errno, file.errorString());
        return false;
    }
    // A file system may refuse the data only when it is stored (a quota, a
    // network file system). Devices and pipes cannot be synced: no error.
    const int fd = file.handle();
    if (fd >= 0 && fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        reason = qt_error_string(errno);
        return false;
    }
    return true;
}

CheckedSaveFile::CheckedSaveFile(const QString &target, Commit mode) : target(target), mode(mode) {}

CheckedSaveFile::~CheckedSaveFile() { discard(); }

namespace {

// ".<name>.<host>." of the temporary files beside file.
QString partialStem(const QFileInfo &file) { return "." + file.fileName() + "." + QSysInfo::machineHostName() + "."; }

// Removes the temporary files of file that processes of this host left when
// they were killed: this user's plain files whose process is gone.
void removeDeadPartials(const QFileInfo &file) {
    const QString stem = partialStem(file);
    const QDir folder(file.path());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(stem)) {
            continue;
        }
        bool number = false;
        // What follows the stem up to the next dot: 42 in .out.txt.n1.42.k3f9. A name without a
        // number there is left alone.
        const qint64 pid = name.mid(stem.size()).section('.', 0, 0).toLongLong(&number);
        // Signal 0 only asks whether the process exists. ESRCH alone proves it gone, while EPERM
        // means it runs under another user. This process's own files are passed over, as another
        // object may be writing one.
        if (number && pid > 0 && pid != getpid() && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            FileAndDirectoryUtils::removeOwnFile(folder.filePath(name));
        }
    }
}

}  // namespace

// May be called again: what an earlier open left unfinished is dropped first. On false the reason
// is in openFailure.
bool CheckedSaveFile::open() {
    discard();
    OutputName found;
    found.file = target;
    // NewName never writes to an existing file, so what stands at the target does not matter to
    // it.
    if (mode != NewName) {
        found = OutputLinks::examine(target);
        if (found.kind == OutputName::Refused) {
            openFailure = openErrorText(target, found.reason);
            return false;
        }
    }
    if (found.kind != OutputName::InPlace) {
        return openPartial(found);
    }
    QString reason;
    const int fd = OutputLinks::openInPlace(target, found, reason);
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        openFailure = openErrorText(target, fd < 0 ? reason : file.errorString());
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    inPlace = true;
    return true;
}

bool CheckedSaveFile::openPartial(const OutputName &found) {
    // Replace goes to the file that examine found, which may differ from the name given; the other
    // modes start from the given name and look for a free one in commit. The temporary file lies
    // in the destination's folder because rename works only within one file system.
    destination = mode == Replace ? found.file : target;
    const QFileInfo where(destination);
    removeDeadPartials(where);
    const QString stem = where.path() + "/" + partialStem(where) + QString::number(getpid()) + ".";
    // Beside the target, under a name no one else has (O_EXCL).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = stem + QString::number(QRandomGenerator::global()->generate(), 36);
        // Known to the watcher before it is made, so that a kill leaves it nowhere.
        ToolGroupWatcher::removeNewFileAtEnd(name);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Kept before forgetFile, which may change errno.
            const int code = errno;
            ToolGroupWatcher::forgetFile(name);
            // Only a taken name earns another try, up to 100; a missing folder or permission fails
            // at once.
            if (code == EEXIST) {
                continue;
            }
            openFailure = openErrorText(target, qt_error_string(code));
            return false;
        }
        // A file that replaces the user's own takes its mode; a new one the umask's.
        const bool moded = found.kind != OutputName::OwnFile || mode != Replace || fchmod(fd, found.mode) == 0;
        if (!moded || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            openFailure = openErrorText(target, moded ? file.errorString() : qt_error_string(errno));
            ::close(fd);
            unlink(QFile::encodeName(name).constData());
            ToolGroupWatcher::forgetFile(name);
            return false;
        }
        // Set only when the file is open and ready, since discard unlinks whatever is named here.
        partial = name;
        ToolGroupWatcher::removeFileAtEnd(partial, fd);
        return true;
    }
    openFailure = openErrorText(target, qt_error_string(EEXIST));
    return false;
}

// After the first failure this does nothing and returns false, so the text of the first error is
// the one kept.
bool CheckedSaveFile::write(const QByteArray &data) {
    if (failed()) {
        return false;
    }
    errno = 0;
    if (file.write(data) != data.size() || file.error() != QFileDevice::NoError) {
        fail(writeFailureReason(errno, file.errorString()));
        return false;
    }
    return true;
}

bool CheckedSaveFile::flush() {
    if (failed()) {
        return false;
    }
    if (!file.isOpen()) {
        fail(file.errorString());
        return false;
    }
    QString reason;
    if (!flushChecked(file, reason)) {
        fail(reason);
        return false;
    }
    return true;
}

// The data must be stored before the rename; otherwise a full disk could show up only after the
// old file was replaced. On false the temporary file is gone and the destination has not been
// replaced.
bool CheckedSaveFile::commit() {
    if (!flush()) {
        return false;
    }
    file.close();
    if (inPlace) {
        return true;
    }
    // What another user put at the name while the file was written is refused as well.
    const QString refused = mode == NewName ? QString() : OutputLinks::refusal(target);
    if (!refused.isEmpty()) {
        fail(refused);
        return false;
    }
    if (mode != Replace) {
        QString reason;
        // Gives the name really used, which differs from target when that was taken. It becomes
        // the new target, so a caller has to ask for the name after commit.
        const QString taken = GUrlUtils::renameToFreeName(partial, target, "_", reason);
        if (taken.isEmpty()) {
            fail(reason);
            return false;
        }
        target = taken;
    } else if (rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        fail(qt_error_string(errno));
        return false;
    }
    ToolGroupWatcher::forgetFile(partial);
    // With no name left, the discard in the destructor has nothing to unlink and the finished file
    // stays.
    partial.clear();
    return true;
}

void CheckedSaveFile::cancel() { discard(); }

void CheckedSaveFile::fail(const QString &reason) {
    failure = writeErrorText(target, reason);
    discard();
}

// Can be called in any state and repeatedly. Output written in place has no temporary file: it is
// closed and keeps what was written so far.
void CheckedSaveFile::discard() {
    if (file.isOpen()) {
        file.close();
    }
    inPlace = false;
    if (!partial.isEmpty()) {
        unlink(QFile::encodeName(partial).constData());
        ToolGroupWatcher::forgetFile(partial);
        partial.clear();
    }
}

}  // namespace Zq
