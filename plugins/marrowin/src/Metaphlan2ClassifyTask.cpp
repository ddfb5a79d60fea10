/*
 * Turns one set of settings into a MetaPhlAn2 command line and runs it as a subtask. The
 * constructor checks the settings; prepare() then starts either a read count or the run itself,
 * and after a count onSubTaskFinished() starts the run with the number filled in. Both paths go
 * through prepareClassifyTask() and getArguments(), which report trouble as this task's error and
 * leave runTask null. cleanup() deletes the profile when the task failed or was cancelled.
 */
#include "Metaphlan2ClassifyTask.h"

#include <QCoreApplication>
#include <QDir>

#include <zq/AppContext.h>
#include <zq/Files.h>

#include "Marrowin.h"
#include "Metaphlan2WorkerFactory.h"
#include "TaxonomySupport.h"

namespace Zq {

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Metaphlan2ClassifyTask", text); }

// The script's option parser takes any argument that starts with '-' for an
// option, option values included.
QString pathArgument(const QString &path) { return TaxasortUtils::fileOperand(QDir::toNativeSeparators(path)); }

}  // namespace

Metaphlan2ClassifyTask::Metaphlan2ClassifyTask(const Metaphlan2TaskSettings &settings)
    : ExternalToolSupportTask(trTask("Classify reads with Metaphlan2"), TaskFlags(0x802402)),
      settings(settings),
      needsReadsCount(settings.analysisType == LocalWorkflow::Metaphlan2WorkerFactory::ANALYSIS_TYPE_MARKER_AB_TABLE_VALUE &&
                      settings.normalizeBySize) {
    static GReportableCounter counter("Metaphlan2ClassifyTask", "", 1);
    counter.increment();
    checkSettings();
}

// The checks form one chain, so the first empty setting gives the error and the later ones are not
// looked at.
void Metaphlan2ClassifyTask::checkSettings() {
    if (settings.databaseUrl.isEmpty()) {
        setError(trTask("Metaphlan2 database URL is empty."));
    } else if (settings.bowtie2OutputUrl.isEmpty()) {
        setError(trTask("Bowtie2 output file URL is empty."));
    } else if (settings.outputUrl.isEmpty()) {
        setError(trTask("Metaphlan2 output file URL is empty."));
    } else if (settings.tmpDir.isEmpty()) {
        setError("Temporary folder URL is empty.");
    } else if (settings.readsUrl.isEmpty()) {
        setError(trTask("Reads URL is empty."));
    } else {
        // MetaPhlAn2 splits its input argument at commas (a pair is "R1,R2").
        for (const QString &url : {settings.readsUrl, settings.pairedReadsUrl}) {
            // A path such as /d/a,b.fq would reach the script as the two files /d/a and b.fq. For
            // single-end reads the second URL is empty and passes.
            if (url.contains(',')) {
                setError(trTask("MetaPhlAn2 cannot read a file whose path contains a comma: %1").arg(url));
                return;
            }
        }
    }
}

void Metaphlan2ClassifyTask::prepare() {
    if (needsReadsCount) {
        countTask = new CalculateSequencesNumberTask(settings.readsUrl);
        addSubTask(countTask);
        return;
    }
    prepareClassifyTask();
    // runTask is still null when the argument list could not be built; the error is already set,
    // so the task ends without a subtask.
    if (runTask != nullptr) {
        addSubTask(runTask);
    }
}

QList<Task *> Metaphlan2ClassifyTask::onSubTaskFinished(Task *subtask) {
    QList<Task *> newSubtasks;
    // The end of the run task arrives here too and must not start another run. Comparing with
    // countTask before using it also covers the case without a count, where countTask is null.
    if (isCoR() || subtask != countTask || countTask->isCoR()) {
        return newSubtasks;  // a failed count fails this task too
    }
    // The count must be stored before the arguments are built, or --nreads would be given the
    // initial 0.
    readsCount = countTask->getSequencesNumber();
    prepareClassifyTask();
    if (runTask != nullptr) {
        newSubtasks << runTask;
    }
    return newSubtasks;
}

void Metaphlan2ClassifyTask::cleanup() {
    if (isCoR()) {
        FileAndDirectoryUtils::removeOwnFile(settings.outputUrl);
    }
}

