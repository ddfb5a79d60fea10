// The element "kraken-build" (database build and shrink). Not built yet:
// init() registers nothing.
#pragma once
#include <zq/Workflow.h>

namespace Zq {
namespace LocalWorkflow {

class KrakenBuildWorkerFactory : public Workflow::DomainFactory {
public:
    KrakenBuildWorkerFactory();
    static void init();

    static const QString ACTOR_ID;
};

}  // namespace LocalWorkflow
}  // namespace Zq
