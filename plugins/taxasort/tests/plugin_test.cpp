/*
 * Exercises the Taxasort plug-in from three sides: loaded or constructed inside the test process,
 * through its static helper functions, and from outside by running the runner as a child process
 * and matching the tab-separated text it prints. Tests that construct or load the plug-in build a
 * Workbench first, because the data path registry they inspect is reached through AppContext. The
 * library, the data folder and the runner come from the environment variables TAXASORT_LIB,
 * TAXASORT_DATA and ZQ_RUNNER, so those must be set before the tests that read them run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegExp>

#include "TaxasortPlugin.h"
#include "TaxonomySupport.h"
#include "TestSupport.h"

using namespace Zq;

// Compared as a whole list, so order matters as much as content. Its ten entries also fix the
// counts further down: 10 log messages after a full load, and 9 registrations when one id is
// already taken.
static const QStringList DATA_PATH_IDS = {
    "taxonomy_data",     "clark_viral_database", "clark_bacterial_viral_database", "metaphlan2_mpa_v20_m200", "minikraken_4gb",
    "diamond_uniprot_50", "diamond_uniprot_90",  "refseq_human",                    "refseq_bacterial",        "refseq_viral"};

TEST(TaxasortPlugin, LoadsThroughItsEntryAndRegistersDataPathsInOrder) {
    // Has to exist before the plug-in is loaded, otherwise the messages logged during loading
    // would not be counted.
    LogCatcher log(Zq::LogLevel_TRACE, false);
    Workbench wb(fixtureOptions());
    QString err;
    Plugin *p = wb.getPluginLoader().load(qEnvironmentVariable("TAXASORT_LIB"), err);
    ASSERT_NE(p, nullptr) << err.toStdString();
    EXPECT_EQ(p->getName(), "Taxasort");
    EXPECT_EQ(AppContext::getDataPathRegistry()->getIds(), DATA_PATH_IDS);
    EXPECT_EQ(log.countContaining("Found the "), 10);
    ZqDataPath *tax = AppContext::getDataPathRegistry()->getDataPathByName("taxonomy_data");
    EXPECT_EQ(tax->getPath(), fixture("ngs_classification/taxonomy"));
    EXPECT_TRUE(log.countContaining("Found the NCBI taxonomy classification data at " + tax->getPath()) == 1);
    EXPECT_FALSE(tax->getPathByName("nodes.dmp").isEmpty());
    EXPECT_EQ(AppContext::getDataPathRegistry()->getDataPathByName("minikraken_4gb")->getOptions(), 9);
    EXPECT_EQ(AppContext::getDataPathRegistry()->getDataPathByName("refseq_viral")->getOptions(), 0);
    // Called while the workbench is still alive, so that the registry can be checked afterwards:
    // all ten entries must be gone.
    wb.getPluginLoader().unloadAll();
    EXPECT_TRUE(AppContext::getDataPathRegistry()->getIds().isEmpty());
}

TEST(TaxasortPlugin, RefusedDataPathIsSkippedAndKept) {
    Workbench wb(fixtureOptions());
    // Takes the id before the plug-in is constructed. The path /nowhere differs from the
    // fixture's, which lets the test tell this entry from one the plug-in would have added.
    AppContext::getDataPathRegistry()->registerEntry(new ZqDataPath("clark_viral_database", "/nowhere"));
    {
        // The inner block ends the plug-in's lifetime before the registry is read again. Its
        // destructor must withdraw its own nine entries and leave the foreign one in place.
        TaxasortPlugin plugin;
        EXPECT_EQ(plugin.getRegisteredDataPaths().size(), 9);
        EXPECT_FALSE(plugin.getRegisteredDataPaths().contains("clark_viral_database"));
        EXPECT_EQ(AppContext::getDataPathRegistry()->getDataPathByName("clark_viral_database")->getPath(), "/nowhere");
    }
    EXPECT_EQ(AppContext::getDataPathRegistry()->getIds(), QStringList({"clark_viral_database"}));
}

TEST(TaxasortPlugin, WithoutSchedulerTheTreeWaitsForItsFirstUser) {
    Workbench wb(fixtureOptions(false));
    TaxasortPlugin plugin;
    // Reads the static pointer directly, since getInstance() on the next line is what brings the
    // tree into being; swapping the two lines would defeat the check. Being static, the pointer
    // must also have been left null by tests run earlier in the same process.
    EXPECT_EQ(LocalWorkflow::TaxonomyTree::the_tree, nullptr);
    EXPECT_TRUE(LocalWorkflow::TaxonomyTree::getInstance()->isValid());
}

TEST(TaxasortPlugin, StartUpTaskLoadsTheTree) {
    Workbench wb(fixtureOptions(true));
    TaxasortPlugin plugin;
    // Looks at the_tree and not at getInstance(), which would create a tree on demand and hide a
    // start-up task that never ran.
    ASSERT_NE(LocalWorkflow::TaxonomyTree::the_tree, nullptr);
    EXPECT_TRUE(LocalWorkflow::TaxonomyTree::the_tree->isValid());
}

TEST(TaxasortPlugin, WithoutRegistryNothingIsRegistered) {
    Workbench::Options o = fixtureOptions();
    o.withDataPaths = false;
    Workbench wb(o);
    TaxasortPlugin plugin;
    EXPECT_TRUE(plugin.getRegisteredDataPaths().isEmpty());
}

TEST(TaxasortUtils, CountsAndNames) {
    LocalWorkflow::TaxonomyClassificationResult r;
    EXPECT_EQ(TaxasortUtils::countClassified(r), 0);
    // Neither 0 nor 0xFFFFFFFF counts as classified, while 1 does, so these four reads give 2.
    r["a"] = 0;
    r["b"] = 0xFFFFFFFF;
    r["c"] = 1;
    r["d"] = 562;
    EXPECT_EQ(TaxasortUtils::countClassified(r), 2);
    // Folder and extension are dropped, then the suffixes are joined with underscores. An empty
    // input leaves no leading underscore, and the dot stays even when the extension is empty, as
    // in "s1_x.".
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithSuffixes("/x/s1.fastq", {"classification"}, "txt", false), "s1_classification.txt");
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithSuffixes("", {"classification"}, "txt", false), "classification.txt");
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithSuffixes("", {}, "txt", false), ".txt");
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithSuffixes("/x/s1.fq", {"x"}, "", false), "s1_x.");
    // With the last argument true the read number goes too: s1_1 becomes s1 before the suffixes
    // are added.
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithSuffixes("/x/s1_1.fq", {"Kraken", "classification"}, "txt", true),
              "s1_Kraken_classification.txt");
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithPrefixes("/x/s1.fq", {"a", "b"}, "csv", false), "a_b_s1.csv");
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithPrefixes("", {"a", "b"}, "csv", false), "a_b.csv");
    EXPECT_EQ(TaxasortUtils::getBaseFileNameWithPrefixes("", {}, "csv", false), ".csv");
}

TEST(TaxonomySupport, DataTypeRegistersOnce) {
    Workbench wb(fixtureOptions());
    DataTypePtr a = LocalWorkflow::TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
    DataTypePtr b = LocalWorkflow::TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getId(), "tax-classification");
    EXPECT_EQ(LocalWorkflow::TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT().getId(), "tax-data");
    int id = LocalWorkflow::TaxonomySupport::registerResultMetaType();
    // The lookup is by name, so the type must be registered under its fully qualified spelling to
    // yield the same id.
    EXPECT_EQ(QMetaType::type("Zq::LocalWorkflow::TaxonomyClassificationResult"), id);
}

TEST(Runner, ListsTaxasortDataPathsAndElements) {
    QProcess p;
    p.start(qEnvironmentVariable("ZQ_RUNNER"),
            {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--data-dir", qEnvironmentVariable("TAXASORT_DATA"), "--list"});
    // False if the runner cannot start or exceeds the default 30 seconds; the exit code and output
    // mean nothing then, so the test stops.
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("plugin\tTaxasort\n"));
    EXPECT_TRUE(out.contains("data-path\ttaxonomy_data\t" + fixture("ngs_classification/taxonomy") + "\tvalid\n"));
    // A data path whose folder is absent is still listed, marked missing, and does not change the
    // exit code.
    EXPECT_TRUE(out.contains("data-path\trefseq_viral\t" + fixture("ngs_classification/refseq/viral") + "\tmissing\n"));
    // indexOf gives -1 for absent text, which would satisfy the comparison below; the two checks
    // above already report that case.
    int first = out.indexOf("data-path\ttaxonomy_data");
    int last = out.indexOf("data-path\trefseq_viral");
    EXPECT_LT(first, last);
    // each element with its ports (slots and types) and attributes (types and defaults)
    EXPECT_TRUE(out.contains("element\tNGS: Metagenomics Classification\tclassification-filter\tFilter by Classification\n"
                             "port\tclassification-filter\tin\tinput\treads-url1:string,reads-url2:string,tax-data:tax-classification\n"
                             "port\tclassification-filter\tout\toutput\treads-url1:string,reads-url2:string\n"
                             "attribute\tclassification-filter\tsequencing-reads\tstring\tsingle-end\n"
                             "attribute\tclassification-filter\tsave-unspecific-sequences\tbool\ttrue\n"
                             "attribute\tclassification-filter\ttax-ids\tstring\t\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("attribute\tensemble-classification\tnumber-tools\tnumber\t2\n"));
}

// A plug-in named without a folder is found in the library folder beside the
// runner's own folder, by its name or its file name.
TEST(Runner, FindsPluginsByName) {
    for (const QString &name : {QString("taxasort"), QString("libtaxasort.so")}) {
        QProcess p;
        p.start(qEnvironmentVariable("ZQ_RUNNER"), {"--plugin", name, "--data-dir", qEnvironmentVariable("TAXASORT_DATA"), "--list"});
        ASSERT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.exitCode(), 0) << name.toStdString() << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().contains("plugin\tTaxasort\n")) << name.toStdString();
    }
    QProcess p;
    p.start(qEnvironmentVariable("ZQ_RUNNER"), {"--plugin", "nosuchplugin", "--list"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("Cannot load plugin library nosuchplugin"));
}

// With no plug-in named, the runner loads every plug-in of its library folder
// (all libraries there but the workbench's own), the core plug-in first;
// naming one loads that one only.
TEST(Runner, LoadsEveryPluginOfItsFolderWhenNoneIsNamed) {
    const QDir folder = QFileInfo(qEnvironmentVariable("TAXASORT_LIB")).dir();
    // Counted at run time, so adding a plug-in needs no change here. One is subtracted for the
    // workbench's own library, which matches the pattern too: three files mean two plug-ins.
    const int plugins = folder.entryList({"lib*.so"}, QDir::Files).size() - 1;
    ASSERT_GE(plugins, 1);
    struct Case {
        QStringList arguments;
        int plugins;
    } cases[] = {{{}, plugins}, {{"--plugin", "taxasort"}, 1}};
    for (const Case &c : cases) {
        QProcess p;
        p.start(qEnvironmentVariable("ZQ_RUNNER"), c.arguments + QStringList{"--data-dir", qEnvironmentVariable("TAXASORT_DATA"), "--list"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The anchor keeps only lines that begin with the plugin field, one per loaded plug-in.
        // Splitting has removed the newlines, so the comparison with the first entry has none.
        const QStringList loaded = QString::fromUtf8(p.readAllStandardOutput()).split('\n').filter(QRegExp("^plugin\t"));
        EXPECT_EQ(loaded.size(), c.plugins) << loaded.join(' ').toStdString();
        // Calling first() on an empty list is invalid, so the test must stop here if nothing was
        // loaded.
        ASSERT_FALSE(loaded.isEmpty());
        EXPECT_EQ(loaded.first(), "plugin\tTaxasort");
    }
}
