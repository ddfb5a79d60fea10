// Checked writing of output files. A CheckedSaveFile is written under a
// hidden temporary name beside where it goes (".<name>.<host>.<pid>.<random>")
// and renamed into place only when every byte has reached the system: each
// write, the last flush of Qt's buffer and the sync are checked
// (QSaveFile::commit() alone is not enough: Qt 5.15 reports success when the
// flush of its last buffered bytes failed, and it writes through a link at
// the target). A failed write discards the temporary file, leaves the target
// as it was and gives a text naming the file and the reason. A failed open
// gives a text naming the file too. What stands at a target that is replaced
// or that the user named follows the rule for output names (OutputName):
// another user's file of any kind, or a folder, is refused before the
// temporary file is made, and again before the rename; a device or the
// user's own FIFO there is written in place. While it is written, the
// temporary file is known to the tool group watcher, which removes it when
// the process is killed (SIGKILL) before it is done; those that a killed
// process left beside the same target are removed when the next one is made.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>

#include "zq/Files.h"

namespace Zq {

class CheckedSaveFile {
public:
    // How commit puts the file in place. Replace: renamed over the file the
    // target leads to (the user's own links there are followed and stay;
    // an earlier file of the user's gives its mode bits). NewName: under the
    // target's name, or, when something is there (a link too), under the
    // first free name rolled with "_" (GUrlUtils::rollFileName); nothing is
    // replaced, so runs that chose the same name keep their own files.
    // GivenName: as NewName for a name the user gave, where another user's
    // file of any kind is refused rather than passed over.
    enum Commit { Replace, NewName, GivenName };

    explicit CheckedSaveFile(const QString &target, Commit mode = Replace);
    // A file not committed is removed.
    ~CheckedSaveFile();
    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;

    // Creates the temporary file; false when it cannot (openError() says so).
    bool open();
    // Appends data; false once a write has failed (later writes are skipped).
    bool write(const QByteArray &data);
    // Writes out what is buffered and has the system store it; false with
    // error() when a write failed (the temporary file is then removed).
    bool flush();
    // flush(), then renames the file into place; false with error() on failure.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    bool failed() const { return !failure.isEmpty(); }
    // After a failed write or commit: "Error writing to file: '<target>': <reason>".
    const QString &error() const { return failure; }
    // After a failed open: "Error opening file for writing: '<target>': <reason>".
    const QString &openError() const { return openFailure; }
    // The target; after a commit, the name the file took.
    const QString &fileName() const { return target; }

private:
    void fail(const QString &reason);
    // Closes and removes the temporary file, if any.
    void discard();
    // Makes the temporary file beside destination; false with openFailure.
    bool openPartial(const OutputName &found);

    QString target;
    Commit mode;
    QString destination;  // Replace: where the target's name leads
    bool inPlace = false;  // a device or FIFO written in place
    QString partial;  // the temporary file while it exists
    QFile file;
    QString failure;
    QString openFailure;
};

// The text of a failed write of url.
QString writeErrorText(const QString &url, const QString &reason);
// The text of url that cannot be opened for writing.
QString openErrorText(const QString &url, const QString &reason);

// Why a write failed: the system's error number that the failed call left
// (code, read from errno right after it), else the device's own text. Qt keeps
// no reason ("Unknown error") when the system took part of a block before it
// refused the rest, as a disk that fills up does.
QString writeFailureReason(int code, const QString &deviceText);

// Writes out what an open file still buffers and has the system store it;
// false with the reason when that, or an earlier write to it, failed.
bool flushChecked(QFileDevice &file, QString &reason);

}  // namespace Zq
