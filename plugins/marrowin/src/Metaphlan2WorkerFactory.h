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
    static inline const QString ANALYSIS_TYPE = "analysis-type";
    static inline const QString TAX_LEVEL = "tax-level";
    static inline const QString NORMALIZE = "normalize-by-size";
    static inline const QString PRESENCE_THRESHOLD = "presence-threshold";
    static inline const QString BOWTIE2_OUTPUT_URL = "bowtie2-output-url";

    static const QString SINGLE_END_TEXT;
    static const QString PAIRED_END_TEXT;

    static inline const QString ANALYSIS_TYPE_REL_AB_VALUE = "rel-ab";
    static inline const QString ANALYSIS_TYPE_REL_AB_W_READ_STATS_VALUE = "rel-ab-w-read-stats";
    static inline const QString ANALYSIS_TYPE_READS_MAP_VALUE = "reads-map";
    static inline const QString ANALYSIS_TYPE_CLADE_PROFILES_VALUE = "clade-profiles";
    static inline const QString ANALYSIS_TYPE_MARKER_AB_TABLE_VALUE = "marker-ab-table";
    static inline const QString ANALYSIS_TYPE_MARKER_PRES_TABLE_VALUE = "marker-pres-table";
    static const QString ANALYSIS_TYPE_REL_AB_TEXT;
    static const QString ANALYSIS_TYPE_REL_AB_W_READ_STATS_TEXT;
    static const QString ANALYSIS_TYPE_READS_MAP_TEXT;
    static const QString ANALYSIS_TYPE_CLADE_PROFILES_TEXT;
    static const QString ANALYSIS_TYPE_MARKER_AB_TABLE_TEXT;
    static const QString ANALYSIS_TYPE_MARKER_PRES_TABLE_TEXT;

    static inline const QString TAX_LEVEL_ALL_VALUE = "a";
    static inline const QString TAX_LEVEL_KINGDOMS_VALUE = "k";
    static inline const QString TAX_LEVEL_PHYLA_VALUE = "p";
    static inline const QString TAX_LEVEL_CLASSES_VALUE = "c";
    static inline const QString TAX_LEVEL_ORDERS_VALUE = "o";
    static inline const QString TAX_LEVEL_FAMILIES_VALUE = "f";
    static inline const QString TAX_LEVEL_GENERA_VALUE = "g";
    static inline const QString TAX_LEVEL_SPECIES_VALUE = "s";
    static inline const QString TAX_LEVEL_ALL_TEXT = "All";
    static inline const QString TAX_LEVEL_KINGDOMS_TEXT = "Kingdoms";
    static inline const QString TAX_LEVEL_PHYLA_TEXT = "Phyla";
    static inline const QString TAX_LEVEL_CLASSES_TEXT = "Classes";
    static inline const QString TAX_LEVEL_ORDERS_TEXT = "Orders";
    static inline const QString TAX_LEVEL_FAMILIES_TEXT = "Families";
    static inline const QString TAX_LEVEL_GENERA_TEXT = "Genera";
    static inline const QString TAX_LEVEL_SPECIES_TEXT = "Species";

    static inline const QString SKIP_NORMILIZE_BY_SIZE = "skip";
    static inline const QString NOT_SKIP_NORMILIZE_BY_SIZE = "normalize";
};

}  // namespace LocalWorkflow
}  // namespace Zq
