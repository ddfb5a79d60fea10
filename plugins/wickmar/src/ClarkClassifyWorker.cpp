/*
 * Turns each input message into one CLARK task and sends the parsed result on when that task ends
 * well. initWorker fills settings from the element's parameters, and createTask passes them to
 * each task, so between messages just the read URLs and the report name differ. createTask signals
 * failure through an error in os together with a null task. sl_taskFinished closes the path: it
 * takes the report URL and the parsed map from the finished task and sends both through the output
 * port.
 */
#include "ClarkClassifyWorker.h"

#include <QCoreApplication>

#include <zq/Files.h>
#include <zq/Log.h>

#include "ClarkClassifyWorkerFactory.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

ClarkClassifyWorker::ClarkClassifyWorker(Workflow::Actor *actor)
    : ClassifierWorker(actor, false, "src/ClarkClassifyWorker") {}

void ClarkClassifyWorker::initWorker() {
    using F = ClarkClassifyWorkerFactory;
    pairedReads = getValue<QString>(F::SEQUENCING_READS) == F::PAIRED_END;
    pairPorts();
    // A value that doesn't convert to an integer becomes 0, not the default of
    // ClarkClassifySettings.
    auto number = [this](const QString &id) {
        bool ok = false;
        const int value = getValue<QVariant>(id).toInt(&ok);
        return ok ? value : 0;
    };
    auto flag = [this](const QString &id) {
        const Attribute *attr = actor->getParameter(id);
        return attr != nullptr && attr->getAttributeValueWithoutScript<bool>();
    };
    settings.tool = getValue<QString>(F::TOOL_VARIANT).toLower();
    settings.databaseUrl = getValue<QString>(F::DATABASE_ATTR_ID);
    settings.numberOfThreads = number(F::THREADS_NUMBER_ATTR_ID);
    settings.preloadDatabase = flag(F::PRELOAD_DATABASE_ATTR_ID);
    settings.minFreqTarget = number(F::K_MIN_FREQ);
    // Just the parameters of the chosen variant are read. The others keep their initial values:
    // with the light tool kmerLength stays 31 and factor 2, with the default tool gap stays 4.
    if (settings.tool == ClarkClassifySettings::TOOL_DEFAULT.toLower()) {
        settings.kmerLength = number(F::K_LENGTH);
        settings.factor = number(F::FACTOR);
    } else {
        settings.gap = number(F::GAP);
    }
    settings.extendedOutput = flag(F::EXTEND_OUT);
    settings.mode = number(F::MODE);
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused just like 4.
    if (uint(settings.mode) >= 4) {
        reportError(QCoreApplication::translate("ClarkClassifyWorker",
                                                "Unrecognized mode of execution, expected any of: 0 (full), 1 (default), "
                                                "2 (express) or 3 (spectrum)"));
    }
}

ExternalToolSupportTask *ClarkClassifyWorker::createTask(ZqOpStatus &os) {
    using F = ClarkClassifyWorkerFactory;
    const Workflow::Message message = getMessageAndSetupScriptValues(input);
    const QVariantMap data = message.getData().toMap();
    const QString readsUrl = data.value(F::INPUT_SLOT).toString();

    const QString outputDir = createMessageDir("CLARK", os);
    if (os.isCoR()) {
        return nullptr;
    }

    QString reportUrl = getValue<QString>(F::OUTPUT_URL_ATTR_ID);
    const bool nameGiven = !reportUrl.isEmpty();
    if (!nameGiven) {
        const QString fileUrl = context->getMetadataStorage().get(message.getMetadataId()).getFileUrl();
        const QString name = !fileUrl.isEmpty()
                                 ? TaxasortUtils::getBaseFileNameWithSuffixes(
                                       fileUrl, QStringList() << "CLARK" << TaxasortUtils::CLASSIFICATION_SUFFIX, "csv", pairedReads)
                                 : QString("CLARK_%1.txt").arg(TaxasortUtils::CLASSIFICATION_SUFFIX);
        reportUrl = outputDir + "/" + name;
    }
    // The extension has to be settled before the name is checked and reserved: the task makes its
    // report name end with ".csv", so a name reserved without it would not be the one CLARK
    // writes.
    reportUrl = GUrlUtils::ensureFileExt(reportUrl, QStringList() << "csv");
    // The user's name: another user's link there is refused, not passed over.
    const QString refused = nameGiven ? OutputLinks::refusedOpening(reportUrl) : QString();
    if (!refused.isEmpty()) {
        os.setError(refused);
        return nullptr;
    }
    // The folder must exist before reserveFileName can take a name in it.
    FileAndDirectoryUtils::createWorkingDir(reportUrl, FileAndDirectoryUtils::FILE_DIRECTORY, QString(), QString());
    // CLARK writes the file itself: the name is taken now (rolled when
    // something, a link too, is there), so that no other run has it.
    QString error;
    reportUrl = GUrlUtils::reserveFileName(reportUrl, "_", error);
    if (reportUrl.isEmpty()) {
        os.setError(error);
        return nullptr;
    }

    const QString pairedReadsUrl = pairedReads ? data.value(F::PAIRED_INPUT_SLOT).toString() : QString();
    return new ClarkClassifyTask(settings, readsUrl, pairedReadsUrl, reportUrl);
}

void ClarkClassifyWorker::onInputEnded() { algoLog.info("CLARK worker is done as input has ended"); }

void ClarkClassifyWorker::sl_taskFinished(Task *task) {
    auto *clarkTask = qobject_cast<ClarkClassifyTask *>(task);
    ZQ_SAFE_POINT(clarkTask != nullptr, "Invalid task is encountered", "src/ClarkClassifyWorker", );
    // After a failure or a stop the task's cleanup removes the report, so there is no file left to
    // announce to the next element.
    if (!clarkTask->isFinished() || clarkTask->hasError() || clarkTask->isCanceled()) {
        return;
    }
    algoLog.details(QString("CLARK produced classification: %1").arg(clarkTask->getReportUrl()));
    TaxasortUtils::sendClassification(this, output, clarkTask->getReportUrl(), clarkTask->getParsedReport(),
                                      "ClarkClassifyWorker");
}

}  // namespace LocalWorkflow
}  // namespace Zq
