// The element "quorix-classify": its prototype (ports, attributes, editors,
// the taxonomy check and the fixed description) and the worker factory.
// init() hands the prototype and the factory to the workbench's registries.
#pragma once
#include "ClassifierWorker.h"
#include "QuorixWorker.h"

namespace Zq {

namespace LocalWorkflow {

class QuorixWorkerFactory : public ElementFactory<QuorixWorkerFactory, QuorixWorker> {
public:
    static void init();

    static inline const QString ACTOR_ID = "quorix-classify";
    // Its own attributes; the threads and the output file are shared.
    static inline const QString PENALTY_ATTR_ID = "penalty";
    static inline const QString NUMBER_OF_AGREED_TOOLS_ATTR_ID = "number-of-agreed-tools";
    static inline const QString SCORE_THRESHOLD_ATTR_ID = "score-threshold";
    // The classifier named on its results.
    static inline const QString WORKFLOW_CLASSIFY_TOOL_QUORIX = "QUORIX";
};

}  // namespace LocalWorkflow

}  // namespace Zq
