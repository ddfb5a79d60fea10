#include "QuorixTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>

#include <zq/Files.h>

#include "Ballotin.h"
#include "PrepareQuorixTaxonomyDataTask.h"

namespace Zq {

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::QuorixTask", text); }

}  // namespace

QuorixTask::QuorixTask(const QuorixTaskSettings &settings, FileStorage::WorkflowProcess &process)
    : ExternalToolSupportTask(trTask("Improve classification with QUORIX"), TaskFlags(0x2400)),
      settings(settings),
      outputFileUrl(settings.outputFileUrl),
      process(process),
      outputPrefix(settings.workingDir + "/" + QFileInfo(settings.outputFileUrl).completeBaseName()) {
    checkSettings();
}

void QuorixTask::checkSettings() {
    if (settings.penalty <= 0) {
        setError("Penalty is less or equal zero");
    } else if (settings.numberOfAgreedTools < 0) {
        setError(trTask("Number of agreed tools is less than zero"));
    } else if (settings.scoreThreshold < 0) {
        setError(trTask("Score threshold is less than zero"));
    } else if (settings.numberOfThreads <= 0) {
        setError(trTask("Number of threads is less or equal zero"));
    } else if (settings.inputFileUrl.isEmpty()) {
        setError(trTask("Input file URL is empty"));
    } else if (settings.outputFileUrl.isEmpty()) {
        setError(trTask("Output file URL is empty"));
    }
}

void QuorixTask::prepare() {
    prepareTaxonomyTask = new PrepareQuorixTaxonomyDataTask(process);
    addSubTask(prepareTaxonomyTask);
}

QList<Task *> QuorixTask::onSubTaskFinished(Task *subTask) {
    if (isCoR() || subTask != prepareTaxonomyTask || subTask->isCoR()) {
        return {};
    }
    const QStringList arguments = getArguments();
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
    moveFile();
    if (!isCoR()) {
        parseClassification();
    }
}

void QuorixTask::cleanup() {
    if (!isCoR()) {
        return;
    }
    if (programStarted) {
        QFile::remove(getProducedFileUrl());
    }
    if (moved) {
        QFile::remove(outputFileUrl);
    }
    classification.clear();
}

void QuorixTask::moveFile() {
    // Put under the output name, or the first free name of its roll when
    // another run or a link has taken it: nothing there is replaced.
    QString reason;
    const QString taken = GUrlUtils::renameToFreeName(getProducedFileUrl(), settings.outputFileUrl, "_", reason);
    if (taken.isEmpty()) {
        setError(trTask("Can't overwrite the file \"%1\"").arg(settings.outputFileUrl) + ": " + reason);
        return;
    }
    outputFileUrl = taken;
    moved = true;
}

void QuorixTask::parseClassification() {
    QScopedPointer<IOAdapter> io(IOAdapterUtils::open(outputFileUrl, stateInfo, IOAdapterMode_Read));
    if (io.isNull() || isCoR()) {
        return;
    }
    TabulatedFormatReader reader(stateInfo, io.data());
    while (reader.hasNextLine() && !isCoR()) {
        const QStringList columns = reader.getNextLine();
        if (columns.size() < 2) {
            setError(trTask("Too few columns in the result file."));
            return;
        }
        quint32 taxId = 0;
        if (!TaxasortUtils::parseTaxId(columns.last().toUtf8(), taxId)) {
            setError(trTask("Can't parse the taxID: \"%1\"").arg(columns.last()));
            return;
        }
        classification[columns.first()] = taxId;
    }
}

}  // namespace Zq
