// Preparation of the two quorix taxonomy files from the NCBI dump.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <zq/Task.h>
#include <zq/Workflow.h>

#include "FileSizeLimit.h"
#include "PrepareQuorixTaxonomyDataTask.h"
#include "TestSupport.h"

using namespace Zq;
using namespace ballotin_test;

namespace {

// Runs the task that turns names.dmp and nodes.dmp into names_quorix.dmp and nodes_quorix.dmp in
// the quorix_taxonomy folder of the file storage. A test registers a taxonomy folder, constructs
// the task, lets the scheduler run it, then compares the error text, the log lines and the
// folder's contents. The data path has to be settled before construction, because the constructor
// already looks it up. The prepared folder outlives a single run, so several tests change it
// between runs to see whether the next run skips, rebuilds or fails without damage.
const QString kTaxonomy = dataPath("prepare/ngs_classification/taxonomy");
// A rebuild and a skip both end with an empty error, so these log lines are what tells them apart.
const QString kOutOfDate = "QUORIX taxonomy is out of date, rebuilding...";
const QString kUpToDate = "QUORIX taxonomy is up to date, skip";

// Runs one preparation to its end; returns its error text.
QString prepare(FileStorage::WorkflowProcess &process, QString *dir = nullptr) {
    // The task lives on the stack; the call below waits for its end, so folder and error are read
    // from a finished task.
    PrepareQuorixTaxonomyDataTask task(process);
    AppContext::getTaskScheduler()->runTaskAndWait(&task);
    if (dir != nullptr) {
        *dir = task.getQuorixTaxonomyDir();
    }
    return task.getError();
}

// Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
// show up. Sorting by name lets the tests compare with a fixed list.
QStringList filesIn(const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

}  // namespace

TEST(PrepareQuorixTaxonomy, WritesScientificNamesAndBlankFreeNodes) {
    Bench bench;
    bench.registerTaxonomy(kTaxonomy);
    LogCatcher log;
    FileStorage::WorkflowProcess process;
    QString dir;
    ASSERT_EQ(prepare(process, &dir), "");
    EXPECT_EQ(dir, bench.preparedDir());
    EXPECT_EQ(log.count(kOutOfDate), 1);
    // synonyms and common names dropped; "scientific name" anywhere in a line keeps it
    EXPECT_EQ(readAll(dir + "/names_quorix.dmp"), readAll(dataPath("expected/names_quorix.dmp")));
    // "species group" becomes "species_group"
    EXPECT_EQ(readAll(dir + "/nodes_quorix.dmp"), readAll(dataPath("expected/nodes_quorix.dmp")));
    EXPECT_EQ(filesIn(dir), (QStringList{"names_quorix.dmp", "nodes_quorix.dmp"}));
}

TEST(PrepareQuorixTaxonomy, SecondRunSkipsAndAMissingFileIsRebuilt) {
    Bench bench;
    bench.registerTaxonomy(kTaxonomy);
    FileStorage::WorkflowProcess process;
    ASSERT_EQ(prepare(process), "");
    const QString names = bench.preparedDir() + "/names_quorix.dmp";
    const QString nodes = bench.preparedDir() + "/nodes_quorix.dmp";
    // A marker in place of the real content: a rebuild would overwrite it, a skip leaves it. The
    // skip that follows also shows that the check does not compare the content with the taxonomy.
    ASSERT_TRUE(writeFile(names, "kept\n"));
    {
        LogCatcher log;
        ASSERT_EQ(prepare(process), "");
        EXPECT_EQ(log.count(kUpToDate), 1);
        EXPECT_EQ(log.count(kOutOfDate), 0);
        EXPECT_EQ(readAll(names), "kept\n");  // nothing written
    }
    // Only the nodes file is removed, yet both are made again: the marker in the names file is
    // gone after this run as well.
    ASSERT_TRUE(QFile::remove(nodes));
    {
        LogCatcher log;
        ASSERT_EQ(prepare(process), "");
        EXPECT_EQ(log.count(kOutOfDate), 1);
        EXPECT_EQ(readAll(names), readAll(dataPath("expected/names_quorix.dmp")));
        EXPECT_EQ(readAll(nodes), readAll(dataPath("expected/nodes_quorix.dmp")));
    }
}

TEST(PrepareQuorixTaxonomy, MissingDataFailsAtConstruction) {
    QTemporaryDir folders;
    const QString onlyNodes = folders.path() + "/only-nodes";
    const QString onlyNames = folders.path() + "/only-names";
    ASSERT_TRUE(QDir().mkpath(onlyNodes) && QDir().mkpath(onlyNames));
    // Each folder gets just one of the two dump files, so each case fails on the other one.
    ASSERT_TRUE(QFile::copy(kTaxonomy + "/nodes.dmp", onlyNodes + "/nodes.dmp"));
    ASSERT_TRUE(QFile::copy(kTaxonomy + "/names.dmp", onlyNames + "/names.dmp"));
    struct Case {
        const char *what;
        bool withRegistry;
        QString folder;  // empty: no taxonomy data path
        QString error;
    };
    const QList<Case> cases = {
        {"no data-path registry", false, QString(), "ZqDataPathRegistry is NULL"},
        {"data path not registered", true, QString(), "Taxonomy data path is not registered"},
        {"folder missing", true, folders.path() + "/none", "Taxonomy data are missed"},
        {"names.dmp missing", true, onlyNodes, "Taxonomy file 'names.dmp' is not found."},
        {"nodes.dmp missing", true, onlyNames, "Taxonomy file 'nodes.dmp' is not found."},
    };
    for (const Case &c : cases) {
        Bench bench(QString(), c.withRegistry);
        // An empty folder leaves the data path unregistered, which gives a different error from a
        // registered path whose folder does not exist.
        if (!c.folder.isEmpty()) {
            bench.registerTaxonomy(c.folder);
        }
        FileStorage::WorkflowProcess process;
        PrepareQuorixTaxonomyDataTask task(process);
        // The error is already set by the constructor, before the scheduler sees the task, and the
        // folder getter stays empty.
        EXPECT_EQ(task.getError(), c.error) << c.what;
        EXPECT_TRUE(task.getQuorixTaxonomyDir().isEmpty()) << c.what;
        // Running the failed task must neither replace the first error nor create the folder.
        AppContext::getTaskScheduler()->runTaskAndWait(&task);
        EXPECT_EQ(task.getError(), c.error) << c.what;
        EXPECT_FALSE(QFileInfo::exists(bench.preparedDir())) << c.what;
    }
}

TEST(PrepareQuorixTaxonomy, UnwritableFolderFailsAndLeavesNoFile) {
    Bench bench;
    bench.registerTaxonomy(kTaxonomy);
    // a plain file where the folder should be: nothing can be created in it
    ASSERT_TRUE(writeFile(bench.preparedDir(), "not a folder"));
    FileStorage::WorkflowProcess process;
    PrepareQuorixTaxonomyDataTask task(process);
    LogCatcher log;
    AppContext::getTaskScheduler()->runTaskAndWait(&task);
    // The names file is the first to be written, so it is the one named here. The constructor does
    // not notice the blocked folder; the failure comes with the run.
    EXPECT_EQ(task.getError(), "Error opening file for writing: '" + bench.preparedDir() + "/names_quorix.dmp'");
    // the log says why
    EXPECT_EQ(log.countAt(LogLevel_ERROR, "Folder can't be created: " + bench.preparedDir() + ": File exists"), 1)
        << log.all().join('\n').toStdString();
    EXPECT_TRUE(task.hasPreparationFailed());
    EXPECT_EQ(readAll(bench.preparedDir()), "not a folder");
    // The storage holds nothing but the blocking file, so no temporary file was dropped beside it
    // either.
    EXPECT_EQ(filesIn(bench.storage), QStringList{"quorix_taxonomy"});
}

// Without a private temporary folder there is no file storage: the task
// fails with the reason instead of preparing under "/".
TEST(PrepareQuorixTaxonomy, NoTemporaryFolderFailsWithTheReason) {
    Bench bench;
    bench.registerTaxonomy(kTaxonomy);
    UserAppsSettings *settings = AppContext::getAppSettings()->getUserAppsSettings();
    // With no storage folder set, the storage falls back on the temporary folder, which is then
    // pointed at a plain file so that nothing can be created in it.
    settings->setFileStorageDir(QString());
    ASSERT_TRUE(writeFile(bench.temp.path() + "/plain", "not a folder"));
    settings->setUserTemporaryDirPath(bench.temp.path() + "/plain");
    FileStorage::WorkflowProcess process;
    PrepareQuorixTaxonomyDataTask task(process);
    AppContext::getTaskScheduler()->runTaskAndWait(&task);
    EXPECT_TRUE(task.getError().startsWith("Can not create a temporary folder in " + bench.temp.path() + "/plain: "))
        << task.getError().toStdString();
    EXPECT_EQ(task.getQuorixTaxonomyDir(), "");
    // This is the path that an empty storage folder joined with "/quorix_taxonomy" would give.
    EXPECT_FALSE(QFileInfo::exists("/quorix_taxonomy"));
}

TEST(PrepareQuorixTaxonomy, FailedRunLeavesTheFilesInPlaceUntouched) {
    Bench bench;
    bench.registerTaxonomy(kTaxonomy);
    FileStorage::WorkflowProcess process;
    ASSERT_EQ(prepare(process), "");

    // another taxonomy whose nodes.dmp cannot be read (a folder)
    QTemporaryDir other;
    ASSERT_TRUE(QFile::copy(kTaxonomy + "/names.dmp", other.path() + "/names.dmp"));
    // A folder of this name passes the constructor's check that the file exists and fails only on
    // opening, so the error comes in the middle of the run.
    ASSERT_TRUE(QDir().mkpath(other.path() + "/nodes.dmp"));
    // The id is released first, so that the lookup in the next task finds the other folder.
    AppContext::getDataPathRegistry()->unregisterEntry("taxonomy_data");
    bench.registerTaxonomy(other.path());

    LogCatcher log;
    FileStorage::WorkflowProcess process2;
    PrepareQuorixTaxonomyDataTask task(process2);
    AppContext::getTaskScheduler()->runTaskAndWait(&task);
    EXPECT_EQ(task.getError(), "Error opening file for reading: '" + other.path() + "/nodes.dmp'");
    // Both files are in place, yet the run counts them as out of date: their presence alone does
    // not make them current.
    EXPECT_EQ(log.count(kOutOfDate), 1);
    // the pair made before is still whole, and no temporary file is left
    EXPECT_EQ(filesIn(bench.preparedDir()), (QStringList{"names_quorix.dmp", "nodes_quorix.dmp"}));
    EXPECT_EQ(readAll(bench.preparedDir() + "/names_quorix.dmp"), readAll(dataPath("expected/names_quorix.dmp")));
    EXPECT_EQ(readAll(bench.preparedDir() + "/nodes_quorix.dmp"), readAll(dataPath("expected/nodes_quorix.dmp")));
}

// A write that fails (past a file-size limit, as on a full disk) fails the
// task, naming the file and the reason; the pair in place stays as it was,
// whichever file failed, and the next run with room prepares it.
TEST(PrepareQuorixTaxonomy, FailedWriteLeavesTheFilesInPlaceUntouched) {
    struct Case {
        rlim_t limit;
        QString file;
    };
    // names_quorix.dmp is made of 288 bytes, nodes_quorix.dmp of 338
    for (const Case &c : {Case{100, "names_quorix.dmp"}, Case{300, "nodes_quorix.dmp"}}) {
        Bench bench;
        bench.registerTaxonomy(kTaxonomy);
        const QString names = bench.preparedDir() + "/names_quorix.dmp";
        const QString nodes = bench.preparedDir() + "/nodes_quorix.dmp";
        // Files put here by hand do not count as up to date, so the run does try to write and
        // meets the limit.
        ASSERT_TRUE(writeFile(names, "old names\n"));
        ASSERT_TRUE(writeFile(nodes, "old nodes\n"));
        FileStorage::WorkflowProcess process;
        PrepareQuorixTaxonomyDataTask task(process);
        {
            // The limit holds for the whole process, so its scope covers only the run; the checks
            // and the second preparation below need to write freely.
            zq_test::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.isSet());
            AppContext::getTaskScheduler()->runTaskAndWait(&task);
        }
        EXPECT_EQ(task.getError(), "Error writing to file: '" + bench.preparedDir() + "/" + c.file + "': " + zq_test::ownFileTooLarge());
        EXPECT_TRUE(task.hasPreparationFailed());
        EXPECT_EQ(filesIn(bench.preparedDir()), (QStringList{"names_quorix.dmp", "nodes_quorix.dmp"})) << c.file.toStdString();
        EXPECT_EQ(readAll(names), "old names\n") << c.file.toStdString();
        EXPECT_EQ(readAll(nodes), "old nodes\n") << c.file.toStdString();

        // The same process object is used again: an earlier failure must not keep a later run from
        // succeeding.
        ASSERT_EQ(prepare(process), "");
        EXPECT_EQ(readAll(names), readAll(dataPath("expected/names_quorix.dmp")));
        EXPECT_EQ(readAll(nodes), readAll(dataPath("expected/nodes_quorix.dmp")));
    }
}

