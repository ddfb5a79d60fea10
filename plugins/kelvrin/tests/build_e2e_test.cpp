// End to end through the headless runner: kraken-build with the real
// kraken-build and jellyfish builds a database from three genomes, which the
// kraken-classify element then classifies the fixture's reads with.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "WorkflowHarness.h"

using namespace zq_test;

namespace {

RunnerResult runText(const QString &text, const QString &dataDir, const QString &temp, const QString &work) {
    RunnerCall call;
    call.plugins = QStringList{"TAXASORT_LIB", "KELVRIN_LIB"};
    call.dataDir = dataDir;
    call.workDir = work;
    call.temp = temp;
    call.timeoutMs = 300000;
    return runRunner(call, text);
}

// A workbench data folder whose taxonomy has the fixture's files and the
// accession maps the build element asks for.
QString makeDataFolder(const QString &temp) {
    const QString taxonomy = temp + "/data/ngs_classification/taxonomy";
    QDir().mkpath(taxonomy);
    for (const char *f : {"nodes.dmp", "names.dmp", "nucl_gb.accession2taxid"}) {
        QFile::copy(krakenData() + "/db/taxonomy/" + f, taxonomy + "/" + f);
    }
    for (const char *f : {"nucl_est.accession2taxid", "nucl_gss.accession2taxid", "nucl_wgs.accession2taxid"}) {
        QFile file(taxonomy + "/" + f);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("accession\taccession.version\ttaxid\tgi\n");
        }
    }
    return temp + "/data";
}

}  // namespace

TEST(KrakenBuildWorkflow, BuiltDatabaseClassifiesTheReads) {
    QTemporaryDir temp;
    const QString data = makeDataFolder(temp.path());
    const QString db = temp.path() + "/built db";
    const QString genomes = krakenData() + "/genomes/";
    const RunnerResult build = runText("element b kraken-build\n"
                                       "b.database = " + db + "\n"
                                       "b.genomic-library = " + genomes + "lambda.fa;" + genomes + "herpes.fa;" + genomes +
                                           "human1.fa\n"
                                       "b.minimizer-length = 11\n"
                                       "b.jellyfish-hash-size = 2000000\n"
                                       "b.threads = 2\n",
                                       data, temp.path(), temp.path() + "/work");
    ASSERT_EQ(build.exitCode, 0) << build.out.toStdString() << build.err.toStdString();
    EXPECT_EQ(build.out, "output\tb\t" + db + "\n");
    for (const char *f : {"database.kdb", "database.idx", "taxonomy/nodes.dmp", "taxonomy/names.dmp"}) {
        EXPECT_TRUE(QFileInfo::exists(db + "/" + f)) << f;
    }
    EXPECT_FALSE(QFileInfo::exists(db + "/library"));  // cleaned

    const RunnerResult classify = runText("element src read-urls\n"
                                          "src.url-in = " + krakenData() + "/reads/single.fq\n"
                                          "element k kraken-classify\n"
                                          "k.database = " + db + "\n"
                                          "k.threads = 1\n"
                                          "link src.out -> k.in\n",
                                          data, temp.path(), temp.path() + "/work");
    ASSERT_EQ(classify.exitCode, 0) << classify.out.toStdString() << classify.err.toStdString();
    const QString result = temp.path() + "/work/Kraken/single_Kraken_classification.txt";
    Zq::LocalWorkflow::TaxonomyClassificationResult classification;
    for (const QByteArray &line : readAll(result).split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 3) {
            classification[QString::fromUtf8(f[1])] = f[2].toUInt();
        }
    }
    int counted = 0;
    EXPECT_GE(shareRight(classification, &counted), 0.9);
    EXPECT_EQ(counted, 900);
}

TEST(KrakenBuildWorkflow, FailedStepSendsNothingAndLogsItsOutput) {
    QTemporaryDir temp;
    const QString data = makeDataFolder(temp.path());
    const QString db = temp.path() + "/db";
    const QString missing = temp.path() + "/no-genome.fa";
    const RunnerResult r = runText("element b kraken-build\n"
                                   "b.database = " + db + "\n"
                                   "b.genomic-library = " + missing + "\n"
                                   "b.minimizer-length = 11\n",
                                   data, temp.path(), temp.path() + "/work");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("error\tb\tkraken-build tool exited with code ")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("output\t"));
    EXPECT_TRUE(r.err.contains("Run 'kraken-build' tool output:")) << r.err.toStdString();
}
