// Element "ensemble-classification": joins two or three classification
// results into the comma-separated file the ensemble classifier reads.
#pragma once
#include <zq/Designer.h>
#include <zq/Log.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "ClassifierWorker.h"

#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

class EnsembleClassificationTask : public Task {
    Q_OBJECT
public:
    // nameGiven: outputFile is the user's (another user's link there is refused).
    EnsembleClassificationTask(const QList<TaxonomyClassificationResult> &classifications, bool tripleInput,
                               const QString &outputFile, const QString &workingDir, bool nameGiven = false);
    void run() override;
    const QString &getOutputFile() const { return outputFile; }
    // The file that the next element reads: the output file, or, when that is
    // a device or FIFO written in place, the run's own copy of what went there.
    const QString &getReadableFile() const { return readableFile.isEmpty() ? outputFile : readableFile; }
    bool foundMismatches() const { return !missingReads.isEmpty(); }
    // The reads skipped since an input lacks them ("'r7' (not in tax-data2)"),
    // and those whose names a comma-separated row cannot hold.
    const NamedList &getMissingReads() const { return missingReads; }
    const NamedList &getUnwritableReads() const { return unwritableReads; }

private:
    QList<TaxonomyClassificationResult> classifications;
    bool tripleInput;
    QString workingDir;
    QString outputFile;
    QString readableFile;
    bool nameGiven;
    NamedList missingReads;
    NamedList unwritableReads;
};

class EnsembleClassificationWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit EnsembleClassificationWorker(Workflow::Actor *a);
    bool isReady() const override;
    void init() override;
    Task *tick() override;
    void cleanup() override {}
    bool isReadyToRun() const;
    bool dataFinished() const;
    QString checkSimultaneousFinish() const;
private slots:
    void sl_taskFinished(Task *task);

private:
    QList<Workflow::IntegralBus *> activeInputs() const;
    Workflow::IntegralBus *input1 = nullptr;
    Workflow::IntegralBus *input2 = nullptr;
    Workflow::IntegralBus *input3 = nullptr;
    Workflow::IntegralBus *output = nullptr;
    QString outputFile;
    bool tripleInput = false;
};

class EnsembleClassificationWorkerFactory : public ElementFactory<EnsembleClassificationWorkerFactory, EnsembleClassificationWorker> {
public:
    static inline const QString ACTOR_ID = "ensemble-classification";
    static void init();
};

}  // namespace LocalWorkflow
}  // namespace Zq
