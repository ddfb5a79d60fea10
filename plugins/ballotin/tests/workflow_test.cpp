// End to end: classification tables -> ensemble -> quorix-classify -> report,
// with the real quorix, in the headless runner program and in-process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "FileSizeLimit.h"
#include "StagedSuite.h"
#include "TaxonomySupport.h"
#include "TestSupport.h"
#include "WorkflowHarness.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace ballotin_test;
using zq_test::WorkflowHarness;
using zq_test::WorkflowRun;
using Result = LocalWorkflow::TaxonomyClassificationResult;

namespace {

const QString kUpToDate = "QUORIX taxonomy is up to date, skip";

// Reads per decided taxon of quorix run by hand on the ensemble file.
QMap<uint, int> countsByHand(const QString &ensemble, const QString &dir, int *reads = nullptr) {
    QProcess p;
    p.start(qEnvironmentVariable("QUORIX_BIN"), {"-i", ensemble, "-d", handTaxonomy(dir + "/tax"), "-p", dir + "/hand"});
    p.waitForFinished(60000);
    QMap<uint, int> counts;
    int n = 0;
    for (const QByteArray &line : readAll(dir + "/hand_QUORIX_Details.txt").split('\n')) {
        if (!line.isEmpty()) {
            ++counts[line.split('\t').last().toUInt()];
            ++n;
        }
    }
    if (reads != nullptr) {
        *reads = n;
    }
    return counts;
}

// tax_id -> directly_num of a classification report.
QMap<uint, int> reportCounts(const QString &report) {
    QMap<uint, int> counts;
    const QList<QByteArray> lines = readAll(report).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].split('\t');
        if (columns.size() > 18) {
            counts[columns[0].toUInt()] = columns[18].toInt();
        }
    }
    return counts;
}

QString countLine(int all, int classified) {
    return QString("There were %1 input reads, %2 reads were classified.").arg(all).arg(classified);
}

int classifiedOf(const QMap<uint, int> &counts) {
    int n = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        n += it.key() != 0 ? it.value() : 0;
    }
    return n;
}

}  // namespace

TEST(QuorixRunner, ReportAgreesWithQuorixRunByHand) {
    QTemporaryDir temp;
    const QString work = temp.path() + "/work";
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(writeFile(temp.path() + "/w.txt", threeTools().toUtf8()));

    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_TMP_DIR", temp.path() + "/tmp");
    env.remove("ZQ_TOOL_TLKIT_QUORIX");
    runner.setProcessEnvironment(env);
    const QStringList common = {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--plugin", qEnvironmentVariable("BALLOTIN_LIB"),
                                "--data-dir", kNcbiData, "--work-dir", work};
    runner.start(qEnvironmentVariable("ZQ_RUNNER"), common + QStringList{"--list"});
    ASSERT_TRUE(runner.waitForFinished(60000));
    const QString listing = QString::fromUtf8(runner.readAllStandardOutput());
    EXPECT_TRUE(listing.contains("tool\tTLKIT_QUORIX\tQUORIX\t")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("quorix-classify\tImprove Classification with QUORIX\n"));
    // quorix takes -s and ignores it: the list says so under the attribute
    EXPECT_TRUE(listing.contains("attribute\tquorix-classify\tscore-threshold\tnumber\t0\n"
                                 "note\tquorix-classify\tscore-threshold\taccepted, has no effect: quorix takes its value (-s) "
                                 "and ignores it\n"))
        << listing.toStdString();

    runner.start(qEnvironmentVariable("ZQ_RUNNER"), common + QStringList{temp.path() + "/w.txt"});
    ASSERT_TRUE(runner.waitForFinished(120000));
    const QString out = QString::fromUtf8(runner.readAllStandardOutput());
    ASSERT_EQ(runner.exitCode(), 0) << out.toStdString() << runner.readAllStandardError().toStdString();

    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QString ensemble, report;
    for (const QString &line : lines) {
        const QStringList f = line.split('\t');
        if (f.size() == 3 && f[0] == "output" && f[1] == "ens") ensemble = f[2];
        if (f.size() == 3 && f[0] == "output" && f[1] == "rep") report = f[2];
    }
    ASSERT_FALSE(ensemble.isEmpty()) << out.toStdString();
    ASSERT_FALSE(report.isEmpty()) << out.toStdString();
    EXPECT_TRUE(lines.contains("output\tq\t" + work + "/quorix/sample_QUORIX_Details.txt")) << out.toStdString();
    EXPECT_EQ(QFileInfo(report).fileName(), "sample_QUORIX_report.txt");

    int reads = 0;
    const QMap<uint, int> expected = countsByHand(ensemble, temp.path(), &reads);
    ASSERT_EQ(reads, 14);
    EXPECT_TRUE(lines.contains("info\tq\t" + countLine(14, classifiedOf(expected)))) << out.toStdString();
    QMap<uint, int> classifiedOnly = expected;
    classifiedOnly.remove(0);
    EXPECT_EQ(reportCounts(report), classifiedOnly);
    EXPECT_EQ(readAll(work + "/quorix/sample_QUORIX_Details.txt"), readAll(temp.path() + "/hand_QUORIX_Details.txt"));
}

