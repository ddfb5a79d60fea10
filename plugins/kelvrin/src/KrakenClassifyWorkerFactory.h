// The element "kraken-classify": its prototype (ports, attributes, editors,
// relations), the worker factory, the relation that proposes "preload" from
// the database size, the database validator and the one-line description.
// init() hands the prototype and the factory to the workbench's registries.
#pragma once
#include "ClassifierWorker.h"
#include "KrakenClassifyWorker.h"

namespace Zq {

namespace LocalWorkflow {

class KrakenClassifyWorkerFactory : public ElementFactory<KrakenClassifyWorkerFactory, KrakenClassifyWorker> {
public:
    static void init();

    static inline const QString ACTOR_ID = "kraken-classify";
    // Its own attributes (--quick, --min-hits); the others are shared.
    static inline const QString QUICK_OPERATION_ATTR_ID = "quick-operation";
    static inline const QString MIN_HITS_NUMBER_ATTR_ID = "min-hits";
    // The editor's names of the two "input-data" values.
    static inline const QString SINGLE_END_TEXT = "SE reads or contigs";
    static inline const QString PAIRED_END_TEXT = "PE reads";
    // The classifier named on its results.
    static inline const QString WORKFLOW_CLASSIFY_TOOL_KRAKEN = "Kraken";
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

}  // namespace LocalWorkflow

}  // namespace Zq
