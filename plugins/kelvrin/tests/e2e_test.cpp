// End to end: workflows run with the real kraken on the tiny database of the
// fixture (make_kraken_data.sh).
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "WorkflowHarness.h"

using namespace zq_test;

namespace {

// The sink behind kraken-classify k, which reads from src.
const QString kToSink =
    "element sink tax-sink\n"
    "link src.out -> k.in\n"
    "link k.out -> sink.in\n";

// The script most tests here start from. They change it by replacing its text, such as
// "${DATA}/reads/single.fq" or "${DATA}/db", or by appending lines, so those substrings must keep
// their spelling: a replace that finds nothing leaves the script as it was and reports no error.
// It is put together from kToSink during static initialization, which runs in order of definition
// within a file, so it has to stay below kToSink.
const QString kSingle =
    "element src read-urls\n"
    "src.url-in = ${DATA}/reads/single.fq\n"
    "element k kraken-classify\n"
    "k.database = ${DATA}/db\n"
    "k.threads = 2\n" +
    kToSink;

}  // namespace

TEST(KrakenWorkflow, ClassifiesSingleEndReadsOfKnownOrigin) {
    QTemporaryDir work;
    KrakenHarness h;
    const WorkflowRun r = h.run(kSingle, work.path());
    ASSERT_TRUE(gaveOneClassification(r));
    // received is reached through the class, so it does not belong to one harness object; read it
    // right after the run it is about. first() needs a list that is not empty, which is why the
    // check before it is an ASSERT that ends the test.
    const auto &result = KrakenHarness::received.first();
    int counted = 0;
    // shareRight fills counted, so the check on counted has to come after this call. Asking for
    // 900 counted reads and 900 entries keeps a high share from being reached over just a few
    // reads.
    EXPECT_GE(shareRight(result, &counted), 0.9);
    EXPECT_EQ(counted, 900);
    EXPECT_EQ(result.size(), 900);
    const int classified = Zq::TaxasortUtils::countClassified(result);
    // The classified count is taken from the received result and not written as a fixed number, so
    // the info line is held against the same data that the sink got.
    EXPECT_EQ(r.infos, QStringList{countLine(900, classified)});
    // With no output-url given, the name comes from the reads file: single.fq becomes
    // single_Kraken_classification.txt in the folder Kraken of the working folder.
    const QString expected = work.path() + "/Kraken/single_Kraken_classification.txt";
    EXPECT_EQ(r.outputs, QStringList{expected});
    EXPECT_TRUE(QFileInfo::exists(expected));
}

TEST(KrakenWorkflow, RerunKeepsTheFirstOutput) {
    QTemporaryDir work;
    KrakenHarness h;
    ASSERT_TRUE(h.run(kSingle, work.path()).ok);
    const QString first = work.path() + "/Kraken/single_Kraken_classification.txt";
    // Read before the rerun, so that the comparison further down would notice a changed file.
    const QByteArray firstText = readAll(first);
    // Two empty texts would also compare equal later, so the first run must have written
    // something.
    ASSERT_FALSE(firstText.isEmpty());

    // the Kraken folder is made anew for each message: the rerun writes beside it
    const WorkflowRun again = h.run(kSingle, work.path());
    ASSERT_TRUE(again.ok) << again.errors.join('\n').toStdString();
    // The file name stays the same and the folder takes the suffix: Kraken is already there, so
    // the second run gets Kraken_1.
    EXPECT_EQ(again.outputs, QStringList{work.path() + "/Kraken_1/single_Kraken_classification.txt"});
    EXPECT_EQ(readAll(first), firstText);

    // a given output file that exists is rolled, not overwritten
    const QString given = work.path() + "/given.txt";
    // given.txt does not exist yet, so this run writes to exactly that path; the same script run
    // once more then finds it taken.
    const WorkflowRun third = h.run(kSingle + "k.output-url = " + given + "\n", work.path());
    ASSERT_TRUE(third.ok);
    const WorkflowRun fourth = h.run(kSingle + "k.output-url = " + given + "\n", work.path());
    ASSERT_TRUE(fourth.ok);
    EXPECT_EQ(third.outputs, QStringList{given});
    // For a given file it is the file name that is rolled, with the suffix before the extension:
    // given.txt becomes given_1.txt.
    EXPECT_EQ(fourth.outputs, QStringList{work.path() + "/given_1.txt"});
    EXPECT_EQ(readAll(given), readAll(work.path() + "/given_1.txt"));
}

