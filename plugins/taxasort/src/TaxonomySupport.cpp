/*
 * Gives the workflow elements a common way to register, name, parse, count and send classification
 * results. A classifier's output is read through ReportLineReader, ids can be checked with
 * parseTaxId, and sendClassification puts the finished map on the output channel before it reports
 * to the monitor. The meta type is registered on first need, both by the data type getter and by
 * the sender, so neither has to run before the other.
 */
#include "TaxonomySupport.h"

#include <QCoreApplication>

#include <zq/Files.h>

namespace Zq {
namespace LocalWorkflow {

const QString CLASSIFICATION_SLOT_TYPE_ID = "tax-classification";
const QString PLACEHOLDER = "Select IDs...";

static QString trSupport(const char *t) { return QCoreApplication::translate("Zq::LocalWorkflow::TaxonomySupport", t); }

int TaxonomySupport::registerResultMetaType() {
    // The local static makes the registration run once, on the first call; later calls return the
    // stored id.
    static const int id = qRegisterMetaType<TaxonomyClassificationResult>("Zq::LocalWorkflow::TaxonomyClassificationResult");
    return id;
}

Descriptor TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT() {
    return Descriptor(TAXONOMY_CLASSIFICATION_SLOT_ID, trSupport("Taxonomy classification data"),
                      trSupport("Taxonomy classification data"));
}

DataTypePtr TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE() {
    DataTypeRegistry *registry = Workflow::WorkflowEnv::getDataTypeRegistry();
    if (registry == nullptr) {
        // Callers get a null pointer while there is no registry, and nothing is registered then.
        return DataTypePtr();
    }
    registerResultMetaType();
    // Each workflow environment (a new one per workbench) gets the type once.
    if (registry->getById(CLASSIFICATION_SLOT_TYPE_ID).isNull()) {
        registry->registerEntry(DataTypePtr(new DataType(Descriptor(
            CLASSIFICATION_SLOT_TYPE_ID, trSupport("Taxonomy classification data"), trSupport("Taxonomy classification data")))));
    }
    return registry->getById(CLASSIFICATION_SLOT_TYPE_ID);
}

}  // namespace LocalWorkflow

QString TaxasortUtils::getBaseFileNameWithSuffixes(const QString &sourceFileUrl, const QStringList &suffixes,
                                                   const QString &extension, bool truncate) {
    const QString base = GUrlUtils::getPairedFastqFilesBaseName(sourceFileUrl, truncate);
    QString name = base;
    for (const QString &s : suffixes) {
        name += "_" + s;
    }
    // With no base the name starts with the "_" of the first suffix, which is dropped: base "x"
    // with suffixes "a", "b" and extension "txt" gives "x_a_b.txt", an empty base gives "a_b.txt".
    if (base.isEmpty() && !name.isEmpty()) {
        name.remove(0, 1);
    }
    return name + "." + extension;
}

QString TaxasortUtils::getBaseFileNameWithPrefixes(const QString &sourceFileUrl, const QStringList &prefixes,
                                                   const QString &extension, bool truncate) {
    const QString base = GUrlUtils::getPairedFastqFilesBaseName(sourceFileUrl, truncate);
    QString name;
    for (const QString &p : prefixes) {
        name += p + "_";
    }
    name += base;
    // Here the spare "_" is at the end: prefixes "a" and "b" without a base give "a_b_", cut to
    // "a_b".
    if (base.isEmpty() && !name.isEmpty()) {
        name.chop(1);
    }
    return name + "." + extension;
}

QString TaxasortUtils::fileOperand(const QString &path) { return path.startsWith('-') ? "./" + path : path; }

int TaxasortUtils::countClassified(const LocalWorkflow::TaxonomyClassificationResult &classification) {
    int n = 0;
    for (auto it = classification.constBegin(); it != classification.constEnd(); ++it) {
        // One unsigned comparison leaves out both special ids: 0 wraps to 0xFFFFFFFF and
        // 0xFFFFFFFF becomes 0xFFFFFFFE, neither below the limit, while 1 becomes 0 and counts.
        if (quint32(it.value() - 1) < 0xFFFFFFFEu) {
            ++n;
        }
    }
    return n;
}

bool TaxasortUtils::parseTaxId(const QByteArray &text, TaxID &id) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. Leading zeros count
    // towards the length, and id stays untouched on failure.
    if (text.isEmpty() || text.size() > 10) {
        return false;
    }
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + quint64(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    id = TaxID(value);
    return true;
}

bool ReportLineReader::readLine(const char *&line, int &length) {
    while (true) {
        const int end = buffer.indexOf('\n', pos);
        // The last line may lack a line break, so at the end of the file the remaining bytes are
        // returned as a line too.
        if (end >= 0 || (eof && pos < buffer.size())) {
            const int stop = end >= 0 ? end + 1 : buffer.size();
            line = buffer.constData() + pos;
            length = stop - pos;
            pos = stop;
            return true;
        }
        if (eof) {
            return false;
        }
        // Drops the consumed lines and keeps the unfinished one at the front, so that the next
        // block continues it. This moves the buffer, which is why earlier line pointers become
        // invalid.
        buffer.remove(0, pos);
        pos = 0;
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty()) {
            eof = true;
            error = file.error() != QFileDevice::NoError;
        }
        buffer.append(block);
    }
}

void TaxasortUtils::sendClassification(LocalWorkflow::BaseWorker *worker, Workflow::CommunicationChannel *output, const QString &url,
                                       const LocalWorkflow::TaxonomyClassificationResult &result, const char *trContext) {
    LocalWorkflow::TaxonomySupport::registerResultMetaType();
    QVariantMap data;
    data[LocalWorkflow::TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT_ID] =
        QVariant::fromValue<LocalWorkflow::TaxonomyClassificationResult>(result);
    output->put(Workflow::Message(static_cast<Workflow::IntegralBus *>(output)->getBusType(), data, -1));

    Workflow::WorkflowMonitor *mon = worker->monitor();
    if (mon != nullptr) {
        // The message is already on the channel here, so a worker without a monitor still delivers
        // its result.
        mon->addOutputFile(url, worker->getActorId(), false);
        mon->addInfo(QCoreApplication::translate(trContext, "There were %1 input reads, %2 reads were classified.")
                         .arg(result.size())
                         .arg(countClassified(result)),
                     worker->getActorId(), WorkflowNotification::Zq_INFO);
    }
}

}  // namespace Zq
