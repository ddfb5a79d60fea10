/*
 * Splits read files by taxonomic classification, sending a read to an output file chosen by the
 * requested taxon that its own taxon matches. The worker's init() turns the element's parameters
 * into settings, and tick() makes one task per input message with a copy of them. The task streams
 * the reads in run(), asks filter() for the taxon part of the file name and appends the read
 * through write(). Output files stay open under temporary names until closeOutputs() renames or
 * removes them. After that sl_taskFinished() sends the names on as messages and reports requested
 * taxa that got no reads.
 */
#include "ClassificationFilterWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <zq/AppContext.h>
#include <zq/CheckedSaveFile.h>
#include <zq/ExternalTool.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "TaxasortPlugin.h"
#include "TaxonomyDelegate.h"

namespace Zq {
namespace LocalWorkflow {

using F = ClassificationFilterWorkerFactory;
// Source label that goes with __LINE__ into recoverMessage() and succeededTask().
static const char *SRC = "src/ClassificationFilterWorker";

// Parses "a;b;;c" into taxa; false with the bad part on the first part that is no 32-bit integer.
static bool parseTaxa(const QString &value, QSet<TaxID> &taxa, QString &badPart) {
    // An empty value has no parts, so it parses successfully and leaves the set empty; the callers
    // decide whether that is acceptable. On failure the taxa before the bad part stay in the set:
    // "7;x;9" leaves 7 in it and "x" in badPart.
    for (const QString &part : value.split(';', Qt::SkipEmptyParts)) {
        bool ok = false;
        // The base is fixed at 10, so "010" is read as ten and "0x10" is rejected.
        int id = part.toInt(&ok, 10);
        if (!ok) {
            badPart = part;
            return false;
        }
        taxa.insert(TaxID(id));
    }
    return true;
}

// Shared by the design-time check and the worker, which differ only in the translation context
// they pass. A parameter that the actor lacks is named by its ID instead of its display name.
static QString unspecificAndTaxaMessage(const Workflow::Actor *actor, const QString &context) {
    Attribute *save = actor->getParameter(F::SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID);
    Attribute *taxa = actor->getParameter(F::TAXONS);
    // The temporary made by toLatin1() lives until the end of the full expression, so the pointer
    // stays valid for the whole translate() call.
    return QCoreApplication::translate(context.toLatin1().constData(), "Set \"%1\" to \"True\" or select a taxon in \"%2\".")
        .arg(save ? save->getDisplayName() : F::SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID)
        .arg(taxa ? taxa->getDisplayName() : F::TAXONS);
}

// ---- task ----

static GReportableCounter &filterCounter() {
    // Built on the first call and then shared by all filter tasks of the process.
    static GReportableCounter c("ClassificationFilterTask", "", 1);
    return c;
}

ClassificationFilterTask::ClassificationFilterTask(const ClassificationFilterSettings &settings, const QString &readsUrl,
                                                   const QString &pairedReadsUrl, const TaxonomyClassificationResult &classification)
    : Task(tr("Filter classified reads"), TaskFlag_None),
      settings(settings),
      readsUrl(readsUrl),
      pairedReadsUrl(pairedReadsUrl),
      classification(classification) {
    filterCounter().increment();
    // The checks are chained, so just the first problem found is recorded as the error. The
    // constructor can't refuse to build the object, and the error is how a caller learns that the
    // arguments don't fit.
    if (readsUrl.isEmpty()) {
        setError("Reads URL is empty");
    } else if (settings.paired && pairedReadsUrl.isEmpty()) {
        setError("No paired read provided");
    } else if (!settings.saveUnspecific && settings.taxons.isEmpty()) {
        // With neither unclassified reads nor a taxon requested there is nothing to select, so
        // such a task is marked as failed instead of ending with no files.
        setError("Taxon filter is empty");
    } else if (settings.workingDir.isEmpty()) {
        setError("Working dir is not specified");
    }
}

// Does nothing when run() has already closed the files, as the hash is then empty. Otherwise it
// drops the partial files and frees their adapters.
ClassificationFilterTask::~ClassificationFilterTask() { closeOutputs(false); }

// Reads are written to this name while the task runs.
static QString partialName(const QString &url) { return url + ".tmp"; }

// Works in two passes: every file is flushed and closed before the first one is renamed, so a
// flush failure in the last file still keeps the first from getting its final name.
void ClassificationFilterTask::closeOutputs(bool keep) {
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
        // Cleared so that a value left by an earlier call isn't taken for the cause of a failed
        // flush, and copied right after the flush, before another call can change it.
        errno = 0;
        const bool flushed = it.value()->flush();
        const int code = errno;
        // A failed flush matters only if the files were to be kept. Clearing keep turns the second
        // pass into a removal for all files and stops later flush failures from replacing this
        // error.
        if (!flushed && keep) {
            setError(writeErrorText(it.key(), writeFailureReason(code, it.value()->errorString())));
            keep = false;
        }
        it.value()->close();
    }
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
        // Nothing at the final name is replaced, and no link there is followed.
        QString reason;
        // When keep is false the rename isn't tried at all. A failed rename clears keep, so the
        // files that follow are removed and not renamed.
        if (keep && !GUrlUtils::renameNoReplace(partialName(it.key()), it.key(), reason)) {
            // The refusal is asked for again to choose the message: a reason for refusing the
            // final name gives the open error, and without one the general write error is set.
            const QString refused = OutputLinks::refusal(it.key());
            setError(refused.isEmpty() ? tr("Failed writing sequence to ‘%1’.").arg(it.key()) : openErrorText(it.key(), refused));
            keep = false;
        }
        // After a successful rename there is nothing left at this name and the call has no effect;
        // in the other cases it deletes the partial file. The watcher then has no reason to track
        // the name.
        QFile::remove(partialName(it.key()));
        ToolGroupWatcher::forgetFile(partialName(it.key()));
    }
    // The hash owns the adapters. It is emptied as well, so the later call from the destructor
    // finds no dangling pointers.
    qDeleteAll(outputs);
    outputs.clear();
}

