// Element "ensemble-classification": joins two or three classification
// results into the comma-separated file the ensemble classifier reads.
#pragma once
#include <zq/Designer.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

class EnsembleClassificationTask : public Task {
    Q_OBJECT
public:
    EnsembleClassificationTask(const QList<TaxonomyClassificationResult> &classifications, bool tripleInput,
                               const QString &outputFile, const QString &workingDir);
    void run() override;
    const QString &getOutputFile() const { return outputFile; }
    bool foundMismatches() const { return hasMissing; }

private:
    QList<TaxonomyClassificationResult> classifications;
    bool tripleInput;
    QString workingDir;
    QString outputFile;
    bool hasMissing = false;
};

class EnsembleClassificationPrompter : public PrompterBase<EnsembleClassificationPrompter> {
    Q_OBJECT
public:
    explicit EnsembleClassificationPrompter(Workflow::Actor *p = nullptr) : PrompterBase<EnsembleClassificationPrompter>(p) {}
    QString composeRichDoc() override;
};

// Refuses a number of tools other than 2 or 3: any other value would ensemble
// two inputs whatever is linked.
class EnsembleClassificationValidator : public Workflow::ActorValidator {
public:
    bool validate(const Workflow::Actor *actor, NotificationsList &notificationList,
                  const QMap<QString, QString> &options) const override;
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

class EnsembleClassificationWorkerFactory : public Workflow::DomainFactory {
public:
    static const QString ACTOR_ID;
    EnsembleClassificationWorkerFactory() : DomainFactory(ACTOR_ID) {}
    static void init();
    Workflow::Worker *createWorker(Workflow::Actor *a) override { return new EnsembleClassificationWorker(a); }
};

}  // namespace LocalWorkflow
}  // namespace Zq
