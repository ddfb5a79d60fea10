// The element "clark-build" (database build). Not built yet: init()
// registers nothing.
#pragma once
#include "ClassifierWorker.h"

namespace Zq {
namespace LocalWorkflow {

class ClarkBuildWorkerFactory : public ClassifierWorkerFactory {
public:
    ClarkBuildWorkerFactory();
    static void init();

    static const QString ACTOR_ID;
};

}  // namespace LocalWorkflow
}  // namespace Zq
