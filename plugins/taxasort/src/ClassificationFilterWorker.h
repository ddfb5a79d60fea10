// Element "classification-filter": splits read files (FASTA/FASTQ, single or
// paired) into one file per requested taxon and one of unclassified reads.
#pragma once
#include <QHash>
#include <QMultiMap>
#include <QSet>

#include <zq/Designer.h>
#include <zq/Files.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "ClassifierWorker.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

class ClassificationFilterSettings {
public:
    bool saveUnspecific = false;
    QSet<TaxID> taxons;
    QString workingDir;
    bool paired = false;
};

class ClassificationFilterTask : public Task {
    Q_OBJECT
public:
    ClassificationFilterTask(const ClassificationFilterSettings &settings, const QString &readsUrl, const QString &pairedReadsUrl,
                             const TaxonomyClassificationResult &classification);
    ~ClassificationFilterTask() override;
    void run() override;

    const QStringList &getSeFiles() const { return seFiles; }
    const QStringList &getPeFiles() const { return peFiles; }
    const QMultiMap<QString, TaxID> &getFoundIDs() const { return foundIDs; }
    bool hasMissed() const { return missed; }
    const ClassificationFilterSettings &getSettings() const { return settings; }

private:
    QString filter(DNASequence *seq, const QString &inputName);
    bool write(DNASequence *seq, const QString &url, StreamSequenceReader &reader);
    // Closes the output files; keeps them under their names only when the
    // whole run has succeeded, removes them otherwise.
    void closeOutputs(bool keep);

    ClassificationFilterSettings settings;
    QString readsUrl;
    QString pairedReadsUrl;
    TaxonomyClassificationResult classification;
    QString outputDir;
    QStringList seFiles;
    QStringList peFiles;
    QMultiMap<QString, TaxID> foundIDs;
    bool missed = false;
    // Output files stay open for the whole run, each under a temporary name
    // (partialName): output name -> adapter.
    QHash<QString, IOAdapter *> outputs;
    // Taxon of a read -> (matched requested taxon, taxon part of the file name).
    QHash<TaxID, QPair<TaxID, QString>> matches;
};

QString composeOutputName(const QString &url, const QString &taxonPart, const QString &dir);

class ClassificationFilterWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit ClassificationFilterWorker(Workflow::Actor *a);
    void init() override;
    Task *tick() override;
    void cleanup() override {}
private slots:
    void sl_taskFinished(Task *task);

private:
    Workflow::IntegralBus *input = nullptr;
    Workflow::IntegralBus *output = nullptr;
    ClassificationFilterSettings settings;
};

class ClassificationFilterWorkerFactory : public ElementFactory<ClassificationFilterWorkerFactory, ClassificationFilterWorker> {
public:
    static inline const QString ACTOR_ID = "classification-filter";
    static inline const QString OUTPUT_SLOT = "reads-url1";
    static inline const QString PAIRED_OUTPUT_SLOT = "reads-url2";
    static inline const QString SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID = "save-unspecific-sequences";
    static inline const QString TAXONS = "tax-ids";
    static void init();
};

}  // namespace LocalWorkflow
}  // namespace Zq
