/*
 * Declares the database-building element to the workflow designer: its output port, attributes
 * with defaults, value editors, description line and checks. init() builds these and hands them
 * over in one call, together with a new factory. The pieces meet through shared attribute IDs: the
 * same ID keys the attribute, its editor and the value that KrakenBuildWorker::getSettings()
 * reads. The stored mode decides which attributes show and what the description says, so it must
 * stay one of the two values of KrakenBuildTaskSettings.
 */
#include "KrakenBuildWorkerFactory.h"

#include <QCoreApplication>
#include <QThread>
#include <climits>

#include <zq/AppContext.h>
#include <zq/Designer.h>

#include "GenomicLibraryDelegate.h"
#include "Kelvrin.h"
#include "KrakenBuildTask.h"
#include "KrakenBuildWorker.h"
#include "TaxasortPlugin.h"

namespace Zq {
namespace LocalWorkflow {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("KrakenBuildWorkerFactory", text); }

QString describe(const PrompterBaseImpl &doc) {
    using F = KrakenBuildWorkerFactory;
    // This local tr hides the one above and looks in the prompter's context instead; with the
    // outer one these texts would be searched for in the factory's.
    auto tr = [](const char *text) { return QCoreApplication::translate("Zq::LocalWorkflow::KrakenBuildPrompter", text); };
    auto link = [&doc](const QString &id) { return ElementPrompter::urlLink(doc, id); };
    if (doc.getParameter(F::MODE_ATTR_ID).toString() == KrakenBuildTaskSettings::BUILD) {
        return tr("Use custom data to build %1 Kraken database.").arg(link(F::NEW_DATABASE_NAME_ATTR_ID));
    }
    // Two values in one arg() call are filled in a single pass, so a %2 inside the first link is
    // not replaced by the second.
    return tr("Shrink Kraken database %1 to %2.").arg(link(F::INPUT_DATABASE_NAME_ATTR_ID), link(F::NEW_DATABASE_NAME_ATTR_ID));
}

QString validatorTr(const char *text) { return QCoreApplication::translate("MinimizerLengthValidator", text); }

// Gives 0 alike for a missing attribute and for text that is no whole number, so callers get no
// sign that the value was unusable.
int storedNumber(const Workflow::Actor *actor, const QString &id) {
    const Attribute *attr = actor->getParameter(id);
    bool ok = false;
    const int value = attr != nullptr ? attr->getAttributePureValue().toInt(&ok) : 0;
    return ok ? value : 0;
}

// The minimizer must be shorter than the k-mers.
bool checkMinimizerLength(const Workflow::Actor *actor, NotificationsList &notifications) {
    using F = KrakenBuildWorkerFactory;
    // With 15 and 31 the check passes; 31 and 31 fail, as equal is not shorter. The editors limit
    // each number separately, so 20 with 10 can be entered and has to be caught here. If neither
    // number can be read both are 0, which also fails.
    if (storedNumber(actor, F::MINIMIZER_LENGTH_ATTR_ID) < storedNumber(actor, F::K_MER_LENGTH_ATTR_ID)) {
        return true;
    }
    notifications << WorkflowNotification(validatorTr("Minimizer length has to be less than K-mer length"), actor->getId(),
                                                    WorkflowNotification::Zq_ERROR, F::MINIMIZER_LENGTH_ATTR_ID);
    return false;
}

// The NCBI taxonomy with the nucleotide accession-to-taxon files.
bool checkTaxonomy(const Workflow::Actor *actor, NotificationsList &notifications) {
    // Goes further than KrakenBuildTask, which asks just for a valid data path: here the node and
    // name files and four accession files are listed one by one.
    return ElementValidator::taxonomyHas(actor, notifications,
                                         {TaxasortPlugin::TAXON_NODES_ITEM_ID, TaxasortPlugin::TAXON_NAMES_ITEM_ID,
                                          TaxasortPlugin::TAXON_NUCL_EST_ACCESSION_2_TAXID_ITEM_ID,
                                          TaxasortPlugin::TAXON_NUCL_GB_ACCESSION_2_TAXID_ITEM_ID,
                                          TaxasortPlugin::TAXON_NUCL_GSS_ACCESSION_2_TAXID_ITEM_ID,
                                          TaxasortPlugin::TAXON_NUCL_WGS_ACCESSION_2_TAXID_ITEM_ID},
                                         validatorTr("Taxonomy classification data from NCBI are not available."),
                                         validatorTr("Taxonomy classification data from NCBI are not full: file '%1' is missing."));
}

}  // namespace

