/*
 * Declares the quorix element to the workbench and supplies the checks that run on an actor before
 * the workflow starts. init() builds the ports, attributes and editors and hands them over in one
 * declareElement call, with a prompter, a validator and a new worker factory. The validator holds
 * three checks that share no state: each appends its notes to the caller's list and returns
 * whether it passed. Numbers and the output name are judged by QuorixTask's own static functions,
 * so the early check and the task follow the same rules.
 */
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

namespace {

// The context string is the key under which Qt looks up translations; renaming it would leave
// these texts untranslated.
QString tr(const char *text) { return QCoreApplication::translate("QuorixWorkerFactory", text); }

// The prompter argument is ignored: the description stays the same whatever the attributes hold.
QString describe(const PrompterBaseImpl &) {
    return QCoreApplication::translate("QuorixPrompter", "Ensemble classification data, produced by other tools.");
}

// The NCBI taxonomy (nodes.dmp and names.dmp) must be installed.
bool checkTaxonomy(const Workflow::Actor *actor, NotificationsList &notifications) {
    // Hides the file's tr() so that the texts of this check are looked up in the validator's own
    // context.
    auto tr = [](const char *text) { return QCoreApplication::translate("QuorixValidator", text); };
    if (AppContext::getDataPathRegistry() == nullptr) {
        notifications << WorkflowNotification("ZqDataPathRegistry is NULL", actor->getId(),
                                                        WorkflowNotification::Zq_ERROR);
        // Leaving here keeps a missing registry to a single note, before the search for files that
        // depends on it.
        return false;
    }
    // The workbench puts where it looked between the first text and the last one. The middle text
    // is used once per missing file, so a folder lacking both files gives two notes, nodes.dmp
    // first.
    return ElementValidator::taxonomyHas(actor, notifications, {TaxasortPlugin::TAXON_NODES_ITEM_ID, TaxasortPlugin::TAXON_NAMES_ITEM_ID},
                                         tr("Taxonomy classification data from NCBI are not available."),
                                         tr("Taxonomy classification data from NCBI are not full: file '%1' is missing."),
                                         tr("QUORIX reads nodes_quorix.dmp and names_quorix.dmp, which the element prepares from "
                                            "nodes.dmp and names.dmp."));
}

// The task's checks of the numbers, each number alone so that a note names
// its attribute: before any element runs, not when this one starts.
bool checkNumbers(const Workflow::Actor *actor, NotificationsList &notifications) {
    using F = QuorixWorkerFactory;
    const QuorixTaskSettings given = QuorixWorker::numberSettings(actor);
    // Pairs each attribute id with the field it fills. A new number setting needs a row here as
    // well as a line in numberSettings(), or it goes unchecked until the task starts.
    const QList<QPair<QString, int QuorixTaskSettings::*>> numbers = {
        {F::PENALTY_ATTR_ID, &QuorixTaskSettings::penalty},
        {F::NUMBER_OF_AGREED_TOOLS_ATTR_ID, &QuorixTaskSettings::numberOfAgreedTools},
        {F::SCORE_THRESHOLD_ATTR_ID, &QuorixTaskSettings::scoreThreshold},
        {F::THREADS_NUMBER_ATTR_ID, &QuorixTaskSettings::numberOfThreads}};
    bool valid = true;
    for (const auto &number : numbers) {
        // checkSettings() returns the first failure alone, so judging all four numbers together
        // would hide the later ones. Here the other three keep their defaults (penalty 2, agreed
        // tools 0, score 0, threads 1), and an error points at the number copied in.
        QuorixTaskSettings alone;
        alone.*number.second = given.*number.second;
        // The paths are still empty at this point, hence false: numbers only.
        const QString error = QuorixTask::checkSettings(alone, false);
        if (!error.isEmpty()) {
            notifications << WorkflowNotification(error, actor->getId(), WorkflowNotification::Zq_ERROR, number.first);
            valid = false;
        }
    }
    return valid;
}

// A given output file that exists already would fail the run only after
// the elements before this one have done their work. (Another user's file
// or link there, or a folder, is named by the workflow's check of the files
// that elements write; a device or the user's own FIFO gets a copy.)
bool checkOutputFile(const Workflow::Actor *actor, NotificationsList &notifications) {
    const Attribute *attr = actor->getParameter(QuorixWorkerFactory::OUTPUT_URL_ATTR_ID);
    const QString url = attr != nullptr ? attr->getAttributePureValue().toString() : QString();
    // A name that the workflow's own check of written files refuses is passed over here, so it is
    // not reported twice. Another user's file, for example, gives a refusal, error stays empty and
    // this check returns true.
    const QString error = OutputLinks::refusal(url).isEmpty() ? QuorixTask::outputFileTaken(url) : QString();
    if (error.isEmpty()) {
        return true;
    }
    notifications << WorkflowNotification(error, actor->getId(), WorkflowNotification::Zq_ERROR, QuorixWorkerFactory::OUTPUT_URL_ATTR_ID);
    return false;
}

// The given output file: moved into place under that very name.
QList<Workflow::PlannedOutput> plannedOutput(const Workflow::Actor *actor, const Workflow::WorkflowPlan &) {
    return ElementValidator::givenOutput(actor, QuorixWorkerFactory::OUTPUT_URL_ATTR_ID, false, false);
}

}  // namespace

