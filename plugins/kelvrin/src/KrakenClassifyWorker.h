// Runs "kraken-classify" in a workflow: one KrakenClassifyTask per input
// message; a task that ends without error puts its read -> taxon map on the
// output port, reports its output file and the read counts to the monitor.
#pragma once
#include <zq/ExternalTool.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "KrakenClassifyTask.h"

namespace Zq {
namespace LocalWorkflow {

class KrakenClassifyWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit KrakenClassifyWorker(Workflow::Actor *actor);

    void init() override;
    Task *tick() override;
    void cleanup() override;

    bool isReadyToRun() const;
    bool dataFinished() const;

    static const QString KRAKEN_DIR;

private slots:
    void sl_taskFinished(Task *task);

private:
    KrakenClassifyTaskSettings getSettings(ZqOpStatus &os);

    Workflow::CommunicationChannel *input = nullptr;
    Workflow::CommunicationChannel *output = nullptr;
    bool pairedReadsInput = false;
};

}  // namespace LocalWorkflow
}  // namespace Zq
