// The quorix-classify worker driven directly: messages in, tasks out,
// results on the output port and in the monitor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "BallotinPlugin.h"
#include "QuorixWorker.h"
#include "TestSupport.h"
#include "WorkerHarness.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace ballotin_test;
using Zq::LocalWorkflow::QuorixWorker;
using Result = Zq::LocalWorkflow::TaxonomyClassificationResult;

namespace {

// Fixture that feeds one worker by hand: `send()` queues a message, a tick turns it into a task,
// and the test reads the task, `sink` or the monitor. The actor, context, ports and worker come
// from the harness base.
class QuorixWorkerTest : public ::testing::Test, protected zq_test::WorkerHarness<QuorixWorker, QuorixTask> {
protected:
    void SetUp() override {
        bench.reset(new Bench());
        bench->registerTaxonomy(QString(TAXASORT_TEST_DATA) + "/ngs_classification/taxonomy");
        plugin.reset(new BallotinPlugin());
        // A fatal failure inside a helper only returns from that helper; the macro makes `SetUp()`
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(createActors("quorix-classify", "q1", "q0"));
        work = bench->temp.path() + "/work";
        QDir().mkpath(work);
        connectBuses(work);
    }
    void TearDown() override {
        // Teardown runs opposite to `SetUp()`. The harness is a base class, so without this call
        // its worker would be destroyed after the `plugin` and `bench` members.
        releaseWorker();
        plugin.reset();
        bench.reset();
    }
    // Sends an ensemble file URL whose message comes from the file metadataUrl.
    void send(const QString &url, const QString &metadataUrl = QString()) {
        QVariantMap data;
        data[BaseSlots::URL_SLOT().getId()] = url;
        sendData(data, metadataUrl);
    }

    std::unique_ptr<Bench> bench;
    std::unique_ptr<BallotinPlugin> plugin;
    QString work;
};

}  // namespace

TEST_F(QuorixWorkerTest, IdleUntilTheInputEnds) { expectIdleUntilTheInputEnds(); }

TEST_F(QuorixWorkerTest, MissingPortIsLogged) {
    LogCatcher log;
    QuorixWorker lonely(actor.get());
    lonely.setContext(context.get());
    // Only "out" is connected, so the lookup of "in" during `init()` finds nothing.
    lonely.addCommunication("out", out);
    lonely.init();
    const QStringList all = log.all();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].startsWith("Trying to recover from error: Port with id 'in' is NULL at src/QuorixWorker:")) << all[0].toStdString();
    // Without an input port the worker finishes on its first tick instead of waiting for messages
    // that cannot come.
    EXPECT_EQ(lonely.tick(), nullptr);
    EXPECT_TRUE(lonely.isDone());
}

TEST_F(QuorixWorkerTest, SettingsFromAttributesAndTheMessage) {
    // The four values all differ, so a value passed under the wrong flag shows up in the argument
    // list below.
    actor->setParameter("penalty", 3);
    actor->setParameter("number-of-agreed-tools", 2);
    actor->setParameter("score-threshold", 5);
    actor->setParameter("threads", 4);
    startWorker();
    send("/data/sample.csv", "/data/sample.csv");
    std::unique_ptr<QuorixTask> task = tickTask();
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->hasError()) << task->getError().toStdString();
    EXPECT_EQ(task->getClassificationUrl(), work + "/quorix/sample_QUORIX_Details.txt");
    // The suffix appears twice because the program gets a prefix (-p) and appends
    // _QUORIX_Details.txt itself. The prefix is the output name without .txt, here
    // sample_QUORIX_Details.
    EXPECT_EQ(task->getProducedFileUrl(), work + "/quorix/sample_QUORIX_Details_QUORIX_Details.txt");
    EXPECT_EQ(task->getListeners().size(), 1);
    task->prepare();
    EXPECT_EQ(task->getArguments(),
              (QStringList{"-v", "-i", "/data/sample.csv", "-p", work + "/quorix/sample_QUORIX_Details", "-d",
                           bench->preparedDir(), "-s", "5", "-n", "4", "-k", "3", "-a", "2"}));

    // a given output file is taken as it is (one that exists fails the task
    // before the program runs), and the quorix folder is made for each message
    actor->setParameter("output-url", work + "/result.txt");
    ASSERT_TRUE(writeFile(work + "/result.txt", "older\n"));
    // The worker was started before output-url was set, so this also shows that parameters are
    // read for each message and not once at the start.
    send("/data/sample.csv");
    std::unique_ptr<QuorixTask> second = tickTask();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getClassificationUrl(), work + "/result.txt");
    // Even with a given output, the program writes into the message's own folder; quorix is taken
    // by the first message, hence quorix_1.
    EXPECT_EQ(second->getProducedFileUrl(), work + "/quorix_1/result_QUORIX_Details.txt");
    second->prepare();
    EXPECT_EQ(second->getError(), "Can't overwrite the file \"" + work + "/result.txt\": File exists");
    EXPECT_TRUE(second->getSubtasks().isEmpty());
}

