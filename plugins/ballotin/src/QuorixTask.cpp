/*
 * Runs QUORIX on one input file and turns its result into a map from the first column to a
 * taxonomy ID. prepare() starts the taxonomy task, and when that ends well onSubTaskFinished()
 * starts the program. run() then delivers the program's file to the output name and parses it. The
 * flags programStarted, moved and copied record how far this got, so that run() and cleanup()
 * remove only what this task made.
 */
#include "QuorixTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSysInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <zq/CheckedSaveFile.h>
#include <zq/Files.h>

#include "Ballotin.h"
#include "PrepareQuorixTaxonomyDataTask.h"

namespace Zq {

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::QuorixTask", text); }

// The output file url cannot take the details file, for the system's reason.
QString overwriteError(const QString &url, const QString &reason) {
    return trTask("Can't overwrite the file \"%1\"").arg(url) + ": " + reason;
}

// Copies the file from into the device or FIFO found at `to`; the reason
// when that fails.
QString copyInPlace(const QString &from, const QString &to, const OutputName &found) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        return in.errorString();
    }
    QString reason;
    const int fd = OutputLinks::openInPlace(to, found, reason);
    QFile out;
    // Once open() succeeds, the QFile owns the descriptor and closes it; until then it must be
    // closed by hand, as the branch below does.
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return fd < 0 ? reason : out.errorString();
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        // Not yet at the end but nothing read means the read failed; going on would loop without
        // progress.
        if (block.isEmpty()) {
            return in.errorString();
        }
        // Cleared so that the reason given for a short write cannot come from an earlier call.
        errno = 0;
        if (out.write(block) != block.size()) {
            return writeFailureReason(errno, out.errorString());
        }
    }
    // Data may still sit in the QFile's buffer, so a full device may show up only at this flush.
    // Closing alone would lose that error.
    return flushChecked(out, reason) ? QString() : reason;
}

}  // namespace

// The program writes under the working folder, not at the output name. completeBaseName drops only
// the last suffix: "reads.v1.csv" gives the prefix "reads.v1".
QuorixTask::QuorixTask(const QuorixTaskSettings &settings, FileStorage::WorkflowProcess &process)
    : ExternalToolSupportTask(trTask("Improve classification with QUORIX"), TaskFlags(0x2400)),
      settings(settings),
      process(process),
      outputPrefix(settings.workingDir + "/" + QFileInfo(settings.outputFileUrl).completeBaseName()) {
    const QString error = checkSettings(settings);
    if (!error.isEmpty()) {
        setError(error);
    }
}

// Returns the first problem found, or an empty string. Zero is accepted for the agreed tools and
// the score threshold but not for the penalty or the threads. With files false, the two URLs are
// not looked at, so the numbers can be checked before the files are known.
QString QuorixTask::checkSettings(const QuorixTaskSettings &settings, bool files) {
    if (settings.penalty <= 0) {
        return "Penalty is less or equal zero";
    }
    if (settings.numberOfAgreedTools < 0) {
        return trTask("Number of agreed tools is less than zero");
    }
    if (settings.scoreThreshold < 0) {
        return trTask("Score threshold is less than zero");
    }
    if (settings.numberOfThreads <= 0) {
        return trTask("Number of threads is less or equal zero");
    }
    if (files && settings.inputFileUrl.isEmpty()) {
        return trTask("Input file URL is empty");
    }
    if (files && settings.outputFileUrl.isEmpty()) {
        return trTask("Output file URL is empty");
    }
    return QString();
}

QString QuorixTask::outputFileTaken(const QString &url) {
    struct stat st;
    // lstat does not follow links, so even a link that points nowhere counts as taken. When it
    // fails for any reason the name passes here, and moveFile() has the last word.
    if (url.isEmpty() || lstat(QFile::encodeName(url).constData(), &st) != 0) {
        return QString();
    }
    const OutputName found = OutputLinks::examine(url);
    if (found.kind == OutputName::InPlace) {
        return QString();
    }
    return overwriteError(url, found.kind == OutputName::Refused ? found.reason : qt_error_string(EEXIST));
}

void QuorixTask::prepare() {
    // Tested before the taxonomy and the program take their time. moveFile() tests again, since a
    // file can appear at that name in the meantime.
    const QString taken = outputFileTaken(settings.outputFileUrl);
    if (!taken.isEmpty()) {
        setError(taken);
        return;
    }
    prepareTaxonomyTask = new PrepareQuorixTaxonomyDataTask(process);
    addSubTask(prepareTaxonomyTask);
}

QList<Task *> QuorixTask::onSubTaskFinished(Task *subTask) {
    // Called for the program's own task too; only the taxonomy task may lead on, or the program
    // would be started again.
    if (isCoR() || subTask != prepareTaxonomyTask || subTask->isCoR()) {
        return {};
    }
    const QStringList arguments = getArguments();
    // getArguments() reports trouble through the task's error and still returns a partial list,
    // which must not be run.
    if (hasError()) {
        return {};
    }
    auto *runTask = new ExternalToolRunTask(Ballotin::TOOL_ID, arguments, new ExternalToolLogParser(), QString(), QStringList(),
                                            QString(), false);
    setListenerForTask(runTask, 0);
    programStarted = true;
    return {runTask};
}

