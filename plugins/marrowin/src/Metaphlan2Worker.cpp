/*
 * Turns input messages into MetaPhlAn2 tasks and shows the files of successful ones on the
 * monitor. createTask() relies on getSettings(), which takes the message, reads the attributes,
 * settles the two output names through outputUrl() and then finds the tool folders and a temporary
 * folder. Errors travel in os, and a failing step returns at once, so that no task is made. When a
 * task ends, sl_taskFinished() reads the output names back from it.
 */
#include "Metaphlan2Worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <zq/AppContext.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "Marrowin.h"
#include "Metaphlan2WorkerFactory.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

namespace {

QString trWorker(const char *text) { return QCoreApplication::translate("Metaphlan2Worker", text); }

}  // namespace

Metaphlan2Worker::Metaphlan2Worker(Workflow::Actor *actor)
    : ClassifierWorker(actor, true, "src/Metaphlan2Worker", Metaphlan2WorkerFactory::INPUT_PORT_ID, QString()) {
    missingPortText = "Port with id '%1' is nullptr";
}

ExternalToolSupportTask *Metaphlan2Worker::createTask(ZqOpStatus &os) {
    const Metaphlan2TaskSettings settings = getSettings(os);
    if (os.hasError()) {
        return nullptr;
    }
    return new Metaphlan2ClassifyTask(settings);
}

Metaphlan2TaskSettings Metaphlan2Worker::getSettings(ZqOpStatus &os) {
    using F = Metaphlan2WorkerFactory;
    Metaphlan2TaskSettings settings;
    settings.pairedReads = getValue<QString>(F::INPUT_DATA_ATTR_ID) == F::PAIRED_END;

    // The message leaves the port before any step that can fail, so one that fails is used up and
    // does not come back on the next call.
    const Workflow::Message message = getMessageAndSetupScriptValues(input);
    const QVariantMap data = message.getData().toMap();
    settings.readsUrl = data.value(F::INPUT_SLOT).toString();
    // For single-end reads a second URL in the message is ignored and the setting stays empty.
    if (settings.pairedReads) {
        settings.pairedReadsUrl = data.value(F::PAIRED_INPUT_SLOT).toString();
    }

    settings.databaseUrl = getValue<QString>(F::DATABASE_ATTR_ID);
    settings.threadsNumber = getValue<QVariant>(F::THREADS_NUMBER_ATTR_ID).toInt();
    settings.analysisType = getValue<QString>(F::ANALYSIS_TYPE);
    settings.taxLevel = getValue<QString>(F::TAX_LEVEL);
    settings.normalizeBySize = getValue<QString>(F::NORMALIZE) == F::NOT_SKIP_NORMILIZE_BY_SIZE;
    settings.presenceThreshold = getValue<QVariant>(F::PRESENCE_THRESHOLD).toInt();

    // Shared by both outputUrl() calls: the first call that needs a default name fills it and the
    // other reuses the folder. If the user named both files, it stays empty and no folder is made.
    QString defaultDir;
    // The Bowtie2 name comes first because it puts no file on disk. In the other order, a refused
    // Bowtie2 name would return from here with the reserved, empty profile file left behind.
    settings.bowtie2OutputUrl = outputUrl(F::BOWTIE2_OUTPUT_URL, defaultDir, message, settings.pairedReads, Bowtie2Output, os);
    if (os.hasError()) {
        return settings;
    }
    settings.outputUrl = outputUrl(F::OUTPUT_URL_ATTR_ID, defaultDir, message, settings.pairedReads, ProfileOutput, os);
    if (os.hasError()) {
        return settings;
    }

    // Without a task, the given profile file reserved above is not kept.
    auto fail = [&](const QString &error) {
        os.setError(error);
        FileAndDirectoryUtils::removeEmptyFile(settings.outputUrl);
        return settings;
    };
    const QString bowtie2Path = WorkflowUtils::getExternalToolPath(Marrowin::ET_BOWTIE_2_ALIGNER_ID);
    if (bowtie2Path.isEmpty()) {
        return fail("Bowtie2 aligner isn't found");
    }
    // The task needs the folder and not the program itself: /opt/b/bowtie2 gives /opt/b.
    settings.bowtie2ToolFolder = QFileInfo(bowtie2Path).path();

    const QString pythonPath = WorkflowUtils::getExternalToolPath(Marrowin::ET_PYTHON_BIO_ID);
    if (pythonPath.isEmpty()) {
        return fail("Python isn't found");
    }
    settings.pythonToolFolder = QFileInfo(pythonPath).path();

    AppSettings *appSettings = AppContext::getAppSettings();
    if (appSettings == nullptr) {
        return fail(L10N::nullPointerError("AppSettings"));
    }
    settings.tmpDir = appSettings->getUserAppsSettings()->createCurrentProcessTemporarySubDir(os, METAPHLAN2_ROOT_DIR);
    if (os.hasError()) {
        // os already holds this error; passing it through fail() again is what removes the
        // reserved profile file.
        return fail(os.getError());
    }
    return settings;
}

