// Entry of libtaxasort: the plug-in object registers the data paths of the
// taxonomy and the classifier databases, the classification elements, and
// starts loading the taxonomy. Its statics are the identifiers the other
// classification plug-ins read.
#pragma once
#include <QStringList>

#include <zq/AppContext.h>
#include <zq/Task.h>

namespace Zq {

class TaxasortPlugin : public Plugin {
    Q_OBJECT
public:
    TaxasortPlugin();
    ~TaxasortPlugin() override;

    static const QString PLUGIN_NAME;
    // The plug-in\'s description (the name keeps its old spelling).
    static const QString PLUGIN_DESCRIPRION;
    static const QString WORKFLOW_ELEMENTS_GROUP;
    static const QString WORKFLOW_CLASSIFY_TOOL_ID;

    static const QString TAXONOMY_DATA_ID;
    static const QString TAXONOMY_PATH;
    static const QString TAXON_NODES_ITEM_ID;
    static const QString TAXON_NAMES_ITEM_ID;
    static const QString TAXON_MERGED_ITEM_ID;
    static const QString TAXON_NUCL_EST_ACCESSION_2_TAXID_ITEM_ID;
    static const QString TAXON_NUCL_GB_ACCESSION_2_TAXID_ITEM_ID;
    static const QString TAXON_NUCL_GSS_ACCESSION_2_TAXID_ITEM_ID;
    static const QString TAXON_NUCL_WGS_ACCESSION_2_TAXID_ITEM_ID;
    static const QString TAXON_PROT_ACCESSION_2_TAXID_ITEM_ID;
    static const QString TAXON_TAXDUMP_ITEM_ID;

    static const QString CLARK_VIRAL_DATABASE_DATA_ID;
    static const QString CLARK_VIRAL_DATABASE_PATH;
    static const QString CLARK_VIRAL_DATABASE_ITEM_ID;
    static const QString CLARK_BACTERIAL_VIRAL_DATABASE_DATA_ID;
    static const QString CLARK_BACTERIAL_VIRAL_DATABASE_PATH;
    static const QString CLARK_BACTERIAL_VIRAL_DATABASE_ITEM_ID;
    static const QString METAPHLAN2_DATABASE_DATA_ID;
    static const QString METAPHLAN2_DATABASE_PATH;
    static const QString METAPHLAN2_DATABASE_ITEM_ID;
    static const QString MINIKRAKEN_4_GB_DATA_ID;
    static const QString MINIKRAKEN_4_GB_PATH;
    static const QString MINIKRAKEN_4_GB_ITEM_ID;
    static const QString DIAMOND_UNIPROT_50_DATABASE_DATA_ID;
    static const QString DIAMOND_UNIPROT_50_DATABASE_PATH;
    static const QString DIAMOND_UNIPROT_50_DATABASE_ITEM_ID;
    static const QString DIAMOND_UNIPROT_90_DATABASE_DATA_ID;
    static const QString DIAMOND_UNIPROT_90_DATABASE_PATH;
    static const QString DIAMOND_UNIPROT_90_DATABASE_ITEM_ID;
    static const QString REFSEQ_HUMAN_DATA_ID;
    static const QString REFSEQ_HUMAN_PATH;
    static const QString REFSEQ_BACTERIAL_DATA_ID;
    static const QString REFSEQ_BACTERIAL_PATH;
    static const QString REFSEQ_VIRAL_DATA_ID;
    static const QString REFSEQ_VIRAL_PATH;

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