// Puts the taxon part between the base name and the suffixes. With the base "s1",
// "/d/s1.fastq.gz", "0_unclassified" and "/w" give "/w/s1_taxid0_unclassified.fastq.gz".
QString composeOutputName(const QString &url, const QString &taxonPart, const QString &dir) {
    const QString fileName = QFileInfo(url).fileName();
    const QString base = GUrlUtils::getUncompressedCompleteBaseName(fileName);
    // Cut by length, which relies on the base being the beginning of the file name; the rest keeps
    // all suffixes, including one for compression.
    const QString rest = fileName.mid(base.length());
    return QString("%1/%2_taxid%3%4").arg(dir).arg(base).arg(taxonPart).arg(rest);
}

// Both readers advance by one record per round, so the n-th read of one file is the mate of the
// n-th read of the other. The taxon of the first read alone decides where the pair goes.
void ClassificationFilterTask::run() {
    StreamSequenceReader reader;
    StreamSequenceReader pairedReader;
    // Both inputs are opened before the output folder is created, so an input that can't be opened
    // leaves no empty folder behind.
    if (!reader.init({readsUrl})) {
        setError(reader.getErrorMessage());
        return;
    }
    if (settings.paired && !pairedReader.init({pairedReadsUrl})) {
        setError(pairedReader.getErrorMessage());
        return;
    }
    algoLog.trace(QString("Going to filter file: %1").arg(readsUrl));
    // The parts are joined without a separator, so the working dir has to end with one for the
    // folder to lie inside it.
    outputDir = GUrlUtils::createDirectory(settings.workingDir + "Filter", "_", stateInfo);
    // Each stream reads one file, so the input name and the output names of a taxon stay the same.
    QString inputName;
    // Output names by taxon part, composed once for a part and then reused for its later reads.
    QHash<QString, QString> seUrls, peUrls;
    // Checking isCoR() here ends the loop on cancellation and also after an error set by write()
    // in the round before.
    while (!isCoR() && reader.hasNext()) {
        QScopedPointer<DNASequence> seq(reader.getNext());
        if (seq.isNull()) {
            break;
        }
        algoLog.trace(QString("Got seq: %1").arg(seq->getName()));
        QScopedPointer<DNASequence> pairedSeq;
        if (settings.paired) {
            // The second file ran out first. The loop stops before this read is written, and the
            // error makes closeOutputs() discard what was written so far.
            if (!pairedReader.hasNext()) {
                setError(tr("Missing pair read for '%1', input files: %2 and %3.").arg(seq->getName(), readsUrl, pairedReadsUrl));
                break;
            }
            pairedSeq.reset(pairedReader.getNext());
        }
        // Taken after the first read has been fetched, when the readers have a current file. For
        // pairs the names are joined as "a.fastq;b.fastq", and sl_taskFinished() splits them at
        // the semicolon again.
        if (inputName.isEmpty()) {
            inputName = QFileInfo(reader.getCurrentUrl()).fileName();
            if (settings.paired) {
                inputName += ";" + QFileInfo(pairedReader.getCurrentUrl()).fileName();
            }
        }
        const QString taxonPart = filter(seq.data(), inputName);
        algoLog.trace(QString("Filter result: %1").arg(taxonPart));
        // An empty part means the read isn't saved: it has no classification, matches no requested
        // taxon, or is unclassified while saving such reads is off.
        if (taxonPart.isEmpty()) {
            continue;
        }
        // A reference into the hash, so the name composed below is stored in place. It stays valid
        // because nothing else is inserted into this hash during the round.
        QString &seUrl = seUrls[taxonPart];
        if (seUrl.isEmpty()) {
            seUrl = composeOutputName(reader.getCurrentUrl(), taxonPart, outputDir);
        }
        // A name is listed at its first written read. The paired name is listed in the same round,
        // which lets sl_taskFinished() match the two lists by index.
        if (write(seq.data(), seUrl, reader) && !seFiles.contains(seUrl)) {
            seFiles << seUrl;
        }
        // Writing the first read may have failed; its mate is then not written either.
        if (settings.paired && !isCoR()) {
            QString &peUrl = peUrls[taxonPart];
            if (peUrl.isEmpty()) {
                peUrl = composeOutputName(pairedReader.getCurrentUrl(), taxonPart, outputDir);
            }
            if (write(pairedSeq.data(), peUrl, pairedReader) && !peFiles.contains(peUrl)) {
                peFiles << peUrl;
            }
        }
    }
    // The guard keeps an error or cancellation from the loop in place instead of replacing it with
    // a reader's message.
    if (!isCoR() && reader.hasError()) {
        setError(reader.getErrorMessage());
    }
    if (!isCoR() && settings.paired && pairedReader.hasError()) {
        setError(pairedReader.getErrorMessage());
    }
    // A stopped or failed run leaves no partial file under an output name.
    closeOutputs(!isCoR());
    // Asked anew because closeOutputs() can itself set an error. rmdir() removes just an empty
    // folder, so one that still holds a file stays.
    if (isCoR() && !outputDir.isEmpty()) {
        QDir().rmdir(outputDir);
    }
}

