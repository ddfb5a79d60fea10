// Runs "quorix-classify" in a workflow: one QuorixTask per input message (the
// URL of an ensemble file); a task that ends without error puts its read ->
// taxon map on the output port and reports its output file and read counts.
#pragma once
#include "ClassifierWorker.h"
#include "QuorixTask.h"

namespace Zq {
namespace LocalWorkflow {

class QuorixWorker : public ClassifierWorker {
    Q_OBJECT
public:
    explicit QuorixWorker(Workflow::Actor *actor);

    static inline const QString QUORIX_DIR = "quorix";

    // The settings that the actor's number attributes give (0 for one it lacks).
    static QuorixTaskSettings numberSettings(const Workflow::Actor *actor);

protected:
    ExternalToolSupportTask *createTask(ZqOpStatus &os) override;

protected slots:
    void sl_taskFinished(Task *task) override;

private:
    QuorixTaskSettings getSettings(ZqOpStatus &os);
};

}  // namespace LocalWorkflow
}  // namespace Zq
