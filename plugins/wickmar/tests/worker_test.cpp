// The clark-classify worker driven directly: messages in, tasks out,
// results on the output port and in the monitor.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

#include <zq/AppContext.h>
#include <zq/Workflow.h>

#include "ClarkClassifyTask.h"
#include "ClarkClassifyWorker.h"
#include "LogCatcher.h"
#include "TestSupport.h"
#include "WickmarPlugin.h"
#include "WorkerHarness.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace wickmar_test;
using Zq::LocalWorkflow::ClarkClassifyTask;
using Zq::LocalWorkflow::ClarkClassifyWorker;

namespace {

// Drives one clark-classify worker without the runner. A test sets attributes on the actor, and
// startWorker turns them into the worker's settings, so a changed attribute needs another
// startWorker call. Messages with read files then go in, and each tick gives a task whose
// arguments and report path can be inspected. When a task reaches the finished state, the worker
// passes its parsed result to the sink and its counts to the monitor. The tests write the report
// by hand where one is needed, so CLARK itself is not needed.
class ClarkWorker : public zq_test::WorkerTest<WickmarPlugin, ClarkClassifyWorker, ClarkClassifyTask> {
protected:
    void SetUp() override {
        // Stops the set-up if the harness could not start, before the actor is used on the next
        // line.
        ASSERT_NO_FATAL_FAILURE(startWorkerTest("clark-classify", "c1", "c0"));
        actor->setParameter("database", "/db/clark");
    }
    QStringList argumentsOf(ClarkClassifyTask &task) { return task.getArguments(); }
};

}  // namespace

TEST_F(ClarkWorker, SettingsFromAttributes) {
    // Given with a capital letter on purpose: the settings must hold the lower-case form.
    actor->setParameter("tool-variant", "Default");
    actor->setParameter("k-length", 27);
    actor->setParameter("factor", 3);
    actor->setParameter("gap", 9);
    actor->setParameter("k-min-freq", 2);
    actor->setParameter("threads", 3);
    actor->setParameter("preload", true);
    actor->setParameter("mode", 0);
    actor->setParameter("extend-out", true);
    startWorker();
    const LocalWorkflow::ClarkClassifySettings &s = worker->getSettings();
    EXPECT_EQ(s.tool, "default");
    EXPECT_EQ(s.databaseUrl, "/db/clark");
    EXPECT_EQ(s.kmerLength, 27);
    EXPECT_EQ(s.factor, 3);
    EXPECT_EQ(s.gap, 4);  // not read for the default variant
    EXPECT_EQ(s.minFreqTarget, 2);
    EXPECT_EQ(s.numberOfThreads, 3);
    EXPECT_TRUE(s.preloadDatabase);
    EXPECT_EQ(s.mode, 0);
    EXPECT_TRUE(s.extendedOutput);
    EXPECT_FALSE(worker->hasErrors());
}

TEST_F(ClarkWorker, ModeOutsideZeroToThreeIsAWorkerError) {
    // 3 is the highest accepted mode. It comes first, so an error left over from a rejected mode
    // could not spoil its check.
    for (int mode : {3, 5, -1}) {
        actor->setParameter("mode", mode);
        startWorker();
        EXPECT_EQ(worker->hasErrors(), mode != 3) << mode;
    }
}

TEST_F(ClarkWorker, ResultFileNames) {
    startWorker();
    std::unique_ptr<ClarkClassifyTask> first(taskFor("/reads/sample_1.fq", "/reads/sample_2.fq", "/reads/sample_1.fq"));
    ASSERT_TRUE(first);
    // The file name comes from the metadata: "/reads/sample_1.fq" gives "sample_1". Single-end
    // input keeps the "_1".
    EXPECT_EQ(first->getReportUrl(), work.path() + "/CLARK/sample_1_CLARK_classification.csv");
    // Skips the first six arguments and compares the two that name the input.
    EXPECT_EQ(argumentsOf(*first).mid(6, 2), QStringList({"-O", "/reads/sample_1.fq"}));  // single-end: mate ignored

    std::unique_ptr<ClarkClassifyTask> second(taskFor("/reads/other.fq"));  // no file metadata
    ASSERT_TRUE(second);
    // Without metadata the name falls back to a fixed one, and the second message gets its own
    // numbered folder, so results of different messages do not collide.
    EXPECT_EQ(second->getReportUrl(), work.path() + "/CLARK_1/CLARK_classification.txt.csv");

    // Occupies the name that "given" turns into once ".csv" is added, which forces the worker on
    // to "given_1.csv".
    const QString given = work.path() + "/given.csv";
    ASSERT_TRUE(writeFile(given, "taken"));
    actor->setParameter("output-url", work.path() + "/given");
    startWorker();
    std::unique_ptr<ClarkClassifyTask> third(taskFor("/reads/x.fq"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->getReportUrl(), work.path() + "/given_1.csv");
    EXPECT_TRUE(QFileInfo(work.path() + "/CLARK_2").isDir());  // made for every message
}

// A given name at which another user's link stands is refused, not passed
// over: the message fails naming the link (with CLARK's ".csv") and its owner.
TEST_F(ClarkWorker, AnotherUsersLinkAtTheGivenNameFailsTheMessage) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    const QString link = work.path() + "/given.csv";
    // The link's target does not exist. Writing through the link would create it, and the check at
    // the end of the test would notice.
    ASSERT_TRUE(QFile::link(work.path() + "/elsewhere", link));
    // lchown changes the owner of the link itself; chown would follow it and fail on the absent
    // target.
    ASSERT_EQ(lchown(QFile::encodeName(link).constData(), 4242, 4242), 0);
    actor->setParameter("output-url", work.path() + "/given");
    startWorker();
    sendReads("/reads/a.fq");
    // Taken as a plain Task, because a refused message gives a task that carries the error and is
    // not a ClarkClassifyTask.
    std::unique_ptr<Task> task(worker->tick());
    ASSERT_TRUE(task);
    EXPECT_EQ(qobject_cast<ClarkClassifyTask *>(task.get()), nullptr);
    EXPECT_EQ(task->getError(), "Error opening file for writing: '" + link + "': a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through");
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/elsewhere"));
    // The worker must not step aside to the next free name here, as it does for an ordinary file
    // that is in the way.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/given_1.csv"));
}

