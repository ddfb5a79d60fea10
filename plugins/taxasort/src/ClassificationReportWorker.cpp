/*
 * Turns the classification of reads into a tab-separated report with one row per taxon, giving the
 * reads assigned to it directly and those in its whole clade. The worker's tick() counts reads per
 * taxon, chooses the file name and starts a task. In run() the task calls fill() per taxon, which
 * completes the row except for the clade columns and adds the count to shared totals on the way up
 * the tree. The clade columns can be set only when all taxa are done; then the rows are sorted and
 * saved. The rules for naming the report serve both tick() and plannedOutputs(), so the planned
 * names follow those of the run.
 */
#include "ClassificationReportWorker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include <zq/AppContext.h>
#include <zq/CheckedSaveFile.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "TaxasortPlugin.h"

namespace Zq {
namespace LocalWorkflow {

static const QString OUT_FILE = "output-url";
static const QString ALL_TAXA = "all-taxa";
static const QString SORT_BY = "sort-by";
// These rank names are compared as they are with the ranks from the taxonomy tree in fill(); a
// different spelling would leave the columns of that rank unset.
static const QString SPECIES = "species";
static const QString GENUS = "genus";
static const QString FAMILY = "family";
static const QString ORDER = "order";
static const QString CLASS = "class";
static const QString PHYLUM = "phylum";
static const QString SUPERKINGDOM = "superkingdom";
static const char *SRC = "src/ClassificationReportWorker";

// The order must match the order of the appends in ClassificationReportLine::toString(), as
// nothing else ties a value to its column.
static const QString header = QStringList({"tax_id",
                                           "tax_name",
                                           "rank",
                                           "lineage",
                                           "superkingdom_tax_id",
                                           "superkingdom_name",
                                           "phylum_tax_id",
                                           "phylum_name",
                                           "class_tax_id",
                                           "class_name",
                                           "order_tax_id",
                                           "order_name",
                                           "family_tax_id",
                                           "family_name",
                                           "genus_tax_id",
                                           "genus_name",
                                           "species_tax_id",
                                           "species_name",
                                           "directly_num",
                                           "directly_proportion_all(%)",
                                           "directly_proportion_classified(%)",
                                           "clade_num",
                                           "clade_proportion_all(%)",
                                           "clade_proportion_classified(%)"})
                                  .join('\t');

// ---- one row ----

static void appendNumber(QByteArray &b, quint32 v) {
    b += QByteArray::number(v);
    b += '\t';
}

static void appendName(QByteArray &b, const QString &name) {
    // A rank that the taxon's ancestors don't include has no name, and the dash keeps its column
    // from being blank.
    b += name.isEmpty() ? QByteArray("-") : name.toUtf8();
    b += '\t';
}

// Takes a fraction and writes a percentage with three decimals: 0.125 becomes "12.500".
static void appendProportion(QByteArray &b, double v, bool last = false) {
    // 0/0 (all taxa without reads) is written as 0.000, never as a non-finite value.
    b += QByteArray::number(std::isfinite(v) ? v * 100 : 0.0, 'f', 3);
    // The last column gets no tab; run() adds the line end after it.
    if (!last) b += '\t';
}

QByteArray ClassificationReportLine::toString() const {
    QByteArray b;
    // Just a starting capacity to spare reallocations; a longer row still fits.
    b.reserve(400);
    appendNumber(b, tax_id);
    b += tax_name.toUtf8();
    b += '\t';
    b += rank.toUtf8();
    b += '\t';
    // Written as it is, without a dash: the lineage is empty for a taxon whose walk up the tree
    // ends at once, and the column is then blank.
    b += lineage.toUtf8();
    b += '\t';
    appendNumber(b, superkingdom_tax_id);
    appendName(b, superkingdom_name);
    appendNumber(b, phylum_tax_id);
    appendName(b, phylum_name);
    appendNumber(b, class_tax_id);
    appendName(b, class_name);
    appendNumber(b, order_tax_id);
    appendName(b, order_name);
    appendNumber(b, family_tax_id);
    appendName(b, family_name);
    appendNumber(b, genus_tax_id);
    appendName(b, genus_name);
    appendNumber(b, species_tax_id);
    appendName(b, species_name);
    appendNumber(b, directly_num);
    appendProportion(b, directly_proportion_all);
    appendProportion(b, directly_proportion_classified);
    appendNumber(b, clade_num);
    appendProportion(b, clade_proportion_all);
    appendProportion(b, clade_proportion_classified, true);
    return b;
}

// ---- task ----

static GReportableCounter &reportCounter() {
    // One counter for all report tasks, created when the first of them is constructed.
    static GReportableCounter c("ClassificationReportTask", "", 1);
    return c;
}

ClassificationReportTask::ClassificationReportTask(const QMap<TaxID, uint> &data, uint totalCount, const QString &reportUrl,
                                                   bool allTaxa, SortBy sortBy, bool nameGiven)
    : Task(tr("Compose classification report"), TaskFlag_None),
      data(data),
      totalCount(totalCount),
      url(reportUrl),
      allTaxa(allTaxa),
      sortBy(sortBy),
      nameGiven(nameGiven) {
    reportCounter().increment();
    // An empty name can't be saved to, so the error is set before the task does any work.
    if (url.isEmpty()) {
        setError("Report URL is empty");
    }
}

// Names of taxa met on the walks up the tree, shared by the rows that name them.
class NameCache {
public:
    // The tree is borrowed, not owned, and must outlive the cache.
    explicit NameCache(const TaxonomyTree *tree) : tree(tree) {}
    QString get(TaxID id) {
        // An empty name is cached like any other, so the tree is asked once per ID whatever it
        // answers.
        auto it = names.constFind(id);
        if (it == names.constEnd()) {
            it = names.insert(id, tree->getName(id));
        }
        return *it;
    }

private:
    const TaxonomyTree *tree;
    QHash<TaxID, QString> names;
};

// Fills the row of one taxon and adds its count to the clade totals of the taxon and its
// ancestors. It must be called once per taxon, as a second call would add the same reads to the
// totals again.
static void fill(const TaxonomyTree *tree, NameCache &names, QHash<TaxID, uint> &claded, QHash<TaxID, ClassificationReportLine> &lines, int count,
                 TaxID id, int totalCount, int classifiedCount) {
    // A taxon unknown to the tree gets no row, but its reads remain part of the totals that the
    // proportions are divided by.
    if (!tree->contains(id)) {
        return;
    }
    // The reference stays valid through the walk because nothing else is inserted into this hash
    // meanwhile; the clade totals live in another one.
    ClassificationReportLine &line = lines[id];
    line.tax_id = id;
    // The counts arrive as int and are cast back to unsigned, so a count above 2147483647 regains
    // its value.
    line.directly_num = quint32(count);
    line.directly_proportion_all = double(quint32(count)) / double(quint32(totalCount));
    // With 100 reads, 20 of them unclassified, a taxon with 10 reads gets 10/100 = 0.1 above and
    // 10/80 = 0.125 here. A zero divisor gives a non-finite double, which appendProportion()
    // writes as zero.
    line.directly_proportion_classified = double(quint32(count)) / double(quint32(classifiedCount));
    line.rank = tree->getRank(id);
    line.tax_name = tree->getName(id);

    TaxID current = id;
    QString rank = line.rank;
    QString name = line.tax_name;
    QString lineage;
    // One round for the taxon itself and at most maxDepth() more for its ancestors, so the walk
    // ends even if the parent links formed a loop.
    for (int steps = 0; steps <= tree->maxDepth(); ++steps) {
        // Counts the reads for the taxon itself and for each ancestor reached. If taxon 20 has 3
        // reads and its parent 10 has 2 of its own, the totals become 3 for 20 and 5 for 10.
        claded[current] += line.directly_num;
        // The first round looks at the taxon itself, so a species row names itself in the species
        // columns. Ancestors of other ranks appear in the lineage alone.
        if (rank == SPECIES) {
            line.species_tax_id = current;
            line.species_name = name;
        } else if (rank == GENUS) {
            line.genus_tax_id = current;
            line.genus_name = name;
        } else if (rank == FAMILY) {
            line.family_tax_id = current;
            line.family_name = name;
        } else if (rank == ORDER) {
            line.order_tax_id = current;
            line.order_name = name;
        } else if (rank == CLASS) {
            line.class_tax_id = current;
            line.class_name = name;
        } else if (rank == PHYLUM) {
            line.phylum_tax_id = current;
            line.phylum_name = name;
        } else if (rank == SUPERKINGDOM) {
            line.superkingdom_tax_id = current;
            line.superkingdom_name = name;
        }
        TaxID parent = tree->getParent(current);
        // The walk stops before such a parent is named or counted, so it enters neither the
        // lineage nor the totals.
        if (parent < 2 || !tree->contains(parent)) {
            break;
        }
        rank = tree->getRank(parent);
        name = names.get(parent);
        // Prepending puts the highest ancestor first. With the parent G and the grandparent F the
        // string grows from ";G" to ";F;G", and the leading separator is removed at the end. The
        // taxon itself isn't part of its lineage.
        lineage.prepend(";" + name);
        current = parent;
    }
    if (!lineage.isEmpty()) {
        lineage.remove(0, 1);
    }
    line.lineage = lineage;
}

// Puts larger clades first and orders ties by ascending ID. IDs are unique among the rows, so the
// result doesn't depend on the hash order the rows come in.
static bool compareByCladeNum(const ClassificationReportLine *a, const ClassificationReportLine *b) {
    if (a->clade_num != b->clade_num) {
        return a->clade_num > b->clade_num;
    }
    return a->tax_id < b->tax_id;
}

static bool compareByTaxId(const ClassificationReportLine *a, const ClassificationReportLine *b) { return a->tax_id < b->tax_id; }

void ClassificationReportTask::run() {
    // Taken out of the data so that the unclassified reads don't get a row; the number is needed
    // just for the divisor below.
    uint unclassified = data.value(TaxonomyTree::UNCLASSIFIED_ID, 0);
    data.remove(TaxonomyTree::UNCLASSIFIED_ID);
    // Relies on the total including the unclassified reads, otherwise the unsigned difference
    // would wrap around. Reads whose taxon the tree doesn't know count as classified here.
    const uint classifiedCount = totalCount - unclassified;
    QHash<TaxID, ClassificationReportLine> lines;
    QHash<TaxID, uint> claded;
    TaxonomyTree *tree = TaxonomyTree::getInstance();
    NameCache names(tree);
    if (allTaxa) {
        const int n = tree->getNamesListSize();
        lines.reserve(qMax(1, n));
        claded.reserve(qMax(1, 8 * n));
        // Starts at 2, in line with fill(), which ends its walk at a parent below 2.
        for (int id = 2; id < n && !isCanceled(); ++id) {
            // An ID without a name is skipped; a named taxon without reads still gets a row, with
            // a count of zero.
            if (!tree->getName(TaxID(id)).isEmpty()) {
                fill(tree, names, claded, lines, int(data.value(TaxID(id), 0)), TaxID(id), int(totalCount), int(classifiedCount));
            }
        }
    } else {
        lines.reserve(qMax(1, data.size()));
        // The factor leaves room for ancestors that are counted along the way. It affects speed
        // alone, as the hash grows when needed.
        claded.reserve(qMax(1, 8 * data.size()));
        // Here just the taxa with reads of their own get a row.
        for (auto it = data.constBegin(); it != data.constEnd() && !isCanceled(); ++it) {
            fill(tree, names, claded, lines, int(it.value()), it.key(), int(totalCount), int(classifiedCount));
        }
    }
    // Done after the loops because a fill() call can still raise the total of a taxon handled
    // earlier. Without the option for all taxa, ancestors that have a total but no reads of their
    // own find no row and are passed over.
    for (auto it = claded.constBegin(); it != claded.constEnd(); ++it) {
        auto line = lines.find(it.key());
        if (line != lines.end()) {
            line->clade_num = it.value();
            line->clade_proportion_all = double(it.value()) / double(totalCount);
            line->clade_proportion_classified = double(it.value()) / double(classifiedCount);
        }
    }
    // Sorts pointers instead of whole rows. They point into the hash, so it must not change from
    // here on.
    QList<const ClassificationReportLine *> order;
    order.reserve(lines.size());
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
        order << &it.value();
    }
    // A value that is neither of the two leaves the rows in hash order.
    if (sortBy == NUMBER_OF_READS) {
        std::sort(order.begin(), order.end(), compareByCladeNum);
    } else if (sortBy == TAX_ID) {
        std::sort(order.begin(), order.end(), compareByTaxId);
    }
    // Written under a temporary name and put in place when complete, under
    // the first free name of its roll (nothing there is replaced).
    CheckedSaveFile f(url, nameGiven ? CheckedSaveFile::GivenName : CheckedSaveFile::NewName);
    // Nothing has been written at this point, so the task can simply stop with the reason.
    if (!f.open()) {
        setError(f.openError());
        return;
    }
    f.write(header.toLocal8Bit() + "\n");
    for (const ClassificationReportLine *line : order) {
        QByteArray row = line->toString();
        row += '\n';
        // No error is set here; the outcome is taken from commit() and error() below.
        if (!f.write(row)) {
            break;
        }
    }
    // Cancellation merely ends the loops above early, so the rows may be incomplete by now. This
    // check comes before commit() to keep such a report from being put in place.
    if (isCanceled()) {
        f.cancel();
    } else if (!f.commit()) {
        setError(f.error());
    }
    // The name taken can differ from the requested one, and sl_taskFinished() announces whatever
    // is stored here.
    url = f.fileName();
}

// ---- description ----

namespace {

QString describe(const PrompterBaseImpl &) {
    return QCoreApplication::translate("Zq::LocalWorkflow::ClassificationReportPrompter", "Generate a detailed classification report.");
}

// Ends with a slash because the file name is appended to the folder directly.
const QString REPORT_FOLDER = "Classification_Report/";

// The report's file name: the reads file's base name, when there is one,
// then the classifier.
QString reportName(const QString &readsUrl, const QString &toolName) {
    const QString prefix = GUrlUtils::getPairedFastqFilesBaseName(readsUrl, true);
    // With the prefix "s1" and the tool "T" this gives "s1_T_report.txt"; without a prefix it
    // gives "T_report.txt".
    return (prefix.isEmpty() ? QString() : prefix + "_") + toolName + "_report.txt";
}

// The classifier whose result the actor's input port takes.
QString producerToolName(const Workflow::Actor *actor) {
    // The cast gives null for a port that is missing or of another type, and the function then
    // falls back to the fixed name below.
    auto *port = qobject_cast<Workflow::IntegralBusPort *>(actor->getPort(ClassifierWorkerFactory::INPUT_PORT_ID));
    Workflow::Actor *producer = port ? port->getProducer(TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT().getId()) : nullptr;
    if (producer == nullptr) {
        return "UNKNOWN_CLASSIFY_TOOL";
    }
    // The tool name is taken from the producer's own parameter; a producer without that parameter
    // is identified by its element ID.
    Attribute *attr = producer->getParameter(TaxasortPlugin::WORKFLOW_CLASSIFY_TOOL_ID);
    if (attr != nullptr) {
        return attr->getAttributePureValue().toString();
    }
    return producer->getId();
}

// The given file, or the reports named after the messages' reads files in
// the folder that the working folder's runs share; both rolled to a free name.
QList<Workflow::PlannedOutput> plannedOutputs(const Workflow::Actor *actor, const Workflow::WorkflowPlan &plan) {
    // A file name given by the user takes precedence, and the automatic names are worked out only
    // without one.
    QList<Workflow::PlannedOutput> outputs = ElementValidator::givenOutput(actor, OUT_FILE, true, false);
    if (!outputs.isEmpty()) {
        return outputs;
    }
    // The number and the folder have to match those that tick() passes to createWorkingDir(), or
    // the plan would name a different folder from the one the run writes to.
    const QString folder =
        FileAndDirectoryUtils::plannedWorkingDir(plan.workingDir(), 3, REPORT_FOLDER, plan.workingDir());
    const QString tool = producerToolName(actor);
    QStringList names;
    // One name per reads file expected at the input port, built by the same function as in tick().
    for (const QString &file : plan.messageFiles(actor, ClassifierWorkerFactory::INPUT_PORT_ID)) {
        names << folder + reportName(file, tool);
    }
    return ElementValidator::pickedOutputs(names);
}

}  // namespace

// ---- worker ----

ClassificationReportWorker::ClassificationReportWorker(Workflow::Actor *a) : BaseWorker(a, false) {}

void ClassificationReportWorker::init() {
    input = ports.value(ClassifierWorkerFactory::INPUT_PORT_ID);
    // The pointer stays null, and tick() then starts nothing.
    if (input == nullptr) {
        coreLog.error(recoverMessage(QString("Port with id '%1' is NULL").arg(ClassifierWorkerFactory::INPUT_PORT_ID), SRC, __LINE__));
        return;
    }
    // Looked up once, as the producer's name serves for the reports of all messages.
    producerClassifyToolName = getProducerClassifyToolName();
}

QString ClassificationReportWorker::getProducerClassifyToolName() const { return producerToolName(actor); }

Task *ClassificationReportWorker::tick() {
    if (input == nullptr) {
        return nullptr;
    }
    if (input->hasMessage()) {
        const Workflow::Message message = getMessageAndSetupScriptValues(input);
        QString url = getValue<QString>(OUT_FILE);
        // Remembered before the automatic name is filled in, because the task treats a given name
        // and a generated one differently when it saves the file.
        const bool nameGiven = !url.isEmpty();
        if (!nameGiven) {
            const QString workingDir = context->workingDir();
            QString error;
            url = FileAndDirectoryUtils::createWorkingDir(workingDir, 3, REPORT_FOLDER, workingDir, &error);
            // If the folder can't be prepared, the message ends in a failed task that carries the
            // reason.
            if (!error.isEmpty()) {
                return new FailTask(error);
            }
            // The reads file comes from the message's metadata and not from its data, which is
            // used here for the classification alone.
            url += reportName(context->getMetadataStorage().get(message.getMetadataId()).getFileUrl(), producerClassifyToolName);
        }
        // Rolled to a free name when the task puts the file in place.
        url = QFileInfo(url).absoluteFilePath();
        const QVariantMap data = message.getData().toMap();
        const TaxonomyClassificationResult result =
            data.value(TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT_ID).value<TaxonomyClassificationResult>();
        // Turns read -> taxon into taxon -> number of reads; a new key starts at zero. Reads r1
        // and r2 with taxon 5 and r3 with taxon 7 give 5 -> 2 and 7 -> 1.
        QMap<TaxID, uint> counts;
        for (auto it = result.constBegin(); it != result.constEnd(); ++it) {
            ++counts[it.value()];
        }
        // An absent parameter counts as "False", and an absent sort order as 0, the default of the
        // element.
        Attribute *allTaxaAttr = actor->getParameter(ALL_TAXA);
        const bool allTaxa = allTaxaAttr != nullptr && allTaxaAttr->getAttributePureValue().toBool();
        const int sortBy = actor->hasParameter(SORT_BY) ? getValue<int>(SORT_BY) : 0;
        // The total is the size of the same result the counts were made from, so it equals their
        // sum and run() can subtract the unclassified reads without wrapping.
        auto *task = new ClassificationReportTask(counts, uint(result.size()), url, allTaxa,
                                                  ClassificationReportTask::SortBy(sortBy), nameGiven);
        connect(new TaskSignalMapper(task), &TaskSignalMapper::si_taskFinished, this,
                &ClassificationReportWorker::sl_taskFinished);
        return task;
    }
    // Reached only with no message waiting. The element declares no output port, so there is
    // nothing to end for later elements.
    if (input->isEnded()) {
        setDone();
        algoLog.info("Report worker is done as input has ended");
    }
    return nullptr;
}

void ClassificationReportWorker::sl_taskFinished(Task *t) {
    auto *task = succeededTask<ClassificationReportTask>(t, SRC, __LINE__);
    if (task == nullptr) {
        return;
    }
    // Uses the name the task ended up with, which is known only after it has run.
    monitor()->addOutputFile(task->getUrl(), getActorId(), false);
}

// ---- factory ----

void ClassificationReportWorkerFactory::init() {
    if (Workflow::WorkflowEnv::getProtoRegistry() == nullptr) {
        coreLog.error(recoverMessage("Workflow environment is NULL", SRC, __LINE__));
        return;
    }
    // Translates in the worker's context; some texts further down name other contexts explicitly.
    auto trw = [](const char *t) { return ClassificationReportWorker::tr(t); };
    const Descriptor desc(ACTOR_ID, trw("Classification Report"),
                          trw("Based on the input taxonomy classification data the element generates a detailed report "
                              "and saves it in a tab-delimited text format."));
    QMap<Descriptor, DataTypePtr> inSlots;
    // The single input slot, which tick() reads by the same ID.
    inSlots[TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT()] = TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
    const Descriptor inDesc(ClassifierWorkerFactory::INPUT_PORT_ID, trw("Input taxonomy data"),
                            trw("Input taxonomy data from one of the classification elements (Kraken, CLARK, etc.)."));
    QList<Workflow::PortDescriptor *> ports{new Workflow::PortDescriptor(
        inDesc, DataTypePtr(new MapDataType(Descriptor("report.input"), inSlots)), true, false, 0)};

    const Descriptor outFileDesc(OUT_FILE, trw("Output file"), trw("Specify the output text file name."));
    const Descriptor allTaxaDesc(
        ALL_TAXA, trw("All taxa"),
        trw("By default, taxa with no sequences (reads or scaffolds) assigned are not included into the output. This option "
            "specifies to include all taxa.                                           <br><br>This may be useful when output "
            "from several samples is compared.Set \"Sort by\" to \"Tax ID\" in this case."));
    const Descriptor sortByDesc(
        SORT_BY, trw("Sort by"),
        trw("It is possible to sort rows in the output file in two ways:             <ul><li>by the number of reads, covered "
            "by the clade rooted at the taxon(i.e. \"clade_num\" for this taxID)</li>             <li>by taxIDs</li></ul>   "
            "          The second option may be useful when output from different samples is compared."));
    // The defaults give an automatic file name, rows for taxa with reads, and sorting by the
    // number of reads.
    QList<Attribute *> attrs{new Attribute(outFileDesc, BaseTypes::STRING_TYPE(), Attribute::Flags(7), QVariant()),
                             new Attribute(allTaxaDesc, BaseTypes::BOOL_TYPE(), false, QVariant(false)),
                             new Attribute(sortByDesc, BaseTypes::STRING_TYPE(), false, QVariant(0))};

    QMap<QString, PropertyDelegate *> delegates;
    {
        DelegateTags tags;
        // Shown while the field is empty, which is the case where tick() generates the name.
        tags.set(DelegateTags::PLACEHOLDER_TEXT, QCoreApplication::translate("ClassificationReportPrompter", "Auto"));
        tags.set(DelegateTags::FILTER, DialogUtils::prepareDocumentsFileFilter(BaseDocumentFormats::PLAIN_TEXT, true, {".gz"}));
        delegates[OUT_FILE] = new URLDelegate(tags, "classify/report", URLDelegate::Options(4));
    }
    delegates[ALL_TAXA] = new ComboBoxWithBoolsDelegate();
    {
        QVariantMap items;
        // tick() casts these values straight to ClassificationReportTask::SortBy, so they have to
        // stay in step with that enum.
        items[QCoreApplication::translate("ClassificationReportWorkerFactory", "Number of reads")] = 0;
        items[QCoreApplication::translate("ClassificationReportWorkerFactory", "Tax ID")] = 1;
        delegates[SORT_BY] = new ComboBoxDelegate(items);
    }
    // The validator requires a loaded taxonomy tree, which the task needs for ranks, names and
    // parents. It also receives plannedOutputs(), so the report names can be worked out without
    // running the element.
    declareElement(desc, ports, attrs,
                   {delegates, new ElementPrompter(describe), {},
                    new ElementValidator({ElementValidator::taxonomyTreeLoaded("ClassificationReportValidator")}, plannedOutputs),
                    QString()},
                   new ClassificationReportWorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
