// Shared pieces of the ballotin tests: fixture paths, the three-tool
// workflow and the taxonomy files made by hand; the file helpers, log
// catcher and workbench of plugins/testsupport.
#pragma once
#include <QString>

#include "LogCatcher.h"
#include "PluginTestSupport.h"

namespace ballotin_test {

using zq_test::Bench;
using zq_test::LogCatcher;
using zq_test::readAll;
using zq_test::writeFile;

inline QString dataPath(const QString &relative) { return QString(BALLOTIN_TEST_DATA) + "/" + relative; }

// The workbench data folder that holds NCBI's taxonomy dump.
const QString kNcbiData = QString(TAXASORT_TEST_DATA);

// Three classifiers of the same reads (the tables of `tables`), the
// ensemble, quorix and the report.
inline QString threeTools(const QString &quorixLines = QString(), const QString &tables = QString(BALLOTIN_TEST_DATA) + "/class") {
    QString text;
    for (int i = 1; i <= 3; ++i) {
        text += QString("element t%1 classification-table\n"
                        "t%1.url-in = %2/tool_%1.tsv\n"
                        "t%1.reads-url = /data/sample.fastq\n")
                    .arg(i)
                    .arg(tables);
    }
    text += "element ens ensemble-classification\n"
            "ens.number-tools = 3\n"
            "element q quorix-classify\n"
            "q.threads = 2\n" +
            quorixLines +
            "element rep classification-report\n"
            "link t1.out -> ens.tax-data1 in=tax-data\n"
            "link t2.out -> ens.tax-data2 in=tax-data\n"
            "link t3.out -> ens.tax-data3 in=tax-data\n"
            "link ens.out -> q.in\n"
            "link q.out -> rep.in\n";
    return text;
}

// The two taxonomy files made by hand from the NCBI dump.
inline QString handTaxonomy(const QString &dir) {
    const QString src = kNcbiData + "/ngs_classification/taxonomy/";
    QByteArray nodes = readAll(src + "nodes.dmp");
    nodes.replace(' ', '_');
    QByteArray names;
    for (QByteArray line : readAll(src + "names.dmp").split('\n')) {
        line.replace(' ', '_');
        if (line.contains("scientific_name")) {
            names += line + "\n";
        }
    }
    writeFile(dir + "/nodes_quorix.dmp", nodes);
    writeFile(dir + "/names_quorix.dmp", names);
    return dir;
}

}  // namespace ballotin_test