QStringList QuorixTask::getArguments() {
    QStringList arguments;
    arguments << "-v";
    arguments << "-i" << settings.inputFileUrl;
    arguments << "-p" << outputPrefix;
    if (prepareTaxonomyTask == nullptr) {
        setError("prepareTaxonomyTask is NULL");
        return arguments;
    }
    if (prepareTaxonomyTask->getQuorixTaxonomyDir().isEmpty()) {
        setError(trTask("Can't find prepared taxonomy for QUORIX"));
        return arguments;
    }
    arguments << "-d" << prepareTaxonomyTask->getQuorixTaxonomyDir();
    arguments << "-s" << QString::number(settings.scoreThreshold);
    arguments << "-n" << QString::number(settings.numberOfThreads);
    arguments << "-k" << QString::number(settings.penalty);
    arguments << "-a" << QString::number(settings.numberOfAgreedTools);
    return arguments;
}

void QuorixTask::run() {
    if (!QFileInfo::exists(getProducedFileUrl())) {
        setError(trTask("Quorix output file not found"));
        return;
    }
    // Leaves the result in one of two places: renamed to the output name (moved), or copied into a
    // device or FIFO with the produced file still there (copied).
    moveFile();
    if (!isCoR()) {
        parseClassification();
    }
    // The produced file was kept for parsing, because what went into a device or FIFO cannot be
    // read back. It is removed whether or not parsing succeeded.
    if (copied) {
        FileAndDirectoryUtils::removeOwnFile(getProducedFileUrl());
    }
}

void QuorixTask::cleanup() {
    if (!isCoR()) {
        return;
    }
    if (programStarted) {
        QFile::remove(getProducedFileUrl());
        removeProgramPartials();
    }
    // Only a file this task moved there is removed; after a refused move the output name may hold
    // someone else's file.
    if (moved) {
        FileAndDirectoryUtils::removeOwnFile(settings.outputFileUrl);
    }
    classification.clear();
}

// The program writes its file under <file>.<host>.<pid>[.<n>].tmp first; a
// program that was killed leaves that behind. The folder is this message's own.
void QuorixTask::removeProgramPartials() const {
    const QFileInfo produced(getProducedFileUrl());
    // For a produced file "x.csv" on host "node1" this matches "x.csv.node1.4211.tmp" and
    // "x.csv.node1.4211.2.tmp", but not "x.csv.node1.tmp". The names are escaped because their
    // dots would otherwise match any character.
    const QRegularExpression partial("^" + QRegularExpression::escape(produced.fileName() + "." + QSysInfo::machineHostName()) +
                                     "\\.\\d+(\\.\\d+)?\\.tmp$");
    for (const QString &name : QDir(produced.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (partial.match(name).hasMatch()) {
            FileAndDirectoryUtils::removeOwnFile(produced.path() + "/" + name);
        }
    }
}

void QuorixTask::moveFile() {
    const OutputName found = OutputLinks::examine(settings.outputFileUrl);
    if (found.kind == OutputName::InPlace) {
        const QString reason = copyInPlace(getProducedFileUrl(), settings.outputFileUrl, found);
        if (!reason.isEmpty()) {
            setError(writeErrorText(settings.outputFileUrl, reason));
            return;
        }
        copied = true;
        return;
    }
    // Nothing at the output name is replaced: another run's file, or a link.
    QString reason;
    if (!GUrlUtils::renameNoReplace(getProducedFileUrl(), settings.outputFileUrl, reason)) {
        // Asked only after the rename failed: a reason that concerns the output name itself is
        // preferred to the general one from the rename.
        const QString refused = OutputLinks::refusal(settings.outputFileUrl);
        setError(overwriteError(settings.outputFileUrl, refused.isEmpty() ? reason : refused));
        return;
    }
    moved = true;
}

void QuorixTask::parseClassification() {
    QScopedPointer<IOAdapter> io(IOAdapterUtils::open(copied ? getProducedFileUrl() : settings.outputFileUrl, stateInfo, IOAdapterMode_Read));
    if (io.isNull() || isCoR()) {
        return;
    }
    TabulatedFormatReader reader(stateInfo, io.data());
    while (reader.hasNextLine() && !isCoR()) {
        const QStringList columns = reader.getNextLine();
        // The first column is the key and the last one the taxonomy ID; columns between them are
        // ignored. A single column cannot supply both.
        if (columns.size() < 2) {
            setError(trTask("Too few columns in the result file."));
            return;
        }
        quint32 taxId = 0;
        if (!TaxasortUtils::parseTaxId(columns.last().toUtf8(), taxId)) {
            setError(trTask("Can't parse the taxID: \"%1\"").arg(columns.last()));
            return;
        }
        // A key that occurs twice keeps the ID of its last row. Rows stored before a bad line stay
        // in the map until cleanup() clears it.
        classification[columns.first()] = taxId;
    }
}

}  // namespace Zq
