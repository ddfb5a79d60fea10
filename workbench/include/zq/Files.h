// File helpers: URL and folder utilities, I/O adapters, FASTA/FASTQ
// readers and writers, format detection and tab-separated reading.
#pragma once
#include <QFile>
#include <QList>
#include <QScopedPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <sys/types.h>

#include "zq/Task.h"

namespace Zq {

// A user by name, or by number when the system knows no name for it.
QString userName(uid_t uid);

class ZqOpStatus;

class GUrlUtils {
public:
    // Base name of a reads file; with truncate, the mate markers (_1, _R1, .1, _2 ...) are cut too.
    static QString getPairedFastqFilesBaseName(const QString &url, bool truncate);
    // Complete base name with a compression extension (.gz, .bz2, .zip) removed first.
    static QString getUncompressedCompleteBaseName(const QString &url);
    // The file name without its last dot and what follows it; empty when that
    // is dots alone ("/x/..", "..fq"), since names built on it would be hidden.
    static QString getCompleteBaseName(const QString &url);
    // The path itself when nothing is there and it is not in skip; else the
    // first such base + sep + N + ext. A link, dangling or not, is something.
    // Only a suggestion: another process may take the name before it is
    // made; reserveFileName and renameToFreeName take it for good.
    static QString rollFileName(const QString &path, const QString &sep, const QSet<QString> &skip = QSet<QString>());
    // Creates an empty file at the first free name of path as rollFileName
    // rolls it (made with O_EXCL, so that no other process nor a link can
    // have it) and returns that name; empty with error on failure.
    static QString reserveFileName(const QString &path, const QString &sep, QString &error,
                                   const QSet<QString> &skip = QSet<QString>());
    // Renames the file from to the first free name of path as rollFileName
    // rolls it, never replacing anything there, and returns that name; empty
    // with error (the system's reason) on failure.
    static QString renameToFreeName(const QString &from, const QString &path, const QString &sep, QString &error);
    // Renames the file from to path unless something is there (a link too);
    // false with error (the system's reason) on failure.
    static bool renameNoReplace(const QString &from, const QString &path, QString &error);
    // Replaces '/', '\\', "..", control characters and other characters unsafe in file names by '_'.
    static QString fixFileName(const QString &name);
    // Creates a new folder at path, or at the first name rolled with sep that
    // nothing holds (mkdir, so that no other process nor a link can have it),
    // and returns its absolute path; empty with the error on os on failure.
    static QString createDirectory(const QString &path, const QString &sep, ZqOpStatus &os);
    // Creates the folder and its parents; returns its absolute path.
    static QString prepareDirLocation(const QString &dir, ZqOpStatus &os);
    static QString ensureFileExt(const QString &url, const QStringList &typeExt);
    static bool renameFileWithNameRoll(const QString &original, ZqOpStatus &os, const QSet<QString> &skip = QSet<QString>());
};

class FileAndDirectoryUtils {
public:
    enum Mode { FILE_DIRECTORY = 0, WORKFLOW_INTERNAL = 1, CUSTOM = 2, WORKFLOW_INTERNAL_CUSTOM = 3 };
    // Folder for outputs, created if missing, ending with '/':
    // 0: the folder of fileUrl; 1: workingDir; 2: customDir; 3: workingDir + customDir.
    // The folder of mode 3 is shared by the runs of the working folder; when
    // that name holds a link or another user's folder, it is rolled as
    // rollFileName does to a folder of this user's. A folder that cannot be
    // made is said in error, when given, with the system's reason.
    static QString createWorkingDir(const QString &fileUrl, int mode, const QString &customDir, const QString &workingDir,
                                    QString *error = nullptr);
    static QString getWorkingDir(const QString &fileUrl, int mode, const QString &customDir, const QString &workingDir);
    // The folder that createWorkingDir would give now, without making anything.
    static QString plannedWorkingDir(const QString &fileUrl, int mode, const QString &customDir, const QString &workingDir);
    static bool isDirectoryWritable(const QString &dirPath);
    static void dumpStringToFile(QFile *f, QString &str);
    // Removes a folder of this user with all it holds, following no link: a
    // link is removed itself, and a path that is a link, or a folder of
    // another user, is left alone. True when nothing is left (or nothing was there).
    static bool removeOwnFolder(const QString &path);
    // Removes path when it is an empty file of this user (a reserved name
    // that nothing was written to); a link or anything else stays.
    static void removeEmptyFile(const QString &path);
    // Removes path when it is a regular file of this user; a link or
    // anything else stays.
    static void removeOwnFile(const QString &path);
    // Makes the folder and the parents it lacks (each noted in RunOutputs);
    // false with the system's reason for the level that could not be made.
    static bool makePath(const QString &dir, QString &reason);
};

// The files and folders that the running workflow has made under names of
// its own (rolled, reserved, picked, or given and new), so that a run that
// fails or is stopped takes them away again. Each is removed while the same
// file or folder of this user's is at its name, a folder only when empty,
// newest first.
class RunOutputs {
public:
    static void made(const QString &path);
    // Removes what was made and forgets it; the paths removed.
    static QStringList removeAll();
    static void forget();
};

// What stands at the name of a file that the workbench or a plug-in writes,
// under the rule for output names. The user's own symbolic links (the
// effective uid's) and root's are followed to where they lead; there,
// nothing or the user's own plain file may be replaced, and a character
// device of root's or the user's, or the user's own FIFO or block device, is
// written in place. Anything of another user's (a link on the way, a plain
// file, FIFO, socket or device), a folder or a socket is refused, naming it
// and its owner.
struct OutputName {
    enum Kind { New, OwnFile, InPlace, Refused };
    Kind kind = New;
    QString file;     // where the content goes: the name, or where its links lead
    QString reason;   // Refused: "a file of another user (4242)", ...
    mode_t mode = 0;  // OwnFile: its permission bits
    dev_t dev = 0;    // OwnFile, InPlace: the object found
    ino_t ino = 0;
};

class OutputLinks {
public:
    // What stands at path.
    static OutputName examine(const QString &path);
    // Why path may not be written ("a symbolic link of another user (4242),
    // not written through", "it leads through L, a symbolic link of ...",
    // "a file of another user (4242)", "a folder", ...); empty when it may.
    static QString refusal(const QString &path);
    // L10N::errorOpeningFileWrite(path) followed by the refusal, or empty.
    static QString refusedOpening(const QString &path);
    // Opens path for writing in place under the rule: a missing file is made
    // (never through a link put there meanwhile; allowed links to a missing
    // file make it where they lead), an existing one is checked to be the
    // file the name stood for when it was opened, and only then truncated,
    // or, with append, written at its end. A device or the user's own FIFO
    // is written in place; a FIFO that no process reads is waited for
    // kReaderWaitSeconds at most. The descriptor (close-on-exec), or -1 with
    // the reason.
    static int openForWriting(const QString &path, bool append, QString &reason);
    // Opens the device or FIFO that examine found at path (kind InPlace) for
    // writing, waiting for a FIFO's reader as openForWriting does.
    static int openInPlace(const QString &path, const OutputName &found, QString &reason);
    static const int kReaderWaitSeconds = 10;
};

enum IOAdapterMode { IOAdapterMode_Read, IOAdapterMode_Write, IOAdapterMode_Append };

class IOAdapterFactory;

// A file opened for reading or writing through its factory.
class IOAdapter {
public:
    explicit IOAdapter(IOAdapterFactory *f) : factory(f) {}
    ~IOAdapter();
    // Files opened for writing follow OutputLinks::openForWriting.
    bool open(const QString &url, IOAdapterMode mode);
    bool isOpen() const { return file.isOpen(); }
    void close();
    // Writes what is buffered; false when that fails.
    bool flush();
    // Reads one line without its end; false at the end of the file.
    bool readLine(QByteArray &line);
    qint64 readBlock(char *data, qint64 size);
    qint64 writeBlock(const QByteArray &data);
    bool isEof() const;
    const QString &getURL() const { return url; }
    IOAdapterFactory *getFactory() const { return factory; }
    QString errorString() const;

private:
    IOAdapterFactory *factory;
    QFile file;
    QString url;
    QString openFailure;  // why the last open for writing failed
};

class IOAdapterFactory {
public:
    QString getAdapterId() const { return "local_file"; }
    IOAdapter *createIOAdapter() { return new IOAdapter(this); }
    static IOAdapterFactory *localFile();
};

class IOAdapterUtils {
public:
    // Opens a file through the factory (the local-file one when null); the caller owns
    // the adapter. On failure the error goes to os and null is returned.
    static IOAdapter *open(const QString &url, ZqOpStatus &os, IOAdapterMode mode = IOAdapterMode_Read,
                           IOAdapterFactory *factory = nullptr);
};

class DNASequence {
public:
    DNASequence() = default;
    DNASequence(const QString &name, const QByteArray &seq, const QByteArray &quality = QByteArray())
        : name(name), seq(seq), quality(quality) {}
    QString getName() const { return name; }
    void setName(const QString &n) { name = n; }
    int length() const { return seq.length(); }
    bool hasQualityScores() const { return !quality.isEmpty(); }
    QString name;
    QByteArray seq;
    QByteArray quality;
};

class DocumentFormat {
public:
    DocumentFormat(const QString &id, const QString &name, const QStringList &exts) : id(id), name(name), exts(exts) {}
    const QString &getFormatId() const { return id; }
    const QString &getFormatName() const { return name; }
    const QStringList &getSupportedDocumentFileExtensions() const { return exts; }

private:
    QString id, name;
    QStringList exts;
};

class BaseDocumentFormats {
public:
    static const QString FASTA;
    static const QString FASTQ;
    static const QString PLAIN_TEXT;
    static const QString CSV;
    static DocumentFormat *get(const QString &id);
};

class DocumentUtils {
public:
    // Format id by content ('>' FASTA, '@' FASTQ, else plain text); empty when unreadable.
    static QString detectFormat(const QString &url);
    enum { FORMAT_DETECTION_FAILED = 0, FORMAT_DETECTION_MATCHED = 1 };
    // FORMAT_DETECTION_MATCHED with the format id, or FORMAT_DETECTION_FAILED for an unreadable or empty file.
    static int detectFormat(const QString &url, QString &formatId);
};

class FastaFormat {
public:
    static void storeSequence(const DNASequence &seq, IOAdapter *io, ZqOpStatus &os);
};

class FastqFormat {
public:
    static void writeEntry(const QString &name, const DNASequence &seq, IOAdapter *io, const QString &errorMessage,
                           ZqOpStatus &os, bool wrap = false);
};

// Streams the sequences of a list of FASTA/FASTQ files one at a time.
class StreamSequenceReader {
public:
    StreamSequenceReader();
    ~StreamSequenceReader();
    bool init(const QStringList &urls);
    bool hasNext();
    // Owned by the caller.
    DNASequence *getNext();
    bool hasError() const { return !errorMessage.isEmpty(); }
    QString getErrorMessage() const { return errorMessage; }
    DocumentFormat *getFormat() const { return format; }
    IOAdapter *getIO() const { return io.data(); }
    QString getCurrentUrl() const { return io ? io->getURL() : QString(); }
    int getProgress() const { return 0; }

private:
    bool openNext();
    bool readRecord();
    QStringList urls;
    int current = -1;
    QScopedPointer<IOAdapter> io;
    DocumentFormat *format = nullptr;
    QScopedPointer<DNASequence> pending;
    QByteArray lookahead;
    bool haveLookahead = false;
    QString errorMessage;
};

// Gives a tab-separated file line by line, each split at tabs.
class TabulatedFormatReader {
public:
    TabulatedFormatReader(ZqOpStatus &os, IOAdapter *io);
    bool hasNextLine() const { return hasNext; }
    QStringList getNextLine();
    QStringList getComments() const { return comments; }

private:
    void read();
    IOAdapter *io;
    bool hasNext = false;
    QStringList next;
    QStringList comments;
};

class CalculateSequencesNumberTask : public Task {
    Q_OBJECT
public:
    explicit CalculateSequencesNumberTask(const QString &url);
    void run() override;
    qint64 getSequencesNumber() const { return number; }

private:
    QString url;
    qint64 number = 0;
};

}  // namespace Zq