namespace {

// The lines of the indented block of the text that starts with the line
// `first` (four blanks before it), without the indentation.
// The lines of the README's fenced block whose first line is first.
QStringList fencedBlock(const QString &text, const QString &first) {
    QStringList block;
    bool open = false;
    for (const QString &line : text.split('\n')) {
        if (line.startsWith("```")) {
            if (!block.isEmpty()) break;
            open = !open;
        } else if (open && (!block.isEmpty() || line == first)) {
            block << line;
        }
    }
    return block;
}

}  // namespace

// The worked example of README.md, run as it stands there with the tables
// beside the workflow file, prints what the README shows.
TEST(QuorixRunner, TheReadmeExampleRunsAsShown) {
    const QString readme = QString::fromUtf8(readAll(qEnvironmentVariable("ZV_README")));
    const QStringList workflow = fencedBlock(readme, "element t1 classification-table");
    const QStringList shown = fencedBlock(readme, "output\tens\tOUT/sample_ensemble.csv");
    ASSERT_EQ(workflow.size(), 18) << readme.toStdString();
    ASSERT_EQ(shown.size(), 4) << readme.toStdString();
    QTemporaryDir temp;
    for (int i = 1; i <= 3; ++i) {
        const QString table = QString("tool_%1.tsv").arg(i);
        ASSERT_TRUE(QFile::copy(QString(BALLOTIN_TEST_DATA) + "/class/" + table, temp.path() + "/" + table));
    }
    ASSERT_TRUE(writeFile(temp.path() + "/ensemble.wf", (workflow.join('\n') + "\n").toUtf8()));
    const QString out = temp.path() + "/OUT";
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_TMP_DIR", temp.path());
    env.remove("ZQ_TOOL_TLKIT_QUORIX");
    runner.setProcessEnvironment(env);
    runner.start(qEnvironmentVariable("ZQ_RUNNER"), {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--plugin",
                                                     qEnvironmentVariable("BALLOTIN_LIB"), "--data-dir", kNcbiData, "--work-dir",
                                                     out, temp.path() + "/ensemble.wf"});
    ASSERT_TRUE(runner.waitForFinished(120000));
    EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(runner.readAllStandardOutput()), shown.join('\n').replace("\tOUT/", "\t" + out + "/") + "\n");
    EXPECT_TRUE(QFileInfo(out + "/Classification_Report/sample_QUORIX_report.txt").isFile());
}

