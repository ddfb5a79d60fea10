/*
 * Runs CLARK on a reads file or a pair of them and turns its CSV report into a map from sequence
 * name to taxon id. The constructor checks the settings, prepare() chooses the variant and adds
 * the tool run as a subtask, and run() parses the report that the tool wrote. getArguments() does
 * more than build the command line: it rewrites reportUrl to the absolute path that parseReport()
 * and cleanup() use, so it has to come before them. The log parser replaces known crash texts with
 * messages about memory.
 */
#include "ClarkClassifyTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <zq/AppContext.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "Wickmar.h"

namespace Zq {
namespace LocalWorkflow {

const QByteArray REPORT_PREFIX = "Object_ID,";
// The first assignment is the fifth column from the end. parseReport() counts from the end, so the
// number of columns between the name and Length does not matter.
const QByteArray EXTENDED_REPORT_SUFFIX = ",Length,Gamma,1st_assignment,score1,2nd_assignment,score2,confidence";

namespace {

QString trTask(const char *text) { return QCoreApplication::translate("Zq::LocalWorkflow::ClarkClassifyTask", text); }

// CLARK runs inside its database folder: a relative path would name another file there.
QString absolute(const QString &path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); }

// The bytes of a field up to its first zero byte.
QString fieldText(const QByteArray &field) { return QString::fromLatin1(field.constData(), int(qstrnlen(field.constData(), uint(field.size())))); }

}  // namespace

ClarkClassifyTask::ClarkClassifyTask(const ClarkClassifySettings &settings, const QString &readsUrl,
                                     const QString &pairedReadsUrl, const QString &reportUrl)
    : ExternalToolSupportTask(trTask("Classify reads with Clark"), TaskFlags(0x2400)),
      settings(settings),
      readsUrl(readsUrl),
      pairedReadsUrl(pairedReadsUrl),
      reportUrl(reportUrl) {
    static GReportableCounter counter("ClarkClassifyTask", "", 1);
    counter.increment();
    checkSettings();
}

void ClarkClassifyTask::checkSettings() {
    if (readsUrl.isEmpty()) {
        setError("Reads URL is empty");
    } else if (reportUrl.isEmpty()) {
        setError("Classification report URL is empty");
    } else if (settings.databaseUrl.isEmpty()) {
        setError("Clark database URL is empty");
    }
}

void ClarkClassifyTask::prepare() {
    // Starts as the light variant and is switched for the default one. The comparison ignores
    // case, and any other name ends here before a run task exists.
    QString toolId = Wickmar::ET_CLARK_L_ID;
    if (settings.tool.compare(ClarkClassifySettings::TOOL_DEFAULT, Qt::CaseInsensitive) == 0) {
        toolId = Wickmar::ET_CLARK_ID;
    } else if (settings.tool.compare(ClarkClassifySettings::TOOL_LIGHT, Qt::CaseInsensitive) != 0) {
        setError(trTask("Unsupported CLARK variant. Only default and light variants are supported."));
        return;
    }
    const QStringList arguments = getArguments();
    auto *runTask = new ExternalToolRunTask(toolId, arguments, new ClarkLogParser(), absolute(settings.databaseUrl), QStringList(),
                                            QString(), false);
    // Nothing owns the run task before addSubTask(), so it has to be deleted on this way out.
    if (isCoR()) {
        delete runTask;
        return;
    }
    setListenerForTask(runTask, 0);
    addSubTask(runTask);
}

QStringList ClarkClassifyTask::getArguments() {
    QStringList arguments;
    const QString databaseUrl = absolute(settings.databaseUrl);
    arguments << "-D" << databaseUrl;
    arguments << "-T" << databaseUrl + "/targets.txt";
    // The tool gets the report name without its extension, while parsing needs the full file name.
    // In folder /w, "out/r" becomes "/w/out/r.csv" and -R gets "/w/out/r"; "a.b.csv" gives "a.b",
    // since only the last suffix is cut. The test is case-sensitive, so "r.CSV" becomes
    // "r.CSV.csv". A second call leaves the path as it is.
    if (!reportUrl.endsWith(".csv")) {
        reportUrl += ".csv";
    }
    reportUrl = absolute(reportUrl);
    const QFileInfo report(reportUrl);
    arguments << "-R" << report.path() + "/" + report.completeBaseName();
    if (!pairedReadsUrl.isEmpty()) {
        arguments << "-P" << absolute(readsUrl) << absolute(pairedReadsUrl);
    } else {
        arguments << "-O" << absolute(readsUrl);
    }
    // The k-mer length and sampling factor are passed only to the default variant, the gap only to
    // the light one; the options after this block go to both.
    if (settings.tool.compare(ClarkClassifySettings::TOOL_DEFAULT, Qt::CaseInsensitive) == 0) {
        arguments << "-s" << QString::number(settings.factor);
        arguments << "-k" << QString::number(settings.kmerLength);
    } else if (settings.tool.compare(ClarkClassifySettings::TOOL_LIGHT, Qt::CaseInsensitive) == 0) {
        arguments << "-g" << QString::number(settings.gap);
    }
    arguments << "-t" << QString::number(settings.minFreqTarget);
    arguments << "-m" << QString::number(settings.mode);
    arguments << "-n" << QString::number(settings.numberOfThreads);
    if (settings.preloadDatabase) {
        arguments << "--ldm";
    }
    if (settings.extendedOutput) {
        arguments << "--extended";
    }
    return arguments;
}

void ClarkClassifyTask::run() { parseReport(); }

void ClarkClassifyTask::cleanup() {
    // Otherwise the report stays on disk beside the parsed result.
    if (isCoR()) {
        FileAndDirectoryUtils::removeOwnFile(reportUrl);
    }
}

void ClarkClassifyTask::parseReport() {
    QFile file(reportUrl);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(trTask("Cannot open classification report: %1").arg(reportUrl));
        return;
    }
    ReportLineReader reader(file);
    const char *data = nullptr;
    int length = 0;
    // An empty or unreadable file gives an empty header, which the prefix check below reports as
    // an unknown format.
    const QByteArray header = reader.readLine(data, length) ? QByteArray(data, length).trimmed() : QByteArray();
    const bool extended = header.endsWith(EXTENDED_REPORT_SUFFIX);
    if (!header.startsWith(REPORT_PREFIX)) {
        setError(trTask("Failed to recognize CLARK report format: %1").arg(fieldText(header)));
        return;
    }
    // Asked once, so that no trace text is built for each record of a large report when tracing is
    // off.
    const bool traceOn = LogServer::minLevel() <= LogLevel_TRACE;
    auto setBroken = [this]() { setError(trTask("Broken CLARK report: %1").arg(reportUrl)); };
    while (reader.readLine(data, length)) {
        // fromRawData() does not copy: the line is a view of the reader's data and is used only
        // until the next readLine(). What is kept is converted to a QString and a TaxID within
        // this pass.
        const QByteArray line = QByteArray::fromRawData(data, length).trimmed();
        if (line.isEmpty()) {
            break;  // a blank line ends the records
        }
        const QList<QByteArray> fields = line.split(',');
        const int n = fields.size();
        // A plain record has exactly three fields with the taxon last: "r1,100,562" gives 562. An
        // extended one with nine fields, "r1,0,100,0.5,562,20,NA,0,1", gives index 9 - 5 = 4,
        // again 562. At least six are required so that the index never falls on the name.
        if (extended ? n < 6 : n != 3) {
            setBroken();
            return;
        }
        const QByteArray &taxon = fields[extended ? n - 5 : 2];
        const QString name = fieldText(fields[0]);
        if (traceOn) {
            algoLog.trace(QString("Found CLARK classification: %1=%2").arg(name, QString::fromLatin1(taxon)));
        }
        TaxID taxId = TaxonomyTree::UNCLASSIFIED_ID;
        // "NA" keeps the unclassified id set above; any other text must parse as a taxon id, or
        // the whole report is refused.
        if (taxon != "NA" && !TaxasortUtils::parseTaxId(taxon, taxId)) {
            setBroken();
            return;
        }
        // The first record of a name wins; a later one is only logged and does not change the
        // result.
        if (parsedReport.contains(name)) {
            algoLog.info(trTask("Duplicate sequence name '%1' have been detected in the classification output.").arg(name));
        } else {
            parsedReport.insert(name, taxId);
        }
    }
    // The loop ends in the same way at the end of the file and on a read error, so the reader must
    // be asked which it was. Records read before the error stay in the map, but the task carries
    // an error.
    if (reader.failed()) {
        setBroken();
    }
}

