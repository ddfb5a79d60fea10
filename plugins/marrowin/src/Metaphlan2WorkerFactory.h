// The element "metaphlan2-classify": its prototype (input port, nine
// attributes, editors, relations, validators, description) and the worker
// factory. init() hands the prototype and the factory to the workbench's
// registries, which own them from then on.
#pragma once
#include "ClassifierWorker.h"
#include "Metaphlan2Worker.h"

namespace Zq {
namespace LocalWorkflow {

class Metaphlan2WorkerFactory : public ElementFactory<Metaphlan2WorkerFactory, Metaphlan2Worker> {
public:
    static void init();

    static inline const QString ACTOR_ID = "metaphlan2-classify";
    // Its own attributes; reads, database, threads and output are shared.
    static inline const QString ANALYSIS_TYPE = "analysis-type";
    static inline const QString TAX_LEVEL = "tax-level";
    static inline const QString NORMALIZE = "normalize-by-size";
    static inline const QString PRESENCE_THRESHOLD = "presence-threshold";
    static inline const QString BOWTIE2_OUTPUT_URL = "bowtie2-output-url";

    // The values of "analysis-type" (metaphlan2.py -t).
    static inline const QString ANALYSIS_TYPE_REL_AB_VALUE = "rel-ab";
    static inline const QString ANALYSIS_TYPE_REL_AB_W_READ_STATS_VALUE = "rel-ab-w-read-stats";
    static inline const QString ANALYSIS_TYPE_READS_MAP_VALUE = "reads-map";
    static inline const QString ANALYSIS_TYPE_CLADE_PROFILES_VALUE = "clade-profiles";
    static inline const QString ANALYSIS_TYPE_MARKER_AB_TABLE_VALUE = "marker-ab-table";
    static inline const QString ANALYSIS_TYPE_MARKER_PRES_TABLE_VALUE = "marker-pres-table";
    // The default of "tax-level": all levels.
    static inline const QString TAX_LEVEL_ALL_VALUE = "a";
    // The values of "normalize-by-size".
    static inline const QString SKIP_NORMILIZE_BY_SIZE = "skip";
    static inline const QString NOT_SKIP_NORMILIZE_BY_SIZE = "normalize";
};

}  // namespace LocalWorkflow
}  // namespace Zq
