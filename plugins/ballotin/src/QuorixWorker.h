// Runs "quorix-classify" in a workflow: one QuorixTask per input message (the
// URL of an ensemble file); a task that ends without error puts its read ->
// taxon map on the output port and reports its output file and read counts.
#pragma once
#include <QSet>

#include <zq/ExternalTool.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "QuorixTask.h"

namespace Zq {
namespace LocalWorkflow {

class QuorixWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit QuorixWorker(Workflow::Actor *actor);

    void init() override;
    Task *tick() override;
    void cleanup() override;

    static const QString QUORIX_DIR;

private slots:
    void sl_taskFinished(Task *task);

private:
    QuorixTaskSettings getSettings(ZqOpStatus &os);

    Workflow::CommunicationChannel *input = nullptr;
    Workflow::CommunicationChannel *output = nullptr;
    // Output files handed to tasks of this run, so that two messages never share one.
    QSet<QString> usedOutputUrls;
};

}  // namespace LocalWorkflow
}  // namespace Zq