TEST_F(ClarkWorker, PairedReadsGoToTheTaskTogether) {
    actor->setParameter("sequencing-reads", "paired-end");
    startWorker();
    std::unique_ptr<ClarkClassifyTask> task(taskFor("/reads/s_1.fq", "/reads/s_2.fq", "/reads/s_1.fq"));
    ASSERT_TRUE(task);
    // For pairs the mate number is dropped from the name: "s_1.fq" gives "s", while single-end
    // input would keep "s_1".
    EXPECT_EQ(task->getReportUrl(), work.path() + "/CLARK/s_CLARK_classification.csv");
    EXPECT_EQ(argumentsOf(*task).mid(6, 3), QStringList({"-P", "/reads/s_1.fq", "/reads/s_2.fq"}));
    std::unique_ptr<ClarkClassifyTask> lone(taskFor("/reads/t_1.fq", ""));  // no second file: CLARK runs on the first alone
    ASSERT_TRUE(lone);
    EXPECT_EQ(argumentsOf(*lone).mid(6, 2), QStringList({"-O", "/reads/t_1.fq"}));
}

TEST_F(ClarkWorker, FinishedTaskSendsItsResultAndCounts) {
    actor->setParameter("output-url", work.path() + "/r.csv");
    startWorker();
    // Queues one message more than taskFor needs, so that tickTask still finds one waiting further
    // down.
    sendReads("/reads/a.fq");
    std::unique_ptr<ClarkClassifyTask> failed(taskFor("/reads/b.fq"));
    ASSERT_TRUE(failed);
    // The error has to be in place before the state changes, since the worker reacts to the
    // finished state.
    failed->setError("CLARK tool exited with code 1");
    failed->setState(Task::State_Finished);
    EXPECT_EQ(sink->hasMessage(), 0);  // a failed task sends nothing

    std::unique_ptr<ClarkClassifyTask> task(tickTask());
    ASSERT_TRUE(task);
    // Puts the report where the task expects it, so that run() has something to parse. "NA" counts
    // as unclassified: of the three reads r1 and r3 have a taxon, which gives the 2 in the message
    // below.
    ASSERT_TRUE(writeFile(task->getReportUrl(), "Object_ID,Length,Assignment\nr1,1,562\nr2,1,NA\nr3,1,9606\n"));
    task->run();
    ASSERT_FALSE(task->hasError());
    task->setState(Task::State_Finished);
    ASSERT_EQ(sink->hasMessage(), 1);
    const auto sent = sink->get().getData().toMap().value("tax-data").value<LocalWorkflow::TaxonomyClassificationResult>();
    EXPECT_EQ(sent, task->getParsedReport());
    EXPECT_EQ(sent.size(), 3);
    const WorkflowMonitor *monitor = context->getMonitor();
    // One file and one notification after two finished tasks: the failed one reported neither.
    ASSERT_EQ(monitor->getOutputFiles().size(), 1);
    EXPECT_EQ(monitor->getOutputFiles()[0].url, task->getReportUrl());
    ASSERT_EQ(monitor->getNotifications().size(), 1);
    EXPECT_EQ(monitor->getNotifications()[0].message, "There were 3 input reads, 2 reads were classified.");
}

TEST_F(ClarkWorker, DoneWhenTheInputEnds) {
    // Has to exist before the input ends, or the message would be logged unseen.
    zq_test::LogCatcher log(LogLevel_INFO);
    expectIdleUntilTheInputEnds();
    EXPECT_EQ(log.count("CLARK worker is done as input has ended"), 1);
}
