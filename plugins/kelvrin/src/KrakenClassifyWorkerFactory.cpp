/*
 * Describes the kraken classification element to the workflow designer and registers it. init()
 * builds the ports, attributes and editors and hands them to declareElement() together with the
 * prompter, the validator and the worker factory. The attribute ids tie the parts together: the
 * editors, the relations, describe(), checkDatabase() and the worker all look values up by them,
 * so an id has to stay the same in every place. DatabaseSizeRelation links the chosen database to
 * the preload setting.
 */
#include "KrakenClassifyWorkerFactory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Files.h>

#include "DatabaseDelegate.h"
#include "Kelvrin.h"
#include "KrakenClassifyTask.h"
#include "KrakenClassifyWorker.h"
#include "TaxasortPlugin.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

namespace {

// Texts are looked up under a fixed translation context; with another context name existing
// translations would not be found.
QString trPrompter(const char *text) { return QCoreApplication::translate("KrakenClassifyPrompter", text); }

// Builds the element's one-line text from the producer of the reads and the database link. Any
// input mode other than SINGLE_END gets the paired-end wording.
QString describe(const PrompterBaseImpl &doc) {
    using F = KrakenClassifyWorkerFactory;
    const QString readsProducer = doc.getProducersOrUnset(F::INPUT_PORT_ID, F::INPUT_SLOT);
    const QString databaseUrl = ElementPrompter::urlLink(doc, F::DATABASE_ATTR_ID);
    if (doc.getParameter(F::INPUT_DATA_ATTR_ID).toString() == F::SINGLE_END) {
        return trPrompter("Classify sequences from <u>%1</u> with Kraken, use %2 database.").arg(readsProducer, databaseUrl);
    }
    return trPrompter("Classify paired-end reads from <u>%1</u> with Kraken, use %2 database.").arg(readsProducer, databaseUrl);
}

// The database folder must exist and hold database.kdb, database.idx and
// taxonomy/nodes.dmp and names.dmp.
bool checkDatabase(const Workflow::Actor *actor, NotificationsList &notifications) {
    const QString &id = KrakenClassifyWorkerFactory::DATABASE_ATTR_ID;
    auto tr = [](const char *text) { return QCoreApplication::translate("KrakenClassifyValidator", text); };
    const Attribute *attr = actor->getParameter(id);
    // A missing attribute is treated like an empty path. The existence test below then fails, so
    // both cases end in the folder message rather than in a null access.
    const QString databaseUrl = attr != nullptr ? attr->getAttributeValueWithoutScript<QString>() : QString();
    if (!QFileInfo::exists(databaseUrl)) {
        notifications << WorkflowNotification(tr("The database folder \"%1\" doesn't exist.").arg(databaseUrl), actor->getId(),
                                              WorkflowNotification::Zq_ERROR, id);
        // Stops here, since with the folder gone each of the four files would add its own message
        // about the same cause.
        return false;
    }
    static const QStringList files = {"database.kdb", "database.idx", "taxonomy/nodes.dmp", "taxonomy/names.dmp"};
    bool complete = true;
    // Goes on after a missing file, so that one validation names all the gaps. With database.idx
    // and names.dmp absent the user gets two messages and the result is false.
    for (const QString &file : files) {
        const QString path = databaseUrl + "/" + file;
        if (!QFileInfo::exists(path)) {
            notifications << WorkflowNotification(tr("The mandatory database file \"%1\" doesn't exist.").arg(path), actor->getId(),
                                                  WorkflowNotification::Zq_ERROR, id);
            complete = false;
        }
    }
    return complete;
}

}  // namespace

