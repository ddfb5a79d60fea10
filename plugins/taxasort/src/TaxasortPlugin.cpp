/*
 * Brings the plug-in up and down. Construction registers the data paths, then the workflow
 * elements, and last queues a task that has the shared taxonomy tree built ahead of its first use.
 * Accepted data ids are kept in registeredPaths, and the destructor withdraws just those. The two
 * static tool helpers touch no plug-in object, so they can be called without one.
 */
#include "TaxasortPlugin.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <zq/Log.h>

#include "ClassificationFilterWorker.h"
#include "ClassificationReportWorker.h"
#include "EnsembleClassificationWorker.h"
#include "TaxonomyTree.h"

// C linkage keeps the symbol unmangled, so it can be looked up in the library by this exact name.
extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::TaxasortPlugin(); }

namespace Zq {

// The two helpers differ in translation context, with and without the namespace. Moving a string
// from one to the other would make its lookup miss the existing translation.
static QString trPlugin(const char *text) { return QCoreApplication::translate("TaxasortPlugin", text); }
static QString trPaths(const char *text) { return QCoreApplication::translate("Zq::TaxasortPlugin", text); }

const QString TaxasortPlugin::PLUGIN_NAME = trPlugin("Taxasort");
const QString TaxasortPlugin::PLUGIN_DESCRIPRION = trPlugin("The plugin supports data and utility for the NGS reads classifiers");
const QString TaxasortPlugin::WORKFLOW_ELEMENTS_GROUP = trPlugin("NGS: Metagenomics Classification");

TaxasortPlugin::TaxasortPlugin() : Plugin(PLUGIN_NAME, PLUGIN_DESCRIPRION, true, PluginState_Loaded) {
    registerData(TAXONOMY_DATA_ID, TAXONOMY_PATH, trPaths("NCBI taxonomy classification data"), false);
    registerData(CLARK_VIRAL_DATABASE_DATA_ID, CLARK_VIRAL_DATABASE_PATH, trPaths("CLARK viral database"), true);
    registerData(CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID, CLARK_BACTERIAL_VIRAL_DATABASE_PATH,
                 trPaths("CLARK bacterial and viral database"), true);
    registerData(METAPHLAN2_DATABASE_DATA_ID, METAPHLAN2_DATABASE_PATH, trPaths("MetaPhlAn2 database"), true);
    registerData(MINIKRAKEN_4_GB_DATA_ID, MINIKRAKEN_4_GB_PATH, trPaths("Minikraken 4Gb database"), true);
    registerData(DIAMOND_UNIPROT_50_DATABASE_DATA_ID, DIAMOND_UNIPROT_50_DATABASE_PATH,
                 trPaths("DIAMOND database built from UniProt50"), false);
    registerData(DIAMOND_UNIPROT_90_DATABASE_DATA_ID, DIAMOND_UNIPROT_90_DATABASE_PATH,
                 trPaths("DIAMOND database built from UniProt90"), false);
    registerData(REFSEQ_HUMAN_DATA_ID, REFSEQ_HUMAN_PATH, trPaths("RefSeq release human data from NCBI"), false);
    registerData(REFSEQ_BACTERIAL_DATA_ID, REFSEQ_BACTERIAL_PATH, trPaths("RefSeq release bacterial data from NCBI"), false);
    registerData(REFSEQ_VIRAL_DATA_ID, REFSEQ_VIRAL_PATH, trPaths("RefSeq release viral data from NCBI"), false);

    LocalWorkflow::ClassificationFilterWorkerFactory::init();
    LocalWorkflow::ClassificationReportWorkerFactory::init();
    LocalWorkflow::EnsembleClassificationWorkerFactory::init();

    TaskScheduler *scheduler = AppContext::getTaskScheduler();
    // Without a scheduler the preload is skipped and construction still completes.
    if (scheduler != nullptr) {
        scheduler->registerTopLevelTask(new LoadTaxonomyTreeTask());
    }
}

TaxasortPlugin::~TaxasortPlugin() {
    // Iterates over a copy because unregisterData() removes each id from registeredPaths during
    // the loop.
    const QStringList ids = registeredPaths;
    for (const QString &id : ids) {
        unregisterData(id);
    }
}

void TaxasortPlugin::registerData(const QString &id, const QString &relativePath, const QString &description, bool folder) {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    if (registry == nullptr) {
        return;
    }
    AppSettings *settings = AppContext::getAppSettings();
    // For the taxonomy this gives "data:ngs_classification/taxonomy", which the settings, when
    // present, resolve before it is made absolute.
    QString location = "data:" + relativePath;
    if (settings != nullptr) {
        location = settings->resolveDataPath(location);
    }
    const QString path = QFileInfo(location).absoluteFilePath();
    auto *dataPath = new ZqDataPath(id, path, description, folder ? 9 : 0);
    // A refused entry is still ours to free. Its id is not recorded either, so the destructor
    // cannot take out an entry that someone else registered under the same id.
    if (!registry->registerEntry(dataPath)) {
        delete dataPath;
        return;
    }
    coreLog.details(trPaths("Found the %1 at %2").arg(description).arg(path));
    registeredPaths << id;
}

// After false the caller's pointer dangles and must not be used again.
bool TaxasortPlugin::registerTool(ExternalToolRegistry *registry, ExternalTool *tool) {
    if (!registry->registerEntry(tool)) {
        delete tool;
        return false;
    }
    return true;
}

void TaxasortPlugin::unregisterTools(const QStringList &ids) {
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    if (registry == nullptr) {
        return;
    }
    for (const QString &id : ids) {
        registry->unregisterEntry(id);
    }
}

// Without a registry the id also stays in registeredPaths.
void TaxasortPlugin::unregisterData(const QString &id) {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    if (registry == nullptr) {
        return;
    }
    registry->unregisterEntry(id);
    registeredPaths.removeAll(id);
}

LoadTaxonomyTreeTask::LoadTaxonomyTreeTask()
    : Task(QCoreApplication::translate("Zq::TaxasortPlugin", "Loading NCBI taxonomy data"), TaskFlag_None) {}

// The returned tree is dropped; the call is made for its effect of getting the shared instance
// created.
void LoadTaxonomyTreeTask::run() { LocalWorkflow::TaxonomyTree::getInstance(); }

}  // namespace Zq
