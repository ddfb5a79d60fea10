/*
 * Runs tasks through a TaskScheduler and checks what they leave behind: the order of their steps,
 * their error text and whether the finish signal came. Two small Task subclasses write to a
 * QStringList that the test owns, so the list must outlive the task and shows after the wait which
 * steps ran. The external tool tests create a Workbench, put /bin/sh in its tool registry and read
 * the outcome from the task's error. The last two tests look at the tools a Workbench registers
 * and at the thread count under a narrowed CPU affinity.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sched.h>

#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Task.h"

using namespace Zq;

namespace {
class RecordingTask : public Task {
public:
    RecordingTask(QStringList &log, const QString &name, const QString &error = QString())
        : Task(name, TaskFlag_None), log(log), error(error) {}
    // The name is logged before the error is set, so a task that fails still shows in the log as
    // one that ran.
    void run() override {
        log << getTaskName();
        if (!error.isEmpty()) stateInfo.setError(error);
    }
    QStringList &log;
    QString error;
};
}  // namespace

// A second setError overwrites the text instead of adding to it, and isCoR() turns true once an
// error is set.
TEST(ZqOpStatus, LaterErrorReplacesEarlier) {
    ZqOpStatusImpl os;
    EXPECT_FALSE(os.isCoR());
    os.setError("first");
    os.setError("second");
    EXPECT_EQ(os.getError(), "second");
    EXPECT_TRUE(os.isCoR());
}

// Task b fails, so c must not start: the log ends at a, b and the sequence takes b's error text as
// its own. Both scheduler modes must give the same result.
TEST(TaskScheduler, SequentialTasksRunInOrderAndStopAtError) {
    for (bool sync : {true, false}) {
        QStringList log;
        auto *seq = new SequentialMultiTask("seq", {new RecordingTask(log, "a"), new RecordingTask(log, "b", "broken"),
                                                    new RecordingTask(log, "c")});
        TaskScheduler s;
        s.setSynchronous(sync);
        // If the signal never came, the check inside the handler would not run and nothing would
        // fail; this flag, tested after the wait, catches that.
        bool fired = false;
        auto *mapper = new TaskSignalMapper(seq);
        QObject::connect(mapper, &TaskSignalMapper::si_taskFinished, [&](Task *t) {
            fired = true;
            EXPECT_EQ(t, seq);
        });
        s.runTaskAndWait(seq);
        EXPECT_TRUE(fired);
        EXPECT_EQ(log, QStringList({"a", "b"}));
        EXPECT_EQ(seq->getError(), "broken");
        // The scheduler leaves a task it has run to the caller, so seq is deleted here, after its
        // error has been read.
        delete seq;
    }
}

TEST(TaskScheduler, FailTaskCarriesItsText) {
    FailTask t("No paired read provided");
    TaskScheduler s;
    s.runTaskAndWait(&t);
    EXPECT_TRUE(t.isFinished());
    EXPECT_EQ(t.getError(), "No paired read provided");
}

namespace {
// Records its report and cleanup steps; fails or is stopped in run when told.
class StepsTask : public Task {
public:
    enum Ending { Succeeds, Fails, Stopped };
    StepsTask(QStringList &log, Ending ending) : Task("steps", TaskFlag_None), log(log), ending(ending) {}
    void run() override {
        if (ending == Fails) stateInfo.setError("broken");
        // Cancelling from inside run() makes the stop fall at the same point each time, after the
        // start and before report().
        if (ending == Stopped) cancel();
    }
    ReportResult report() override {
        log << "report";
        return ReportResult_Finished;
    }
    void cleanup() override { log << "cleanup"; }
    QStringList &log;
    Ending ending;
};
}  // namespace

// A task's cleanup runs however it ends, so that a stopped task too can
// remove what it leaves; report only after a run that was not stopped.
TEST(TaskScheduler, CleanupRunsAfterSuccessFailureAndStop) {
    const struct {
        StepsTask::Ending ending;
        QStringList steps;
    } cases[] = {
        {StepsTask::Succeeds, {"report", "cleanup"}},
        {StepsTask::Fails, {"report", "cleanup"}},
        {StepsTask::Stopped, {"cleanup"}},
    };
    for (const auto &c : cases) {
        QStringList log;
        StepsTask t(log, c.ending);
        TaskScheduler s;
        s.setSynchronous(true);
        s.runTaskAndWait(&t);
        EXPECT_EQ(log, c.steps) << int(c.ending);
    }
}

// A failed tool's last lines on its standard error go with the failure,
// since the tool's own words name the cause; a tool ended by a signal is
// said to be so.
TEST(ExternalToolRunTask, FailureCarriesTheLastLinesOfStandardError) {
    QTemporaryDir dir;
    Workbench::Options o;
    o.dataDir = dir.path();
    Workbench wb(o);
    AppContext::getExternalToolRegistry()->registerEntry(new ExternalTool("TEST_SH", "sh", "/bin/sh"));
    // The message quotes the last three lines that are not blank, joined by " | ": of one, two,
    // three, four the first is dropped. Standard output is left out, and with nothing on standard
    // error the text ends at the code. The long line has 8 + 500 + 23 = 531 characters; its first
    // 100 ("quorix: " and 92 zeros) and last 200 (177 zeros and the 23 of the cause) stay around
    // "...".
    const struct {
        const char *script;
        QString error;
    } cases[] = {
        {"echo 'classify: cannot open reads_missing.fq: No such file or directory' >&2; exit 66",
         "sh tool exited with code 66: classify: cannot open reads_missing.fq: No such file or directory"},
        {"printf 'one\\ntwo\\n\\n  \\nthree\\nfour\\n' >&2; echo 'not on stderr'; exit 2",
         "sh tool exited with code 2: two | three | four"},
        {"exit 3", "sh tool exited with code 3"},
        {"echo 'past the limit' >&2; kill -XFSZ $$", "sh tool was ended by signal 25 (File size limit exceeded): past the limit"},
        // a long line keeps its start and its end, where the cause is
        {"printf 'quorix: %0500d: Read-only file system\\n' 0 >&2; exit 1",
         "sh tool exited with code 1: quorix: " + QString(92, '0') + "..." + QString(177, '0') + ": Read-only file system"},
    };
    for (const auto &c : cases) {
        ExternalToolRunTask t("TEST_SH", {"-c", c.script}, new ExternalToolLogParser());
        AppContext::getTaskScheduler()->runTaskAndWait(&t);
        EXPECT_EQ(t.getError(), c.error) << c.script;
    }
}

TEST(ExternalToolRunTask, RunsArgumentVectorWithoutShell) {
    QTemporaryDir dir;
    Workbench::Options o;
    o.dataDir = dir.path();
    Workbench wb(o);
    auto *tool = new ExternalTool("TEST_SH", "sh", "/bin/sh");
    AppContext::getExternalToolRegistry()->registerEntry(tool);
    QString marker = dir.filePath("marker");
    // The second argument would run a command if a shell re-read it.
    auto *parser = new ExternalToolLogParser();
    // After "sh -c script" the next argument becomes $0 and the one after it $1, so the script
    // writes the text with the touch command into marker as plain data. That marker exists shows
    // the script ran; without that, the absence of marker_bad would prove nothing.
    ExternalToolRunTask t("TEST_SH", {"-c", "printf '%s\\n' \"$0\" > \"$1\"", "x; touch " + marker + "_bad", marker}, parser);
    AppContext::getTaskScheduler()->runTaskAndWait(&t);
    EXPECT_FALSE(t.hasError()) << t.getError().toStdString();
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(marker + "_bad"));

    ExternalToolRunTask bad("TEST_SH", {"-c", "exit 3"}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&bad);
    EXPECT_TRUE(bad.hasError());

    // echo ends with code 0, so the error here comes from the line on standard error, not from the
    // exit code.
    ExternalToolRunTask errLine("TEST_SH", {"-c", "echo 'Error: database missing' >&2"}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&errLine);
    EXPECT_TRUE(errLine.getError().contains("database missing"));

    // An id that is not in the registry must end as a task error.
    ExternalToolRunTask missing("NO_SUCH_TOOL", {}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&missing);
    EXPECT_TRUE(missing.hasError());
}

TEST(ExternalToolRegistry, WorkbenchToolsAreRegistered) {
    Workbench wb;
    for (const char *id : {"TLKIT_PERL", "TLKIT_PYTHON2", "BIO", "NUMPY", "TLKIT_BOWTIE2"}) {
        EXPECT_NE(AppContext::getExternalToolRegistry()->getById(id), nullptr) << id;
    }
}

// The thread count offered to tools is what the process may run on: kraken
// refuses more threads than that.
TEST(AppResourcePool, IdealThreadCountFollowsTheAffinity) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU of the saved mask, as CPU 0 may be outside it and setting a mask without
    // a permitted CPU fails. With CPUs 2 to 5 allowed, one holds CPU 2, and the expected counts
    // are 1 and then 4.
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int ideal = AppResourcePool().getIdealThreadCount();
    // The mask is restored before the count is compared, so a wrong count cannot leave later tests
    // pinned to one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(ideal, 1);
    EXPECT_EQ(AppResourcePool().getIdealThreadCount(), CPU_COUNT(&saved));
}
