/*
 * Rewrites the taxonomy names and nodes files for QUORIX, with spaces turned into underscores and
 * only the scientific names kept. The constructor finds the sources and the target folder, and
 * run() does the work under a lock shared by the process. Each file is filled through a
 * CheckedSaveFile, and the pair is committed only when both are complete. The file storage records
 * written last are what isActual() consults to skip the next rebuild.
 */
#include "PrepareQuorixTaxonomyDataTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>

#include <zq/AppContext.h>
#include <zq/CheckedSaveFile.h>
#include <zq/Log.h>

#include "TaxasortPlugin.h"

namespace Zq {

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::PrepareQuorixTaxonomyDataTask", text); }

// One preparation at a time: the prepared folder is shared by every workflow.
QMutex &preparationLock() {
    static QMutex lock;
    return lock;
}

// 4 MiB: the read size for the nodes file and the fill level at which collected names are written
// out.
const qint64 kNodesChunk = 0x400000;

}  // namespace

// Each early return leaves quorixTaxonomyDir empty and the task in error; QuorixTask::getArguments
// also tests for the empty folder before it builds a command.
PrepareQuorixTaxonomyDataTask::PrepareQuorixTaxonomyDataTask(FileStorage::WorkflowProcess &process)
    : Task(trTask("Prepare taxonomy data for QUORIX"), TaskFlags(0)), process(process) {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    if (registry == nullptr) {
        setError("ZqDataPathRegistry is NULL");
        return;
    }
    ZqDataPath *dataPath = registry->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID);
    if (dataPath == nullptr) {
        setError("Taxonomy data path is not registered");
        return;
    }
    if (!dataPath->isValid()) {
        setError(trTask("Taxonomy data are missed"));
        return;
    }
    namesUrl = dataPath->getPathByName(TaxasortPlugin::TAXON_NAMES_ITEM_ID);
    nodesUrl = dataPath->getPathByName(TaxasortPlugin::TAXON_NODES_ITEM_ID);
    if (namesUrl.isEmpty()) {
        setError(trTask("Taxonomy file '%1' is not found.").arg(TaxasortPlugin::TAXON_NAMES_ITEM_ID));
        return;
    }
    if (nodesUrl.isEmpty()) {
        setError(trTask("Taxonomy file '%1' is not found.").arg(TaxasortPlugin::TAXON_NODES_ITEM_ID));
        return;
    }
    AppFileStorage fallback;
    // The local object stands in when the application has no storage. It is needed only for the
    // folder name, which is copied before the constructor ends.
    const AppFileStorage *storage = AppContext::getAppFileStorage() != nullptr ? AppContext::getAppFileStorage() : &fallback;
    const QString storageDir = storage->getStorageDir();
    if (storageDir.isEmpty()) {
        // no private temporary folder could be made (or no settings): never a folder under "/"
        AppSettings *settings = AppContext::getAppSettings();
        const QString why = settings != nullptr ? settings->getUserAppsSettings()->getTemporaryDirError() : QString();
        setError(why.isEmpty() ? QString("No file storage folder for the QUORIX taxonomy") : why);
        return;
    }
    quorixTaxonomyDir = storageDir + "/" + QUORIX_DIR;
    // The result is not tested here: openFiles tries again when an output cannot be opened, and
    // reports the reason then.
    QDir().mkpath(quorixTaxonomyDir);
}

QString PrepareQuorixTaxonomyDataTask::namesTarget() const { return quorixTaxonomyDir + "/" + QUORIX_NAMES; }

QString PrepareQuorixTaxonomyDataTask::nodesTarget() const { return quorixTaxonomyDir + "/" + QUORIX_NODES; }

void PrepareQuorixTaxonomyDataTask::run() {
    QMutexLocker locker(&preparationLock());
    // Checked under the lock, so the answer cannot change while another task of this process is
    // replacing the files.
    if (isActual()) {
        coreLog.details("QUORIX taxonomy is up to date, skip");
        return;
    }
    coreLog.details("QUORIX taxonomy is out of date, rebuilding...");

    // Both files go to temporary names first; a failure discards them and
    // leaves whatever is in place untouched.
    CheckedSaveFile names(namesTarget());
    CheckedSaveFile nodes(nodesTarget());
    prepareNamesFile(names);
    // An error or a cancel during the names file makes the long copy of the nodes file pointless.
    if (!isCoR()) {
        prepareNodesFile(nodes);
    }
    // Both files are stored before either replaces the pair in place.
    if (!isCoR() && !(names.flush() && nodes.flush())) {
        setError(names.failed() ? names.error() : nodes.error());
    }
    // Covers a cancel as well as an error. A cancelled loop ends early without an error of its
    // own, so without this test a shortened file would be committed.
    if (isCoR()) {
        names.cancel();
        nodes.cancel();
        preparationFailed = true;
        return;
    }
    // The names file goes first; if it cannot be put in place, the nodes file is dropped too and
    // the existing pair stays together.
    if (!names.commit()) {
        nodes.cancel();
        setError(names.error());
        preparationFailed = true;
        return;
    }
    if (!nodes.commit()) {
        // no record is written: the pair counts as out of date
        setError(nodes.error());
        preparationFailed = true;
        return;
    }
    // Recorded only after both commits, each source with the file made from it. Written earlier, a
    // record could vouch for a file that was never put in place.
    FileStorageUtils::addFileToFileInfo(FileStorage::FileInfo(namesUrl, StorageRoles::CUSTOM_FILE_TO_FILE, namesTarget()), process);
    FileStorageUtils::addFileToFileInfo(FileStorage::FileInfo(nodesUrl, StorageRoles::CUSTOM_FILE_TO_FILE, nodesTarget()), process);
}

