// CLARK and Kraken on the same reads -> ensemble -> quorix-classify -> report,
// through the headless runner (the real kraken, the CLARK stand-in, quorix).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestSupport.h"

using namespace wickmar_test;

TEST(ClarkEnsembleWorkflow, ClarkAndKrakenThroughQuorixToAReport) {
    QTemporaryDir temp;
    const QString db = temp.path() + "/clark-db";
    ASSERT_TRUE(makeClarkDatabase(db));
    const QString work = temp.path() + "/work";
    const RunnerResult r = runWorkflow(
        "element src read-urls\n"
        "src.url-in = " + krakenData() + "/reads/single.fq\n"
        "element k kraken-classify\n"
        "k.database = " + krakenData() + "/db\n"
        "k.threads = 1\n"
        "element c clark-classify\n"
        "c.database = " + db + "\n"
        "c.threads = 1\n"
        "element ens ensemble-classification\n"
        "element q quorix-classify\n"
        "q.threads = 2\n"
        "element rep classification-report\n"
        "link src.out -> k.in\n"
        "link src.out -> c.in\n"
        "link k.out -> ens.tax-data1 in=tax-data\n"
        "link c.out -> ens.tax-data2 in=tax-data\n"
        "link ens.out -> q.in\n"
        "link q.out -> rep.in\n",
        temp.path(), work, {"TAXASORT_LIB", "KELVRIN_LIB", "WICKMAR_LIB", "BALLOTIN_LIB"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString clarkResult = work + "/CLARK/single_CLARK_classification.csv";
    EXPECT_TRUE(r.out.contains("output\tc\t" + clarkResult + "\n")) << r.out.toStdString();
    EXPECT_GE(shareRight(readResult(clarkResult)), 0.9);
    QString report;
    for (const QString &line : r.out.split('\n')) {
        if (line.startsWith("output\trep\t")) {
            report = line.section('\t', 2);
        }
    }
    ASSERT_FALSE(report.isEmpty()) << r.out.toStdString();
    const QList<QByteArray> lines = readAll(report).split('\n');
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("tax_id\ttax_name\t"));
    // each species of the database holds about a third of the 900 reads after the vote
    const QMap<uint, uint> reported = zq_test::reportedCounts(report);
    for (uint id : {9606u, 10335u, 10710u}) {
        EXPECT_GT(reported.value(id), 250u) << id;
    }
    // one count line each from kraken, CLARK and quorix
    EXPECT_EQ(r.out.count("reads were classified."), 3) << r.out.toStdString();
}
