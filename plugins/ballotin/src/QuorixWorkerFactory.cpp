#include "QuorixWorkerFactory.h"

#include <QCoreApplication>
#include <QThread>
#include <climits>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Files.h>

#include "Ballotin.h"
#include "QuorixWorker.h"
#include "TaxasortPlugin.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

const QString QuorixWorkerFactory::ACTOR_ID = "quorix-classify";
const QString QuorixWorkerFactory::INPUT_PORT_ID = "in";
const QString QuorixWorkerFactory::OUTPUT_PORT_ID = "out";
const QString QuorixWorkerFactory::PENALTY_ATTR_ID = "penalty";
const QString QuorixWorkerFactory::NUMBER_OF_AGREED_TOOLS_ATTR_ID = "number-of-agreed-tools";
const QString QuorixWorkerFactory::SCORE_THRESHOLD_ATTR_ID = "score-threshold";
const QString QuorixWorkerFactory::NUMBER_OF_THREADS_ATTR_ID = "threads";
const QString QuorixWorkerFactory::OUTPUT_FILE_ATTR_ID = "output-url";
const QString QuorixWorkerFactory::WORKFLOW_CLASSIFY_TOOL_QUORIX = "QUORIX";

namespace {

QString tr(const char *text) { return QCoreApplication::translate("QuorixWorkerFactory", text); }

}  // namespace

QuorixWorkerFactory::QuorixWorkerFactory() : ClassifierWorkerFactory(ACTOR_ID) {}

Workflow::Worker *QuorixWorkerFactory::createWorker(Workflow::Actor *actor) { return new QuorixWorker(actor); }

void QuorixWorkerFactory::init() {
    using namespace Workflow;

    QMap<Descriptor, DataTypePtr> inType;
    inType[Descriptor(BaseSlots::URL_SLOT().getId(), tr("Input URL"), tr("Input URL."))] = BaseTypes::STRING_TYPE();
    const QMap<Descriptor, DataTypePtr> outType = classificationSlots();

    const Descriptor inPortDesc(INPUT_PORT_ID, tr("Input classification CSV file"),
                                tr("Input a CSV file in the following format:\n"
                                   "1) a sequence name\n"
                                   "2) taxID from the first tool\n"
                                   "3) taxID from the second tool\n"
                                   "4) etc."));
    const Descriptor outPortDesc(OUTPUT_PORT_ID, tr("QUORIX Classification"),
                                 tr("A map of sequence names with the associated taxonomy IDs."));
    QList<PortDescriptor *> ports;
    ports << new PortDescriptor(inPortDesc, DataTypePtr(new MapDataType(Descriptor(ACTOR_ID + "-in"), inType)), true, false, 0);
    ports << new PortDescriptor(outPortDesc, DataTypePtr(new MapDataType(Descriptor(ACTOR_ID + "-out"), outType)), false,
                                true, 0);

    const Descriptor penaltyDesc(PENALTY_ATTR_ID, tr("Penalty"), tr("Score penalty for disagreements (-k)"));
    const Descriptor agreedDesc(NUMBER_OF_AGREED_TOOLS_ATTR_ID, tr("Number of agreed tools"),
                                tr("Specify the minimum number of tools agreed on QUORIX decision (-a)."));
    const Descriptor thresholdDesc(SCORE_THRESHOLD_ATTR_ID, tr("Score threshold"), tr("Score threshold (-s)"));
    const Descriptor threadsDesc(NUMBER_OF_THREADS_ATTR_ID, tr("Number of threads"), tr("Use multiple threads (-n)."));
    const Descriptor outputDesc(OUTPUT_FILE_ATTR_ID, tr("Output file"), tr("Specify the output text file name."));

    QList<Attribute *> attributes;
    attributes << new Attribute(penaltyDesc, BaseTypes::NUM_TYPE(), false, 2);
    attributes << new Attribute(agreedDesc, BaseTypes::NUM_TYPE(), false, 0);
    attributes << new Attribute(thresholdDesc, BaseTypes::NUM_TYPE(), false, 0);
    attributes << new Attribute(threadsDesc, BaseTypes::NUM_TYPE(), false, idealThreadCount());
    attributes << new Attribute(outputDesc, BaseTypes::STRING_TYPE(), Attribute::Flags(7));
    attributes << classifyToolAttribute(WORKFLOW_CLASSIFY_TOOL_QUORIX);

    QMap<QString, PropertyDelegate *> delegates;
    delegates[PENALTY_ATTR_ID] = numberBox(1, INT_MAX);
    delegates[NUMBER_OF_AGREED_TOOLS_ATTR_ID] = numberBox(0, INT_MAX);
    delegates[SCORE_THRESHOLD_ATTR_ID] = numberBox(0, INT_MAX);
    delegates[NUMBER_OF_THREADS_ATTR_ID] = numberBox(1, QThread::idealThreadCount());
    {
        DelegateTags tags;
        tags.set(DelegateTags::PLACEHOLDER_TEXT, tr("Auto"));
        tags.set(DelegateTags::FILTER,
                 DialogUtils::prepareDocumentsFileFilter(BaseDocumentFormats::PLAIN_TEXT, true, QStringList() << ".gz"));
        delegates[OUTPUT_FILE_ATTR_ID] = new URLDelegate(tags, "quorix/output_file", URLDelegate::SelectFileToSave);
    }

    const Descriptor desc(ACTOR_ID, tr("Improve Classification with QUORIX"),
                          tr("QUORIX is a classifier of metagenome shotgun sequencing DNA reads that decides each read's taxon "
                             "from the results of several other classification methods, for example Kraken and CLARK."));
    declareElement(desc, ports, attributes, {delegates, new QuorixPrompter(), {Ballotin::TOOL_ID}, new QuorixValidator(), QString()},
                   new QuorixWorkerFactory());
}

