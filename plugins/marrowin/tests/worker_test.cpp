// The metaphlan2-classify worker driven directly: messages in, settings and
// tasks out, output files on the monitor.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>
#include <vector>

#include <zq/AppContext.h>
#include <zq/Workflow.h>
#include <zq/WorkflowRunner.h>

#include "LogCatcher.h"
#include "MarrowinPlugin.h"
#include "Metaphlan2ClassifyTask.h"
#include "Metaphlan2Worker.h"
#include "TestSupport.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace marrowin_test;
using Zq::LocalWorkflow::Metaphlan2Worker;

namespace {

// A read-urls element feeds the worker's input port.
class Metaphlan2WorkerTest : public zq_test::PluginTest<MarrowinPlugin> {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which copes with the pointers
    // that are still null. The plugin and the standard elements are registered first because both
    // prototypes are looked up in the registry right after.
    void SetUp() override {
        startPlugin();
        registerStandardElements();
        ActorPrototypeRegistry *protos = WorkflowEnv::getProtoRegistry();
        ASSERT_NE(protos->getProto("metaphlan2-classify"), nullptr);
        actor.reset(protos->getProto("metaphlan2-classify")->createInstance("m1"));
        source.reset(protos->getProto("read-urls")->createInstance("src"));
        actor->setParameter("database", "/db/mpa");
        ExternalToolRegistry *tools = AppContext::getExternalToolRegistry();
        // The settings carry the folder of each tool, not its program: this path must come out as
        // /opt/bowtie2 and the next one as /opt/python.
        tools->getById("TLKIT_BOWTIE2")->setPath("/opt/bowtie2/bowtie2-align-s");
        tools->getById("BIO")->setPath("/opt/python/python2");
        context.reset(new WorkflowContext(work.path()));
        producer.reset(new IntegralBus(source->getPort("out"), context.get()));
        in.reset(new IntegralBus(actor->getPort("in"), context.get()));
        // Whatever a test puts into the producer arrives on the worker's input bus, so no
        // read-urls worker has to run.
        producer->addConsumer(in.get(), {});
    }
    // Objects go before the ones they hold raw pointers to: the worker first, then the buses, then
    // the context, the actors last. SettingsFromTheMessageAndTheAttributes calls this by hand and
    // gtest calls it again afterwards; resetting a pointer that is already null does nothing.
    void TearDown() override {
        worker.reset();
        producer.reset();
        in.reset();
        context.reset();
        actor.reset();
        source.reset();
        PluginTest::TearDown();
    }
    // Replaces an earlier worker but keeps the actor, context and input bus, so a test may start
    // several workers in turn on the same port. The bus must be added before init(), which logs an
    // error when there is no port "in".
    void startWorker() {
        worker.reset(new Metaphlan2Worker(actor.get()));
        worker->setContext(context.get());
        worker->addCommunication("in", in.get());
        worker->init();
    }
    // The metadata goes into the context's storage before the message that refers to it by id.
    // Without url2 the second slot is still present in the data, holding a null string.
    void send(const QString &url1, const QString &url2 = QString()) {
        MessageMetadata md(url1, "Dataset 1");
        context->getMetadataStorage().put(md);
        QVariantMap data;
        data["reads-url1"] = url1;
        data["reads-url2"] = url2;
        producer->put(Message(producer->getBusType(), data, md.getId()));
    }
    // Takes one message and returns its settings without making a task. A caller that passes no
    // error pointer expects success, so an error then fails the test instead of going unnoticed.
    Metaphlan2TaskSettings nextSettings(QString *error = nullptr) {
        ZqOpStatusImpl os;
        const Metaphlan2TaskSettings s = worker->getSettings(os);
        if (error != nullptr) {
            *error = os.getError();
        } else {
            EXPECT_FALSE(os.hasError()) << os.getError().toStdString();
        }
        return s;
    }
    // The next tick's task, or its FailTask's error.
    std::unique_ptr<Task> tick() { return std::unique_ptr<Task>(worker->tick()); }

    // Declared first and so destroyed last: the context, the buses and the worker are gone before
    // the folder is deleted.
    QTemporaryDir work;
    std::unique_ptr<Actor> actor, source;
    std::unique_ptr<WorkflowContext> context;
    std::unique_ptr<IntegralBus> producer, in;
    std::unique_ptr<Metaphlan2Worker> worker;
};

}  // namespace

