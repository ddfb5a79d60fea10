// The element "metaphlan2-classify": its prototype (input port, nine
// attributes, editors, relations, validators, description) and the worker
// factory. init() hands the prototype and the factory to the workbench's
// registries, which own them from then on.
#pragma once
#include <zq/Workflow.h>

namespace Zq {
namespace LocalWorkflow {

class Metaphlan2WorkerFactory : public Workflow::DomainFactory {
public:
    Metaphlan2WorkerFactory();
    Workflow::Worker *createWorker(Workflow::Actor *actor) override;

    static void init();
    static void cleanup();

    static const QString ACTOR_ID;
    static const QString INPUT_PORT_ID;
    static const QString INPUT_SLOT;
    static const QString PAIRED_INPUT_SLOT;
    static const QString SEQUENCING_READS;
    static const QString DB_URL;
    static const QString NUM_THREADS;
    static const QString ANALYSIS_TYPE;
    static const QString TAX_LEVEL;
    static const QString NORMALIZE;
    static const QString PRESENCE_THRESHOLD;
    static const QString BOWTIE2_OUTPUT_URL;
    static const QString OUTPUT_URL;

    static const QString SINGLE_END;
    static const QString PAIRED_END;
    static const QString SINGLE_END_TEXT;
    static const QString PAIRED_END_TEXT;

    static const QString ANALYSIS_TYPE_REL_AB_VALUE;
    static const QString ANALYSIS_TYPE_REL_AB_W_READ_STATS_VALUE;
    static const QString ANALYSIS_TYPE_READS_MAP_VALUE;
    static const QString ANALYSIS_TYPE_CLADE_PROFILES_VALUE;
    static const QString ANALYSIS_TYPE_MARKER_AB_TABLE_VALUE;
    static const QString ANALYSIS_TYPE_MARKER_PRES_TABLE_VALUE;
    static const QString ANALYSIS_TYPE_REL_AB_TEXT;
    static const QString ANALYSIS_TYPE_REL_AB_W_READ_STATS_TEXT;
    static const QString ANALYSIS_TYPE_READS_MAP_TEXT;
    static const QString ANALYSIS_TYPE_CLADE_PROFILES_TEXT;
    static const QString ANALYSIS_TYPE_MARKER_AB_TABLE_TEXT;
    static const QString ANALYSIS_TYPE_MARKER_PRES_TABLE_TEXT;

    static const QString TAX_LEVEL_ALL_VALUE;
    static const QString TAX_LEVEL_KINGDOMS_VALUE;
    static const QString TAX_LEVEL_PHYLA_VALUE;
    static const QString TAX_LEVEL_CLASSES_VALUE;
    static const QString TAX_LEVEL_ORDERS_VALUE;
    static const QString TAX_LEVEL_FAMILIES_VALUE;
    static const QString TAX_LEVEL_GENERA_VALUE;
    static const QString TAX_LEVEL_SPECIES_VALUE;
    static const QString TAX_LEVEL_ALL_TEXT;
    static const QString TAX_LEVEL_KINGDOMS_TEXT;
    static const QString TAX_LEVEL_PHYLA_TEXT;
    static const QString TAX_LEVEL_CLASSES_TEXT;
    static const QString TAX_LEVEL_ORDERS_TEXT;
    static const QString TAX_LEVEL_FAMILIES_TEXT;
    static const QString TAX_LEVEL_GENERA_TEXT;
    static const QString TAX_LEVEL_SPECIES_TEXT;

    static const QString SKIP_NORMILIZE_BY_SIZE;
    static const QString NOT_SKIP_NORMILIZE_BY_SIZE;
};

class Metaphlan2Prompter : public PrompterBase<Metaphlan2Prompter> {
    Q_OBJECT
public:
    explicit Metaphlan2Prompter(Workflow::Actor *actor = nullptr);

protected:
    QString composeRichDoc() override;
};

}  // namespace LocalWorkflow

namespace Workflow {

// The database folder must hold one "*.pkl" entry and six "*.bt2" entries.
class Metaphlan2Validator : public ActorValidator {
public:
    bool validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &options) const override;

private:
    bool validateDatabase(const Actor *actor, NotificationsList &notifications) const;
};

}  // namespace Workflow
}  // namespace Zq