// ---- ClarkLogParser ----

const QMap<QString, QString> ClarkLogParser::wellKnownErrors = ClarkLogParser::initWellKnownErrors();

ClarkLogParser::ClarkLogParser() = default;

bool ClarkLogParser::isError(const QString &line) const {
    for (auto it = wellKnownErrors.constBegin(); it != wellKnownErrors.constEnd(); ++it) {
        if (line.contains(it.key(), Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

// Text that matches no key is passed on unchanged. The search does not stop at the first match,
// and QMap iterates in key order, so if a text holds both keys, the message for "std::bad_alloc"
// replaces the one for "Process crashed".
void ClarkLogParser::setLastError(const QString &text) {
    QString error = text;
    for (auto it = wellKnownErrors.constBegin(); it != wellKnownErrors.constEnd(); ++it) {
        if (text.contains(it.key(), Qt::CaseSensitive)) {
            error = it.value();
        }
    }
    ExternalToolLogParser::setLastError(error);
}

QMap<QString, QString> ClarkLogParser::initWellKnownErrors() {
    QMap<QString, QString> errors;
    errors["Process crashed"] = QCoreApplication::translate(
        "ClarkLogParser",
        "CLARK process crashed. It might happened because there is not enough memory (RAM) to complete the CLARK execution.");
    errors["std::bad_alloc"] = QCoreApplication::translate("ClarkLogParser", "There is not enough memory (RAM) to execute CLARK.");
    return errors;
}

}  // namespace LocalWorkflow
}  // namespace Zq
