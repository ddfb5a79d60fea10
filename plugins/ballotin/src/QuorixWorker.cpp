#include "QuorixWorker.h"

#include <QCoreApplication>

#include <zq/Files.h>
#include <zq/Log.h>

#include "QuorixWorkerFactory.h"
#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

QuorixWorker::QuorixWorker(Workflow::Actor *actor)
    : ClassifierWorker(actor, true, "src/QuorixWorker") {}

ExternalToolSupportTask *QuorixWorker::createTask(ZqOpStatus &os) {
    const QuorixTaskSettings settings = getSettings(os);
    return os.hasError() ? nullptr : new QuorixTask(settings, context->getWorkflowProcess());
}

QuorixTaskSettings QuorixWorker::numberSettings(const Workflow::Actor *actor) {
    using F = QuorixWorkerFactory;
    auto intValue = [actor](const QString &id) {
        const Attribute *attr = actor->getParameter(id);
        return attr != nullptr ? attr->getAttributeValueWithoutScript<int>() : 0;
    };
    QuorixTaskSettings settings;
    settings.penalty = intValue(F::PENALTY_ATTR_ID);
    settings.numberOfAgreedTools = intValue(F::NUMBER_OF_AGREED_TOOLS_ATTR_ID);
    settings.scoreThreshold = intValue(F::SCORE_THRESHOLD_ATTR_ID);
    settings.numberOfThreads = intValue(F::THREADS_NUMBER_ATTR_ID);
    return settings;
}

QuorixTaskSettings QuorixWorker::getSettings(ZqOpStatus &os) {
    using F = QuorixWorkerFactory;
    QuorixTaskSettings settings = numberSettings(actor);

    const Workflow::Message message = getMessageAndSetupScriptValues(input);
    settings.inputFileUrl = message.getData().toMap().value(BaseSlots::URL_SLOT().getId()).toString();
    if (settings.inputFileUrl.isEmpty()) {
        os.setError(QCoreApplication::translate("QuorixWorker", "Empty input file URL in the message"));
        return settings;
    }

    settings.workingDir = createMessageDir(QUORIX_DIR, os);
    if (os.hasError()) {
        return settings;
    }

    // A given file is taken as it is: when it exists, the task fails and
    // leaves it as it was. The default one, in the message's new folder, is
    // the worker's choice and rolls on to a free name.
    settings.outputFileUrl = getValue<QString>(F::OUTPUT_URL_ATTR_ID);
    if (settings.outputFileUrl.isEmpty()) {
        const MessageMetadata metadata = context->getMetadataStorage().get(message.getMetadataId());
        // A reads file with no name of its own ("/x/..") gives no hidden "._QUORIX_Details.txt".
        const QString base = GUrlUtils::getCompleteBaseName(metadata.getFileUrl());
        settings.outputFileUrl = GUrlUtils::rollFileName(
            settings.workingDir + "/" + (base.isEmpty() ? QuorixTask::SUFFIX.mid(1) : base + QuorixTask::SUFFIX), "_");
    }
    return settings;
}

void QuorixWorker::sl_taskFinished(Task *task) { sendClassificationOf<QuorixTask>(task, "QuorixWorker"); }

}  // namespace LocalWorkflow
}  // namespace Zq
