#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "ClassificationFilterWorker.h"
#include "ClassificationReportWorker.h"
#include "EnsembleClassificationWorker.h"
#include "FileSizeLimit.h"
#include "TaxasortPlugin.h"
#include "TestSupport.h"

using namespace Zq;
using namespace Zq::LocalWorkflow;

namespace {

struct RunResult {
    int exitCode;
    QString out;
    QString err;
};

// Runs the runner with libtaxasort on a workflow text in a working folder.
RunResult runWorkflow(const QString &workDir, QString text, const QString &dataDir = qEnvironmentVariable("TAXASORT_DATA")) {
    text.replace("@DATA@", qEnvironmentVariable("TAXASORT_DATA"));
    QString wf = workDir + "/workflow.txt";
    QFile f(wf);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    QProcess p;
    p.start(qEnvironmentVariable("ZQ_RUNNER"),
            {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--data-dir", dataDir, "--work-dir", workDir + "/work", wf});
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

QString fastqOf(const QStringList &names, bool mate2 = false) {
    static const QMap<QString, QString> seqs{{"r1", "ACGTACGTAA"}, {"r2", "CCGGTTAACC"}, {"r3", "GGGGAAAATT"},
                                             {"r4", "TTTTCCCCAA"}, {"r5", "ACACACACGG"}, {"r6", "GTGTGTGTCC"}};
    QString s;
    for (const QString &n : names) {
        if (mate2) {
            QString seq = seqs[n];
            std::reverse(seq.begin(), seq.end());
            s += "@" + n + "/2\n" + seq + "\n+\n" + QString(seq.size(), 'H') + "\n";
        } else {
            s += "@" + n + "/1\n" + seqs[n] + "\n+\n" + QString(seqs[n].size(), 'I') + "\n";
        }
    }
    return s;
}

const char *REPORT_WORKFLOW = R"(
element cls classification-table
cls.url-in = @DATA@/class/xyp.tsv
cls.reads-url = @DATA@/reads/sample.fastq
cls.ClassifyToolName = Kraken
element rep classification-report
link cls.out -> rep.in
)";

}  // namespace

TEST(ClassificationReport, CladeCountsOfSiblingsAndParent) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), REPORT_WORKFLOW);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString report = dir.path() + "/work/Classification_Report/sample_Kraken_report.txt";
    EXPECT_TRUE(r.out.contains("output\trep\t" + report + "\n")) << r.out.toStdString();
    EXPECT_EQ(readFile(report), readFile(fixture("expected/report_xyp.txt")));
    QList<QByteArray> lines = readFile(report).split('\n');
    for (const QByteArray &l : lines.mid(0, 4)) {
        EXPECT_EQ(l.split('\t').size(), 24);
    }
    // A second run does not overwrite the first report.
    RunResult again = runWorkflow(dir.path(), REPORT_WORKFLOW);
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains("Classification_Report/sample_Kraken_report_1.txt"));
}

// The error says where the taxonomy files were looked for and what was
// wrong there: no folder, a file missing, or files that could not be read.
TEST(ClassificationReport, FailsWithoutTaxonomySayingWhereItLooked) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/ngs_classification/taxonomy";
    const QString unavailable = "error\trep\tTaxonomy classification data from NCBI are not available. ";
    const QString wanted = "Looked for NCBI's taxonomy files nodes.dmp and names.dmp in " + folder;
    RunResult r = runWorkflow(dir.path(), REPORT_WORKFLOW, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(unavailable + wanted + ", which does not exist.\n")) << r.out.toStdString();

    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(fixture("ngs_classification/taxonomy/nodes.dmp"), folder + "/nodes.dmp"));
    r = runWorkflow(dir.path(), REPORT_WORKFLOW, dir.path());
    EXPECT_TRUE(r.out.contains(unavailable + wanted + ", which has no names.dmp.\n")) << r.out.toStdString();

    ASSERT_TRUE(zq_test::writeFile(folder + "/names.dmp", "not a names file\n"));
    r = runWorkflow(dir.path(), REPORT_WORKFLOW, dir.path());
    EXPECT_TRUE(r.out.contains(unavailable + "NCBI's taxonomy files nodes.dmp and names.dmp in " + folder +
                               " could not be read (the log says why).\n"))
        << r.out.toStdString();
}

class ReportTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb.reset(new Workbench(fixtureOptions()));
        plugin.reset(new TaxasortPlugin());
    }
    QString run(const QMap<TaxID, uint> &counts, uint total, bool allTaxa, ClassificationReportTask::SortBy sortBy) {
        QString url = dir.filePath("report.txt");
        ClassificationReportTask t(counts, total, url, allTaxa, sortBy);
        TaskScheduler s;
        s.setSynchronous(true);
        s.runTaskAndWait(&t);
        EXPECT_FALSE(t.hasError()) << t.getError().toStdString();
        return QString::fromUtf8(readFile(url));
    }
    QTemporaryDir dir;
    QScopedPointer<Workbench> wb;
    QScopedPointer<TaxasortPlugin> plugin;
};