// The plugin's constructor calls this after the tools are registered, and the element refers to
// kraken-build by its tool ID.
void KrakenBuildWorkerFactory::init() {
    using namespace Workflow;
    using S = KrakenBuildTaskSettings;

    QMap<Descriptor, DataTypePtr> outType;
    // The slot takes the ID of the common URL slot but its own label. The worker stores the folder
    // path under the same ID, so changing one side alone would break the link between them.
    outType[Descriptor(BaseSlots::URL_SLOT().getId(), tr("Output URL"), tr("Output URL."))] = BaseTypes::STRING_TYPE();
    QList<PortDescriptor *> ports;
    // KrakenBuildWorker::init() looks the port up by this ID.
    ports << new PortDescriptor(Descriptor(OUTPUT_PORT_ID, tr("Output Kraken database"), tr("URL to the folder with the Kraken database.")),
                                DataTypePtr(new MapDataType(Descriptor(ACTOR_ID + "-out"), outType)), false, true, 0);

    // Each call makes new relation objects, so no two attributes hold the same pointer. Attributes
    // that use neither of these two helpers apply in both modes, which is the split getSettings()
    // follows.
    auto shrinkOnly = [] { return QList<AttributeRelation *>{new VisibilityRelation(MODE_ATTR_ID, S::SHRINK)}; };
    auto buildOnly = [] { return QList<AttributeRelation *>{new VisibilityRelation(MODE_ATTR_ID, S::BUILD)}; };
    // The defaults repeat those of KrakenBuildTaskSettings with two differences: the k-mer count
    // starts at 10000 instead of 0, which the task would reject when shrinking, and the threads at
    // idealThreadCount() instead of 1.
    const QList<Attribute *> attributes = makeAttributes({
        {MODE_ATTR_ID, tr("Mode"),
         tr("Select \"Build\" to create a new database from a genomic library (--build).<br><br>"
            "Select \"Shrink\" to shrink an existing database to have only specified number of k-mers "
            "(--shrink)."),
         BaseTypes::STRING_TYPE(), S::BUILD},
        {INPUT_DATABASE_NAME_ATTR_ID, tr("Input database"),
         tr("Name of the input database that should be shrunk (corresponds to --db that is used with "
            "--shrink)."),
         BaseTypes::STRING_TYPE(), QVariant(), Attribute::Required, shrinkOnly()},
        {NEW_DATABASE_NAME_ATTR_ID, tr("Database"),
         tr("Name of the output Kraken database (corresponds to --db that is used with --build, and to "
            "--new-db that is used with --shrink)."),
         BaseTypes::STRING_TYPE(), QVariant(), Attribute::Required},
        {GENOMIC_LIBRARY_ATTR_ID, tr("Genomic library"),
         tr("Genomes that should be used to build the database (\"targets\").<br><br>The genomes "
            "should be specified in FASTA format. The sequence IDs in the FASTA files must contain "
            "either a GI number or a taxonomy ID."),
         BaseTypes::URL_DATASETS_TYPE(), QVariant(), Attribute::Required, buildOnly()},
        {NUMBER_OF_K_MERS_ATTR_ID, tr("Number of k-mers"),
         tr("The new database will contain the specified number of k-mers selected from across the "
            "input database."),
         BaseTypes::NUM_TYPE(), 10000, Attribute::Required, shrinkOnly()},
        {K_MER_LENGTH_ATTR_ID, tr("K-mer length"), tr("K-mer length in bp (--kmer-len)."), BaseTypes::NUM_TYPE(), 31},
        {MINIMIZER_LENGTH_ATTR_ID, tr("Minimizer length"),
         tr("Minimizer length in bp (--minimizer-len).<br><br>The minimizers serve to keep k-mers "
            "that are adjacent in query sequences close to each other in the database, which "
            "allows Kraken to exploit the CPU cache.<br><br>Changing the value of the parameter "
            "can significantly affect the speed of Kraken, and neither increasing nor decreasing "
            "of the value will guarantee faster or slower speed."),
         BaseTypes::NUM_TYPE(), 15},
        {MAXIMUM_DATABASE_SIZE_ATTR_ID, tr("Maximum database size"),
         tr("By default, a full database build is done.<br><br>To shrink the database before the full "
            "build, input the size of the database in Mb (this corresponds to the --max-db-size "
            "parameter, but Mb is used instead of Gb). The size is specified together for the "
            "database and the index."),
         BaseTypes::NUM_TYPE(), 0, Attribute::None, buildOnly()},
        {SHRINK_BLOCK_OFFSET_ATTR_ID, tr("Shrink block offset"),
         tr("When shrinking, select the k-mer that is NUM positions from the end of a block of k-mers "
            "(--shrink-block-offset)."),
         BaseTypes::NUM_TYPE(), 1, Attribute::None, shrinkOnly()},
        {CLEAN_ATTR_ID, tr("Clean"), tr("Remove unneeded files from a built database to reduce the disk usage (--clean)."),
         BaseTypes::BOOL_TYPE(), true, Attribute::None, buildOnly()},
        {WORK_ON_DISK_ATTR_ID, tr("Work on disk"),
         tr("Perform most operations on disk rather than in RAM (this will slow down build in most cases)."),
         BaseTypes::BOOL_TYPE(), false},
        {JELLYFISH_HASH_SIZE_ATTR_ID, tr("Jellyfish hash size"),
         tr("The \"kraken-build\" tool uses the \"jellyfish\" tool. This parameter specifies the hash "
            "size for \"jellyfish\".<br><br>Supply a smaller value to \"jellyfish\", if you encounter "
            "problems with allocating enough memory during the build process "
            "(--jellyfish-hash-size).<br><br>By default, the parameter is not used."),
         BaseTypes::NUM_TYPE(), 0, Attribute::None, buildOnly()},
        {THREADS_NUMBER_ATTR_ID, tr("Number of threads"), tr("Use multiple threads (--threads)."), BaseTypes::NUM_TYPE(),
         idealThreadCount()},
    });

    QMap<QString, PropertyDelegate *> delegates;
    {
        // The translated label is the key and the untranslated mode the value. The rest of the
        // code compares the value, so a translated one would match neither mode.
        QVariantMap modes;
        modes[tr("Build")] = S::BUILD;
        modes[tr("Shrink")] = S::SHRINK;
        delegates[MODE_ATTR_ID] = new ComboBoxDelegate(modes);
        delegates[INPUT_DATABASE_NAME_ATTR_ID] = new URLDelegate("", "kraken/database", false, true, false, nullptr, "", false, false);
        delegates[NEW_DATABASE_NAME_ATTR_ID] = new URLDelegate(DelegateTags(), "kraken/database", URLDelegate::Options(0x16));
        delegates[GENOMIC_LIBRARY_ATTR_ID] = new GenomicLibraryDelegate();
        delegates[NUMBER_OF_K_MERS_ATTR_ID] = numberBox(1, INT_MAX, QString(), QString(), true);
        // This range and the next repeat the limits in KrakenBuildTask::checkSettings(), so change
        // them together. That one length is less than the other is beyond a single editor and is
        // left to checkMinimizerLength().
        delegates[K_MER_LENGTH_ATTR_ID] = numberBox(3, 31);
        delegates[MINIMIZER_LENGTH_ATTR_ID] = numberBox(1, 30);
        // At 0 getBuildArguments() leaves out --max-db-size, in line with the text given here.
        delegates[MAXIMUM_DATABASE_SIZE_ATTR_ID] = numberBox(0, INT_MAX, " Mb", tr("No limit"), true);
        delegates[SHRINK_BLOCK_OFFSET_ATTR_ID] = numberBox(1, INT_MAX);
        delegates[CLEAN_ATTR_ID] = new ComboBoxWithBoolsDelegate();
        delegates[WORK_ON_DISK_ATTR_ID] = new ComboBoxWithBoolsDelegate();
        delegates[JELLYFISH_HASH_SIZE_ATTR_ID] = numberBox(0, INT_MAX, " M", tr("Skip"));
        delegates[THREADS_NUMBER_ATTR_ID] = numberBox(1, QThread::idealThreadCount());
    }

    const Descriptor desc(ACTOR_ID, tr("Build Kraken Database"),
                          tr("Build a Kraken database from a genomic library or shrink a Kraken database."));
    // The two checks are free functions with the same signature, so a further check needs that
    // signature and a place in this list.
    declareElement(desc, ports, attributes,
                   {delegates, new ElementPrompter(describe), {Kelvrin::BUILD_TOOL_ID},
                    new ElementValidator({checkMinimizerLength, checkTaxonomy}), QString()},
                   new KrakenBuildWorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
