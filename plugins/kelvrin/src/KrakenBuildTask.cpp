/*
 * Turns a settings object into a chain of external program runs. The constructor checks the
 * settings, so an error found there is set before anything is written. prepare() then makes the
 * steps: build mode fills the taxonomy folder, adds the genomes one by one, builds and, if asked,
 * cleans; shrink mode is a single run. Each run gets a listener by index, so whoever creates the
 * task should add one listener per run before prepare(). After a failure report() uses the same
 * indexes to find the output.
 */
#include "KrakenBuildTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zq/AppContext.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "Kelvrin.h"
#include "TaxasortPlugin.h"

namespace Zq {

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::KrakenBuildTask", text); }

// The threads and lengths both kraken-build modes take.
QStringList threadsAndLengths(const KrakenBuildTaskSettings &settings) {
    // With the default settings this gives --threads 1 --kmer-len 31 --minimizer-len 15.
    return {"--threads", QString::number(settings.threadsNumber), "--kmer-len", QString::number(settings.kMerLength),
            "--minimizer-len", QString::number(settings.minimizerLength)};
}

// Null stands for three cases alike: no registry, no entry of that name, or an entry that is not
// valid.
ZqDataPath *taxonomyDataPath() {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    ZqDataPath *dataPath = registry != nullptr ? registry->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID) : nullptr;
    return dataPath != nullptr && dataPath->isValid() ? dataPath : nullptr;
}

}  // namespace

KrakenBuildTask::KrakenBuildTask(const KrakenBuildTaskSettings &settings)
    : ExternalToolSupportTask(trTask("%1 Kraken database"), TaskFlags(0x2402)), settings(settings) {
    // The base class takes a name before this body runs, so it gets the pattern and %1 is filled
    // here, giving "Build Kraken database" for build mode.
    setTaskName(getTaskName().arg(settings.mode == KrakenBuildTaskSettings::BUILD ? trTask("Build") : trTask("Shrink")));
    checkSettings();
    if (!isCoR()) {
        checkTaxonomy();
    }
    static GReportableCounter counter("KrakenBuildTask", "", 1.0);
    counter.increment();
}

void KrakenBuildTask::checkSettings() {
    const bool build = settings.mode == KrakenBuildTaskSettings::BUILD;
    const bool shrink = settings.mode == KrakenBuildTaskSettings::SHRINK;
    // The chain stops at its first match, so one error is set at a time. The mode comes first
    // because later branches rely on it being build or shrink.
    if (!build && !shrink) {
        setError("Unknown mode");
    } else if (shrink && settings.inputDatabaseUrl.isEmpty()) {
        setError(trTask("Input database URL is empty"));
    } else if (shrink && !QFileInfo::exists(settings.inputDatabaseUrl)) {
        setError(trTask("Input database doesn't exist"));
    } else if (settings.newDatabaseUrl.isEmpty()) {
        setError(trTask("New database URL is empty"));
    } else if (build && settings.genomeUrls.isEmpty()) {
        setError(trTask("Genomes URLs list to build database from is empty"));
    } else if (shrink && settings.numberOfKmers <= 0) {
        setError("K-mers count to move to a new database cannot be less than 0");
    } else if (settings.kMerLength < 3 || settings.kMerLength > 31) {
        setError(QString("K-mer length is out of boundaries: %1").arg(settings.kMerLength));
    } else if (settings.minimizerLength < 1 || settings.minimizerLength > 30) {
        setError(QString("Minimizer length is out of boundaries: %1").arg(settings.minimizerLength));
    } else if (settings.minimizerLength >= settings.kMerLength) {
        // Reached when both lengths are in range on their own, such as 10 and 10.
        setError("Minimizer length is not less than k-mer length");
    } else if (settings.maximumDatabaseSize < 0) {
        setError(QString("Maximum database size cannot be less than 0: %1").arg(settings.maximumDatabaseSize));
    } else if (settings.shrinkBlockOffset < 0) {
        setError(QString("Shrink block offset cannot be less than 0: %1").arg(settings.shrinkBlockOffset));
    } else if (settings.jellyfishHashSize < 0) {
        setError(QString("Jellyfish hash size cannot be less than 0: %1").arg(settings.jellyfishHashSize));
    } else if (settings.threadsNumber < 0) {
        setError(QString("Threads number cannot be less than 0: %1").arg(settings.threadsNumber));
    }
}

void KrakenBuildTask::checkTaxonomy() {
    if (taxonomyDataPath() == nullptr) {
        setError(trTask("Taxonomy data are not set"));
    }
}

ExternalToolRunTask *KrakenBuildTask::runStep(const QStringList &arguments, int listener) {
    auto *step = new ExternalToolRunTask(Kelvrin::BUILD_TOOL_ID, arguments, new ExternalToolLogParser(), QString(), QStringList(),
                                         QString(), false);
    setListenerForTask(step, listener);
    // The pair lets report() find the listener again; the QPointer turns null once the run is
    // deleted, so no dangling pointer is left here.
    runSteps << qMakePair(QPointer<ExternalToolRunTask>(step), listener);
    return step;
}