TEST_F(ReportTaskTest, EmptyAndUnclassifiedGiveHeaderOnly) {
    QString empty = run({}, 0, false, ClassificationReportTask::NUMBER_OF_READS);
    EXPECT_EQ(empty.count('\n'), 1);
    EXPECT_TRUE(empty.startsWith("tax_id\ttax_name\trank\tlineage\tsuperkingdom_tax_id"));
    EXPECT_EQ(run({{0, 5}}, 5, false, ClassificationReportTask::NUMBER_OF_READS).count('\n'), 1);
}

TEST_F(ReportTaskTest, RowsHoldRanksLineageAndProportions) {
    // 2 reads on E. coli, 1 on the root, 1 unknown id, 1 unclassified.
    QString text = run({{562, 2}, {1, 1}, {99999999, 1}, {0, 1}}, 5, false, ClassificationReportTask::TAX_ID);
    QStringList rows = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    QStringList root = rows[1].split('\t');
    EXPECT_EQ(root[0], "1");
    EXPECT_EQ(root[3], "");
    EXPECT_EQ(root[5], "-");
    EXPECT_EQ(root[21], "1");
    QStringList coli = rows[2].split('\t');
    EXPECT_EQ(coli[0], "562");
    EXPECT_EQ(coli[3], "Bacteria;Proteobacteria;Gammaproteobacteria;Enterobacterales;Enterobacteriaceae;Escherichia");
    EXPECT_EQ(coli.mid(4, 14), QStringList({"2", "Bacteria", "1224", "Proteobacteria", "1236", "Gammaproteobacteria", "91347",
                                            "Enterobacterales", "543", "Enterobacteriaceae", "561", "Escherichia", "562",
                                            "Escherichia coli"}));
    EXPECT_EQ(coli.mid(18), QStringList({"2", "40.000", "50.000", "2", "40.000", "50.000"}));
}

TEST_F(ReportTaskTest, AllTaxaWithoutReadsWritesZeroProportions) {
    QString text = run({}, 0, true, ClassificationReportTask::TAX_ID);
    QStringList rows = text.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), 1 + 35);  // every named taxon but the root
    EXPECT_FALSE(text.contains("nan"));
    EXPECT_FALSE(text.contains("inf"));
    EXPECT_TRUE(rows[1].endsWith("\t0\t0.000\t0.000\t0\t0.000\t0.000"));
    EXPECT_TRUE(rows[1].startsWith("2\tBacteria\tsuperkingdom\t\t2\tBacteria\t"));
}

TEST_F(ReportTaskTest, EqualCladeCountsSortBySmallerId) {
    QString text = run({{620, 1}, {561, 1}}, 2, false, ClassificationReportTask::NUMBER_OF_READS);
    QStringList rows = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].startsWith("561\t"));
    EXPECT_TRUE(rows[2].startsWith("620\t"));
}

// A write that fails (here past a file-size limit, as on a full disk) fails
// the task, naming the file and the reason, and leaves no file.
TEST_F(ReportTaskTest, FailedWriteFailsTheTaskAndLeavesNoFile) {
    const QString url = dir.filePath("report.txt");
    ClassificationReportTask t({{562, 2}, {1, 1}}, 3, url, false, ClassificationReportTask::TAX_ID);
    {
        zq_test::FileSizeLimit limit(64);  // less than the header line
        ASSERT_TRUE(limit.isSet());
        t.run();
    }
    EXPECT_EQ(t.getError(), "Error writing to file: '" + url + "': " + zq_test::ownFileTooLarge());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ReportTaskTest, UnwritableTargetFailsTheTask) {
    ClassificationReportTask t({{562, 1}}, 1, dir.filePath("no/such/folder/report.txt"), false, ClassificationReportTask::TAX_ID);
    TaskScheduler s;
    s.runTaskAndWait(&t);
    EXPECT_TRUE(t.hasError());
    ClassificationReportTask empty({}, 0, QString(), false, ClassificationReportTask::TAX_ID);
    EXPECT_EQ(empty.getError(), "Report URL is empty");
}

// ---- filter ----

