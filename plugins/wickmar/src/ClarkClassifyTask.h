// One CLARK or CLARK-l run on a read file or a read pair against one
// database folder, then the parse of the comma-separated result into a read
// name -> taxon id map. ClarkLogParser turns CLARK's memory failures into
// readable errors. The run subtask belongs to the task once added.
#pragma once
#include <zq/ExternalTool.h>

#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

class ClarkClassifySettings {
public:
    QString databaseUrl;
    QString tool = TOOL_LIGHT;
    int gap = 4;
    int factor = 2;
    int minFreqTarget = 0;
    int kmerLength = 31;
    int numberOfThreads = 1;
    bool extendedOutput = false;
    bool preloadDatabase = false;
    int mode = 1;

    static inline const QString TOOL_DEFAULT = "default";
    static inline const QString TOOL_LIGHT = "light";
};

extern const QByteArray REPORT_PREFIX;
extern const QByteArray EXTENDED_REPORT_SUFFIX;

class ClarkClassifyTask : public ExternalToolSupportTask {
    Q_OBJECT
public:
    ClarkClassifyTask(const ClarkClassifySettings &settings, const QString &readsUrl, const QString &pairedReadsUrl,
                      const QString &reportUrl);

    void prepare() override;
    void run() override;
    // After a failure or a stop: the report (a name taken for it before CLARK
    // ran) is removed, whole or partial.
    void cleanup() override;

    // Adjusts reportUrl to end with ".csv" (CLARK's result name).
    QStringList getArguments();
    const TaxonomyClassificationResult &getParsedReport() const { return parsedReport; }
    const QString &getReportUrl() const { return reportUrl; }

private:
    void checkSettings();
    void parseReport();

    const ClarkClassifySettings settings;
    const QString readsUrl;
    const QString pairedReadsUrl;
    QString reportUrl;
    TaxonomyClassificationResult parsedReport;
};

class ClarkLogParser : public ExternalToolLogParser {
public:
    ClarkLogParser();
    bool isError(const QString &line) const override;
    // A text holding a key of wellKnownErrors becomes that key's message.
    void setLastError(const QString &text) override;

    static const QMap<QString, QString> wellKnownErrors;

private:
    static QMap<QString, QString> initWellKnownErrors();
};

}  // namespace LocalWorkflow
}  // namespace Zq
