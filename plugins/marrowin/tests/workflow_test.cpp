// End to end through the headless runner: read-urls -> metaphlan2-classify
// with the metaphlan2.py stand-in (python 3 as the python 2 tool) and the
// real bowtie2 on the fixture's database and lambda phage reads.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "WorkflowHarness.h"

using namespace marrowin_test;
using zq_test::runRunner;
using zq_test::RunnerCall;
using zq_test::RunnerResult;

namespace {

// Each test has its own temporary folder for the runner's data, work and scratch files, so a
// rolled output folder can only come from an earlier run of the same test.
class Metaphlan2Workflow : public ::testing::Test {
protected:
    QString work() const { return temp.path() + "/work"; }

    // Runs the workflow text; extraEnv adds or replaces variables.
    RunnerResult run(const QString &text, const QMap<QString, QString> &extraEnv = {}) {
        // The runner gets both plugins by their library variables, and each tool's path through a
        // variable of its own, so nothing depends on tools configured on the machine.
        RunnerCall call;
        call.plugins = QStringList{"TAXASORT_LIB", "MARROWIN_LIB"};
        call.dataDir = temp.path() + "/data";
        call.workDir = work();
        call.temp = temp.path();
        call.folder = runnerFolder;
        call.env = {{"ZQ_TOOL_TLKIT_PYTHON2", "/usr/bin/python3"},
                    {"ZQ_TOOL_BIO", "/usr/bin/python3"},
                    {"ZQ_TOOL_NUMPY", "/usr/bin/python3"},
                    {"ZQ_TOOL_TLKIT_BOWTIE2", "/usr/bin/bowtie2-align-s"},
                    {"ZQ_TOOL_TLKIT_METAPHLAN2", standIn()}};
        // Applied after the defaults, so a test's value wins over the one above.
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it) {
            call.env.insert(it.key(), it.value());
        }
        // The data folder must exist before the start; if it cannot be made, the runner is not
        // started and an empty result goes back.
        if (!QDir().mkpath(call.dataDir)) {
            return RunnerResult();
        }
        return runRunner(call, text);
    }

    // Passing pairedReads does two things: it sets the second url and switches the element to
    // paired-end. An empty db still writes the line "m.database = " with no value. The extra lines
    // belong to element m, each needs its own line end, and they go in ahead of the link line.
    static QString workflow(const QString &reads, const QString &pairedReads = QString(),
                            const QString &db = database(), const QString &extra = QString()) {
        QString text = "element src read-urls\nsrc.url-in = " + reads + "\n";
        if (!pairedReads.isEmpty()) {
            text += "src.url-in2 = " + pairedReads + "\n";
        }
        text += "element m metaphlan2-classify\nm.database = " + db + "\nm.threads = 2\n";
        if (!pairedReads.isEmpty()) {
            text += "m.input-data = paired-end\n";
        }
        return text + extra + "link src.out -> m.in\n";
    }

    // Every line of a Bowtie2 output file names a read and a lambda marker.
    static int lambdaHits(const QString &path) {
        // Returns the number of hits, or -1 at the first line that does not fit. Callers ask for
        // more than 50, so -1 fails them just as an empty file's 0 does.
        int n = 0;
        for (const QByteArray &line : readAll(path).split('\n')) {
            // The line end after the last record leaves an empty piece in the split.
            if (line.isEmpty()) {
                continue;
            }
            const QList<QByteArray> f = line.split('\t');
            // The field count is tested first, so f[1] is not read on a line without a tab.
            if (f.size() != 2 || !f[1].startsWith("lambda_m")) {
                return -1;
            }
            ++n;
        }
        return n;
    }