static QString filterWorkflow(const QString &reads, const QString &mates, const QString &table, const QString &taxa,
                              const QString &save = "true") {
    QString w = "element reads read-urls\nreads.url-in = " + reads + "\n";
    if (!mates.isEmpty()) w += "reads.url-in2 = " + mates + "\n";
    w += "element cls classification-table\ncls.url-in = " + table + "\n";
    w += "element flt classification-filter\nflt.tax-ids = " + taxa + "\nflt.save-unspecific-sequences = " + save + "\n";
    if (!mates.isEmpty()) w += "flt.sequencing-reads = paired-end\n";
    w += "link reads.out -> flt.in\nlink cls.out -> flt.in\n";
    return w;
}

TEST(ClassificationFilter, SplitsSingleEndFastqAndFasta) {
    for (const QString &ext : {QString("fastq"), QString("fa")}) {
        QTemporaryDir dir;
        RunResult r = runWorkflow(dir.path(), filterWorkflow("@DATA@/reads/sample." + ext, "", "@DATA@/class/sample.tsv", "561;9606"));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
        QString out = dir.path() + "/work/Filter/";
        QString coli = out + "sample_taxid561_Escherichia." + ext;
        QString unclassified = out + "sample_taxid0_unclassified." + ext;
        EXPECT_TRUE(r.out.contains("output\tflt\t" + coli + "\n")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("output\tflt\t" + unclassified + "\n"));
        if (ext == "fastq") {
            EXPECT_EQ(readFile(coli), QByteArray("@r1 sample read\nACGTACGTAA\n+\nIIIIIIIIII\n@r5 sample read\nACACACACGG\n+\nIIIIIIIIII\n"));
            EXPECT_EQ(readFile(unclassified), QByteArray("@r4 sample read\nTTTTCCCCAA\n+\nIIIIIIIIII\n"));
        } else {
            EXPECT_EQ(readFile(coli), QByteArray(">r1 sample read\nACGTACGTAA\n>r5 sample read\nACACACACGG\n"));
        }
        EXPECT_TRUE(r.out.contains("info\tflt\tThere are no sequences that belong to taxon ‘Homo sapiens (ID: 9606)’ in the input ‘sample." +
                                   ext + "’ file."));
        EXPECT_TRUE(r.out.contains("warning\tflt\tSome input sequences have been skipped, as there was no classification data for them."));
    }
}

TEST(ClassificationFilter, NestedTaxaGoToTheNearestOnly) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), filterWorkflow("@DATA@/reads/sample.fastq", "", "@DATA@/class/sample.tsv", "561;562;543", "false"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString out = dir.path() + "/work/Filter/";
    EXPECT_EQ(readFile(out + "sample_taxid562_Escherichia coli.fastq").count('@'), 1);
    EXPECT_EQ(readFile(out + "sample_taxid561_Escherichia.fastq").count('@'), 1);
    EXPECT_EQ(readFile(out + "sample_taxid543_Enterobacteriaceae.fastq").count('@'), 2);  // r2 (Shigella) and r3
    EXPECT_FALSE(QFile::exists(out + "sample_taxid0_unclassified.fastq"));
}

TEST(ClassificationFilter, PairedReads) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), filterWorkflow("@DATA@/reads/pair_1.fastq", "@DATA@/reads/pair_2.fastq", "@DATA@/class/pair.tsv", "561"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    QString out = dir.path() + "/work/Filter/";
    EXPECT_EQ(readFile(out + "pair_1_taxid561_Escherichia.fastq"), fastqOf({"r1", "r5"}).toUtf8());
    EXPECT_EQ(readFile(out + "pair_2_taxid561_Escherichia.fastq"), fastqOf({"r1", "r5"}, true).toUtf8());
    EXPECT_EQ(readFile(out + "pair_2_taxid0_unclassified.fastq"), fastqOf({"r4"}, true).toUtf8());
}

// The reads before the missing mate were written, but no partial file stays.
TEST(ClassificationFilter, ShorterMateFileFails) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), filterWorkflow("@DATA@/reads/pair_1.fastq", "@DATA@/reads/short_2.fastq", "@DATA@/class/pair.tsv", "561"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("error\tflt\tMissing pair read for 'r4/1', input files: ")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("output\tflt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/work/Filter")) << QDir(dir.path() + "/work/Filter").entryList().join(' ').toStdString();
}

