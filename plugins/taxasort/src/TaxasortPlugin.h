// Entry of libtaxasort: the plug-in object registers the data paths of the
// taxonomy and the classifier databases, the classification elements, and
// starts loading the taxonomy. Its statics are the identifiers the other
// classification plug-ins read.
#pragma once
#include <QStringList>

#include <zq/AppContext.h>
#include <zq/Task.h>

namespace Zq {

class ExternalTool;

class TaxasortPlugin : public Plugin {
    Q_OBJECT
public:
    TaxasortPlugin();
    ~TaxasortPlugin() override;

    // Adds a plug-in's tool to registry; a tool it refuses (the id is taken)
    // is freed, and false returned.
    static bool registerTool(ExternalToolRegistry *registry, ExternalTool *tool);
    // Takes the tools of ids out of the registry, when there is one.
    static void unregisterTools(const QStringList &ids);

    static const QString PLUGIN_NAME;
    // The plug-in\'s description (the name keeps its old spelling).
    static const QString PLUGIN_DESCRIPRION;
    static const QString WORKFLOW_ELEMENTS_GROUP;
    static inline const QString WORKFLOW_CLASSIFY_TOOL_ID = "ClassifyToolName";

    static inline const QString TAXONOMY_DATA_ID = "taxonomy_data";
    static inline const QString TAXONOMY_PATH = "ngs_classification/taxonomy";
    static inline const QString TAXON_NODES_ITEM_ID = "nodes.dmp";
    static inline const QString TAXON_NAMES_ITEM_ID = "names.dmp";
    static inline const QString TAXON_MERGED_ITEM_ID = "merged.dmp";
    static inline const QString TAXON_NUCL_EST_ACCESSION_2_TAXID_ITEM_ID = "nucl_est.accession2taxid";
    static inline const QString TAXON_NUCL_GB_ACCESSION_2_TAXID_ITEM_ID = "nucl_gb.accession2taxid";
    static inline const QString TAXON_NUCL_GSS_ACCESSION_2_TAXID_ITEM_ID = "nucl_gss.accession2taxid";
    static inline const QString TAXON_NUCL_WGS_ACCESSION_2_TAXID_ITEM_ID = "nucl_wgs.accession2taxid";
    static inline const QString TAXON_PROT_ACCESSION_2_TAXID_ITEM_ID = "prot.accession2taxid.gz";
    static inline const QString TAXON_TAXDUMP_ITEM_ID = "taxdump.tar.gz";

    static inline const QString CLARK_VIRAL_DATABASE_DATA_ID = "clark_viral_database";
    static inline const QString CLARK_VIRAL_DATABASE_PATH = "ngs_classification/clark/viral_database";
    static inline const QString CLARK_VIRAL_DATABASE_ITEM_ID = "viral_database";
    static inline const QString CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID = "clark_bacterial_viral_database";
    static inline const QString CLARK_BACTERIAL_VIRAL_DATABASE_PATH = "ngs_classification/clark/bacterial_viral_database";
    static inline const QString CLARK_BACTERIAL_VIRAL_DATABASE_ITEM_ID = "bacterial_viral_database";
    static inline const QString METAPHLAN2_DATABASE_DATA_ID = "metaphlan2_mpa_v20_m200";
    static inline const QString METAPHLAN2_DATABASE_PATH = "ngs_classification/metaphlan2/mpa_v20_m200";
    static inline const QString METAPHLAN2_DATABASE_ITEM_ID = "mpa_v20_m200";
    static inline const QString MINIKRAKEN_4_GB_DATA_ID = "minikraken_4gb";
    static inline const QString MINIKRAKEN_4_GB_PATH = "ngs_classification/kraken/minikraken_4gb";
    static inline const QString MINIKRAKEN_4_GB_ITEM_ID = "minikraken_4gb";
    static inline const QString DIAMOND_UNIPROT_50_DATABASE_DATA_ID = "diamond_uniprot_50";
    static inline const QString DIAMOND_UNIPROT_50_DATABASE_PATH = "ngs_classification/diamond/uniref/uniref50.dmnd";
    static inline const QString DIAMOND_UNIPROT_50_DATABASE_ITEM_ID = "uniref50.dmnd";
    static inline const QString DIAMOND_UNIPROT_90_DATABASE_DATA_ID = "diamond_uniprot_90";
    static inline const QString DIAMOND_UNIPROT_90_DATABASE_PATH = "ngs_classification/diamond/uniref/uniref90.dmnd";
    static inline const QString DIAMOND_UNIPROT_90_DATABASE_ITEM_ID = "uniref90.dmnd";
    static inline const QString REFSEQ_HUMAN_DATA_ID = "refseq_human";
    static inline const QString REFSEQ_HUMAN_PATH = "ngs_classification/refseq/human";
    static inline const QString REFSEQ_BACTERIAL_DATA_ID = "refseq_bacterial";
    static inline const QString REFSEQ_BACTERIAL_PATH = "ngs_classification/refseq/bacterial";
    static inline const QString REFSEQ_VIRAL_DATA_ID = "refseq_viral";
    static inline const QString REFSEQ_VIRAL_PATH = "ngs_classification/refseq/viral";

    // Ids of the data paths this plug-in registered, in order.
    const QStringList &getRegisteredDataPaths() const { return registeredPaths; }

private:
    void registerData(const QString &id, const QString &relativePath, const QString &description, bool folder);
    void unregisterData(const QString &id);
    QStringList registeredPaths;
};

class LoadTaxonomyTreeTask : public Task {
    Q_OBJECT
public:
    LoadTaxonomyTreeTask();
    void run() override;
};

}  // namespace Zq

extern "C" Q_DECL_EXPORT Zq::Plugin *corvane_plugin_init();