void QuorixWorkerFactory::init() {
    using namespace Workflow;

    QMap<Descriptor, DataTypePtr> inType;
    // QuorixWorker::getSettings() reads the message map under this same slot id; the two must stay
    // equal or the input URL arrives empty.
    inType[Descriptor(BaseSlots::URL_SLOT().getId(), tr("Input URL"), tr("Input URL."))] = BaseTypes::STRING_TYPE();

    const Descriptor inPortDesc(INPUT_PORT_ID, tr("Input classification CSV file"),
                                tr("Input a CSV file in the following format:\n"
                                   "1) a sequence name\n"
                                   "2) taxID from the first tool\n"
                                   "3) taxID from the second tool\n"
                                   "4) etc."));
    QList<PortDescriptor *> ports;
    ports << new PortDescriptor(inPortDesc, DataTypePtr(new MapDataType(Descriptor(ACTOR_ID + "-in"), inType)), true, false, 0);
    ports << classificationPort(ACTOR_ID + "-out", tr("QUORIX Classification"),
                                tr("A map of sequence names with the associated taxonomy IDs."));

    // The element test compares this list by position. The first three defaults repeat those of
    // QuorixTaskSettings, while the threads start at idealThreadCount() instead of 1.
    QList<Attribute *> attributes = makeAttributes({
        {PENALTY_ATTR_ID, tr("Penalty"), tr("Score penalty for disagreements (-k)"), BaseTypes::NUM_TYPE(), 2},
        {NUMBER_OF_AGREED_TOOLS_ATTR_ID, tr("Number of agreed tools"),
         tr("Specify the minimum number of tools agreed on QUORIX decision (-a)."), BaseTypes::NUM_TYPE(), 0},
        {SCORE_THRESHOLD_ATTR_ID, tr("Score threshold"), tr("Score threshold (-s)"), BaseTypes::NUM_TYPE(), 0},
        {THREADS_NUMBER_ATTR_ID, tr("Number of threads"), tr("Use multiple threads (-n)."), BaseTypes::NUM_TYPE(),
         idealThreadCount()},
        {OUTPUT_URL_ATTR_ID, tr("Output file"), tr("Specify the output text file name."), BaseTypes::STRING_TYPE(), QVariant(),
         Attribute::Flags(7)},
    });
    attributes << classifyToolAttribute(WORKFLOW_CLASSIFY_TOOL_QUORIX);

    QMap<QString, PropertyDelegate *> delegates;
    // These bounds belong to the edit boxes; checkNumbers() judges the value that the actor really
    // holds, however it was set.
    delegates[PENALTY_ATTR_ID] = numberBox(1, INT_MAX);
    delegates[NUMBER_OF_AGREED_TOOLS_ATTR_ID] = numberBox(0, INT_MAX);
    delegates[SCORE_THRESHOLD_ATTR_ID] = numberBox(0, INT_MAX);
    delegates[THREADS_NUMBER_ATTR_ID] = numberBox(1, QThread::idealThreadCount());
    const QString textFiles =
        DialogUtils::prepareDocumentsFileFilter(BaseDocumentFormats::PLAIN_TEXT, true, QStringList() << ".gz");
    // "Auto" stands for an empty value, for which the worker picks a free name in the message's
    // folder.
    delegates[OUTPUT_URL_ATTR_ID] = outputFileBox(tr("Auto"), textFiles, "quorix/output_file");

    const Descriptor desc(ACTOR_ID, tr("Improve Classification with QUORIX"),
                          tr("QUORIX is a classifier of metagenome shotgun sequencing DNA reads that decides each read's taxon "
                             "from the results of several other classification methods, for example Kraken and CLARK."));
    // plannedOutput goes beside the checks so that the workflow can compare the given file with
    // what other elements read and write.
    declareElement(desc, ports, attributes,
                   {delegates, new ElementPrompter(describe), {Ballotin::TOOL_ID}, new ElementValidator({checkTaxonomy, checkNumbers, checkOutputFile}, plannedOutput),
                    QString()},
                   new QuorixWorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