// A task stopped while it writes (here at the fourth read, after three were
// written to two files) leaves no file, neither under an output name nor a
// temporary one; the same task run to its end leaves its files under their
// names only.
TEST(ClassificationFilter, StoppedTaskLeavesNoFile) {
    Workbench wb(fixtureOptions());
    TaxasortPlugin plugin;
    const TaxonomyClassificationResult classes{{"r1", 561}, {"r2", 620}, {"r3", 543}, {"r4", 0}, {"r5", 562}};
    for (const bool stop : {true, false}) {
        QTemporaryDir dir;
        ClassificationFilterSettings settings;
        settings.saveUnspecific = true;
        settings.taxons = {561, 543};
        settings.workingDir = dir.path() + "/";
        ClassificationFilterTask task(settings, fixture("reads/sample.fastq"), QString(), classes);
        const int listener = LogServer::addListener([&task, stop](const LogMessage &m) {
            if (stop && m.text == "Got seq: r4 sample read") task.cancel();
        });
        task.run();
        LogServer::removeListener(listener);
        EXPECT_EQ(task.isCanceled(), stop);
        EXPECT_FALSE(task.hasError()) << task.getError().toStdString();
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (stop) {
            EXPECT_EQ(left, QStringList()) << QDir(dir.path() + "/Filter").entryList().join(' ').toStdString();
        } else {
            EXPECT_EQ(QDir(dir.path() + "/Filter").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{"sample_taxid0_unclassified.fastq", "sample_taxid543_Enterobacteriaceae.fastq",
                                   "sample_taxid561_Escherichia.fastq"}));
            EXPECT_EQ(task.getSeFiles().size(), 3);
        }
    }
}

// An output file that cannot be made (here a name longer than the file
// system takes) fails the task, naming the file and the reason: its reads
// would be lost. Nothing is left.
TEST(ClassificationFilter, UnopenableOutputFailsTheTask) {
    Workbench wb(fixtureOptions());
    TaxasortPlugin plugin;
    QTemporaryDir dir;
    const QString base = QString(230, 'r');
    const QString reads = dir.filePath(base + ".fastq");
    ASSERT_TRUE(QFile::copy(fixture("reads/sample.fastq"), reads));
    ClassificationFilterSettings settings;
    settings.taxons = {561};
    settings.workingDir = dir.path() + "/";
    ClassificationFilterTask task(settings, reads, QString(), {{"r1", 561}, {"r5", 562}});
    task.run();
    EXPECT_EQ(task.getError(),
              "Error writing to file: '" + dir.path() + "/Filter/" + base + "_taxid561_Escherichia.fastq': File name too long");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{base + ".fastq"});
}

// Reads that the system refuses when they are written out (here past a
// file-size limit, as on a full disk) fail the task, naming the file and the
// reason. Nothing is left.
TEST(ClassificationFilter, FailedWriteFailsTheTaskAndLeavesNoFile) {
    Workbench wb(fixtureOptions());
    TaxasortPlugin plugin;
    QTemporaryDir dir;
    ClassificationFilterSettings settings;
    settings.taxons = {561};
    settings.workingDir = dir.path() + "/";
    ClassificationFilterTask task(settings, fixture("reads/sample.fastq"), QString(), {{"r1", 561}, {"r5", 562}});
    {
        zq_test::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.isSet());
        task.run();
    }
    EXPECT_EQ(task.getError(), "Error writing to file: '" + dir.path() + "/Filter/sample_taxid561_Escherichia.fastq': " +
                                   zq_test::ownFileTooLarge());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(ClassificationFilter, PairedModeWithoutMateUrlFails) {
    QTemporaryDir dir;
    QString w = filterWorkflow("@DATA@/reads/pair_1.fastq", "", "@DATA@/class/pair.tsv", "561") + "flt.sequencing-reads = paired-end\n";
    RunResult r = runWorkflow(dir.path(), w);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("error\tflt\tNo paired read provided")) << r.out.toStdString();
}

TEST(ClassificationFilter, ValidationErrors) {
    struct Case {
        QString taxa, save, message;
    } cases[] = {{"abc", "true", "Invalid taxon ID: abc"},
                 {"3000000000", "true", "Invalid taxon ID: 3000000000"},
                 {"", "false", "Set \"Save unspecific sequences\" to \"True\" or select a taxon in \"Save sequences with taxID\"."}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        RunResult r = runWorkflow(dir.path(), filterWorkflow("@DATA@/reads/sample.fastq", "", "@DATA@/class/sample.tsv", c.taxa, c.save));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains("error\tflt.tax-ids\t" + c.message)) << r.out.toStdString();
    }
}

TEST(ClassificationFilter, UnsupportedFormatFailsTheTask) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), filterWorkflow("@DATA@/reads/contigs.txt", "", "@DATA@/class/sample.tsv", "561"));
    EXPECT_EQ(r.exitCode, 0);  // no read of the file has a classification, so nothing is written
    EXPECT_TRUE(r.out.contains("warning\tflt\tSome input sequences have been skipped"));
}

TEST(ClassificationFilter, OutputNames) {
    EXPECT_EQ(composeOutputName("/x/reads.fastq", "0_unclassified", "/o"), "/o/reads_taxid0_unclassified.fastq");
    EXPECT_EQ(composeOutputName("/x/reads.fastq.gz", "562_E", "/o"), "/o/reads_taxid562_E.fastq.gz");
}