// Fills the lists first and declares the element last, since declareElement() takes the finished
// ports, attributes and editors. An attribute and its editor are separate entries that meet only
// through the attribute id.
void KrakenClassifyWorkerFactory::init() {
    using namespace Workflow;

    QList<PortDescriptor *> ports;
    ports << readsPort(ACTOR_ID + "-in", "KrakenClassifyPrompter");
    ports << classificationPort(ACTOR_ID + "-out", trPrompter("Kraken Classification"),
                                trPrompter("A map of sequence names with the associated taxonomy IDs, classified by Kraken."));

    // Two relations connect the attributes. The database carries one that proposes a value for the
    // preload attribute, and the minimum number of hits is visible only while quick operation is
    // "true". A hidden hits value is still read by the worker, but the task leaves it off the
    // command line unless quick operation is on.
    QList<Attribute *> attributes = makeAttributes({
        readsAttribute(INPUT_DATA_ATTR_ID, trPrompter("Input data"),
                       trPrompter("To classify single-end (SE) reads or contigs, received by reads de novo assembly, set "
                                  "this parameter to \"SE reads or contigs\".<br><br>"
                                  "To classify paired-end (PE) reads, set the value to \"PE reads\".<br><br>"
                                  "One or two slots of the input port are used depending on the value of the parameter. "
                                  "Pass URL(s) to data to these slots.<br><br>"
                                  "Note that the paired-end mode is not available for some classification tools. The "
                                  "input files should be in FASTA or FASTQ formats.")),
        {DATABASE_ATTR_ID, trPrompter("Database"), trPrompter("A path to the folder with the Kraken database files."),
         BaseTypes::STRING_TYPE(), dataPathItem(TaxasortPlugin::MINIKRAKEN_4_GB_DATA_ID, TaxasortPlugin::MINIKRAKEN_4_GB_ITEM_ID),
         Attribute::Flags(6), {new DatabaseSizeRelation(PRELOAD_DATABASE_ATTR_ID)}},
        {QUICK_OPERATION_ATTR_ID, trPrompter("Quick operation"),
         trPrompter("Stop classification of an input read after the certain number of hits.<br><br>"
                    "The value can be specified in the \"Minimum number of hits\" parameter."),
         BaseTypes::BOOL_TYPE(), false},
        {MIN_HITS_NUMBER_ATTR_ID, trPrompter("Minimum number of hits"),
         trPrompter("The number of hits that are required to declare an input sequence classified.<br><br>"
                    "This can be especially useful with custom databases when testing to see if "
                    "sequences either do or do not belong to a particular genome."),
         BaseTypes::NUM_TYPE(), 1, Attribute::None, {new VisibilityRelation(QUICK_OPERATION_ATTR_ID, "true")}},
        {PRELOAD_DATABASE_ATTR_ID, trPrompter("Load database into memory"),
         trPrompter("Load the Kraken database into RAM (--preload).<br><br>"
                    "This can be useful to improve the speed. The database size should be less than "
                    "the RAM size.<br><br>"
                    "The other option to improve the speed is to store the database on ramdisk. Set "
                    "this parameter to \"False\" in this case."),
         BaseTypes::BOOL_TYPE(), true},
        {THREADS_NUMBER_ATTR_ID, trPrompter("Number of threads"), trPrompter("Use multiple threads (--threads)."),
         BaseTypes::NUM_TYPE(), idealThreadCount()},
        {OUTPUT_URL_ATTR_ID, trPrompter("Output file"), trPrompter("Specify the output file name."), BaseTypes::STRING_TYPE(),
         QVariant(), Attribute::Flags(7)},
    });
    // Names this classifier on the element, next to the attributes that the user edits.
    attributes << classifyToolAttribute(WORKFLOW_CLASSIFY_TOOL_KRAKEN);

    QMap<QString, PropertyDelegate *> delegates;
    {
        // Keys are the texts shown in the list, values are what the attribute stores. The worker
        // and describe() compare the stored values, so the shown texts can change without touching
        // them.
        QVariantMap inputDataMap;
        inputDataMap[SINGLE_END_TEXT] = SINGLE_END;
        inputDataMap[PAIRED_END_TEXT] = PAIRED_END;
        delegates[INPUT_DATA_ATTR_ID] = new ComboBoxDelegate(inputDataMap);

        // Takes the same data and item ids as the attribute's default path above; the two places
        // have to agree for the editor to refer to the default database.
        delegates[DATABASE_ATTR_ID] =
            new DatabaseDelegate(ACTOR_ID, DATABASE_ATTR_ID, TaxasortPlugin::MINIKRAKEN_4_GB_DATA_ID,
                                 TaxasortPlugin::MINIKRAKEN_4_GB_ITEM_ID, "kraken/database", true);
        delegates[QUICK_OPERATION_ATTR_ID] = new ComboBoxWithBoolsDelegate();
        delegates[PRELOAD_DATABASE_ATTR_ID] = new ComboBoxWithBoolsDelegate();

        // The lower bound keeps zero and negative counts from reaching --threads through this
        // editor; the upper bound is the thread count that Qt reports for this machine.
        delegates[THREADS_NUMBER_ATTR_ID] = numberBox(1, QThread::idealThreadCount());

        delegates[OUTPUT_URL_ATTR_ID] =
            outputFileBox("Auto", DialogUtils::prepareDocumentsFileFilter(BaseDocumentFormats::PLAIN_TEXT, true, QStringList()),
                          "kraken/output", BaseDocumentFormats::PLAIN_TEXT);
    }

    const Descriptor desc(ACTOR_ID, trPrompter("Classify Sequences with Kraken"),
                          trPrompter("Kraken is a taxonomic sequence classifier that assigns taxonomic labels to short DNA reads. "
                             "It does this by examining the k-mers within a read and querying a database with those."));
    // The validator combines the database check with one for the output file attribute, and the
    // tool id names the external tool that the task runs.
    declareElement(desc, ports, attributes,
                   {delegates, new ElementPrompter(describe), {Kelvrin::CLASSIFY_TOOL_ID}, new ElementValidator({checkDatabase}, ElementValidator::givenRolledOutputs({OUTPUT_URL_ATTR_ID}, false)),
                    INPUT_PORT_ID},
                   new KrakenClassifyWorkerFactory());
}