TEST(KrakenWorkflow, ClassifiesPairedReads) {
    QTemporaryDir work;
    KrakenHarness h;
    // Besides the second reads file, this script sets quick operation, two minimum hits and no
    // preloading, so the attributes that the single-end script leaves at their defaults also reach
    // kraken in a real run.
    const WorkflowRun r = h.run(
        "element src read-urls\n"
        "src.url-in = ${DATA}/reads/pair_1.fq\n"
        "src.url-in2 = ${DATA}/reads/pair_2.fq\n"
        "element k kraken-classify\n"
        "k.input-data = paired-end\n"
        "k.database = ${DATA}/db\n"
        "k.quick-operation = true\n"
        "k.min-hits = 2\n"
        "k.preload = false\n" +
            kToSink,
        work.path());
    ASSERT_TRUE(gaveOneClassification(r));
    const auto &result = KrakenHarness::received.first();
    int counted = 0;
    EXPECT_GE(shareRight(result, &counted), 0.9);
    // The number of pairs is not written down here: each entry of the result has to be counted,
    // and the next check asks for more than 800 of them, so a result that is nearly empty cannot
    // pass on its share alone.
    EXPECT_EQ(counted, result.size());
    EXPECT_GT(counted, 800);
    // Both mates give one output, named by what pair_1.fq and pair_2.fq have in common: the mate
    // number is dropped and "pair" stays.
    EXPECT_EQ(r.outputs, QStringList{work.path() + "/Kraken/pair_Kraken_classification.txt"});
}

TEST(KrakenWorkflow, ReadsFromOutsideTheDatabaseStayMostlyUnclassified) {
    QTemporaryDir work;
    KrakenHarness h;
    QString text = kSingle;
    // Just the reads change; database, threads and links are those of the single-end test, so the
    // different outcome comes from the reads.
    text.replace("reads/single.fq", "reads/outside.fq");
    const WorkflowRun r = h.run(text, work.path());
    ASSERT_TRUE(gaveOneClassification(r));
    const auto &result = KrakenHarness::received.first();
    const int classified = Zq::TaxasortUtils::countClassified(result);
    EXPECT_EQ(result.size(), 300);
    // Some reads may match the database by chance, so the bound is less than 30 of 300, under 10
    // percent, and not zero.
    EXPECT_LT(classified, 30);
    EXPECT_EQ(r.infos, QStringList{countLine(300, classified)});
}

TEST(KrakenWorkflow, MessageWithoutFileMetadataUsesTheDefaultName) {
    QTemporaryDir work;
    KrakenHarness h;
    // plain-urls takes the place of read-urls and sends its messages without file metadata. The
    // two paths, separated by ';', become two messages.
    const WorkflowRun r = h.run(
        "element src plain-urls\n"
        "src.url-in = ${DATA}/reads/single.fq;${DATA}/reads/outside.fq\n"
        "element k kraken-classify\n"
        "k.database = ${DATA}/db\n" +
            kToSink,
        work.path());
    ASSERT_TRUE(r.ok) << r.errors.join('\n').toStdString();
    EXPECT_EQ(KrakenHarness::received.size(), 2);
    // Without metadata there is no reads name to put in front, so both messages ask for the same
    // file name. The folder made for each message keeps them apart: Kraken for the first, Kraken_1
    // for the second.
    EXPECT_EQ(r.outputs, QStringList({work.path() + "/Kraken/Kraken_classification.txt",
                                      work.path() + "/Kraken_1/Kraken_classification.txt"}));
    EXPECT_EQ(r.infos.size(), 2);
}

TEST(KrakenWorkflow, IncompleteDatabaseFailsValidation) {
    QTemporaryDir work;
    KrakenHarness h;
    QString text = kSingle;
    // nodb is never created in the temporary folder, so the validator meets a database path that
    // does not exist.
    text.replace("${DATA}/db", work.path() + "/nodb");
    const WorkflowRun r = h.run(text, work.path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, QStringList{"The database folder \"" + work.path() + "/nodb\" doesn't exist."});
    EXPECT_TRUE(KrakenHarness::received.isEmpty());
    // The classifier makes this folder when it handles a message, so its absence shows that the
    // run stopped at validation.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/Kraken"));
}

