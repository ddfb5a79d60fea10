// The CLARK database build task and element, and the metafile comparison test.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTemporaryDir>
#include <memory>

#include <zq/AppContext.h>
#include <zq/Workflow.h>
#include <zq/XmlTest.h>

#include "ClarkBuildWorker.h"
#include "ClarkTests.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "WickmarPlugin.h"

using namespace Zq;
using namespace Zq::LocalWorkflow;
using namespace wickmar_test;

// Each failing row spoils exactly one input, so the expected message can come from that input
// alone. Ranks 0 and 5 are the two ends of the accepted range, and -1 and 6 are the nearest values
// outside it.
TEST(ClarkBuildTask, ChecksAndArguments) {
    const QStringList genomes = {"/g/a.fa"};
    const struct {
        QString db, tax;
        QStringList genomes;
        int rank;
        QString error;
    } cases[] = {
        {"/db", "/tax", genomes, 0, ""},
        {"/db", "/tax", genomes, 5, ""},
        {"", "/tax", genomes, 0, "CLARK database URL is undefined"},
        {"/db", "", genomes, 0, "Taxdata URL is undefined"},
        {"/db", "/tax", {}, 0, "Genomic library set is empty"},
        {"/db", "/tax", genomes, 6, "Failed to recognize the rank. Please provide a number between 0 and 5, according to the "
                                    "following:\n0: species, 1: genus, 2: family, 3: order, 4:class, and 5: phylum."},
        {"/db", "/tax", genomes, -1, "Failed to recognize the rank. Please provide a number between 0 and 5, according to the "
                                     "following:\n0: species, 1: genus, 2: family, 3: order, 4:class, and 5: phylum."},
    };
    for (const auto &c : cases) {
        // The checks belong to the constructor: the error is read at once, with no call of
        // prepare().
        ClarkBuildTask task(c.db, c.genomes, c.rank, c.tax);
        EXPECT_EQ(task.getError(), c.error) << c.rank;
    }
    // Pins the order the script is given: database, taxonomy, the word "custom", rank. The
    // constructor takes the genomes and the rank before the taxonomy, so the two orders are easy
    // to mix up. The space in "/d b" stays inside one list item, without quotes.
    EXPECT_EQ(ClarkBuildTask("/d b", genomes, 5, "/t").getArguments(), QStringList({"/d b", "/t", "custom", "5"}));
}

// Checks what prepare() leaves on disk and which run it queues. The run is only inspected, never
// started, so the genome and taxonomy paths need not exist.
TEST(ClarkBuildTask, PrepareWritesTheGenomeListAndOneRun) {
    Workbench wb(zq_test::unitOptions());
    WickmarPlugin plugin;
    QTemporaryDir temp;
    const struct {
        QStringList genomes;
        QByteArray list;
    } cases[] = {{{"/g/a.fa", "/g/b.fa", "/g/c.fa"}, "/g/a.fa\n/g/b.fa\n/g/c.fa"}, {{"/g/one.fa"}, "/g/one.fa"}};
    int n = 0;
    for (const auto &c : cases) {
        // The counter gives each case its own folder, so the second list cannot be mistaken for a
        // leftover of the first. Neither "new" nor the database folder exists when the first case
        // begins.
        const QString db = temp.path() + "/new/db" + QString::number(n++);  // made with its parents
        ClarkBuildTask task(db, c.genomes, 0, "/tax");
        task.prepare();
        ASSERT_FALSE(task.hasError()) << task.getError().toStdString();
        EXPECT_TRUE(QFileInfo(db + "/custom").isDir());
        // Line ends stand between the genomes and not after the last one: three paths give two
        // line ends, one path gives none.
        EXPECT_EQ(readAll(db + "/.custom"), c.list);
        ASSERT_EQ(task.getSubtasks().size(), 1);
        // The cast yields null for a subtask of another class, and the assertion below stops the
        // test before the pointer is used.
        auto *run = qobject_cast<ExternalToolRunTask *>(task.getSubtasks()[0].data());
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->getToolId(), "TLKIT_CLARK_BUILD_DB");
        EXPECT_EQ(run->getArguments(), QStringList({db, "/tax", "custom", "0"}));
    }
    // A plain file stands where a parent folder would be needed, so the folder for the database
    // cannot be made, whatever rights the user has.
    ASSERT_TRUE(writeFile(temp.path() + "/file", "x"));
    ClarkBuildTask blocked(temp.path() + "/file/db", {"/g/a.fa"}, 0, "/tax");
    blocked.prepare();
    EXPECT_EQ(blocked.getError(), "Failed to create folder for CLARK database: " + temp.path() + "/file/db/custom");
    // The failure must also end prepare() early: no build may be queued for a folder that is not
    // there.
    EXPECT_TRUE(blocked.getSubtasks().isEmpty());
}

