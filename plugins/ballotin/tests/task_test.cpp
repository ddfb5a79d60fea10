// The quorix task: settings checks, argument lists, the details-file parse,
// and whole runs with the real program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

#include <zq/ExternalTool.h>
#include <zq/Task.h>

#include "Ballotin.h"
#include "BallotinPlugin.h"
#include "QuorixTask.h"
#include "TestSupport.h"

using namespace Zq;
using namespace ballotin_test;
using Result = LocalWorkflow::TaxonomyClassificationResult;

namespace {

// Tests the task that runs quorix, from single steps up to whole runs. The constructor checks the
// settings; prepare, getArguments, parseClassification and moveFile are then called directly,
// without starting the program. A whole run goes through the scheduler: the taxonomy is prepared,
// the program writes a file of its own in the working folder, that file is moved to the output
// name, and the classification is parsed from there. The tests share the tool and data-path
// registries behind AppContext, so these must be set up before a task runs.
const QString kNcbi = QString(TAXASORT_TEST_DATA) + "/ngs_classification/taxonomy";

// Sets only the paths and creates nothing on disk. The numeric fields keep their defaults, which
// pass the constructor's checks, so a test changes just the field it is about.
QuorixTaskSettings settingsIn(const QString &dir) {
    QuorixTaskSettings s;
    s.inputFileUrl = dir + "/ensemble.csv";
    s.workingDir = dir + "/work";
    s.outputFileUrl = dir + "/work/r_QUORIX_Details.txt";
    return s;
}

// The details file of quorix run by hand, read the way the task reads it.
Result byHand(const QString &ensemble, const QString &taxonomyDir, const QString &prefix) {
    QProcess p;
    // Only input, taxonomy and prefix are given, so the scoring options and the thread count stay
    // at the program's own defaults. The taxonomy folder must have been prepared before.
    p.start(qEnvironmentVariable("QUORIX_BIN"), {"-i", ensemble, "-d", taxonomyDir, "-p", prefix});
    p.waitForFinished(60000);
    Result r;
    for (const QByteArray &line : readAll(prefix + "_QUORIX_Details.txt").split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        // The text after the last newline is an empty line with a single column, which this leaves
        // out. A read that occurs twice keeps its later value.
        if (columns.size() >= 2) {
            r[QString::fromUtf8(columns.first())] = columns.last().toUInt();
        }
    }
    return r;
}

}  // namespace

TEST(QuorixTask, SettingsAreCheckedInOrder) {
    struct Case {
        const char *what;
        int penalty, agreed, threshold, threads;
        bool input, output;
        QString error;
    };
    // Rows with several faults fix the order of the checks: only the first fault is reported. With
    // penalty and threads both 0 the error is about the penalty. Zero is accepted for agreed tools
    // and threshold, but not for penalty and threads.
    const QList<Case> cases = {
        {"all good", 2, 0, 0, 1, true, true, ""},
        {"penalty zero, threads zero too", 0, 0, 0, 0, true, true, "Penalty is less or equal zero"},
        {"agreed negative", 1, -1, -1, 1, true, true, "Number of agreed tools is less than zero"},
        {"threshold negative", 1, 0, -1, 1, false, true, "Score threshold is less than zero"},
        {"no threads", 1, 0, 0, 0, false, false, "Number of threads is less or equal zero"},
        {"no input", 1, 0, 0, 1, false, false, "Input file URL is empty"},
        {"no output", 1, 0, 0, 1, true, false, "Output file URL is empty"},
    };
    FileStorage::WorkflowProcess process;
    for (const Case &c : cases) {
        QuorixTaskSettings s = settingsIn("/w");
        s.penalty = c.penalty;
        s.numberOfAgreedTools = c.agreed;
        s.scoreThreshold = c.threshold;
        s.numberOfThreads = c.threads;
        if (!c.input) s.inputFileUrl.clear();
        if (!c.output) s.outputFileUrl.clear();
        // The checks are made in the constructor, so the error is read without running the task.
        QuorixTask task(s, process);
        EXPECT_EQ(task.getError(), c.error) << c.what;
    }
}

