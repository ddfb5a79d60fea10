// The element "kraken-build" (build or shrink a Kraken database): its
// prototype (output port, attributes, editors, relations), the worker
// factory, the validator and the one-line description. init() hands the
// prototype and the factory to the workbench's registries.
#pragma once
#include "ClassifierWorker.h"
#include "KrakenBuildWorker.h"

namespace Zq {
namespace LocalWorkflow {

class KrakenBuildWorkerFactory : public ElementFactory<KrakenBuildWorkerFactory, KrakenBuildWorker> {
public:
    static void init();

    static inline const QString ACTOR_ID = "kraken-build";
    // Attributes of both modes ("build" or "shrink"; the threads are shared).
    static inline const QString MODE_ATTR_ID = "mode";
    static inline const QString NEW_DATABASE_NAME_ATTR_ID = "database";
    static inline const QString K_MER_LENGTH_ATTR_ID = "k-mer-length";
    static inline const QString MINIMIZER_LENGTH_ATTR_ID = "minimizer-length";
    static inline const QString WORK_ON_DISK_ATTR_ID = "work-on-disk";
    // Shown in "build" mode only.
    static inline const QString GENOMIC_LIBRARY_ATTR_ID = "genomic-library";
    static inline const QString MAXIMUM_DATABASE_SIZE_ATTR_ID = "maximum-database-size";
    static inline const QString CLEAN_ATTR_ID = "clean";
    static inline const QString JELLYFISH_HASH_SIZE_ATTR_ID = "jellyfish-hash-size";
    // Shown in "shrink" mode only.
    static inline const QString INPUT_DATABASE_NAME_ATTR_ID = "input-database";
    static inline const QString NUMBER_OF_K_MERS_ATTR_ID = "number-of-k-mers";
    static inline const QString SHRINK_BLOCK_OFFSET_ATTR_ID = "shrink-block-offset";
};

}  // namespace LocalWorkflow
}  // namespace Zq