// A genome list that cannot be written whole (past a file-size limit, as on
// a full disk) fails the task, naming the file and the reason; the list
// before stays as it was and no run is started.
TEST(ClarkBuildTask, FailedListWriteKeepsTheListBefore) {
    Workbench wb(zq_test::unitOptions());
    WickmarPlugin plugin;
    QTemporaryDir temp;
    const QString db = temp.path() + "/db";
    // The old list is 9 bytes long and is written before the limit of 10 is set, so the set-up
    // itself is not affected.
    ASSERT_TRUE(writeFile(db + "/.custom", "/g/old.fa"));
    ClarkBuildTask task(db, {"/g/a.fa", "/g/b.fa", "/g/c.fa"}, 0, "/tax");
    {
        // The new list needs 23 bytes, three paths of 7 and two line ends, so a limit of 10 stops
        // it partway. The inner block confines the limit object to prepare(); the checks after it
        // run once that object is gone.
        zq_test::FileSizeLimit limit(10);
        ASSERT_TRUE(limit.isSet());
        task.prepare();
    }
    EXPECT_EQ(task.getError(), "Error writing to file: '" + db + "/.custom': " + zq_test::ownFileTooLarge());
    EXPECT_TRUE(task.getSubtasks().isEmpty());
    EXPECT_EQ(readAll(db + "/.custom"), "/g/old.fa");
    // Hidden files are listed too, so a half-written temporary file left beside the list would
    // show up here. Folders are filtered out, so a "custom" subfolder does not disturb the
    // comparison.
    EXPECT_EQ(QDir(db).entryList(QDir::Files | QDir::Hidden), QStringList{".custom"});
}

TEST(ClarkBuildTask, LogParserKnowsAbortsAndCoreDumps) {
    // The samples in the second list are near misses: "Abort" has a capital letter and no colon,
    // and "an error" is a general word that this parser does not look for.
    zq_test::expectErrorLines(ClarkBuildLogParser(), {"abort: cannot build", "Segmentation fault (core dumped)"},
                              {"Abort", "an error"});
}

TEST(ClarkBuildElement, TaxonomyValidation) {
    QTemporaryDir temp;
    const QString taxonomy = temp.path() + "/taxonomy";
    // Two of the needed files, merged.dmp and nodes.dmp, are left out on purpose; the second check
    // below expects exactly these to be named. The files are empty because only their presence
    // matters to the validator.
    for (const char *f : {"nucl_gb.accession2taxid", "nucl_wgs.accession2taxid", "names.dmp"}) {
        ASSERT_TRUE(writeFile(taxonomy + "/" + f, ""));
    }
    const Workbench::Options o = zq_test::unitOptions(true, temp.path());
    Workbench wb(o);
    WickmarPlugin plugin;
    Workflow::ActorPrototype *proto = Workflow::WorkflowEnv::getProtoRegistry()->getProto("clark-build");
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->getExternalTools().size(), 4);
    std::unique_ptr<Workflow::Actor> actor(proto->createInstance("b"));
    // Validates afresh and returns the texts alone. The list of notes is local, so messages of an
    // earlier call do not add up with those of a later one.
    auto messages = [&]() {
        NotificationsList notes;
        proto->getValidator()->validate(actor.get(), notes, {});
        QStringList texts;
        for (const WorkflowNotification &n : notes) {
            texts << n.message;
        }
        return texts;
    };
    // The folder already holds three files, yet one general message is expected and no file is
    // named: until a data path is registered, the validator has no folder to look into.
    EXPECT_EQ(messages(), QStringList{"Taxonomy classification data from NCBI data are not available. The workbench has no folder "
                                      "of NCBI taxonomy data."});
    // The id "taxonomy_data" is what links the folder to the validator. From here on the general
    // message gives way to one message for each missing file.
    AppContext::getDataPathRegistry()->registerEntry(new ZqDataPath("taxonomy_data", taxonomy));
    EXPECT_EQ(messages(), QStringList({"Taxonomy classification data from NCBI are not full: file 'merged.dmp' is missing.",
                                       "Taxonomy classification data from NCBI are not full: file 'nodes.dmp' is missing."}));
    // The files are added without registering the path again, so the empty result below also shows
    // that the validator looks at the disk on each call and keeps no earlier answer.
    ASSERT_TRUE(writeFile(taxonomy + "/merged.dmp", ""));
    ASSERT_TRUE(writeFile(taxonomy + "/nodes.dmp", ""));
    EXPECT_TRUE(messages().isEmpty());  // taxdump.tar.gz is not needed
}

