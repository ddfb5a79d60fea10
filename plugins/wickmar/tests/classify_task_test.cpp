// The CLARK classification task: its command lines, the parse of the result
// file and the log parser.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <zq/AppContext.h>

#include "ClarkClassifyTask.h"
#include "LogCatcher.h"
#include "TestSupport.h"
#include "WickmarPlugin.h"

using namespace Zq;
using namespace Zq::LocalWorkflow;
using namespace wickmar_test;

// Compares whole argument lists, so the order of the options is fixed as well as their values.
// Nothing is started, and the paths need not exist.
TEST(ClarkClassifyTask, ArgumentLists) {
    // Only the database is set; the values expected for this row, gap 4, minimum frequency 0, mode
    // 1 and one thread, are therefore the defaults of the settings.
    ClarkClassifySettings light;
    light.databaseUrl = "/db";
    ClarkClassifySettings full;
    full.databaseUrl = "/db";
    // Written in capitals to show that the case of the variant name is ignored. This variant takes
    // -s and -k where the light one takes -g.
    full.tool = "DEFAULT";
    full.kmerLength = 27;
    full.factor = 3;
    full.minFreqTarget = 1;
    full.mode = 0;
    full.numberOfThreads = 8;
    full.preloadDatabase = true;
    full.extendedOutput = true;
    // Starts from the light defaults and changes the mode and the output, so --extended is seen
    // without --ldm.
    ClarkClassifySettings express = light;
    express.tool = "Light";
    express.mode = 2;
    express.extendedOutput = true;
    const struct {
        ClarkClassifySettings settings;
        QString reads, mates, report;
        QStringList arguments;
        QString adjusted;
    } cases[] = {
        {light, "/r.fq", "", "/out/x.csv",
         {"-D", "/db", "-T", "/db/targets.txt", "-R", "/out/x", "-O", "/r.fq", "-g", "4", "-t", "0", "-m", "1", "-n", "1"}, "/out/x.csv"},
        {full, "/r1.fq", "/r2.fq", "/out/x.csv",
         {"-D", "/db", "-T", "/db/targets.txt", "-R", "/out/x", "-P", "/r1.fq", "/r2.fq", "-s", "3", "-k", "27", "-t", "1", "-m",
          "0", "-n", "8", "--ldm", "--extended"},
         "/out/x.csv"},
        {express, "/r.fq", "", "/out/res",
         {"-D", "/db", "-T", "/db/targets.txt", "-R", "/out/res", "-O", "/r.fq", "-g", "4", "-t", "0", "-m", "2", "-n", "1",
          "--extended"},
         "/out/res.csv"},
        {light, "/r.fq", "", "/out/res.CSV", {}, "/out/res.CSV.csv"},
        {light, "/r.fq", "", "/out/a.b.csv", {}, "/out/a.b.csv"},
    };
    for (const auto &c : cases) {
        ClarkClassifyTask task(c.settings, c.reads, c.mates, c.report);
        const QStringList arguments = task.getArguments();
        // An empty list means that the row is only about the report name, not that no arguments
        // are expected.
        if (!c.arguments.isEmpty()) {
            EXPECT_EQ(arguments, c.arguments) << c.report.toStdString();
        }
        EXPECT_EQ(task.getReportUrl(), c.adjusted);
        // CLARK gets the report path without its ending and adds ".csv" itself, so both must lead
        // to the same file. Only a lower-case ".csv" is cut off: "/out/res.CSV" is passed whole
        // and becomes "/out/res.CSV.csv". If -R were absent, indexOf() would give -1 and the first
        // argument, "-D", would be compared and fail.
        EXPECT_EQ(arguments.value(arguments.indexOf("-R") + 1) + ".csv", c.adjusted);
    }
}

TEST(ClarkClassifyTask, RelativePathsReachClarkAsAbsolutePaths) {
    // CLARK runs inside its database folder
    ClarkClassifySettings settings;
    settings.databaseUrl = "db";
    ClarkClassifyTask task(settings, "reads.fq", "", "out/x.csv");
    const QStringList arguments = task.getArguments();
    const QString cwd = QDir::currentPath();
    // The first eight entries are the four options that carry paths, each with its value; the rest
    // holds numbers that do not depend on the folder.
    EXPECT_EQ(arguments.mid(0, 8), QStringList({"-D", cwd + "/db", "-T", cwd + "/db/targets.txt", "-R", cwd + "/out/x", "-O",
                                                cwd + "/reads.fq"}));
    // The report path is made absolute too, so the file that is parsed later is the one CLARK was
    // told to write.
    EXPECT_EQ(task.getReportUrl(), cwd + "/out/x.csv");
}

TEST(ClarkClassifyTask, ConstructorChecksReportTheFirstProblem) {
    ClarkClassifySettings noDb;
    ClarkClassifySettings db;
    db.databaseUrl = "/db";
    // All inputs are empty here, and each following call fills in one more. The messages thus show
    // the order of the checks: reads, report, database.
    EXPECT_EQ(ClarkClassifyTask(noDb, "", "", "").getError(), "Reads URL is empty");
    EXPECT_EQ(ClarkClassifyTask(noDb, "/r.fq", "", "").getError(), "Classification report URL is empty");
    EXPECT_EQ(ClarkClassifyTask(noDb, "/r.fq", "", "/x.csv").getError(), "Clark database URL is empty");
    EXPECT_FALSE(ClarkClassifyTask(db, "/r.fq", "", "/x.csv").hasError());
}

