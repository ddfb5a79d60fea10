// The element "clark-build": its prototype (output port, attributes,
// editors), the worker factory, the taxonomy validator, the description, the
// worker, the build task that writes the genome list ".custom" and runs
// builddb.sh, and that run's log parser. init() hands the prototype and the
// factory to the workbench's registries; the run task owns its parser.
#pragma once
#include <zq/ExternalTool.h>

#include "ClassifierWorker.h"

namespace Zq {
namespace LocalWorkflow {

class ClarkBuildWorker;

class ClarkBuildWorkerFactory : public ElementFactory<ClarkBuildWorkerFactory, ClarkBuildWorker> {
public:
    static void init();

    static inline const QString ACTOR_ID = "clark-build";
    // Its own attributes; the database folder is shared.
    static inline const QString GENOMIC_LIBRARY = "genomic-library";
    static inline const QString TAXONOMY_RANK = "taxonomy-rank";
};

class ClarkBuildTask : public ExternalToolSupportTask {
    Q_OBJECT
public:
    ClarkBuildTask(const QString &databaseUrl, const QStringList &genomeUrls, int taxonomyRank, const QString &taxdataUrl);

    void prepare() override;
    QStringList getArguments() const;
    const QString &getDatabaseUrl() const { return databaseUrl; }

private:
    const QString databaseUrl;
    const QString taxdataUrl;
    const QStringList genomeUrls;
    const int taxonomyRank;
};

class ClarkBuildWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit ClarkBuildWorker(Workflow::Actor *actor);

    void init() override;
    Task *tick() override;
    void cleanup() override;

private slots:
    void sl_taskFinished(Task *task);

private:
    Workflow::CommunicationChannel *output = nullptr;
};

class ClarkBuildLogParser : public KnownErrorsLogParser {
public:
    ClarkBuildLogParser() : KnownErrorsLogParser(wellKnownErrors) {}

    static const QStringList wellKnownErrors;
};

}  // namespace LocalWorkflow
}  // namespace Zq
