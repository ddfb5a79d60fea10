/*
 * Turns each input message into the settings of one kraken run and passes the finished
 * classification on. initWorker() fixes single or paired mode for the whole workflow run;
 * createTask() then has getSettings() collect the attributes, take one message and settle the
 * output name. Errors on the way travel in the status object, and no task is created once it holds
 * one. The result goes out in sl_taskFinished().
 */
#include "KrakenClassifyWorker.h"

#include <zq/Files.h>
#include <zq/Log.h>

#include "KrakenClassifyWorkerFactory.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

KrakenClassifyWorker::KrakenClassifyWorker(Workflow::Actor *actor)
    : ClassifierWorker(actor, false, "src/KrakenClassifyWorker") {}

// getSettings() relies on this flag, so it has to be set before the first message is handled.
void KrakenClassifyWorker::initWorker() {
    pairedReadsInput =
        getValue<QString>(KrakenClassifyWorkerFactory::INPUT_DATA_ATTR_ID) == KrakenClassifyWorkerFactory::PAIRED_END;
    pairPorts();
}

ExternalToolSupportTask *KrakenClassifyWorker::createTask(ZqOpStatus &os) {
    const KrakenClassifyTaskSettings settings = getSettings(os);
    // The settings may be half filled after an error, so the status is tested before a task is
    // built from them.
    return os.hasError() ? nullptr : new KrakenClassifyTask(settings);
}

KrakenClassifyTaskSettings KrakenClassifyWorker::getSettings(ZqOpStatus &os) {
    using F = KrakenClassifyWorkerFactory;
    KrakenClassifyTaskSettings settings;
    settings.databaseUrl = getValue<QString>(F::DATABASE_ATTR_ID);
    settings.quickOperation = actor->getParameter(F::QUICK_OPERATION_ATTR_ID)->getAttributeValueWithoutScript<bool>();
    settings.minHitsNumber = getValue<int>(F::MIN_HITS_NUMBER_ATTR_ID);
    settings.threadsNumber = getValue<int>(F::THREADS_NUMBER_ATTR_ID);
    settings.preloadDatabase = actor->getParameter(F::PRELOAD_DATABASE_ATTR_ID)->getAttributeValueWithoutScript<bool>();

    const Workflow::Message message = getMessageAndSetupScriptValues(input);
    const QVariantMap data = message.getData().toMap();
    settings.readsUrl = data[F::INPUT_SLOT].toString();
    // The mate's slot is read only in paired mode; in single mode pairedReadsUrl stays empty,
    // which the task accepts.
    if (pairedReadsInput) {
        settings.pairedReads = true;
        settings.pairedReadsUrl = data[F::PAIRED_INPUT_SLOT].toString();
    }

    const QString krakenDir = createMessageDir(KRAKEN_DIR, os);
    if (os.hasError()) {
        return settings;
    }

    settings.classificationUrl = getValue<QString>(F::OUTPUT_URL_ATTR_ID);
    if (!settings.classificationUrl.isEmpty()) {
        // The user's name: another user's link there is refused, not passed over.
        const QString refused = OutputLinks::refusedOpening(settings.classificationUrl);
        if (!refused.isEmpty()) {
            os.setError(refused);
            return settings;
        }
    } else {
        // Without a name from the user the file is named after the reads file in the message's
        // metadata, or gets a fixed name when the metadata has no URL. Either way it lies in
        // krakenDir.
        const MessageMetadata metadata = context->getMetadataStorage().get(message.getMetadataId());
        const QString fileUrl = metadata.getFileUrl();
        QString fileName;
        if (!fileUrl.isEmpty()) {
            fileName = TaxasortUtils::getBaseFileNameWithSuffixes(
                fileUrl, QStringList() << KRAKEN_DIR << TaxasortUtils::CLASSIFICATION_SUFFIX, "txt", pairedReadsInput);
        } else {
            fileName = QString("Kraken_%1.txt").arg(TaxasortUtils::CLASSIFICATION_SUFFIX);
        }
        settings.classificationUrl = krakenDir + "/" + fileName;
    }
    // Kraken writes the file itself: the name is taken now (rolled when
    // something, a link too, is there), so that no other run has it.
    QString error;
    // The returned name may differ from the requested one, so it replaces the setting; an empty
    // result means that no name could be taken, and error says why.
    settings.classificationUrl = GUrlUtils::reserveFileName(settings.classificationUrl, "_", error);
    if (settings.classificationUrl.isEmpty()) {
        os.setError(error);
    }
    return settings;
}

void KrakenClassifyWorker::sl_taskFinished(Task *task) { sendClassificationOf<KrakenClassifyTask>(task, "KrakenClassifyWorker"); }

}  // namespace LocalWorkflow
}  // namespace Zq