TEST(QuorixTask, ArgumentLists) {
    Bench bench;
    bench.registerTaxonomy(kNcbi);
    FileStorage::WorkflowProcess process;
    const QString T = bench.preparedDir();
    {
        QuorixTask task(settingsIn("/w"), process);
        // Called directly, without the scheduler: the argument list needs only the name of the
        // prepared folder, not the files in it.
        task.prepare();
        EXPECT_EQ(task.getArguments(), (QStringList{"-v", "-i", "/w/ensemble.csv", "-p", "/w/work/r_QUORIX_Details", "-d", T, "-s",
                                                    "0", "-n", "1", "-k", "2", "-a", "0"}));
        EXPECT_FALSE(task.hasError());
        // The prefix is the output's base name, and the program adds "_QUORIX_Details.txt" to it.
        // For r_QUORIX_Details.txt the ending therefore appears twice, which keeps the program's
        // file apart from the final output.
        EXPECT_EQ(task.getProducedFileUrl(), "/w/work/r_QUORIX_Details_QUORIX_Details.txt");
    }
    {
        QuorixTaskSettings s = settingsIn("/w");
        s.numberOfThreads = 4;
        s.numberOfAgreedTools = 2;
        s.scoreThreshold = 7;
        s.penalty = 3;
        // Only the base name "result" goes into the prefix; the folder does not. The program still
        // writes under /w/work, and the file reaches /out by the later move.
        s.outputFileUrl = "/out/result.txt";
        QuorixTask task(s, process);
        task.prepare();
        EXPECT_EQ(task.getArguments(), (QStringList{"-v", "-i", "/w/ensemble.csv", "-p", "/w/work/result", "-d", T, "-s", "7", "-n",
                                                    "4", "-k", "3", "-a", "2"}));
    }
    {
        // Without prepare there is no taxonomy task: the list ends after the prefix, and asking
        // for the arguments sets the error.
        QuorixTask task(settingsIn("/w"), process);
        EXPECT_EQ(task.getArguments(), (QStringList{"-v", "-i", "/w/ensemble.csv", "-p", "/w/work/r_QUORIX_Details"}));
        EXPECT_EQ(task.getError(), "prepareTaxonomyTask is NULL");
    }
    {
        AppContext::getDataPathRegistry()->unregisterEntry("taxonomy_data");
        QuorixTask task(settingsIn("/w"), process);
        task.prepare();  // the preparation fails at once: no folder
        // The same five leading arguments as in the case above; nothing from -d on is added.
        EXPECT_EQ(task.getArguments().size(), 5);
        EXPECT_EQ(task.getError(), "Can't find prepared taxonomy for QUORIX");
    }
}

TEST(QuorixTask, ParsesTheDetailsFile) {
    struct Case {
        const char *file;
        Result expected;
        QString error;
    };
    // A bad line fails the task but does not empty the map: bad.1 and bad.2 still hold read1. A
    // caller has to check the error before using the classification. The negative ID is refused
    // because taxIDs are unsigned.
    const QList<Case> cases = {
        // first column the read, last the decision; a later line replaces an earlier one
        {"details/good.1", Result{{"read1", 561}, {"read2", 561}}, ""},
        {"details/bad.1", Result{{"read1", 562}}, "Can't parse the taxID: \"abc\""},
        {"details/bad.2", Result{{"read1", 562}}, "Too few columns in the result file."},
        {"details/bad.3", Result{}, "Can't parse the taxID: \"-5\""},
    };
    FileStorage::WorkflowProcess process;
    for (const Case &c : cases) {
        QuorixTaskSettings s = settingsIn("/w");
        // The parser reads from the output name, not from the program's own file, so in a run it
        // has to come after the move.
        s.outputFileUrl = dataPath(c.file);
        QuorixTask task(s, process);
        task.parseClassification();
        EXPECT_EQ(task.getError(), c.error) << c.file;
        EXPECT_EQ(task.getClassification(), c.expected) << c.file;
    }
    QuorixTaskSettings s = settingsIn("/w");
    s.outputFileUrl = dataPath("details/none");
    QuorixTask task(s, process);
    task.parseClassification();
    EXPECT_TRUE(task.hasError());
    EXPECT_TRUE(task.getClassification().isEmpty());
}

