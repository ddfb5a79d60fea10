// The element "clark-classify": its prototype (ports, attributes, editors,
// relations), the worker factory, the validator of the database folder and
// the one-line description. init() hands the prototype and the factory to
// the workbench's registries.
#pragma once
#include "ClassifierWorker.h"
#include "ClarkClassifyWorker.h"

namespace Zq {
namespace LocalWorkflow {

class ClarkClassifyWorkerFactory : public ElementFactory<ClarkClassifyWorkerFactory, ClarkClassifyWorker> {
public:
    static void init();

    static inline const QString ACTOR_ID = "clark-classify";
    // Which CLARK: "default" with -k and -s, or "light" with -g.
    static inline const QString TOOL_VARIANT = "tool-variant";
    static inline const QString K_LENGTH = "k-length";
    static inline const QString FACTOR = "factor";
    static inline const QString GAP = "gap";
    // -t, -m and --extended (with mode 0 only).
    static inline const QString K_MIN_FREQ = "k-min-freq";
    static inline const QString MODE = "mode";
    static inline const QString EXTEND_OUT = "extend-out";
    // The classifier named on its results.
    static inline const QString WORKFLOW_CLASSIFY_TOOL_CLARK = "CLARK";
};

}  // namespace LocalWorkflow
}  // namespace Zq
