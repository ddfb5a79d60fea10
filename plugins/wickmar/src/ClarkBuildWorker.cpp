#include "ClarkBuildWorker.h"

namespace Zq {
namespace LocalWorkflow {

const QString ClarkBuildWorkerFactory::ACTOR_ID = "clark-build";

ClarkBuildWorkerFactory::ClarkBuildWorkerFactory() : ClassifierWorkerFactory(ACTOR_ID) {}

void ClarkBuildWorkerFactory::init() {}

}  // namespace LocalWorkflow
}  // namespace Zq
