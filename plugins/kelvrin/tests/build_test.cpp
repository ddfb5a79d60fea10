// The Kraken database build: task settings checks, kraken-build command
// lines, the taxonomy preparation, and the kraken-build element and worker.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <zq/AppContext.h>
#include <zq/Workflow.h>

#include "KelvrinPlugin.h"
#include "KrakenBuildTask.h"
#include "KrakenBuildWorker.h"
#include "PluginTestSupport.h"

using namespace Zq;
using namespace Zq::Workflow;

namespace {

bool touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

class KrakenBuild : public zq_test::PluginTest<KelvrinPlugin> {
protected:
    // A workbench whose data folder holds a taxonomy folder with the given files.
    void SetUp() override { start({"nodes.dmp", "names.dmp", "merged.dmp"}); }
    void start(const QStringList &taxonomyFiles) {
        plugin.reset();
        wb.reset();
        QDir(temp.path() + "/data").removeRecursively();
        for (const QString &f : taxonomyFiles) {
            ASSERT_TRUE(touch(temp.path() + "/data/ngs_classification/taxonomy/" + f));
        }
        wb.reset(new Workbench(zq_test::unitOptions(true, temp.path() + "/data")));
        AppContext::getDataPathRegistry()->registerEntry(
            new ZqDataPath("taxonomy_data", temp.path() + "/data/ngs_classification/taxonomy"));
        plugin.reset(new KelvrinPlugin());
    }
    KrakenBuildTaskSettings build(int genomes = 3) {
        KrakenBuildTaskSettings s;
        s.newDatabaseUrl = temp.path() + "/new";
        for (int i = 0; i < genomes; ++i) {
            s.genomeUrls << QString("/g/%1.fa").arg(i);
        }
        return s;
    }

    QTemporaryDir temp;
};

}  // namespace

