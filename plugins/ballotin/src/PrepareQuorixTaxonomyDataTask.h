// Converts the NCBI taxonomy dump (names.dmp, nodes.dmp of the taxonomy data
// path) into the two files quorix reads, in one folder of the application's
// file storage. The work is skipped while the storage records show that both
// files were made from the same sources. One preparation at a time in the
// process; files are written under temporary names and renamed into place, so
// a reader never sees a half-written file and a failed run removes only its
// own temporary files.
#pragma once
#include <zq/Task.h>
#include <zq/Workflow.h>

class QFile;

namespace Zq {

class CheckedSaveFile;

class PrepareQuorixTaxonomyDataTask : public Task {
    Q_OBJECT
public:
    explicit PrepareQuorixTaxonomyDataTask(FileStorage::WorkflowProcess &process);

    void run() override;
    ReportResult report() override;

    const QString &getQuorixTaxonomyDir() const { return quorixTaxonomyDir; }
    bool isActual();
    bool hasPreparationFailed() const { return preparationFailed; }

    static inline const QString QUORIX_DIR = "quorix_taxonomy";
    static inline const QString QUORIX_NODES = "nodes_quorix.dmp";
    static inline const QString QUORIX_NAMES = "names_quorix.dmp";
    static inline const QString SCIENTIFIC_NAME = "scientific_name";

private:
    // Opens source to read and out to write; false, with the task's error,
    // when one of them cannot be opened.
    bool openFiles(QFile &source, CheckedSaveFile &out);
    // Writes chunk to out; false, with the task's error, when that failed.
    bool writeChunk(CheckedSaveFile &out, const QByteArray &chunk);
    void prepareNamesFile(CheckedSaveFile &out);
    void prepareNodesFile(CheckedSaveFile &out);
    QString namesTarget() const;
    QString nodesTarget() const;

    FileStorage::WorkflowProcess &process;
    QString namesUrl;
    QString nodesUrl;
    bool preparationFailed = false;
    QString quorixTaxonomyDir;
};

}  // namespace Zq
