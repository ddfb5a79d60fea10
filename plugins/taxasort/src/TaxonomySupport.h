// What classifier and core elements agree on: the classification result
// type, the "tax-data" slot and the "tax-classification" data type, plus the
// output-name builders, the classified-read count, the taxon id parse and
// the sending of a classifier's result (TaxasortUtils), and the line reader
// of classifier output files.
#pragma once
#include <QFile>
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
    static inline const QString TAXONOMY_CLASSIFICATION_SLOT_ID = "tax-data";
    static Descriptor TAXONOMY_CLASSIFICATION_SLOT();
    static DataTypePtr TAXONOMY_CLASSIFICATION_TYPE();
    // Registers the result type's meta-type name once; returns its id.
    static int registerResultMetaType();
};

extern const QString CLASSIFICATION_SLOT_TYPE_ID;
extern const QString PLACEHOLDER;

}  // namespace LocalWorkflow

class TaxasortUtils {
public:
    static inline const QString CLASSIFICATION_SUFFIX = "classification";
    static QString getBaseFileNameWithSuffixes(const QString &sourceFileUrl, const QStringList &suffixes,
                                               const QString &extension, bool truncate);
    static QString getBaseFileNameWithPrefixes(const QString &sourceFileUrl, const QStringList &prefixes,
                                               const QString &extension, bool truncate);
    static int countClassified(const LocalWorkflow::TaxonomyClassificationResult &classification);
    // A path given to an outside program that it cannot take for an option:
    // one that starts with '-' gets "./" in front.
    static QString fileOperand(const QString &path);
    // A taxon id as strict unsigned decimal in 32 bits: digits only, no sign, no blanks.
    static bool parseTaxId(const QByteArray &text, TaxID &id);
    // A classifier worker's result: put on output as a "tax-data" message, then
    // url and the read counts reported to the worker's monitor (the message
    // translated in the worker's context trContext).
    static void sendClassification(LocalWorkflow::BaseWorker *worker, Workflow::CommunicationChannel *output, const QString &url,
                                   const LocalWorkflow::TaxonomyClassificationResult &result, const char *trContext);
};

// Lines of a classifier's output file, each with its line break, read in
// large blocks. A line stays valid until the next call.
class ReportLineReader {
public:
    explicit ReportLineReader(QFile &file) : file(file) {}
    // False at the end of the file or on a read error (then failed() is true).
    bool readLine(const char *&line, int &length);
    bool failed() const { return error; }

private:
    static const qint64 kBlock = 1 << 20;
    QFile &file;
    QByteArray buffer;
    int pos = 0;
    bool eof = false;
    bool error = false;
};

}  // namespace Zq