Task::ReportResult PrepareQuorixTaxonomyDataTask::report() {
    // Nothing to remove: a failed run has already discarded its temporary
    // files, and the files in place may be read by another run.
    return ReportResult_Finished;
}

bool PrepareQuorixTaxonomyDataTask::isActual() {
    // The lookup goes by the source path, so changing the taxonomy source finds no record and
    // leads to a rebuild.
    const QString names = FileStorageUtils::getFileToFileInfo(namesUrl, StorageRoles::CUSTOM_FILE_TO_FILE, process);
    const QString nodes = FileStorageUtils::getFileToFileInfo(nodesUrl, StorageRoles::CUSTOM_FILE_TO_FILE, process);
    if (names.isEmpty() || nodes.isEmpty()) {
        return false;
    }
    // The records must name the files of this folder, and both must be there.
    auto samePath = [](const QString &a, const QString &b) { return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath(); };
    return samePath(names, namesTarget()) && samePath(nodes, nodesTarget()) && QFileInfo(namesTarget()).isFile() &&
           QFileInfo(nodesTarget()).isFile();
}

bool PrepareQuorixTaxonomyDataTask::openFiles(QFile &source, CheckedSaveFile &out) {
    if (!source.open(QIODevice::ReadOnly)) {
        setError(L10N::errorOpeningFileRead(source.fileName()));
        return false;
    }
    if (!out.open()) {
        // The error names the file; the log says why (a full disk, a file in
        // the folder's place), which is mostly that the folder was not made.
        errno = 0;
        // errno was cleared just before, so the logged text does not repeat an older failure. Even
        // if the folder can be made now, the task still fails, because the output is not opened a
        // second time.
        if (!QFileInfo(quorixTaxonomyDir).isDir() && !QDir().mkpath(quorixTaxonomyDir)) {
            coreLog.error(QString("Folder can't be created: %1: %2").arg(quorixTaxonomyDir, qt_error_string(errno)));
        } else {
            coreLog.error(out.openError());
        }
        setError(L10N::errorOpeningFileWrite(out.fileName()));
        return false;
    }
    return true;
}

bool PrepareQuorixTaxonomyDataTask::writeChunk(CheckedSaveFile &out, const QByteArray &chunk) {
    if (!out.write(chunk)) {
        setError(out.error());
        return false;
    }
    return true;
}

// Filters line by line and gathers the kept lines in a buffer, so the output is written in large
// pieces instead of one small write for each name.
void PrepareQuorixTaxonomyDataTask::prepareNamesFile(CheckedSaveFile &out) {
    QFile source(namesUrl);
    if (!openFiles(source, out)) {
        return;
    }
    const QByteArray scientificName = SCIENTIFIC_NAME.toLatin1();
    QByteArray line;
    QByteArray buffer;
    while (!source.atEnd() && !isCanceled()) {
        line = source.readLine();
        // A failed read gives an empty line without reaching the end of the file, so the loop has
        // to be left here; the error is reported after it.
        if (line.isEmpty() && source.error() != QFileDevice::NoError) {
            break;
        }
        // Line ends are normalised: "\r\n" becomes "\n", and a last line without an end gets one
        // when it is appended.
        if (line.endsWith('\n')) {
            line.chop(1);
            if (line.endsWith('\r')) {
                line.chop(1);
            }
        }
        // Must precede the test below, which looks for "scientific_name" while the source has
        // "scientific name". The same step turns "Homo sapiens" into "Homo_sapiens".
        line.replace(' ', '_');
        if (line.contains(scientificName)) {
            buffer.append(line).append('\n');
            if (buffer.size() >= kNodesChunk) {
                if (!writeChunk(out, buffer)) {
                    return;
                }
                buffer.clear();
            }
        }
    }
    if (source.error() != QFileDevice::NoError) {
        setError(L10N::errorOpeningFileRead(namesUrl));
        return;
    }
    // Writes what is left below the 4 MiB mark. After a cancel this is a partial file, which run()
    // discards.
    writeChunk(out, buffer);
}

void PrepareQuorixTaxonomyDataTask::prepareNodesFile(CheckedSaveFile &out) {
    QFile source(nodesUrl);
    if (!openFiles(source, out)) {
        return;
    }
    while (!source.atEnd() && !isCanceled()) {
        // Fixed blocks may cut a line in two without harm: one byte is replaced by one byte, so no
        // match can span two blocks.
        QByteArray chunk = source.read(kNodesChunk);
        if (chunk.isEmpty()) {
            break;
        }
        chunk.replace(' ', '_');
        if (!writeChunk(out, chunk)) {
            return;
        }
    }
    // Tells a read failure from the normal end of the file; both leave the loop the same way.
    if (source.error() != QFileDevice::NoError) {
        setError(L10N::errorOpeningFileRead(nodesUrl));
    }
}

}  // namespace Zq
