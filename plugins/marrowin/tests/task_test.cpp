// The profiling task: settings checks, the argument list of metaphlan2.py,
// input format and database checks, and the reads count before a normalised
// marker abundance table.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include <zq/AppContext.h>
#include <zq/Files.h>

#include "MarrowinPlugin.h"
#include "Metaphlan2ClassifyTask.h"
#include "TestSupport.h"

using namespace Zq;
using namespace marrowin_test;

namespace {

// Holds settings that give a valid single-end run, so each test changes only the fields it is
// about.
class Metaphlan2Task : public zq_test::PluginTest<MarrowinPlugin> {
protected:
    void SetUp() override {
        startPlugin();
        ASSERT_TRUE(writeFile(dir.path() + "/r1.fq", "@a\nACGT\n+\nIIII\n"));
        ASSERT_TRUE(writeFile(dir.path() + "/r2.fq", "@a\nACGT\n+\nIIII\n"));
        ASSERT_TRUE(writeFile(dir.path() + "/r.fa", ">a\nACGT\n"));
        // One "*.pkl" file is all the task asks of the folder. The six index files are the concern
        // of the element's validator, not of this task.
        ASSERT_TRUE(writeFile(dir.path() + "/db/mpa_v20_m200.pkl", "x"));
        settings.databaseUrl = dir.path() + "/db";
        settings.analysisType = "rel-ab";
        settings.taxLevel = "a";
        // These three paths are only placed in the argument list and are never opened here, so
        // they need not exist.
        settings.tmpDir = "/T";
        settings.bowtie2OutputUrl = "/B";
        settings.outputUrl = "/O";
        settings.readsUrl = dir.path() + "/r1.fq";
    }
    // Arguments after the reads, up to "--tmp_dir".
    static QStringList analysisArguments(const QStringList &arguments) {
        // The first three arguments are the reads, "--nproc" and its number. With "-t rel_ab
        // --tax_lev a" next, "--tmp_dir" stands at index 7 and the four arguments from index 3 are
        // returned. An empty list gives index -1 and so an empty result.
        const int tmp = arguments.indexOf("--tmp_dir");
        return tmp > 3 ? arguments.mid(3, tmp - 3) : QStringList();
    }

    QTemporaryDir dir;
    Metaphlan2TaskSettings settings;
};

}  // namespace

// Pins the full argument list and its order for the plainest case. The "*.pkl" file is found
// inside the database folder, while "--bowtie2db" gets the folder itself.
TEST_F(Metaphlan2Task, ArgumentsOfTheRelativeAbundanceExample) {
    Metaphlan2ClassifyTask task(settings);
    ASSERT_FALSE(task.hasError()) << task.getError().toStdString();
    const QString d = dir.path() + "/db";
    EXPECT_EQ(task.getArguments(),
              QStringList({settings.readsUrl, "--nproc", "1", "-t", "rel_ab", "--tax_lev", "a", "--tmp_dir", "/T",
                           "--input_type", "fastq", "--bowtie2out", "/B", "--mpa_pkl", d + "/mpa_v20_m200.pkl",
                           "--bowtie2db", d, "-o", "/O"}));
    EXPECT_EQ(task.getBowtie2OutputUrl(), "/B");
    EXPECT_EQ(task.getOutputUrl(), "/O");
    EXPECT_EQ(task.getTaskName(), "Classify reads with Metaphlan2");
    EXPECT_EQ(task.getFlags(), 0x802402);
}

// Several rows set values that their analysis has no use for, to show that these are dropped:
// "rel-ab" with normalising on gets no "--nreads", and "clade-profiles" with a threshold of 5 gets
// no "--pres_th". A threshold of 0 is still passed for "marker-pres-table", so it isn't taken for
// "not set".
TEST_F(Metaphlan2Task, AnalysisTypesChooseTheirOwnArgument) {
    const struct {
        const char *type;
        bool normalize;
        int presence;
        QStringList expected;
    } cases[] = {
        {"rel-ab-w-read-stats", false, 1, {"-t", "rel_ab_w_read_stats", "--tax_lev", "s"}},
        {"rel-ab", true, 1, {"-t", "rel_ab", "--tax_lev", "s"}},
        {"reads-map", false, 1, {"-t", "reads_map"}},
        {"clade-profiles", true, 5, {"-t", "clade_profiles"}},
        {"marker-ab-table", false, 1, {"-t", "marker_ab_table"}},
        {"marker-pres-table", false, 0, {"-t", "marker_pres_table", "--pres_th", "0"}},
        {"marker-pres-table", true, 7, {"-t", "marker_pres_table", "--pres_th", "7"}},
    };
    for (const auto &c : cases) {
        // The settings are reused from row to row, so every field that a row varies is assigned
        // each time.
        settings.analysisType = c.type;
        settings.taxLevel = "s";
        settings.normalizeBySize = c.normalize;
        settings.presenceThreshold = c.presence;
        Metaphlan2ClassifyTask task(settings);
        EXPECT_EQ(analysisArguments(task.getArguments()), c.expected) << c.type;
        task.prepare();  // no count first: the run is the only subtask
        ASSERT_EQ(task.getSubtasks().size(), 1) << c.type;
        EXPECT_NE(qobject_cast<ExternalToolRunTask *>(task.getSubtasks().first().data()), nullptr) << c.type;
    }
}