// Writes that fail (past a file-size limit, as under "ulimit -f" or on a
// full disk) end the run with a non-zero status and an error naming the file
// and the reason, not by SIGXFSZ, and leave nothing under the file's name:
// the ensemble file of the working folder, and the prepared taxonomy of the
// temporary folder (ZQ_TMP_DIR), on whose cut files quorix was started before.
TEST(QuorixRunner, FailedWritesEndTheRunNamingTheFile) {
    struct Case {
        rlim_t limit;
        QString file;  // relative to the test's folder
    };
    // The ensemble file is made of 231 bytes, the prepared names of 1659.
    for (const Case &c : {Case{100, "work/sample_ensemble.csv"}, Case{1000, "tmp/file_storage/quorix_taxonomy/names_quorix.dmp"}}) {
        QTemporaryDir temp;
        zq_test::RunnerCall call;
        call.plugins = QStringList{"TAXASORT_LIB", "BALLOTIN_LIB"};
        call.dataDir = kNcbiData;
        call.workDir = temp.path() + "/work";
        call.temp = temp.path();
        call.env = {{"ZQ_TOOL_TLKIT_QUORIX", ""}};
        ASSERT_TRUE(writeFile(temp.path() + "/w.txt", threeTools().toUtf8()));
        ASSERT_TRUE(QDir().mkpath(call.workDir));
        // as under "ulimit -f": the runner and the programs it starts get the
        // limit, and SIGXFSZ at its default action
        zq_test::FileSizeLimitedProcess runner(c.limit);
        zq_test::startRunner(runner, call, {temp.path() + "/w.txt"});
        ASSERT_TRUE(runner.waitForFinished(120000));
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit) << "ended by signal " << runner.exitCode();
        const QString out = QString::fromUtf8(runner.readAllStandardOutput());
        const QString err = QString::fromUtf8(runner.readAllStandardError());
        // the run's private folder under ZQ_TMP_DIR has a random name
        QString file = temp.path() + "/" + c.file;
        if (c.file.startsWith("tmp/")) {
            const QStringList own = QDir(temp.path() + "/tmp").entryList({"zq_*"}, QDir::Dirs | QDir::Hidden);
            EXPECT_EQ(own, QStringList()) << "the private folder is removed at exit";
            const QRegularExpression named("'(" + QRegularExpression::escape(temp.path()) + "/tmp/zq_[^/]+/" +
                                           QRegularExpression::escape(c.file.mid(4)) + ")'");
            const QRegularExpressionMatch m = named.match(out);
            ASSERT_TRUE(m.hasMatch()) << out.toStdString();
            file = m.captured(1);
        }
        EXPECT_EQ(runner.exitCode(), 1) << c.file.toStdString();
        const QString error = "Error writing to file: '" + file + "': " + zq_test::fileTooLarge();
        EXPECT_TRUE(out.contains("\t" + error + "\n")) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(err.contains("workflow failed: " + error)) << err.toStdString();
        EXPECT_FALSE(out.contains("tool exited with code")) << out.toStdString();
        EXPECT_FALSE(out.contains("input reads")) << out.toStdString();
        if (QDir(QFileInfo(file).path()).exists()) {
            EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.file.toStdString();
        }
    }
}

