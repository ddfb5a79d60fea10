// Runs "clark-classify" in a workflow: one ClarkClassifyTask per input
// message; a task that ends without error puts its read -> taxon map on the
// output port and reports its result file and the read counts.
#pragma once
#include "ClarkClassifyTask.h"
#include "ClassifierWorker.h"

namespace Zq {
namespace LocalWorkflow {

class ClarkClassifyWorker : public ClassifierWorker {
    Q_OBJECT
public:
    explicit ClarkClassifyWorker(Workflow::Actor *actor);

    const ClarkClassifySettings &getSettings() const { return settings; }

protected:
    void initWorker() override;
    ExternalToolSupportTask *createTask(ZqOpStatus &os) override;
    void onInputEnded() override;

protected slots:
    void sl_taskFinished(Task *task) override;

private:
    ClarkClassifySettings settings;
    bool pairedReads = false;
};

}  // namespace LocalWorkflow
}  // namespace Zq
