// Workflows in plug-in tests, two ways: WorkflowHarness runs workflow texts
// in the test process (a Bench with plug-ins loaded through their entries and
// two test elements: "plain-urls", read URLs without file metadata, and
// "tax-sink", which keeps every classification it receives); runRunner and
// startRunner run the headless runner program (ZQ_RUNNER) on a workflow.
// Also the Kraken plug-in's fixture (make_kraken_data.sh), which the CLARK
// tests share: its folder and the share of rightly classified reads.
#pragma once
#include <QMap>
#include <QProcess>
#include <QStringList>

#include "PluginTestSupport.h"
#include "TaxonomySupport.h"

namespace zq_test {

// What a workflow run in the test process gave.
struct WorkflowRun {
    bool ok = false;
    QStringList errors;      // the load error or the runner's errors
    QStringList errorNotes;  // the monitor's error notifications
    QStringList infos;       // the monitor's info notifications
    QStringList outputs;     // the monitor's output files
};

class WorkflowHarness {
public:
    // A Bench on dataDir with the plug-ins that the environment variables
    // name (unset ones are skipped) and tools set to the given paths (tool id
    // -> path); ${DATA} in workflow texts stands for dataFolder, when given.
    WorkflowHarness(const QString &dataDir, const QStringList &pluginVariables, const QMap<QString, QString> &toolPaths = {},
                    const QString &dataFolder = QString());

    // Runs a workflow text in workDir; infos and outputs only of actor, when given.
    WorkflowRun run(const QString &text, const QString &workDir, const QString &actor = QString());

    // Classifications the sink received in the last run, in arrival order.
    static QList<Zq::LocalWorkflow::TaxonomyClassificationResult> received;

    Bench bench;

private:
    QString dataFolder;
};

// The run went without error and the sink received one classification;
// else a failure that gives the errors or the count.
::testing::AssertionResult gaveOneClassification(const WorkflowRun &run);

// A WorkflowHarness on the Kraken fixture's workbench data with the core,
// Kraken and (when named) ensemble plug-ins and kraken at krakenPath;
// ${DATA} is the fixture folder.
class KrakenHarness : public WorkflowHarness {
public:
    explicit KrakenHarness(const QString &krakenPath = "/usr/lib/kraken/kraken");
};

// What a run of the runner program gave.
struct RunnerResult {
    int exitCode = -1;
    QString out, err;
};

// The runner's command line and environment for one run.
struct RunnerCall {
    QStringList plugins;  // environment variables naming plug-in libraries ("TAXASORT_LIB", ...)
    QString dataDir;
    QString workDir;
    QString temp;                 // ZQ_TMP_DIR is temp/tmp; the workflow file is written here
    QMap<QString, QString> env;   // variables added or replaced; an empty value removes one
    QString folder;               // the runner's working folder (empty: the test's)
    int timeoutMs = 120000;
};

// Starts the runner with the call's plug-ins, data and working folders,
// then the given arguments (a workflow file, "--list").
void startRunner(QProcess &runner, const RunnerCall &call, const QStringList &arguments);
// Writes text to temp/run.wf (making workDir) and runs it.
RunnerResult runRunner(const RunnerCall &call, const QString &text);

// Folder made by the Kraken plug-in's fixture (genomes, reads, truth.tsv, db, workbench data).
QString krakenData();
// Share of reads named <accession>.<version>-<n> that got the taxon of their
// accession (truth.tsv); reads of other accessions are not counted.
double shareRight(const Zq::LocalWorkflow::TaxonomyClassificationResult &result, int *counted = nullptr);

}  // namespace zq_test
