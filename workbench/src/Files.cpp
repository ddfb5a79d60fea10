/*
 * Helps the workbench choose free names, make folders, open outputs and read or write sequence
 * records. Taken names lead to numbered ones, and what the naming and folder helpers create is
 * noted with RunOutputs, under one mutex, so that a failed run's files can be told from others by
 * device and inode. IOAdapter sends each open for writing through OutputLinks, which examines the
 * name, opens it and examines it again before old content is cut. For reading, DocumentUtils
 * guesses a format, and StreamSequenceReader turns a list of files into one run of records over
 * IOAdapter lines. System failures travel in errno until they are turned into text, so errno has
 * to survive any cleanup in between.
 */
#include "zq/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/AppContext.h"
#include "zq/Log.h"

namespace Zq {

// ---- GUrlUtils ----

// Dots alone ("/x/..", "..fq") are no name: names made from them would be hidden files.
static QString nameOrEmpty(const QString &base) { return base.count('.') == base.size() ? QString() : base; }

// Takes off one packing extension, then the last extension of what remains: "/d/reads.fq.gz"
// becomes "reads.fq" and then "reads".
QString GUrlUtils::getUncompressedCompleteBaseName(const QString &url) {
    QString name = QFileInfo(url).fileName();
    for (const char *ext : {".gz", ".bz2", ".zip"}) {
        if (name.endsWith(ext, Qt::CaseInsensitive)) {
            name.chop(int(strlen(ext)));
            // One packing extension at most: "a.b.zip.gz" becomes "a.b.zip" and ends as "a.b";
            // without the break ".zip" would go here too and the result would be "a".
            break;
        }
    }
    int dot = name.lastIndexOf('.');
    // A dot at position 0 does not start an extension, so ".fastq" stays whole.
    return nameOrEmpty(dot > 0 ? name.left(dot) : name);
}

// Knows nothing of packing extensions, unlike the method above: "reads.fq.gz" gives "reads.fq".
QString GUrlUtils::getCompleteBaseName(const QString &url) { return nameOrEmpty(QFileInfo(url).completeBaseName()); }

// With truncate both files of a pair give one name: "s_R1_001.fastq.gz" becomes "s_R1_001" and
// then "s", and so does its R2 file.
QString GUrlUtils::getPairedFastqFilesBaseName(const QString &url, bool truncate) {
    if (url.isEmpty()) {
        return QString();
    }
    QString base = getUncompressedCompleteBaseName(url);
    if (truncate) {
        // The digit needs a separator before it, so "sample1" keeps its 1 while "sample_1" and
        // "sample.R2" lose their endings.
        static const QRegularExpression mate("([_.\\-]R?[12](_001)?)$", QRegularExpression::CaseInsensitiveOption);
        // The cut is made on a copy, because a name that is nothing but a mate mark, such as "_1",
        // has to stay as it was.
        QString cut = base;
        cut.remove(mate);
        if (cut.count('.') < cut.size()) {  // not empty, not dots alone
            base = cut;
        }
    }
    return base;
}

namespace {

// Whether something is at path: a file, a folder, a link (dangling or not).
bool nameTaken(const QString &path) {
    struct stat st;
    // lstat looks at the link itself; stat would report a dangling link as a free name.
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The n-th name of the roll of path: path itself, then base + sep + n + ext.
QString rolledName(const QString &path, const QString &sep, int n) {
    if (n == 0) {
        return path;
    }
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    // The first dot counts, so the number goes before all the extensions: "reads.fq.gz" with "_"
    // and 2 gives "reads_2.fq.gz". The search starts at 1 to keep a hidden file's leading dot in
    // its base.
    const int dot = name.indexOf('.', 1);
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // path() is "." for a name without a folder, so number 1 of "a.txt" is "./a_1.txt".
    return fi.path() + "/" + base + sep + QString::number(n) + ext;
}

QString systemReason(int code) { return QString::fromLocal8Bit(strerror(code)); }

// Renames from to to unless something is at to (errno EEXIST then).
bool moveNoReplace(const QByteArray &from, const QByteArray &to) {
#ifdef RENAME_NOREPLACE
    // The kernel tests the name and renames in one step, so a file made there at the last moment
    // is not replaced.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two codes can mean that the kernel or the file system lacks the call or its flag, and
    // lead to the fallback. Other codes, EEXIST among them, are the answer, and errno is left for
    // the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    // A file system that cannot refuse to replace: the name is taken first.
    const int fd = open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    // The name is held by the empty file just made, and this rename puts the source in its place.
    if (rename(from.constData(), to.constData()) == 0) {
        return true;
    }
    // unlink can change errno, and the callers tell a taken name from a real failure by it.
    const int code = errno;
    unlink(to.constData());
    errno = code;
    return false;
}

}  // namespace

// Creates nothing, so the answer holds for the moment of the look; reserveFileName also takes the
// name. Names in skip count as taken even when nothing is on disk.
QString GUrlUtils::rollFileName(const QString &path, const QString &sep, const QSet<QString> &skip) {
    for (int n = 0;; ++n) {
        const QString candidate = rolledName(path, sep, n);
        if (!nameTaken(candidate) && !skip.contains(candidate)) {
            return candidate;
        }
    }
}

// Finds the name by making the file: O_EXCL fails with EEXIST on a taken name, a dangling link
// included, so two processes cannot both get the same one. Returns an empty string, with error
// set, on failure.
QString GUrlUtils::reserveFileName(const QString &path, const QString &sep, QString &error, const QSet<QString> &skip) {
    for (int n = 0;; ++n) {
        const QString candidate = rolledName(path, sep, n);
        if (skip.contains(candidate)) {
            continue;
        }
        const int fd = open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The reservation is the empty file itself, so the descriptor is not needed any
            // longer.
            close(fd);
            RunOutputs::made(candidate);
            return candidate;
        }
        // A taken name leads to the next number. Another failure, such as a folder that may not be
        // written, would come back for each number, so it ends the endless loop.
        if (errno != EEXIST) {
            error = QString("Can not create the file %1: %2").arg(candidate, systemReason(errno));
            return QString();
        }
    }
}

// The move itself is the test for a free name, so there is no gap between a look and the rename.
// error gets the system's reason alone, without a file name.
QString GUrlUtils::renameToFreeName(const QString &from, const QString &path, const QString &sep, QString &error) {
    const QByteArray source = QFile::encodeName(from);
    for (int n = 0;; ++n) {
        const QString candidate = rolledName(path, sep, n);
        if (moveNoReplace(source, QFile::encodeName(candidate))) {
            // Noted after the move, because made() reads the device and inode found at the new
            // path.
            RunOutputs::made(candidate);
            return candidate;
        }
        if (errno != EEXIST) {
            error = systemReason(errno);
            return QString();
        }
    }
}

// Tries the one name given: when it is taken, this fails with the text of EEXIST instead of going
// on to a number.
bool GUrlUtils::renameNoReplace(const QString &from, const QString &path, QString &error) {
    if (moveNoReplace(QFile::encodeName(from), QFile::encodeName(path))) {
        RunOutputs::made(path);
        return true;
    }
    error = systemReason(errno);
    return false;
}

// Replaces character by character, so the length is kept up to this point: "a/b:c" gives "a_b_c".
QString GUrlUtils::fixFileName(const QString &name) {
    QString r;
    r.reserve(name.size());
    for (QChar c : name) {
        ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|') {
            r += '_';
        } else {
            r += c;
        }
    }
    // Together with the slashes replaced above this leaves no step to a parent folder: ".."
    // becomes "_" and "a...b" becomes "a_.b".
    while (r.contains("..")) {
        r.replace("..", "_");
    }
    if (r.isEmpty()) {
        r = "_";
    }
    return r;
}

