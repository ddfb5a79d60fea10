/*
 * Describes the workflow element that builds a CLARK database and turns its parameters into one
 * run of the external build script. The factory's init() declares the port, attributes, editors
 * and taxonomy check. At run time tick() collects the parameters, creates a ClarkBuildTask and
 * marks the worker done at once, so a worker starts at most one build. The task checks its input
 * on construction, then prepare() writes the genome list into the database folder and adds the
 * script run as a subtask. After a successful build sl_taskFinished() sends the database folder to
 * the output port.
 */
#include "ClarkBuildWorker.h"

#include <QCoreApplication>
#include <QDir>

#include <zq/AppContext.h>
#include <zq/CheckedSaveFile.h>
#include <zq/Designer.h>
#include <zq/Log.h>

#include "GenomicLibraryDelegate.h"
#include "TaxasortPlugin.h"
#include "Wickmar.h"

namespace Zq {
namespace LocalWorkflow {

using F = ClarkBuildWorkerFactory;

namespace {

// These are free functions without a class's tr(), so the translation context is named by hand.
// Changing the context string would detach the texts from translations stored under it.
QString trWorker(const char *text) { return QCoreApplication::translate("ClarkBuildWorker", text); }
QString trTask(const char *text) { return QCoreApplication::translate("ClarkBuildTask", text); }

// Gives null when there is no registry, no entry of that name or an entry that is not valid, so
// callers need only one check.
ZqDataPath *taxonomyDataPath() {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    ZqDataPath *dataPath = registry != nullptr ? registry->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID) : nullptr;
    return dataPath != nullptr && dataPath->isValid() ? dataPath : nullptr;
}

// The NCBI taxonomy with the GenBank and WGS accession-to-taxon files.
const QStringList TAXONOMY_FILES = {TaxasortPlugin::TAXON_NUCL_GB_ACCESSION_2_TAXID_ITEM_ID,
                                    TaxasortPlugin::TAXON_NUCL_WGS_ACCESSION_2_TAXID_ITEM_ID, TaxasortPlugin::TAXON_MERGED_ITEM_ID,
                                    TaxasortPlugin::TAXON_NAMES_ITEM_ID, TaxasortPlugin::TAXON_NODES_ITEM_ID};

// Passed to the element's validator in init(). The second text keeps its '%1' because the name of
// the missing file is not known here. tick() looks up the data path again, since it needs the
// folder itself.
bool checkTaxonomy(const Workflow::Actor *actor, NotificationsList &notifications) {
    auto tr = [](const char *text) { return QCoreApplication::translate("ClarkBuildValidator", text); };
    return ElementValidator::taxonomyHas(actor, notifications, TAXONOMY_FILES,
                                         tr("Taxonomy classification data from NCBI data are not available."),
                                         tr("Taxonomy classification data from NCBI are not full: file '%1' is missing."));
}

QString describe(const PrompterBaseImpl &doc) {
    return QCoreApplication::translate("ClarkBuildPrompter", "Use custom data to build %1 CLARK database.")
        .arg(ElementPrompter::urlLink(doc, F::DATABASE_ATTR_ID));
}

}  // namespace

// ---- ClarkBuildWorkerFactory ----

void ClarkBuildWorkerFactory::init() {
    using namespace Workflow;
    // sl_taskFinished() stores the database folder under this same slot id; the two have to agree
    // for the value to match the declared type.
    QMap<Descriptor, DataTypePtr> outType;
    outType[Descriptor(BaseSlots::URL_SLOT().getId(), trWorker("Output URL"), trWorker("Output URL."))] = BaseTypes::STRING_TYPE();
    QList<PortDescriptor *> ports;
    ports << new PortDescriptor(
        Descriptor(F::OUTPUT_PORT_ID, trWorker("Output CLARK database"), trWorker("URL to the folder with the CLARK database.")),
        DataTypePtr(new MapDataType(Descriptor("clark.db-url"), outType)), false, true, 0);

    const Descriptor dbDesc(F::DATABASE_ATTR_ID, trWorker("Database"), trWorker("A folder that should be used to store the database files."));
    const Descriptor libraryDesc(
        F::GENOMIC_LIBRARY, trWorker("Genomic library"),
        trWorker("Genomes that should be used to build the database (\"targets\").<br><br>The genomes should be specified "
                 "in FASTA format. There should be one FASTA file per reference sequence. A sequence header must contain "
                 "an accession number (i.e., &gt;accession.number ... or &gt;gi|number|ref|accession.number|...)."));
    const Descriptor rankDesc(F::TAXONOMY_RANK, trWorker("Taxonomy rank"),
                              trWorker("Set the taxonomy rank for the database.<br><br>CLARK classifies metagenomic samples "
                                       "by using only one taxonomy rank. So as a general rule, consider first the genus or "
                                       "species rank, then if a high proportion of reads cannot be classified, reset your "
                                       "targets definition at a higher taxonomy rank (e.g., family or phylum)."));
    QList<Attribute *> attributes;
    attributes << new Attribute(dbDesc, BaseTypes::STRING_TYPE(), true, QVariant());
    attributes << new Attribute(libraryDesc, BaseTypes::URL_DATASETS_TYPE(), true, QVariant());
    // The default 0 (species) equals the fallback that tick() uses when the parameter is absent.
    attributes << new Attribute(rankDesc, BaseTypes::NUM_TYPE(), false, 0);

    QMap<QString, PropertyDelegate *> delegates;
    {
        DelegateTags tags;
        tags.set(DelegateTags::PLACEHOLDER_TEXT, L10N::required());
        delegates[F::DATABASE_ATTR_ID] = new URLDelegate(tags, "clark/database", URLDelegate::Options(0x16));
        delegates[F::GENOMIC_LIBRARY] = new GenomicLibraryDelegate();
        // The numbers are not just list positions: the chosen one goes unchanged to the build
        // script as its last argument, so "Family" is passed as "2". The task constructor accepts
        // 0 to 5, and a new rank would need that check extended as well.
        QVariantMap ranks;
        ranks[trWorker("Species")] = 0;
        ranks[trWorker("Genus")] = 1;
        ranks[trWorker("Family")] = 2;
        ranks[trWorker("Order")] = 3;
        ranks[trWorker("Class")] = 4;
        ranks[trWorker("Phylum")] = 5;
        delegates[F::TAXONOMY_RANK] = new ComboBoxDelegate(ranks);
    }

    const Descriptor desc(ACTOR_ID, trWorker("Build CLARK Database"),
                          trWorker("Build a CLARK database from a set of reference sequences (\"targets\").<br>NCBI taxonomy "
                                   "data are used to map the accession number found in each reference sequence to its "
                                   "taxonomy ID."));
    // prepare() starts only the build script; the other three tools are declared as belonging to
    // the element too.
    const QStringList tools = {Wickmar::ET_CLARK_GET_ACCSSN_TAX_ID_ID, Wickmar::ET_CLARK_GET_FILES_TO_TAX_NODES_ID,
                               Wickmar::ET_CLARK_GET_TARGETS_DEF_ID, Wickmar::ET_CLARK_BUILD_SCRIPT_ID};
    declareElement(desc, ports, attributes, {delegates, new ElementPrompter(describe), tools, new ElementValidator({checkTaxonomy}), QString()}, new ClarkBuildWorkerFactory());
}

// ---- ClarkBuildWorker ----

ClarkBuildWorker::ClarkBuildWorker(Workflow::Actor *actor) : BaseWorker(actor, true) {}

void ClarkBuildWorker::init() {
    // Looked up once by the id declared in the factory's init(); sl_taskFinished() later sends
    // through this pointer.
    output = ports.value(F::OUTPUT_PORT_ID);
    ZQ_SAFE_POINT(output != nullptr, QString("Port with id '%1' is NULL").arg(F::OUTPUT_PORT_ID), "src/ClarkBuildWorker", );
}

Task *ClarkBuildWorker::tick() {
    // The worker is marked done when the build task is created, not when it ends, so a further
    // tick during the build must not start a second one.
    if (isDone()) {
        return nullptr;
    }
    const QString databaseUrl = getValue<QString>(F::DATABASE_ATTR_ID);
    const int rank = actor->hasParameter(F::TAXONOMY_RANK) ? getValue<int>(F::TAXONOMY_RANK) : 0;
    ZqDataPath *dataPath = taxonomyDataPath();
    if (dataPath == nullptr) {
        return new FailTask(trWorker("Taxonomy classification data from NCBI are not available.") + " " +
                            ElementValidator::taxonomyWhereabouts(TAXONOMY_FILES));
    }
    const Attribute *library = actor->getParameter(F::GENOMIC_LIBRARY);
    // A missing attribute gives an empty list here, which the task constructor then reports as an
    // empty genomic library.
    const QList<Dataset> datasets = library != nullptr ? library->getAttributeValueWithoutScript<QList<Dataset>>() : QList<Dataset>();
    QStringList genomeUrls;
    // Flattens the datasets into one list: two datasets with 2 and 3 files give 5 URLs, and the
    // borders between them are lost, as the database is built from all genomes together.
    DatasetFilesIterator files(datasets);
    while (files.hasNext()) {
        genomeUrls << files.getNextFile();
    }
    auto *task = new ClarkBuildTask(databaseUrl, genomeUrls, rank, dataPath->getPath());
    // Makes one listener, the one that prepare() attaches to the script run as number 0. Listeners
    // and the finish signal are set up before the task is returned, so nothing it reports can come
    // too early.
    task->addListeners(createLogListeners(1));
    connect(new TaskSignalMapper(task), SIGNAL(si_taskFinished(Task *)), SLOT(sl_taskFinished(Task *)));
    setDone();
    return task;
}

void ClarkBuildWorker::cleanup() {}

void ClarkBuildWorker::sl_taskFinished(Task *task) {
    auto *buildTask = qobject_cast<ClarkBuildTask *>(task);
    ZQ_SAFE_POINT(buildTask != nullptr, "Invalid task is encountered", "src/ClarkBuildWorker", );
    // After an error or a cancel no message is sent and no output file is reported, so later
    // elements never get the folder of an incomplete database.
    if (!buildTask->isFinished() || buildTask->hasError() || buildTask->isCanceled()) {
        return;
    }
    // The message carries just the metadata id, so the metadata goes into the storage first and
    // can be found when the message is received.
    const MessageMetadata metadata("Dataset 1");
    context->getMetadataStorage().put(metadata);
    QVariantMap data;
    data[BaseSlots::URL_SLOT().getId()] = buildTask->getDatabaseUrl();
    // The member is declared as the more general channel type, but the bus type is asked of an
    // IntegralBus, hence the cast.
    output->put(Workflow::Message(static_cast<Workflow::IntegralBus *>(output)->getBusType(), data, metadata.getId()));
    if (monitor() != nullptr) {
        monitor()->addOutputFile(buildTask->getDatabaseUrl(), getActorId(), false);
    }
    algoLog.trace(trWorker("Built Clark database"));
}

// ---- ClarkBuildTask ----

ClarkBuildTask::ClarkBuildTask(const QString &databaseUrl, const QStringList &genomeUrls, int taxonomyRank,
                               const QString &taxdataUrl)
    : ExternalToolSupportTask(trTask("Build Clark database"), TaskFlags(0x2402)),
      databaseUrl(databaseUrl),
      taxdataUrl(taxdataUrl),
      genomeUrls(genomeUrls),
      taxonomyRank(taxonomyRank) {
    // Static, so one counter serves all tasks; it also counts tasks that the checks below reject.
    static GReportableCounter counter("ClarkBuildTask", "", 1.0);
    counter.increment();
    // The first failing check gives the error, so an empty database URL hides a bad rank. Ranks
    // such as -1 or 6 are refused here, before a folder is made or the script is started.
    if (databaseUrl.isEmpty()) {
        setError(trTask("CLARK database URL is undefined"));
    } else if (taxdataUrl.isEmpty()) {
        setError(trTask("Taxdata URL is undefined"));
    } else if (genomeUrls.isEmpty()) {
        setError(trTask("Genomic library set is empty"));
    } else if (taxonomyRank < 0 || taxonomyRank > 5) {
        setError(trTask("Failed to recognize the rank. Please provide a number between 0 and 5, according to the following:\n"
                        "0: species, 1: genus, 2: family, 3: order, 4:class, and 5: phylum."));
    }
}

void ClarkBuildTask::prepare() {
    // Comes first because mkpath() also creates missing parents, including the database folder in
    // which the list file is written next.
    if (!QDir().mkpath(databaseUrl + "/custom")) {
        setError(trTask("Failed to create folder for CLARK database: %1/%2").arg(databaseUrl, "custom"));
        return;
    }
    // Replaced whole or not at all: a failed write leaves no cut list.
    CheckedSaveFile list(databaseUrl + "/.custom");
    if (!list.open()) {
        setError(list.openError());
        return;
    }
    // One path per line in the local 8-bit encoding, with no final line break: two genomes give
    // "a.fa", a line break and "b.fa". A path may therefore not contain a line break itself.
    // commit() is tried only after a complete write, and error() serves both steps.
    if (!list.write(genomeUrls.join('\n').toLocal8Bit()) || !list.commit()) {
        setError(list.error());
        return;
    }
    auto *runTask = new ExternalToolRunTask(Wickmar::ET_CLARK_BUILD_SCRIPT_ID, getArguments(), new ClarkBuildLogParser(), QString(),
                                            QStringList(), QString(), false);
    // The run task has no parent until addSubTask(), so leaving here has to delete it; its log
    // parser goes with it.
    if (isCoR()) {
        delete runTask;
        return;
    }
    setListenerForTask(runTask, 0);
    addSubTask(runTask);
}

// The arguments are positional. With database "/db", taxonomy data "/tax" and rank 1 they are
// "/db", "/tax", "custom" and "1". The third is also the name of the subfolder and, with a leading
// dot, of the list file made in prepare(), so all three must change together.
QStringList ClarkBuildTask::getArguments() const {
    return {databaseUrl, taxdataUrl, "custom", QString::number(taxonomyRank)};
}

// ---- ClarkBuildLogParser ----

const QStringList ClarkBuildLogParser::wellKnownErrors = {"abort", "core dumped"};

}  // namespace LocalWorkflow
}  // namespace Zq