TEST(ClarkClassifyTask, UnsupportedVariantRunsNothing) {
    Workbench wb(zq_test::unitOptions());
    WickmarPlugin plugin;
    ClarkClassifySettings settings;
    settings.databaseUrl = "/db";
    // The name is neither of the two known variants. The refusal is looked for after prepare(),
    // together with the proof that no run was queued.
    settings.tool = "heavy";
    ClarkClassifyTask task(settings, "/r.fq", "", "/x.csv");
    task.prepare();
    EXPECT_EQ(task.getError(), "Unsupported CLARK variant. Only default and light variants are supported.");
    EXPECT_TRUE(task.getSubtasks().isEmpty());
}

TEST(ClarkClassifyTask, ParsesResultFiles) {
    const QByteArray plain = "Object_ID,Length,Assignment\n";
    // In both extended rows that parse, the taxon is the fifth field from the end: index 3 of 8
    // fields (562) and index 5 of 10 (77). Fields put in before it therefore do not move it out of
    // reach.
    const QByteArray extended = "Object_ID,Length,Gamma,1st_assignment,score1,2nd_assignment,score2,confidence\n";
    // Rows with an error also state what was read before it: a broken line ends the parse, but the
    // records above it are kept, and "r3" after the broken line is not read. The id limits are
    // 4294967295, the largest 32-bit value, and 4294967296, one above it.
    const struct {
        const char *what;
        QByteArray text;
        TaxonomyClassificationResult expected;
        QString error;  // %1: the file
    } cases[] = {
        {"plain", plain + "r1,150,562\nr2,150,NA\n", {{"r1", 562}, {"r2", 0}}, ""},
        {"extended", extended + "r1,150,0.5,562,10,0,2,0.9\n", {{"r1", 562}}, ""},
        {"extended, ten fields", extended + "r1,a,b,c,d,77,e,f,g,h\n", {{"r1", 77}}, ""},
        {"extended, five fields", extended + "r1,150,0.5,562,10,0,2,0.9\nr2,1,2,3,4\n", {{"r1", 562}}, "Broken CLARK report: %1"},
        {"plain, four fields", plain + "r1,150,562\nr2,150,562,x\nr3,150,1\n", {{"r1", 562}}, "Broken CLARK report: %1"},
        {"header alone", plain, {}, ""},
        {"blank line ends the records", plain + "r1,150,562\n  \nr2,150,9\n", {{"r1", 562}}, ""},
        {"lower-case na", plain + "r1,150,na\n", {}, "Broken CLARK report: %1"},
        {"above 32 bits", plain + "r1,150,4294967296\n", {}, "Broken CLARK report: %1"},
        {"largest id", plain + "r1,150,4294967295\n", {{"r1", 4294967295u}}, ""},
        {"duplicate keeps the first", plain + "r1,150,562\nr1,150,NA\n", {{"r1", 562}}, ""},
        {"crlf line ends", plain + "r1,150,562\r\n", {{"r1", 562}}, ""},
        {"empty file", "", {}, "Failed to recognize CLARK report format: "},
        {"other header", "Read,Length,Taxon\nr1,1,2\n", {}, "Failed to recognize CLARK report format: Read,Length,Taxon"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString file = dir.path() + "/result.csv";
        // Each row overwrites the same file, so the expected map must come from this row's text
        // alone.
        ASSERT_TRUE(writeFile(file, c.text));
        ClarkClassifySettings settings;
        settings.databaseUrl = "/db";
        ClarkClassifyTask task(settings, "/r.fq", "", file);
        zq_test::LogCatcher log(LogLevel_INFO);
        // run() is called without prepare(), so no CLARK process is needed: the file written above
        // takes the place of its output.
        task.run();
        EXPECT_EQ(task.getParsedReport(), c.expected) << c.what;
        // arg() is used only where the text has a marker, because Qt prints a warning when there
        // is nothing to fill in.
        EXPECT_EQ(task.getError(), c.error.contains("%1") ? c.error.arg(file) : c.error) << c.what;
        if (QString(c.what).startsWith("duplicate")) {
            // A repeated name is no error for the task; the log message is the only sign of it, so
            // it is counted here.
            EXPECT_EQ(log.count("Duplicate sequence name 'r1' have been detected in the classification output."), 1);
        }
    }
    ClarkClassifySettings settings;
    settings.databaseUrl = "/db";
    // The name already ends in ".csv", so the task looks for exactly this path and the message can
    // be compared in full.
    ClarkClassifyTask missing(settings, "/r.fq", "", dir.path() + "/none.csv");
    missing.run();
    EXPECT_EQ(missing.getError(), "Cannot open classification report: " + dir.path() + "/none.csv");
}

TEST(ClarkLogParser, KnowsTheMemoryFailures) {
    ClarkLogParser parser;
    // The first list holds lines that count as errors, also with other text around the known
    // words. In the second, "process crashed" fails only by its small letter, so the match depends
    // on case.
    zq_test::expectErrorLines(parser, {"terminate called after throwing an instance of 'std::bad_alloc'", "xx Process crashed"},
                              {"process crashed", "an error"});
    const struct {
        const char *text, *stored;
    } cases[] = {
        {"Process crashed (signal 9)",
         "CLARK process crashed. It might happened because there is not enough memory (RAM) to complete the CLARK execution."},
        {"std::bad_alloc", "There is not enough memory (RAM) to execute CLARK."},
        {"Process crashed after std::bad_alloc", "There is not enough memory (RAM) to execute CLARK."},
        {"something else", "something else"},
    };
    // One parser serves all rows, so each stored text must fully replace the one before. A text
    // with neither sign is kept word for word.
    for (const auto &c : cases) {
        parser.setLastError(c.text);
        EXPECT_EQ(parser.getLastError(), QString(c.stored)) << c.text;
    }
}
