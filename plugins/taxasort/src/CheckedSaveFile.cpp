#include "CheckedSaveFile.h"

#include <cerrno>
#include <unistd.h>

namespace Zq {

QString writeErrorText(const QString &url, const QString &reason) {
    return QString("Error writing to file: '%1': %2").arg(url, reason);
}

QString writeFailureReason(int code, const QString &deviceText) { return code != 0 ? qt_error_string(code) : deviceText; }

bool flushChecked(QFileDevice &file, QString &reason) {
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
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

CheckedSaveFile::CheckedSaveFile(const QString &target) : target(target), file(target) {}

bool CheckedSaveFile::open() { return file.open(QIODevice::WriteOnly); }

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

bool CheckedSaveFile::commit() {
    if (!flush()) {
        return false;
    }
    if (!file.commit()) {
        failure = writeErrorText(target, file.errorString());
        return false;
    }
    return true;
}

void CheckedSaveFile::cancel() {
    if (file.isOpen()) {
        // A commit after cancelWriting removes the temporary file at once.
        file.cancelWriting();
        file.commit();
    }
}

void CheckedSaveFile::fail(const QString &reason) {
    failure = writeErrorText(target, reason);
    cancel();
}

}  // namespace Zq
