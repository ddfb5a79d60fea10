/*
 * Checks the process-wide TaxonomyTree: lookups in a loaded fixture, loading from several threads
 * at once, and the state that missing or broken files leave behind. Tests of the shared tree go
 * through getInstance(), most of them after making a Workbench and a TaxasortPlugin; tests of file
 * contents fill a tree of their own with loadFiles(). Where messages matter, a LogCatcher is made
 * before anything else, so that it also hears what is logged while the tree loads.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "FreshTaxonomy.h"
#include "TaxasortPlugin.h"
#include "TaxonomyTree.h"
#include "TestSupport.h"

using namespace Zq;
using namespace Zq::LocalWorkflow;

// Every test of the program starts without a loaded tree.
static const bool freshTaxonomy = zq_test::startEachTestWithoutTaxonomy();

// The Workbench parameter is unused but makes the caller create one first, because without it
// there is no data path registry to load from. The caller owns the plug-in and deletes it.
static TaxonomyTree *fixtureTree(Workbench &, TaxasortPlugin *&plugin) {
    plugin = new TaxasortPlugin();
    return TaxonomyTree::getInstance();
}

TEST(TaxonomyTree, LoadsTheFixtureTaxonomy) {
    LogCatcher log(Zq::LogLevel_TRACE, false);
    Workbench wb(fixtureOptions());
    TaxasortPlugin *plugin = nullptr;
    TaxonomyTree *tree = fixtureTree(wb, plugin);
    ASSERT_TRUE(tree->isValid());
    // match() walks from the taxon towards the root and gives the first id that is in the set.
    // From 562 the parent 561 is met; from 511145 with {561, 562} the nearer 562 wins.
    EXPECT_EQ(tree->match(562, {561}), 561u);
    EXPECT_EQ(tree->match(562, {}), TaxonomyTree::UNDEFINED_ID);
    EXPECT_EQ(tree->match(511145, {561, 562}), 562u);
    // The root is no match for a taxon below it, although 1 matches itself when the walk starts
    // there.
    EXPECT_EQ(tree->match(562, {1}), TaxonomyTree::UNDEFINED_ID);
    EXPECT_EQ(tree->match(1, {1}), 1u);
    EXPECT_EQ(tree->match(0, {0}), 0u);
    // Compared with an earlier count, because the point is that an id outside the table adds no
    // such message.
    int before = log.countContaining("Broken taxonomy tree");
    EXPECT_EQ(tree->match(99999999, {1}), TaxonomyTree::UNDEFINED_ID);
    EXPECT_EQ(log.countContaining("Broken taxonomy tree"), before);
    EXPECT_EQ(tree->getName(562), "Escherichia coli");
    EXPECT_EQ(tree->getRank(562), "species");
    EXPECT_EQ(tree->getParent(562), 561u);
    EXPECT_EQ(tree->getParent(2), 1u);  // 131567 stands for the root
    EXPECT_FALSE(tree->getChildren(1).contains(131567));
    EXPECT_TRUE(tree->getChildren(1).contains(2));
    EXPECT_EQ(tree->getChildren(543), QList<TaxID>({590, 620, 561}));  // newest first
    EXPECT_EQ(tree->getName(5), "");  // gap inside the table
    EXPECT_EQ(tree->getRank(5), "no rank");  // gaps take rank index 0
    // Beyond the table the name is a fixed text, while a gap inside it gives an empty name.
    EXPECT_EQ(tree->getName(99999999), "Unknown taxon ID");
    EXPECT_EQ(tree->getParent(99999999), TaxonomyTree::UNDEFINED_ID);
    // Three calls above use 99999999, and two of them are expected to log this.
    EXPECT_EQ(log.countContaining("Unknown taxon ID requested: 99999999"), 2);
    // a second scientific name is a warning: the tree stays valid
    EXPECT_EQ(log.countAt(LogLevel_WARNING, "Non-unique scientific name for taxon ID : 12908"), 1);
    EXPECT_EQ(log.countAt(LogLevel_ERROR, "Non-unique scientific name"), 0);
    // The highest id used here is 511145, and 511145 + 1 = 511146: the list is indexed by taxon
    // id, so its size does not tell how many taxa have names.
    EXPECT_EQ(tree->getNamesListSize(), 511146);
    delete plugin;
}

TEST(TaxonomyTree, EightThreadsLoadOnce) {
    LogCatcher log(Zq::LogLevel_TRACE, false);
    Workbench wb(fixtureOptions());
    TaxasortPlugin plugin;
    QList<QThread *> threads;
    QList<TaxonomyTree *> results;
    QMutex m;
    for (int i = 0; i < 8; ++i) {
        threads << QThread::create([&]() {
            // Called outside the lock, so that the eight calls can overlap; the mutex guards only
            // the results list.
            TaxonomyTree *t = TaxonomyTree::getInstance();
            QMutexLocker l(&m);
            results << t;
        });
        threads.last()->start();
    }
    // All threads are joined before results is read, which is why the checks below need no lock.
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    ASSERT_EQ(results.size(), 8);
    for (TaxonomyTree *t : results) {
        EXPECT_EQ(t, results.first());
    }
    // One load of the fixture logs this warning once, so a count of 1 shows that one thread loaded
    // and the others got its tree.
    EXPECT_EQ(log.countContaining("Non-unique scientific name"), 1);
}

// With an unusable data folder getInstance() still gives an object: it is invalid, and match() on
// it returns UNDEFINED_ID.
TEST(TaxonomyTree, MissingDataGivesInvalidTree) {
    LogCatcher log(Zq::LogLevel_TRACE, false);
    Workbench::Options o;
    o.dataDir = "/nonexistent";
    Workbench wb(o);
    TaxasortPlugin plugin;
    EXPECT_FALSE(TaxonomyTree::getInstance()->isValid());
    EXPECT_EQ(log.countContaining("Taxonomy data are not configured"), 1);
    EXPECT_EQ(TaxonomyTree::getInstance()->match(562, {561}), TaxonomyTree::UNDEFINED_ID);
}

// No Workbench is made here, so the registry pointer is null when the tree is first asked for.
TEST(TaxonomyTree, NoRegistryGivesInvalidTree) {
    LogCatcher log(Zq::LogLevel_TRACE, false);
    EXPECT_FALSE(TaxonomyTree::getInstance()->isValid());
    // The expected text holds a source path, so moving the check in the code changes this message.
    EXPECT_EQ(log.countContaining("Trying to recover from error: ZqDataPathRegistry is NULL at src/TaxonomySupport:"), 1);
}

// Each case loads into a local tree and has its own LogCatcher, so neither state nor messages
// carry over to the next case.
TEST(TaxonomyTree, BrokenFilesMarkTheTreeInvalid) {
    struct Case {
        const char *nodes, *names;
        bool valid;
        const char *message;
    } cases[] = {
        {"nodes/good.1", "names/good.1", true, ""},
        {"nodes/bad.1", "names/good.1", false, "Broken nodes.dmp file : "},
        {"nodes/bad.2", "names/good.1", false, "is not below 16777216"},
        {"nodes/bad.3", "names/good.1", false, "form a cycle"},
        {"nodes/bad.4", "names/good.1", false, "Broken nodes.dmp file : "},
        {"nodes/bad.5", "names/good.1", false, "Broken nodes.dmp file : "},
        {"nodes/good.1", "names/bad.1", false, "Broken names.dmp file : "},
        {"nodes/good.1", "names/missing", false, "Cannot open taxonomy classification data: "},
    };
    for (const Case &c : cases) {
        LogCatcher log(Zq::LogLevel_TRACE, false);
        TaxonomyTree tree;
        TaxonomyTree::loadFiles(&tree, fixture(c.nodes), fixture(c.names));
        EXPECT_EQ(tree.isValid(), c.valid) << c.nodes << " " << c.names;
        // An empty message marks a case where only validity is checked.
        if (*c.message) {
            EXPECT_GE(log.countContaining(c.message), 1) << c.nodes << " " << c.names << ": " << log.all().join('|').toStdString();
        }
    }
}

// The cycle makes the tree invalid, but its links can still be walked. Going up from 7 meets 6,
// which is returned; a search for 1 has to end with UNDEFINED_ID instead of circling.
TEST(TaxonomyTree, WalksStopOnACycle) {
    TaxonomyTree tree;
    TaxonomyTree::loadFiles(&tree, fixture("nodes/bad.3"), fixture("names/good.1"));
    EXPECT_FALSE(tree.isValid());
    EXPECT_EQ(tree.match(7, {1}), TaxonomyTree::UNDEFINED_ID);
    EXPECT_EQ(tree.match(7, {6}), 6u);
}

TEST(TaxonomyTree, LastLineWithoutLineEndIsRead) {
    TaxonomyTree tree;
    TaxonomyTree::loadFiles(&tree, fixture("nodes/good.1"), fixture("names/good.1"));
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree.getRank(3), "phylum");
    // An id without a name does not make the tree invalid.
    EXPECT_EQ(tree.getName(2), "");
    EXPECT_EQ(tree.getName(3), "Third");
}
