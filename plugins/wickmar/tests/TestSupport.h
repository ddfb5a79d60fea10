// Shared pieces of the CLARK plug-in tests: fixture paths, a CLARK database
// made by the builddb.sh stand-in from the Kraken fixture's genomes, the
// share of rightly classified reads, and a run of the headless runner.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <ostream>

#include "TaxonomySupport.h"
#include "WorkflowHarness.h"

namespace wickmar_test {

inline QString standIn(const QString &name) { return QString(WICKMAR_TEST_DATA) + "/stand-in/" + name; }
using zq_test::krakenData;
using zq_test::readAll;
using zq_test::RunnerResult;
using zq_test::shareRight;
using zq_test::writeFile;

// A CLARK database in dir of the three genomes the Kraken database holds;
// false when the build script failed.
inline bool makeClarkDatabase(const QString &dir) {
    const QString genomes = krakenData() + "/genomes/";
    if (!writeFile(dir + "/.custom", (genomes + "lambda.fa\n" + genomes + "herpes.fa\n" + genomes + "human1.fa").toUtf8())) {
        return false;
    }
    QProcess build;
    build.start(standIn("builddb.sh"), {dir, krakenData() + "/db/taxonomy", "custom", "0"});
    return build.waitForFinished(60000) && build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0;
}

// Reads a CLARK result file into a map (plain layout).
inline Zq::LocalWorkflow::TaxonomyClassificationResult readResult(const QString &path) {
    Zq::LocalWorkflow::TaxonomyClassificationResult r;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        if (f.size() == 3) {
            r[QString::fromUtf8(f[0])] = f[2] == "NA" ? 0 : f[2].toUInt();
        }
    }
    return r;
}

// Runs the runner on a workflow text with the given plug-in libraries (names
// of environment variables) and data folder, the CLARK stand-ins first on
// PATH; extraEnv adds or replaces variables.
inline RunnerResult runWorkflowIn(const QString &text, const QString &dataDir, const QString &temp, const QString &work,
                                  const QStringList &libs, const QMap<QString, QString> &extraEnv = {}) {
    zq_test::RunnerCall call;
    call.plugins = libs;
    call.dataDir = dataDir;
    call.workDir = work;
    call.temp = temp;
    call.env = extraEnv;
    call.env["PATH"] = QString(WICKMAR_TEST_DATA) + "/stand-in:" + qEnvironmentVariable("PATH");
    call.timeoutMs = 180000;
    return zq_test::runRunner(call, text);
}

// The same with the Kraken fixture's workbench data folder.
inline RunnerResult runWorkflow(const QString &text, const QString &temp, const QString &work, const QStringList &libs,
                                const QMap<QString, QString> &extraEnv = {}) {
    return runWorkflowIn(text, krakenData() + "/workbench", temp, work, libs, extraEnv);
}

}  // namespace wickmar_test
