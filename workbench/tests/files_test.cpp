/*
 * Checks the file helpers against real files in temporary folders: choosing and reserving names,
 * writing through links, removing files and folders, reading sequences and detecting formats. The
 * tests stand alone; touch makes a file and contentOf reads one back, so that results are compared
 * with what is on disk and not just with what a call returned. Where a name is taken, the helpers
 * are expected to go on to a numbered one. The OutputLinks test runs a table of writers against
 * tables of targets; it needs root and sets up a Workbench before it uses the tool registry and
 * the scheduler.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "process_support.h"
#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Files.h"
#include "zq/Task.h"

using namespace Zq;

// The sample files are found through ZQ_TEST_DATA, which must be set before the tests that read
// them run.
static QString dataFile(const char *name) { return qEnvironmentVariable("ZQ_TEST_DATA") + "/" + name; }

TEST(GUrlUtils, FixFileNameRemovesPathAndControlCharacters) {
    struct Case {
        // A ".." counts as one unit and a slash as another: "../../etc" is "..", "/", "..", "/"
        // and "etc", which gives four underscores before "etc". An empty name becomes "_" too, so
        // the result can be used as a file name.
        QString in, out;
    } cases[] = {{"Escherichia coli", "Escherichia coli"},
                 {"a/b", "a_b"},
                 {"..", "_"},
                 {"../../etc", "____etc"},
                 {"x\\y", "x_y"},
                 {QString("tab\there\nnl"), "tab_here_nl"},
                 {"", "_"}};
    for (const Case &c : cases) {
        EXPECT_EQ(GUrlUtils::fixFileName(c.in), c.out) << c.in.toStdString();
    }
}

TEST(GUrlUtils, PairedBaseNames) {
    // With true, the mark of the read in the pair goes after the extensions have gone:
    // "s1_R2.fq.gz" loses ".gz", ".fq" and then "_R2". With false the mark stays, so the two files
    // of a pair keep different names.
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("/x/s1_1.fastq", true), "s1");
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("/x/s1_R2.fq.gz", true), "s1");
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("/x/s1_1.fastq", false), "s1_1");
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("", true), "");
    EXPECT_EQ(GUrlUtils::getUncompressedCompleteBaseName("reads.fastq.gz"), "reads");
}

// Paths whose last part is no file name give no base name, so that names
// built from it are not hidden files ("._report.txt").
TEST(GUrlUtils, DotsAloneAreNoBaseName) {
    // What is left after stripping decides: "..fq" without ".fq" is ".", which gives an empty
    // name. For "._1.fq" the pair mark stays, because dropping "_1" would leave a lone dot;
    // ".r_1.fq" can lose it and gives ".r".
    const struct {
        const char *url, *paired, *complete;
    } cases[] = {
        {"/x/..", "", ""},          {"/x/.", "", ""},       {"..", "", ""},
        {"/x/..fq", "", ""},        {"/x/..gz", "", ""},    {"/x/...", "", ""},
        {"/x/._1.fq", "._1", "._1"}, {"/x/.r_1.fq", ".r", ".r_1"}, {"/x/a..fq", "a.", "a."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName(c.url, true), c.paired) << c.url;
        EXPECT_EQ(GUrlUtils::getUncompressedCompleteBaseName(c.url), c.complete) << c.url;
    }
}

TEST(GUrlUtils, RollFileNameAndDirectories) {
    QTemporaryDir dir;
    QString p = dir.filePath("report.txt");
    // A free name comes back unchanged; the number is added once the name is taken, and it goes
    // before the extension, as the next check shows.
    EXPECT_EQ(GUrlUtils::rollFileName(p, "_"), p);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(GUrlUtils::rollFileName(p, "_"), dir.filePath("report_1.txt"));
    ZqOpStatusImpl os;
    QString d1 = GUrlUtils::createDirectory(dir.filePath("Filter"), "_", os);
    // The first call has made the folder, so the same request now finds its name taken and rolls
    // on to "Filter_1".
    QString d2 = GUrlUtils::createDirectory(dir.filePath("Filter"), "_", os);
    EXPECT_EQ(d1, dir.filePath("Filter"));
    EXPECT_EQ(d2, dir.filePath("Filter_1"));
    QString w = FileAndDirectoryUtils::createWorkingDir(dir.path(), 3, "Classification_Report/", dir.path());
    // The slash at the end of the requested name is kept in the result.
    EXPECT_EQ(w, dir.filePath("Classification_Report") + "/");
    EXPECT_TRUE(QDir(w).exists());
}

namespace {

bool touch(const QString &path, const QByteArray &text = QByteArray()) {
    QFile f(path);
    // Writing no bytes returns 0, which equals the size of the empty default text, so this also
    // makes an empty file.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray contentOf(const QString &path) {
    QFile f(path);
    // The marker tells a file that can't be opened from an empty one; the two would otherwise
    // compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

}  // namespace

// In a folder that others write to (a sticky work folder), names hold
// files of other runs and links of other users. A link, dangling or not,
// is a taken name like a file: the roll passes over it, and nothing is
// written through it.
TEST(GUrlUtils, LinksAreTakenNamesAndNeverFollowed) {
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(touch(outside + "/important", "precious\n"));
    const QString work = dir.filePath("work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QFile::link(outside + "/important", work + "/e.csv"));
    // QFileInfo::exists follows links and reports this one as absent. A roll that relied on it
    // would choose e_1.csv, and a write there would make outside/newfile.
    ASSERT_TRUE(QFile::link(outside + "/newfile", work + "/e_1.csv"));  // dangling
    ASSERT_TRUE(QFile::link(outside + "/gone", work + "/quorix"));
    ASSERT_TRUE(QFile::link(outside, work + "/quorix_1"));
    ASSERT_TRUE(QFile::link(outside, work + "/Classification_Report"));

    EXPECT_EQ(GUrlUtils::rollFileName(work + "/e.csv", "_"), work + "/e_2.csv");

    QString error;
    // Gives the same name as the roll above, which shows that rolling just picks a name and makes
    // nothing. Reserving does make the empty file, and so holds the name against later calls.
    const QString reserved = GUrlUtils::reserveFileName(work + "/e.csv", "_", error);
    EXPECT_EQ(reserved, work + "/e_2.csv") << error.toStdString();
    EXPECT_EQ(QFileInfo(reserved).size(), 0);

    ASSERT_TRUE(touch(work + "/part", "rows\n"));
    const QString moved = GUrlUtils::renameToFreeName(work + "/part", work + "/e.csv", "_", error);
    // e.csv and e_1.csv are links and e_2.csv is the reserved file, so the first free number is 3.
    // Even an empty reserved file is not replaced.
    EXPECT_EQ(moved, work + "/e_3.csv") << error.toStdString();
    EXPECT_EQ(contentOf(moved), "rows\n");

    ZqOpStatusImpl os;
    // quorix dangles and quorix_1 leads to a real folder; both count as taken, so the number is 2.
    // Accepting quorix_1 would have put the run's files in outside.
    EXPECT_EQ(GUrlUtils::createDirectory(work + "/quorix", "_", os), work + "/quorix_2") << os.getError().toStdString();
    EXPECT_EQ(FileAndDirectoryUtils::createWorkingDir(work, 3, "Classification_Report/", work), work + "/Classification_Report_1/");

    EXPECT_EQ(contentOf(outside + "/important"), "precious\n");
    // Neither newfile nor gone may appear here: they are the targets of the dangling links, and
    // opening or making something through those would have created them.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"important"});
}

// The workbench's writers under the rule for links at output names: the
// user's own links (and root's: the test runs as root) are written through,
// a missing target made where the links lead; another user's link (4242),
// at the name or further on the way, is refused before anything is
// written, its target kept and a missing one not made. A new name is made,
// an existing file truncated or appended to (the copy replaces it when
// whole). Another user's file of any kind, or a folder, is refused and left
// as it was; root's device and the user's FIFO are written in place.
TEST(OutputLinks, EveryWriterFollowsOnlyTheUsersOwnLinks) {
    // Changing the owner of a link to another user is a privileged call, so without root the cases
    // with 4242 can't be set up.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    QTemporaryDir dir;
    Workbench::Options o;
    o.dataDir = dir.path();
    // Kept alive for the whole test, since the tool and copy writers below run through its
    // scheduler.
    Workbench wb(o);
    AppContext::getExternalToolRegistry()->registerEntry(new ExternalTool("TEST_SH", "sh", "/bin/sh"));
    ASSERT_TRUE(touch(dir.filePath("source"), "copy\n"));
    // Each writer gives its error, empty when it wrote its bytes.
    auto byDescriptor = [](bool append) {
        return [append](const QString &path) {
            QString reason;
            const int fd = OutputLinks::openForWriting(path, append, reason);
            const QByteArray bytes = append ? "more\n" : "new\n";
            const bool written = fd >= 0 && write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
            // The close comes before written is looked at, so the descriptor is closed even when
            // the write failed or was short. The other order would leak it.
            return fd >= 0 && close(fd) == 0 && written ? QString() : reason;
        };
    };
    auto byAdapter = [](bool append) {
        return [append](const QString &path) {
            IOAdapter io(IOAdapterFactory::localFile());
            if (!io.open(path, append ? IOAdapterMode_Append : IOAdapterMode_Write)) {
                return io.errorString();
            }
            const QByteArray bytes = append ? "more\n" : "new\n";
            // Bytes may still sit in a buffer after writeBlock, so the writer counts as successful
            // only when the flush worked too.
            return io.writeBlock(bytes) == bytes.size() && io.flush() ? QString() : io.errorString();
        };
    };
    auto byTask = [](Task *task) {
        AppContext::getTaskScheduler()->runTaskAndWait(task);
        // The text is taken before the task is deleted, as it can't be asked afterwards.
        const QString error = task->getError();
        delete task;
        return error;
    };
    // The bytes and the append flag are what the checks below need to work out the expected
    // content. Copying and a tool's output replace what was there, so they are marked as not
    // appending.
    const struct {
        const char *what;
        QByteArray bytes;
        bool append;
        std::function<QString(const QString &)> write;
    } writers[] = {
        {"openForWriting", "new\n", false, byDescriptor(false)},
        {"openForWriting, appending", "more\n", true, byDescriptor(true)},
        {"IOAdapter", "new\n", false, byAdapter(false)},
        {"IOAdapter, appending", "more\n", true, byAdapter(true)},
        {"CopyFileTask", "copy\n", false,
         [&](const QString &path) { return byTask(new CopyFileTask(dir.filePath("source"), path)); }},
        {"a tool's standard output", "tool\n", false,
         [&](const QString &path) {
             // Runs the shell entry registered above. Its echo adds the newline, which is why the
             // expected bytes are "tool\n".
             auto *task = new ExternalToolRunTask("TEST_SH", {"-c", "echo tool"}, new ExternalToolLogParser());
             task->setStandardOutputFile(path);
             return byTask(task);
         }},
    };
    // In a row with a link, out leads to target, or to via and then target when via is set. The
    // value -1 means no middle link, 0 one of root's, and 4242 one of the other user's. The owner
    // field applies to the link at the name itself.
    const struct {
        const char *what;
        bool link;
        uid_t owner;
        bool there;    // the file (or the link's target) is there
        int via = -1;  // the owner of a link between the name's link and the target
    } names[] = {
        {"a new name", false, 0, false},         {"a file", false, 0, true},
        {"the user's link", true, 0, true},       {"the user's link to no file yet", true, 0, false},
        {"another user's link", true, 4242, true}, {"another user's link to no file", true, 4242, false},
        {"the user's link to the user's link to no file yet", true, 0, false, 0},
        {"the user's link to another user's link", true, 0, true, 4242},
        {"the user's link to another user's link to no file", true, 0, false, 4242},
    };
    int n = 0;
    for (const auto &writer : writers) {
        for (const auto &name : names) {
            // A fresh numbered folder for each pair keeps one case's files from the next. Six
            // writers and nine names use 0 to 53, and the second table goes on from 54, as n is
            // not reset.
            const QString folder = dir.filePath(QString::number(n++)), out = folder + "/out";
            const QString target = name.link ? folder + "/target" : out;
            const std::string what = std::string(writer.what) + " on " + name.what;
            ASSERT_TRUE(QDir().mkpath(folder));
            if (name.there) {
                ASSERT_TRUE(touch(target, "old\n"));
            }
            if (name.via >= 0) {
                ASSERT_TRUE(QFile::link(target, folder + "/via"));
                // lchown changes the link itself. chown would follow it, giving the target to the
                // other user, or failing when the target is missing.
                ASSERT_EQ(lchown(QFile::encodeName(folder + "/via").constData(), name.via, name.via), 0);
            }
            if (name.link) {
                ASSERT_TRUE(QFile::link(name.via >= 0 ? folder + "/via" : target, out));
                ASSERT_EQ(lchown(QFile::encodeName(out).constData(), name.owner, name.owner), 0);
            }
            const QString error = writer.write(out);
            // One foreign link on the way is enough for a refusal: the row with owner 0 and via
            // 4242 belongs here, while via -1 or 0 leaves the decision to the owner of the first
            // link.
            if (name.owner != 0 || name.via > 0) {
                EXPECT_TRUE(error.contains("a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through")) << what << ": " << error.toStdString();
                EXPECT_TRUE(QFileInfo(out).isSymLink()) << what;
                // A refused write must not make a missing target either, so the absent file is
                // compared as "none" and an existing one must still hold "old\n".
                EXPECT_EQ(QFileInfo::exists(target) ? contentOf(target) : QByteArray("none"), name.there ? "old\n" : "none") << what;
            } else {
                EXPECT_EQ(error, QString()) << what;
                // Reading through out also follows the links, so this proves where the bytes went.
                // Appending to an existing file gives "old\nmore\n", appending to a new one
                // "more\n", and a plain write "new\n" whatever was there.
                EXPECT_EQ(contentOf(out), (writer.append && name.there ? QByteArray("old\n") : QByteArray()) + writer.bytes) << what;
            }
        }
    }
    // Another user's file of any kind, and a folder, are refused by every
    // writer, naming them and their owner, and left as they were.
    const struct {
        const char *what;
        std::function<bool(const QByteArray &)> make;
        QString reason;
    } objects[] = {
        {"another user's file", [](const QByteArray &p) { return touch(QFile::decodeName(p), "old\n") && chown(p.constData(), 4242, 4242) == 0; },
         "a file of another user (" + zq_test::userLabel(4242) + ")"},
        {"another user's FIFO", [](const QByteArray &p) { return mkfifo(p.constData(), 0666) == 0 && chown(p.constData(), 4242, 4242) == 0; },
         "a FIFO of another user (" + zq_test::userLabel(4242) + ")"},
        {"another user's device",
         [](const QByteArray &p) { return mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 && chown(p.constData(), 4242, 4242) == 0; },
         "a device of another user (" + zq_test::userLabel(4242) + ")"},
        {"a folder", [](const QByteArray &p) { return mkdir(p.constData(), 0755) == 0; }, "a folder"},
    };
    for (const auto &writer : writers) {
        for (const auto &object : objects) {
            const QString folder = dir.filePath(QString::number(n++)), out = folder + "/out";
            const std::string what = std::string(writer.what) + " on " + object.what;
            ASSERT_TRUE(QDir().mkpath(folder) && object.make(QFile::encodeName(out))) << what;
            struct stat before, after;
            ASSERT_EQ(lstat(QFile::encodeName(out).constData(), &before), 0);
            EXPECT_TRUE(writer.write(out).contains(object.reason)) << what;
            ASSERT_EQ(lstat(QFile::encodeName(out).constData(), &after), 0);
            // The same inode shows that the object was not replaced by a new one under its name,
            // the same size that it was neither truncated nor extended, and the same uid that it
            // was not taken over.
            EXPECT_TRUE(before.st_ino == after.st_ino && before.st_size == after.st_size && before.st_uid == after.st_uid) << what;
        }
    }
    // Root's devices and the user's FIFO, when read, are written in place.
    QString reason;
    // The device must be opened as it is: putting a regular file in its place would break it for
    // the whole system.
    const int null = OutputLinks::openForWriting("/dev/null", false, reason);
    EXPECT_GE(null, 0) << reason.toStdString();
    close(null);
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reader has to come first. With O_NONBLOCK it opens at once though there is no writer
    // yet, and its presence then lets the adapter open the FIFO without waiting.
    const int reader = open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(byAdapter(false)(fifo), QString());
    char got[16] = {};
    // The four bytes of "new\n" wait in the pipe after the writer is done. The rest of got is
    // zero, which ends the string for the next comparison.
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "new\n");
    close(reader);
}

// A name that another process took between the choice and the move is
// not replaced: the move rolls on. Renaming fails only for other reasons.
TEST(GUrlUtils, RenameToFreeNameReplacesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(touch(dir.filePath("r.txt"), "other run\n"));
    // A folder takes a name just as a file does, so with r.txt and r_1.txt both in use the move
    // lands on r_2.txt.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("r_1.txt")));
    ASSERT_TRUE(touch(dir.filePath("mine"), "mine\n"));
    QString error;
    EXPECT_EQ(GUrlUtils::renameToFreeName(dir.filePath("mine"), dir.filePath("r.txt"), "_", error), dir.filePath("r_2.txt"));
    EXPECT_EQ(contentOf(dir.filePath("r.txt")), "other run\n");
    EXPECT_EQ(contentOf(dir.filePath("r_2.txt")), "mine\n");
    // A missing source is no matter of a taken name, so trying further numbers would not help: the
    // call ends with an empty path and the system's reason.
    EXPECT_EQ(GUrlUtils::renameToFreeName(dir.filePath("gone"), dir.filePath("r.txt"), "_", error), QString());
    EXPECT_EQ(error, "No such file or directory");
    // The same holds for a missing parent folder; the message names the path first asked for,
    // without a number.
    EXPECT_EQ(GUrlUtils::reserveFileName(dir.filePath("no/such/r.txt"), "_", error), QString());
    EXPECT_EQ(error, "Can not create the file " + dir.filePath("no/such/r.txt") + ": No such file or directory");
}

// A file that was reserved and never written is removed; a written one, a
// link or a folder stays.
TEST(FileAndDirectoryUtils, RemoveEmptyFileRemovesOnlyAnEmptyFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(touch(dir.filePath("empty")));
    ASSERT_TRUE(touch(dir.filePath("written"), "x"));
    ASSERT_TRUE(QFile::link(dir.filePath("empty"), dir.filePath("link")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    // The order counts: link comes before empty, while its target is still there with size 0, so a
    // check that followed links would wrongly take it for an empty file. The missing name shows
    // that an absent file does no harm.
    for (const char *name : {"link", "written", "folder", "empty", "missing"}) {
        FileAndDirectoryUtils::removeEmptyFile(dir.filePath(name));
    }
    // Once empty is gone the link dangles, and without QDir::System the listing would leave it
    // out.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"folder", "link", "written"}));
}

TEST(StreamSequenceReader, ReadsFastaAndFastq) {
    StreamSequenceReader r;
    // The two files are read as one stream in the given order, although their formats differ.
    ASSERT_TRUE(r.init({dataFile("fasta/good.1"), dataFile("fastq/good.1")}));
    QStringList names;
    QList<QByteArray> seqs;
    while (r.hasNext()) {
        // The caller owns the sequence that getNext hands out, so the scoped pointer frees it on
        // each round.
        QScopedPointer<DNASequence> s(r.getNext());
        names << s->getName();
        seqs << s->seq;
    }
    // hasNext is false at the end of the data and after an error alike, so callers must ask this
    // after the loop to tell them apart.
    EXPECT_FALSE(r.hasError());
    EXPECT_EQ(names, QStringList({"r1 first", "r2", "q1", "q2"}));
    EXPECT_EQ(seqs[0], QByteArray("ACGTAC"));
}

TEST(StreamSequenceReader, BadFastqGivesError) {
    StreamSequenceReader r;
    ASSERT_TRUE(r.init({dataFile("fastq/bad.1")}));
    // A broken record shows up here and not in init, which has succeeded. A file that can't be
    // opened already fails in init, as the last check shows.
    EXPECT_FALSE(r.hasNext());
    EXPECT_TRUE(r.getErrorMessage().contains("Bad FASTQ record"));
    StreamSequenceReader missing;
    EXPECT_FALSE(missing.init({dataFile("nothing.fa")}));
}

TEST(ZqDataPath, ItemsResolveInsideTheFolder) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("tax");
    QDir(dir.path()).mkpath("db/viral");
    QFile f(dir.filePath("tax/nodes.dmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ZqDataPath tax("t", dir.filePath("tax"));
    EXPECT_EQ(tax.getPathByName("nodes.dmp"), dir.filePath("tax/nodes.dmp"));
    // An item that does not exist gives an empty path rather than a path to nothing.
    EXPECT_EQ(tax.getPathByName("names.dmp"), "");
    // This path leads back to the tax folder, which exists, and is refused all the same: a name
    // may not climb out, even to return.
    EXPECT_EQ(tax.getPathByName("../tax"), "");
    ZqDataPath db("d", dir.filePath("db/viral"), "", 9);
    // Asked for by its own last part, this folder gives itself and not an item inside it.
    EXPECT_EQ(db.getPathByName("viral"), dir.filePath("db/viral"));
    ZqDataPath none("n", dir.filePath("missing"));
    EXPECT_FALSE(none.isValid());
}

TEST(DocumentUtils, DetectsFormatsAndOpensAdapters) {
    QString id;
    // The sample names end in ".1", so the extension says nothing about the format.
    EXPECT_EQ(DocumentUtils::detectFormat(dataFile("fastq/good.1"), id), int(DocumentUtils::FORMAT_DETECTION_MATCHED));
    EXPECT_EQ(id, BaseDocumentFormats::FASTQ);
    EXPECT_EQ(DocumentUtils::detectFormat(dataFile("fasta/good.1"), id), int(DocumentUtils::FORMAT_DETECTION_MATCHED));
    EXPECT_EQ(id, BaseDocumentFormats::FASTA);
    EXPECT_EQ(DocumentUtils::detectFormat(dataFile("none"), id), int(DocumentUtils::FORMAT_DETECTION_FAILED));
    ZqOpStatusImpl os;
    EXPECT_EQ(IOAdapterUtils::open(dataFile("none"), os), nullptr);
    EXPECT_EQ(os.getError(), "Error opening file for reading: '" + dataFile("none") + "'");
    // A fresh status is needed, since os still carries the error of the failed open.
    ZqOpStatusImpl ok;
    QScopedPointer<IOAdapter> io(IOAdapterUtils::open(dataFile("fastq/good.1"), ok));
    ASSERT_FALSE(io.isNull());
    // The reader works on the adapter owned by io. Being declared later, it is destroyed first and
    // never outlives it.
    TabulatedFormatReader reader(ok, io.data());
    EXPECT_TRUE(reader.hasNextLine());
    // The header line holds no tab, so it comes back as a single column.
    EXPECT_EQ(reader.getNextLine(), QStringList({"@q1"}));
}

// A link is removed, never followed: not inside the folder, nor as the folder itself.
TEST(FileAndDirectoryUtils, RemoveOwnFolderFollowsNoLink) {
    QTemporaryDir root;
    const QString outside = root.path() + "/outside";
    const QString folder = root.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
    ASSERT_TRUE(QDir().mkpath(folder + "/a/b"));
    // The hidden file is there because a listing without hidden entries would miss it, and the
    // folder could then not be removed as it would not be empty.
    for (const QString &file : {outside + "/inner/data", folder + "/a/b/data", folder + "/.hidden"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside, folder + "/a/to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/inner/data", folder + "/to-file"));
    ASSERT_TRUE(QFile::link(outside, root.path() + "/link"));

    // Refusing leaves both the link and what it leads to, so a link put in the folder's place
    // can't turn the removal on outside.
    EXPECT_FALSE(FileAndDirectoryUtils::removeOwnFolder(root.path() + "/link"));
    EXPECT_TRUE(QFileInfo(root.path() + "/link").isSymLink());
    EXPECT_TRUE(FileAndDirectoryUtils::removeOwnFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Checked after the removal of folder, which held links to outside and to this very file: the
    // links went, the data stayed.
    EXPECT_TRUE(QFileInfo::exists(outside + "/inner/data"));
    EXPECT_TRUE(FileAndDirectoryUtils::removeOwnFolder(folder));  // nothing there
}
