// Runs "metaphlan2-classify" in a workflow: one Metaphlan2ClassifyTask per
// input message (default output files under <work>/MetaPhlAn2 when none are
// given); a task that ends well shows its two output files on the monitor.
// Nothing is sent: the element has no output port.
#pragma once
#include "ClassifierWorker.h"
#include "Metaphlan2ClassifyTask.h"

namespace Zq {
namespace LocalWorkflow {

class Metaphlan2Worker : public ClassifierWorker {
    Q_OBJECT
public:
    explicit Metaphlan2Worker(Workflow::Actor *actor);

    enum Output { Bowtie2Output = 0, ProfileOutput = 1 };

    static inline const QString METAPHLAN2_ROOT_DIR = "MetaPhlAn2";
    static inline const QString BOWTIE2OUT_DIR = "bowtie2out";
    static inline const QString BOWTIE2OUT_SUFFIX = "bowtie2out";
    static inline const QString PROFILE_DIR = "profiles";
    static inline const QString PROFILE_SUFFIX = "profile";

    // The settings of the next input message (the message is taken); errors go to os.
    Metaphlan2TaskSettings getSettings(ZqOpStatus &os);

protected:
    ExternalToolSupportTask *createTask(ZqOpStatus &os) override;

protected slots:
    void sl_taskFinished(Task *task) override;

private:
    // Output file given by the user (its folder made, the name rolled) or
    // the default one in defaultDir, a new folder of this message made on
    // first need.
    QString outputUrl(const QString &attributeId, QString &defaultDir, const Workflow::Message &message, bool pairedReads,
                      Output kind, ZqOpStatus &os);
    QString createOutputToolDirectory(const QString &defaultDir, const Workflow::Message &message, bool pairedReads,
                                      Output kind);
    void addOutputToDashboard(const QString &url, const QString &toolName);
};

}  // namespace LocalWorkflow
}  // namespace Zq