// ---- ensemble ----

static QString ensembleWorkflow(const QString &tablesA, const QString &tablesB, const QString &extra = QString()) {
    return "element a classification-table\na.url-in = " + tablesA + "\na.reads-url = @DATA@/reads/sample.fastq\n"
           "element b classification-table\nb.url-in = " + tablesB + "\nb.reads-url = @DATA@/reads/sample.fastq\n"
           "element ens ensemble-classification\n" + extra +
           "link a.out -> ens.tax-data1 in=tax-data\nlink b.out -> ens.tax-data2 in=tax-data\n";
}

TEST(EnsembleClassification, WritesSortedRowsOfNamesKnownToAllInputs) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    QString csv = dir.path() + "/work/sample_ensemble.csv";
    EXPECT_TRUE(r.out.contains("output\tens\t" + csv + "\n")) << r.out.toStdString();
    EXPECT_EQ(readFile(csv), QByteArray("B,0,1\na,9606,9605\nr1,561,562\nr2,620,0\n"));
    EXPECT_EQ(r.out.count("Different taxonomy data do not match. Some sequence names were skipped."), 1);
    // which reads were skipped, and why
    EXPECT_TRUE(r.out.contains("warning\tens\tReads skipped (2), each without a result in one input: 'only_a' (not in tax-data2), "
                               "'only_b' (not in tax-data1)\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("warning\tens\tReads skipped (1), whose names hold a comma or a line break, which the "
                               "comma-separated file cannot hold: 'bad,name'\n"))
        << r.out.toStdString();
    // A later run writes its own file.
    RunResult again = runWorkflow(dir.path(), ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv"));
    EXPECT_TRUE(again.out.contains("output\tens\t" + dir.path() + "/work/sample_ensemble_1.csv\n")) << again.out.toStdString();
    EXPECT_EQ(readFile(dir.path() + "/work/sample_ensemble_1.csv"), readFile(csv));
}

// A table whose taxon field is not a number gives that read no result: the
// table element says which read, in which table, on which line, and what
// the field holds (ten of them, then how many more); the ensemble then says
// that it skipped the read. An empty field is no result, without a word.
TEST(EnsembleClassification, TaxonFieldsThatAreNotNumbersAreNamed) {
    QTemporaryDir dir;
    QByteArray table = "r1\t561\nr2\tabc\n# a comment\nB\t\na\t9606x\n";
    for (int i = 0; i < 10; ++i) {
        table += "x" + QByteArray::number(i) + "\t-" + QByteArray::number(i + 1) + "\n";
    }
    const QString tableUrl = dir.filePath("odd.tsv");
    ASSERT_TRUE(zq_test::writeFile(tableUrl, table));
    RunResult r = runWorkflow(dir.path(), ensembleWorkflow("@DATA@/class/tool_a.tsv", tableUrl));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_EQ(readFile(dir.path() + "/work/sample_ensemble.csv"), QByteArray("r1,561,561\n"));
    EXPECT_TRUE(r.out.contains("warning\tb\tTaxon ids that are not numbers in " + tableUrl +
                               " (12) give their reads no result: line 2, read 'r2': 'abc', line 5, read 'a': '9606x', "
                               "line 6, read 'x0': '-1', line 7, read 'x1': '-2', line 8, read 'x2': '-3', line 9, read 'x3': "
                               "'-4', line 10, read 'x4': '-5', line 11, read 'x5': '-6', line 12, read 'x6': '-7', line 13, "
                               "read 'x7': '-8', and 2 more\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("warning\tens\tReads skipped (14), each without a result in one input: 'B' (not in tax-data2), 'a' (not in "
                               "tax-data2), 'only_a' (not in tax-data2), 'r2' (not in tax-data2), 'x0' (not in tax-data1)"))
        << r.out.toStdString();
}

// A file that cannot be made is named in the error with the reason: a name
// too long (made of a long reads file name), a folder that is a file.
// A name that the element picks and cannot make fails its task; a given name
// whose folder is a file fails the workflow's check, before anything runs.
TEST(EnsembleClassification, AFileThatCannotBeMadeIsNamed) {
    QTemporaryDir dir;
    const QString longBase(245, 'r');
    ASSERT_TRUE(zq_test::writeFile(dir.filePath("plain"), "a file\n"));
    const struct {
        QString extra, readsUrl, where, error;
    } cases[] = {
        {"", "/data/" + longBase + ".fastq", "ens",
         "Error opening file for writing: '" + dir.path() + "/work/" + longBase + "_ensemble.csv': " + zq_test::systemText(ENAMETOOLONG)},
        {"ens.out-file = " + dir.filePath("plain") + "/e.csv\n", "@DATA@/reads/sample.fastq", "ens.out-file",
         "Can't write the file \"" + dir.filePath("plain") + "/e.csv\": \"" + dir.filePath("plain") + "\" is not a folder"},
    };
    for (const auto &c : cases) {
        QString w = ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv", c.extra);
        w.replace("@DATA@/reads/sample.fastq", c.readsUrl);
        RunResult r = runWorkflow(dir.path(), w);
        EXPECT_EQ(r.exitCode, 1) << c.error.toStdString();
        EXPECT_EQ(r.out, "error\t" + c.where + "\t" + c.error + "\n") << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("workflow failed: " + c.error + "\n")) << r.err.toStdString();
    }
}

