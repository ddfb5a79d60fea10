// End to end with the ensemble classifier: two kraken runs with different
// settings -> ensemble -> quorix-classify -> report.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "WorkflowHarness.h"

using namespace zq_test;

// The read element feeds two kraken elements at once, and the ensemble needs both of their tables
// before quorix has anything to decide. The quick run differs by quick-operation and min-hits, so
// the two tables come from different settings.
TEST(KrakenEnsembleWorkflow, TwoKrakenRunsThroughQuorixToAReport) {
    QTemporaryDir work;
    KrakenHarness h;
    const WorkflowRun r = h.run(
        "element src read-urls\n"
        "src.url-in = ${DATA}/reads/single.fq\n"
        "element k kraken-classify\n"
        "k.database = ${DATA}/db\n"
        "element quick kraken-classify\n"
        "quick.database = ${DATA}/db\n"
        "quick.quick-operation = true\n"
        "quick.min-hits = 2\n"
        "element ens ensemble-classification\n"
        "element q quorix-classify\n"
        "q.threads = 2\n"
        "element sink tax-sink\n"
        "element rep classification-report\n"
        "link src.out -> k.in\n"
        "link src.out -> quick.in\n"
        "link k.out -> ens.tax-data1 in=tax-data\n"
        "link quick.out -> ens.tax-data2 in=tax-data\n"
        "link ens.out -> q.in\n"
        "link q.out -> sink.in\n"
        "link q.out -> rep.in\n",
        work.path());
    // This has to stop the test on failure, because first() below needs a list that is not empty.
    ASSERT_TRUE(gaveOneClassification(r));
    const auto &decided = KrakenHarness::received.first();
    EXPECT_EQ(decided.size(), 900);
    EXPECT_GE(shareRight(decided), 0.9);
    QString report;
    // With several matches the last one wins; with none, report stays empty and the assertion
    // below prints the outputs that did arrive.
    for (const QString &o : r.outputs) {
        if (o.contains("/Classification_Report/")) report = o;
    }
    ASSERT_FALSE(report.isEmpty()) << r.outputs.join('\n').toStdString();
    EXPECT_TRUE(readAll(report).startsWith("tax_id\ttax_name\t"));
    // one count line from each kraken run and one from quorix
    EXPECT_EQ(r.infos.filter("input reads").size(), 3) << r.infos.join('\n').toStdString();
}