TEST_F(Metaphlan2WorkerTest, SettingsFromTheMessageAndTheAttributes) {
    actor->setParameter("threads", 3);
    actor->setParameter("analysis-type", "marker-ab-table");
    actor->setParameter("tax-level", "g");
    actor->setParameter("normalize-by-size", "normalize");
    // Zero is a value of its own here: it must arrive as 0 and not be taken for an unset
    // threshold.
    actor->setParameter("presence-threshold", 0);
    startWorker();
    send("/reads/S.fq", "/reads/S_2.fq");  // single-end: the second slot is ignored
    const Metaphlan2TaskSettings s = nextSettings();
    EXPECT_FALSE(s.pairedReads);
    EXPECT_EQ(s.readsUrl, "/reads/S.fq");
    EXPECT_TRUE(s.pairedReadsUrl.isEmpty());
    EXPECT_EQ(s.databaseUrl, "/db/mpa");
    EXPECT_EQ(s.threadsNumber, 3);
    EXPECT_EQ(s.analysisType, "marker-ab-table");
    EXPECT_EQ(s.taxLevel, "g");
    EXPECT_TRUE(s.normalizeBySize);
    EXPECT_EQ(s.presenceThreshold, 0);
    EXPECT_EQ(s.bowtie2ToolFolder, "/opt/bowtie2");
    EXPECT_EQ(s.pythonToolFolder, "/opt/python");
    EXPECT_TRUE(QFileInfo(s.tmpDir).isDir()) << s.tmpDir.toStdString();
    EXPECT_TRUE(QFileInfo(s.tmpDir).fileName().startsWith("MetaPhlAn2")) << s.tmpDir.toStdString();
    const QString tmpDir = s.tmpDir;

    // The worker is already running, so this checks that the attributes are read for each message
    // and not once at init().
    actor->setParameter("input-data", "paired-end");
    actor->setParameter("normalize-by-size", "skip");
    send("/reads/P_1.fq", "/reads/P_2.fq");
    const Metaphlan2TaskSettings p = nextSettings();
    EXPECT_TRUE(p.pairedReads);
    EXPECT_EQ(p.pairedReadsUrl, "/reads/P_2.fq");
    EXPECT_FALSE(p.normalizeBySize);
    // Each message gets its own temporary folder, so two tasks of one worker do not share scratch
    // files.
    EXPECT_NE(p.tmpDir, tmpDir);

    TearDown();  // the workbench removes the process's temporary folders
    EXPECT_FALSE(QFileInfo::exists(tmpDir));
}

// The output names come from the reads file's name without its extension: S.fq gives
// S_bowtie2out.txt and S_profile.txt in two subfolders of MetaPhlAn2.
TEST_F(Metaphlan2WorkerTest, DefaultOutputFilesAreRolledPerMessage) {
    startWorker();
    const QString w = work.path();
    send("/reads/S.fq");
    const Metaphlan2TaskSettings first = nextSettings();
    EXPECT_EQ(first.bowtie2OutputUrl, w + "/MetaPhlAn2/bowtie2out/S_bowtie2out.txt");
    EXPECT_EQ(first.outputUrl, w + "/MetaPhlAn2/profiles/S_profile.txt");
    // Both folders exist as soon as the settings are made, before any task has run.
    EXPECT_TRUE(QFileInfo(w + "/MetaPhlAn2/bowtie2out").isDir());
    EXPECT_TRUE(QFileInfo(w + "/MetaPhlAn2/profiles").isDir());

    // each message computes its folder anew: the first one is taken now
    actor->setParameter("input-data", "paired-end");
    send("/reads/P_1.fq", "/reads/P_2.fq");
    const Metaphlan2TaskSettings second = nextSettings();
    // The two mates P_1.fq and P_2.fq share the base name P. The rolled suffix goes on the top
    // folder, MetaPhlAn2_1, and the file names inside stay plain.
    EXPECT_EQ(second.bowtie2OutputUrl, w + "/MetaPhlAn2_1/bowtie2out/P_bowtie2out.txt");
    EXPECT_EQ(second.outputUrl, w + "/MetaPhlAn2_1/profiles/P_profile.txt");
}

TEST_F(Metaphlan2WorkerTest, GivenOutputFilesGetTheirFolderAndARolledName) {
    // Neither out nor out/new exists yet, so the worker has to create both levels.
    const QString given = work.path() + "/out/new/p.txt";
    actor->setParameter("output-url", given);
    actor->setParameter("bowtie2-output-url", work.path() + "/b.txt");
    // With b.txt present the given Bowtie2 name has to roll to b_1.txt.
    ASSERT_TRUE(writeFile(work.path() + "/b.txt", "taken"));
    startWorker();
    send("/reads/S.fq");
    const Metaphlan2TaskSettings s = nextSettings();
    EXPECT_TRUE(QFileInfo(work.path() + "/out/new").isDir());
    EXPECT_EQ(s.outputUrl, given);
    EXPECT_EQ(s.bowtie2OutputUrl, work.path() + "/b_1.txt");
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/MetaPhlAn2"));  // no default folder made
    // the profile's name is taken now, so that it is this user's file when
    // MetaPhlAn2 opens it; the Bowtie2 output is left to MetaPhlAn2, which
    // refuses one that exists
    EXPECT_TRUE(QFileInfo(given).isFile() && !QFileInfo(given).isSymLink());
    EXPECT_EQ(QFileInfo(given).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(s.bowtie2OutputUrl));
    // a name taken meanwhile (a link too) is rolled over
    ASSERT_TRUE(QFile::link(work.path() + "/elsewhere", work.path() + "/out/new/p_1.txt"));
    // The same output-url is used again: p.txt is the empty file reserved for the first message
    // and p_1.txt is the link, so the next free name is p_2.txt.
    send("/reads/S.fq");
    const Metaphlan2TaskSettings next = nextSettings();
    EXPECT_EQ(next.outputUrl, work.path() + "/out/new/p_2.txt");
    EXPECT_TRUE(QFileInfo(next.outputUrl).isFile());
    // The link points at nothing, so a plain existence check would call p_1.txt free. Opening it
    // for writing would then create its target, which must not appear.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/elsewhere"));
}