TEST_F(KrakenBuild, SettingsChecks) {
    const QString db = temp.path() + "/db";
    ASSERT_TRUE(QDir().mkpath(db));
    auto shrink = [&]() {
        KrakenBuildTaskSettings s;
        s.mode = KrakenBuildTaskSettings::SHRINK;
        s.inputDatabaseUrl = db;
        s.newDatabaseUrl = temp.path() + "/small";
        s.numberOfKmers = 100;
        return s;
    };
    const struct {
        std::function<void(KrakenBuildTaskSettings &)> change;
        bool shrinkMode;
        QString error;
    } cases[] = {
        {[](KrakenBuildTaskSettings &) {}, false, ""},
        {[](KrakenBuildTaskSettings &) {}, true, ""},
        {[](KrakenBuildTaskSettings &s) { s.mode = "Build"; }, false, "Unknown mode"},
        {[](KrakenBuildTaskSettings &s) { s.inputDatabaseUrl.clear(); }, true, "Input database URL is empty"},
        {[&](KrakenBuildTaskSettings &s) { s.inputDatabaseUrl = db + "/none"; }, true, "Input database doesn't exist"},
        {[](KrakenBuildTaskSettings &s) { s.newDatabaseUrl.clear(); }, false, "New database URL is empty"},
        {[](KrakenBuildTaskSettings &s) { s.genomeUrls.clear(); }, false, "Genomes URLs list to build database from is empty"},
        {[](KrakenBuildTaskSettings &s) { s.numberOfKmers = 0; }, true, "K-mers count to move to a new database cannot be less than 0"},
        {[](KrakenBuildTaskSettings &s) { s.numberOfKmers = 0; }, false, ""},
        {[](KrakenBuildTaskSettings &s) { s.kMerLength = 2; }, false, "K-mer length is out of boundaries: 2"},
        {[](KrakenBuildTaskSettings &s) { s.kMerLength = 32; }, false, "K-mer length is out of boundaries: 32"},
        {[](KrakenBuildTaskSettings &s) { s.kMerLength = 3, s.minimizerLength = 1; }, false, ""},
        {[](KrakenBuildTaskSettings &s) { s.minimizerLength = 0; }, false, "Minimizer length is out of boundaries: 0"},
        {[](KrakenBuildTaskSettings &s) { s.minimizerLength = 31; }, false, "Minimizer length is out of boundaries: 31"},
        {[](KrakenBuildTaskSettings &s) { s.minimizerLength = 30; }, false, ""},
        {[](KrakenBuildTaskSettings &s) { s.kMerLength = 15; }, false, "Minimizer length is not less than k-mer length"},
        {[](KrakenBuildTaskSettings &s) { s.maximumDatabaseSize = -1; }, false, "Maximum database size cannot be less than 0: -1"},
        {[](KrakenBuildTaskSettings &s) { s.shrinkBlockOffset = -1; }, true, "Shrink block offset cannot be less than 0: -1"},
        {[](KrakenBuildTaskSettings &s) { s.shrinkBlockOffset = 0; }, true, ""},
        {[](KrakenBuildTaskSettings &s) { s.jellyfishHashSize = -2; }, false, "Jellyfish hash size cannot be less than 0: -2"},
        {[](KrakenBuildTaskSettings &s) { s.threadsNumber = -1; }, false, "Threads number cannot be less than 0: -1"},
        {[](KrakenBuildTaskSettings &s) { s.threadsNumber = 0; }, false, ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        KrakenBuildTaskSettings s = c.shrinkMode ? shrink() : build();
        c.change(s);
        KrakenBuildTask task(s);
        EXPECT_EQ(task.getError(), c.error) << "case " << n++;
    }
    EXPECT_EQ(KrakenBuildTask(build()).getTaskName(), "Build Kraken database");
    EXPECT_EQ(KrakenBuildTask(shrink()).getTaskName(), "Shrink Kraken database");
    AppContext::getDataPathRegistry()->unregisterEntry("taxonomy_data");
    EXPECT_EQ(KrakenBuildTask(shrink()).getError(), "Taxonomy data are not set");
}

TEST_F(KrakenBuild, CommandLines) {
    KrakenBuildTaskSettings s = build();
    s.threadsNumber = 2;
    s.minimizerLength = 12;
    KrakenBuildTask plain(s);
    const QString db = s.newDatabaseUrl;
    EXPECT_EQ(plain.getAddToLibraryArguments("/g/-x.fa"), QStringList({"--add-to-library", "/g/-x.fa", "--db", db}));
    EXPECT_EQ(plain.getBuildArguments(),
              QStringList({"--build", "--db", db, "--threads", "2", "--kmer-len", "31", "--minimizer-len", "12"}));
    EXPECT_EQ(plain.getCleanArguments(), QStringList({"--clean", "--db", db}));
    const struct {
        int megabytes;
        const char *gigabytes;
    } sizes[] = {{1536, "1.5"}, {4096, "4"}, {512, "0.5"}, {2048, "2"}};
    for (const auto &c : sizes) {
        s.maximumDatabaseSize = c.megabytes;
        s.jellyfishHashSize = 2;
        s.workOnDisk = true;
        EXPECT_EQ(KrakenBuildTask(s).getBuildArguments().mid(9),
                  QStringList({"--jellyfish-hash-size", "2", "--max-db-size", c.gigabytes, "--work-on-disk"}));
    }
    KrakenBuildTaskSettings shrink;
    shrink.mode = KrakenBuildTaskSettings::SHRINK;
    shrink.inputDatabaseUrl = "/in";
    shrink.newDatabaseUrl = "/out";
    shrink.numberOfKmers = 500;
    shrink.shrinkBlockOffset = 3;
    EXPECT_EQ(KrakenBuildTask(shrink).getShrinkArguments(),
              QStringList({"--shrink", "500", "--db", "/in", "--new-db", "/out", "--threads", "1", "--kmer-len", "31",
                           "--minimizer-len", "15", "--shrink-block-offset", "3"}));
}

TEST_F(KrakenBuild, BuildStepsCopyTheTaxonomyThenRunKrakenBuild) {
    for (bool clean : {true, false}) {
        KrakenBuildTaskSettings s = build();
        s.clean = clean;
        s.newDatabaseUrl = temp.path() + (clean ? "/clean" : "/kept");
        KrakenBuildTask task(s);
        task.prepare();
        ASSERT_FALSE(task.hasError()) << task.getError().toStdString();
        ASSERT_EQ(task.getSubtasks().size(), 1);
        auto *sequence = qobject_cast<SequentialMultiTask *>(task.getSubtasks()[0].data());
        ASSERT_NE(sequence, nullptr);
        QStringList steps;
        for (Task *t : sequence->getTasks()) {
            if (auto *copy = qobject_cast<CopyFileTask *>(t)) {
                steps << "copy " + QFileInfo(copy->getTargetFilePath()).fileName();
            } else if (auto *run = qobject_cast<ExternalToolRunTask *>(t)) {
                steps << run->getToolId() + " " + run->getArguments().first();
            }
        }
        QStringList expected = {"copy names.dmp", "copy nodes.dmp"};
        for (int i = 0; i < 3; ++i) {
            expected << "TLKIT_KRAKEN_BUILD --add-to-library";
        }
        expected << "TLKIT_KRAKEN_BUILD --build";
        if (clean) {
            expected << "TLKIT_KRAKEN_BUILD --clean";
        }
        EXPECT_EQ(steps, expected);
        // every other taxonomy file is linked at once
        EXPECT_TRUE(QFileInfo(s.newDatabaseUrl + "/taxonomy/merged.dmp").isSymLink());
    }
}

TEST_F(KrakenBuild, ALinkThatCannotBeMadeStopsBeforeAnyStep) {
    KrakenBuildTaskSettings s = build();
    ASSERT_TRUE(touch(s.newDatabaseUrl + "/taxonomy/merged.dmp"));  // left by an earlier build
    KrakenBuildTask task(s);
    task.prepare();
    EXPECT_EQ(task.getError(),
              "Can't create a symbolic link to the taxonomy file: " + temp.path() + "/data/ngs_classification/taxonomy/merged.dmp");
    EXPECT_TRUE(task.getSubtasks().isEmpty());
}

TEST_F(KrakenBuild, ShrinkIsOneRunWithoutTaxonomy) {
    KrakenBuildTaskSettings s;
    s.mode = KrakenBuildTaskSettings::SHRINK;
    s.inputDatabaseUrl = temp.path();
    s.newDatabaseUrl = temp.path() + "/small";
    s.numberOfKmers = 10;
    KrakenBuildTask task(s);
    task.prepare();
    ASSERT_EQ(task.getSubtasks().size(), 1);
    auto *sequence = qobject_cast<SequentialMultiTask *>(task.getSubtasks()[0].data());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getTasks().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(s.newDatabaseUrl + "/taxonomy"));
}

