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

extern const QString OUTPUT_PORT;
extern const QString DB_URL;
extern const QString GENOMIC_LIBRARY;
extern const QString TAXONOMY_RANK;

class ClarkBuildWorkerFactory : public ClassifierWorkerFactory {
public:
    ClarkBuildWorkerFactory();
    Workflow::Worker *createWorker(Workflow::Actor *actor) override;

    static void init();
    static void cleanup();

    static const QString ACTOR_ID;
};

class ClarkBuildValidator : public Workflow::ActorValidator {
public:
    bool validate(const Workflow::Actor *actor, NotificationsList &notifications,
                  const QMap<QString, QString> &options) const override;

private:
    bool validateTaxonomy(const Workflow::Actor *actor, NotificationsList &notifications) const;
};

class ClarkBuildPrompter : public PrompterBase<ClarkBuildPrompter> {
    Q_OBJECT
public:
    explicit ClarkBuildPrompter(Workflow::Actor *actor = nullptr);

protected:
    QString composeRichDoc() override;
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

class ClarkBuildLogParser : public ExternalToolLogParser {
public:
    ClarkBuildLogParser();
    bool isError(const QString &line) const override;

    static const QStringList wellKnownErrors;
};

}  // namespace LocalWorkflow
}  // namespace Zq
