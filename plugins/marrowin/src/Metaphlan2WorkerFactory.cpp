/*
 * Declares the MetaPhlAn2 classification element to the workflow designer. init() builds the port,
 * the attributes with their visibility relations, and the editors keyed by the same attribute ids,
 * then passes them with a new worker factory to the shared base's declareElement(). The two
 * callbacks handed over there work later, on a configured element: describe() composes its
 * sentence and checkDatabase() inspects the chosen folder. The data path registry matters at both
 * moments, since init() takes the default database from it and checkDatabase() asks it again to
 * explain why no database is set.
 */
#include "Metaphlan2WorkerFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Files.h>

#include "ClassifierWorker.h"
#include "DatabaseDelegate.h"
#include "Marrowin.h"
#include "Metaphlan2Worker.h"
#include "TaxasortPlugin.h"

namespace Zq {
namespace LocalWorkflow {

namespace {

// The context string is part of the key under which a translation is found, so changing it would
// orphan existing translations. The prompter and the validator texts use contexts of their own for
// the same reason.
QString tr(const char *text) { return QCoreApplication::translate("Metaphlan2WorkerFactory", text); }

// Both values go into one arg() call, which fills the markers in a single pass: a "%2" that
// happens to occur in a producer's name is left alone instead of being replaced by the database
// link. For a database "/db/mpa" the second marker becomes a link whose href is the attribute id
// "database".
QString describe(const PrompterBaseImpl &doc) {
    using F = Metaphlan2WorkerFactory;
    const QString readsProducers = doc.getProducersOrUnset(F::INPUT_PORT_ID, F::INPUT_SLOT);
    const QString databaseUrl = ElementPrompter::urlLink(doc, F::DATABASE_ATTR_ID);
    return QCoreApplication::translate("Zq::LocalWorkflow::Metaphlan2Prompter",
                                       "Classify sequences from <u>%1</u> with MetaPhlAn2, use %2 database.")
        .arg(readsProducers, databaseUrl);
}

QString validatorTr(const char *text) { return QCoreApplication::translate("Metaphlan2Validator", text); }

// The database folder must hold one "*.pkl" entry and six "*.bt2" entries.
bool checkDatabase(const Workflow::Actor *actor, NotificationsList &notifications) {
    using F = Metaphlan2WorkerFactory;
    // A missing attribute is treated like an empty one: the URL becomes empty and the message
    // below falls back to the attribute id for the name.
    const Attribute *attr = actor->getParameter(F::DATABASE_ATTR_ID);
    const QString databaseUrl = attr != nullptr ? attr->getAttributeValueWithoutScript<QString>() : QString();
    // This case must return before the folder checks, because a QDir made from an empty path means
    // the current working directory, and the user would get complaints about a folder never
    // chosen.
    if (databaseUrl.isEmpty()) {
        // Not set, and the default database was not found when the element was defined.
        ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
        // A null registry and an unregistered path end in the same message. A registered path
        // whose folder is absent gives the other one, which names the folder so that the user
        // knows where the database was expected.
        const ZqDataPath *defaultPath =
            registry != nullptr ? registry->getDataPathByName(TaxasortPlugin::METAPHLAN2_DATABASE_DATA_ID) : nullptr;
        const QString name = attr != nullptr ? attr->getDisplayName() : F::DATABASE_ATTR_ID;
        const QString text =
            defaultPath != nullptr
                ? validatorTr("\"%1\" is not set, and the default database folder \"%2\" doesn't exist.").arg(name, defaultPath->getPath())
                : validatorTr("\"%1\" is not set, and no default database is registered.").arg(name);
        notifications << WorkflowNotification(text, actor->getId(), WorkflowNotification::Zq_ERROR, F::DATABASE_ATTR_ID);
        return false;
    }
    const QDir database(databaseUrl);
    // Name filters ignore case unless QDir::CaseSensitive is given, and AllEntries includes
    // folders. So "extra.BT2" counts as an index file and a folder called "folder.pkl" counts as a
    // second "*.pkl" entry.
    const QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot;
    // Both checks run even if the first one fails, so the user sees all that is wrong with the
    // folder at once. A folder that doesn't exist lists no entries, and 0 differs from both 1 and
    // 6, which gives two messages.
    bool valid = true;
    if (database.entryList(QStringList() << "*.pkl", filters).size() != 1) {
        notifications << WorkflowNotification(validatorTr("The database folder should contain a single \"*.pkl\" file."),
                                              actor->getId(), WorkflowNotification::Zq_ERROR, F::DATABASE_ATTR_ID);
        valid = false;
    }
    // A small Bowtie2 index consists of ".1" to ".4" plus ".rev.1" and ".rev.2", hence six. Files
    // of a large index end in ".bt2l" and don't match the pattern, so a folder with only those is
    // refused.
    if (database.entryList(QStringList() << "*.bt2", filters).size() != 6) {
        notifications << WorkflowNotification(
            validatorTr("The database folder should contain six Bowtie2 index files (\"*.bt2\")."), actor->getId(),
            WorkflowNotification::Zq_ERROR, F::DATABASE_ATTR_ID);
        valid = false;
    }
    return valid;
}

}  // namespace

// Runs when the plug-in registers its element. The plug-in that registers the database path has to
// be loaded earlier, or the default below stays empty.
void Metaphlan2WorkerFactory::init() {
    using namespace Workflow;
    using Base = ClassifierWorkerFactory;

    // Deriving the string from ACTOR_ID gives "metaphlan2-classify-in" and keeps it distinct from
    // that of other elements built on the same base.
    QList<PortDescriptor *> ports;
    ports << Base::readsPort(ACTOR_ID + "-in", "Metaphlan2WorkerFactory");

    // Looked up once, at declaration: a database folder that appears later doesn't become the
    // default until the element is declared again. The value is empty when the folder is absent,
    // and checkDatabase() then reports it.
    const QString defaultDatabase =
        Base::dataPathItem(TaxasortPlugin::METAPHLAN2_DATABASE_DATA_ID, TaxasortPlugin::METAPHLAN2_DATABASE_ITEM_ID);

    // Makes a new relation object for each attribute that calls it, so that no two attributes
    // share one. The attribute is shown while "analysis-type" holds one of the listed values: the
    // tax level, for example, shows for "rel-ab" and "rel-ab-w-read-stats" and hides for
    // "reads-map".
    auto analysisTypes = [](const QVariantList &types) {
        return QList<AttributeRelation *>{new VisibilityRelation(ANALYSIS_TYPE, types, false)};
    };
    // The list order is the order of the element's attributes. Defaults are stored values, not
    // labels, so a default for a combo box has to equal one of the values its editor offers
    // further down.
    const QList<Attribute *> attributes = Base::makeAttributes({
        Base::readsAttribute(INPUT_DATA_ATTR_ID, tr("Input data"),
                             tr("To profile single-end (SE) reads or contigs, set this parameter to \"SE reads or "
                                "contigs\".<br><br>To profile paired-end (PE) reads, set the value to \"PE reads\".<br><br>"
                                "One or two slots of the input port are used depending on the value of the parameter. Pass "
                                "URL(s) to data to these slots.<br><br>The input files should be in FASTA or FASTQ formats.")),
        {DATABASE_ATTR_ID, tr("Database"),
         tr("A path to a folder with MetaPhlAn2 database: BowTie2 index files, built from the "
            "MetaPhlAn2 marker genes, and a \"*.pkl\" file with the markers information "
            "(--mpa_pkl, --bowtie2db).<br><br>By default, the \"mpa_v20_m200\" database is "
            "offered when it has been downloaded."),
         BaseTypes::STRING_TYPE(), defaultDatabase, Attribute::Flags(6)},
        {THREADS_NUMBER_ATTR_ID, tr("Number of threads"),
         tr("The number of CPUs to use for parallelizing the mapping (--nproc)."), BaseTypes::NUM_TYPE(),
         Base::idealThreadCount()},
        {ANALYSIS_TYPE, tr("Analysis type"),
         tr("Specify type of analysis to perform:<ul>"
            "<li>Relative abundance: profiling of metagenomes in terms of relative abundances (rel_ab)</li>"
            "<li>Relative abundance with reads statistics: profiling of metagenomes in terms of relative abundances and "
            "estimation of the number of reads coming from each clade (rel_ab_w_read_stats)</li>"
            "<li>Reads mapping: mapping from reads to clades (only reads hitting a marker) (reads_map)</li>"
            "<li>Clade profiles: normalized marker counts for clades with at least a non-null marker (clade_profiles)</li>"
            "<li>Marker abundance table: normalized marker counts (only when > 0.0 and optionally normalized by "
            "metagenome size) (marker_ab_table)</li>"
            "<li>Marker presence table: list of markers present in the sample (threshold at 1.0 if not differently "
            "specified) (marker_pres_table)</li></ul>"),
         BaseTypes::STRING_TYPE(), ANALYSIS_TYPE_REL_AB_VALUE},
        {TAX_LEVEL, tr("Tax level"),
         tr("The taxonomic level for the relative abundance output: all, kingdoms (Bacteria and "
            "Archaea) only, phyla only, etc. (--tax_lev)."),
         BaseTypes::STRING_TYPE(), TAX_LEVEL_ALL_VALUE, Attribute::None,
         analysisTypes(QVariantList() << ANALYSIS_TYPE_REL_AB_VALUE << ANALYSIS_TYPE_REL_AB_W_READ_STATS_VALUE)},
        {NORMALIZE, tr("Normalize by metagenome size"),
         tr("If \"Normalize\" is selected, the total number of reads of the metagenome is taken "
            "into account: the number of reads in the input FASTA or FASTQ file is counted and "
            "passed to MetaPhlAn2 (--nreads)."),
         BaseTypes::STRING_TYPE(), SKIP_NORMILIZE_BY_SIZE, Attribute::None,
         analysisTypes(QVariantList() << ANALYSIS_TYPE_MARKER_AB_TABLE_VALUE)},
        {PRESENCE_THRESHOLD, tr("Presence threshold"), tr("Specify a threshold for calling a marker."), BaseTypes::NUM_TYPE(), 1,
         Attribute::None, analysisTypes(QVariantList() << ANALYSIS_TYPE_MARKER_PRES_TABLE_VALUE)},
        {BOWTIE2_OUTPUT_URL, tr("Bowtie2 output file"),
         tr("The file for saving the output of BowTie2 (--bowtie2out). In case of PE reads "
            "one file is created per each pair of files."),
         BaseTypes::STRING_TYPE(), QVariant(), Attribute::Flags(7)},
        {OUTPUT_URL_ATTR_ID, tr("Output file"),
         tr("MetaPhlAn2 output depends on the \"Analysis type\" parameter. By default, it is a "
            "tab-delimited file with the predicted taxon relative abundances."),
         BaseTypes::STRING_TYPE(), QVariant(), Attribute::Flags(7)},
    });

    // The keys have to be the attribute ids used above, as they are the only tie between an editor
    // and its attribute.
    QMap<QString, PropertyDelegate *> delegates;
    {
        // Each pair is a translated label and the stored value. Labels can change freely, while
        // the values end up in the element's parameters and are compared with constants elsewhere.
        delegates[INPUT_DATA_ATTR_ID] = new ComboBoxDelegate({{tr("SE reads or contigs"), SINGLE_END}, {tr("PE reads"), PAIRED_END}});

        // The last string is the key for the last used folder. Database, Bowtie2 output and main
        // output each have their own, so browsing for one doesn't move the others.
        delegates[DATABASE_ATTR_ID] = new DatabaseDelegate(ACTOR_ID, DATABASE_ATTR_ID, TaxasortPlugin::METAPHLAN2_DATABASE_DATA_ID,
                                                 TaxasortPlugin::METAPHLAN2_DATABASE_ITEM_ID, "metaphlan2/database", true);
        // The minimum of 1 keeps a zero thread count from being entered.
        delegates[THREADS_NUMBER_ATTR_ID] = Base::numberBox(1, QThread::idealThreadCount());

        // The values must stay equal to those in the relation lists above, or a dependent
        // attribute would never show. They are written with hyphens, while the script gets
        // underscores: "rel-ab" is passed on as "rel_ab".
        delegates[ANALYSIS_TYPE] = new ComboBoxDelegate(
            {{tr("Relative abundance"), ANALYSIS_TYPE_REL_AB_VALUE},
             {tr("Relative abundance with reads statistics"), ANALYSIS_TYPE_REL_AB_W_READ_STATS_VALUE},
             {tr("Reads mapping"), ANALYSIS_TYPE_READS_MAP_VALUE}, {tr("Clade profiles"), ANALYSIS_TYPE_CLADE_PROFILES_VALUE},
             {tr("Marker abundance table"), ANALYSIS_TYPE_MARKER_AB_TABLE_VALUE},
             {tr("Marker presence table"), ANALYSIS_TYPE_MARKER_PRES_TABLE_VALUE}});
        // The levels of metaphlan2.py --tax_lev.
        delegates[TAX_LEVEL] = new ComboBoxDelegate({{"All", TAX_LEVEL_ALL_VALUE}, {"Kingdoms", "k"}, {"Phyla", "p"}, {"Classes", "c"},
                                                     {"Orders", "o"}, {"Families", "f"}, {"Genera", "g"}, {"Species", "s"}});
        // A choice of two strings, not a Boolean, so code that reads this parameter has to compare
        // it with the constants.
        delegates[NORMALIZE] = new ComboBoxDelegate({{tr("Skip"), SKIP_NORMILIZE_BY_SIZE}, {tr("Normalize"), NOT_SKIP_NORMILIZE_BY_SIZE}});

        // Zero is a valid threshold and is passed on as such. The upper bound is the largest
        // 32-bit signed integer, so there is no practical limit.
        delegates[PRESENCE_THRESHOLD] = Base::numberBox(0, 2147483647);

        const QString textFiles = DialogUtils::prepareDocumentsFileFilter(BaseDocumentFormats::PLAIN_TEXT, true, QStringList());
        const QString &textFormat = BaseDocumentFormats::PLAIN_TEXT;
        // "Auto" is only the placeholder of an empty box. The attribute's default is an invalid
        // QVariant, so the word never becomes a file name.
        delegates[BOWTIE2_OUTPUT_URL] = Base::outputFileBox(tr("Auto"), textFiles, "metaphlan2/bowtie2Output", textFormat);
        delegates[OUTPUT_URL_ATTR_ID] = Base::outputFileBox(tr("Auto"), textFiles, "metaphlan2/output", textFormat);
    }

    const Descriptor desc(ACTOR_ID, tr("Classify Sequences with MetaPhlAn2"),
                          tr("MetaPhlAn2 (METAgenomic PHyLogenetic ANalysis) is a tool for profiling the composition of "
                             "microbial communities (bacteria, archaea, eukaryotes, and viruses) from whole-metagenome "
                             "shotgun sequencing data.<br><br>The tool relies on ~1M unique clade-specific marker genes "
                             "identified from ~17,000 reference genomes."));
    // The prompter, the validator and the editors travel in one bundle. The validator joins the
    // folder check with a check on the two output attributes, and INPUT_PORT_ID names the port
    // that gets a validator of its own.
    Base::declareElement(desc, ports, attributes,
                         {delegates, new ElementPrompter(describe), {Marrowin::TOOL_ID}, new ElementValidator({checkDatabase}, ElementValidator::givenRolledOutputs({BOWTIE2_OUTPUT_URL, OUTPUT_URL_ATTR_ID}, true)),
                          INPUT_PORT_ID},
                         new Metaphlan2WorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