    // The run wrote the Bowtie2 output and the profile of the lambda reads
    // file base (the fixture's expected profile) in the first output folder.
    void expectLambdaProfile(const RunnerResult &r, const QString &base) {
        // The folder has no rolled suffix, so this holds only for the first run in a work folder.
        // A test that calls it in a loop must empty the folder each time.
        const QString b = work() + "/MetaPhlAn2/bowtie2out/" + base + "_bowtie2out.txt";
        const QString p = work() + "/MetaPhlAn2/profiles/" + base + "_profile.txt";
        // The whole output is compared: exactly two lines, the Bowtie2 file before the profile,
        // and nothing else.
        EXPECT_EQ(r.out, "output\tm\t" + b + "\noutput\tm\t" + p + "\n") << r.err.toStdString();
        // Every base name is held to the same expected file, S_profile.txt: paired reads and
        // renamed copies must give the very same profile, byte for byte.
        EXPECT_EQ(readAll(p), readAll(QString(MARROWIN_TEST_DATA) + "/expected/S_profile.txt")) << base.toStdString();
        // A lower bound and not an exact count, so the check does not hang on the precise number
        // of reads bowtie2 aligns.
        EXPECT_GT(lambdaHits(b), 50) << base.toStdString();
    }

    QTemporaryDir temp;
    QString runnerFolder;  // the runner's current folder; empty: this process's
};

}  // namespace

