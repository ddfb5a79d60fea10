#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "zq/AppContext.h"
#include "zq/Files.h"

using namespace Zq;

static QString dataFile(const char *name) { return qEnvironmentVariable("ZQ_TEST_DATA") + "/" + name; }

TEST(GUrlUtils, FixFileNameRemovesPathAndControlCharacters) {
    struct Case {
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
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("/x/s1_1.fastq", true), "s1");
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("/x/s1_R2.fq.gz", true), "s1");
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("/x/s1_1.fastq", false), "s1_1");
    EXPECT_EQ(GUrlUtils::getPairedFastqFilesBaseName("", true), "");
    EXPECT_EQ(GUrlUtils::getUncompressedCompleteBaseName("reads.fastq.gz"), "reads");
}

// Paths whose last part is no file name give no base name, so that names
// built from it are not hidden files ("._report.txt").
TEST(GUrlUtils, DotsAloneAreNoBaseName) {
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
    EXPECT_EQ(GUrlUtils::rollFileName(p, "_"), p);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(GUrlUtils::rollFileName(p, "_"), dir.filePath("report_1.txt"));
    ZqOpStatusImpl os;
    QString d1 = GUrlUtils::createDirectory(dir.filePath("Filter"), "_", os);
    QString d2 = GUrlUtils::createDirectory(dir.filePath("Filter"), "_", os);
    EXPECT_EQ(d1, dir.filePath("Filter"));
    EXPECT_EQ(d2, dir.filePath("Filter_1"));
    QString w = FileAndDirectoryUtils::createWorkingDir(dir.path(), 3, "Classification_Report/", dir.path());
    EXPECT_EQ(w, dir.filePath("Classification_Report") + "/");
    EXPECT_TRUE(QDir(w).exists());
}

TEST(StreamSequenceReader, ReadsFastaAndFastq) {
    StreamSequenceReader r;
    ASSERT_TRUE(r.init({dataFile("fasta/good.1"), dataFile("fastq/good.1")}));
    QStringList names;
    QList<QByteArray> seqs;
    while (r.hasNext()) {
        QScopedPointer<DNASequence> s(r.getNext());
        names << s->getName();
        seqs << s->seq;
    }
    EXPECT_FALSE(r.hasError());
    EXPECT_EQ(names, QStringList({"r1 first", "r2", "q1", "q2"}));
    EXPECT_EQ(seqs[0], QByteArray("ACGTAC"));
}

TEST(StreamSequenceReader, BadFastqGivesError) {
    StreamSequenceReader r;
    ASSERT_TRUE(r.init({dataFile("fastq/bad.1")}));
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
    EXPECT_EQ(tax.getPathByName("names.dmp"), "");
    EXPECT_EQ(tax.getPathByName("../tax"), "");
    ZqDataPath db("d", dir.filePath("db/viral"), "", 9);
    EXPECT_EQ(db.getPathByName("viral"), dir.filePath("db/viral"));
    ZqDataPath none("n", dir.filePath("missing"));
    EXPECT_FALSE(none.isValid());
}

TEST(DocumentUtils, DetectsFormatsAndOpensAdapters) {
    QString id;
    EXPECT_EQ(DocumentUtils::detectFormat(dataFile("fastq/good.1"), id), int(DocumentUtils::FORMAT_DETECTION_MATCHED));
    EXPECT_EQ(id, BaseDocumentFormats::FASTQ);
    EXPECT_EQ(DocumentUtils::detectFormat(dataFile("fasta/good.1"), id), int(DocumentUtils::FORMAT_DETECTION_MATCHED));
    EXPECT_EQ(id, BaseDocumentFormats::FASTA);
    EXPECT_EQ(DocumentUtils::detectFormat(dataFile("none"), id), int(DocumentUtils::FORMAT_DETECTION_FAILED));
    ZqOpStatusImpl os;
    EXPECT_EQ(IOAdapterUtils::open(dataFile("none"), os), nullptr);
    EXPECT_EQ(os.getError(), "Error opening file for reading: '" + dataFile("none") + "'");
    ZqOpStatusImpl ok;
    QScopedPointer<IOAdapter> io(IOAdapterUtils::open(dataFile("fastq/good.1"), ok));
    ASSERT_FALSE(io.isNull());
    TabulatedFormatReader reader(ok, io.data());
    EXPECT_TRUE(reader.hasNextLine());
    EXPECT_EQ(reader.getNextLine(), QStringList({"@q1"}));
}

// A link is removed, never followed: not inside the folder, nor as the folder itself.
TEST(FileAndDirectoryUtils, RemoveOwnFolderFollowsNoLink) {
    QTemporaryDir root;
    const QString outside = root.path() + "/outside";
    const QString folder = root.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
    ASSERT_TRUE(QDir().mkpath(folder + "/a/b"));
    for (const QString &file : {outside + "/inner/data", folder + "/a/b/data", folder + "/.hidden"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside, folder + "/a/to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/inner/data", folder + "/to-file"));
    ASSERT_TRUE(QFile::link(outside, root.path() + "/link"));

    EXPECT_FALSE(FileAndDirectoryUtils::removeOwnFolder(root.path() + "/link"));
    EXPECT_TRUE(QFileInfo(root.path() + "/link").isSymLink());
    EXPECT_TRUE(FileAndDirectoryUtils::removeOwnFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside + "/inner/data"));
    EXPECT_TRUE(FileAndDirectoryUtils::removeOwnFolder(folder));  // nothing there
}