void KrakenBuildTask::prepare() {
    QList<Task *> steps;
    if (settings.mode == KrakenBuildTaskSettings::BUILD) {
        // The copies come first in the chain, since the build reads the taxonomy folder. The links
        // are made at once, inside this call.
        steps << prepareTaxonomyData();
        if (isCoR()) {
            // The steps have no parent task yet, so the ones made before the failure must be freed
            // here.
            qDeleteAll(steps);
            return;
        }
        const int n = settings.genomeUrls.size();
        // Three genomes get listeners 0 to 2, the build 3 and the clean 4;
        // KrakenBuildWorker::getListenersCount() counts the same way, so change both together.
        for (int i = 0; i < n; ++i) {
            steps << runStep(getAddToLibraryArguments(settings.genomeUrls[i]), i);
        }
        steps << runStep(getBuildArguments(), n);
        if (settings.clean) {
            steps << runStep(getCleanArguments(), n + 1);
        }
    } else if (settings.mode == KrakenBuildTaskSettings::SHRINK) {
        steps << runStep(getShrinkArguments(), 0);
    } else {
        ZQ_RECOVER("An unknown mode", "src/KrakenBuildTask");
        return;
    }
    addSubTask(new SequentialMultiTask(trTask("Sequential execution"), steps, TaskFlags(0x2402)));
}

QList<Task *> KrakenBuildTask::prepareTaxonomyData() {
    static const QStringList TAXONOMY_FILES_TO_COPY = {TaxasortPlugin::TAXON_NODES_ITEM_ID, TaxasortPlugin::TAXON_NAMES_ITEM_ID};
    QList<Task *> copies;
    const QString target = settings.newDatabaseUrl + "/taxonomy";
    GUrlUtils::prepareDirLocation(target, stateInfo);
    if (isCoR()) {
        return copies;
    }
    ZqDataPath *dataPath = taxonomyDataPath();
    if (dataPath == nullptr) {
        setError(trTask("Cannot find taxonomy data"));
        return copies;
    }
    const QDir source(dataPath->getPath());
    for (const QString &name : source.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        const QString from = source.path() + "/" + name;
        const QString to = target + "/" + name;
        // The node and name files become real copies in the new database. The others are links,
        // which saves space but leaves them dependent on the source folder.
        if (TAXONOMY_FILES_TO_COPY.contains(name)) {
            copies << new CopyFileTask(from, to);
        } else if (!QFile::link(from, to)) {
            setError(trTask("Can't create a symbolic link to the taxonomy file: %1").arg(from));
            // The copies collected so far are still returned; prepare() sees the error and deletes
            // them.
            break;
        }
    }
    return copies;
}

QStringList KrakenBuildTask::getAddToLibraryArguments(const QString &genomeUrl) const {
    return {"--add-to-library", genomeUrl, "--db", settings.newDatabaseUrl};
}

QStringList KrakenBuildTask::getBuildArguments() const {
    QStringList arguments = QStringList{"--build", "--db", settings.newDatabaseUrl} + threadsAndLengths(settings);
    if (settings.jellyfishHashSize > 0) {
        arguments << "--jellyfish-hash-size" << QString::number(settings.jellyfishHashSize);
    }
    if (settings.maximumDatabaseSize > 0) {
        // The setting is in Mb, the option in Gb: 1536 gives 1.5. The cast comes first because an
        // integer division would turn 512 into 0 instead of 0.5.
        arguments << "--max-db-size" << QString::number(double(settings.maximumDatabaseSize) / 1024, 'g', 6);
    }
    if (settings.workOnDisk) {
        arguments << "--work-on-disk";
    }
    return arguments;
}

QStringList KrakenBuildTask::getCleanArguments() const { return {"--clean", "--db", settings.newDatabaseUrl}; }

QStringList KrakenBuildTask::getShrinkArguments() const {
    // Here --db is the database that is read and --new-db the one written, while in the build runs
    // --db is the one written.
    QStringList arguments = QStringList{"--shrink", QString::number(settings.numberOfKmers), "--db", settings.inputDatabaseUrl,
                                        "--new-db", settings.newDatabaseUrl} +
                            threadsAndLengths(settings);
    arguments << "--shrink-block-offset" << QString::number(settings.shrinkBlockOffset);
    if (settings.workOnDisk) {
        arguments << "--work-on-disk";
    }
    return arguments;
}

Task::ReportResult KrakenBuildTask::report() {
    if (!hasError()) {
        return ReportResult_Finished;
    }
    // The output of the failed run goes to the log, so that its reason stays
    // when the task and its listeners are gone.
    for (const auto &step : runSteps) {
        if (step.first.isNull() || !step.first->hasError()) {
            continue;
        }
        const ExternalToolListener *listener = getListener(step.second);
        // The pieces are joined without a separator, so line breaks come from the text itself;
        // output made of blanks alone is not logged.
        const QString output = listener != nullptr ? listener->lines.join(QString()).trimmed() : QString();
        if (!output.isEmpty()) {
            taskLog.error(QString("%1 output:\n%2").arg(step.first->getTaskName(), output));
        }
    }
    return ReportResult_Finished;
}

}  // namespace Zq
