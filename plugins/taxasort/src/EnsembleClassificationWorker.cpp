/*
 * Joins the per-read results of two or three classifiers into comma-separated rows: the read name,
 * then one taxonomy id per input. The worker waits until each active input has a message, takes
 * one from each and hands the results to a task, which writes the reads that have an id in all of
 * them. When the task has succeeded, the worker sends the file's URL on and reports skipped reads
 * as warnings. The number-tools attribute chooses between two and three inputs for the worker, the
 * planned outputs and the settings check, which have to agree on it.
 */
#include "EnsembleClassificationWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>

#include <zq/AppContext.h>
#include <zq/CheckedSaveFile.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "TaxasortPlugin.h"

namespace Zq {
namespace LocalWorkflow {

static const QString INPUT_PORT1 = "tax-data1";
static const QString INPUT_PORT2 = "tax-data2";
static const QString INPUT_PORT3 = "tax-data3";
// The three slot ids have to stay equal: tick reads the result of every input under INPUT_SLOT1.
static const QString INPUT_SLOT1 = "in";
static const QString INPUT_SLOT2 = "in";
static const QString INPUT_SLOT3 = "in";
static const QString OUTPUT_SLOT = BaseSlots::URL_SLOT().getId();
static const QString NUMBER_OF_TOOLS = "number-tools";
static const QString OUT_FILE = "out-file";
static const QString DEFAULT_OUT_FILE_BASE_NAME = "ensemble";
static const QString DEFAULT_OUT_FILE_EXTENSION = "csv";
// Built from the two constants above, which must stay before it: statics of one file are
// initialized in the order of their definitions.
static const QString DEFAULT_OUT_FILE_NAME = DEFAULT_OUT_FILE_BASE_NAME + "." + DEFAULT_OUT_FILE_EXTENSION;
static const char *SRC = "src/EnsembleClassificationWorker";

// On a key that both maps hold, second wins: {a: 1, b: 2} with {b: 3} gives {a: 1, b: 3}.
static QVariantMap uniteUniquely(const QVariantMap &first, const QVariantMap &second) {
    QVariantMap result = first;
    for (auto it = second.constBegin(); it != second.constEnd(); ++it) {
        result[it.key()] = it.value();
    }
    return result;
}

// ---- task ----

EnsembleClassificationTask::EnsembleClassificationTask(const QList<TaxonomyClassificationResult> &classifications,
                                                       bool tripleInput, const QString &outputFile, const QString &workingDir,
                                                       bool nameGiven)
    : Task(tr("Ensemble different classifications"), TaskFlag_None),
      classifications(classifications),
      tripleInput(tripleInput),
      workingDir(workingDir),
      outputFile(outputFile),
      nameGiven(nameGiven) {
    // Two results are padded with an empty third, so that the member list has three entries in
    // both modes. The sizes tested are those of the parameter, which hides the member; hence
    // this-> for the padding. Three results without tripleInput, or two with it, are an error.
    if (classifications.size() == 2 && !tripleInput) {
        this->classifications << TaxonomyClassificationResult();
    } else if (!(classifications.size() == 3 && tripleInput)) {
        setError("Incorrect size on input data");
    }
}

void EnsembleClassificationTask::run() {
    // Has to come before the lists are indexed: a wrong number of classifications is reported by
    // the constructor through setError only, and the accesses below do not check the size.
    if (isCoR()) {
        return;
    }
    QStringList names = classifications[0].keys();
    names << classifications[1].keys();
    if (tripleInput) {
        names << classifications[2].keys();
    }
    if (isCanceled()) return;
    // A read known to several inputs was added once per input; without this it would get as many
    // rows.
    names.removeDuplicates();
    if (isCanceled()) return;
    // Rows come out in name order, whatever order the inputs list their reads in.
    std::sort(names.begin(), names.end());

    // Made absolute first, so that no earlier file is appended to.
    if (QFileInfo(outputFile).isRelative()) {
        outputFile = FileAndDirectoryUtils::createWorkingDir(workingDir, 1, QString(), workingDir) + outputFile;
    }
    outputFile = QDir::cleanPath(outputFile);
    // Written under a temporary name and renamed when complete: a cancelled or
    // failed run leaves no partial file under the output name. The name is
    // rolled when the file is put in place, so that a file another run put
    // there meanwhile, or a link, is never replaced.
    CheckedSaveFile file(outputFile, nameGiven ? CheckedSaveFile::GivenName : CheckedSaveFile::NewName);
    if (!file.open()) {
        setError(file.openError());
        return;
    }
    // A device or FIFO is written in place, and what goes there is kept in a
    // copy of the run's own, which the next element reads.
    std::unique_ptr<CheckedSaveFile> copy;
    // Only a name the user gave is examined. For a default name copy stays null, and the tests of
    // copy further down skip it.
    if (nameGiven && OutputLinks::examine(outputFile).kind == OutputName::InPlace) {
        ZqOpStatusImpl os;
        const QString dir = AppContext::getAppSettings()->getUserAppsSettings()->createCurrentProcessTemporarySubDir(os, "ensemble");
        copy.reset(new CheckedSaveFile(dir + "/" + DEFAULT_OUT_FILE_NAME, CheckedSaveFile::NewName));
        // The folder's error is tested first, so the copy is not opened when there is no folder
        // for it. The output file is already open by now, hence the cancel before returning.
        if (os.hasError() || !copy->open()) {
            setError(os.hasError() ? os.getError() : copy->openError());
            file.cancel();
            return;
        }
    }
    const int inputs = tripleInput ? 3 : 2;
    const QString slotIds[3] = {INPUT_SLOT1, INPUT_SLOT2, INPUT_SLOT3};
    const QString portIds[3] = {INPUT_PORT1, INPUT_PORT2, INPUT_PORT3};
    for (int i = 0; i < names.size(); ++i) {
        if (isCanceled()) break;
        // Widened to 64 bits before multiplying: from 21474837 names on, the product by 100 no
        // longer fits a 32-bit int.
        stateInfo.setProgress(int(qint64(i + 1) * 100 / names.size()));
        const QString &name = names[i];
        // Tested before the ids are looked up, so such a read counts as unwritable only, even when
        // an input lacks it too.
        if (name.contains(',') || name.contains('\n') || name.contains('\r')) {
            // Such a name would break the comma-separated rows.
            unwritableReads.add(NamedList::quoted(name));
            continue;
        }
        TaxID ids[3];
        bool missing = false;
        for (int k = 0; k < inputs; ++k) {
            // A name that is absent and a name stored with UNDEFINED_ID are treated alike: neither
            // counts as classified by that input.
            ids[k] = classifications[k].value(name, TaxonomyTree::UNDEFINED_ID);
            if (ids[k] == TaxonomyTree::UNDEFINED_ID) {
                algoLog.trace(QString("Taxonomy classification for '%1' is missing from %2 slot").arg(name, slotIds[k]));
                // The port id is used here because the slot ids are the same for all inputs. A
                // read that the first input has and the second lacks is noted as "(not in
                // tax-data2)".
                missingReads.add(NamedList::quoted(name) + " (not in " + portIds[k] + ")");
                missing = true;
                // Stops at the first input without the read, so that a read missing from two
                // inputs is still counted once.
                break;
            }
        }
        if (missing) {
            continue;
        }
        // The columns follow the port order: read r1 with ids 562 and 9606 gives "r1,562,9606",
        // and a third input adds one more column.
        QString row = name + "," + QString::number(ids[0]) + "," + QString::number(ids[1]);
        if (tripleInput) {
            row += "," + QString::number(ids[2]);
        }
        row += "\n";
        // The copy gets the same bytes as the output, and only after the output took them. A
        // failed write just leaves the loop; errors are set after the commits below.
        if (!file.write(row.toLocal8Bit()) || (copy && !copy->write(row.toLocal8Bit()))) {
            break;
        }
    }
    // Cancel is tested before commit, since a cancelled loop has written only part of the rows.
    // The copy is committed after the output has been, and dropped when the output fails, so no
    // copy stands for an output that was not made.
    if (isCanceled()) {
        file.cancel();
        if (copy) copy->cancel();
    } else if (!file.commit()) {
        setError(file.error());
        if (copy) copy->cancel();
    } else if (copy && !copy->commit()) {
        setError(copy->error());
    }
    // Taken back from the file because the name may have been rolled on commit; the worker reports
    // this name, not the requested one.
    outputFile = file.fileName();
    if (copy) {
        readableFile = copy->fileName();
    }
}

// ---- description and check ----

namespace {

// The file name of a message from sourceUrl (empty: from no one file).
QString defaultOutputName(const QString &sourceUrl) {
    // Both tick and plannedOutputs get the default name here, so the planned names follow any
    // change made to it. With no source file, or no base name found in it, the plain
    // "ensemble.csv" is used.
    const QString base = sourceUrl.isEmpty() ? QString() : GUrlUtils::getPairedFastqFilesBaseName(sourceUrl, true);
    return base.isEmpty() ? DEFAULT_OUT_FILE_NAME
                          : TaxasortUtils::getBaseFileNameWithPrefixes(DEFAULT_OUT_FILE_NAME, {base}, DEFAULT_OUT_FILE_EXTENSION, false);
}

// The given file, or the files named after the messages' reads files, in
// the working folder; both rolled to a free name.
QList<Workflow::PlannedOutput> plannedOutputs(const Workflow::Actor *actor, const Workflow::WorkflowPlan &plan) {
    QList<Workflow::PlannedOutput> outputs = ElementValidator::givenOutput(actor, OUT_FILE, true, false, plan.workingDir());
    if (!outputs.isEmpty()) {
        return outputs;
    }
    const Attribute *tools = actor->getParameter(NUMBER_OF_TOOLS);
    const QStringList portIds = {INPUT_PORT1, INPUT_PORT2, INPUT_PORT3};
    QList<QStringList> inputs;
    // A missing attribute or any value but 3 means two inputs, the same reading as in the worker's
    // init; the third port is asked for its files only at 3.
    for (int i = 0; i < (tools != nullptr && tools->getAttributePureValue().toInt() == 3 ? 3 : 2); ++i) {
        inputs << plan.messageFiles(actor, portIds[i]);
    }
    QStringList names;
    for (const QString &file : Workflow::WorkflowPlan::sameFiles(inputs)) {
        names << plan.workingDir() + "/" + defaultOutputName(file);
    }
    // Names may repeat, for instance "ensemble.csv" for several messages without a source file;
    // pickedOutputs lists each once.
    return ElementValidator::pickedOutputs(names);
}

QString describe(const PrompterBaseImpl &doc) {
    const QString url = doc.getHyperlink(OUT_FILE, doc.getURL(OUT_FILE, nullptr, QString(), DEFAULT_OUT_FILE_NAME));
    return QCoreApplication::translate("Zq::LocalWorkflow::EnsembleClassificationPrompter", "Ensemble classification data from other elements into %1").arg(url);
}

// The number of tools is 2 or 3.
bool checkNumberOfTools(const Workflow::Actor *actor, NotificationsList &notificationList) {
    const Attribute *attr = actor->getParameter(NUMBER_OF_TOOLS);
    // Passes, as the worker then falls back to two inputs.
    if (attr == nullptr) {
        return true;
    }
    const QVariant value = attr->getAttributePureValue();
    bool isNumber = false;
    // Text such as "abc" leaves isNumber false, while 4 converts but is out of range; both end in
    // the error note, which shows the value as it was entered.
    const int tools = value.toInt(&isNumber);
    if (isNumber && (tools == 2 || tools == 3)) {
        return true;
    }
    const QString text =
        QCoreApplication::translate("EnsembleClassificationValidator", "The number of tools must be 2 or 3, not %1.");
    notificationList << WorkflowNotification(text.arg(value.toString()), actor->getId(), WorkflowNotification::Zq_ERROR,
                                             NUMBER_OF_TOOLS);
    return false;
}

}  // namespace

// ---- worker ----

EnsembleClassificationWorker::EnsembleClassificationWorker(Workflow::Actor *a) : BaseWorker(a, false) {}

// All three input ports must exist even when two tools are set, and the first port that is missing
// is the one logged. tripleInput is read only after that check.
void EnsembleClassificationWorker::init() {
    input1 = ports.value(INPUT_PORT1);
    input2 = ports.value(INPUT_PORT2);
    input3 = ports.value(INPUT_PORT3);
    output = ports.value(ClassifierWorkerFactory::OUTPUT_PORT_ID);
    const QList<QPair<QString, Workflow::IntegralBus *>> all{
        {INPUT_PORT1, input1}, {INPUT_PORT2, input2}, {INPUT_PORT3, input3}, {ClassifierWorkerFactory::OUTPUT_PORT_ID, output}};
    for (const auto &p : all) {
        if (p.second == nullptr) {
            coreLog.error(recoverMessage(QString("Port with id '%1' is NULL").arg(p.first), SRC, __LINE__));
            return;
        }
    }
    tripleInput = actor->hasParameter(NUMBER_OF_TOOLS) && getValue<int>(NUMBER_OF_TOOLS) == 3;
}

// The order matters: the position in this list becomes the index of the result in the task and so
// the column in the file.
QList<Workflow::IntegralBus *> EnsembleClassificationWorker::activeInputs() const {
    QList<Workflow::IntegralBus *> r{input1, input2};
    if (tripleInput) {
        r << input3;
    }
    return r;
}

bool EnsembleClassificationWorker::isReady() const {
    if (isDone() || output == nullptr) {
        return false;
    }
    for (Workflow::IntegralBus *in : activeInputs()) {
        // An ended input counts as ready too, otherwise tick would never run to close the output.
        // If input 1 has a message and input 2 is merely waiting, the worker is not ready; once
        // input 2 has ended, it is.
        if (!in->hasMessage() && !in->isEnded()) {
            return false;
        }
    }
    return true;
}

bool EnsembleClassificationWorker::isReadyToRun() const {
    for (Workflow::IntegralBus *in : activeInputs()) {
        if (!in->hasMessage()) return false;
    }
    return true;
}

// One ended input is enough, as a row needs an id from each input and no further full set of
// messages can come.
bool EnsembleClassificationWorker::dataFinished() const {
    for (Workflow::IntegralBus *in : activeInputs()) {
        if (in->isEnded()) return true;
    }
    return false;
}

QString EnsembleClassificationWorker::checkSimultaneousFinish() const {
    QStringList ended;
    const QList<Workflow::IntegralBus *> inputs = activeInputs();
    for (Workflow::IntegralBus *in : inputs) {
        if (in->isEnded()) {
            ended << in->getPortId();
        }
    }
    // None ended means the work goes on, and all ended is the regular finish; anything between is
    // an error. With three inputs at most two can be left in the list here, so the two texts below
    // cover the rest.
    if (ended.isEmpty() || ended.size() == inputs.size()) {
        return QString();
    }
    if (ended.size() == 1) {
        return tr("Not enough classified data in the port '%1'").arg(ended[0]);
    }
    return tr("Not enough classified data in the ports '%1' and '%2'").arg(ended[0], ended[1]);
}

Task *EnsembleClassificationWorker::tick() {
    if (output == nullptr) {
        return nullptr;
    }
    // Full sets of messages are used up before the end of an input is looked at, so an ended input
    // does not cut off a set that is still complete.
    if (isReadyToRun()) {
        QList<TaxonomyClassificationResult> results;
        QStringList urls;
        int firstMetadataId = MessageMetadata::INVALID_ID;
        const QList<Workflow::IntegralBus *> inputs = activeInputs();
        for (int i = 0; i < inputs.size(); ++i) {
            const Workflow::Message message = getMessageAndSetupScriptValues(inputs[i]);
            const QVariantMap data = message.getData().toMap();
            results << data.value(INPUT_SLOT1).value<TaxonomyClassificationResult>();
            const MessageMetadata metadata = context->getMetadataStorage().get(message.getMetadataId());
            urls << metadata.getFileUrl();
            if (i == 0) {
                firstMetadataId = metadata.getId();
            }
        }
        QVariantMap outContext;
        // Merged in port order, so for a key that several contexts share the value of the last
        // port stays.
        for (Workflow::IntegralBus *in : inputs) {
            outContext = uniteUniquely(outContext, in->getContext());
        }
        // The results are tied to a source file only when all inputs name the same one; otherwise
        // the message gets no metadata and the file the default name. Inputs that all have an
        // empty URL count as equal: the first metadata id is kept, but the name is still the
        // default.
        const bool commonSource = std::all_of(urls.begin(), urls.end(), [&](const QString &u) { return u == urls.first(); });
        const QString sourceUrl = commonSource ? urls.first() : QString();
        output->setContext(outContext, commonSource ? firstMetadataId : MessageMetadata::INVALID_ID);

        outputFile = getValue<QString>(OUT_FILE);
        // Decided before the default is filled in, as the task treats a given name differently:
        // only such a name can be written in place and need a copy.
        const bool nameGiven = !outputFile.isEmpty();
        if (!nameGiven) {
            outputFile = defaultOutputName(sourceUrl);
        }
        auto *task = new EnsembleClassificationTask(results, tripleInput, outputFile, context->workingDir(), nameGiven);
        connect(new TaskSignalMapper(task), &TaskSignalMapper::si_taskFinished, this,
                &EnsembleClassificationWorker::sl_taskFinished);
        return task;
    }
    // Reached only when some active input has no message. The output is ended here in both cases,
    // the regular finish and the uneven one.
    if (dataFinished()) {
        setDone();
        algoLog.info("Ensemble worker is done as input has ended");
        output->setEnded();
    }
    // If tax-data1 has ended while tax-data2 has not, the tick returns a failing task that names
    // tax-data1. When all inputs have ended the text is empty and the worker just stops.
    const QString error = checkSimultaneousFinish();
    if (!error.isEmpty()) {
        setDone();
        output->setEnded();
        return new FailTask(error);
    }
    return nullptr;
}

void EnsembleClassificationWorker::sl_taskFinished(Task *t) {
    // A failed or cancelled task yields null, so nothing is sent on and no file is reported.
    auto *task = succeededTask<EnsembleClassificationTask>(t, SRC, __LINE__);
    if (task == nullptr) {
        return;
    }
    QVariantMap data;
    // The next element gets the readable file, while the monitor below gets the output the user
    // asked for. They differ when the output was written in place, since a device or FIFO cannot
    // be counted on to be read again.
    data[OUTPUT_SLOT] = task->getReadableFile();
    output->put(Workflow::Message(output->getBusType(), data, -1));
    monitor()->addOutputFile(task->getOutputFile(), getActorId(), false);
    QStringList warnings;
    // Skipped reads do not fail the run. A mismatch adds two texts, a general one and one with the
    // count and names; unwritable names add a third.
    if (task->foundMismatches()) {
        warnings << tr("Different taxonomy data do not match. Some sequence names were skipped.")
                 << tr("Reads skipped (%1), each without a result in one input: %2")
                        .arg(task->getMissingReads().count())
                        .arg(task->getMissingReads().text());
    }
    if (!task->getUnwritableReads().isEmpty()) {
        warnings << tr("Reads skipped (%1), whose names hold a comma or a line break, which the comma-separated file cannot "
                       "hold: %2")
                        .arg(task->getUnwritableReads().count())
                        .arg(task->getUnwritableReads().text());
    }
    for (const QString &text : warnings) {
        algoLog.info(text);
        monitor()->addInfo(text, getActorId(), WorkflowNotification::Zq_WARNING);
    }
}

// ---- factory ----

void EnsembleClassificationWorkerFactory::init() {
    if (Workflow::WorkflowEnv::getProtoRegistry() == nullptr) {
        coreLog.error(recoverMessage("Workflow environment is NULL", SRC, __LINE__));
        return;
    }
    auto trw = [](const char *t) { return EnsembleClassificationWorker::tr(t); };
    const Descriptor desc(ACTOR_ID, trw("Ensemble Classification Data"),
                          trw("The element ensembles data, produced by classification tools (Kraken, CLARK, DIAMOND), into a "
                              "single file in CSV format. This file can be used as input for the QUORIX classifier."));
    QList<Workflow::PortDescriptor *> ports;
    const char *names[3] = {"Input taxonomy data 1", "Input taxonomy data 2", "Input taxonomy data 3"};
    const char *slotNames[3] = {"Input tax data 1", "Input tax data 2", "Input tax data 3"};
    const char *slotDocs[3] = {"Input tax data 1.", "Input tax data 2.", "Input tax data 3."};
    const QString portIds[3] = {INPUT_PORT1, INPUT_PORT2, INPUT_PORT3};
    const QString slotIds[3] = {INPUT_SLOT1, INPUT_SLOT2, INPUT_SLOT3};
    // The three ports differ only in ids and texts, and the arrays above are matched by index, so
    // their order must be kept in step.
    for (int i = 0; i < 3; ++i) {
        QMap<Descriptor, DataTypePtr> m;
        m[Descriptor(slotIds[i], trw(slotNames[i]), trw(slotDocs[i]))] = TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
        ports << new Workflow::PortDescriptor(
            Descriptor(portIds[i], trw(names[i]), trw("An input slot for taxonomy classification data.")),
            DataTypePtr(new MapDataType(Descriptor("ensemble.input"), m)), true, false, 0);
    }
    {
        QMap<Descriptor, DataTypePtr> m;
        m[Descriptor(OUTPUT_SLOT, trw("Output URL"), trw("Output URL."))] = BaseTypes::STRING_TYPE();
        ports << new Workflow::PortDescriptor(
            Descriptor(ClassifierWorkerFactory::OUTPUT_PORT_ID, trw("Ensembled classification"), trw("URL to the CSV file with ensembled classification data.")),
            DataTypePtr(new MapDataType(Descriptor("filter.output-url"), m)), false, true, 0);
    }
    auto *numberAttr = new Attribute(
        Descriptor(NUMBER_OF_TOOLS, trw("Number of tools"),
                   trw("Specify the number of classification tools. The corresponding data should be provided using the input "
                       "ports.")),
        BaseTypes::NUM_TYPE(), false, QVariant(2));
    // Ties the third input port to the value 3, the same value at which the worker's init turns on
    // tripleInput.
    numberAttr->addPortRelation(new PortRelationDescriptor(INPUT_PORT3, QVariantList{3}));
    auto *outAttr = new Attribute(
        Descriptor(OUT_FILE, trw("Output file"),
                   trw("Specify the output file. The classification data are stored in CSV format with the following "
                       "columns:<ol><li> a sequence name<li>taxID from the first tool<li>taxID from the second tool<li>optionally, "
                       "taxID from the third tool</ol>")),
        BaseTypes::STRING_TYPE(), Attribute::Flags(7), QVariant());
    QMap<QString, PropertyDelegate *> delegates;
    // Offers just the two values that checkNumberOfTools accepts; a new choice would need changes
    // there, in init and in the task, which holds at most three ids per read.
    delegates[NUMBER_OF_TOOLS] = new ComboBoxDelegate(QVariantMap{{"2", 2}, {"3", 3}});
    {
        DelegateTags tags;
        tags.set(DelegateTags::PLACEHOLDER_TEXT, trw("Auto"));
        tags.set(DelegateTags::FILTER, DialogUtils::prepareFileFilter("CSV", {"csv"}, false));
        delegates[OUT_FILE] = new URLDelegate(tags, "classification/ensemble", URLDelegate::Options(4));
    }
    // The inner braces fill ElementParts by position, so they depend on the order of its fields.
    // The tool list is empty because the element does its work in its own task, without an
    // external program.
    declareElement(desc, ports, {numberAttr, outAttr},
                   {delegates, new ElementPrompter(describe), {}, new ElementValidator({checkNumberOfTools}, plannedOutputs), QString()},
                   new EnsembleClassificationWorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