TEST_F(Metaphlan2WorkerTest, SettingsErrorsBecomeFailTasksAndTheWorkerGoesOn) {
    ASSERT_TRUE(writeFile(work.path() + "/file", "x"));
    // A regular file stands where a folder is needed, so creating the path fails for every user,
    // root included.
    const QString blocked = work.path() + "/file/sub/p.txt";
    const QString bowtie2Error = "Bowtie2 aligner isn't found";
    // another user's link at a given name (as root, which can give one)
    const QString link = work.path() + "/link.txt";
    const QString linkError = "Error opening file for writing: '" + link + "': a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through";
    // Only root can give a link to another user, so the two link cases are added for root alone.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_TRUE(QFile::link(work.path() + "/elsewhere", link));
        // lchown changes the link itself; chown would follow it to a target that does not exist.
        ASSERT_EQ(lchown(QFile::encodeName(link).constData(), 4242, 4242), 0);
    }
    const QString pythonError = "Python isn't found";
    ExternalToolRegistry *tools = AppContext::getExternalToolRegistry();
    // One bad setup and the exact error it must give. A null attribute leaves both output
    // attributes unset, so the default files are used and only the tool paths matter.
    struct Case {
        const char *attribute;
        QString bowtie2, python, error;
        QString value;  // of the attribute (empty: blocked)
    };
    // When both tools lack a path the Bowtie2 error is expected, which fixes the order of the two
    // checks.
    QList<Case> cases = {
        {"output-url", "/opt/b/bowtie2", "/opt/p/python", "Can't create a folder for the output file: " + blocked, ""},
        {"bowtie2-output-url", "/opt/b/bowtie2", "/opt/p/python", "Can't create a folder for the output file: " + blocked, ""},
        {nullptr, "", "/opt/p/python", bowtie2Error, ""},
        {nullptr, "", "", bowtie2Error, ""},
        {nullptr, "/opt/b/bowtie2", "", pythonError, ""},
    };
    // a given profile file reserved before a later error is not left
    const QString reserved = work.path() + "/reserved.txt";
    // The output file is fine here and only Python is missing, so the error comes after the
    // profile's name was reserved. The check after the loop wants that empty file gone again.
    cases << Case{"output-url", "/opt/b/bowtie2", "", pythonError, reserved};
    if (root) {
        cases << Case{"output-url", "/opt/b/bowtie2", "/opt/p/python", linkError, link}
              << Case{"bowtie2-output-url", "/opt/b/bowtie2", "/opt/p/python", linkError, link};
    }
    for (const auto &c : cases) {
        // Both attributes are cleared first, otherwise the bad value of one case would decide the
        // error of the next.
        actor->setParameter("output-url", QVariant());
        actor->setParameter("bowtie2-output-url", QVariant());
        if (c.attribute != nullptr) {
            actor->setParameter(c.attribute, c.value.isEmpty() ? blocked : c.value);
        }
        tools->getById("TLKIT_BOWTIE2")->setPath(c.bowtie2);
        tools->getById("BIO")->setPath(c.python);
        startWorker();
        send("/reads/S.fq");
        std::unique_ptr<Task> task = tick();
        ASSERT_NE(task, nullptr);
        // A failed cast shows that tick() gave a plain failing task and not a profiling task
        // carrying an error.
        EXPECT_EQ(qobject_cast<Metaphlan2ClassifyTask *>(task.get()), nullptr);
        EXPECT_EQ(task->getError(), c.error);
        // A message left on the bus would be taken by the next case's worker ahead of its own.
        EXPECT_EQ(in->hasMessage(), 0);  // the message is consumed
    }
    EXPECT_FALSE(QFileInfo::exists(reserved));
    // the next message with good settings gets its profiling task
    actor->setParameter("output-url", QVariant());
    actor->setParameter("bowtie2-output-url", QVariant());
    tools->getById("BIO")->setPath("/opt/p/python");
    // No new worker is started: the one that has just failed in the last case must handle this
    // message. The Bowtie2 path is still the valid one set by that case.
    send("/reads/S.fq");
    std::unique_ptr<Task> task = tick();
    auto *profiling = qobject_cast<Metaphlan2ClassifyTask *>(task.get());
    ASSERT_NE(profiling, nullptr) << task->getError().toStdString();
    EXPECT_FALSE(profiling->hasError());
    EXPECT_EQ(profiling->getListeners().size(), 1);
}

