// The element "clark-classify": its prototype (ports, attributes, editors,
// relations), the worker factory, the validator of the database folder and
// the one-line description. init() hands the prototype and the factory to
// the workbench's registries.
#pragma once
#include "ClassifierWorker.h"

namespace Zq {
namespace LocalWorkflow {

class ClarkClassifyWorkerFactory : public ClassifierWorkerFactory {
public:
    ClarkClassifyWorkerFactory();
    Workflow::Worker *createWorker(Workflow::Actor *actor) override;

    static void init();
    static void cleanup();

    static const QString ACTOR_ID;
    static const QString INPUT_PORT;
    static const QString OUTPUT_PORT;
    static const QString INPUT_SLOT;
    static const QString PAIRED_INPUT_SLOT;
    static const QString SEQUENCING_READS;
    static const QString SINGLE_END;
    static const QString PAIRED_END;
    static const QString TOOL_VARIANT;
    static const QString DB_URL;
    static const QString K_LENGTH;
    static const QString K_MIN_FREQ;
    static const QString MODE;
    static const QString EXTEND_OUT;
    static const QString FACTOR;
    static const QString GAP;
    static const QString DB_TO_RAM;
    static const QString NUM_THREADS;
    static const QString OUTPUT_URL;
    static const QString WORKFLOW_CLASSIFY_TOOL_CLARK;
};

// The database folder, when set, must hold targets.txt and the two
// accession-to-taxon files; one of the built-in databases not yet built for
// the chosen settings needs the RefSeq genomes.
class ClarkClassifyValidator : public Workflow::ActorValidator {
public:
    bool validate(const Workflow::Actor *actor, NotificationsList &notifications,
                  const QMap<QString, QString> &options) const override;

private:
    bool validateDatabase(const Workflow::Actor *actor, NotificationsList &notifications) const;
    bool validateRefseqAvailability(const Workflow::Actor *actor, NotificationsList &notifications) const;
    bool isDatabaseAlreadyBuilt(const Workflow::Actor *actor) const;
};

class ClarkClassifyPrompter : public PrompterBase<ClarkClassifyPrompter> {
    Q_OBJECT
public:
    explicit ClarkClassifyPrompter(Workflow::Actor *actor = nullptr);

protected:
    QString composeRichDoc() override;
};

}  // namespace LocalWorkflow
}  // namespace Zq