// The move never replaces what is at the output name (another run's file,
// a link, dangling or not, which is not followed): the task fails naming
// the file and the reason (another user's link: its owner), and the
// program's file stays for the cleanup.
TEST(QuorixTask, MoveRefusesAnythingAtTheOutputName) {
    struct Case {
        const char *what;
        QString linkTo;  // empty: a plain file
        uid_t owner;     // the link's
        QString reason;
    };
    const QString foreign = "a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through";
    const QList<Case> cases = {{"a file", "", 0, "File exists"},
                               {"a link to a file", "elsewhere", 0, "File exists"},
                               {"a dangling link", "nowhere", 0, "File exists"},
                               {"another user's link", "elsewhere", 4242, foreign},
                               {"another user's dangling link", "nowhere", 4242, foreign}};
    for (const Case &c : cases) {
        if (c.owner != geteuid() && geteuid() != 0) {
            continue;  // only root gives a link to another user
        }
        QTemporaryDir dir;
        FileStorage::WorkflowProcess process;
        QuorixTaskSettings s = settingsIn(dir.path());
        s.outputFileUrl = dir.path() + "/out.txt";
        QuorixTask task(s, process);
        // Stands in for the program's result, so that the move has something to work on.
        ASSERT_TRUE(writeFile(task.getProducedFileUrl(), "r\t1\n"));
        ASSERT_TRUE(writeFile(dir.path() + "/elsewhere", "older\n"));
        if (c.linkTo.isEmpty()) {
            ASSERT_TRUE(writeFile(s.outputFileUrl, "older\n"));
        } else {
            // "nowhere" is never created, which makes that link a dangling one. If the move
            // followed it, the file would appear there, and the check below looks for that.
            ASSERT_TRUE(QFile::link(dir.path() + "/" + c.linkTo, s.outputFileUrl));
            // lchown changes the owner of the link itself; chown would follow it and fail on a
            // dangling one.
            ASSERT_EQ(lchown(QFile::encodeName(s.outputFileUrl).constData(), c.owner, c.owner), 0);
        }
        // The static check gives the same text as the move, so a taken name can be reported before
        // the program is started.
        EXPECT_EQ(QuorixTask::outputFileTaken(s.outputFileUrl), "Can't overwrite the file \"" + s.outputFileUrl + "\": " + c.reason)
            << c.what;
        task.moveFile();
        EXPECT_EQ(task.getError(), "Can't overwrite the file \"" + s.outputFileUrl + "\": " + c.reason) << c.what;
        // The URL is the output name even after a failed move, so it is no sign of success.
        EXPECT_EQ(task.getClassificationUrl(), s.outputFileUrl) << c.what;
        EXPECT_EQ(QFileInfo(s.outputFileUrl).isSymLink(), !c.linkTo.isEmpty()) << c.what;
        EXPECT_EQ(readAll(dir.path() + "/elsewhere"), "older\n") << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nowhere")) << c.what;
        EXPECT_EQ(readAll(task.getProducedFileUrl()), "r\t1\n") << c.what;
    }

    QTemporaryDir dir;
    FileStorage::WorkflowProcess process;
    QuorixTaskSettings s = settingsIn(dir.path());
    QuorixTask gone(s, process);
    // Nothing was produced here, and nothing is at the output name either. The message begins like
    // a refusal, and only the reason at its end tells the two apart.
    gone.moveFile();
    EXPECT_EQ(gone.getError(), "Can't overwrite the file \"" + s.outputFileUrl + "\": No such file or directory");
}

// Fixture for whole runs: a bench with the taxonomy registered, the plug-in with its tool, a small
// ensemble file and an empty work folder. The tasks of one test share its process and folder, so a
// run meets whatever an earlier one left.
class QuorixRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The bench comes first, because the plug-in registers its tool in the registries that the
        // bench brings up.
        bench.reset(new Bench());
        bench->registerTaxonomy(kNcbi);
        plugin.reset(new BallotinPlugin());
        dir = bench->temp.path();
        // Seven reads with equal, differing and zero IDs. The blank in "r 7" checks that a read
        // name is carried through whole.
        ASSERT_TRUE(writeFile(dir + "/ensemble.csv",
                              "r1,562,562\nr2,562,561\nr3,0,620\nr4,0,0\nr5,1423,9606\nr6,511145,83333\nr 7,28901,590\n"));
        ASSERT_TRUE(QDir().mkpath(dir + "/work"));
    }
    void TearDown() override {
        // The reverse of the set-up: the plug-in goes while the registries still exist.
        plugin.reset();
        bench.reset();
    }
    // Runs a task to its end and returns it.
    std::unique_ptr<QuorixTask> run(const QuorixTaskSettings &s) {
        // The caller owns the finished task, so its error and classification can be read after the
        // run.
        std::unique_ptr<QuorixTask> task(new QuorixTask(s, process));
        AppContext::getTaskScheduler()->runTaskAndWait(task.get());
        return task;
    }

    std::unique_ptr<Bench> bench;
    std::unique_ptr<BallotinPlugin> plugin;
    FileStorage::WorkflowProcess process;
    QString dir;
};