void Metaphlan2ClassifyTask::prepareClassifyTask() {
    // The arguments are built before the error check because building them is what detects the
    // input format and looks for the database's .pkl file, and so what can set the error.
    const QStringList arguments = getArguments();
    if (isCoR()) {
        return;  // nothing to run with a broken argument list
    }
    runTask = new ExternalToolRunTask(Marrowin::TOOL_ID, arguments, new Metaphlan2LogParser(), QString(),
                                      QStringList() << settings.bowtie2ToolFolder << settings.pythonToolFolder, QString(), false);
    setListenerForTask(runTask, 0);
}

QStringList Metaphlan2ClassifyTask::getArguments() {
    using F = LocalWorkflow::Metaphlan2WorkerFactory;
    QStringList arguments;
    if (settings.pairedReads) {
        // Both files of a pair travel in one list element joined by a comma, and each path is
        // converted before joining so that the second one is treated like the first.
        arguments << QString("%1,%2").arg(pathArgument(settings.readsUrl), pathArgument(settings.pairedReadsUrl));
    } else {
        arguments << pathArgument(settings.readsUrl);
    }
    arguments << "--nproc" << QString::number(settings.threadsNumber);
    // The setting's values use hyphens where the script expects underscores, so a-b-c becomes
    // a_b_c. The explicit copy is needed because replace() works in place and the settings are
    // const.
    arguments << "-t" << QString(settings.analysisType).replace("-", "_");
    // At most one of these options is added, depending on the analysis type. A marker abundance
    // table without normalisation, for example, gets none of them.
    if (settings.analysisType == F::ANALYSIS_TYPE_REL_AB_VALUE || settings.analysisType == F::ANALYSIS_TYPE_REL_AB_W_READ_STATS_VALUE) {
        arguments << "--tax_lev" << settings.taxLevel;
    } else if (needsReadsCount) {
        arguments << "--nreads" << QString::number(readsCount);
    } else if (settings.analysisType == F::ANALYSIS_TYPE_MARKER_PRES_TABLE_VALUE) {
        arguments << "--pres_th" << QString::number(settings.presenceThreshold);
    }
    arguments << "--tmp_dir" << pathArgument(settings.tmpDir);

    const QString format = detectInputFormats();
    if (isCoR()) {
        return QStringList();
    }
    // Without an error the format is either FASTA or FASTQ, so everything that is not FASTA can be
    // named fastq here.
    arguments << "--input_type" << (format == BaseDocumentFormats::FASTA ? "fasta" : "fastq");
    arguments << "--bowtie2out" << pathArgument(settings.bowtie2OutputUrl);

    // The script takes exactly one .pkl file, so none and several are both errors instead of a
    // guess. A database folder that does not exist gives an empty list and ends in the first
    // error.
    const QStringList pklFiles = QDir(settings.databaseUrl).entryList(QStringList() << "*.pkl", QDir::AllEntries | QDir::NoDotAndDotDot);
    if (pklFiles.isEmpty()) {
        setError(trTask(".pkl file is absent in the database folder."));
        return QStringList();
    }
    if (pklFiles.size() > 1) {
        setError(trTask("There is 1 .pkl file in the database folder expected."));
        return QStringList();
    }
    arguments << "--mpa_pkl" << pathArgument(QString("%1/%2").arg(settings.databaseUrl, pklFiles.first()));
    arguments << "--bowtie2db" << pathArgument(settings.databaseUrl);
    arguments << "-o" << pathArgument(settings.outputUrl);
    return arguments;
}

QString Metaphlan2ClassifyTask::detectInputFormats() {
    const QString format = detectFormat(settings.readsUrl);
    if (settings.pairedReads) {
        const QString pairedFormat = detectFormat(settings.pairedReadsUrl);
        // One --input_type covers both files, so a FASTA file paired with a FASTQ file cannot be
        // described to the script.
        if (format != pairedFormat) {
            setError(trTask("Input files with PE reads have different format."));
            return QString();
        }
    }
    return format;
}

QString Metaphlan2ClassifyTask::detectFormat(const QString &url) {
    QString formatId;
    if (DocumentUtils::detectFormat(url, formatId) != DocumentUtils::FORMAT_DETECTION_MATCHED) {
        setError(trTask("Input file format couldn't be detected."));
        return QString();
    }
    // A certain detection is not enough: a file clearly recognised as some other format is refused
    // here, before the script is started.
    if (formatId != BaseDocumentFormats::FASTA && formatId != BaseDocumentFormats::FASTQ) {
        setError(trTask("Unexpected input file format detected. It should be FASTA or FASTQ."));
        return QString();
    }
    return formatId;
}

}  // namespace Zq