// Returns the taxon part of the output name, or an empty string for a read to be dropped. It also
// records in foundIDs and missed what sl_taskFinished() later reports.
QString ClassificationFilterTask::filter(DNASequence *seq, const QString &inputName) {
    const QString &name = seq->name;
    int end = 0;
    // The classification is looked up by the name up to the first whitespace: "read1 1:N:0" is
    // looked up as "read1".
    while (end < name.size() && !name.at(end).isSpace()) {
        ++end;
    }
    const QString id = name.left(end);
    // The default makes a read that is absent from the classification look the same as one stored
    // with the undefined ID.
    const TaxID taxId = classification.value(id, TaxonomyTree::UNDEFINED_ID);
    if (taxId == TaxonomyTree::UNDEFINED_ID) {
        algoLog.info(tr("Warning: classification result for the ‘%1’ (from '%2') hasn’t been found.").arg(seq->getName(), inputName));
        // Each such read gets its own log line, but the flag leads to a single warning for the
        // whole task.
        missed = true;
        return QString();
    }
    if (taxId == TaxonomyTree::UNCLASSIFIED_ID) {
        // Recorded even if the read isn't saved, because the input name must be a key of foundIDs
        // for sl_taskFinished() to report on the requested taxa that are missing.
        foundIDs.insert(inputName, TaxonomyTree::UNCLASSIFIED_ID);
        return settings.saveUnspecific ? QString("0_unclassified") : QString();
    }
    // The tree is consulted once per distinct taxon. A taxon without a match is cached too, with
    // the undefined ID and an empty part.
    auto known = matches.constFind(taxId);
    if (known == matches.constEnd()) {
        TaxonomyTree *tree = TaxonomyTree::getInstance();
        const TaxID matched = tree->match(taxId, settings.taxons);
        // The name goes through fixFileName() because it becomes part of a file name. The ID
        // stands before it, so two taxa with the same name still get different parts.
        const QString part = matched == TaxonomyTree::UNDEFINED_ID
                                 ? QString()
                                 : QString("%1_%2").arg(matched).arg(GUrlUtils::fixFileName(tree->getName(matched)));
        // insert() returns the iterator of the new entry, so the code below works the same for
        // cached and fresh results.
        known = matches.insert(taxId, qMakePair(matched, part));
    }
    // The input had a read, though none for a requested taxon here; this entry keeps the input
    // name among the keys without marking a requested taxon as found by the match.
    if (known->first == TaxonomyTree::UNDEFINED_ID) {
        foundIDs.insert(inputName, TaxonomyTree::UNCLASSIFIED_ID);
        return QString();
    }
    // Stores the requested taxon that matched and not the read's own, since sl_taskFinished()
    // compares these values with the requested list.
    foundIDs.insert(inputName, known->first);
    return known->second;
}

