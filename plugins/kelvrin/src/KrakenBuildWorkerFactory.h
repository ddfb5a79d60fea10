// The element "kraken-build" (build or shrink a Kraken database): its
// prototype (output port, attributes, editors, relations), the worker
// factory, the validator and the one-line description. init() hands the
// prototype and the factory to the workbench's registries.
#pragma once
#include "ClassifierWorker.h"

namespace Zq {
namespace LocalWorkflow {

class KrakenBuildWorkerFactory : public ClassifierWorkerFactory {
public:
    KrakenBuildWorkerFactory();
    Workflow::Worker *createWorker(Workflow::Actor *actor) override;

    static void init();
    static void cleanup();

    static const QString ACTOR_ID;
    static const QString OUTPUT_PORT_ID;
    static const QString MODE_ATTR_ID;
    static const QString INPUT_DATABASE_NAME_ATTR_ID;
    static const QString NEW_DATABASE_NAME_ATTR_ID;
    static const QString GENOMIC_LIBRARY_ATTR_ID;
    static const QString NUMBER_OF_K_MERS_ATTR_ID;
    static const QString K_MER_LENGTH_ATTR_ID;
    static const QString MINIMIZER_LENGTH_ATTR_ID;
    static const QString MAXIMUM_DATABASE_SIZE_ATTR_ID;
    static const QString SHRINK_BLOCK_OFFSET_ATTR_ID;
    static const QString CLEAN_ATTR_ID;
    static const QString WORK_ON_DISK_ATTR_ID;
    static const QString JELLYFISH_HASH_SIZE_ATTR_ID;
    static const QString THREADS_NUMBER_ATTR_ID;
};

class KrakenBuildPrompter : public PrompterBase<KrakenBuildPrompter> {
    Q_OBJECT
public:
    explicit KrakenBuildPrompter(Workflow::Actor *actor = nullptr);

protected:
    QString composeRichDoc() override;
};

}  // namespace LocalWorkflow

namespace Workflow {

// The minimizer must be shorter than the k-mer, and the NCBI taxonomy with
// its four nucleotide accession maps must be installed.
class KrakenBuildValidator : public ActorValidator {
public:
    bool validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &options) const override;

private:
    bool validateMinimizerLength(const Actor *actor, NotificationsList &notifications) const;
    bool validateTaxonomy(const Actor *actor, NotificationsList &notifications) const;
};

}  // namespace Workflow
}  // namespace Zq