TEST(EnsembleClassification, UnevenInputsFailNamingThePort) {
    QTemporaryDir dir;
    RunResult r = runWorkflow(dir.path(), ensembleWorkflow("@DATA@/class/tool_a.tsv",
                                                           "@DATA@/class/tool_b.tsv;@DATA@/class/tool_b.tsv"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("error\tens\tNot enough classified data in the port 'tax-data1'")) << r.out.toStdString();
    // the file of the first message goes with the failed run
    EXPECT_FALSE(QFile::exists(dir.path() + "/work/sample_ensemble.csv"));
    EXPECT_FALSE(r.out.contains("output\t")) << r.out.toStdString();
}

TEST(EnsembleClassification, ThreeInputsAndNamedOutput) {
    QTemporaryDir dir;
    QString w = ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv",
                                 "ens.number-tools = 3\nens.out-file = " + dir.path() + "/three.csv\n");
    w += "element c classification-table\nc.url-in = @DATA@/class/tool_a.tsv\nlink c.out -> ens.tax-data3 in=tax-data\n";
    RunResult r = runWorkflow(dir.path(), w);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(readFile(dir.path() + "/three.csv"), QByteArray("B,0,1,0\na,9606,9605,9606\nr1,561,562,561\nr2,620,0,620\n"));
}

// A reads URL whose last part is no file name ("/x/..", "/x/.") gives the
// default names alone, not hidden files named "._...".
TEST(EnsembleClassification, ReadsUrlWithoutFileNameGivesTheDefaultNames) {
    for (const char *readsUrl : {"/x/..", "/x/."}) {
        QTemporaryDir dir;
        QString w = ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv");
        w.replace("@DATA@/reads/sample.fastq", readsUrl);
        w += "element rep classification-report\nlink a.out -> rep.in\n";
        RunResult r = runWorkflow(dir.path(), w);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
        const QString work = dir.path() + "/work/";
        EXPECT_TRUE(r.out.contains("output\tens\t" + work + "ensemble.csv\n")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("output\trep\t" + work + "Classification_Report/TABLE_report.txt\n")) << r.out.toStdString();
        EXPECT_EQ(readFile(work + "ensemble.csv"), QByteArray("B,0,1\na,9606,9605\nr1,561,562\nr2,620,0\n"));
    }
}

// With three tables linked, a number of tools other than 2 or 3 would quietly
// write two columns: validation refuses it and nothing is written.
TEST(EnsembleClassification, NumberOfToolsOtherThanTwoOrThreeIsRefused) {
    const struct {
        const char *value;
        int exitCode;
        const char *error;
    } cases[] = {
        {"-3", 1, "The number of tools must be 2 or 3, not -3."},
        {"4", 1, "The number of tools must be 2 or 3, not 4."},
        {"1", 1, "The number of tools must be 2 or 3, not 1."},
        {"3", 0, nullptr},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        QString w = ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv",
                                     QString("ens.number-tools = %1\nens.out-file = %2/e.csv\n").arg(c.value, dir.path()));
        w += "element c classification-table\nc.url-in = @DATA@/class/tool_a.tsv\nlink c.out -> ens.tax-data3 in=tax-data\n";
        RunResult r = runWorkflow(dir.path(), w);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.value << "\n" << r.out.toStdString() << r.err.toStdString();
        if (c.error != nullptr) {
            EXPECT_EQ(r.out, QString("error\tens.number-tools\t") + c.error + "\n") << c.value;
            EXPECT_FALSE(QFile::exists(dir.path() + "/e.csv")) << c.value;
        } else {
            EXPECT_EQ(readFile(dir.path() + "/e.csv").split('\n').first().count(','), QString(c.value).toInt()) << c.value;
        }
    }
}

