#include "TaxasortPlugin.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <zq/Log.h>

#include "ClassificationFilterWorker.h"
#include "ClassificationReportWorker.h"
#include "EnsembleClassificationWorker.h"
#include "TaxonomyTree.h"

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init() { return new Zq::TaxasortPlugin(); }

namespace Zq {

static QString trPlugin(const char *text) { return QCoreApplication::translate("TaxasortPlugin", text); }
static QString trPaths(const char *text) { return QCoreApplication::translate("Zq::TaxasortPlugin", text); }

const QString TaxasortPlugin::PLUGIN_NAME = trPlugin("Taxasort");
const QString TaxasortPlugin::PLUGIN_DESCRIPRION = trPlugin("The plugin supports data and utility for the NGS reads classifiers");
const QString TaxasortPlugin::WORKFLOW_ELEMENTS_GROUP = trPlugin("NGS: Metagenomics Classification");
const QString TaxasortPlugin::WORKFLOW_CLASSIFY_TOOL_ID = "ClassifyToolName";

const QString TaxasortPlugin::TAXONOMY_DATA_ID = "taxonomy_data";
const QString TaxasortPlugin::TAXONOMY_PATH = "ngs_classification/taxonomy";
const QString TaxasortPlugin::TAXON_NODES_ITEM_ID = "nodes.dmp";
const QString TaxasortPlugin::TAXON_NAMES_ITEM_ID = "names.dmp";
const QString TaxasortPlugin::TAXON_MERGED_ITEM_ID = "merged.dmp";
const QString TaxasortPlugin::TAXON_NUCL_EST_ACCESSION_2_TAXID_ITEM_ID = "nucl_est.accession2taxid";
const QString TaxasortPlugin::TAXON_NUCL_GB_ACCESSION_2_TAXID_ITEM_ID = "nucl_gb.accession2taxid";
const QString TaxasortPlugin::TAXON_NUCL_GSS_ACCESSION_2_TAXID_ITEM_ID = "nucl_gss.accession2taxid";
const QString TaxasortPlugin::TAXON_NUCL_WGS_ACCESSION_2_TAXID_ITEM_ID = "nucl_wgs.accession2taxid";
const QString TaxasortPlugin::TAXON_PROT_ACCESSION_2_TAXID_ITEM_ID = "prot.accession2taxid.gz";
const QString TaxasortPlugin::TAXON_TAXDUMP_ITEM_ID = "taxdump.tar.gz";

const QString TaxasortPlugin::CLARK_VIRAL_DATABASE_DATA_ID = "clark_viral_database";
const QString TaxasortPlugin::CLARK_VIRAL_DATABASE_PATH = "ngs_classification/clark/viral_database";
const QString TaxasortPlugin::CLARK_VIRAL_DATABASE_ITEM_ID = "viral_database";
const QString TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID = "clark_bacterial_viral_database";
const QString TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_PATH = "ngs_classification/clark/bacterial_viral_database";
const QString TaxasortPlugin::CLARK_BACTERIAL_VIRAL_DATABASE_ITEM_ID = "bacterial_viral_database";
const QString TaxasortPlugin::METAPHLAN2_DATABASE_DATA_ID = "metaphlan2_mpa_v20_m200";
const QString TaxasortPlugin::METAPHLAN2_DATABASE_PATH = "ngs_classification/metaphlan2/mpa_v20_m200";
const QString TaxasortPlugin::METAPHLAN2_DATABASE_ITEM_ID = "mpa_v20_m200";
const QString TaxasortPlugin::MINIKRAKEN_4_GB_DATA_ID = "minikraken_4gb";
const QString TaxasortPlugin::MINIKRAKEN_4_GB_PATH = "ngs_classification/kraken/minikraken_4gb";
const QString TaxasortPlugin::MINIKRAKEN_4_GB_ITEM_ID = "minikraken_4gb";
const QString TaxasortPlugin::DIAMOND_UNIPROT_50_DATABASE_DATA_ID = "diamond_uniprot_50";
const QString TaxasortPlugin::DIAMOND_UNIPROT_50_DATABASE_PATH = "ngs_classification/diamond/uniref/uniref50.dmnd";
const QString TaxasortPlugin::DIAMOND_UNIPROT_50_DATABASE_ITEM_ID = "uniref50.dmnd";
const QString TaxasortPlugin::DIAMOND_UNIPROT_90_DATABASE_DATA_ID = "diamond_uniprot_90";
const QString TaxasortPlugin::DIAMOND_UNIPROT_90_DATABASE_PATH = "ngs_classification/diamond/uniref/uniref90.dmnd";
const QString TaxasortPlugin::DIAMOND_UNIPROT_90_DATABASE_ITEM_ID = "uniref90.dmnd";
const QString TaxasortPlugin::REFSEQ_HUMAN_DATA_ID = "refseq_human";
const QString TaxasortPlugin::REFSEQ_HUMAN_PATH = "ngs_classification/refseq/human";
const QString TaxasortPlugin::REFSEQ_BACTERIAL_DATA_ID = "refseq_bacterial";
const QString TaxasortPlugin::REFSEQ_BACTERIAL_PATH = "ngs_classification/refseq/bacterial";
const QString TaxasortPlugin::REFSEQ_VIRAL_DATA_ID = "refseq_viral";
const QString TaxasortPlugin::REFSEQ_VIRAL_PATH = "ngs_classification/refseq/viral";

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
    if (scheduler != nullptr) {
        scheduler->registerTopLevelTask(new LoadTaxonomyTreeTask());
    }
}

TaxasortPlugin::~TaxasortPlugin() {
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
    QString location = "data:" + relativePath;
    if (settings != nullptr) {
        location = settings->resolveDataPath(location);
    }
    const QString path = QFileInfo(location).absoluteFilePath();
    auto *dataPath = new ZqDataPath(id, path, description, folder ? 9 : 0);
    if (!registry->registerEntry(dataPath)) {
        delete dataPath;
        return;
    }
    coreLog.details(trPaths("Found the %1 at %2").arg(description).arg(path));
    registeredPaths << id;
}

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

void LoadTaxonomyTreeTask::run() { LocalWorkflow::TaxonomyTree::getInstance(); }

}  // namespace Zq