// Returns false if the format isn't supported or the file can't be opened, with the error set.
// Errors while storing the read go to stateInfo, so the caller has to test isCoR() even after
// true.
bool ClassificationFilterTask::write(DNASequence *seq, const QString &url, StreamSequenceReader &reader) {
    // A reader without a format yields an empty ID, which fails the comparison below and ends in
    // the error with an empty format name.
    DocumentFormat *format = reader.getFormat();
    const QString formatId = format ? format->getFormatId() : QString();
    if (formatId != BaseDocumentFormats::FASTA && formatId != BaseDocumentFormats::FASTQ) {
        setError(tr("Format %1 is not supported by this task.").arg(format ? format->getFormatName() : QString()));
        return false;
    }
    // The file is opened at the first read for it, so a taxon without reads leaves no file.
    IOAdapter *io = outputs.value(url);
    if (io == nullptr) {
        // The file is written under its temporary name and takes its own by a
        // rename: another user's link at the final name is refused first (the
        // temporary name is opened under the same rule).
        const QString refused = OutputLinks::refusal(url);
        if (!refused.isEmpty()) {
            setError(openErrorText(url, refused));
            return false;
        }
        // The adapter comes from the same factory as the input's, in line with the suffix that
        // composeOutputName() carries over. Until it is put into outputs it belongs to this
        // method, which must delete it on failure.
        io = reader.getIO()->getFactory()->createIOAdapter();
        // Removed by the watcher if this process is killed before the task ends.
        ToolGroupWatcher::removeNewFileAtEnd(partialName(url));
        if (!io->open(partialName(url), IOAdapterMode_Write)) {
            // The open failed, so the task makes no claim on whatever may be at that name.
            ToolGroupWatcher::forgetFile(partialName(url));
            // A read that cannot be written is lost: the task fails.
            algoLog.error(tr("Failed writing sequence to ‘%1’.").arg(url));
            // The error text is taken from the adapter and must be read before the adapter is
            // deleted.
            setError(writeErrorText(url, io->errorString()));
            delete io;
            return false;
        }
        ToolGroupWatcher::removeFileAtEnd(partialName(url));
        // From here on closeOutputs() is responsible for the adapter and the temporary file.
        outputs.insert(url, io);
    }
    // The check at the top let through FASTA and FASTQ alone, so the other branch is FASTQ.
    if (formatId == BaseDocumentFormats::FASTA) {
        FastaFormat::storeSequence(*seq, io, stateInfo);
    } else {
        FastqFormat::writeEntry(seq->getName(), *seq, io, tr("Failed writing sequence to ‘%1’.").arg(url), stateInfo, false);
    }
    return true;
}