namespace {

// Runs one comparison test element through the plug-in's registered factory.
class MetafileTest : public zq_test::PluginTest<WickmarPlugin> {
protected:
    void SetUp() override {
        startPlugin();
        // The attributes name the folders through ${TEMP}, so the variable must be set before a
        // test element is created.
        env.setVar("TEMP", temp.path());
        for (const char *side : {"a/b", "c/d"}) {
            const QString dir = temp.path() + "/" + side;
            const QString prefix = QString("/") + side;
            for (const QString &f : GTest_CompareClarkDatabaseMetafiles::DATABASE_METAFILES) {
                ASSERT_TRUE(writeFile(dir + "/" + f, (prefix + "/g1.fa 1\n" + prefix + "/g2.fa 2\nthird\n").toUtf8()));
            }
        }
        // Overwrites one side's copy only. The folders must still match, so a closing line end
        // does not count as a further line.
        ASSERT_TRUE(writeFile(temp.path() + "/c/d/targets.txt", "/c/d/g1.fa 1\n/c/d/g2.fa 2\nthird"));  // no final line end
    }
    // Returns the error of the comparison, empty when the folders match. A factory that creates no
    // test gives a text starting with "no test: ", which keeps that failure apart from errors the
    // test itself reports. Attribute errors arrive the second way, as BadAttributes expects them
    // without that start.
    QString run(const QString &attributes) {
        QDomDocument doc;
        doc.setContent("<clark-compare-database-metafiles " + attributes + "/>");
        auto *format = dynamic_cast<XMLTestFormat *>(AppContext::getTestFormatRegistry()->findFormat("XML"));
        QString error;
        std::unique_ptr<GTest> test(format->createTest(doc.documentElement(), &env, error));
        if (!test) {
            return "no test: " + error;
        }
        // Called directly, with no scheduler in between, so the error can be read on the next
        // line.
        test->report();
        return test->getError();
    }
    // Builds the attributes for the two fixture folders; callers vary the prefixes or replace
    // parts of the text. Both markers are filled by one arg() call, so a prefix that itself
    // contained "%2" would not be filled in again.
    QString both(const QString &p1 = "/a/b", const QString &p2 = "/c/d") {
        return QString("database1=\"${TEMP}/a/b\" database2=\"${TEMP}/c/d\" database1-prefixes=\"%1\" database2-prefixes=\"%2\"")
            .arg(p1, p2);
    }

    QTemporaryDir temp;
    GTestEnvironment env;
};

}  // namespace

TEST_F(MetafileTest, FoldersThatDifferOnlyInTheirPrefixesMatch) {
    EXPECT_EQ(run(both()), "");
    // The prefixes are separated by semicolons, so the first list means "/x", "/a/b" and an empty
    // one. "/x" occurs in no line and changes nothing.
    EXPECT_EQ(run(both("/x;/a/b;", "/c/d;")), "");  // an empty prefix on both sides
}

// An empty prefix puts the placeholder before every character and at the end,
// once: lines of one side only then differ, and an empty line becomes the
// placeholder. Shown on the first metafile, whose lines are set per case.
TEST_F(MetafileTest, AnEmptyPrefixMarksEveryPosition) {
    const QString a = temp.path() + "/a/b/.custom", c = temp.path() + "/c/d/.custom";
    // Must equal the placeholder of the comparison, since it appears in the expected messages.
    // With it, "ab" becomes placeholder, a, placeholder, b, placeholder.
    const QString p = "!@#$%^&*()";
    const struct {
        const char *line1, *line2, *prefixes1, *prefixes2;
        QString error;  // empty: the folders match
    } cases[] = {
        {"ab", "ab", "/a/b;", "/c/d", "'" + p + "a" + p + "b" + p + "' and 'ab'"},
        {"ab", "ab", "/a/b", ";/c/d", "'ab' and '" + p + "a" + p + "b" + p + "'"},
        {"", "", "/a/b;", "/c/d", "'" + p + "' and ''"},
        {"ab", "ab", "/a/b;", "/c/d;", ""},
        {"ab", "ba", "/a/b;", "/c/d;", "'" + p + "a" + p + "b" + p + "' and '" + p + "b" + p + "a" + p + "'"},
    };
    for (const auto &t : cases) {
        ASSERT_TRUE(writeFile(a, QByteArray(t.line1) + "\n/a/b/g2.fa 2\n"));
        ASSERT_TRUE(writeFile(c, QByteArray(t.line2) + "\n/c/d/g2.fa 2\n"));
        const QString expected =
            t.error.isEmpty() ? QString() : "Metafiles '" + a + "' and '" + c + "' differs at line 1: " + t.error;
        EXPECT_EQ(run(both(t.prefixes1, t.prefixes2)), expected) << t.line1 << " " << t.prefixes1 << " " << t.prefixes2;
    }
}

