/*
 * Turns one kraken run into a map of read names to taxon ids. The constructor checks the settings,
 * prepare() adds kraken as a subtask with the arguments from getArguments(), and run() parses the
 * file that kraken wrote, so it needs the subtask to have ended. The settings are const, which
 * keeps the output path the same for the command line, the parser and cleanup(). Problems go
 * through setError().
 */
#include "KrakenClassifyTask.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <utility>
#include <vector>

#include <zq/AppContext.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "Kelvrin.h"
#include "KrakenClassifyLogParser.h"

namespace Zq {

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::KrakenClassifyTask", text); }

}  // namespace

KrakenClassifyTask::KrakenClassifyTask(const KrakenClassifyTaskSettings &settings)
    : ExternalToolSupportTask(trTask("Classify reads with Kraken"), TaskFlags(0x2400)), settings(settings) {
    static GReportableCounter counter("KrakenClassifyTask", "");
    counter.increment();
    checkSettings();
}

// Reports just the first empty path it meets. The mate's path counts only in paired mode, so
// single reads may leave it empty.
void KrakenClassifyTask::checkSettings() {
    if (settings.readsUrl.isEmpty()) {
        setError("Reads URL is empty");
    } else if (settings.databaseUrl.isEmpty()) {
        setError("Kraken database URL is empty");
    } else if (settings.classificationUrl.isEmpty()) {
        setError("Kraken classification URL is empty");
    } else if (settings.pairedReads && settings.pairedReadsUrl.isEmpty()) {
        setError("Paired reads URL is empty");
    }
}

void KrakenClassifyTask::prepare() {
    classifyTask = new ExternalToolRunTask(Kelvrin::CLASSIFY_TOOL_ID, getArguments(), new KrakenClassifyLogParser(), QString(),
                                           QStringList(), QString(), false);
    setListenerForTask(classifyTask, 0);
    addSubTask(classifyTask);
}

void KrakenClassifyTask::run() { parseReport(); }

void KrakenClassifyTask::cleanup() {
    // An error set by parseReport() counts too, so a file that kraken finished but that could not
    // be parsed is removed as well.
    if (isCoR()) {
        FileAndDirectoryUtils::removeOwnFile(settings.classificationUrl);
    }
}

QStringList KrakenClassifyTask::getArguments() const {
    QStringList arguments;
    arguments << "--db" << settings.databaseUrl;
    arguments << "--threads" << QString::number(settings.threadsNumber);
    // minHitsNumber reaches kraken only together with --quick; otherwise its value has no effect.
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
    arguments << TaxasortUtils::fileOperand(settings.readsUrl);
    if (settings.pairedReads) {
        arguments << TaxasortUtils::fileOperand(settings.pairedReadsUrl);
    }
    return arguments;
}

void KrakenClassifyTask::parseReport() {
    QFile file(settings.classificationUrl);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(trTask("Cannot open classification report: %1").arg(settings.classificationUrl));
        return;
    }
    // Read once before the loop, so that with tracing off no message text is built per read.
    const bool traceOn = LogServer::minLevel() <= LogLevel_TRACE;
    auto setBroken = [this]() { setError(trTask("Broken Kraken report : %1").arg(settings.classificationUrl)); };
    // Read in file order, then sort once: far cheaper than a map insert per line.
    std::vector<std::pair<QString, quint32>> entries;
    ReportLineReader reader(file);
    const char *data = nullptr;
    int length = 0;
    while (true) {
        if (!reader.readLine(data, length)) {
            // readLine() returns false both at the end and on a failure; without this test a
            // report cut short by a read error would pass as complete.
            if (reader.failed()) {
                setBroken();
            }
            break;
        }
        if (length < 2 || (data[0] != 'C' && data[0] != 'U') || data[1] != '\t') {
            setBroken();
            break;
        }
        // Five fields at least: the first four tabs.
        int tabs[4];
        int found = 0;
        for (int i = 0; i < length && found < 4; ++i) {
            if (data[i] == '\t') {
                tabs[found++] = i;
            }
        }
        if (found < 4) {
            setBroken();
            break;
        }
        // With the fields C, r1, 562 and 100 the tabs sit at 1, 4, 8 and 12: the name starts at
        // byte 2 with length 4 - 1 - 1 = 2, the id at byte 5 with length 8 - 4 - 1 = 3.
        const char *nameStart = data + tabs[0] + 1;
        const int nameLength = int(qstrnlen(nameStart, uint(tabs[1] - tabs[0] - 1)));  // up to a zero byte
        // Points into data without a copy, so it must be used before the next readLine().
        const QByteArray idText = QByteArray::fromRawData(data + tabs[1] + 1, tabs[2] - tabs[1] - 1);
        QString name = QString::fromUtf8(nameStart, nameLength);
        if (traceOn) {
            algoLog.trace(QString("Found Kraken classification: %1=%2").arg(name, QString::fromUtf8(idText)));
        }
        quint32 taxId = 0;
        if (!TaxasortUtils::parseTaxId(idText, taxId)) {
            setBroken();
            break;
        }
        entries.emplace_back(std::move(name), taxId);
    }
    file.close();

    // Stable: of several lines for one name the first in the file stays.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::pair<QString, quint32> &a, const std::pair<QString, quint32> &b) { return a.first < b.first; });
    // Equal names are neighbours after the sort. Lines r1=5, r1=9 and r2=7 give r1=5 and r2=7 with
    // one message.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i - 1].first == entries[i].first) {
            algoLog.info(
                trTask("Duplicate sequence name '%1' have been detected in the classification output.").arg(entries[i].first));
        } else {
            // Names arrive in ascending order, so the end is the right hint and the insert needs
            // no search.
            parsedReport.insert(parsedReport.cend(), entries[i].first, entries[i].second);
        }
    }
}

}  // namespace Zq