// Follows the two steps by hand, without a scheduler: prepare() offers only the count, and the
// tool run is created once the count is reported as finished, because its result becomes an
// argument.
TEST_F(Metaphlan2Task, NormalisedMarkerTableCountsTheReadsFirst) {
    settings.analysisType = "marker-ab-table";
    settings.normalizeBySize = true;
    settings.pairedReads = true;
    settings.readsUrl = reads("S.fq");  // 2000 reads
    // This file holds a single read. The expected "--nreads" is 2000 and not 2001, so the number
    // comes from the first file alone.
    settings.pairedReadsUrl = dir.path() + "/r2.fq";
    Metaphlan2ClassifyTask task(settings);
    task.prepare();
    ASSERT_EQ(task.getSubtasks().size(), 1);
    auto *count = qobject_cast<CalculateSequencesNumberTask *>(task.getSubtasks().first().data());
    ASSERT_NE(count, nullptr);
    // Called directly, so the count is complete when the next line reports it to the task.
    count->run();
    const QList<Task *> next = task.onSubTaskFinished(count);
    ASSERT_EQ(next.size(), 1);
    auto *run = qobject_cast<ExternalToolRunTask *>(next.first());
    ASSERT_NE(run, nullptr);
    // No scheduler takes over the returned task here, so the test attaches it before reporting it
    // as finished.
    task.addSubTask(run);
    EXPECT_EQ(run->getToolId(), "TLKIT_METAPHLAN2");
    EXPECT_EQ(run->getArguments().first(), reads("S.fq") + "," + settings.pairedReadsUrl);
    EXPECT_EQ(analysisArguments(run->getArguments()), QStringList({"-t", "marker_ab_table", "--nreads", "2000"}));
    // The run is the last step, so nothing may follow it.
    EXPECT_TRUE(task.onSubTaskFinished(run).isEmpty());
}

// The reads file doesn't exist, yet prepare() still offers the count: in this mode the input
// format isn't examined beforehand, so the count is what fails. An empty list afterwards means
// that the tool isn't started without a valid number.
TEST_F(Metaphlan2Task, AFailedCountStartsNoRun) {
    settings.analysisType = "marker-ab-table";
    settings.normalizeBySize = true;
    settings.readsUrl = dir.path() + "/none.fq";
    Metaphlan2ClassifyTask task(settings);
    task.prepare();
    ASSERT_EQ(task.getSubtasks().size(), 1);
    Task *count = task.getSubtasks().first().data();
    count->run();
    ASSERT_TRUE(count->hasError());
    EXPECT_TRUE(task.onSubTaskFinished(count).isEmpty());
}

// The settings are checked in a fixed order: database, Bowtie2 output, main output, temporary
// folder, reads. Each row clears its first field and mostly later ones as well. With "bowtie2" and
// "output" cleared, for instance, only the Bowtie2 message may appear.
TEST_F(Metaphlan2Task, ConstructorReportsTheFirstMissingSetting) {
    const struct {
        QStringList cleared;
        const char *error;
    } cases[] = {
        {{"database", "bowtie2", "output", "tmp", "reads"}, "Metaphlan2 database URL is empty."},
        {{"bowtie2", "output"}, "Bowtie2 output file URL is empty."},
        {{"output", "reads"}, "Metaphlan2 output file URL is empty."},
        {{"tmp", "reads"}, "Temporary folder URL is empty."},
        {{"reads"}, "Reads URL is empty."},
    };
    for (const auto &c : cases) {
        Metaphlan2TaskSettings s = settings;
        for (const QString &field : c.cleared) {
            // The conditional yields one of the struct's own strings and not a copy, so clearing
            // the reference empties that field in s. A name not listed falls through to the reads.
            QString &text = field == "database" ? s.databaseUrl
                            : field == "bowtie2" ? s.bowtie2OutputUrl
                            : field == "output"  ? s.outputUrl
                            : field == "tmp"     ? s.tmpDir
                                                 : s.readsUrl;
            text.clear();
        }
        EXPECT_EQ(Metaphlan2ClassifyTask(s).getError(), c.error);
    }
    // the tool folders, the analysis type, the tax level and the second file are not checked
    Metaphlan2TaskSettings s = settings;
    s.analysisType.clear();
    s.taxLevel.clear();
    s.pairedReads = true;
    // Passing the constructor is not the same as being able to run: it looks only at the five
    // fields above and the reads paths' commas.
    EXPECT_FALSE(Metaphlan2ClassifyTask(s).hasError());
}

