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

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace wickmar_test {

inline QString standIn(const QString &name) { return QString(WICKMAR_TEST_DATA) + "/stand-in/" + name; }
// Folder made by the Kraken plug-in's fixture (genomes, reads, truth.tsv, workbench data).
inline QString krakenData() { return qEnvironmentVariable("KELVRIN_KRAKEN_DATA"); }

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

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

// Share of reads named <accession>.<version>-<n> that got the taxon of their
// accession (truth.tsv); reads of other accessions are not counted.
inline double shareRight(const Zq::LocalWorkflow::TaxonomyClassificationResult &result, int *counted = nullptr) {
    QMap<QString, uint> truth;
    for (const QByteArray &line : readAll(krakenData() + "/truth.tsv").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 2) {
            truth[QString::fromUtf8(f[0])] = f[1].toUInt();
        }
    }
    int n = 0, right = 0;
    for (auto it = result.begin(); it != result.end(); ++it) {
        const QString accession = it.key().section('.', 0, 0);
        if (truth.contains(accession)) {
            ++n;
            right += truth.value(accession) == it.value() ? 1 : 0;
        }
    }
    if (counted != nullptr) {
        *counted = n;
    }
    return n == 0 ? 0.0 : double(right) / n;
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

struct RunnerResult {
    int exitCode = -1;
    QString out, err;
};

// Runs the runner on a workflow text with the given plug-in libraries (names
// of environment variables) and data folder, the CLARK stand-ins first on
// PATH; extraEnv adds or replaces variables.
inline RunnerResult runWorkflowIn(const QString &text, const QString &dataDir, const QString &temp, const QString &work,
                                  const QStringList &libs, const QMap<QString, QString> &extraEnv = {}) {
    RunnerResult r;
    const QString workflow = temp + "/run.wf";
    if (!writeFile(workflow, text.toUtf8()) || !QDir().mkpath(work)) {
        return r;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_TMP_DIR", temp + "/tmp");
    env.insert("PATH", QString(WICKMAR_TEST_DATA) + "/stand-in:" + env.value("PATH"));
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it) {
        env.insert(it.key(), it.value());
    }
    QStringList args;
    for (const QString &lib : libs) {
        args << "--plugin" << qEnvironmentVariable(lib.toLatin1().constData());
    }
    args << "--data-dir" << dataDir << "--work-dir" << work << workflow;
    QProcess runner;
    runner.setProcessEnvironment(env);
    runner.start(qEnvironmentVariable("ZQ_RUNNER"), args);
    if (runner.waitForFinished(180000)) {
        r.exitCode = runner.exitCode();
    }
    r.out = QString::fromUtf8(runner.readAllStandardOutput());
    r.err = QString::fromUtf8(runner.readAllStandardError());
    return r;
}

// The same with the Kraken fixture's workbench data folder.
inline RunnerResult runWorkflow(const QString &text, const QString &temp, const QString &work, const QStringList &libs,
                                const QMap<QString, QString> &extraEnv = {}) {
    return runWorkflowIn(text, krakenData() + "/workbench", temp, work, libs, extraEnv);
}

}  // namespace wickmar_test