// A task cancelled while it writes (here at the first skipped name, after two
// rows) leaves no file, neither under the output name nor a temporary one.
TEST(EnsembleClassification, CancelledWritingLeavesNoFile) {
    QTemporaryDir dir;
    const TaxonomyClassificationResult a{{"a1", 1}, {"a2", 2}, {"b", 3}, {"c", 4}}, b{{"a1", 1}, {"a2", 2}, {"c", 4}};
    EnsembleClassificationTask task({a, b}, false, dir.filePath("e.csv"), dir.path());
    const int listener = LogServer::addListener([&task](const LogMessage &m) {
        if (m.text.contains("'b' is missing")) task.cancel();
    });
    task.run();
    LogServer::removeListener(listener);
    EXPECT_TRUE(task.isCanceled());
    EXPECT_FALSE(task.hasError());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Two runs in one working folder choose the same free name; the one that
// puts its file there second (here: the other run's file appears while this
// task writes) takes the next free name, replaces nothing and reports its
// own file.
TEST(EnsembleClassification, ANameTakenWhileWritingIsNotReplaced) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath("sample_ensemble.csv");
    const TaxonomyClassificationResult a{{"a1", 1}, {"a2", 2}, {"b", 3}, {"c", 4}}, b{{"a1", 1}, {"a2", 2}, {"c", 4}};
    EnsembleClassificationTask task({a, b}, false, "sample_ensemble.csv", dir.path());
    const int listener = LogServer::addListener([&](const LogMessage &m) {
        if (m.text.contains("'b' is missing")) {
            zq_test::writeFile(chosen, "other run\n");
        }
    });
    task.run();
    LogServer::removeListener(listener);
    ASSERT_FALSE(task.hasError()) << task.getError().toStdString();
    EXPECT_EQ(task.getOutputFile(), dir.filePath("sample_ensemble_1.csv"));
    EXPECT_EQ(readFile(chosen), QByteArray("other run\n"));
    EXPECT_EQ(readFile(dir.filePath("sample_ensemble_1.csv")), QByteArray("a1,1,1\na2,2,2\nc,4,4\n"));
}