// The script takes both mate files as one argument joined by a comma, so a path with a comma would
// be split into two names. It is refused for a single file as well as for the second mate.
TEST_F(Metaphlan2Task, ReadsPathsWithCommasAreRefused) {
    const QString comma = dir.path() + "/a,b.fq";
    // The file exists and is proper FASTQ, so nothing but its name can cause the error.
    ASSERT_TRUE(writeFile(comma, "@a\nACGT\n+\nIIII\n"));
    for (int paired = 0; paired < 2; ++paired) {
        Metaphlan2TaskSettings s = settings;
        // Round 0 puts the path into the first file and leaves paired reads off. Round 1 keeps the
        // normal first file and uses the path for the mate.
        s.pairedReads = paired != 0;
        (paired ? s.pairedReadsUrl : s.readsUrl) = comma;
        Metaphlan2ClassifyTask task(s);
        EXPECT_EQ(task.getError(), "MetaPhlAn2 cannot read a file whose path contains a comma: " + comma);
        EXPECT_TRUE(task.getArguments().isEmpty());
    }
}

TEST_F(Metaphlan2Task, InputFormatsAndDatabaseErrorsLeaveNoArgumentsAndNoRun) {
    ASSERT_TRUE(writeFile(dir.path() + "/text.txt", "hello\n"));
    ASSERT_TRUE(writeFile(dir.path() + "/empty.fq", ""));
    ASSERT_TRUE(writeFile(dir.path() + "/two/a.pkl", "x"));
    // The pattern for the database file ignores case, so "two" holds two matches. In "none" the
    // suffix is ".pkl.bak", which doesn't match.
    ASSERT_TRUE(writeFile(dir.path() + "/two/b.PKL", "x"));
    ASSERT_TRUE(writeFile(dir.path() + "/none/a.pkl.bak", "x"));
    const QString p = dir.path() + "/";
    // The mates are compared before an unknown format is reported: a missing first file beside a
    // FASTQ mate gives "different format", while the same file alone gives "couldn't be detected".
    // An empty file counts as undetected, but plain text is detected and then refused.
    const struct {
        QString reads, paired, database, error;
    } cases[] = {
        {p + "missing.fq", "", p + "db", "Input file format couldn't be detected."},
        {p + "empty.fq", "", p + "db", "Input file format couldn't be detected."},
        {p + "text.txt", "", p + "db", "Unexpected input file format detected. It should be FASTA or FASTQ."},
        {p + "r1.fq", p + "r.fa", p + "db", "Input files with PE reads have different format."},
        {p + "missing.fq", p + "r2.fq", p + "db", "Input files with PE reads have different format."},
        {p + "r1.fq", "", p + "none", ".pkl file is absent in the database folder."},
        {p + "r1.fq", "", p + "no-such-folder", ".pkl file is absent in the database folder."},
        {p + "r1.fq", "", p + "two", "There is 1 .pkl file in the database folder expected."},
    };
    for (const auto &c : cases) {
        Metaphlan2TaskSettings s = settings;
        s.readsUrl = c.reads;
        // An empty second column means single-end data.
        s.pairedReads = !c.paired.isEmpty();
        s.pairedReadsUrl = c.paired;
        s.databaseUrl = c.database;
        Metaphlan2ClassifyTask task(s);
        // These errors depend on what the files contain and may come up only when the arguments
        // are built, so prepare() has to run before the error is read.
        task.prepare();
        EXPECT_EQ(task.getError(), c.error) << c.reads.toStdString();
        EXPECT_TRUE(task.getSubtasks().isEmpty()) << c.reads.toStdString();
    }
}

