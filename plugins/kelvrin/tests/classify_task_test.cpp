// Kraken classification task: argument lists, settings checks, output parsing
// and the log parser.
#include <gtest/gtest.h>

#include <QStringList>
#include <zq/AppContext.h>
#include <zq/Log.h>

#include "KrakenClassifyLogParser.h"
#include "KrakenClassifyTask.h"
#include "KrakenClassifyWorkerFactory.h"
#include "LogCatcher.h"

using namespace Zq;
using Result = LocalWorkflow::TaxonomyClassificationResult;

namespace {

const QString kData = QString(KELVRIN_TEST_DATA) + "/kraken/";

KrakenClassifyTaskSettings settingsFor(const QString &output) {
    KrakenClassifyTaskSettings s;
    s.databaseUrl = "D";
    s.readsUrl = "R1";
    s.classificationUrl = output;
    return s;
}

}  // namespace

TEST(KrakenClassifyTask, ArgumentLists) {
    struct Case {
        const char *what;
        bool quick;
        int minHits;
        int threads;
        bool preload;
        bool paired;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"defaults, one read file", false, 1, 1, true, false,
         {"--db", "D", "--threads", "1", "--output", "O", "--preload", "R1"}},
        {"quick with 3 hits, 4 threads, no preload, a pair", true, 3, 4, false, true,
         {"--db", "D", "--threads", "4", "--quick", "--min-hits", "3", "--output", "O", "--paired", "--check-names", "R1",
          "R2"}},
        {"no quick: min-hits absent whatever its value", false, 7, 2, true, false,
         {"--db", "D", "--threads", "2", "--output", "O", "--preload", "R1"}},
        {"pair with preload", false, 1, 1, true, true,
         {"--db", "D", "--threads", "1", "--output", "O", "--preload", "--paired", "--check-names", "R1", "R2"}},
    };
    for (const Case &c : cases) {
        KrakenClassifyTaskSettings s = settingsFor("O");
        s.quickOperation = c.quick;
        s.minHitsNumber = c.minHits;
        s.threadsNumber = c.threads;
        s.preloadDatabase = c.preload;
        s.pairedReads = c.paired;
        s.pairedReadsUrl = "R2";
        KrakenClassifyTask task(s);
        EXPECT_EQ(task.getArguments(), c.expected) << c.what;
    }
}

TEST(KrakenClassifyTask, PathsStaySeparateArguments) {
    KrakenClassifyTaskSettings s = settingsFor("/tmp/out dir/$(touch x);.txt");
    s.readsUrl = "/tmp/a b;rm -rf c.fq";
    KrakenClassifyTask task(s);
    const QStringList args = task.getArguments();
    EXPECT_TRUE(args.contains("/tmp/out dir/$(touch x);.txt"));
    EXPECT_EQ(args.last(), "/tmp/a b;rm -rf c.fq");
}

TEST(KrakenClassifyTask, ReadFilesNamedLikeOptionsStayFiles) {
    KrakenClassifyTaskSettings s = settingsFor("O");
    s.readsUrl = "--quick.fq";
    s.pairedReads = true;
    s.pairedReadsUrl = "-2.fq";
    KrakenClassifyTask task(s);
    const QStringList args = task.getArguments();
    EXPECT_EQ(args.mid(args.size() - 2), QStringList({"./--quick.fq", "./-2.fq"}));
    EXPECT_FALSE(args.contains("--quick.fq"));
}

TEST(KrakenClassifyTask, CountsItsUses) {
    const qint64 before = GReportableCounter::valueOf("KrakenClassifyTask");
    KrakenClassifyTask first(settingsFor("O"));
    KrakenClassifyTask second(settingsFor("O"));
    EXPECT_EQ(GReportableCounter::valueOf("KrakenClassifyTask"), before + 2);
}

TEST(KrakenClassifyTask, SettingsChecks) {
    struct Case {
        QString reads, db, output, error;
        bool paired;
        QString mates;
    };
    const QList<Case> cases = {
        {"", "", "", "Reads URL is empty", false, ""},
        {"", "D", "O", "Reads URL is empty", false, ""},
        {"R", "", "", "Kraken database URL is empty", false, ""},
        {"R", "D", "", "Kraken classification URL is empty", false, ""},
        {"R", "D", "O", "", false, ""},
        {"R", "D", "O", "Paired reads URL is empty", true, ""},
        {"R", "D", "O", "", true, "R2"},
    };
    for (const Case &c : cases) {
        KrakenClassifyTaskSettings s;
        s.pairedReads = c.paired;
        s.pairedReadsUrl = c.mates;
        s.readsUrl = c.reads;
        s.databaseUrl = c.db;
        s.classificationUrl = c.output;
        KrakenClassifyTask task(s);
        EXPECT_EQ(task.getError(), c.error);
    }
}