// ---- description and checks ----

namespace {

// The text is the same for every configuration, so the prompter isn't asked for anything.
QString describe(const PrompterBaseImpl &) {
    return QCoreApplication::translate("Zq::LocalWorkflow::ClassificationFilterPrompter", "Put input sequences that belong to the specified taxonomic group(s) to separate file(s).");
}

// The taxa list parses, and names a taxon unless unspecific sequences are saved.
bool checkTaxaList(const Workflow::Actor *actor, NotificationsList &notificationList) {
    Attribute *save = actor->getParameter(F::SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID);
    Attribute *taxaAttr = actor->getParameter(F::TAXONS);
    // A missing parameter counts as "False", and a missing taxa list as an empty one.
    const bool saveUnspecific = save && save->getAttributePureValue().toBool();
    QSet<TaxID> taxa;
    QString bad;
    // The list must parse even if unspecific sequences are saved; the notification names the first
    // bad part alone.
    if (!parseTaxa(taxaAttr ? taxaAttr->getAttributePureValue().toString() : QString(), taxa, bad)) {
        notificationList << WorkflowNotification(
            QCoreApplication::translate("ClassificationFilterValidator", "Invalid taxon ID: %1").arg(bad), actor->getId(),
            WorkflowNotification::Zq_ERROR, F::TAXONS);
        return false;
    }
    if (saveUnspecific || !taxa.isEmpty()) {
        return true;
    }
    notificationList << WorkflowNotification(unspecificAndTaxaMessage(actor, "ClassificationFilterValidator"), actor->getId(),
                                             WorkflowNotification::Zq_ERROR, F::TAXONS);
    return false;
}

}  // namespace

// ---- worker ----

ClassificationFilterWorker::ClassificationFilterWorker(Workflow::Actor *a) : BaseWorker(a, false) {}

void ClassificationFilterWorker::init() {
    input = ports.value(F::INPUT_PORT_ID);
    output = ports.value(F::OUTPUT_PORT_ID);
    // On a missing port the method returns early, leaving the settings at their defaults. tick()
    // tests both pointers and then does nothing.
    if (input == nullptr) {
        coreLog.error(recoverMessage(QString("Port with id '%1' is NULL").arg(F::INPUT_PORT_ID), SRC, __LINE__));
        return;
    }
    if (output == nullptr) {
        coreLog.error(recoverMessage(QString("Port with id '%1' is NULL").arg(F::OUTPUT_PORT_ID), SRC, __LINE__));
        return;
    }
    output->addComplement(input);
    input->addComplement(output);

    // Any value other than the paired-end one is treated as single-end.
    settings.paired = getValue<QString>(F::SEQUENCING_READS) == F::PAIRED_END;
    Attribute *save = actor->getParameter(F::SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID);
    settings.saveUnspecific = save != nullptr && save->getAttributePureValue().toBool();
    QString bad;
    // Applies the same parsing as checkTaxaList(), this time to the values the run really uses.
    if (!parseTaxa(getValue<QString>(F::TAXONS), settings.taxons, bad)) {
        reportError(tr("Invalid taxon ID: %1").arg(bad));
        return;
    }
    if (settings.saveUnspecific || !settings.taxons.isEmpty()) {
        algoLog.trace(QString("Filter taxa num: %1").arg(settings.taxons.size()));
        // Created once for all messages, and only after the parameters have been accepted. After a
        // rejected parameter the path stays empty, which the task's constructor turns into an
        // error.
        settings.workingDir = FileAndDirectoryUtils::createWorkingDir(context->workingDir(), 1, "", context->workingDir());
    } else {
        reportError(unspecificAndTaxaMessage(actor, "Zq::LocalWorkflow::ClassificationFilterWorker"));
    }
}