TEST_F(KrakenBuild, WorkerSettingsListenersAndValidation) {
    ActorPrototype *proto = WorkflowEnv::getProtoRegistry()->getProto("kraken-build");
    ASSERT_NE(proto, nullptr);
    std::unique_ptr<Actor> actor(proto->createInstance("b"));
    Dataset first("Dataset 1");
    first.setUrls({"/g/a.fa", "/g/b.fa", "/g/c.fa"});
    Dataset second("Dataset 2");
    second.setUrls({"/g/d.fa"});
    actor->setParameter("genomic-library", QVariant::fromValue(QList<Dataset>{first, second}));
    actor->setParameter("database", temp.path() + "/new");
    actor->setParameter("number-of-k-mers", 77);
    Workflow::WorkflowContext context(temp.path());
    LocalWorkflow::KrakenBuildWorker worker(actor.get());
    worker.setContext(&context);
    KrakenBuildTaskSettings s = worker.getSettings();
    EXPECT_EQ(s.genomeUrls, QStringList({"/g/a.fa", "/g/b.fa", "/g/c.fa"}));
    EXPECT_EQ(s.numberOfKmers, 0);  // a shrink attribute, not read for a build
    EXPECT_EQ(worker.getListenersCount(s), 5);
    actor->setParameter("clean", false);
    EXPECT_EQ(worker.getListenersCount(worker.getSettings()), 4);
    actor->setParameter("mode", "shrink");
    s = worker.getSettings();
    EXPECT_EQ(s.numberOfKmers, 77);
    EXPECT_EQ(worker.getListenersCount(s), 1);

    NotificationsList notes;
    actor->setParameter("mode", "build");
    actor->setParameter("minimizer-length", 15);
    actor->setParameter("k-mer-length", 15);
    EXPECT_FALSE(actor->validate(notes));
    QStringList texts;
    for (const WorkflowNotification &n : notes) {
        if (!n.message.startsWith("Required parameter")) {  // the workbench's own check
            texts << n.message;
        }
        if (n.message.startsWith("Minimizer length")) {
            EXPECT_EQ(n.attributeId, "minimizer-length");
        }
    }
    EXPECT_EQ(texts, QStringList({"Minimizer length has to be less than K-mer length",
                                  "Taxonomy classification data from NCBI are not full: file 'nucl_est.accession2taxid' is missing.",
                                  "Taxonomy classification data from NCBI are not full: file 'nucl_gb.accession2taxid' is missing.",
                                  "Taxonomy classification data from NCBI are not full: file 'nucl_gss.accession2taxid' is missing.",
                                  "Taxonomy classification data from NCBI are not full: file 'nucl_wgs.accession2taxid' is missing."}));
}