// Three messages give three tasks, one for each outcome: a tool error, both files written, and the
// profile missing. No tool is run; setting a task to finished by hand is enough to make the worker
// report its files.
TEST_F(Metaphlan2WorkerTest, FinishedTasksShowTheFilesThatExist) {
    zq_test::LogCatcher log(LogLevel_ERROR);
    startWorker();
    for (int i = 0; i < 3; ++i) {
        send("/reads/S.fq");
    }
    const WorkflowMonitor *monitor = context->getMonitor();
    std::unique_ptr<Task> failed = tick();
    // The error has to be set before the state, since the worker reacts to the change to finished.
    failed->setError("MetaPhlAn2 tool exited with code 1");
    failed->setState(Task::State_Finished);
    EXPECT_TRUE(monitor->getOutputFiles().isEmpty());

    std::unique_ptr<Task> task = tick();
    auto *profiling = qobject_cast<Metaphlan2ClassifyTask *>(task.get());
    ASSERT_NE(profiling, nullptr);
    // The test writes the files MetaPhlAn2 would have left, at the paths the worker chose for this
    // task.
    ASSERT_TRUE(writeFile(profiling->getBowtie2OutputUrl(), "r1\tm1\n"));
    ASSERT_TRUE(writeFile(profiling->getOutputUrl(), "#SampleID\tMetaphlan2_Analysis\n"));
    task->setState(Task::State_Finished);
    // The Bowtie2 output is listed before the profile, and the failed task has added nothing.
    ASSERT_EQ(monitor->getOutputFiles().size(), 2);
    EXPECT_EQ(monitor->getOutputFiles()[0].url, profiling->getBowtie2OutputUrl());
    EXPECT_EQ(monitor->getOutputFiles()[0].actor, "m1");
    EXPECT_EQ(monitor->getOutputFiles()[1].url, profiling->getOutputUrl());
    EXPECT_EQ(log.count("MetaPhlAn2 output file doesn't exist"), 0);

    std::unique_ptr<Task> noProfile = tick();
    auto *third = qobject_cast<Metaphlan2ClassifyTask *>(noProfile.get());
    ASSERT_NE(third, nullptr);
    // Only the Bowtie2 file is written this time, so the monitor's list grows from two to three
    // and a single error is logged, about the profile.
    ASSERT_TRUE(writeFile(third->getBowtie2OutputUrl(), "r1\tm1\n"));
    noProfile->setState(Task::State_Finished);
    ASSERT_EQ(monitor->getOutputFiles().size(), 3);
    EXPECT_EQ(monitor->getOutputFiles()[2].url, third->getBowtie2OutputUrl());
    EXPECT_EQ(log.count("MetaPhlAn2 output file doesn't exist"), 1);
    EXPECT_EQ(log.count("Bowtie2 output file doesn't exist"), 0);
}

TEST_F(Metaphlan2WorkerTest, MissingInputPortIsLoggedAndTheWorkerEnds) {
    zq_test::LogCatcher log(LogLevel_ERROR);
    // startWorker() is not used because it would add the port that has to be missing.
    worker.reset(new Metaphlan2Worker(actor.get()));
    worker->setContext(context.get());
    worker->init();
    const QStringList all = log.all();
    ASSERT_EQ(all.size(), 1);
    // Only the start is compared, so the text after the source file's name may change freely.
    EXPECT_TRUE(all[0].startsWith("Trying to recover from error: Port with id 'in' is nullptr at src/Metaphlan2Worker:"))
        << all[0].toStdString();
    // The worker gives no task and counts as done although the producer has never ended its
    // output.
    EXPECT_EQ(worker->tick(), nullptr);
    EXPECT_TRUE(worker->isDone());
}

// An empty input is not the end: tick() returns null both times, but the worker is done only once
// the producer has ended. A null task alone must not be read as finished.
TEST_F(Metaphlan2WorkerTest, DoneWhenTheInputEndsWithoutMessages) {
    startWorker();
    EXPECT_EQ(worker->tick(), nullptr);
    EXPECT_FALSE(worker->isDone());
    producer->setEnded();
    EXPECT_EQ(worker->tick(), nullptr);
    EXPECT_TRUE(worker->isDone());
}