// Handles at most one message per call and returns its task, or null when there is nothing to
// start.
Task *ClassificationFilterWorker::tick() {
    if (input == nullptr || output == nullptr) {
        return nullptr;
    }
    if (input->hasMessage()) {
        const Workflow::Message message = getMessageAndSetupScriptValues(input);
        const QVariantMap data = message.getData().toMap();
        const QString readsUrl = data.value(F::INPUT_SLOT).toString();
        const QString pairedUrl = data.value(F::PAIRED_INPUT_SLOT).toString();
        const TaxonomyClassificationResult classification =
            data.value(TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT_ID).value<TaxonomyClassificationResult>();
        // Caught before a task is built, so a message without its second file fails with the
        // translated text.
        if (settings.paired && pairedUrl.isEmpty()) {
            return new FailTask(tr("No paired read provided"));
        }
        auto *task = new ClassificationFilterTask(settings, readsUrl, pairedUrl, classification);
        // Connected before the task is handed over, so its end can't be missed.
        connect(new TaskSignalMapper(task), &TaskSignalMapper::si_taskFinished, this, &ClassificationFilterWorker::sl_taskFinished);
        return task;
    }
    // Reached only when no message is waiting, so messages still queued on an ended input are
    // processed first. Ending the output tells the next elements that no more files will come.
    if (input->isEnded()) {
        setDone();
        algoLog.info("Filter worker is done as input has ended");
        output->setEnded();
    }
    return nullptr;
}

void ClassificationFilterWorker::sl_taskFinished(Task *t) {
    auto *task = succeededTask<ClassificationFilterTask>(t, SRC, __LINE__);
    // Without a usable result no message is sent on.
    if (task == nullptr) {
        return;
    }
    const QStringList &seFiles = task->getSeFiles();
    const QStringList &peFiles = task->getPeFiles();
    // The mismatch is reported but the files are still passed on; the bound check on pe below
    // keeps the index inside the shorter list.
    if (settings.paired && seFiles.size() != peFiles.size()) {
        reportError(tr("Internal Error, mis-paired read files produced!!!"));
    }
    int pe = 0;
    for (const QString &file : seFiles) {
        algoLog.trace(QString("Classification filter produced SE: %1").arg(file));
        QVariantMap data;
        // Each first-read file makes a message of its own, with its mate in the second slot for
        // paired input. One input message can therefore give several output messages, one per
        // taxon part.
        data[F::OUTPUT_SLOT] = file;
        monitor()->addOutputFile(file, getActorId(), false);
        if (settings.paired && pe < peFiles.size()) {
            const QString &peFile = peFiles[pe++];
            data[F::PAIRED_OUTPUT_SLOT] = peFile;
            monitor()->addOutputFile(peFile, getActorId(), false);
            algoLog.trace(QString("Classification filter produced PE: %1").arg(peFile));
        }
        output->put(Workflow::Message(output->getBusType(), data, -1));
    }
    const QMultiMap<QString, TaxID> &found = task->getFoundIDs();
    TaxonomyTree *tree = TaxonomyTree::getInstance();
    for (const QString &inputName : found.uniqueKeys()) {
        const QList<TaxID> values = found.values(inputName);
        // foundIDs holds an entry per read, so the values repeat; the set reduces them to the
        // distinct taxa present.
        const QSet<TaxID> present(values.begin(), values.end());
        // The list comes from the task, which holds the settings it ran with.
        for (TaxID id : task->getSettings().taxons) {
            if (present.contains(id)) {
                continue;
            }
            QString message;
            // For pairs the key is the joined name, such as "a.fastq;b.fastq": the first section
            // gives "a.fastq" and the last gives "b.fastq".
            if (settings.paired) {
                message = tr("There are no sequences that belong to taxon ‘%1 (ID: %2)’ in the input ‘%3’ and ‘%4’ files.")
                              .arg(tree->getName(id))
                              .arg(id)
                              .arg(inputName.section(';', 0, 0))
                              .arg(inputName.section(';', -1));
            } else {
                message = tr("There are no sequences that belong to taxon ‘%1 (ID: %2)’ in the input ‘%3’ file.")
                              .arg(tree->getName(id))
                              .arg(id)
                              .arg(inputName);
            }
            algoLog.info(message);
            monitor()->addInfo(message, getActorId(), WorkflowNotification::Zq_INFO);
        }
    }
    if (task->hasMissed()) {
        monitor()->addInfo(tr("Some input sequences have been skipped, as there was no classification data for them. See log for details."),
                           getActorId(), WorkflowNotification::Zq_WARNING);
    }
}

