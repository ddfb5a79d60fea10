// Building a Kraken database from genome files ("build": the taxonomy is
// copied and linked in, then kraken-build adds each genome, builds and
// cleans) or writing a smaller copy of one ("shrink"), as one sequence of
// kraken-build runs. The sequence subtask owns its steps; the task owns its
// settings copy and, through its base, the log listeners.
#pragma once
#include <QPointer>

#include <zq/ExternalTool.h>

namespace Zq {

class KrakenBuildTaskSettings {
public:
    QString mode = BUILD;
    QString inputDatabaseUrl;
    QString newDatabaseUrl;
    QStringList genomeUrls;
    int numberOfKmers = 0;
    int kMerLength = 31;
    int minimizerLength = 15;
    int maximumDatabaseSize = 0;  // Mb; 0: no limit
    int shrinkBlockOffset = 1;
    bool clean = true;
    bool workOnDisk = false;
    int jellyfishHashSize = 0;  // 0: not given
    int threadsNumber = 1;

    static inline const QString BUILD = "build";
    static inline const QString SHRINK = "shrink";
};

class KrakenBuildTask : public ExternalToolSupportTask {
    Q_OBJECT
public:
    explicit KrakenBuildTask(const KrakenBuildTaskSettings &settings);

    void prepare() override;
    // A failed task writes the output of its failed run to the log.
    ReportResult report() override;

    const QString &getResultDatabaseUrl() const { return settings.newDatabaseUrl; }
    const KrakenBuildTaskSettings &getSettings() const { return settings; }

    QStringList getAddToLibraryArguments(const QString &genomeUrl) const;
    QStringList getBuildArguments() const;
    QStringList getCleanArguments() const;
    QStringList getShrinkArguments() const;

private:
    void checkSettings();
    void checkTaxonomy();
    QList<Task *> prepareTaxonomyData();
    ExternalToolRunTask *runStep(const QStringList &arguments, int listener);

    const KrakenBuildTaskSettings settings;
    // Each kraken-build run and the index of its listener.
    QList<QPair<QPointer<ExternalToolRunTask>, int>> runSteps;
};

}  // namespace Zq
