// What classifier and core elements agree on: the classification result
// type, the "tax-data" slot and the "tax-classification" data type, plus the
// output-name builders and the classified-read count (TaxasortUtils).
#pragma once
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <zq/Workflow.h>

#include "TaxonomyTree.h"

namespace Zq {
namespace LocalWorkflow {

typedef QMap<QString, TaxID> TaxonomyClassificationResult;

class TaxonomySupport : public QObject {
    Q_OBJECT
public:
    static const QString TAXONOMY_CLASSIFICATION_SLOT_ID;
    static Descriptor TAXONOMY_CLASSIFICATION_SLOT();
    static DataTypePtr TAXONOMY_CLASSIFICATION_TYPE();
    // Registers the result type's meta-type name once; returns its id.
    static int registerResultMetaType();

private:
    static bool typeRegistered;
};

extern const QString CLASSIFICATION_SLOT_TYPE_ID;
extern const QString PLACEHOLDER;

}  // namespace LocalWorkflow

class TaxasortUtils {
public:
    static const QString CLASSIFICATION_SUFFIX;
    static QString getBaseFileNameWithSuffixes(const QString &sourceFileUrl, const QStringList &suffixes,
                                               const QString &extension, bool truncate);
    static QString getBaseFileNameWithPrefixes(const QString &sourceFileUrl, const QStringList &prefixes,
                                               const QString &extension, bool truncate);
    static int countClassified(const LocalWorkflow::TaxonomyClassificationResult &classification);
};

}  // namespace Zq