// ---- DatabaseSizeRelation ----

DatabaseSizeRelation::DatabaseSizeRelation(const QString &relatedAttrId) : ValuesRelation(relatedAttrId, QVariantMap()) {}

// The influencing value is the database path, the dependent value the current preload setting. An
// empty path or a folder without database.kdb returns that setting as it is, so an unfinished
// choice doesn't overwrite it.
QVariant DatabaseSizeRelation::getAffectResult(const QVariant &influencingValue, const QVariant &dependentValue, DelegateTags *,
                                               DelegateTags *) const {
    const QString databaseUrl = influencingValue.toString();
    if (databaseUrl.isEmpty()) {
        return dependentValue;
    }
    const QFileInfo kdb(databaseUrl + "/database.kdb");
    if (!kdb.exists()) {
        return dependentValue;
    }
    AppSettings *settings = AppContext::getAppSettings();
    // Used when there are no application settings; it is declared at function level so that pool
    // stays valid until the memory size is read.
    AppResourcePool fallback;
    const AppResourcePool *pool = settings != nullptr ? settings->getAppResourcePool() : &fallback;
    const qint64 memoryMb = pool->getTotalPhysicalMemory();
    // Converts megabytes to bytes: 8192 MB becomes 8589934592. The shift needs 64 bits, as 2048 MB
    // already exceeds a signed 32-bit int.
    const qint64 memoryBytes = memoryMb << 20;
    // With 8192 MB of memory a file of 4294967296 bytes gives true. A file of exactly the memory
    // size gives false, because the comparison is strict.
    return QVariant(kdb.size() < memoryBytes);
}

// The related attribute id is all that this class passes to its base, so the copy is built from it
// alone.
AttributeRelation *DatabaseSizeRelation::clone() const { return new DatabaseSizeRelation(relatedAttrId); }

}  // namespace LocalWorkflow
}  // namespace Zq
