// End-to-end harness: a workbench in the test process with libtaxasort and
// libkelvrin loaded through their entries, the real kraken as TLKIT_KRAKEN,
// and two test elements: "plain-urls" (read URLs without file metadata) and
// "tax-sink" (keeps every classification it receives). The ensemble
// classifier plug-in is loaded too when BALLOTIN_LIB names it. The file
// storage and temporary folders of the workbench are the harness's own.
#pragma once
#include <QTemporaryDir>
#include <memory>

#include <zq/AppContext.h>
#include <zq/WorkflowRunner.h>

#include "TaxonomySupport.h"

namespace kelvrin_test {

// Folder made by make_kraken_data.sh (the CTest fixture).
QString krakenData();

class Harness {
public:
    // dataDir: the workbench data folder (taxonomy); krakenPath: the kraken script.
    explicit Harness(const QString &krakenPath = "/usr/lib/kraken/kraken");
    ~Harness();

    struct Result {
        bool ok = false;
        QStringList errors;
        QStringList infos;     // monitor notifications of type info
        QStringList outputs;   // monitor output files
    };
    // Runs a workflow text in workDir; ${DATA} in the text is the fixture folder.
    Result run(const QString &text, const QString &workDir);

    // Classifications the sink received in the last run, in arrival order.
    static QList<Zq::LocalWorkflow::TaxonomyClassificationResult> received;

private:
    QTemporaryDir storage;
    std::unique_ptr<Zq::Workbench> wb;
};

// Share of reads named <accession>-<n> that got the taxon of their accession
// (truth.tsv); reads of other accessions are not counted.
double shareRight(const Zq::LocalWorkflow::TaxonomyClassificationResult &result, int *counted = nullptr);

QByteArray readAll(const QString &path);

}  // namespace kelvrin_test
