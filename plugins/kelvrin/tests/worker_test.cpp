// The kraken-classify worker driven directly: messages in, tasks out,
// results on the output port and in the monitor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

#include <zq/AppContext.h>
#include <zq/Log.h>
#include <zq/Workflow.h>

#include "KelvrinPlugin.h"
#include "KrakenClassifyTask.h"
#include "KrakenClassifyWorker.h"
#include "TaxonomySupport.h"
#include "WorkerHarness.h"

using namespace Zq;
using namespace Zq::Workflow;
using Zq::LocalWorkflow::KrakenClassifyWorker;
using Zq::LocalWorkflow::TaxonomyClassificationResult;

namespace {

class KrakenWorker : public zq_test::WorkerTest<KelvrinPlugin, KrakenClassifyWorker, KrakenClassifyTask> {
protected:
    // A fatal failure inside a helper returns from the helper alone. The macro makes SetUp return
    // as well, and gtest then skips the test body instead of running it on a half-built worker.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWorkerTest("kraken-classify", "k1", "k0")); }
};

}  // namespace

// tick() gives no task in both halves, so the null result alone does not tell waiting from
// finished. Before setEnded() the worker must stay open; the tick after it is what marks the
// worker done and ends the output.
TEST_F(KrakenWorker, IdleUntilTheInputEnds) {
    startWorker();
    EXPECT_EQ(worker->tick(), nullptr);
    EXPECT_FALSE(worker->isDone());
    EXPECT_FALSE(out->isEnded());
    EXPECT_FALSE(worker->isReadyToRun());
    EXPECT_FALSE(worker->dataFinished());
    producer->setEnded();
    EXPECT_TRUE(worker->dataFinished());
    EXPECT_EQ(worker->tick(), nullptr);
    EXPECT_TRUE(worker->isDone());
    EXPECT_TRUE(out->isEnded());
}

TEST_F(KrakenWorker, MissingPortIsLoggedAndTheWorkerStops) {
    QStringList logged;
    // The listener holds a reference to the local list, so it must be removed before the test
    // returns, or a later log message would write to a dead object.
    const int id = LogServer::addListener([&logged](const LogMessage &m) {
        if (m.category == "Core Services" && m.level == LogLevel_ERROR) logged << m.text;
    });
    KrakenClassifyWorker lonely(actor.get());
    lonely.setContext(context.get());
    // Just the output port is added, so init() finds no "in" port and logs the error that the
    // listener collects.
    lonely.addCommunication("out", out);
    lonely.init();
    LogServer::removeListener(id);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("Trying to recover from error: Port with id 'in' is NULL at src/KrakenClassifyWorker:"))
        << logged[0].toStdString();
    EXPECT_EQ(lonely.tick(), nullptr);
    EXPECT_TRUE(lonely.isDone());
}

// Sends one pair and compares the complete argument list in order, so an extra argument, for
// instance one for the disabled preload, would fail the test too.
TEST_F(KrakenWorker, SettingsFromAttributesAndPairedMessage) {
    actor->setParameter("input-data", "paired-end");
    actor->setParameter("database", "/db/kraken");
    actor->setParameter("quick-operation", true);
    actor->setParameter("min-hits", 3);
    actor->setParameter("threads", 4);
    actor->setParameter("preload", false);
    startWorker();
    sendReads("/reads/sample_1.fq", "/reads/sample_2.fq", "/reads/sample_1.fq");
    EXPECT_TRUE(worker->isReadyToRun());
    std::unique_ptr<KrakenClassifyTask> task(tickTask());
    ASSERT_TRUE(task);
    // Making the task uses up the message, so one message cannot give two tasks.
    EXPECT_EQ(in->hasMessage(), 0);
    // For a pair the mate number is dropped from the name: sample_1.fq gives
    // sample_Kraken_classification.txt, while the single-end test below keeps s1 from s1.fastq.
    const QString output = work.path() + "/Kraken/sample_Kraken_classification.txt";
    EXPECT_EQ(task->getClassificationUrl(), output);
    EXPECT_EQ(task->getArguments(), QStringList({"--db", "/db/kraken", "--threads", "4", "--quick", "--min-hits", "3", "--output",
                                                 output, "--paired", "--check-names", "/reads/sample_1.fq",
                                                 "/reads/sample_2.fq"}));
    EXPECT_EQ(task->getListeners().size(), 1);
    EXPECT_FALSE(task->hasError());
}