// Values that the quorix task refuses, and a given output file that exists,
// fail the workflow's check: nothing runs and nothing is written, where the
// earlier elements (the ensemble here; kraken or CLARK in front) would have
// done their work first. The existing file stays as it was.
TEST(QuorixRunner, BadValuesAndAnExistingOutputFailBeforeAnythingIsWritten) {
    QTemporaryDir temp;
    const QString given = temp.path() + "/given.txt";
    ASSERT_TRUE(writeFile(given, "older\n"));
    struct Case {
        QString lines;
        QString notes;  // the run's notes on standard output
    };
    const QList<Case> cases = {
        {"q.threads = 0\n", "error\tq.threads\tNumber of threads is less or equal zero\n"},
        {"q.penalty = 0\n", "error\tq.penalty\tPenalty is less or equal zero\n"},
        {"q.score-threshold = -1\n", "error\tq.score-threshold\tScore threshold is less than zero\n"},
        {"q.number-of-agreed-tools = -2\nq.penalty = -1\n",
         "error\tq.penalty\tPenalty is less or equal zero\n"
         "error\tq.number-of-agreed-tools\tNumber of agreed tools is less than zero\n"},
        {"q.output-url = " + given + "\n", "error\tq.output-url\tCan't overwrite the file \"" + given + "\": " + zq_test::systemText(EEXIST) + "\n"},
    };
    for (const Case &c : cases) {
        zq_test::RunnerCall call;
        call.plugins = QStringList{"TAXASORT_LIB", "BALLOTIN_LIB"};
        call.dataDir = kNcbiData;
        call.workDir = temp.path() + "/work";
        call.temp = temp.path();
        const zq_test::RunnerResult r = zq_test::runRunner(call, threeTools(c.lines));
        EXPECT_EQ(r.exitCode, 1) << c.lines.toStdString();
        EXPECT_EQ(r.out, c.notes) << r.err.toStdString();
        EXPECT_EQ(QDir(call.workDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << c.lines.toStdString();
        EXPECT_EQ(readAll(given), "older\n");
    }
}

namespace {

// The runner's result of the three-tool workflow in a work folder shared
// with other users (sticky), where links stand at the names the run would
// take: to a file of the user's, to a file of the user's that does not exist
// yet, and to a folder of the user's. The run passes over them, takes the
// next free names, and writes through none of them. With twoUsers (as
// root) the links are another user's (4242) and the run is user 4343's, from
// a copy of the programs that user can reach.
void expectLinksAtOutputNamesAreNotFollowed(bool twoUsers) {
    if (twoUsers && !zq_test::StagedSuite::lacking().isEmpty()) {
        GTEST_SKIP() << zq_test::StagedSuite::lacking().toStdString();
    }
    std::unique_ptr<zq_test::StagedSuite> stage(twoUsers ? new zq_test::StagedSuite() : nullptr);
    QTemporaryDir temp;
    QString root = temp.path(), runner = qEnvironmentVariable("ZQ_RUNNER"), data = kNcbiData;
    QString tables = QString(BALLOTIN_TEST_DATA) + "/class";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList plugins = {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--plugin", qEnvironmentVariable("BALLOTIN_LIB")};
    if (twoUsers) {
        ASSERT_EQ(stage->error(), QString());
        root = stage->root();
        runner = stage->program("zqrun");
        data = stage->addData(kNcbiData + "/ngs_classification", "data/ngs_classification").section('/', 0, -2);
        tables = stage->addData(tables, "class");
        ASSERT_EQ(stage->error(), QString());
        env = stage->environment();
        plugins = QStringList{"--plugin", "taxasort", "--plugin", "ballotin"};
    }
    const QString work = root + "/work", victim = root + "/victim", tmp = root + "/tmp";
    ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(victim) && QDir().mkpath(tmp));
    ASSERT_EQ(chmod(QFile::encodeName(root).constData(), 0755), 0);
    for (const QString &shared : {work, tmp}) {
        ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    }
    ASSERT_TRUE(writeFile(victim + "/important", "precious\n"));
    ASSERT_TRUE(writeFile(root + "/w.txt", threeTools(QString(), tables).toUtf8()));
    const QList<QPair<QString, QString>> links = {{"sample_ensemble.csv", victim + "/important"},
                                                   {"sample_ensemble_1.csv", victim + "/newfile"},
                                                   {"quorix", victim},
                                                   {"Classification_Report", victim}};
    for (const auto &link : links) {
        ASSERT_TRUE(QFile::link(link.second, work + "/" + link.first));
    }
    if (twoUsers) {
        for (const QString &path : {victim, victim + "/important"}) {
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), 4343, 4343), 0);
        }
        for (const auto &link : links) {
            ASSERT_EQ(lchown(QFile::encodeName(work + "/" + link.first).constData(), 4242, 4242), 0);
        }
    }
    QProcess process;
    env.insert("ZQ_TMP_DIR", tmp);
    env.remove("ZQ_TOOL_TLKIT_QUORIX");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
    const QStringList arguments = plugins + QStringList{"--data-dir", data, "--work-dir", work, root + "/w.txt"};
    if (twoUsers) {
        const QStringList asUser = zq_test::StagedSuite::asUser(4343, 4343);
        process.start(asUser.first(), asUser.mid(1) + QStringList{runner} + arguments);
    } else {
        process.start(runner, arguments);
    }
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("output\tens\t" + work + "/sample_ensemble_2.csv\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("output\tq\t" + work + "/quorix_1/sample_QUORIX_Details.txt\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("output\trep\t" + work + "/Classification_Report_1/sample_QUORIX_report.txt\n")) << out.toStdString();
    EXPECT_EQ(readAll(victim + "/important"), "precious\n");
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"important"});
    for (const auto &link : links) {
        EXPECT_TRUE(QFileInfo(work + "/" + link.first).isSymLink()) << link.first.toStdString();
    }
}

}  // namespace

TEST(QuorixRunner, LinksAtTheOutputNamesAreNotFollowed) { expectLinksAtOutputNamesAreNotFollowed(false); }
TEST(QuorixRunner, AnotherUsersLinksInASharedWorkFolderAreNotFollowed) { expectLinksAtOutputNamesAreNotFollowed(true); }