TEST(KrakenClassifyTask, SettingsErrorRunsNoKraken) {
    KrakenClassifyTaskSettings s = settingsFor("O");
    s.readsUrl.clear();
    KrakenClassifyTask task(s);
    TaskScheduler scheduler;
    scheduler.setSynchronous(true);
    scheduler.runTaskAndWait(&task);
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(task.getSubtasks().isEmpty());
    EXPECT_EQ(task.getError(), "Reads URL is empty");
}

TEST(KrakenClassifyTask, DefaultSettings) {
    KrakenClassifyTaskSettings s;
    EXPECT_FALSE(s.quickOperation);
    EXPECT_EQ(s.minHitsNumber, 1);
    EXPECT_EQ(s.threadsNumber, 1);
    EXPECT_TRUE(s.preloadDatabase);
    EXPECT_FALSE(s.pairedReads);
    // the reads kinds the element stores
    EXPECT_EQ(LocalWorkflow::KrakenClassifyWorkerFactory::SINGLE_END, "single-end");
    EXPECT_EQ(LocalWorkflow::KrakenClassifyWorkerFactory::PAIRED_END, "paired-end");
}

TEST(KrakenClassifyTask, ParsesOutput) {
    struct Case {
        const char *file;
        Result expected;
        bool broken;
    };
    const QList<Case> cases = {
        {"good.1", {{"read1", 562}, {"read2", 0}}, false},
        {"good.2", {}, false},                                    // empty file
        {"good.3", {{"read1", 562}, {"read3", 0}}, false},        // duplicate keeps the first; no final line end
        {"good.4", {{"read1", 0xFFFFFFFFu}}, false},              // largest 32-bit id
        {"bad.1", {{"read1", 562}, {"read2", 0}}, true},          // trailing empty line
        {"bad.2", {{"read1", 562}}, true},                        // four fields
        {"bad.3", {{"read1", 562}}, true},                        // id not a number
        {"bad.4", {}, true},                                      // id above 32 bits
        {"bad.5", {{"read1", 562}}, true},                        // neither C nor U
        {"bad.6", {{"read1", 562}}, true},                        // truncated last line
    };
    for (const Case &c : cases) {
        const QString path = kData + c.file;
        KrakenClassifyTask task(settingsFor(path));
        task.run();
        EXPECT_EQ(task.getClassification(), c.expected) << c.file;
        EXPECT_EQ(task.getError(), c.broken ? "Broken Kraken report : " + path : QString()) << c.file;
        EXPECT_EQ(task.getClassificationUrl(), path);
    }
}

TEST(KrakenClassifyTask, DuplicateIsLoggedOnce) {
    zq_test::LogCatcher log(LogLevel_INFO);
    KrakenClassifyTask task(settingsFor(kData + "good.3"));
    task.run();
    EXPECT_EQ(log.count("Duplicate sequence name 'read1' have been detected in the classification output."), 1);
}

TEST(KrakenClassifyTask, MissingOutputFile) {
    const QString path = kData + "no-such-file.txt";
    KrakenClassifyTask task(settingsFor(path));
    task.run();
    EXPECT_EQ(task.getError(), "Cannot open classification report: " + path);
    EXPECT_TRUE(task.getClassification().isEmpty());
}

TEST(KrakenClassifyTask, PrepareAddsOneRunTask) {
    KrakenClassifyTask task(settingsFor("O"));
    task.prepare();
    ASSERT_EQ(task.getSubtasks().size(), 1);
    auto *run = qobject_cast<ExternalToolRunTask *>(task.getSubtasks().first().data());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getToolId(), "TLKIT_KRAKEN");
    EXPECT_EQ(run->getArguments(), task.getArguments());
    EXPECT_EQ(task.getTaskName(), "Classify reads with Kraken");
    EXPECT_EQ(task.getFlags(), 0x2400);
}

TEST(KrakenClassifyLogParser, WellKnownErrors) {
    KrakenClassifyLogParser parser;
    EXPECT_EQ(KrakenClassifyLogParser::wellKnownErrors.size(), 8);
    for (const QString &e : KrakenClassifyLogParser::wellKnownErrors) {
        EXPECT_TRUE(parser.isError("kraken: " + e + " here")) << e.toStdString();
    }
    EXPECT_TRUE(parser.isError("classify: can't open database.idx: No such file or directory"));
    EXPECT_FALSE(parser.isError("must specify db"));
    EXPECT_FALSE(parser.isError("900 sequences (0.09 Mbp) processed"));
    EXPECT_FALSE(parser.isError(""));
}