TEST(KrakenWorkflow, KrakenFailureSendsNothing) {
    QTemporaryDir work;
    const QString db = work.path() + "/broken-db";
    // open() does not create folders, so taxonomy has to exist before the files in it are made.
    QDir().mkpath(db + "/taxonomy");
    // These are the four files that the validator asks for. They exist but are empty, so
    // validation passes and the failure comes from kraken itself.
    for (const char *f : {"database.kdb", "database.idx", "taxonomy/nodes.dmp", "taxonomy/names.dmp"}) {
        QFile file(db + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    KrakenHarness h;
    QString text = kSingle;
    text.replace("${DATA}/db", db);
    const WorkflowRun r = h.run(text, work.path());
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.errors.isEmpty());
    // Just the start is compared: the exit code and what kraken adds are left open.
    EXPECT_TRUE(r.errors.first().startsWith("kraken tool exited with code")) << r.errors.first().toStdString();
    EXPECT_TRUE(KrakenHarness::received.isEmpty());
    // A failed run must report neither a file nor a count, even though the classifier had already
    // begun its work.
    EXPECT_TRUE(r.outputs.isEmpty());
    EXPECT_TRUE(r.infos.isEmpty());
}

// Kraken's own words go with its failure: a reads file that it cannot open
// (sent unchecked) fails the run with kraken's message, and the output file
// reserved for it is not left behind. read-urls says the same before the run.
TEST(KrakenWorkflow, KrakensOwnErrorGoesWithItsFailure) {
    QTemporaryDir work;
    KrakenHarness h;
    const QString missing = work.path() + "/reads_missing.fq";
    QString unchecked = kSingle;
    // replace() changes the string in place and returns it, so the two calls chain. plain-urls is
    // needed because read-urls would refuse the missing file before kraken saw it.
    unchecked.replace("element src read-urls", "element src plain-urls").replace("${DATA}/reads/single.fq", missing);
    const WorkflowRun r = h.run(unchecked, work.path());
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.errors.isEmpty());
    EXPECT_TRUE(r.errors.first().startsWith("kraken tool exited with code ")) << r.errors.first().toStdString();
    // The end of the message must be what kraken printed, with the full path; the exit code
    // between the two checked parts stays open.
    EXPECT_TRUE(r.errors.first().endsWith("classify: can't open " + missing + ": No such file or directory"))
        << r.errors.first().toStdString();
    // QDir::Hidden makes a leftover dot file count as well. The list is also empty when the folder
    // itself does not exist, so either state passes.
    EXPECT_EQ(QDir(work.path() + "/Kraken").entryList(QDir::Files | QDir::Hidden), QStringList());

    QString checked = kSingle;
    checked.replace("${DATA}/reads/single.fq", missing);
    const WorkflowRun before = h.run(checked, work.path());
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.errors, QStringList{"Cannot read the file " + missing + ": No such file or directory"});
    // The run above had the name Kraken, so a classifier that started now would show up as
    // Kraken_1. Its absence shows that the source's check came first.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/Kraken_1"));
}

TEST(KrakenWorkflow, TruncatedOutputSendsNoPartialResult) {
    QTemporaryDir work;
    // The harness is given a script to run in place of kraken, one whose output breaks off.
    KrakenHarness h(QString(KELVRIN_TEST_DATA) + "/stand-in/truncated_output.pl");
    const WorkflowRun r = h.run(kSingle, work.path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, QStringList{"Broken Kraken report : " + work.path() + "/Kraken/single_Kraken_classification.txt"});
    // Entries read before the break must not be sent on as if they were the whole result, and the
    // broken file is named in the error instead of being listed as an output.
    EXPECT_TRUE(KrakenHarness::received.isEmpty());
    EXPECT_TRUE(r.outputs.isEmpty());
    EXPECT_TRUE(r.infos.isEmpty());
}

TEST(KrakenWorkflow, ReportCountsTheClassifiedReads) {
    QTemporaryDir work;
    KrakenHarness h;
    // The report element is a second receiver on k.out beside the sink, so what the sink received
    // can serve as the reference for the report.
    const WorkflowRun r = h.run(kSingle +
                                        "element rep classification-report\n"
                                        "link k.out -> rep.in\n",
                                    work.path());
    ASSERT_TRUE(gaveOneClassification(r));
    QMap<uint, uint> counts;
    for (uint id : KrakenHarness::received.first()) {
        ++counts[id];
    }
    const QString report = work.path() + "/Classification_Report/single_Kraken_report.txt";
    // contains() and not equality, since the classifier's own output file is listed too.
    EXPECT_TRUE(r.outputs.contains(report)) << r.outputs.join('\n').toStdString();
    const QList<QByteArray> lines = readAll(report).split('\n');
    // A header line alone, with its line end, splits into two pieces; more than two means that at
    // least one row follows. The check also protects the access to lines[0].
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("tax_id\ttax_name\t"));
    const QMap<uint, uint> reported = reportedCounts(report);
    for (uint id : {9606u, 10335u, 10710u}) {
        // value() gives 0 for an absent id, so an id missing from both maps would pass here. The
        // next check, more than 250 reads for the id, rules that out.
        EXPECT_EQ(reported.value(id), counts.value(id)) << id;
        EXPECT_GT(counts.value(id), 250u) << id;
    }
}

