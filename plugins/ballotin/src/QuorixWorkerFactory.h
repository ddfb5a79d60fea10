// The element "quorix-classify": its prototype (ports, attributes, editors),
// the worker factory, the taxonomy validator and the fixed description.
// init() hands the prototype and the factory to the workbench's registries.
#pragma once
#include "ClassifierWorker.h"

namespace Zq {

namespace LocalWorkflow {

class QuorixWorkerFactory : public ClassifierWorkerFactory {
public:
    QuorixWorkerFactory();
    Workflow::Worker *createWorker(Workflow::Actor *actor) override;

    static void init();
    static void cleanup();

    static const QString ACTOR_ID;
    static const QString INPUT_PORT_ID;
    static const QString OUTPUT_PORT_ID;
    static const QString PENALTY_ATTR_ID;
    static const QString NUMBER_OF_AGREED_TOOLS_ATTR_ID;
    static const QString SCORE_THRESHOLD_ATTR_ID;
    static const QString NUMBER_OF_THREADS_ATTR_ID;
    static const QString OUTPUT_FILE_ATTR_ID;
    static const QString WORKFLOW_CLASSIFY_TOOL_QUORIX;
};

class QuorixPrompter : public PrompterBase<QuorixPrompter> {
    Q_OBJECT
public:
    explicit QuorixPrompter(Workflow::Actor *actor = nullptr);

protected:
    QString composeRichDoc() override;
};

}  // namespace LocalWorkflow

namespace Workflow {

// The NCBI taxonomy (nodes.dmp and names.dmp) must be installed.
class QuorixValidator : public ActorValidator {
public:
    bool validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &options) const override;

private:
    bool validateTaxonomy(const Actor *actor, NotificationsList &notifications) const;
};

}  // namespace Workflow

}  // namespace Zq
