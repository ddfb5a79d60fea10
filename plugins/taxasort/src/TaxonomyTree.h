// The NCBI taxonomy of the process: parent, rank and scientific name per
// taxon id, children per taxon, lineage matching. One tree per process,
// loaded once under a lock by getInstance() and read-only afterwards; it is
// never freed.
#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Zq {

typedef quint32 TaxID;

namespace LocalWorkflow {

class TaxonomyTree {
public:
    static const TaxID UNDEFINED_ID;
    static const TaxID UNCLASSIFIED_ID;
    // Largest id (exclusive) the packed table takes: parents use 24 bits.
    static const TaxID MAX_TAXON_ID;

    static TaxonomyTree *getInstance();
    // Frees the process's tree so that the next getInstance loads it again;
    // for tests, while no one holds the tree.
    static void resetInstance();
    // Fills the tree from nodes.dmp and names.dmp of the "taxonomy_data" data path.
    static TaxonomyTree *load(TaxonomyTree *tree);
    // Fills the tree from the two files (used by load).
    static TaxonomyTree *loadFiles(TaxonomyTree *tree, const QString &nodesPath, const QString &namesPath);

    QString getName(TaxID id) const;
    QString getRank(TaxID id) const;
    TaxID getParent(TaxID id) const;
    QList<TaxID> getChildren(TaxID id) const;
    int getNamesListSize() const { return nameOffsets.size(); }
    bool contains(TaxID id) const { return id < TaxID(nodes.size()); }
    bool isValid() const { return valid; }
    TaxID match(TaxID id, QSet<TaxID> filter) const;
    // Steps any walk up the tree may take (the size of the table).
    int maxDepth() const { return nodes.size(); }

    static TaxonomyTree *the_tree;

    TaxonomyTree() = default;

private:
    bool readNodes(const QString &path);
    bool readNames(const QString &path);
    void buildChildren();
    bool checkCycles();
    QString nameAt(TaxID id) const;

    QVector<quint32> nodes;         // (rank index << 24) | parent
    QByteArray nameData;            // scientific names, UTF-8, one after another
    QVector<quint32> nameOffsets;   // start of each name in nameData
    QVector<quint32> nameLengths;   // its length (0: no name)
    QStringList ranks;
    // Children in compressed rows: the children of p are childIds[childStart[p] .. childStart[p+1]).
    QVector<quint32> childStart;
    QVector<quint32> childIds;
    QVector<QPair<quint32, quint32>> childPairs;  // (parent, child) in file order, while loading
    bool valid = false;
};

}  // namespace LocalWorkflow
}  // namespace Zq