// The input-data attribute is left at its default here. The message still carries a second URL,
// which shows that the attribute, not the content of the message, decides about pairing.
TEST_F(KrakenWorker, SingleEndIgnoresTheSecondUrl) {
    actor->setParameter("database", "/db/kraken");
    startWorker();
    std::unique_ptr<KrakenClassifyTask> task(taskFor("/reads/s1.fastq", "/reads/other.fastq", "/reads/s1.fastq"));
    ASSERT_TRUE(task);
    const QStringList args = task->getArguments();
    EXPECT_FALSE(args.contains("--paired"));
    EXPECT_FALSE(args.contains("/reads/other.fastq"));
    EXPECT_EQ(args.last(), "/reads/s1.fastq");
    EXPECT_EQ(task->getClassificationUrl(), work.path() + "/Kraken/s1_Kraken_classification.txt");
}

TEST_F(KrakenWorker, OutputNamesAreRolledNeverOverwritten) {
    actor->setParameter("database", "/db/kraken");
    const QString given = work.path() + "/given.txt";
    // Opening the temporary QFile for writing creates an empty file, which is closed at the end of
    // the statement. That is enough to occupy the name and force given_1.txt.
    QFile(given).open(QIODevice::WriteOnly);
    actor->setParameter("output-url", given);
    startWorker();
    std::unique_ptr<KrakenClassifyTask> task(taskFor("/reads/a.fq"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getClassificationUrl(), work.path() + "/given_1.txt");
    // the Kraken folder is made for every message, also with a given output file
    EXPECT_TRUE(QFileInfo(work.path() + "/Kraken").isDir());

    // The attribute is changed while the worker runs and takes effect with the next message. That
    // message names no source file, so the output name has no sample part, and since the first
    // message already made Kraken, the folder becomes Kraken_1.
    actor->setParameter("output-url", QString());
    std::unique_ptr<KrakenClassifyTask> second(taskFor("/reads/a.fq"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getClassificationUrl(), work.path() + "/Kraken_1/Kraken_classification.txt");
}

// A given name at which another user's link stands is refused, not passed
// over: the message fails naming the link and its owner, and nothing is
// made at the link's target.
TEST_F(KrakenWorker, AnotherUsersLinkAtTheGivenNameFailsTheMessage) {
    // Changing the owner of a link to another user needs root, so other users skip the test rather
    // than fail it.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    const QString given = work.path() + "/given.txt";
    ASSERT_TRUE(QFile::link(work.path() + "/elsewhere", given));
    // lchown() changes the link itself. A plain chown() would follow it to "elsewhere", which does
    // not exist, and fail.
    ASSERT_EQ(lchown(QFile::encodeName(given).constData(), 4242, 4242), 0);
    actor->setParameter("database", "/db/kraken");
    actor->setParameter("output-url", given);
    startWorker();
    sendReads("/reads/a.fq");
    std::unique_ptr<Task> task(worker->tick());
    ASSERT_TRUE(task);
    // The worker answers with a task of another type that just carries the error, so the failure
    // reaches the workflow as a failed task and not as a null pointer.
    EXPECT_EQ(qobject_cast<KrakenClassifyTask *>(task.get()), nullptr);
    EXPECT_EQ(task->getError(), "Error opening file for writing: '" + given + "': a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through");
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/elsewhere"));
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/given_1.txt"));
}

TEST_F(KrakenWorker, FolderFailureGivesFailTaskAndTakesTheMessage) {
    // A regular file stands where a parent folder is needed. Creating a folder beneath it fails
    // even for root, which missing write permission would not ensure.
    const QString file = work.path() + "/plain-file";
    QFile(file).open(QIODevice::WriteOnly);
    connectBuses(file + "/work");
    actor->setParameter("database", "/db/kraken");
    startWorker();
    // a name of this test's own, so that a file the worker took anywhere shows
    const QString sample = QFileInfo(work.path()).fileName();
    sendReads("/reads/" + sample + ".fq", QString(), "/reads/" + sample + ".fq");
    std::unique_ptr<Task> task(worker->tick());
    ASSERT_TRUE(task);
    EXPECT_EQ(qobject_cast<KrakenClassifyTask *>(task.get()), nullptr);
    EXPECT_TRUE(task->getError().startsWith("Can not create a folder: ")) << task->getError().toStdString();
    EXPECT_EQ(in->hasMessage(), 0);
    // no output name is taken without its folder (once it went to "/")
    const QString stray = "/" + sample + "_Kraken_classification.txt";
    EXPECT_FALSE(QFileInfo::exists(stray));
    // Reached even when the expectation above fails, so that a failing run leaves nothing in the
    // root folder; with no such file the call does nothing.
    QFile::remove(stray);
}

TEST_F(KrakenWorker, FinishedTaskSendsItsResultAndCounts) {
    actor->setParameter("database", "/db/kraken");
    actor->setParameter("output-url", work.path() + "/result.txt");
    startWorker();
    std::unique_ptr<KrakenClassifyTask> task(taskFor("/reads/a.fq"));
    ASSERT_TRUE(task);
    // the name is taken for kraken, which writes over the empty file
    EXPECT_EQ(task->getClassificationUrl(), work.path() + "/result.txt");
    EXPECT_EQ(QFileInfo(task->getClassificationUrl()).size(), 0);
    // QFile::copy() does not overwrite, so the empty reserved file has to go before the prepared
    // kraken output can take its name.
    ASSERT_TRUE(QFile::remove(task->getClassificationUrl()));
    ASSERT_TRUE(QFile::copy(QString(KELVRIN_TEST_DATA) + "/kraken/good.5", task->getClassificationUrl()));
    // run() is called directly, without starting kraken, and has to succeed before the state
    // changes. Setting State_Finished is then what makes the worker send the result and report the
    // counts.
    task->run();
    ASSERT_FALSE(task->hasError());
    task->setState(Task::State_Finished);

    ASSERT_EQ(sink->hasMessage(), 1);
    const Message m = sink->get();
    const auto result = m.getData().toMap().value("tax-data").value<TaxonomyClassificationResult>();
    // The table holds 10 reads although the notification below counts 7 as classified, so the 3
    // unclassified reads have entries too.
    EXPECT_EQ(result.size(), 10);
    EXPECT_EQ(result.value("r10"), 1u);
    const WorkflowMonitor *monitor = context->getMonitor();
    ASSERT_EQ(monitor->getOutputFiles().size(), 1);
    EXPECT_EQ(monitor->getOutputFiles()[0].url, work.path() + "/result.txt");
    EXPECT_EQ(monitor->getOutputFiles()[0].actor, "k1");
    ASSERT_EQ(monitor->getNotifications().size(), 1);
    EXPECT_EQ(monitor->getNotifications()[0].message, "There were 10 input reads, 7 reads were classified.");
    EXPECT_EQ(monitor->getNotifications()[0].type, WorkflowNotification::Zq_INFO);
    EXPECT_EQ(monitor->getNotifications()[0].actorId, "k1");
}

TEST_F(KrakenWorker, FailedOrCancelledTaskSendsNothing) {
    actor->setParameter("database", "/db/kraken");
    startWorker();
    // Variant 0 ends with an error and variant 1 is cancelled, yet both reach State_Finished. The
    // state alone is therefore no sign of success, and the worker must look at the error and the
    // cancel flag as well.
    for (int variant = 0; variant < 2; ++variant) {
        std::unique_ptr<KrakenClassifyTask> task(taskFor("/reads/a.fq"));
        ASSERT_TRUE(task);
        if (variant == 0) {
            task->setError("kraken tool exited with code 2");
        } else {
            task->cancel();
        }
        task->setState(Task::State_Finished);
    }
    EXPECT_EQ(sink->hasMessage(), 0);
    EXPECT_TRUE(context->getMonitor()->getOutputFiles().isEmpty());
    EXPECT_TRUE(context->getMonitor()->getNotifications().isEmpty());
}