// ---- factory ----

void ClassificationFilterWorkerFactory::init() {
    if (Workflow::WorkflowEnv::getProtoRegistry() == nullptr) {
        coreLog.error(recoverMessage("Workflow environment is NULL", SRC, __LINE__));
        return;
    }
    // Translates in the worker's context, so the texts below belong to ClassificationFilterWorker.
    auto trw = [](const char *t) { return ClassificationFilterWorker::tr(t); };
    const Descriptor desc(
        ACTOR_ID, trw("Filter by Classification"),
        trw("The filter takes files with NGS reads or contigs, classified by one of the tools: Kraken, CLARK, DIAMOND, QUORIX. "
            "For each input file it outputs a file with unspecific sequences (i.e. sequences not classified by the tools, "
            "taxID = 0) and/or one or several files with sequences that belong to specific taxonomic group(s)."));

    // tick() reads the message data by these slot IDs, so the IDs here and there have to agree.
    QMap<Descriptor, DataTypePtr> inSlots;
    inSlots[Descriptor(INPUT_SLOT, trw("Input URL 1"), trw("Input URL 1."))] = BaseTypes::STRING_TYPE();
    inSlots[Descriptor(PAIRED_INPUT_SLOT, trw("Input URL 2"), trw("Input URL 2."))] = BaseTypes::STRING_TYPE();
    inSlots[TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT()] = TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
    const Descriptor inDesc(
        INPUT_PORT_ID, trw("Input sequences and tax IDs"),
        trw("The following input should be provided: <ul><li>URL(s) to FASTQ or FASTA file(s).<li>Corresponding taxonomy "
            "classification of sequences in the files.</ul>To process single-end reads or contigs, pass the URL(s) to  the "
            "\"Input URL 1\" slot.<br><br>To process paired-end reads, pass the URL(s) to files with the \"left\" and \"right\" "
            "reads to the \"Input URL 1\" and \"Input URL 2\" slots correspondingly.<br><br>The taxonomy classification data "
            "are received by one of the classification tools (Kraken, CLARK, or DIAMOND) and should correspond to the input "
            "files."));
    QMap<Descriptor, DataTypePtr> outSlots;
    // The same IDs are the keys that sl_taskFinished() fills in its messages.
    outSlots[Descriptor(OUTPUT_SLOT, trw("Output URL 1"), trw("Output URL 1."))] = BaseTypes::STRING_TYPE();
    outSlots[Descriptor(PAIRED_OUTPUT_SLOT, trw("Output URL 2"), trw("Output URL 2."))] = BaseTypes::STRING_TYPE();
    const Descriptor outDesc(
        OUTPUT_PORT_ID, trw("Output File(s)"),
        trw("The port outputs URLs to files with NGS reads, classified by taxon IDs: one file per each specified taxon ID per "
            "each input file (or pair of files in case of PE reads).") +
            "\n\n" +
            trw("Either one (for SE reads or contigs) or two (for PE reads) output slots are used depending on the input data.") +
            "\n\n" + trw("See also the \"Input data\" parameter of the element."));
    QList<Workflow::PortDescriptor *> ports{
        new Workflow::PortDescriptor(inDesc, DataTypePtr(new MapDataType(Descriptor("filter.input"), inSlots)), true, false, 0),
        new Workflow::PortDescriptor(outDesc, DataTypePtr(new MapDataType(Descriptor("filter.output-url"), outSlots)), false, true,
                                     0)};

    const Descriptor readsDesc(
        SEQUENCING_READS, trw("Input data"),
        trw("To filter single-end (SE) reads or contigs, received by reads de novo assembly, set this parameter to \"SE reads or "
            "contigs\". Use the \"Input URL 1\" slot of the input port.<br><br>To filter paired-end (PE) reads, set the value to "
            "\"PE reads\". Use the \"\"Input URL 1\" and \"Input URL 2\" slots of the input port to input the NGS reads "
            "data.<br><br>Also, input the classification data, received from Kraken, CLARK, or DIAMOND, to the \"Taxonomy "
            "classification data\" input slot.<br><br>Either one or two slots of the output port are used depending on the "
            "input data."));
    const Descriptor saveDesc(
        SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID, trw("Save unspecific sequences"),
        trw("Select \"True\" to put all unspecific input sequences (i. e. sequences with tax ID = 0) into a separate "
            "file.<br>Select \"False\" to skip unspecific sequences. At least one specific taxon should be selected in the "
            "\"Save sequences with taxID\" parameter in this case."));
    const Descriptor taxaDesc(TAXONS, trw("Save sequences with taxID"),
                              trw("Select a taxID to put all sequences that belong to this taxonomic group (i. e. the specified "
                                  "taxID and all children in the taxonomy tree) into a separate file."));
    auto *readsAttr = new Attribute(readsDesc, BaseTypes::STRING_TYPE(), false, QVariant(SINGLE_END));
    // Ties the second input slot, and below it the second output slot, to the paired-end value of
    // this parameter.
    readsAttr->addSlotRelation(new SlotRelationDescriptor(INPUT_PORT_ID, PAIRED_INPUT_SLOT, QVariantList{PAIRED_END}));
    readsAttr->addSlotRelation(new SlotRelationDescriptor(OUTPUT_PORT_ID, PAIRED_OUTPUT_SLOT, QVariantList{PAIRED_END}));
    // Saving unspecific sequences is on by default, so checkTaxaList() accepts a new element
    // although its taxa list is still empty.
    QList<Attribute *> attrs{readsAttr, new Attribute(saveDesc, BaseTypes::BOOL_TYPE(), false, QVariant(true)),
                             new Attribute(taxaDesc, BaseTypes::STRING_TYPE(), Attribute::Flags(Attribute::None), QVariant())};

    QMap<QString, PropertyDelegate *> delegates;
    {
        // The keys are what the user sees; the values are what the parameter stores and what
        // init() compares.
        QVariantMap items;
        items[trw("SE reads or contigs")] = SINGLE_END;
        items[trw("PE reads")] = PAIRED_END;
        delegates[SEQUENCING_READS] = new ComboBoxDelegate(items);
    }
    delegates[SAVE_UNSPECIFIC_SEQUENCES_ATTR_ID] = new ComboBoxWithBoolsDelegate();
    delegates[TAXONS] = new TaxonomyDelegate();

    // Besides the taxa list the validator requires a loaded taxonomy tree, since filter() needs it
    // to match taxa and to name them.
    declareElement(desc, ports, attrs,
                   {delegates, new ElementPrompter(describe), {},
                    new ElementValidator({checkTaxaList, ElementValidator::taxonomyTreeLoaded("ClassificationFilterValidator")}),
                    INPUT_PORT_ID},
                   new ClassificationFilterWorkerFactory());
}

}  // namespace LocalWorkflow
}  // namespace Zq
