#include "KrakenBuildWorkerFactory.h"

namespace Zq {
namespace LocalWorkflow {

const QString KrakenBuildWorkerFactory::ACTOR_ID = "kraken-build";

KrakenBuildWorkerFactory::KrakenBuildWorkerFactory() : DomainFactory(ACTOR_ID) {}

void KrakenBuildWorkerFactory::init() {}

}  // namespace LocalWorkflow
}  // namespace Zq
