// What classifier and core elements agree on: the classification result
// type, the "tax-data" slot and the "tax-classification" data type, plus the
// output-name builders, the classified-read count and the sending of a
// classifier's result (TaxasortUtils).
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
    // A classifier worker's result: put on output as a "tax-data" message, then
    // url and the read counts reported to the worker's monitor (the message
    // translated in the worker's context trContext).
    static void sendClassification(LocalWorkflow::BaseWorker *worker, Workflow::CommunicationChannel *output, const QString &url,
                                   const LocalWorkflow::TaxonomyClassificationResult &result, const char *trContext);
};

}  // namespace Zq