// Gives the path for one of the two outputs, or an empty string with the error in os. A name from
// the user is checked, its folder made and the name rolled when it is in use; without one, the
// path is built below this message's own folder.
QString Metaphlan2Worker::outputUrl(const QString &attributeId, QString &defaultDir, const Workflow::Message &message,
                                    bool pairedReads, Output kind, ZqOpStatus &os) {
    QString url = getValue<QString>(attributeId);
    if (!url.isEmpty()) {
        // The user's name: another user's link there is refused, not passed over.
        const QString refused = OutputLinks::refusedOpening(url);
        // The link check comes before the folder is made, so a refused name leaves no new folders
        // behind.
        if (!refused.isEmpty()) {
            os.setError(refused);
            return QString();
        }
        // mkpath() also succeeds when the folder is already there, so just a real failure ends the
        // message here.
        if (!QDir().mkpath(QFileInfo(url).absolutePath())) {
            os.setError(trWorker("Can't create a folder for the output file: %1").arg(url));
            return QString();
        }
        if (kind == Bowtie2Output) {
            // MetaPhlAn2 refuses a Bowtie2 output that exists: the name cannot be taken before it runs.
            return GUrlUtils::rollFileName(url, "_", QSet<QString>());
        }
        // MetaPhlAn2 writes the file itself: the name is taken now (rolled
        // when something, a link too, is there), so that it is this user's
        // file when MetaPhlAn2 opens it.
        QString error;
        const QString reserved = GUrlUtils::reserveFileName(url, "_", error);
        // An empty name means that the reservation failed. The caller looks at os and not at the
        // returned string, so the error has to be copied there.
        if (reserved.isEmpty()) {
            os.setError(error);
        }
        return reserved;
    }
    if (defaultDir.isEmpty()) {
        // A folder no other run has: the files in it are this message's.
        defaultDir = createMessageDir(METAPHLAN2_ROOT_DIR, os);
        if (os.hasError()) {
            return QString();
        }
    }
    return createOutputToolDirectory(defaultDir, message, pairedReads, kind);
}

// Builds a default path such as <defaultDir>/profiles/<name> for the profile. The name is not
// rolled: the folder is new for this message, and the two outputs go to different subfolders, so
// they cannot meet.
QString Metaphlan2Worker::createOutputToolDirectory(const QString &defaultDir, const Workflow::Message &message,
                                                    bool pairedReads, Output kind) {
    QString subFolder;
    QString suffix;
    switch (kind) {
        case Bowtie2Output:
            subFolder = BOWTIE2OUT_DIR;
            suffix = BOWTIE2OUT_SUFFIX;
            break;
        case ProfileOutput:
            subFolder = PROFILE_DIR;
            suffix = PROFILE_SUFFIX;
            break;
    }
    const QString folder = QString("%1/%2").arg(defaultDir, subFolder);
    QDir().mkpath(folder);
    // The name comes from the file recorded in the message's metadata and not from the reads URL,
    // so it can follow the original sample even when the reads are in another file.
    const QString fileUrl = context->getMetadataStorage().get(message.getMetadataId()).getFileUrl();
    const QStringList suffixes = suffix.isEmpty() ? QStringList() : QStringList(suffix);
    return QString("%1/%2").arg(folder, TaxasortUtils::getBaseFileNameWithSuffixes(fileUrl, suffixes, "txt", pairedReads));
}

void Metaphlan2Worker::sl_taskFinished(Task *task) {
    auto *metaphlanTask = qobject_cast<Metaphlan2ClassifyTask *>(task);
    ZQ_SAFE_POINT(metaphlanTask != nullptr, "Invalid task is encountered", "src/Metaphlan2Worker", );
    // Other state changes, errors and cancelled runs end here, so the monitor lists files of a
    // completed run alone.
    if (!metaphlanTask->isFinished() || metaphlanTask->hasError() || metaphlanTask->isCanceled()) {
        return;
    }
    addOutputToDashboard(metaphlanTask->getBowtie2OutputUrl(), "Bowtie2");
    addOutputToDashboard(metaphlanTask->getOutputUrl(), "MetaPhlAn2");
}

void Metaphlan2Worker::addOutputToDashboard(const QString &url, const QString &toolName) {
    // A run can end well without leaving a file. That is logged as an error but does not fail the
    // task, and since the two outputs are checked separately, one missing file does not hide the
    // other.
    if (QFileInfo::exists(url)) {
        if (Workflow::WorkflowMonitor *m = monitor()) {
            m->addOutputFile(url, actor->getId(), false);
        }
    } else {
        coreLog.error(trWorker("%1 output file doesn't exist").arg(toolName));
    }
}

}  // namespace LocalWorkflow
}  // namespace Zq