// Missing parents are made, but the last folder has to be new: when "/w/run" exists, even empty, a
// "_" separator gives "/w/run_1".
QString GUrlUtils::createDirectory(const QString &path, const QString &sep, ZqOpStatus &os) {
    // cleanPath takes off a closing slash; with it, "/w/run/" would have an empty file name and
    // the roll would number that.
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString reason;
    if (!FileAndDirectoryUtils::makePath(QFileInfo(p).path(), reason)) {
        os.setError(QString("Can not create a folder: %1: %2").arg(QFileInfo(p).path(), reason));
        return QString();
    }
    for (int n = 0;; ++n) {
        const QString candidate = rolledName(p, sep, n);
        // mkdir both tests and takes the name, so two runs started together get different folders.
        if (mkdir(QFile::encodeName(candidate).constData(), 0777) == 0) {
            RunOutputs::made(candidate);
            return candidate;
        }
        if (errno != EEXIST) {
            os.setError(QString("Can not create a folder: %1: %2").arg(candidate, systemReason(errno)));
            return QString();
        }
    }
}

// An existing folder is accepted. Folders made by mkpath are not noted with RunOutputs, so
// removeAll leaves them, unlike those of makePath.
QString GUrlUtils::prepareDirLocation(const QString &dir, ZqOpStatus &os) {
    if (dir.isEmpty()) {
        os.setError("Folder is not specified");
        return QString();
    }
    if (!QDir().mkpath(dir)) {
        os.setError(QString("Folder can't be created: %1").arg(dir));
        return QString();
    }
    return QFileInfo(dir).absoluteFilePath();
}

// One match in the list is enough, in upper or lower case; otherwise the first entry is added.
// With {"fa", "fasta"}, "out.FASTA" stays and "out" becomes "out.fa".
QString GUrlUtils::ensureFileExt(const QString &url, const QStringList &typeExt) {
    for (const QString &e : typeExt) {
        if (url.endsWith("." + e, Qt::CaseInsensitive)) {
            return url;
        }
    }
    return typeExt.isEmpty() ? url : url + "." + typeExt.first();
}

// Moves an existing file out of the way, "a.txt" to "a_oldcopy1.txt" or the next free number. When
// nothing is there and skip does not hold the name, the roll gives back the name itself and
// nothing is done.
bool GUrlUtils::renameFileWithNameRoll(const QString &original, ZqOpStatus &os, const QSet<QString> &skip) {
    QString rolled = rollFileName(original, "_oldcopy", skip);
    if (rolled == original) {
        return true;
    }
    // QFile::rename does not overwrite, so a file that took the rolled name meanwhile makes this
    // fail and is kept.
    if (!QFile::rename(original, rolled)) {
        os.setError(QString("Can't rename file: %1").arg(original));
        return false;
    }
    return true;
}

// ---- FileAndDirectoryUtils ----

QString FileAndDirectoryUtils::getWorkingDir(const QString &fileUrl, int mode, const QString &customDir, const QString &workingDir) {
    QString r;
    switch (mode) {
        case FILE_DIRECTORY:
            r = QFileInfo(fileUrl).absolutePath();
            break;
        case CUSTOM:
            r = customDir;
            break;
        case WORKFLOW_INTERNAL_CUSTOM:
            r = workingDir + "/" + customDir;
            break;
        default:
            r = workingDir;
            break;
    }
    // An empty choice, such as CUSTOM with no customDir, falls back to the process's current
    // folder. Cleaning first makes "/w/out" and "/w/out/" give the same result, "/w/out/".
    r = QDir::cleanPath(r.isEmpty() ? QDir::currentPath() : r);
    return r + "/";
}