TEST(KrakenWorkflow, TwoKrakenRunsFeedTheEnsemble) {
    QTemporaryDir work;
    KrakenHarness h;
    // Both classifiers read the same source message and each feeds its own port of the ensemble.
    // The second has its own output-url, which keeps its file apart from the default name that k
    // derives from the same reads.
    const WorkflowRun r = h.run(
        kSingle +
            "element quick kraken-classify\n"
            "quick.database = ${DATA}/db\n"
            "quick.quick-operation = true\n"
            "quick.min-hits = 2\n"
            "quick.output-url = " + work.path() + "/quick.txt\n"
            "element ens ensemble-classification\n"
            "link src.out -> quick.in\n"
            "link k.out -> ens.tax-data1 in=tax-data\n"
            "link quick.out -> ens.tax-data2 in=tax-data\n",
        work.path());
    ASSERT_TRUE(r.ok) << r.errors.join('\n').toStdString();
    QString ensemble;
    for (const QString &o : r.outputs) {
        // The outputs also hold the text files of the two classifiers, so the ensemble table is
        // found by its extension.
        if (o.endsWith(".csv")) ensemble = o;
    }
    ASSERT_FALSE(ensemble.isEmpty()) << r.outputs.join('\n').toStdString();
    const QList<QByteArray> lines = readAll(ensemble).split('\n');
    ASSERT_EQ(lines.size(), 901);  // 900 reads and the final line end
    EXPECT_TRUE(lines.last().isEmpty());
    int agree = 0;
    for (int i = 0; i < 900; ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        // The three fields are the read and one classification from each run; the size is asserted
        // before f[1] and f[2] are used.
        ASSERT_EQ(f.size(), 3) << lines[i].constData();
        agree += f[1] == f[2] ? 1 : 0;
    }
    // Quick operation decides differently from the full search, so the runs need not agree on each
    // read; more than 800 of 900 is enough.
    EXPECT_GT(agree, 800);
}

