// Runs "kraken-classify" in a workflow: one KrakenClassifyTask per input
// message; a task that ends without error puts its read -> taxon map on the
// output port, reports its output file and the read counts to the monitor.
#pragma once
#include "ClassifierWorker.h"
#include "KrakenClassifyTask.h"

namespace Zq {
namespace LocalWorkflow {

class KrakenClassifyWorker : public ClassifierWorker {
    Q_OBJECT
public:
    explicit KrakenClassifyWorker(Workflow::Actor *actor);

    static inline const QString KRAKEN_DIR = "Kraken";

protected:
    void initWorker() override;
    ExternalToolSupportTask *createTask(ZqOpStatus &os) override;

protected slots:
    void sl_taskFinished(Task *task) override;

private:
    KrakenClassifyTaskSettings getSettings(ZqOpStatus &os);

    bool pairedReadsInput = false;
};

}  // namespace LocalWorkflow
}  // namespace Zq