void QuorixWorkerFactory::cleanup() { unregisterElement(ACTOR_ID); }

// ---- QuorixPrompter ----

QuorixPrompter::QuorixPrompter(Workflow::Actor *actor) : PrompterBase<QuorixPrompter>(actor) {}

QString QuorixPrompter::composeRichDoc() {
    return QCoreApplication::translate("QuorixPrompter", "Ensemble classification data, produced by other tools.");
}

}  // namespace LocalWorkflow

// ---- QuorixValidator ----

namespace Workflow {

namespace {
QString validatorTr(const char *text) { return QCoreApplication::translate("QuorixValidator", text); }
}  // namespace

bool QuorixValidator::validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &) const {
    return validateTaxonomy(actor, notifications);
}

bool QuorixValidator::validateTaxonomy(const Actor *actor, NotificationsList &notifications) const {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    if (registry == nullptr) {
        notifications << WorkflowNotification("ZqDataPathRegistry is NULL", actor->getId(), WorkflowNotification::Zq_ERROR);
        return false;
    }
    ZqDataPath *dataPath = registry->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID);
    if (dataPath == nullptr || !dataPath->isValid()) {
        notifications << WorkflowNotification(validatorTr("Taxonomy classification data from NCBI are not available."),
                                              actor->getId(), WorkflowNotification::Zq_ERROR);
        return false;
    }
    bool complete = true;
    for (const QString &item : {TaxasortPlugin::TAXON_NODES_ITEM_ID, TaxasortPlugin::TAXON_NAMES_ITEM_ID}) {
        if (dataPath->getPathByName(item).isEmpty()) {
            notifications << WorkflowNotification(
                validatorTr("Taxonomy classification data from NCBI are not full: file '%1' is missing.").arg(item),
                actor->getId(), WorkflowNotification::Zq_ERROR);
            complete = false;
        }
    }
    return complete;
}

}  // namespace Workflow
}  // namespace Zq
