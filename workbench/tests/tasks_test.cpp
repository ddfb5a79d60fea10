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
    void run() override {
        log << getTaskName();
        if (!error.isEmpty()) stateInfo.setError(error);
    }
    QStringList &log;
    QString error;
};
}  // namespace

TEST(ZqOpStatus, LaterErrorReplacesEarlier) {
    ZqOpStatusImpl os;
    EXPECT_FALSE(os.isCoR());
    os.setError("first");
    os.setError("second");
    EXPECT_EQ(os.getError(), "second");
    EXPECT_TRUE(os.isCoR());
}

TEST(TaskScheduler, SequentialTasksRunInOrderAndStopAtError) {
    for (bool sync : {true, false}) {
        QStringList log;
        auto *seq = new SequentialMultiTask("seq", {new RecordingTask(log, "a"), new RecordingTask(log, "b", "broken"),
                                                    new RecordingTask(log, "c")});
        TaskScheduler s;
        s.setSynchronous(sync);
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
    ExternalToolRunTask t("TEST_SH", {"-c", "printf '%s\\n' \"$0\" > \"$1\"", "x; touch " + marker + "_bad", marker}, parser);
    AppContext::getTaskScheduler()->runTaskAndWait(&t);
    EXPECT_FALSE(t.hasError()) << t.getError().toStdString();
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(marker + "_bad"));

    ExternalToolRunTask bad("TEST_SH", {"-c", "exit 3"}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&bad);
    EXPECT_TRUE(bad.hasError());

    ExternalToolRunTask errLine("TEST_SH", {"-c", "echo 'Error: database missing' >&2"}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&errLine);
    EXPECT_TRUE(errLine.getError().contains("database missing"));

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
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int ideal = AppResourcePool().getIdealThreadCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(ideal, 1);
    EXPECT_EQ(AppResourcePool().getIdealThreadCount(), CPU_COUNT(&saved));
}
