/*
 * Connects the workflow element to the build task. tick() reads the attributes into a settings
 * object, creates the task with one log listener for each of its runs, and asks to be told when it
 * ends. The finish handler then reads the task's own copy of the settings, not the attributes, so
 * the message describes what was really run.
 */
#include "KrakenBuildWorker.h"

#include <zq/Log.h>

#include "KrakenBuildWorkerFactory.h"

namespace Zq {
namespace LocalWorkflow {

KrakenBuildWorker::KrakenBuildWorker(Workflow::Actor *actor) : BaseWorker(actor, false) {}

void KrakenBuildWorker::init() {
    output = ports.value(KrakenBuildWorkerFactory::OUTPUT_PORT_ID);
    ZQ_SAFE_POINT(output != nullptr, QString("Port with id '%1' is NULL").arg(KrakenBuildWorkerFactory::OUTPUT_PORT_ID),
                  "src/KrakenBuildWorker", );
}

Task *KrakenBuildWorker::tick() {
    const KrakenBuildTaskSettings settings = getSettings();
    auto *task = new KrakenBuildTask(settings);
    // The count must come from the same settings the task got, since the task numbers its
    // listeners by them.
    task->addListeners(createLogListeners(getListenersCount(settings)));
    // Signal and slot are matched by their text at run time, so a renamed slot would still compile
    // but not be called.
    connect(new TaskSignalMapper(task), SIGNAL(si_taskFinished(Task *)), SLOT(sl_taskFinished(Task *)));
    return task;
}

void KrakenBuildWorker::cleanup() {}

KrakenBuildTaskSettings KrakenBuildWorker::getSettings() const {
    using F = KrakenBuildWorkerFactory;
    KrakenBuildTaskSettings settings;
    settings.mode = getValue<QString>(F::MODE_ATTR_ID);
    settings.newDatabaseUrl = getValue<QString>(F::NEW_DATABASE_NAME_ATTR_ID);
    settings.kMerLength = getValue<int>(F::K_MER_LENGTH_ATTR_ID);
    settings.minimizerLength = getValue<int>(F::MINIMIZER_LENGTH_ATTR_ID);
    settings.workOnDisk = getValue<bool>(F::WORK_ON_DISK_ATTR_ID);
    settings.threadsNumber = getValue<int>(F::THREADS_NUMBER_ATTR_ID);
    if (settings.mode == KrakenBuildTaskSettings::BUILD) {
        const QList<Dataset> datasets = getValue<QList<Dataset>>(F::GENOMIC_LIBRARY_ATTR_ID);
        // Genomes are taken from the first dataset. Without one the list stays empty, and the task
        // then sets an error.
        if (!datasets.isEmpty()) {
            settings.genomeUrls = datasets.first().getUrls();
        }
        // An element without this attribute builds with no size limit.
        settings.maximumDatabaseSize = actor->hasParameter(F::MAXIMUM_DATABASE_SIZE_ATTR_ID)
                                           ? getValue<int>(F::MAXIMUM_DATABASE_SIZE_ATTR_ID)
                                           : 0;
        settings.clean = getValue<bool>(F::CLEAN_ATTR_ID);
        settings.jellyfishHashSize = getValue<int>(F::JELLYFISH_HASH_SIZE_ATTR_ID);
    } else {
        settings.numberOfKmers = getValue<int>(F::NUMBER_OF_K_MERS_ATTR_ID);
        settings.inputDatabaseUrl = getValue<QString>(F::INPUT_DATABASE_NAME_ATTR_ID);
        settings.shrinkBlockOffset = getValue<int>(F::SHRINK_BLOCK_OFFSET_ATTR_ID);
    }
    return settings;
}

int KrakenBuildWorker::getListenersCount(const KrakenBuildTaskSettings &settings) const {
    if (settings.mode == KrakenBuildTaskSettings::BUILD) {
        // Three genomes with cleaning make 3 + 1 + 1 = 5, for the listeners 0 to 4 used in
        // KrakenBuildTask::prepare().
        return settings.genomeUrls.size() + 1 + (settings.clean ? 1 : 0);
    }
    return 1;
}

void KrakenBuildWorker::sl_taskFinished(Task *task) {
    auto *buildTask = qobject_cast<KrakenBuildTask *>(task);
    if (buildTask == nullptr || !buildTask->isFinished() || buildTask->isCanceled() || buildTask->hasError()) {
        return;
    }
    const KrakenBuildTaskSettings &settings = buildTask->getSettings();
    const MessageMetadata metadata = settings.mode == KrakenBuildTaskSettings::SHRINK
                                         ? MessageMetadata(settings.inputDatabaseUrl, "Dataset 1")
                                         : MessageMetadata("Dataset 1");
    // The message carries just the metadata's ID, so the entry is stored before the message is
    // sent.
    context->getMetadataStorage().put(metadata);
    QVariantMap data;
    data[BaseSlots::URL_SLOT().getId()] = buildTask->getResultDatabaseUrl();
    auto *out = static_cast<Workflow::IntegralBus *>(output);
    output->put(Workflow::Message(out->getBusType(), data, metadata.getId()));
    if (monitor() != nullptr) {
        monitor()->addOutputFile(buildTask->getResultDatabaseUrl(), getActorId(), true);
    }
    setDone();
}

}  // namespace LocalWorkflow
}  // namespace Zq
