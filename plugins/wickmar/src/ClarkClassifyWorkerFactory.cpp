/*
 * Describes the CLARK element to the workbench and checks its parameters before a run. init builds
 * the ports, the attributes with their defaults and the editors, then passes them to
 * declareElement along with the prompter, the validator and a new factory. The validator's
 * functions work on the stored parameter values: they look for the database files and, for a
 * built-in database that has not been built for the chosen settings, for the RefSeq data. The
 * attribute ids, value ranges and variant names used here have to stay in step with what
 * ClarkClassifyWorker::initWorker reads.
 */
#include "ClarkClassifyWorkerFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Files.h>

#include "ClarkClassifyTask.h"
#include "ClarkClassifyWorker.h"
#include "DatabaseDelegate.h"
#include "TaxasortPlugin.h"
#include "Wickmar.h"

namespace Zq {
namespace LocalWorkflow {

namespace {

// The context string is part of the key for a translation: with another one the lookup fails and
// the English source text is shown. The validator and the prompter have contexts of their own.
QString tr(const char *text) { return QCoreApplication::translate("ClarkClassifyWorker", text); }

// The larger choice comes first: the viral database is offered just when the path of the bacterial
// and viral one is empty. If both are empty, so is the default, and checkDatabase accepts an empty
// value.
QString defaultDatabase() {
    const QString bacterialViral = ClassifierWorkerFactory::dataPathItem(TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID,
                                                                         TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_ITEM_ID);
    if (!bacterialViral.isEmpty()) {
        return bacterialViral;
    }
    return ClassifierWorkerFactory::dataPathItem(TaxasortPlugin::CLARK_VIRAL_DATABASE_DATA_ID,
                                                 TaxasortPlugin::CLARK_VIRAL_DATABASE_ITEM_ID);
}

QString validatorTr(const char *text) { return QCoreApplication::translate("ClarkClassifyValidator", text); }

// Reads the value as stored, without running a script. A parameter that the actor lacks gives an
// empty string, so callers need no null test.
QString storedText(const Workflow::Actor *actor, const QString &id) {
    const Attribute *attr = actor->getParameter(id);
    return attr != nullptr ? attr->getAttributeValueWithoutScript<QString>() : QString();
}

// Text that is not an integer gives 0, the same fallback as in the worker's initWorker. This keeps
// the file name pattern in isDatabaseAlreadyBuilt in line with the numbers that the task receives.
int storedNumber(const Workflow::Actor *actor, const QString &id) {
    bool ok = false;
    const int value = storedText(actor, id).toInt(&ok);
    return ok ? value : 0;
}

bool isDataPathItem(const QString &url, const QString &dataPathId, const QString &itemId) {
    const QString path = ClassifierWorkerFactory::dataPathItem(dataPathId, itemId);
    // The test for an empty path matters: without it an unset database parameter would equal a
    // data path that has no location, and would pass for a built-in database. The comparison is by
    // exact text, so another spelling of the same folder doesn't match.
    return !path.isEmpty() && path == url;
}

// A missing registry, an unknown id and an invalid data path all count as not available.
bool isDataPathAvailable(const QString &dataPathId) {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    ZqDataPath *dataPath = registry != nullptr ? registry->getDataPathByName(dataPathId) : nullptr;
    return dataPath != nullptr && dataPath->isValid();
}

// The database folder, when set, must hold targets.txt and the two
// accession-to-taxon files.
bool checkDatabase(const Workflow::Actor *actor, NotificationsList &notifications) {
    const QString databaseUrl = storedText(actor, ClarkClassifyWorkerFactory::DATABASE_ATTR_ID);
    // An unset folder is not judged here; there is no path to look under.
    if (databaseUrl.isEmpty()) {
        return true;
    }
    if (!QFileInfo::exists(databaseUrl)) {
        notifications << WorkflowNotification(validatorTr("The database folder doesn't exist: %1.").arg(databaseUrl),
                                              actor->getId(), WorkflowNotification::Zq_ERROR, ClarkClassifyWorkerFactory::DATABASE_ATTR_ID);
        return false;
    }
    // The loop goes on after a missing file, so that the user sees every missing name at once: a
    // folder with just targets.txt gives two notifications, not one.
    bool complete = true;
    for (const char *file : {"targets.txt", ".custom.fileToAccssnTaxID", ".custom.fileToTaxIDs"}) {
        const QString path = databaseUrl + "/" + file;
        if (!QFileInfo::exists(path)) {
            notifications << WorkflowNotification(validatorTr("The mandatory database file doesn't exist: %1.").arg(path),
                                                  actor->getId(), WorkflowNotification::Zq_ERROR,
                                                  ClarkClassifyWorkerFactory::DATABASE_ATTR_ID);
            complete = false;
        }
    }
    return complete;
}

// The given output file, with the ".csv" that the worker adds when it lacks
// one; its name is rolled and its folder made, and CLARK writes a file of
// its own there (a device or FIFO is refused).
QList<Workflow::PlannedOutput> plannedOutput(const Workflow::Actor *actor, const Workflow::WorkflowPlan &) {
    QList<Workflow::PlannedOutput> outputs =
        ElementValidator::givenOutput(actor, ClarkClassifyWorkerFactory::OUTPUT_URL_ATTR_ID, true, true);
    // The path has to go through the same ensureFileExt call as in
    // ClarkClassifyWorker::createTask; otherwise the plan would name a file other than the one
    // that the run asks for.
    for (Workflow::PlannedOutput &out : outputs) {
        out.path = GUrlUtils::ensureFileExt(out.path, {"csv"});
        out.inPlace = false;  // CLARK makes a file of its own there
    }
    return outputs;
}

// The database of the chosen settings is built in the folder already.
bool isDatabaseAlreadyBuilt(const Workflow::Actor *actor) {
    const QString databaseUrl = storedText(actor, ClarkClassifyWorkerFactory::DATABASE_ATTR_ID);
    const QString variant = storedText(actor, ClarkClassifyWorkerFactory::TOOL_VARIANT).toLower();
    QString pattern;
    if (variant == ClarkClassifySettings::TOOL_LIGHT) {
        // With the defaults, minimum frequency 0 and gap 4, the pattern is "*_m0_light_4.tsk.*".
        // Another gap or frequency therefore looks for another set of files in the same folder.
        pattern = QString("*_m%1_light_%2.tsk.*")
                      .arg(storedNumber(actor, ClarkClassifyWorkerFactory::K_MIN_FREQ))
                      .arg(storedNumber(actor, ClarkClassifyWorkerFactory::GAP));
    } else {
        // With k-mer length 31 and minimum frequency 0 the pattern is "*_k31_t*_s*_m0.tsk.*". The
        // parts after "t" and "s" are wildcards, so the sampling factor plays no part in the
        // choice. The chained arg calls fill the lowest numbered marker first, so their order must
        // follow %1, %2.
        pattern = QString("*_k%1_t*_s*_m%2.tsk.*")
                      .arg(storedNumber(actor, ClarkClassifyWorkerFactory::K_LENGTH))
                      .arg(storedNumber(actor, ClarkClassifyWorkerFactory::K_MIN_FREQ));
    }
    const QStringList entries =
        QDir(databaseUrl).entryList(QStringList() << pattern, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Exactly three entries count as a built database. One or two matches, as a partial set would
    // give, mean that it still has to be built. The callers ask this just for the folder of a
    // built-in database, so databaseUrl is not empty here.
    return entries.size() == 3;
}

// One of the built-in databases not yet built for the chosen settings needs
// the RefSeq genomes.
bool checkRefseqAvailability(const Workflow::Actor *actor, NotificationsList &notifications) {
    // A folder of the user's own matches neither built-in database, so both flags are false and
    // the check passes without a look at RefSeq.
    const QString databaseUrl = storedText(actor, ClarkClassifyWorkerFactory::DATABASE_ATTR_ID);
    const bool bacterialViral = isDataPathItem(databaseUrl, TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID,
                                               TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_ITEM_ID);
    const bool viral =
        isDataPathItem(databaseUrl, TaxasortPlugin::CLARK_VIRAL_DATABASE_DATA_ID, TaxasortPlugin::CLARK_VIRAL_DATABASE_ITEM_ID);
    // Adds the notification itself, so a caller just combines the results. The text doesn't name
    // the missing data path, which is why one notification is enough however many are missing.
    auto require = [&](const QString &dataPathId) {
        if (isDataPathAvailable(dataPathId)) {
            return true;
        }
        notifications << WorkflowNotification(
            validatorTr("Reference database for these CLARK settings is not available. RefSeq data are required to build it."),
            actor->getId(), WorkflowNotification::Zq_ERROR, ClarkClassifyWorkerFactory::DATABASE_ATTR_ID);
        return false;
    };
    bool result = true;
    if (bacterialViral && !isDatabaseAlreadyBuilt(actor)) {
        // The && stops at the first missing data path: with both RefSeq sets absent, the bacterial
        // one is reported and the viral one is not looked up, which gives one notification instead
        // of two equal ones.
        result = require(TaxasortPlugin::REFSEQ_BACTERIAL_DATA_ID) && require(TaxasortPlugin::REFSEQ_VIRAL_DATA_ID);
    }
    if (viral && !isDatabaseAlreadyBuilt(actor)) {
        // Testing result first keeps an earlier failure from being overwritten and from being
        // reported a second time.
        result = result && require(TaxasortPlugin::REFSEQ_VIRAL_DATA_ID);
    }
    return result;
}

QString describe(const PrompterBaseImpl &doc) {
    using F = ClarkClassifyWorkerFactory;
    const QString databaseUrl = ElementPrompter::urlLink(doc, F::DATABASE_ATTR_ID);
    // Hides the tr of this file on purpose of scope: the sentences below are looked up under the
    // prompter's context, not under the worker's.
    auto tr = [](const char *text) { return QCoreApplication::translate("ClarkClassifyPrompter", text); };
    if (doc.getParameter(F::SEQUENCING_READS).toString() == F::SINGLE_END) {
        // Both texts go into one arg call, which fills the markers in a single pass. With two
        // chained calls, a "%2" inside the producers' text would be taken for the marker of the
        // database.
        return tr("Classify sequences from <u>%1</u> with CLARK, use %2 database.")
            .arg(doc.getProducersOrUnset(F::INPUT_PORT_ID, F::INPUT_SLOT), databaseUrl);
    }
    return tr("Classify paired-end reads from <u>%1</u> with CLARK, use %2 database.")
        .arg(doc.getProducersOrUnset(F::INPUT_PORT_ID, F::PAIRED_INPUT_SLOT), databaseUrl);
}

}  // namespace

void ClarkClassifyWorkerFactory::init() {
    using namespace Workflow;

    QList<PortDescriptor *> ports;
    ports << readsPort("clark.input", "ClarkClassifyWorker");
    ports << classificationPort("clark.output", tr("CLARK Classification"),
                                tr("A map of sequence names with the associated taxonomy IDs, classified by CLARK."));

    using S = ClarkClassifySettings;
    // The defaults repeat those of ClarkClassifySettings, apart from the database and the thread
    // count, which are computed while init runs. The data paths must therefore be registered by
    // then for defaultDatabase to find them. The visibility relations follow initWorker: k-mer
    // length and factor belong to the default tool, the gap to the light one, and the extended
    // output to mode 0.
    QList<Attribute *> attributes = makeAttributes({
        readsAttribute(SEQUENCING_READS, tr("Input data"),
                       tr("To classify single-end (SE) reads or contigs, received by reads de novo assembly, set this "
                          "parameter to \"SE reads or contigs\".<br><br>To classify paired-end (PE) reads, set the value to "
                          "\"PE reads\".<br><br>One or two slots of the input port are used depending on the value of the "
                          "parameter. Pass URL(s) to data to these slots.<br><br>The input files should be in FASTA or FASTQ "
                          "formats.")),
        {TOOL_VARIANT, tr("Classification tool"),
         tr("Use CLARK-l on workstations with limited memory (i.e., \"l\" for light): this software tool "
            "provides precise classification on small metagenomes. It works with a sparse or "
            "''light'' database (up to 4 GB of RAM) while still performing ultra accurate and fast "
            "results.<br><br>Use CLARK on powerful workstations: it requires a significant amount of "
            "RAM to run with large database (e.g. all bacterial genomes from NCBI/RefSeq)."),
         BaseTypes::STRING_TYPE(), S::TOOL_LIGHT},
        {DATABASE_ATTR_ID, tr("Database"),
         tr("A path to the folder with the CLARK database files (-D).<br><br>It is assumed that "
            "\"targets.txt\" file is located in this folder (the file is passed to the \"classify\" "
            "script from the CLARK package via parameter -T)."),
         BaseTypes::STRING_TYPE(), defaultDatabase(), Attribute::Flags(6)},
        {K_LENGTH, tr("K-mer length"),
         tr("Set the k-mer length (-k).<br><br>This value is critical for the classification "
            "accuracy and speed.<br><br>For high sensitivity, it is recommended to set this value "
            "to 20 or 21 (along with the \"Full\" mode).<br><br>However, if the precision and the "
            "speed are the main concern, use any value between 26 and 32.<br><br>Note that the "
            "higher the value, the higher is the RAM usage. So, as a good tradeoff between speed, "
            "precision, and RAM usage, it is recommended to set this value to 31 (along with the "
            "\"Default\" or \"Express\" mode)."),
         BaseTypes::NUM_TYPE(), 31, Attribute::None, {new VisibilityRelation(TOOL_VARIANT, S::TOOL_DEFAULT, false)}},
        {K_MIN_FREQ, tr("Minimum k-mer frequency"),
         tr("Minimum of k-mer frequency/occurrence for the discriminative k-mers (-t).<br><br>"
            "For example, for 1 (or, 2), the program will discard any discriminative k-mer that "
            "appear only once (or, less than twice)."),
         BaseTypes::NUM_TYPE(), 0},
        {MODE, tr("Mode"),
         tr("Set the mode of the execution (-m):<ul><li>\"Full\" to get detailed results, confidence "
            "scores and other statistics.</li><li>\"Default\" to get results summary and perform best "
            "trade-off between classification speed, accuracy and RAM usage.</li><li>\"Express\" to "
            "get results summary with the highest speed possible.</li></ul>"),
         BaseTypes::NUM_TYPE(), 1},
        {EXTEND_OUT, tr("Extended output"), tr("Request an extended output for the result file (--extended)."),
         BaseTypes::BOOL_TYPE(), false, Attribute::None, {new VisibilityRelation(MODE, 0, false)}},
        {FACTOR, tr("Sampling factor value"),
         tr("Sample factor value (-s).<br><br>To load in memory only half the discriminative k-mers "
            "use 2, a third use 3.<br><br>The higher the factor is, the lower the RAM usage is and "
            "the higher the classification speed/precision is. However, the sensitivity can be "
            "quickly degraded, especially for values higher than 3."),
         BaseTypes::NUM_TYPE(), 2, Attribute::None, {new VisibilityRelation(TOOL_VARIANT, S::TOOL_DEFAULT, false)}},
        {GAP, tr("Gap"),
         tr("\"Gap\" or number of non-overlapping k-mers to pass when creating the database (-g).<br><br>"
            "Increase the value if it is required to reduce the RAM usage. Note that this will "
            "degrade the sensitivity."),
         BaseTypes::NUM_TYPE(), 4, Attribute::None, {new VisibilityRelation(TOOL_VARIANT, S::TOOL_LIGHT, false)}},
        {PRELOAD_DATABASE_ATTR_ID, tr("Load database into memory"),
         tr("Request the loading of database file by memory mapped-file (--ldm).<br><br>This option "
            "accelerates the loading time but it will require an additional amount of RAM "
            "significant. This option also allows to load the database in multithreaded-task "
            "(see also the \"Number of threads\" parameter)."),
         BaseTypes::BOOL_TYPE(), false},
        {THREADS_NUMBER_ATTR_ID, tr("Number of threads"),
         tr("Use multiple threads for the classification and, with the \"Load database into "
            "memory\" option enabled, for the loading of the database into RAM (-n)."),
         BaseTypes::NUM_TYPE(), idealThreadCount()},
        {OUTPUT_URL_ATTR_ID, tr("Output file"), tr("Specify the output file name."), BaseTypes::STRING_TYPE(), QVariant(),
         Attribute::Flags(7)},
    });
    attributes << classifyToolAttribute(WORKFLOW_CLASSIFY_TOOL_CLARK);

    QMap<QString, PropertyDelegate *> delegates;
    {
        // The keys are the translated labels and the values are what the parameter stores, so a
        // saved workflow doesn't depend on the language. The worker and the prompter compare the
        // stored values.
        QVariantMap sequencingReadsMap;
        sequencingReadsMap[tr("SE reads or contigs")] = SINGLE_END;
        sequencingReadsMap[tr("PE reads")] = PAIRED_END;
        delegates[SEQUENCING_READS] = new ComboBoxDelegate(sequencingReadsMap);

        // The stored values must be the TOOL_ constants: initWorker and isDatabaseAlreadyBuilt
        // compare against them after turning the text to lower case.
        QVariantMap toolMap;
        toolMap["CLARK"] = S::TOOL_DEFAULT;
        toolMap["CLARK-l"] = S::TOOL_LIGHT;
        delegates[TOOL_VARIANT] = new ComboBoxDelegate(toolMap);

        // These are the same id pairs that checkRefseqAvailability recognizes. A built-in database
        // added to this list alone would be offered in the editor but would get no RefSeq check.
        const QList<QPair<QString, QString>> databases = {
            {TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID, TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_ITEM_ID},
            {TaxasortPlugin::CLARK_VIRAL_DATABASE_DATA_ID, TaxasortPlugin::CLARK_VIRAL_DATABASE_ITEM_ID}};
        delegates[DATABASE_ATTR_ID] = new DatabaseDelegate(ACTOR_ID, DATABASE_ATTR_ID, databases, "clark/database", true);

        // Each range has to contain the default of its attribute: 31 lies in 2 to 32, 0 in 0 to
        // 65535, the factor 2 in 1 to 30 and the gap 4 in 1 to 49.
        delegates[K_LENGTH] = numberBox(2, 32);
        delegates[K_MIN_FREQ] = numberBox(0, 65535);
        // The map is ordered by its keys, so going through it gives Default, Express, Full,
        // whatever the order of these lines. Mode 3 (spectrum) is not among the choices, though
        // initWorker accepts it.
        QVariantMap modeMap;
        modeMap["Default"] = 1;
        modeMap["Full"] = 0;
        modeMap["Express"] = 2;
        delegates[MODE] = new ComboBoxDelegate(modeMap);
        delegates[FACTOR] = numberBox(1, 30);
        delegates[GAP] = numberBox(1, 49);
        // The upper limit is also the default of the attribute, so the user can lower the number
        // of threads but not raise it above idealThreadCount().
        delegates[THREADS_NUMBER_ATTR_ID] = numberBox(1, idealThreadCount());

        delegates[OUTPUT_URL_ATTR_ID] =
            outputFileBox("Auto", DialogUtils::prepareFileFilter("CSV", {"csv"}, false, QStringList()), "clark/output");
    }

    const Descriptor desc(ACTOR_ID, tr("Classify Sequences with CLARK"),
                          tr("CLARK (CLAssifier based on Reduced K-mers) is a tool for supervised sequence classification "
                             "based on discriminative k-mers. Corvane provides the GUI for CLARK and CLARK-l variants of the "
                             "CLARK framework for solving the problem of the assignment of metagenomic reads to known "
                             "genomes."));
    // Comes last because it takes the finished ports, attributes and editors. Both tool ids are
    // listed since the variant is a parameter: one element can run either CLARK or CLARK-l. The
    // validator gets checkDatabase before checkRefseqAvailability, and plannedOutput for the file
    // that the run will write.
    declareElement(desc, ports, attributes,
                   {delegates, new ElementPrompter(describe), {Wickmar::ET_CLARK_ID, Wickmar::ET_CLARK_L_ID},
                    new ElementValidator({checkDatabase, checkRefseqAvailability}, plannedOutput), INPUT_PORT_ID},
                   new ClarkClassifyWorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