TEST(KrakenWorkflow, FileNamesWithShellCharactersReachKrakenUnchanged) {
    QTemporaryDir work;
    // no ';' in the reads path: the source element splits its list there
    const QString dir = work.path() + "/my reads $(touch pwned) `x` 'q' | \"z\"";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString reads = dir + "/s e&t.fq";
    ASSERT_TRUE(QFile::copy(krakenData() + "/reads/outside.fq", reads));
    KrakenHarness h;
    QString text = kSingle;
    text.replace("${DATA}/reads/single.fq", reads);
    // A ';' is fine here, since output-url is not split as a list. $HOME has to stay as written in
    // the file name.
    text += "k.output-url = " + dir + "/out;$HOME.txt\n";
    const WorkflowRun r = h.run(text, work.path());
    ASSERT_TRUE(r.ok) << r.errors.join('\n').toStdString();
    EXPECT_EQ(r.outputs, QStringList{dir + "/out;$HOME.txt"});
    EXPECT_EQ(KrakenHarness::received.size(), 1);
    // The copied file has 300 reads, so 300 entries show that kraken opened this very file and
    // read it to the end.
    EXPECT_EQ(KrakenHarness::received.first().size(), 300);
    // A shell that expanded the folder name would run "touch pwned" in its current folder. That
    // may be the run's working folder or the folder of the test program, so both are looked at.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

namespace {

// Lines of a kraken output file, sorted (the read order may differ between runs).
QList<QByteArray> sortedLines(const QString &path) {
    QList<QByteArray> lines = readAll(path).split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Runs the runner program with both plug-ins on a workflow of one source and
// one kraken-classify element "k" (extra: its further attribute lines).
// krakenTool: ZQ_TOOL_TLKIT_KRAKEN, unset when empty.
RunnerResult runClassify(const QString &reads, const QString &extra, const QString &temp, const QString &work,
                         const QString &krakenTool) {
    // A fresh call with both plug-ins: the source and the classifier do not come from the same
    // library.
    RunnerCall call;
    call.plugins = QStringList{"TAXASORT_LIB", "KELVRIN_LIB"};
    call.dataDir = krakenData() + "/workbench";
    call.workDir = work;
    call.temp = temp;
    call.env["ZQ_TOOL_TLKIT_KRAKEN"] = krakenTool;
    // One arg() call with three strings fills the places in a single pass, so a "%2" inside a path
    // would not be replaced again. extra stands directly before the link line and must therefore
    // end with a line end or be empty.
    return zq_test::runRunner(call, QString("element src read-urls\n"
                                            "src.url-in = %1\n"
                                            "element k kraken-classify\n"
                                            "k.database = %2/db\n"
                                            "%3"
                                            "link src.out -> k.in\n")
                                        .arg(reads, krakenData(), extra));
}

}  // namespace

// The runner program finds kraken by itself (ZQ_TOOL_TLKIT_KRAKEN, else kraken
// on PATH) and writes what kraken run by hand writes.
TEST(KrakenRunner, ClassifiesLikeKrakenRunByHand) {
    QTemporaryDir temp;
    const QString reads = krakenData() + "/reads/single.fq";
    QProcess kraken;
    // The reference run: the kraken script is started through perl without any plug-in code, on
    // the same reads and database and with one thread, as in the cases below.
    kraken.start("perl", {"/usr/lib/kraken/kraken", "--db", krakenData() + "/db", "--threads", "1", "--output",
                          temp.path() + "/hand.txt", reads});
    ASSERT_TRUE(kraken.waitForFinished(120000));
    ASSERT_EQ(kraken.exitCode(), 0) << kraken.readAllStandardError().constData();
    int classified = 0;
    for (const QByteArray &line : readAll(temp.path() + "/hand.txt").split('\n')) {
        // Kraken starts the line of a classified read with "C" and a tab, so this count does not
        // depend on the plug-in's own parser.
        classified += line.startsWith("C\t") ? 1 : 0;
    }
    // Without this, a run that classified nothing could agree with a reference that is just as
    // empty.
    ASSERT_GT(classified, 0);

    const struct {
        const char *what;
        QString tool;
    } cases[] = {{"kraken on PATH", ""}, {"configured kraken", "/usr/lib/kraken/kraken"}};
    int n = 0;
    for (const auto &c : cases) {
        // Each case gets its own folder, work0 and work1, so the second also writes to Kraken and
        // not to Kraken_1.
        const QString work = temp.path() + "/work" + QString::number(n++);
        const RunnerResult r = runClassify(reads, "k.threads = 1\n", temp.path(), work, c.tool);
        ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.out.toStdString() << r.err.toStdString();
        const QString result = work + "/Kraken/single_Kraken_classification.txt";
        // The whole output is compared: one line for the file and one for the count, both under
        // the element name k, so an extra message would fail the test.
        EXPECT_EQ(r.out, "output\tk\t" + result + "\ninfo\tk\t" + countLine(900, classified) + "\n") << c.what;
        EXPECT_EQ(sortedLines(result), sortedLines(temp.path() + "/hand.txt")) << c.what;
    }
}

TEST(KrakenRunner, ConfiguredKrakenThatIsMissingFailsTheRun) {
    QTemporaryDir temp;
    // The configured path points to nothing. The run has to fail with it and not fall back to the
    // kraken on PATH.
    const RunnerResult r =
        runClassify(krakenData() + "/reads/outside.fq", QString(), temp.path(), temp.path() + "/work", temp.path() + "/no-kraken");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("error\tk\tkraken tool exited with code ")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("output\t"));
}

// kraken missing from PATH (and not configured): the run fails naming the
// program, its Debian package and the variable that would name it, with
// nothing written.
TEST(KrakenRunner, KrakenMissingFromPathIsNamed) {
    QTemporaryDir temp;
    const QString bin = temp.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    // perl stays reachable through this link while kraken does not, so the error can only be about
    // kraken. findExecutable searches the PATH of the test program, which the call below leaves
    // unchanged.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("perl"), bin + "/perl"));
    // Filled in by hand because runClassify has no way to set PATH for the runner.
    RunnerCall call;
    call.plugins = QStringList{"TAXASORT_LIB", "KELVRIN_LIB"};
    call.dataDir = krakenData() + "/workbench";
    call.workDir = temp.path() + "/work";
    call.temp = temp.path();
    call.env["ZQ_TOOL_TLKIT_KRAKEN"] = "";
    call.env["PATH"] = bin;
    const RunnerResult r = zq_test::runRunner(call, "element src read-urls\nsrc.url-in = " + krakenData() +
                                                        "/reads/outside.fq\nelement k kraken-classify\nk.database = " + krakenData() +
                                                        "/db\nlink src.out -> k.in\n");
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // Here kraken is never started, so the text differs from the "exited with code" message of a
    // configured path that is wrong.
    EXPECT_EQ(r.out, "error\tk\tPath for 'kraken' tool not set: the program kraken (Debian package kraken) was not found on the PATH, "
                     "and ZQ_TOOL_TLKIT_KRAKEN is not set\n")
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp.path() + "/work/Kraken"));
}
