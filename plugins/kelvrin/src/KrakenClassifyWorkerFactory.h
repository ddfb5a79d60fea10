// The element "kraken-classify": its prototype (ports, attributes, editors,
// relations), the worker factory, the relation that proposes "preload" from
// the database size, the database validator and the one-line description.
// init() hands the prototype and the factory to the workbench's registries.
#pragma once
#include "ClassifierWorker.h"

namespace Zq {

namespace LocalWorkflow {

class KrakenClassifyWorkerFactory : public ClassifierWorkerFactory {
public:
    KrakenClassifyWorkerFactory();
    Workflow::Worker *createWorker(Workflow::Actor *actor) override;

    static void init();
    static void cleanup();

    static const QString ACTOR_ID;
    static const QString INPUT_PORT_ID;
    static const QString OUTPUT_PORT_ID;
    static const QString INPUT_SLOT;
    static const QString PAIRED_INPUT_SLOT;
    static const QString INPUT_DATA_ATTR_ID;
    static const QString DATABASE_ATTR_ID;
    static const QString OUTPUT_URL_ATTR_ID;
    static const QString QUICK_OPERATION_ATTR_ID;
    static const QString MIN_HITS_NUMBER_ATTR_ID;
    static const QString THREADS_NUMBER_ATTR_ID;
    static const QString PRELOAD_DATABASE_ATTR_ID;
    static const QString SINGLE_END_TEXT;
    static const QString PAIRED_END_TEXT;
    static const QString WORKFLOW_CLASSIFY_TOOL_KRAKEN;
};

// Proposes "preload" = true when database.kdb of the chosen folder fits into
// the physical memory, false when it does not; no database.kdb: unchanged.
class DatabaseSizeRelation : public ValuesRelation {
public:
    explicit DatabaseSizeRelation(const QString &relatedAttrId);
    QVariant getAffectResult(const QVariant &influencingValue, const QVariant &dependentValue,
                             DelegateTags *infTags = nullptr, DelegateTags *depTags = nullptr) const override;
    AttributeRelation *clone() const override;
};

class KrakenClassifyPrompter : public PrompterBase<KrakenClassifyPrompter> {
    Q_OBJECT
public:
    explicit KrakenClassifyPrompter(Workflow::Actor *actor = nullptr);

protected:
    QString composeRichDoc() override;
};

}  // namespace LocalWorkflow

namespace Workflow {

// The database folder must exist and hold database.kdb, database.idx and
// taxonomy/nodes.dmp and names.dmp.
class KrakenClassifyValidator : public ActorValidator {
public:
    bool validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &options) const override;

private:
    bool validateDatabase(const Actor *actor, NotificationsList &notifications) const;
};

}  // namespace Workflow

}  // namespace Zq