// The first folder of the roll of path that is a folder of this user, or
// that nothing holds (made, with make); path itself when none can be made,
// with the system's reason in reason.
static QString ownFolder(const QString &path, bool make, QString &reason) {
    for (int n = 0;; ++n) {
        const QString candidate = rolledName(path, "_", n);
        const QByteArray local = QFile::encodeName(candidate);
        struct stat st;
        // lstat does not follow a link at the name, so a link to a folder is not taken for the
        // folder and the search goes on to the next number.
        if (lstat(local.constData(), &st) != 0) {
            // ENOENT means a free name. Other errors would come back for the following numbers
            // too, so the search ends with path and a reason.
            if (errno != ENOENT) {
                reason = systemReason(errno);
                return path;
            }
            if (!make) {
                return candidate;
            }
            // EEXIST means that something took the name after the look. The lstat below then
            // judges it, so that a folder made by a parallel run of the same user is shared rather
            // than passed over.
            if (mkdir(local.constData(), 0777) == 0) {
                RunOutputs::made(candidate);
            } else if (errno != EEXIST) {
                reason = systemReason(errno);
                return path;
            }
            if (lstat(local.constData(), &st) != 0) {
                reason = systemReason(errno);
                return path;
            }
        }
        // An existing folder of this user is used again, so a later run with the same settings
        // gets the same folder. A file, a link or another user's folder moves the search on.
        if (S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
            return candidate;
        }
    }
}

// True when customDir names a real subfolder of the working folder; "", "." and "./" mean the
// working folder itself, which is not rolled.
static bool sharedCustomFolder(int mode, const QString &customDir) {
    const QString custom = QDir::cleanPath(customDir);
    return mode == FileAndDirectoryUtils::WORKFLOW_INTERNAL_CUSTOM && !custom.isEmpty() && custom != ".";
}

// Returns a folder name even when it could not be made, so the caller has to look at *error to
// know. *error is left untouched on success, and error may be null.
QString FileAndDirectoryUtils::createWorkingDir(const QString &fileUrl, int mode, const QString &customDir, const QString &workingDir,
                                               QString *error) {
    QString r = getWorkingDir(fileUrl, mode, customDir, workingDir);
    QString reason;
    const QString folder = QDir::cleanPath(r);
    if (sharedCustomFolder(mode, customDir)) {
        // ownFolder makes one level with mkdir, so the parents have to be there first.
        if (makePath(QFileInfo(folder).path(), reason)) {
            r = ownFolder(folder, true, reason) + "/";
        }
    } else {
        makePath(folder, reason);
    }
    if (error != nullptr && !reason.isEmpty()) {
        *error = QString("Can not create the folder %1: %2").arg(folder, reason);
    }
    return r;
}

// Calls itself for the parent before making the folder, so parents are noted with RunOutputs ahead
// of their children; removeAll counts on this when it goes through the list backwards.
bool FileAndDirectoryUtils::makePath(const QString &dir, QString &reason) {
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    struct stat st;
    // stat follows links, so a link to a folder is accepted as a folder.
    if (stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return true;
        }
        reason = systemReason(ENOTDIR);
        return false;
    }
    const QString up = QFileInfo(path).path();
    // At the root the parent is the path itself, which ends the climb. A failure other than a
    // missing name, such as a denied search, is not cured by making folders.
    if (errno != ENOENT || up == path || !makePath(up, reason)) {
        // A reason set by the call for the parent is kept, as it is closer to the cause.
        if (reason.isEmpty()) {
            reason = systemReason(errno);
        }
        return false;
    }
    // EEXIST is let pass, since another process may have made the folder after the stat above.
    if (mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
        reason = systemReason(errno);
        return false;
    }
    RunOutputs::made(path);
    return true;
}

// ---- RunOutputs ----

namespace {

// Device and inode tell the object that was made from another one put at the same path later.
struct MadeOutput {
    QString path;
    dev_t dev;
    ino_t ino;
};

// Guards madeOutputs; made, removeAll and forget take it before they touch the list, which stays
// in the order of making.
QMutex madeMutex;
QList<MadeOutput> madeOutputs;

}  // namespace

// Has to be called once the object exists, since its numbers are read here; a name with nothing at
// it is passed over without a word.
void RunOutputs::made(const QString &path) {
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) == 0) {
        QMutexLocker l(&madeMutex);
        madeOutputs << MadeOutput{path, st.st_dev, st.st_ino};
    }
}

// Goes from the newest entry to the oldest, so that files go before the folders made to hold them.
// A folder that still holds something fails its rmdir and stays. Returns the paths that were
// removed.
QStringList RunOutputs::removeAll() {
    QMutexLocker l(&madeMutex);
    QStringList removed;
    for (int i = madeOutputs.size() - 1; i >= 0; --i) {
        const MadeOutput &m = madeOutputs[i];
        const QByteArray local = QFile::encodeName(m.path);
        struct stat st;
        // A reserved file that was written to since keeps its inode and still matches; one
        // replaced by a rename has another inode and is left, unless that rename was noted too.
        if (lstat(local.constData(), &st) != 0 || st.st_dev != m.dev || st.st_ino != m.ino || st.st_uid != geteuid()) {
            continue;
        }
        if (S_ISDIR(st.st_mode) ? rmdir(local.constData()) == 0 : S_ISREG(st.st_mode) && unlink(local.constData()) == 0) {
            removed << m.path;
        }
    }
    // Emptied even when some entries stayed, so that they are not tried again by a later call.
    madeOutputs.clear();
    return removed;
}