TEST(PrepareQuorixTaxonomy, ParallelRunsPrepareOnce) {
    QTemporaryDir temp;
    Workbench::Options o;
    o.dataDir = temp.path();
    Workbench wb(o);
    AppContext::getAppSettings()->getUserAppsSettings()->setFileStorageDir(temp.path() + "/storage");
    AppContext::getDataPathRegistry()->registerEntry(new ZqDataPath("taxonomy_data", kTaxonomy));
    LogCatcher log;
    FileStorage::WorkflowProcess process;
    QList<PrepareQuorixTaxonomyDataTask *> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks << new PrepareQuorixTaxonomyDataTask(process);
        // Keeps the tasks alive after they finish, so their errors can be read below and
        // qDeleteAll frees each of them once.
        tasks.last()->setNoAutoDelete(true);
        AppContext::getTaskScheduler()->registerTopLevelTask(tasks.last());
    }
    AppContext::getTaskScheduler()->waitAll();
    for (PrepareQuorixTaxonomyDataTask *t : tasks) {
        EXPECT_EQ(t->getError(), "");
    }
    qDeleteAll(tasks);
    // One rebuild and three skips account for all four tasks: one does the work, the others find
    // its result.
    EXPECT_EQ(log.count(kOutOfDate), 1);
    EXPECT_EQ(log.count(kUpToDate), 3);
    const QString dir = temp.path() + "/storage/quorix_taxonomy";
    EXPECT_EQ(readAll(dir + "/nodes_quorix.dmp"), readAll(dataPath("expected/nodes_quorix.dmp")));
}