TEST_F(QuorixRun, DecisionsAgreeWithTheProgramRunByHand) {
    QuorixTaskSettings s = settingsIn(dir);
    // The run by hand does not ask for two threads, so the comparison also shows that the thread
    // count changes neither the decisions nor the order of the lines.
    s.numberOfThreads = 2;
    const auto task = run(s);
    ASSERT_FALSE(task->hasError()) << task->getError().toStdString();
    // Has to come after the run above, which prepares the taxonomy folder used here.
    const Result expected = byHand(dir + "/ensemble.csv", bench->preparedDir(), dir + "/hand");
    // One entry for each row of the ensemble; without this, two empty results would also agree.
    ASSERT_EQ(expected.size(), 7);
    EXPECT_EQ(task->getClassification(), expected);
    EXPECT_EQ(task->getClassification().value("r1"), 562u);
    EXPECT_EQ(task->getClassification().value("r 7"), 590u);
    EXPECT_EQ(readAll(s.outputFileUrl), readAll(dir + "/hand_QUORIX_Details.txt"));
    // The program's file is moved, not copied, so nothing is left under its own name.
    EXPECT_FALSE(QFileInfo::exists(task->getProducedFileUrl()));
}

TEST_F(QuorixRun, BadInputsLeaveNoOutput) {
    struct Case {
        const char *what;
        QString ensemble;
        QString toolPath;  // empty: the real program
        bool taxonomy;
        QString error;
    };
    // /bin/true exits with success, so only the absent file gives it away; /bin/false is caught by
    // its exit code. A missing ensemble is reported in the program's own words.
    const QList<Case> cases = {
        {"missing ensemble file", dir + "/none.csv", QString(), true, "QUORIX tool error: Error opening file:" + dir + "/none.csv"},
        {"program writes nothing", dir + "/ensemble.csv", "/bin/true", true, "Quorix output file not found"},
        {"program fails", dir + "/ensemble.csv", "/bin/false", true, "QUORIX tool exited with code 1"},
        {"taxonomy data path missing", dir + "/ensemble.csv", QString(), false, "Taxonomy data path is not registered"},
    };
    ExternalTool *tool = AppContext::getExternalToolRegistry()->getById(Ballotin::TOOL_ID);
    ASSERT_NE(tool, nullptr);
    const QString realPath = tool->getPath();
    for (const Case &c : cases) {
        // The tool object is shared by all cases, so the path is set anew each time and no case
        // inherits the one before.
        tool->setPath(c.toolPath.isEmpty() ? realPath : c.toolPath);
        if (!c.taxonomy) {
            // The entry is not registered again, so the case without taxonomy has to stay the last
            // one.
            AppContext::getDataPathRegistry()->unregisterEntry("taxonomy_data");
        }
        QuorixTaskSettings s = settingsIn(dir);
        s.inputFileUrl = c.ensemble;
        const auto task = run(s);
        EXPECT_EQ(task->getError(), c.error) << c.what;
        EXPECT_TRUE(task->getClassification().isEmpty()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(s.outputFileUrl)) << c.what;
        // The work folder is empty after each failure, so the next case does not trip over
        // leftovers.
        EXPECT_EQ(QDir(dir + "/work").entryList(QDir::Files), QStringList()) << c.what;
    }
}

// An output file that is there already fails the task before quorix runs
// (a tool that would leave a mark stands in for it) and stays as it was.
TEST_F(QuorixRun, ExistingOutputFileFailsBeforeTheProgramRuns) {
    const QString tool = dir + "/marking-tool";
    ASSERT_TRUE(writeFile(tool, QString("#!/bin/sh\ntouch '%1/ran'\n").arg(dir).toUtf8()));
    // Without the execute bit the script could not start, and a missing mark would prove nothing.
    ASSERT_TRUE(QFile(tool).setPermissions(QFile(tool).permissions() | QFile::ExeOwner));
    AppContext::getExternalToolRegistry()->getById(Ballotin::TOOL_ID)->setPath(tool);
    QuorixTaskSettings s = settingsIn(dir);
    // Written before the run, since the task checks the output name before it starts the program.
    ASSERT_TRUE(writeFile(s.outputFileUrl, "older\n"));
    const auto task = run(s);
    EXPECT_EQ(task->getError(), "Can't overwrite the file \"" + s.outputFileUrl + "\": File exists");
    EXPECT_EQ(readAll(s.outputFileUrl), "older\n");
    EXPECT_TRUE(task->getClassification().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + "/ran")) << "quorix ran";
    // The output name lies in the work folder here, so the clean-up after the failure must spare
    // the older file.
    EXPECT_EQ(QDir(dir + "/work").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"r_QUORIX_Details.txt"});
}