// A stop that comes as quorix ends (here quorix runs and the tool then
// stops the runner) leaves neither quorix's details file nor a moved copy:
// the task removes what the program wrote, also when it is stopped.
TEST(QuorixRunner, AStopAsQuorixEndsLeavesNoDetailsFile) {
    QTemporaryDir temp;
    const QString wrapper = temp.path() + "/quorix-then-stop";
    ASSERT_TRUE(writeFile(wrapper, "#!/bin/sh\n\"$QUORIX_BIN\" \"$@\"\nstatus=$?\nkill -TERM $PPID\nsleep 10\nexit $status\n"));
    ASSERT_TRUE(QFile(wrapper).setPermissions(QFile(wrapper).permissions() | QFile::ExeOwner));
    zq_test::RunnerCall call;
    call.plugins = QStringList{"TAXASORT_LIB", "BALLOTIN_LIB"};
    call.dataDir = kNcbiData;
    call.workDir = temp.path() + "/work";
    call.temp = temp.path();
    call.env = {{"ZQ_TOOL_TLKIT_QUORIX", wrapper}};
    QProcess runner;
    ASSERT_TRUE(writeFile(temp.path() + "/w.txt", threeTools().toUtf8()));
    ASSERT_TRUE(QDir().mkpath(call.workDir));
    zq_test::startRunner(runner, call, {temp.path() + "/w.txt"});
    ASSERT_TRUE(runner.waitForFinished(120000));
    EXPECT_EQ(runner.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(runner.readAllStandardError().contains("zqrun: stopped by signal 15 "));
    // the folder that the run picked for quorix goes with it
    EXPECT_FALSE(QFileInfo::exists(call.workDir + "/quorix"));
    EXPECT_EQ(QDir(call.workDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

namespace {

// The id of a running process one of whose arguments is `argument`, or 0.
qint64 processWithArgument(const QString &argument) {
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && readAll("/proc/" + entry + "/cmdline").split('\0').contains(argument.toUtf8())) {
            return pid;
        }
    }
    return 0;
}

}  // namespace

namespace {

// A signal to the runner ends the tool it runs: quorix, fed an ensemble
// through a pipe that stays open after its first block, has started its
// details file when the signal comes. SIGTERM, SIGINT and SIGHUP (a closed
// terminal) stop the runner, which ends quorix and then itself by that
// signal; after SIGKILL, which the runner cannot catch, quorix is ended as
// its parent dies. No tool is left running and no partial file is left.
// With toTheTool, quorix itself is killed (SIGKILL): the run fails saying
// so, and the task removes the temporary file that quorix left.
void expectSignalEndsTheTool(int sig, bool toTheTool = false) {
    QByteArray block;
    for (int i = 0; block.size() < (9 << 20); ++i) {
        block += "read" + QByteArray::number(i) + ",562,561\n";
    }
    QTemporaryDir temp;
    const QString fifo = temp.path() + "/ensemble.csv";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(writeFile(temp.path() + "/w.txt", QString("element src read-urls\nsrc.url-in = %1\n"
                                                         "element q quorix-classify\nlink src.out -> q.in\n")
                                                     .arg(fifo)
                                                     .toUtf8()));
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_TMP_DIR", temp.path() + "/tmp");
    env.remove("ZQ_TOOL_TLKIT_QUORIX");
    runner.setProcessEnvironment(env);
    runner.start(qEnvironmentVariable("ZQ_RUNNER"),
                 {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--plugin", qEnvironmentVariable("BALLOTIN_LIB"),
                  "--data-dir", kNcbiData, "--work-dir", temp.path() + "/work", temp.path() + "/w.txt"});
    ASSERT_TRUE(runner.waitForStarted());
    // The pipe opens for writing once quorix opens it for reading.
    int in = -1;
    for (int wait = 0; wait < 600 && in < 0; ++wait) {
        in = open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
        if (in < 0) QThread::msleep(100);
    }
    ASSERT_GE(in, 0) << "quorix did not start\n" << runner.readAllStandardError().toStdString();
    ASSERT_EQ(fcntl(in, F_SETFL, 0), 0);
    ASSERT_EQ(write(in, block.constData(), size_t(block.size())), ssize_t(block.size()));
    for (int wait = 0; wait < 300 && QDir(temp.path() + "/work/quorix").isEmpty(); ++wait) {
        QThread::msleep(100);
    }
    EXPECT_FALSE(QDir(temp.path() + "/work/quorix").isEmpty()) << "no details file was started";
    const qint64 tool = processWithArgument(fifo);
    ASSERT_NE(tool, 0);
    ASSERT_EQ(kill(toTheTool ? pid_t(tool) : pid_t(runner.processId()), sig), 0);
    const bool ended = runner.waitForFinished(30000);
    // The tool ends on a signal of its own: it is given a few seconds.
    bool toolLeft = true;
    for (int wait = 0; wait < 100 && toolLeft; ++wait) {
        QThread::msleep(100);
        toolLeft = processWithArgument(fifo) == tool;
    }
    // A tool left running is ended here, so that the test leaves nothing behind.
    if (toolLeft) kill(pid_t(tool), SIGKILL);
    close(in);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(toolLeft) << "quorix was left running";
    if (toTheTool) {
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(runner.exitCode(), 1);
        const QString out = QString::fromUtf8(runner.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith("error\tq\tQUORIX tool was ended by signal 9 (" + zq_test::signalText(SIGKILL) + ")")) << out.toStdString();
    } else {
        EXPECT_EQ(runner.exitStatus(), QProcess::CrashExit);
    }
    if (sig != SIGKILL) {
        EXPECT_TRUE(runner.readAllStandardError().contains(QString("zqrun: stopped by signal %1 ").arg(sig).toUtf8()));
    }
    EXPECT_EQ(QDir(temp.path() + "/work/quorix").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

}  // namespace

TEST(QuorixRunner, SigtermToTheRunnerEndsItsTool) { expectSignalEndsTheTool(SIGTERM); }
TEST(QuorixRunner, SigintToTheRunnerEndsItsTool) { expectSignalEndsTheTool(SIGINT); }
TEST(QuorixRunner, SighupToTheRunnerEndsItsTool) { expectSignalEndsTheTool(SIGHUP); }
TEST(QuorixRunner, SigkillToTheRunnerEndsItsTool) { expectSignalEndsTheTool(SIGKILL); }
TEST(QuorixRunner, QuorixKilledLeavesNoTemporaryFile) { expectSignalEndsTheTool(SIGKILL, true); }

namespace {

// Sends one message with the URL of its attribute "url" (empty when unset),
// unchecked.
class OneUrlWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    Task *tick() override {
        IntegralBus *out = ports.value("out");
        QVariantMap data;
        data[BaseSlots::URL_SLOT().getId()] = getValue<QString>("url");
        out->put(Message(out->getBusType(), data, -1));
        out->setEnded();
        setDone();
        return nullptr;
    }
};

class OneUrlFactory : public DomainFactory {
public:
    OneUrlFactory() : DomainFactory("one-url") {}
    Worker *createWorker(Actor *a) override { return new OneUrlWorker(a); }
};

class QuorixWorkflow : public ::testing::Test {
protected:
    void SetUp() override {
        harness.reset(new WorkflowHarness(kNcbiData, {"TAXASORT_LIB", "BALLOTIN_LIB"}));
        QMap<Descriptor, DataTypePtr> slotTypes;
        slotTypes[BaseSlots::URL_SLOT()] = BaseTypes::STRING_TYPE();
        auto *port = new PortDescriptor(Descriptor("out"), DataTypePtr(new MapDataType(Descriptor("one-url.out"), slotTypes)),
                                        false, true);
        WorkflowEnv::getProtoRegistry()->registerProto(
            Descriptor("Ballotin tests"),
            new IntegralBusActorPrototype(Descriptor("one-url"), {port}, {new Attribute(Descriptor("url"), BaseTypes::STRING_TYPE(), false)}));
        WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID)->registerEntry(new OneUrlFactory());
        work = harness->bench.temp.path() + "/work";
        QDir().mkpath(work);
    }
    void TearDown() override { harness.reset(); }

    // Infos and outputs of q; the errors hold the error notifications too.
    using Run = WorkflowRun;
    Run run(const QString &text) {
        Run r = harness->run(text, work, "q");
        r.errors << r.errorNotes;
        return r;
    }

    std::unique_ptr<WorkflowHarness> harness;
    QString work;
};

}  // namespace

// Two messages in one run (two tables per tool): each gets a folder of its
// own for the default name, and the taxonomy is prepared once. A given
// output file is never replaced: the second message fails before quorix
// runs, naming the file, and the first one's file stays.
TEST_F(QuorixWorkflow, GivenOutputIsNeverReplacedAndPreparationRunsOnce) {
    QString text = "element t1 classification-table\n"
                   "t1.url-in = ${DATA}/class/tool_1.tsv;${DATA}/class/tool_3.tsv\n"
                   "element t2 classification-table\n"
                   "t2.url-in = ${DATA}/class/tool_2.tsv;${DATA}/class/tool_2.tsv\n"
                   "element ens ensemble-classification\n"
                   "element q quorix-classify\n"
                   "link t1.out -> ens.tax-data1 in=tax-data\n"
                   "link t2.out -> ens.tax-data2 in=tax-data\n"
                   "link ens.out -> q.in\n";
    text.replace("${DATA}", QString(BALLOTIN_TEST_DATA));
    LogCatcher log;
    const Run defaults = run(text);
    ASSERT_TRUE(defaults.ok) << defaults.errors.join('\n').toStdString();
    EXPECT_EQ(defaults.outputs, (QStringList{work + "/quorix/QUORIX_Details.txt", work + "/quorix_1/QUORIX_Details.txt"}));
    EXPECT_EQ(log.count(kUpToDate), 1);
    EXPECT_NE(readAll(work + "/quorix/QUORIX_Details.txt"), readAll(work + "/quorix_1/QUORIX_Details.txt"));

    const QString given = work + "/given.txt";
    const Run first = run(text + "q.output-url = " + given + "\n");
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.outputs, QStringList{given});
    QStringList errors = first.errors;
    errors.removeDuplicates();
    EXPECT_EQ(errors, QStringList{"Can't overwrite the file \"" + given + "\": File exists"});
    // the failed run leaves none of its own outputs: the given file it made for the first message goes
    EXPECT_FALSE(QFileInfo::exists(given));
    EXPECT_EQ(QDir(work + "/quorix_3").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << "quorix ran";
}

TEST_F(QuorixWorkflow, DefaultOutputIsNamedAfterTheReadsFile) {
    const Run r = run(threeTools().replace("element rep classification-report\n", "").replace("link q.out -> rep.in\n", ""));
    ASSERT_TRUE(r.ok) << r.errors.join('\n').toStdString();
    EXPECT_EQ(r.outputs, QStringList{work + "/quorix/sample_QUORIX_Details.txt"});
    EXPECT_EQ(QDir(work + "/quorix").entryList(QDir::Files), QStringList{"sample_QUORIX_Details.txt"});
}

TEST_F(QuorixWorkflow, BadInputsFailTheRunWithoutOutput) {
    {
        const Run r = run("element e one-url\nelement q quorix-classify\nlink e.out -> q.in\n");
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.errors.contains("Empty input file URL in the message")) << r.errors.join('\n').toStdString();
        EXPECT_TRUE(r.outputs.isEmpty());
    }
    {
        // the ensemble file is gone before quorix reads it
        const QString text = "element e one-url\ne.url = " + work + "/missing.csv\nelement q quorix-classify\nlink e.out -> q.in\n";
        const Run r = run(text);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.errors.join('\n').contains("QUORIX tool error: Error opening file:" + work + "/missing.csv"))
            << r.errors.join('\n').toStdString();
        EXPECT_TRUE(r.outputs.isEmpty());
        EXPECT_EQ(QDir(work + "/quorix").entryList(QDir::Files), QStringList());
    }
    {
        // read-urls says so before the run
        const QString text = "element src read-urls\nsrc.url-in = " + work +
                             "/missing.csv\nelement q quorix-classify\nlink src.out -> q.in\n";
        const Run r = run(text);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.errors.contains("Cannot read the file " + work + "/missing.csv: No such file or directory"))
            << r.errors.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(work + "/quorix_1")) << "quorix ran";
    }
    {
        AppContext::getDataPathRegistry()->unregisterEntry("taxonomy_data");
        const Run r = run(threeTools());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.errors.join('\n').contains("Taxonomy classification data from NCBI are not available. The workbench has no "
                                                 "folder of NCBI taxonomy data."))
            << r.errors.join('\n').toStdString();
    }
}