namespace {

// Starts the runner on the ensemble of two tables of `reads` reads each in
// work and holds it (SIGSTOP) as soon as it has written to the temporary
// file of the ensemble file; the temporary file's path, empty when the
// runner wrote none or had finished it before it was held.
QString holdWhileWritingTheEnsemble(QProcess &runner, const QString &dir, const QString &work, int reads) {
    QByteArray a, b;
    for (int i = 0; i < reads; ++i) {
        a += "read" + QByteArray::number(i) + "\t562\n";
        b += "read" + QByteArray::number(i) + "\t561\n";
    }
    QString text = ensembleWorkflow(dir + "/a.tsv", dir + "/b.tsv");
    text.replace("@DATA@", qEnvironmentVariable("TAXASORT_DATA"));
    if (!zq_test::writeFile(dir + "/a.tsv", a) || !zq_test::writeFile(dir + "/b.tsv", b) ||
        !zq_test::writeFile(dir + "/w.txt", text.toUtf8()) || !QDir().mkpath(work)) {
        return QString();
    }
    const int events = inotify_init1(IN_CLOEXEC);
    if (events < 0 || inotify_add_watch(events, QFile::encodeName(work).constData(), IN_MODIFY) < 0) {
        return QString();
    }
    runner.start(qEnvironmentVariable("ZQ_RUNNER"), {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--data-dir",
                                                     qEnvironmentVariable("TAXASORT_DATA"), "--work-dir", work, dir + "/w.txt"});
    QString partial;
    for (int wait = 0; wait < 400 && partial.isEmpty() && runner.state() != QProcess::NotRunning; ++wait) {
        struct pollfd in = {events, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        alignas(struct inotify_event) char buffer[4096];
        const ssize_t got = read(events, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            const QString name = QFile::decodeName(event->len > 0 ? event->name : "");
            if (name.startsWith(".sample_ensemble.csv.")) {
                kill(pid_t(runner.processId()), SIGSTOP);
                partial = work + "/" + name;
                break;
            }
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
    close(events);
    return QFileInfo(partial).isFile() && QFileInfo(partial).size() > 0 ? partial : QString();
}

}  // namespace

// The runner killed (SIGKILL, which it cannot catch) while it writes the
// ensemble file: the tool group watcher removes the temporary file it was
// writing. It removes only that file: a link put at its name stays, and so
// does the file that was moved away from it.
TEST(EnsembleClassification, AKilledRunnerLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(zq_test::writeFile(dir.filePath("victim"), "precious\n"));
    for (const bool replaced : {false, true}) {
        QString work, partial;
        QProcess runner;
        // more reads when the runner was done writing before it was held
        for (int reads = 50000; reads <= 400000 && partial.isEmpty(); reads *= 2) {
            if (runner.state() != QProcess::NotRunning) {
                runner.kill();
                runner.waitForFinished();
            }
            work = dir.filePath(QString("work_%1_%2").arg(replaced).arg(reads));
            partial = holdWhileWritingTheEnsemble(runner, dir.path(), work, reads);
        }
        ASSERT_FALSE(partial.isEmpty()) << "the runner was not held while it wrote the ensemble file";
        if (replaced) {
            ASSERT_TRUE(QFile::rename(partial, work + "/moved"));
            ASSERT_TRUE(QFile::link(dir.filePath("victim"), partial));
        }
        kill(pid_t(runner.processId()), SIGKILL);
        ASSERT_TRUE(runner.waitForFinished(30000));
        QStringList left;
        for (int wait = 0; wait < 100; ++wait) {
            left = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (left.size() == (replaced ? 2 : 0)) break;
            QThread::msleep(100);
        }
        if (replaced) {
            EXPECT_EQ(left, (QStringList{QFileInfo(partial).fileName(), "moved"}));
            EXPECT_TRUE(QFileInfo(partial).isSymLink());
            EXPECT_EQ(readFile(dir.filePath("victim")), QByteArray("precious\n"));
        } else {
            EXPECT_EQ(left, QStringList()) << "the temporary file was left";
        }
    }
}

// A write that fails (here past a file-size limit, as on a full disk) fails
// the task, naming the file and the reason, and leaves no file.
TEST(EnsembleClassification, FailedWriteFailsTheTaskAndLeavesNoFile) {
    QTemporaryDir dir;
    const TaxonomyClassificationResult a{{"a1", 1}, {"a2", 2}, {"c", 4}};
    EnsembleClassificationTask task({a, a}, false, dir.filePath("e.csv"), dir.path());
    {
        zq_test::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.isSet());
        task.run();
    }
    EXPECT_EQ(task.getError(), "Error writing to file: '" + dir.filePath("e.csv") + "': " + zq_test::ownFileTooLarge());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(EnsembleClassification, TaskChecksItsInputs) {
    TaxonomyClassificationResult a{{"x", 1}};
    EnsembleClassificationTask three({a, a}, true, "e.csv", "/tmp");
    EXPECT_EQ(three.getError(), "Incorrect size on input data");
    EnsembleClassificationTask one({a}, false, "e.csv", "/tmp");
    EXPECT_EQ(one.getError(), "Incorrect size on input data");
}

// The ensemble classifier reads the file as written and decides as a hand check does.
TEST(EnsembleClassification, FileFeedsTheEnsembleClassifier) {
    const QString quorix = qEnvironmentVariable("QUORIX");
    if (quorix.isEmpty()) {
        GTEST_SKIP() << "quorix is not built";
    }
    QTemporaryDir dir;
    QString w = ensembleWorkflow("@DATA@/class/tool_a.tsv", "@DATA@/class/tool_b.tsv",
                                 "ens.number-tools = 3\nens.out-file = " + dir.path() + "/three.csv\n");
    w += "element c classification-table\nc.url-in = @DATA@/class/tool_a.tsv\nlink c.out -> ens.tax-data3 in=tax-data\n";
    ASSERT_EQ(runWorkflow(dir.path(), w).exitCode, 0);
    // Taxonomy files as the ensemble classifier expects them: blanks replaced by '_', scientific names only.
    for (const char *name : {"nodes", "names"}) {
        QByteArray text = readFile(fixture(QString("ngs_classification/taxonomy/%1.dmp").arg(name)));
        QByteArray out;
        for (QByteArray line : text.split('\n')) {
            if (line.isEmpty() || (QByteArray(name) == "names" && !line.contains("scientific name"))) continue;
            out += line.replace(' ', '_') + "\n";
        }
        QFile f(dir.path() + QString("/%1_quorix.dmp").arg(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(out);
    }
    QProcess p;
    p.start(quorix, {"-i", dir.path() + "/three.csv", "-d", dir.path(), "-p", dir.path() + "/q", "-s", "0", "-v"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    QMap<QString, QString> decided;
    for (const QByteArray &line : readFile(dir.path() + "/q_QUORIX_Details.txt").split('\n')) {
        if (line.isEmpty()) continue;
        QList<QByteArray> cols = line.split('\t');
        decided[QString::fromUtf8(cols.first())] = QString::fromUtf8(cols.last());
    }
    // B: one tool reports the root; a: two of three say Homo sapiens; r1: all agree on Escherichia
    // (562 lies below it); r2: two reports of Shigella.
    EXPECT_EQ(decided, (QMap<QString, QString>{{"B", "1"}, {"a", "9606"}, {"r1", "561"}, {"r2", "620"}}));
}