// FASTA mates are accepted as long as both are FASTA, and "--input_type" follows the detected
// format. The database file is passed under its name on disk, "DB.PKL", as a changed case would
// miss it on a case-sensitive file system.
TEST_F(Metaphlan2Task, FastaPairsAndCapitalPklNames) {
    ASSERT_TRUE(writeFile(dir.path() + "/r2.fa", ">b\nACGT\n"));
    ASSERT_TRUE(writeFile(dir.path() + "/caps/DB.PKL", "x"));
    settings.pairedReads = true;
    settings.readsUrl = dir.path() + "/r.fa";
    settings.pairedReadsUrl = dir.path() + "/r2.fa";
    settings.databaseUrl = dir.path() + "/caps";
    settings.threadsNumber = 3;
    Metaphlan2ClassifyTask task(settings);
    const QStringList arguments = task.getArguments();
    ASSERT_FALSE(arguments.isEmpty()) << task.getError().toStdString();
    EXPECT_EQ(arguments.mid(0, 3), QStringList({settings.readsUrl + "," + settings.pairedReadsUrl, "--nproc", "3"}));
    EXPECT_EQ(arguments.mid(arguments.indexOf("--input_type"), 2), QStringList({"--input_type", "fasta"}));
    EXPECT_EQ(arguments.mid(arguments.indexOf("--mpa_pkl"), 4),
              QStringList({"--mpa_pkl", settings.databaseUrl + "/DB.PKL", "--bowtie2db", settings.databaseUrl}));
}

// The script's parser reads every argument that starts with '-' as an option,
// option values too: such relative paths are passed as "./" paths.
TEST_F(Metaphlan2Task, PathsThatLookLikeOptionsStayPaths) {
    // The current folder belongs to the whole process. The destructor restores it even when an
    // assertion leaves the test early, and it runs before the fixture removes dir, so the process
    // isn't left in a deleted folder.
    struct RestoreFolder {
        QString folder = QDir::currentPath();
        ~RestoreFolder() { QDir::setCurrent(folder); }
    } restore;
    // Only a relative path can start with '-', so the test has to work from inside the folder that
    // holds the files.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(writeFile("-h.fq", "@a\nACGT\n+\nIIII\n"));
    ASSERT_TRUE(writeFile("--samout=X.fq", "@a\nACGT\n+\nIIII\n"));
    ASSERT_TRUE(writeFile("-db/m.pkl", "x"));
    // The first row mixes one such path with ordinary ones, which stay unchanged. In the second
    // all are affected: "-t" as temporary folder becomes "./-t", and the "*.pkl" path takes its
    // prefix from the database folder. In the third the joined reads argument starts with "r1.fq",
    // yet the mate still becomes "./-h.fq", so each path is treated before the two are joined.
    const struct {
        bool paired;
        QString reads, mates, database, tmp, bowtie2, output;
        QStringList expected;
    } cases[] = {
        {false, "-h.fq", "", "db", "/T", "/B", "/O",
         {"./-h.fq", "--nproc", "1", "-t", "rel_ab", "--tax_lev", "a", "--tmp_dir", "/T", "--input_type", "fastq",
          "--bowtie2out", "/B", "--mpa_pkl", "db/mpa_v20_m200.pkl", "--bowtie2db", "db", "-o", "/O"}},
        {true, "--samout=X.fq", "-h.fq", "-db", "-t", "-b.txt", "--o.txt",
         {"./--samout=X.fq,./-h.fq", "--nproc", "1", "-t", "rel_ab", "--tax_lev", "a", "--tmp_dir", "./-t", "--input_type",
          "fastq", "--bowtie2out", "./-b.txt", "--mpa_pkl", "./-db/m.pkl", "--bowtie2db", "./-db", "-o", "./--o.txt"}},
        {true, "r1.fq", "-h.fq", "db", "/T", "/B", "/O",
         {"r1.fq,./-h.fq", "--nproc", "1", "-t", "rel_ab", "--tax_lev", "a", "--tmp_dir", "/T", "--input_type", "fastq",
          "--bowtie2out", "/B", "--mpa_pkl", "db/mpa_v20_m200.pkl", "--bowtie2db", "db", "-o", "/O"}},
    };
    for (const auto &c : cases) {
        Metaphlan2TaskSettings s = settings;
        s.pairedReads = c.paired;
        s.readsUrl = c.reads;
        s.pairedReadsUrl = c.mates;
        s.databaseUrl = c.database;
        s.tmpDir = c.tmp;
        s.bowtie2OutputUrl = c.bowtie2;
        s.outputUrl = c.output;
        Metaphlan2ClassifyTask task(s);
        EXPECT_EQ(task.getArguments(), c.expected) << c.reads.toStdString() << " " << task.getError().toStdString();
    }
}
