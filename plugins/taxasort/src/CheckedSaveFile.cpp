/*
 * Writes an output file under a random name beside its target and gives it the target's name only
 * when all data is flushed and synced, so a failed write leaves no half-written file there. The
 * order of calls is open, any number of writes, then commit, which flushes by itself. A failure
 * while writing or committing stores its text and removes the partial file, and the destructor
 * removes one that was not committed. The partial file is registered with ToolGroupWatcher for as
 * long as it exists.
 */
#include "CheckedSaveFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>
#include <zq/Files.h>

namespace Zq {

QString writeErrorText(const QString &url, const QString &reason) {
    // Both values go in with one arg call, so a path that itself contains "%2" is left as it is.
    return QString("Error writing to file: '%1': %2").arg(url, reason);
}

QString openErrorText(const QString &url, const QString &reason) { return L10N::errorOpeningFileWrite(url) + ": " + reason; }

// A code of 0 means that no system call reported an error, so the device's own text is the only
// reason at hand.
QString writeFailureReason(int code, const QString &deviceText) { return code != 0 ? qt_error_string(code) : deviceText; }

bool flushChecked(QFileDevice &file, QString &reason) {
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    // Cleared so that an old errno from an unrelated call is not reported as the reason.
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

bool CheckedSaveFile::open() {
    discard();
    // NewName skips the link check, here and again in commit().
    const QString refused = mode == NewName ? QString() : OutputLinks::refusal(target);
    if (!refused.isEmpty()) {
        openFailure = openErrorText(target, refused);
        return false;
    }
    // Beside the target, under a name no one else has (O_EXCL).
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The number is written in base 36, so 71 would turn p.txt into p.txt.1z. Being in the
        // target's folder keeps the final rename within one file system.
        const QString name = target + "." + QString::number(QRandomGenerator::global()->generate(), 36);
        // Known to the watcher before it is made, so that a kill leaves it nowhere.
        ToolGroupWatcher::removeNewFileAtEnd(name);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Saved at once, since forgetFile may change errno. Only a taken name is tried again;
            // other errors end the attempt.
            const int code = errno;
            ToolGroupWatcher::forgetFile(name);
            if (code == EEXIST) {
                continue;
            }
            openFailure = openErrorText(target, qt_error_string(code));
            return false;
        }
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            openFailure = openErrorText(target, file.errorString());
            ::close(fd);
            unlink(QFile::encodeName(name).constData());
            ToolGroupWatcher::forgetFile(name);
            return false;
        }
        // Set only once the file is ours, so discard() cannot unlink a file that someone else
        // made.
        partial = name;
        ToolGroupWatcher::removeFileAtEnd(partial, fd);
        return true;
    }
    openFailure = openErrorText(target, qt_error_string(EEXIST));
    return false;
}

bool CheckedSaveFile::write(const QByteArray &data) {
    if (failed()) {
        return false;
    }
    errno = 0;
    // A short write counts as a failure. The file is buffered, so a full disk may show only at a
    // later write or at the flush.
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
    // After a commit or cancel the file is closed and a further commit fails here. As partial is
    // empty by then, the committed file stays.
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

bool CheckedSaveFile::commit() {
    if (!flush()) {
        return false;
    }
    file.close();
    // A link put at the name while the file was written is refused as well.
    const QString refused = mode == NewName ? QString() : OutputLinks::refusal(target);
    if (!refused.isEmpty()) {
        fail(refused);
        return false;
    }
    if (mode != Replace) {
        QString reason;
        const QString taken = GUrlUtils::renameToFreeName(partial, target, "_", reason);
        if (taken.isEmpty()) {
            fail(reason);
            return false;
        }
        // The target becomes the name really taken, which later error texts use too.
        target = taken;
    } else if (rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        fail(qt_error_string(errno));
        return false;
    }
    ToolGroupWatcher::forgetFile(partial);
    // Cleared so that the destructor has nothing left to unlink.
    partial.clear();
    return true;
}

void CheckedSaveFile::cancel() { discard(); }

void CheckedSaveFile::fail(const QString &reason) {
    // The text names the target, not the random name, which would mean nothing to the user.
    failure = writeErrorText(target, reason);
    discard();
}

// May be called at any time and repeatedly: with the file closed and partial empty it does
// nothing. The unlink comes before forgetFile, so a kill between the two still leaves the file
// known to the watcher.
void CheckedSaveFile::discard() {
    if (file.isOpen()) {
        file.close();
    }
    if (!partial.isEmpty()) {
        unlink(QFile::encodeName(partial).constData());
        ToolGroupWatcher::forgetFile(partial);
        partial.clear();
    }
}

}  // namespace Zq
