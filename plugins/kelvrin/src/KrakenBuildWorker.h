// Runs "kraken-build" in a workflow: one KrakenBuildTask from the element's
// attributes; when it ends without error the database folder goes out on
// the output port and to the monitor, and the worker is done.
#pragma once
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "KrakenBuildTask.h"

namespace Zq {
namespace LocalWorkflow {

class KrakenBuildWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit KrakenBuildWorker(Workflow::Actor *actor);

    void init() override;
    Task *tick() override;
    void cleanup() override;

    KrakenBuildTaskSettings getSettings() const;
    int getListenersCount(const KrakenBuildTaskSettings &settings) const;

private slots:
    void sl_taskFinished(Task *task);

private:
    Workflow::CommunicationChannel *output = nullptr;
};

}  // namespace LocalWorkflow
}  // namespace Zq
