// End to end through the headless runner: reads -> clark-classify with the
// CLARK stand-ins on the genomes and reads of the Kraken plug-in's fixture.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestSupport.h"

using namespace wickmar_test;

namespace {

// Runs complete workflow texts through the headless runner and judges them by exit code, by the
// tab-separated lines on standard output and by the result files on disk. The fixture gives each
// test a fresh temporary folder with a CLARK database, and classifyText builds the usual text of a
// reads element linked to clark-classify. Failures are provoked by changing the database folder
// before the run. The last test builds its database with clark-build instead and then classifies
// with it, so its two runs must keep their order and share one data folder.
const QStringList kLibs = {"TAXASORT_LIB", "WICKMAR_LIB"};

// The extra settings land between the element's own settings and the link, so each of them must
// end with a newline. The three texts are filled in by one arg call, which leaves a "%1" inside a
// path alone; chained calls would replace it.
QString classifyText(const QString &reads, const QString &db, const QString &extra = QString()) {
    return QString("element src read-urls\n"
                   "src.url-in = %1\n"
                   "element c clark-classify\n"
                   "c.database = %2\n"
                   "c.threads = 1\n"
                   "%3"
                   "link src.out -> c.in\n")
        .arg(reads, db, extra);
}

// Works out the expected message from the result file, so a test compares what the runner reports
// with what was written.
QString countLine(const Zq::LocalWorkflow::TaxonomyClassificationResult &r) {
    return QString("There were %1 input reads, %2 reads were classified.").arg(r.size()).arg(Zq::TaxasortUtils::countClassified(r));
}

class ClarkWorkflow : public ::testing::Test {
protected:
    void SetUp() override {
        db = temp.path() + "/clark-db";
        ASSERT_TRUE(makeClarkDatabase(db));
        work = temp.path() + "/work";
    }
    // Removes the folder with everything in it when the fixture is destroyed, so tests share no
    // files.
    QTemporaryDir temp;
    QString db, work;
};

}  // namespace

TEST_F(ClarkWorkflow, LightVariantClassifiesSingleEndReads) {
    const RunnerResult r = runWorkflow(classifyText(krakenData() + "/reads/single.fq", db), temp.path(), work, kLibs);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString result = work + "/CLARK/single_CLARK_classification.csv";
    const auto classification = readResult(result);
    int counted = 0;
    // The share alone could look good over a handful of reads; the count makes sure that 900 of
    // them were judged.
    EXPECT_GE(shareRight(classification, &counted), 0.9);
    EXPECT_EQ(counted, 900);
    // Compares the whole output, so an extra warning or a second result line would fail the test
    // too.
    EXPECT_EQ(r.out, "output\tc\t" + result + "\ninfo\tc\t" + countLine(classification) + "\n");
}

TEST_F(ClarkWorkflow, DefaultVariantClassifiesPairsWithExtendedOutput) {
    // Spelled out in full because classifyText has no place for the second reads file.
    const RunnerResult r = runWorkflow(
        "element src read-urls\n"
        "src.url-in = " + krakenData() + "/reads/pair_1.fq\n"
        "src.url-in2 = " + krakenData() + "/reads/pair_2.fq\n"
        "element c clark-classify\n"
        "c.sequencing-reads = paired-end\n"
        "c.tool-variant = default\n"
        "c.mode = 0\n"
        "c.extend-out = true\n"
        "c.database = " + db + "\n"
        "link src.out -> c.in\n",
        temp.path(), work, kLibs);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString result = work + "/CLARK/pair_CLARK_classification.csv";
    EXPECT_TRUE(r.out.startsWith("output\tc\t" + result + "\n")) << r.out.toStdString();
    const QList<QByteArray> lines = readAll(result).split('\n');
    // Guards the access to the header line and makes sure that an almost empty result does not
    // pass.
    ASSERT_GT(lines.size(), 800);
    EXPECT_EQ(lines[0], "Object_ID,Length,Gamma,1st_assignment,score1,2nd_assignment,score2,confidence");
    Zq::LocalWorkflow::TaxonomyClassificationResult classification;
    // Starts after the header. The piece behind the last newline has no eight fields and is
    // skipped.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        if (f.size() == 8) {
            // Column 3 is the first assignment. "NA" is stored as 0 and not left out, so the read
            // still counts as input in countLine while not counting as classified.
            classification[QString::fromUtf8(f[0])] = f[3] == "NA" ? 0 : f[3].toUInt();
        }
    }
    EXPECT_GE(shareRight(classification), 0.9);
    EXPECT_TRUE(r.out.contains("info\tc\t" + countLine(classification) + "\n")) << r.out.toStdString();
}