TEST_F(Metaphlan2Workflow, SingleEndReadsGetAProfile) {
    const RunnerResult r = run(workflow(reads("S.fq")));
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    expectLambdaProfile(r, "S");
    // the stand-in's scratch files and the run's temporary folder are gone
    EXPECT_TRUE(QDir(temp.path() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Two runs share one work folder, so the second finds MetaPhlAn2 taken and writes to MetaPhlAn2_1.
TEST_F(Metaphlan2Workflow, PairedReadsAndFastaReads) {
    const RunnerResult paired = run(workflow(reads("P_1.fq"), reads("P_2.fq")));
    ASSERT_EQ(paired.exitCode, 0) << paired.out.toStdString() << paired.err.toStdString();
    expectLambdaProfile(paired, "P");

    // the same work folder again: the default folder is rolled
    const RunnerResult fasta = run(workflow(reads("S.fa"), QString(), database(), "m.analysis-type = reads-map\n"));
    ASSERT_EQ(fasta.exitCode, 0) << fasta.out.toStdString() << fasta.err.toStdString();
    const QString map = work() + "/MetaPhlAn2_1/profiles/S_profile.txt";
    // S.fa loses its extension just as S.fq does, so the names start with S again.
    EXPECT_EQ(fasta.out, "output\tm\t" + work() + "/MetaPhlAn2_1/bowtie2out/S_bowtie2out.txt\noutput\tm\t" + map + "\n");
    EXPECT_TRUE(readAll(map).startsWith("#read_id\t#clade_name\n"));
}

// Reads files named like options, given relative to the runner's folder.
TEST_F(Metaphlan2Workflow, ReadsNamedLikeOptionsAreProfiled) {
    // The urls are bare names, so the runner has to start in the folder that holds the files. A
    // full path would begin with a slash and could not be mistaken for an option.
    runnerFolder = temp.path();
    for (const char *name : {"-h.fq", "--samout=X.fq"}) {
        ASSERT_TRUE(writeFile(temp.path() + "/" + name, readAll(reads("S.fq"))));
    }
    const struct {
        // The second case uses -h.fq as the mate too, so the name is tried in both positions; the
        // base name comes from the first file.
        QString reads, mates, base;
    } cases[] = {{"-h.fq", "", "-h"}, {"--samout=X.fq", "-h.fq", "--samout=X"}};
    for (const auto &c : cases) {
        // Without this the second case would write to MetaPhlAn2_1, where expectLambdaProfile does
        // not look.
        QDir(work()).removeRecursively();
        const RunnerResult r = run(workflow(c.reads, c.mates));
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        expectLambdaProfile(r, c.base);
    }
}

TEST_F(Metaphlan2Workflow, NormalisedMarkerTableCountsTheReads) {
    // Only the profile gets a given name; the Bowtie2 output keeps its default path, so just the
    // end of the runner's output is compared below.
    const RunnerResult r = run(workflow(reads("S.fq"), QString(), database(),
                                        "m.analysis-type = marker-ab-table\nm.normalize-by-size = normalize\n"
                                        "m.output-url = " + work() + "/markers.txt\n"));
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("output\tm\t" + work() + "/markers.txt\n")) << r.out.toStdString();
    const QList<QByteArray> lines = readAll(work() + "/markers.txt").split('\n');
    // The header, one marker row and the empty piece after the last line end make three.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "#SampleID\tMetaphlan2_Analysis");
    EXPECT_TRUE(lines[1].startsWith("lambda_m")) << lines[1].toStdString();
}

// Each case names one bad input and the runner's whole output for it. All of them must end with
// exit code 1 and leave no file in the work folder.
TEST_F(Metaphlan2Workflow, BadInputsFailWithoutOutputFiles) {
    ASSERT_TRUE(writeFile(temp.path() + "/unreadable.fq", "@r\nACGT\n+\nIIII\n"));
    // The owner keeps only the right to write, so opening the file for reading fails with EACCES
    // unless the user may read everything.
    ASSERT_TRUE(QFile::setPermissions(temp.path() + "/unreadable.fq", QFileDevice::WriteOwner));
    // The reads themselves are well formed, so the comma in the name is the only thing to object
    // to.
    ASSERT_TRUE(writeFile(temp.path() + "/a,b.fq", "@r\nACGT\n+\nIIII\n"));
    const QString pkl = "The database folder should contain a single \"*.pkl\" file.";
    const QString bt2 = "The database folder should contain six Bowtie2 index files (\"*.bt2\").";
    // An empty string marks a case that cannot be tested: for a user who can read the file anyway,
    // the loop skips it.
    const QString unreadable = QFileInfo(temp.path() + "/unreadable.fq").isReadable()
                                   ? QString()  // running as a user who reads every file
                                   : temp.path() + "/unreadable.fq";
    const struct {
        const char *name;
        QString reads, db;
        QMap<QString, QString> env;
        QString out;
    } cases[] = {
        {"missing database", reads("S.fq"), temp.path() + "/none", {},
         "error\tm.database\t" + pkl + "\nerror\tm.database\t" + bt2 + "\n"},
        {"no database and none installed", reads("S.fq"), QString(), {},
         "error\tm.database\t\"Database\" is not set, and the default database folder \"" + temp.path() +
             "/data/ngs_classification/metaphlan2/mpa_v20_m200\" doesn't exist.\n"},
        // the reads source says so before the run
        {"missing reads", temp.path() + "/none.fq", database(), {},
         "error\tsrc.url-in\tCannot read the file " + temp.path() + "/none.fq: " + zq_test::systemText(ENOENT) + "\n"},
        {"unreadable reads", unreadable, database(), {},
         "error\tsrc.url-in\tCannot read the file " + unreadable + ": " + zq_test::systemText(EACCES) + "\n"},
        {"reads path is a folder", temp.path(), database(), {},
         "error\tsrc.url-in\tCannot read the file " + temp.path() + ": " + zq_test::systemText(EISDIR) + "\n"},
        {"comma in the path", temp.path() + "/a,b.fq", database(), {},
         "error\tm\tMetaPhlAn2 cannot read a file whose path contains a comma: " + temp.path() + "/a,b.fq\n"},
        {"no numpy", reads("S.fq"), database(), {{"MPA_STAND_IN_NO_NUMPY", "1"}},
         "error\tm\tMetaPhlAn2 tool error: ImportError: No module named numpy\n"},
    };
    for (const auto &c : cases) {
        if (c.reads.isEmpty()) {
            continue;
        }
        // Files left by one case would otherwise be counted against the next.
        QDir(work()).removeRecursively();
        const RunnerResult r = run(workflow(c.reads, QString(), c.db), c.env);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name << "\n" << r.err.toStdString();
        // This covers the numpy case as well, where the error comes from the tool itself after the
        // checks on the inputs have passed.
        EXPECT_TRUE(filesUnder(work()).isEmpty()) << c.name << ": " << filesUnder(work()).join(' ').toStdString();
    }
}