// The steps build on each other: each one changes the second folder as the step before left it.
TEST_F(MetafileTest, DifferencesAreNamed) {
    const QString a = temp.path() + "/a/b/", c = temp.path() + "/c/d/";
    ASSERT_TRUE(writeFile(c + ".custom.fileToTaxIDs", "/c/d/g1.fa 1\n/c/d/g2.fa 2\nchanged\n"));
    // Lines are counted from 1 and the texts are quoted as they stand after the prefixes are
    // replaced; "third" has none and appears unchanged.
    EXPECT_EQ(run(both()), "Metafiles '" + a + ".custom.fileToTaxIDs' and '" + c +
                               ".custom.fileToTaxIDs' differs at line 3: 'third' and 'changed'");
    // The first three lines agree again, so the surplus fourth line is the only difference left.
    ASSERT_TRUE(writeFile(c + ".custom.fileToTaxIDs", "/c/d/g1.fa 1\n/c/d/g2.fa 2\nthird\nmore\n"));
    EXPECT_EQ(run(both()), "Metafiles '" + a + ".custom.fileToTaxIDs' and '" + c + ".custom.fileToTaxIDs' have different number of lines");
    // Puts the file right again; otherwise its line count could be reported in place of the
    // missing targets.txt.
    ASSERT_TRUE(writeFile(c + ".custom.fileToTaxIDs", "/c/d/g1.fa 1\n/c/d/g2.fa 2\nthird\n"));
    QFile::remove(c + "targets.txt");
    EXPECT_EQ(run(both()), "Can't open metafile '" + c + "targets.txt' for reading");
    // targets.txt is still missing, but .custom is compared first and its difference ends the
    // comparison. "/x" does not occur in the second folder's lines, so they keep "/c/d" while the
    // first folder's lines carry the placeholder.
    EXPECT_EQ(run(both("/a/b", "/x")),
              "Metafiles '" + a + ".custom' and '" + c + ".custom' differs at line 1: '!@#$%^&*()/g1.fa 1' and '/c/d/g1.fa 1'");
}

TEST_F(MetafileTest, BadAttributes) {
    // The prefix attributes are present but empty here, and the complaint is still about the URL.
    // Leaving an attribute out altogether is a different error, shown by the third case.
    EXPECT_EQ(run("database1=\"\" database2=\"x\" database1-prefixes=\"\" database2-prefixes=\"\""), "Database 1 URL is empty");
    EXPECT_EQ(run("database1=\"${TEMP}/a/b\" database2=\"\" database1-prefixes=\"\" database2-prefixes=\"\""),
              "Database 2 URL is empty");
    EXPECT_EQ(run("database1=\"${TEMP}/a/b\" database2=\"${TEMP}/c/d\" database1-prefixes=\"\""),
              "Mandatory attribute not set: database2-prefixes");
    // The replacement works on the attribute text before ${TEMP} is resolved, while the expected
    // message holds the resolved path.
    EXPECT_EQ(run(both().replace("${TEMP}/c/d", "${TEMP}/none")), "Database 2 doesn't exist: '" + temp.path() + "/none'");
    // Points at a file that SetUp wrote, so the path exists and only the check for a folder can
    // fail. The prefix "/a/b" is left alone because the replaced text begins with ${TEMP}.
    EXPECT_EQ(run(both().replace("${TEMP}/a/b", "${TEMP}/a/b/targets.txt")),
              "Database 1 is not a directory: '" + temp.path() + "/a/b/targets.txt'");
}