// The default output is named after the reads file, and never after a name of
// dots alone, which would make a hidden file.
TEST_F(QuorixWorkerTest, DefaultOutputNameComesFromARealFileName) {
    // Only the last extension is cut: s.1.fastq gives s.1, while ..fq gives a lone dot, which is
    // dropped together with the joining underscore.
    const struct {
        const char *readsUrl, *output;
    } cases[] = {{"/data/s.1.fastq", "s.1_QUORIX_Details.txt"},
                 {"/x/..", "QUORIX_Details.txt"},
                 {"/x/.", "QUORIX_Details.txt"},
                 {"/data/..fq", "QUORIX_Details.txt"},
                 {"", "QUORIX_Details.txt"}};
    startWorker();
    QString folder = work + "/quorix";
    for (const auto &c : cases) {
        // The ensemble URL stays the same, so a name taken from it would show as
        // e_QUORIX_Details.txt.
        send("/data/e.csv", c.readsUrl);
        std::unique_ptr<QuorixTask> task = tickTask();
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getClassificationUrl(), folder + "/" + c.output) << c.readsUrl;
        EXPECT_FALSE(QFileInfo(task->getProducedFileUrl()).fileName().startsWith('.')) << c.readsUrl;
        // Sets the folder expected in the next pass: index 0 gives quorix_1, index 1 gives
        // quorix_2. The loop must bind `c` by reference, since the index comes from its address.
        folder = work + "/quorix_" + QString::number(&c - cases + 1);  // one folder per message
    }
}

TEST_F(QuorixWorkerTest, EmptyUrlGivesAFailTask) {
    startWorker();
    send(QString());
    // `tick()` is called directly because the task expected here is not a `QuorixTask`; the test
    // owns the returned pointer.
    std::unique_ptr<Task> task(worker->tick());
    ASSERT_TRUE(task);
    EXPECT_EQ(qobject_cast<QuorixTask *>(task.get()), nullptr);
    EXPECT_EQ(task->getError(), "Empty input file URL in the message");
    // The bad message is consumed, so it is not met again on the next tick.
    EXPECT_EQ(in->hasMessage(), 0);
}

TEST_F(QuorixWorkerTest, FinishedTaskSendsItsResultAndCounts) {
    const QString ensemble = work + "/e.csv";
    // Only b ends as taxon 0. Reads c, where the tools disagree, and d, where one tool gave 0,
    // still count as classified, which makes 3 of 4.
    ASSERT_TRUE(writeFile(ensemble, "a,562,562\nb,0,0\nc,620,623\nd,0,1423\n"));
    startWorker();
    send(ensemble, ensemble);
    std::unique_ptr<QuorixTask> task = tickTask();
    ASSERT_TRUE(task);
    AppContext::getTaskScheduler()->runTaskAndWait(task.get());
    ASSERT_FALSE(task->hasError()) << task->getError().toStdString();
    ASSERT_EQ(sink->hasMessage(), 1);
    // Taking the message empties the sink, so the later check for 0 messages concerns the failed
    // task alone.
    const Result result = sink->get().getData().toMap().value("tax-data").value<Result>();
    EXPECT_EQ(result, task->getClassification());
    EXPECT_EQ(result.size(), 4);
    EXPECT_EQ(result.value("b"), 0u);
    EXPECT_EQ(context->getMonitor()->getOutputFiles().size(), 1);
    EXPECT_EQ(context->getMonitor()->getOutputFiles()[0].url, work + "/quorix/e_QUORIX_Details.txt");
    ASSERT_EQ(context->getMonitor()->getNotifications().size(), 1);
    EXPECT_EQ(context->getMonitor()->getNotifications()[0].message, "There were 4 input reads, 3 reads were classified.");

    // a failed task sends and reports nothing
    send(work + "/none.csv");
    std::unique_ptr<QuorixTask> failing = tickTask();
    ASSERT_TRUE(failing);
    AppContext::getTaskScheduler()->runTaskAndWait(failing.get());
    EXPECT_TRUE(failing->hasError());
    EXPECT_EQ(sink->hasMessage(), 0);
    // The monitor keeps the entries of the first task, so an unchanged 1 means that the failed one
    // added nothing.
    EXPECT_EQ(context->getMonitor()->getOutputFiles().size(), 1);
    EXPECT_EQ(context->getMonitor()->getNotifications().size(), 1);
}
