// One kraken run on a read file or a read pair against one database, then the
// parse of kraken's per-read output into a read name -> taxon id map.
// The run subtask belongs to the task once added; the result is a copy.
#pragma once
#include <zq/ExternalTool.h>

#include "TaxonomySupport.h"

namespace Zq {

class KrakenClassifyTaskSettings {
public:
    QString databaseUrl;
    QString readsUrl;
    QString pairedReadsUrl;
    bool quickOperation = false;
    int minHitsNumber = 1;
    int threadsNumber = 1;
    bool preloadDatabase = true;
    bool pairedReads = false;
    QString classificationUrl;
};

class KrakenClassifyTask : public ExternalToolSupportTask {
    Q_OBJECT
public:
    explicit KrakenClassifyTask(const KrakenClassifyTaskSettings &settings);

    void prepare() override;
    void run() override;
    // After a failure or a stop: the output file (a name taken for it before
    // kraken ran) is removed, whole or partial.
    void cleanup() override;

    const QString &getClassificationUrl() const { return settings.classificationUrl; }
    const LocalWorkflow::TaxonomyClassificationResult &getClassification() const { return parsedReport; }
    QStringList getArguments() const;

private:
    void checkSettings();
    void parseReport();

    const KrakenClassifyTaskSettings settings;
    ExternalToolRunTask *classifyTask = nullptr;
    LocalWorkflow::TaxonomyClassificationResult parsedReport;
};

}  // namespace Zq