// Gives up the claim on what was made so far: a later removeAll touches only what is noted after
// this.
void RunOutputs::forget() {
    QMutexLocker l(&madeMutex);
    madeOutputs.clear();
}

// Makes the same choice as createWorkingDir but with make false, so it names the folder that would
// be used now and leaves the disk as it is.
QString FileAndDirectoryUtils::plannedWorkingDir(const QString &fileUrl, int mode, const QString &customDir, const QString &workingDir) {
    const QString r = getWorkingDir(fileUrl, mode, customDir, workingDir);
    QString reason;
    return sharedCustomFolder(mode, customDir) ? ownFolder(QDir::cleanPath(r), false, reason) + "/" : r;
}

bool FileAndDirectoryUtils::isDirectoryWritable(const QString &dirPath) {
    QFileInfo fi(dirPath);
    return fi.isDir() && fi.isWritable();
}

// str is cleared after the write, so a buffer filled again does not repeat its text; with a null
// file the text stays in it.
void FileAndDirectoryUtils::dumpStringToFile(QFile *f, QString &str) {
    if (f != nullptr && str.length() > 0) {
        f->write(str.toLocal8Bit());
        str.clear();
    }
}

// Removes what the open folder holds through its descriptor (taken and
// closed), so that no link on the way is followed; false when an entry stays.
static bool removeFolderContent(int folder) {
    // On success the stream owns the descriptor and closedir frees both; on failure it is still
    // this function's to close.
    DIR *dir = fdopendir(folder);
    if (dir == nullptr) {
        close(folder);
        return false;
    }
    // The names are gathered first, because it is not defined which entries readdir still gives
    // once the folder changes under it.
    QList<QByteArray> names;
    while (const dirent *e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..") {
            names << name;
        }
    }
    bool ok = true;
    for (const QByteArray &name : names) {
        struct stat st;
        // A link is looked at itself, so it is removed as a plain entry and its target is not
        // touched.
        if (fstatat(dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that is gone already is no failure.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // The entry may have been swapped for a link since the look; O_NOFOLLOW then makes the
            // open fail instead of leading out of the tree.
            const int sub = openat(dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !removeFolderContent(sub)) {
                ok = false;
            }
        }
        // Tried even after a subfolder could not be emptied; the removal then fails as well and
        // the loop goes on with the other entries.
        if (unlinkat(dirfd(dir), name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

// A missing folder counts as removed. A link at path is refused by O_NOFOLLOW, and a folder of
// another user is left as it is.
bool FileAndDirectoryUtils::removeOwnFolder(const QString &path) {
    const QByteArray local = QFile::encodeName(path);
    const int folder = open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return errno == ENOENT;
    }
    struct stat st;
    // The owner is read from the open descriptor, so the folder judged is the one that gets
    // emptied, whatever happens to the name.
    if (fstat(folder, &st) != 0 || st.st_uid != geteuid()) {
        close(folder);
        return false;
    }
    const bool emptied = removeFolderContent(folder);
    // rmdir stands first so that it runs even when emptied is false; the result is true when both
    // went well.
    return rmdir(local.constData()) == 0 && emptied;
}

// Removes path when it is a regular file of this user that keep accepts.
static void removeOwnFileIf(const QString &path, bool (*keep)(const struct stat &)) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st;
    // keep saves the file by returning true; the file is unlinked when keep returns false. lstat
    // shows a link as a link, so S_ISREG leaves links alone.
    if (!path.isEmpty() && lstat(local.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && !keep(st)) {
        unlink(local.constData());
    }
}

void FileAndDirectoryUtils::removeEmptyFile(const QString &path) {
    // A name that was reserved and not written to goes, while a file with content stays.
    removeOwnFileIf(path, [](const struct stat &st) { return st.st_size != 0; });
}

void FileAndDirectoryUtils::removeOwnFile(const QString &path) {
    removeOwnFileIf(path, [](const struct stat &) { return false; });
}

// ---- OutputLinks ----

QString userName(uid_t uid) {
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    // found points into entry and buffer, which end with this function, so the name is copied into
    // the result. An unknown user or an entry too long for the buffer gives the number instead,
    // such as "4242".
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr &&
        found->pw_name[0] != '\0') {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(uid);
}

namespace {

// For a user with id 1000, a link owned by 1001 is foreign, while links of 1000 and of root are
// followed.
bool isForeignLink(const struct stat &st) { return S_ISLNK(st.st_mode) && st.st_uid != geteuid() && st.st_uid != 0; }

QString foreignLinkReason(const struct stat &st) {
    return QString("a symbolic link of another user (%1), not written through").arg(userName(st.st_uid));
}

// The name a link points to, taken from the link's folder when relative.
QByteArray linkTarget(const QByteArray &link) {
    QByteArray target(4096, '\0');
    const ssize_t n = readlink(link.constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target without saying so, so a result that fills all 4096 bytes is
    // treated as unreadable.
    if (n <= 0 || n >= target.size()) {
        return QByteArray();
    }
    target.truncate(int(n));
    if (target.startsWith('/')) {
        return target;
    }
    const int slash = link.lastIndexOf('/');
    // A link "/w/out" that holds "data/x" gives "/w/data/x". A link named without a slash leaves
    // the target relative to the current folder.
    return slash < 0 ? target : link.left(slash + 1) + target;
}

OutputName refusedName(const QString &reason) {
    OutputName out;
    out.kind = OutputName::Refused;
    out.reason = reason;
    return out;
}

// "a FIFO of another user (4242)", or "a FIFO" for the user's own.
QString objectOf(const char *what, const struct stat &st) {
    return st.st_uid == geteuid() ? QString(what) : QString("%1 of another user (%2)").arg(what, userName(st.st_uid));
}

// The verdict on the object st found at file; shown starts a reason ("it
// leads to F, " past links).
OutputName decide(const QByteArray &file, const struct stat &st, const QString &shown) {
    const bool own = st.st_uid == geteuid();
    OutputName out;
    out.file = QFile::decodeName(file);
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    if (S_ISREG(st.st_mode) && own) {
        out.kind = OutputName::OwnFile;
        // The mask keeps the permission, set-id and sticky bits and drops the file type.
        out.mode = st.st_mode & 07777;
        return out;
    }
    // Root's character devices are accepted because common outputs such as /dev/null are among
    // them; FIFOs and block devices have to be the user's own. InPlace sends openForWriting to
    // openInPlace.
    if ((S_ISCHR(st.st_mode) && (own || st.st_uid == 0)) || ((S_ISFIFO(st.st_mode) || S_ISBLK(st.st_mode)) && own)) {
        out.kind = OutputName::InPlace;
        return out;
    }
    // From here on the name is refused and the tests choose the wording; a regular file that comes
    // this far belongs to another user.
    if (S_ISDIR(st.st_mode)) return refusedName(shown + "a folder");
    if (S_ISREG(st.st_mode)) return refusedName(shown + objectOf("a file", st));
    if (S_ISFIFO(st.st_mode)) return refusedName(shown + objectOf("a FIFO", st));
    if (S_ISSOCK(st.st_mode)) return refusedName(shown + objectOf("a socket", st));
    return refusedName(shown + objectOf("a device", st));
}

}  // namespace

// Follows the links one at a time instead of leaving it to the kernel, since the owner of each
// link has to be checked. With "/w/a" leading to "b" and that to "/data/c", at goes through
// "/w/a", "/w/b" and "/data/c", and the last is judged by decide.
OutputName OutputLinks::examine(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray at = name;
    for (int depth = 0;; ++depth) {
        struct stat st;
        if (lstat(at.constData(), &st) != 0) {
            // Nothing there; what the folder holds or lacks is for the open to say.
            OutputName out;
            // The end of the chain, not the given name: openForWriting sees from the difference
            // that links lead to a file still to be made.
            out.file = QFile::decodeName(at);
            return out;
        }
        if (!S_ISLNK(st.st_mode)) {
            return decide(at, st, at == name ? QString() : QString("it leads to %1, ").arg(QFile::decodeName(at)));
        }
        if (isForeignLink(st)) {
            return refusedName(at == name ? foreignLinkReason(st)
                                          : QString("it leads through %1, %2").arg(QFile::decodeName(at), foreignLinkReason(st)));
        }
        // Depth 0 is the given name, so 40 links are followed and one more is refused; links that
        // form a circle end here as well.
        if (depth == 40) {  // the system's own limit (ELOOP)
            return refusedName(systemReason(ELOOP));
        }
        // The links under /proc stand for the process's open files
        // (/dev/stdout): what they stand for is written through the name.
        if (at.startsWith("/proc/")) {
            // The text of such a link need not be a path ("pipe:[1234]"), so the kernel is asked
            // to resolve the original name.
            if (stat(name.constData(), &st) != 0) {
                return refusedName(systemReason(errno));
            }
            OutputName out = decide(name, st, "it leads to ");
            if (out.kind == OutputName::OwnFile) {
                // openInPlace does not truncate, so a file that standard output was redirected to
                // keeps what it holds already.
                out.kind = OutputName::InPlace;
            }
            return out;
        }
        at = linkTarget(at);
        if (at.isEmpty()) {
            return refusedName("its symbolic link cannot be read");
        }
    }
}

// Looks without opening; an empty answer means no objection, and an empty path gets it too.
// openForWriting examines the name again for itself.
QString OutputLinks::refusal(const QString &path) {
    if (path.isEmpty()) {
        return QString();
    }
    const OutputName found = examine(path);
    return found.kind == OutputName::Refused ? found.reason : QString();
}

QString OutputLinks::refusedOpening(const QString &path) {
    const QString reason = refusal(path);
    return reason.isEmpty() ? QString() : L10N::errorOpeningFileWrite(path) + ": " + reason;
}

int OutputLinks::openInPlace(const QString &path, const OutputName &found, QString &reason) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st;
    const bool fifo = stat(local.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    int fd = -1;
    for (int wait = 0; fd < 0; ++wait) {
        // Without O_NONBLOCK, opening a FIFO that nobody reads would block with no limit; with it
        // the open fails with ENXIO and can be tried again for a while.
        fd = open(local.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // continue goes back to the loop's test: a good descriptor ends the loop, an interrupted
        // open is tried again.
        if (fd >= 0 || errno == EINTR) {
            continue;
        }
        // Twenty pauses of 50 ms make one second. ENXIO is waited out for a FIFO alone; from a
        // device it is final.
        if (errno != ENXIO || !fifo || wait >= kReaderWaitSeconds * 20) {
            reason = errno == ENXIO && fifo ? QString("no process reads the FIFO (waited %1 s)").arg(kReaderWaitSeconds)
                                            : systemReason(errno);
            return -1;
        }
        usleep(50000);
    }
    // The opened object has to be the one that was examined, as the name can change between the
    // two. O_NONBLOCK is then taken off, since writes to a full FIFO would otherwise fail instead
    // of waiting.
    if (fstat(fd, &st) != 0 || st.st_dev != found.dev || st.st_ino != found.ino ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        reason = "the file changed while it was opened";
        return -1;
    }
    reason.clear();
    return fd;
}

// Returns a descriptor that the caller has to close, or -1 with reason set. Truncation comes last,
// after the second look has agreed, so a file reached through a name changed meanwhile keeps its
// content.
int OutputLinks::openForWriting(const QString &path, bool append, QString &reason) {
    const QByteArray local = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    // Bounded, because a name that keeps changing could otherwise hold the caller here for good.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const OutputName found = examine(path);
        if (found.kind == OutputName::Refused) {
            reason = found.reason;
            return -1;
        }
        if (found.kind == OutputName::InPlace) {
            return openInPlace(path, found, reason);
        }
        // examine hands back the given name unless it went through links.
        const bool link = found.file != path;
        int fd;
        if (found.kind == OutputName::New && !link) {
            // Made here, so that a link put at the name meanwhile is not followed.
            fd = open(local.constData(), flags | O_CREAT | O_EXCL, 0666);
            // The name was taken after the look, so what is there now is examined from the start.
            if (fd < 0 && errno == EEXIST) {
                continue;
            }
        } else {
            // Allowed links all the way to a missing file make that file, as
            // a plain open does.
            fd = open(local.constData(), flags | (link ? O_CREAT : O_NOFOLLOW), 0666);
            if (fd < 0 && !link && (errno == ELOOP || errno == ENOENT)) {
                continue;  // a link took the name's place, or it went: looked at again
            }
        }
        if (fd < 0) {
            reason = systemReason(errno);
            return -1;
        }
        // The name must still lead to the opened file, the user's own.
        struct stat opened;
        const OutputName now = examine(path);
        if (fstat(fd, &opened) != 0 || now.kind != OutputName::OwnFile || now.dev != opened.st_dev || now.ino != opened.st_ino) {
            close(fd);
            reason = now.kind == OutputName::Refused ? now.reason : QString("the file changed while it was opened");
            return -1;
        }
        // O_APPEND sends each write to the end even when another process adds to the file; the
        // seek makes the position agree from the start.
        const bool placed = append ? fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND) == 0 && lseek(fd, 0, SEEK_END) >= 0
                                   : ftruncate(fd, 0) == 0;
        if (!placed) {
            // The reason is taken before close, which can change errno.
            reason = systemReason(errno);
            close(fd);
            return -1;
        }
        reason.clear();
        return fd;
    }
    reason = systemReason(EAGAIN);
    return -1;
}

// ---- IOAdapter ----

IOAdapter::~IOAdapter() { close(); }

// An adapter can be opened again, as the earlier file is closed first. Reading opens the name
// directly; the rules of OutputLinks apply to writing and appending.
bool IOAdapter::open(const QString &u, IOAdapterMode mode) {
    close();
    url = u;
    openFailure.clear();
    file.setFileName(u);
    if (mode == IOAdapterMode_Read) {
        return file.open(QIODevice::ReadOnly);
    }
    const bool append = mode == IOAdapterMode_Append;
    const int fd = OutputLinks::openForWriting(u, append, openFailure);
    if (fd < 0) {
        return false;
    }
    // AutoCloseHandle hands the descriptor to QFile once this open succeeds; until then it belongs
    // to this method, which closes it on failure.
    if (!file.open(fd, append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        openFailure = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

void IOAdapter::close() {
    if (file.isOpen()) {
        file.close();
    }
}

bool IOAdapter::flush() { return file.isOpen() && file.flush(); }

// Gives the line without its "\n" or "\r\n". An empty line returns true with an empty buffer, so
// false means a closed file or its end.
bool IOAdapter::readLine(QByteArray &line) {
    if (!file.isOpen() || file.atEnd()) {
        return false;
    }
    // Read in blocks into the caller's buffer, which keeps its capacity between lines.
    line.resize(0);
    char block[8192];
    while (true) {
        const qint64 n = file.readLine(block, sizeof(block));
        if (n <= 0) {
            break;
        }
        line.append(block, int(n));
        // readLine puts at most 8191 bytes and a closing zero in the block. A line of 10000 bytes
        // comes as 8191 and then 1810 with its newline; a shorter piece without a newline is the
        // end of the file.
        if (block[n - 1] == '\n' || n < qint64(sizeof(block)) - 1) {
            break;
        }
    }
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return true;
}

qint64 IOAdapter::readBlock(char *data, qint64 size) { return file.read(data, size); }

qint64 IOAdapter::writeBlock(const QByteArray &data) { return file.write(data); }

bool IOAdapter::isEof() const { return !file.isOpen() || file.atEnd(); }

// openFailure goes first, because QFile knows nothing of an open that OutputLinks refused.
QString IOAdapter::errorString() const { return openFailure.isEmpty() ? file.errorString() : openFailure; }

// The caller owns the adapter returned. On failure it is freed here, os holds the error and the
// result is null.
IOAdapter *IOAdapterUtils::open(const QString &url, ZqOpStatus &os, IOAdapterMode mode, IOAdapterFactory *factory) {
    IOAdapterFactory *f = factory ? factory : IOAdapterFactory::localFile();
    IOAdapter *io = f->createIOAdapter();
    if (!io->open(url, mode)) {
        os.setError(mode == IOAdapterMode_Read ? QString("Error opening file for reading: '%1'").arg(url)
                                               : QString("Error opening file for writing: '%1'").arg(url));
        delete io;
        return nullptr;
    }
    return io;
}

// One shared factory that lives as long as the process; callers must not delete it.
IOAdapterFactory *IOAdapterFactory::localFile() {
    static IOAdapterFactory f;
    return &f;
}

// ---- formats ----

static QString L10NWriteError(const QString &url) { return QString("Error writing to file: '%1'").arg(url); }

const QString BaseDocumentFormats::FASTA = "fasta";
const QString BaseDocumentFormats::FASTQ = "fastq";
const QString BaseDocumentFormats::PLAIN_TEXT = "text";
const QString BaseDocumentFormats::CSV = "csv";

// The formats are static and shared, so callers must not delete them. An unknown id gives null,
// which StreamSequenceReader checks for.
DocumentFormat *BaseDocumentFormats::get(const QString &id) {
    static DocumentFormat fasta(FASTA, "FASTA", {"fa", "fasta", "fna", "fas", "ffn", "mpfa", "frn", "fsa"});
    static DocumentFormat fastq(FASTQ, "FASTQ", {"fastq", "fq"});
    static DocumentFormat text(PLAIN_TEXT, "Plain text", {"txt"});
    static DocumentFormat csv(CSV, "CSV", {"csv"});
    if (id == FASTA) return &fasta;
    if (id == FASTQ) return &fastq;
    if (id == PLAIN_TEXT) return &text;
    if (id == CSV) return &csv;
    return nullptr;
}

// The first line that is not blank decides, and blanks before its mark are ignored. A file with no
// such line counts as plain text; an empty result means that the file could not be opened.
QString DocumentUtils::detectFormat(const QString &url) {
    QFile f(url);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    while (!f.atEnd()) {
        QByteArray line = f.readLine().trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith('>')) return BaseDocumentFormats::FASTA;
        if (line.startsWith('@')) return BaseDocumentFormats::FASTQ;
        return BaseDocumentFormats::PLAIN_TEXT;
    }
    return BaseDocumentFormats::PLAIN_TEXT;
}

// Stricter than the form above: a file of size 0 fails here, while one of blank lines still
// matches as plain text.
int DocumentUtils::detectFormat(const QString &url, QString &formatId) {
    formatId.clear();
    QFile f(url);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0) {
        return FORMAT_DETECTION_FAILED;
    }
    f.close();
    formatId = detectFormat(url);
    return formatId.isEmpty() ? FORMAT_DETECTION_FAILED : FORMAT_DETECTION_MATCHED;
}

void FastaFormat::storeSequence(const DNASequence &seq, IOAdapter *io, ZqOpStatus &os) {
    QByteArray block;
    // Room for a newline per 70 letters, one after a shorter last line, the '>' and the header's
    // newline. The name is counted in characters, so one with longer UTF-8 codes may still make
    // the block grow.
    block.reserve(seq.seq.size() + seq.name.size() + seq.seq.size() / 70 + 4);
    block += '>';
    block += seq.name.toUtf8();
    block += '\n';
    // A sequence of 150 letters is written as lines of 70, 70 and 10; an empty one leaves the
    // header alone.
    for (int i = 0; i < seq.seq.size(); i += 70) {
        block += seq.seq.mid(i, 70);
        block += '\n';
    }
    if (io->writeBlock(block) != block.size()) {
        os.setError(L10NWriteError(io->getURL()));
    }
}

void FastqFormat::writeEntry(const QString &name, const DNASequence &seq, IOAdapter *io, const QString &errorMessage,
                             ZqOpStatus &os, bool) {
    QByteArray block;
    block.reserve(2 * seq.seq.size() + name.size() + 8);
    block += '@';
    block += name.toUtf8();
    block += '\n';
    block += seq.seq;
    block += "\n+\n";
    // Missing qualities become one 'I' per letter (Phred 40 with the usual offset of 33), as the
    // quality line has to be as long as the sequence; readRecord refuses a record where they
    // differ.
    block += seq.quality.isEmpty() ? QByteArray(seq.seq.size(), 'I') : seq.quality;
    block += '\n';
    if (io->writeBlock(block) != block.size()) {
        os.setError(errorMessage);
    }
}

// ---- StreamSequenceReader ----

StreamSequenceReader::StreamSequenceReader() = default;
StreamSequenceReader::~StreamSequenceReader() = default;

// Opens the first file alone. The others are opened when their turn comes, so one that cannot be
// read shows as an error in the middle of reading.
bool StreamSequenceReader::init(const QStringList &u) {
    urls = u;
    current = -1;
    errorMessage.clear();
    if (urls.isEmpty()) {
        errorMessage = "No input files";
        return false;
    }
    return openNext();
}

// False has two meanings: the list is at its end, with no message set, or a file failed, with
// errorMessage set.
bool StreamSequenceReader::openNext() {
    ++current;
    haveLookahead = false;
    if (current >= urls.size()) {
        io.reset();
        return false;
    }
    const QString &url = urls[current];
    QString fid = DocumentUtils::detectFormat(url);
    if (fid.isEmpty()) {
        errorMessage = QString("File %1 is not readable").arg(url);
        io.reset();
        return false;
    }
    format = BaseDocumentFormats::get(fid);
    io.reset(IOAdapterFactory::localFile()->createIOAdapter());
    if (!io->open(url, IOAdapterMode_Read)) {
        errorMessage = QString("Error opening file for reading: '%1'").arg(url);
        io.reset();
        return false;
    }
    return true;
}

// Puts the next record in pending and moves to the next file when one runs out. Callers tell the
// end of the input from a bad record by errorMessage.
bool StreamSequenceReader::readRecord() {
    pending.reset();
    while (io) {
        if (format == nullptr || (format->getFormatId() != BaseDocumentFormats::FASTA && format->getFormatId() != BaseDocumentFormats::FASTQ)) {
            // Unsupported formats give one record that names the file, so callers see the format.
            QByteArray line;
            bool any = false;
            while (io->readLine(line)) {
                if (!line.trimmed().isEmpty()) {
                    any = true;
                    break;
                }
            }
            if (any) {
                pending.reset(new DNASequence(QString::fromUtf8(line.trimmed()), QByteArray()));
                // skip the rest of the file
                while (io->readLine(line)) {
                }
                return true;
            }
            if (!openNext()) return false;
            continue;
        }
        QByteArray line;
        // The end of a FASTA record shows only by the header after it, which the last call has
        // read already and left here.
        if (haveLookahead) {
            line = lookahead;
            haveLookahead = false;
        } else {
            bool got = false;
            while (io->readLine(line)) {
                // Empty lines before a record are passed over, between FASTQ records too.
                if (!line.isEmpty()) {
                    got = true;
                    break;
                }
            }
            if (!got) {
                if (!openNext()) return false;
                continue;
            }
        }
        if (format->getFormatId() == BaseDocumentFormats::FASTA) {
            if (!line.startsWith('>')) {
                errorMessage = QString("Bad FASTA record in %1").arg(io->getURL());
                return false;
            }
            auto *s = new DNASequence(QString::fromUtf8(line.mid(1)), QByteArray());
            // Sequence lines are trimmed and joined up to the next header or the file's end; a
            // header followed at once by another gives a record with an empty sequence.
            while (io->readLine(line)) {
                if (line.startsWith('>')) {
                    lookahead = line;
                    haveLookahead = true;
                    break;
                }
                s->seq += line.trimmed();
            }
            pending.reset(s);
            return true;
        }
        // FASTQ: four lines per record.
        if (!line.startsWith('@')) {
            errorMessage = QString("Bad FASTQ record in %1").arg(io->getURL());
            return false;
        }
        QByteArray seq, plus, qual;
        // A file that ends inside a record fails one of these reads or the comparison of lengths,
        // so a cut record is reported instead of being handed out short.
        if (!io->readLine(seq) || !io->readLine(plus) || !plus.startsWith('+') || !io->readLine(qual) ||
            qual.size() != seq.size()) {
            errorMessage = QString("Bad FASTQ record in %1").arg(io->getURL());
            return false;
        }
        pending.reset(new DNASequence(QString::fromUtf8(line.mid(1)), seq, qual));
        return true;
    }
    return false;
}

// Reads one record ahead and keeps it, so repeated calls do not move on. After an error it stays
// false until init clears the message, even when more files are listed.
bool StreamSequenceReader::hasNext() {
    if (pending) {
        return true;
    }
    if (hasError()) {
        return false;
    }
    return readRecord();
}

DNASequence *StreamSequenceReader::getNext() {
    if (!hasNext()) {
        return nullptr;
    }
    // take leaves pending empty, so the caller owns the record and the next hasNext reads a new
    // one.
    return pending.take();
}

// ---- TabulatedFormatReader ----

TabulatedFormatReader::TabulatedFormatReader(ZqOpStatus &os, IOAdapter *io) : io(io) {
    if (io == nullptr || !io->isOpen()) {
        os.setError("IO adapter is not opened");
        return;
    }
    // The first line is read here, so that hasNext is right before the first getNextLine.
    read();
}

// Keeps one line ahead in next. Lines with '#' go to comments, which therefore holds those met so
// far, and empty lines are passed over. At the end hasNext turns false while next keeps its last
// value.
void TabulatedFormatReader::read() {
    hasNext = false;
    QByteArray line;
    while (io->readLine(line)) {
        if (line.startsWith('#')) {
            comments << QString::fromUtf8(line);
            continue;
        }
        if (line.isEmpty()) {
            continue;
        }
        // Empty fields are kept, so the columns stay in place: "a", tab, tab, "b" gives three
        // fields.
        next = QString::fromUtf8(line).split('\t');
        hasNext = true;
        return;
    }
}

// To be called while hasNext is true; past the end it would give the last line again.
QStringList TabulatedFormatReader::getNextLine() {
    QStringList r = next;
    read();
    return r;
}

CalculateSequencesNumberTask::CalculateSequencesNumberTask(const QString &url)
    : Task("Calculate sequences number", TaskFlag_None), url(url) {}

// Reads each record in full and frees it, as getNext hands over ownership. A cancelled task keeps
// the number counted so far.
void CalculateSequencesNumberTask::run() {
    StreamSequenceReader reader;
    if (!reader.init({url})) {
        stateInfo.setError(reader.getErrorMessage());
        return;
    }
    while (reader.hasNext() && !isCanceled()) {
        delete reader.getNext();
        ++number;
    }
    // hasNext is false at the end and on a bad record alike, so the error is asked for after the
    // loop; number then holds the records before it.
    if (reader.hasError()) {
        stateInfo.setError(reader.getErrorMessage());
    }
}

}  // namespace Zq
