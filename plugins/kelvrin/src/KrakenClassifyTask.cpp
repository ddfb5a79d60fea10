#include "KrakenClassifyTask.h"

#include <QCoreApplication>
#include <QFile>

#include <zq/AppContext.h>
#include <zq/Log.h>

#include "Kelvrin.h"
#include "KrakenClassifyLogParser.h"

namespace Zq {

const QString KrakenClassifyTaskSettings::SINGLE_END = "single-end";
const QString KrakenClassifyTaskSettings::PAIRED_END = "paired-end";

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::KrakenClassifyTask", text); }

// Strict unsigned decimal in 32 bits: digits only, no sign, no blanks.
bool parseTaxId(const QByteArray &text, quint32 &id) {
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
    id = quint32(value);
    return true;
}

}  // namespace

KrakenClassifyTask::KrakenClassifyTask(const KrakenClassifyTaskSettings &settings)
    : ExternalToolSupportTask(trTask("Classify reads with Kraken"), TaskFlags(0x2400)), settings(settings) {
    static GReportableCounter counter("KrakenClassifyTask", "");
    counter.increment();
    checkSettings();
}

void KrakenClassifyTask::checkSettings() {
    if (settings.readsUrl.isEmpty()) {
        setError("Reads URL is empty");
    } else if (settings.databaseUrl.isEmpty()) {
        setError("Kraken database URL is empty");
    } else if (settings.classificationUrl.isEmpty()) {
        setError("Kraken classification URL is empty");
    }
}

void KrakenClassifyTask::prepare() {
    classifyTask = new ExternalToolRunTask(Kelvrin::CLASSIFY_TOOL_ID, getArguments(), new KrakenClassifyLogParser(), QString(),
                                           QStringList(), QString(), false);
    setListenerForTask(classifyTask, 0);
    addSubTask(classifyTask);
}

void KrakenClassifyTask::run() { parseReport(); }

QStringList KrakenClassifyTask::getArguments() const {
    QStringList arguments;
    arguments << "--db" << settings.databaseUrl;
    arguments << "--threads" << QString::number(settings.threadsNumber);
    if (settings.quickOperation) {
        arguments << "--quick";
        arguments << "--min-hits" << QString::number(settings.minHitsNumber);
    }
    arguments << "--output" << settings.classificationUrl;
    if (settings.preloadDatabase) {
        arguments << "--preload";
    }
    if (settings.pairedReads) {
        arguments << "--paired";
        arguments << "--check-names";
    }
    arguments << settings.readsUrl;
    if (settings.pairedReads) {
        arguments << settings.pairedReadsUrl;
    }
    return arguments;
}

void KrakenClassifyTask::parseReport() {
    QFile file(settings.classificationUrl);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(trTask("Cannot open classification report: %1").arg(settings.classificationUrl));
        return;
    }
    const bool traceOn = LogServer::minLevel() <= LogLevel_TRACE;
    while (true) {
        const QByteArray line = file.readLine();
        if (line.isEmpty()) {
            if (!file.atEnd()) {  // a read error, not the end of the file
                setError(trTask("Broken Kraken report : %1").arg(settings.classificationUrl));
            }
            break;
        }
        if (!line.startsWith("C\t") && !line.startsWith("U\t")) {
            setError(trTask("Broken Kraken report : %1").arg(settings.classificationUrl));
            break;
        }
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 5) {
            setError(trTask("Broken Kraken report : %1").arg(settings.classificationUrl));
            break;
        }
        const QString name = QString::fromUtf8(fields[1].constData());
        if (traceOn) {
            algoLog.trace(QString("Found Kraken classification: %1=%2").arg(name, QString::fromUtf8(fields[2])));
        }
        quint32 taxId = 0;
        if (!parseTaxId(fields[2], taxId)) {
            setError(trTask("Broken Kraken report : %1").arg(settings.classificationUrl));
            break;
        }
        auto it = parsedReport.find(name);
        if (it != parsedReport.end()) {
            algoLog.info(trTask("Duplicate sequence name '%1' have been detected in the classification output.").arg(name));
        } else {
            parsedReport.insert(name, taxId);
        }
    }
    file.close();
}

}  // namespace Zq