TEST_F(ClarkWorkflow, FailuresSendNoResult) {
    const QString reads = krakenData() + "/reads/outside.fq";
    const QString result = work + "/CLARK/outside_CLARK_classification.csv";
    const struct {
        const char *fail, *error;
    } cases[] = {
        {"bad_alloc", "CLARK-l tool error: There is not enough memory (RAM) to execute CLARK."},
        {"crash",
         "CLARK-l tool error: CLARK process crashed. It might happened because there is not enough memory (RAM) to complete the "
         "CLARK execution."},
        {"broken", "Broken CLARK report: %1"},
    };
    for (const auto &c : cases) {
        // The fake tool takes the kind of failure from this file in the database folder, so each
        // round overwrites it.
        ASSERT_TRUE(writeFile(db + "/stand-in.fail", c.fail));
        // Clears what the round before left behind, because the expected message names the
        // unnumbered CLARK folder each time.
        QDir(work).removeRecursively();
        const RunnerResult r = runWorkflow(classifyText(reads, db), temp.path(), work, kLibs);
        EXPECT_EQ(r.exitCode, 1) << c.fail;
        // Only the "broken" text has a place for the path; the other two pass through arg
        // unchanged. Equality with the single error line also shows that no output or count line
        // was sent.
        EXPECT_EQ(r.out, "error\tc\t" + QString(c.error).arg(result) + "\n") << c.fail << r.err.toStdString();
    }
}

TEST_F(ClarkWorkflow, MissingDatabaseFilesFailValidation) {
    // Removed after the fixture made a complete database, so this one file is the sole reason for
    // the failure.
    QFile::remove(db + "/.custom.fileToTaxIDs");
    const RunnerResult r = runWorkflow(classifyText(krakenData() + "/reads/outside.fq", db), temp.path(), work, kLibs);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "error\tc.database\tThe mandatory database file doesn't exist: " + db + "/.custom.fileToTaxIDs.\n");
    // No result folder: the run stopped at validation, before the worker got a message.
    EXPECT_FALSE(QFileInfo::exists(work + "/CLARK"));
}

TEST_F(ClarkWorkflow, FileNamesWithShellCharactersReachClarkUnchanged) {
    // A shell would run "$(touch pwned)" and leave a file behind. The quotes, blanks and the pipe
    // sign would also break up a command line put together as text.
    const QString dir = temp.path() + "/my reads $(touch pwned) `x` 'q' | \"z\"";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString reads = dir + "/s e&t.fq";
    ASSERT_TRUE(QFile::copy(krakenData() + "/reads/outside.fq", reads));
    // If "$HOME" were expanded anywhere, the result would not be found under this literal name.
    const QString output = dir + "/out $HOME.csv";
    const RunnerResult r = runWorkflow(classifyText(reads, db, "c.output-url = " + output + "\n"), temp.path(), work, kLibs);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("output\tc\t" + output + "\n")) << r.out.toStdString();
    EXPECT_EQ(readResult(output).size(), 300);
    // A command run by a shell would leave its file in the working folder, so two likely folders
    // are checked.
    EXPECT_FALSE(QFileInfo::exists(temp.path() + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists(db + "/pwned"));
}

// clark-build with the builddb.sh stand-in, then clark-classify on the result.
TEST(ClarkBuildWorkflow, BuiltDatabaseClassifiesTheReads) {
    QTemporaryDir temp;
    // The build looks for the taxonomy below the data folder that is handed to runWorkflowIn, so
    // the subfolders must have these names.
    const QString taxonomy = temp.path() + "/data/ngs_classification/taxonomy";
    ASSERT_TRUE(QDir().mkpath(taxonomy));
    for (const char *f : {"nodes.dmp", "names.dmp", "nucl_gb.accession2taxid"}) {
        ASSERT_TRUE(QFile::copy(krakenData() + "/db/taxonomy/" + f, taxonomy + "/" + f));
    }
    for (const char *f : {"nucl_wgs.accession2taxid", "merged.dmp"}) {
        ASSERT_TRUE(writeFile(taxonomy + "/" + f, ""));
    }
    // The blank in the name checks that the path reaches the build script as one argument.
    const QString db = temp.path() + "/built db";
    const QString genomes = krakenData() + "/genomes/";
    QMap<QString, QString> env;
    // Points the runner to the fake build script for this tool id.
    env["ZQ_TOOL_TLKIT_CLARK_BUILD_DB"] = standIn("builddb.sh");
    const QStringList libs = {"TAXASORT_LIB", "WICKMAR_LIB"};
    // a data folder with the taxonomy files the build element asks for
    const QString text = "element b clark-build\n"
                         "b.database = " + db + "\n"
                         "b.genomic-library = " + genomes + "lambda.fa;" + genomes + "herpes.fa;" + genomes + "human1.fa\n";
    const RunnerResult build = runWorkflowIn(text, temp.path() + "/data", temp.path(), temp.path() + "/work", libs, env);
    ASSERT_EQ(build.exitCode, 0) << build.out.toStdString() << build.err.toStdString();
    EXPECT_EQ(build.out, "output\tb\t" + db + "\n");
    // The genomes given with semicolons are listed one per line, in the same order and without a
    // newline at the end.
    EXPECT_EQ(readAll(db + "/.custom"), (genomes + "lambda.fa\n" + genomes + "herpes.fa\n" + genomes + "human1.fa").toUtf8());
    EXPECT_TRUE(QFileInfo(db + "/custom").isDir());

    const RunnerResult classify =
        runWorkflowIn(classifyText(krakenData() + "/reads/single.fq", db), temp.path() + "/data", temp.path(), temp.path() + "/work",
                      libs, env);
    // Classification can only succeed if the build left a usable database, so this also tests the
    // build's result.
    ASSERT_EQ(classify.exitCode, 0) << classify.out.toStdString() << classify.err.toStdString();
    EXPECT_GE(shareRight(readResult(temp.path() + "/work/CLARK/single_CLARK_classification.csv")), 0.9);
}
