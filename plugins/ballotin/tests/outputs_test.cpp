// The files that the elements and quorix write, as other users' runs meet
// them: the workflow's check of the output files that the user names, and
// the rule for symbolic links at output names, run as two users from a copy
// of the programs that both can reach.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "StagedSuite.h"
#include "TestSupport.h"
#include "WorkflowHarness.h"

using namespace ballotin_test;

namespace {

// The classifiers of other plug-ins whose output files the workflow's check
// sees before they run: each fed by read-urls, on a database folder made to
// pass the element's check. Only those whose plug-in the build has (in lib).
struct OutsideClassifier {
    QString plugin, element, kind;
    QStringList databaseFiles, outputs;
};

const QList<OutsideClassifier> kOutsideClassifiers = {
    {"kelvrin", "k", "kraken-classify", {"database.kdb", "database.idx", "taxonomy/nodes.dmp", "taxonomy/names.dmp"}, {"output-url"}},
    {"wickmar", "c", "clark-classify", {"targets.txt", ".custom.fileToAccssnTaxID", ".custom.fileToTaxIDs"}, {"output-url"}},
    {"marrowin", "m", "metaphlan2-classify",
     {"db.pkl", "db.1.bt2", "db.2.bt2", "db.3.bt2", "db.4.bt2", "db.rev.1.bt2", "db.rev.2.bt2"},
     {"bowtie2-output-url", "output-url"}},
};

// Workflow lines of the classifiers of lib on reads, their databases made in
// dir, with the output attributes that output() gives (element, attribute)
// set when it gives a name; named gets "element.attribute" of those set.
QString outsideClassifiers(const QString &lib, const QString &dir, const QString &reads,
                           const std::function<QString(const QString &, const QString &)> &output, QStringList *named) {
    QString text;
    for (const OutsideClassifier &c : kOutsideClassifiers) {
        if (!QFileInfo(lib + "/lib" + c.plugin + ".so").isFile()) {
            continue;
        }
        if (text.isEmpty()) {
            text = "element src read-urls\nsrc.url-in = " + reads + "\n";
        }
        const QString database = dir + "/" + c.element + "-db";
        for (const QString &file : c.databaseFiles) {
            writeFile(database + "/" + file, "");
        }
        text += QString("element %1 %2\n%1.database = %3\nlink src.out -> %1.in\n").arg(c.element, c.kind, database);
        for (const QString &attribute : c.outputs) {
            const QString name = output(c.element, attribute);
            if (!name.isEmpty()) {
                text += c.element + "." + attribute + " = " + name + "\n";
                *named << c.element + "." + attribute;
            }
        }
    }
    return text;
}

QString buildLibraries() { return QFileInfo(qEnvironmentVariable("ZQ_RUNNER")).absolutePath() + "/../lib"; }

// Runs the build's runner with every plug-in of the build on the workflow text.
zq_test::RunnerResult runWithAllPlugins(const QString &temp, const QString &text) {
    zq_test::RunnerCall call;
    call.dataDir = kNcbiData;
    call.workDir = temp + "/work";
    call.temp = temp;
    return zq_test::runRunner(call, text);
}

}  // namespace

// The output files that the user names are checked with the workflow, for
// every element that writes one: a missing folder (unless the element makes
// it: CLARK, MetaPhlAn2), a file in the folder's place, a file that
// another element of the workflow writes too (the ensemble's file named
// after the reads file, another element's given file), and one file given
// for two outputs of one element fail the check, with nothing run or written.
TEST(OutputCheck, GivenOutputFilesAreCheckedWithTheWorkflow) {
    QTemporaryDir temp;
    const QString t = temp.path(), plain = t + "/plain", work = t + "/work";
    ASSERT_TRUE(writeFile(plain, "a file\n"));
    const QString reads = QString(TAXASORT_TEST_DATA) + "/reads/sample.fastq";
    auto cannot = [](const QString &file, const QString &why) { return "Can't write the file \"" + file + "\": " + why; };
    auto missing = [&](const QString &file) { return cannot(file, "the folder \"" + QFileInfo(file).path() + "\" does not exist"); };
    auto notAFolder = [&](const QString &file) { return cannot(file, "\"" + plain + "\" is not a folder"); };
    struct Case {
        QString what, file, note;  // "element.attribute", its value, the check's note (empty: none)
    };
    const QList<Case> folders = {
        {"ens.out-file", t + "/nodir/e.csv", missing(t + "/nodir/e.csv")},
        {"q.output-url", t + "/nodir/x.txt", missing(t + "/nodir/x.txt")},
        {"rep.output-url", plain + "/r.txt", notAFolder(plain + "/r.txt")},
        {"k.output-url", t + "/nodir/k.txt", missing(t + "/nodir/k.txt")},
        {"c.output-url", t + "/nodir/deeper/c.csv", ""},
        {"m.bowtie2-output-url", t + "/nodir/b.txt", ""},
        {"m.output-url", plain + "/sub/m.txt", notAFolder(plain + "/sub/m.txt")},
    };
    const QList<Case> shared = {
        {"q.output-url", work + "/sample_ensemble.csv",
         "The elements \"q\" and \"ens\" would both write the file \"" + work + "/sample_ensemble.csv\""},
        {"rep.output-url", t + "/same.txt", ""},
        {"k.output-url", t + "/same.txt", "The elements \"k\" and \"rep\" would both write the file \"" + t + "/same.txt\""},
        {"m.bowtie2-output-url", t + "/b.txt", ""},
        {"m.output-url", t + "/m.txt", ""},
    };
    // one element's two given files the same (MetaPhlAn2's Bowtie2 output and profile)
    const QList<Case> same = {
        {"m.bowtie2-output-url", t + "/both.txt", ""},
        {"m.output-url", t + "/both.txt", "The element \"m\" would write the file \"" + t + "/both.txt\" twice"},
    };
    for (const QList<Case> &cases : {folders, shared, same}) {
        auto valueOf = [&cases](const QString &element, const QString &attribute) {
            for (const Case &c : cases) {
                if (c.what == element + "." + attribute) return c.file;
            }
            return QString();
        };
        QStringList named;
        QString text = threeTools();
        for (const QString &attribute : {QString("ens.out-file"), QString("q.output-url"), QString("rep.output-url")}) {
            if (!valueOf(attribute.section('.', 0, 0), attribute.section('.', 1)).isEmpty()) {
                text += attribute + " = " + valueOf(attribute.section('.', 0, 0), attribute.section('.', 1)) + "\n";
                named << attribute;
            }
        }
        text += outsideClassifiers(buildLibraries(), t + "/db", reads, valueOf, &named);
        QString notes;
        for (const Case &c : cases) {
            if (named.contains(c.what) && !c.note.isEmpty()) {
                notes += "error\t" + c.what + "\t" + c.note + "\n";
            }
        }
        if (notes.isEmpty()) {
            continue;  // the build has no plug-in of these elements
        }
        const zq_test::RunnerResult r = runWithAllPlugins(t, text);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_EQ(r.out, notes) << r.err.toStdString();
        EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFileInfo::exists(t + "/nodir"));
    }
}

namespace {

// The rule for links at output names over every output of quorix and of the
// elements that zqrun runs, in a folder that two users share (the lab, mode
// 2775, group 4545): another user (4242) has put links at the names of the
// victim's (4343) outputs, pointing to files of the victim's private folder,
// some of them not there. Each output refuses its link, naming it and its
// owner, writes nothing through it and makes no file at a missing target;
// the run ends with 1. The victim's own links, and root's, keep working as
// before. The victim runs a copy of the programs that it can reach.
class LinkRule : public ::testing::Test {
protected:
    struct Row {
        QString what;    // "element.attribute", or "quorix -p"
        QString link;    // in the lab
        QString target;  // in the victim's folder
        bool exists;     // the target is there
    };

    void SetUp() override {
        if (!zq_test::StagedSuite::lacking().isEmpty()) {
            GTEST_SKIP() << zq_test::StagedSuite::lacking().toStdString();
        }
        ASSERT_EQ(stage.error(), QString());
        data = stage.addData(kNcbiData + "/ngs_classification", "data/ngs_classification").section('/', 0, -2);
        tables = stage.addData(QString(BALLOTIN_TEST_DATA) + "/class", "class");
        reads = stage.addData(QString(TAXASORT_TEST_DATA) + "/reads/sample.fastq", "reads/sample.fastq");
        tax = stage.addFolder("tax", 0755);
        lab = stage.addFolder("lab", 02775, 0, 4545);
        home = stage.addFolder("home", 0700, 4343, 4545);
        ASSERT_EQ(stage.error(), QString());
        handTaxonomy(tax);
        ensemble = stage.root() + "/ensemble.csv";
        ASSERT_TRUE(writeFile(ensemble, "r1,562,562,561\nr2,0,9606,9606\n"));
        ASSERT_EQ(chmod(QFile::encodeName(ensemble).constData(), 0644), 0);
        ASSERT_TRUE(QDir().mkpath(home + "/tmp"));
        ASSERT_EQ(chown(QFile::encodeName(home + "/tmp").constData(), 4343, 4545), 0);
        env = stage.environment();
        env.insert("HOME", home);
        env.insert("ZQ_TMP_DIR", home + "/tmp");
        env.remove("ZQ_TOOL_TLKIT_QUORIX");
    }

    // A file of the victim's holding "precious\n"; empty on failure.
    QString precious(const QString &name) const {
        const QString path = home + "/" + name;
        return writeFile(path, "precious\n") && chown(QFile::encodeName(path).constData(), 4343, 4545) == 0 ? path : QString();
    }

    // A link at `link` to `target`, owned by uid (group 4545).
    static ::testing::AssertionResult plant(const QString &link, const QString &target, uid_t uid) {
        if (!QFile::link(target, link) || lchown(QFile::encodeName(link).constData(), uid, 4545) != 0) {
            return ::testing::AssertionFailure() << "cannot plant " << link.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // Another user's link for a row, to a file of the victim's that is
    // there or (exists false) that is not.
    Row foreignRow(const QString &what, const QString &link, bool exists) const {
        const QString target = home + "/" + QString(what).replace(' ', '_') + (exists ? ".precious" : ".absent");
        EXPECT_TRUE(!exists || !precious(QFileInfo(target).fileName()).isEmpty());
        EXPECT_TRUE(plant(link, target, 4242));
        return Row{what, link, target, exists};
    }

    static void expectUntouched(const Row &row) {
        EXPECT_TRUE(QFileInfo(row.link).isSymLink()) << row.what.toStdString();
        if (row.exists) {
            EXPECT_EQ(readAll(row.target), "precious\n") << row.what.toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(row.target)) << row.what.toStdString();
        }
    }

    // Runs a program of the copy as the victim in its folder; its status (-1
    // when it did not end normally).
    int runAsVictim(const QString &program, const QStringList &arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        const QStringList asUser = zq_test::StagedSuite::asUser(4343, 4545);
        p.start(asUser.first(), asUser.mid(1) + QStringList{stage.program(program)} + arguments);
        const bool finished = p.waitForFinished(120000);
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
        return finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    zq_test::StagedSuite stage;
    QString data, tables, reads, tax, lab, home, ensemble;
    QProcessEnvironment env;
    QString out, err;  // of the last run
};

}  // namespace

// The elements' given files (ensemble, quorix, report, and the classifiers
// of the build): each refused by the workflow's check; a folder of the other
// user's, which the victim cannot write, too. The victim's own link and
// root's at the ensemble's and the report's given files are passed over for
// the next free name, as before.
TEST_F(LinkRule, EveryGivenOutputOfTheElements) {
    const QString closed = stage.addFolder("lab/closed", 0755, 4242, 4545);
    ASSERT_EQ(stage.error(), QString());
    QList<Row> rows;
    auto add = [&](const QString &what, const QString &name) {
        rows << foreignRow(what, lab + "/" + name, rows.size() % 2 == 0);
        return lab + "/" + name;
    };
    QStringList named = {"ens.out-file", "q.output-url", "rep.output-url"};
    QString text = threeTools(QString(), tables);
    text += "ens.out-file = " + add("ens.out-file", "ensemble.csv") + "\n";
    text += "q.output-url = " + add("q.output-url", "q.txt") + "\n";
    text += "rep.output-url = " + add("rep.output-url", "report.txt") + "\n";
    // a second quorix element whose file is to go into a folder the victim cannot write
    text += "element q2 quorix-classify\nlink ens.out -> q2.in\nq2.output-url = " + closed + "/q2.txt\n";
    text += outsideClassifiers(stage.root() + "/lib", stage.root() + "/db", reads,
                               [&](const QString &element, const QString &attribute) {
                                   // CLARK's files end with ".csv" (it adds the extension)
                                   return add(element + "." + attribute, element + "-" + attribute + (element == "c" ? ".csv" : ".txt"));
                               },
                               &named);
    ASSERT_EQ(named.size(), rows.size());
    ASSERT_TRUE(writeFile(home + "/foreign.wf", text.toUtf8()));
    EXPECT_EQ(runAsVictim("zqrun", {"--data-dir", data, "--work-dir", home + "/work", home + "/foreign.wf"}), 1) << err.toStdString();
    QString notes;
    for (const Row &row : rows) {
        notes += "error\t" + row.what + "\tCan't write the file \"" + row.link +
                 "\": a symbolic link of another user (4242), not written through\n";
        if (row.what == "rep.output-url") {
            notes += "error\tq2.output-url\tCan't write the file \"" + closed + "/q2.txt\": the folder \"" + closed +
                     "\" cannot be written: Permission denied\n";
        }
        expectUntouched(row);
    }
    EXPECT_EQ(out, notes) << err.toStdString();
    EXPECT_EQ(QDir(home + "/work").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    const QString ownTarget = precious("own.precious"), rootTarget = precious("root.precious");
    ASSERT_TRUE(plant(lab + "/own.csv", ownTarget, 4343));
    ASSERT_TRUE(plant(lab + "/root.txt", rootTarget, 0));
    ASSERT_TRUE(writeFile(home + "/own.wf", threeTools(QString(), tables).toUtf8() + "ens.out-file = " + lab.toUtf8() +
                                                "/own.csv\nrep.output-url = " + lab.toUtf8() + "/root.txt\n"));
    EXPECT_EQ(runAsVictim("zqrun", {"--data-dir", data, "--work-dir", home + "/work", home + "/own.wf"}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("output\tens\t" + lab + "/own_1.csv\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("output\trep\t" + lab + "/root_1.txt\n")) << out.toStdString();
    EXPECT_EQ(readAll(ownTarget), "precious\n");
    EXPECT_EQ(readAll(rootTarget), "precious\n");
    EXPECT_TRUE(QFileInfo(lab + "/own.csv").isSymLink() && QFileInfo(lab + "/root.txt").isSymLink());
}

// quorix run by hand: another user's link at its details file stops it
// before anything is written; the victim's own link and root's are replaced
// by the file, as before.
TEST_F(LinkRule, QuorixDetailsFile) {
    for (bool exists : {true, false}) {
        const QString prefix = lab + (exists ? "/hand" : "/hand-new");
        const Row row = foreignRow("quorix -p " + QFileInfo(prefix).fileName(), prefix + "_QUORIX_Details.txt", exists);
        EXPECT_EQ(runAsVictim("quorix", {"-i", ensemble, "-d", tax, "-p", prefix}), 1);
        EXPECT_TRUE(err.contains("quorix: " + row.link + " is a symbolic link of another user (4242)")) << err.toStdString();
        expectUntouched(row);
    }
    EXPECT_EQ(QDir(lab).entryList({"hand*.tmp"}, QDir::AllEntries | QDir::Hidden), QStringList());

    const QString ownTarget = precious("own.precious"), rootTarget = precious("root.precious");
    ASSERT_TRUE(plant(lab + "/own_QUORIX_Details.txt", ownTarget, 4343));
    ASSERT_TRUE(plant(lab + "/root_QUORIX_Details.txt", rootTarget, 0));
    for (const QString &name : {QString("own"), QString("root")}) {
        EXPECT_EQ(runAsVictim("quorix", {"-i", ensemble, "-d", tax, "-p", lab + "/" + name}), 0) << err.toStdString();
        const QFileInfo details(lab + "/" + name + "_QUORIX_Details.txt");
        EXPECT_TRUE(details.isFile() && !details.isSymLink()) << name.toStdString();
        EXPECT_EQ(readAll(details.filePath()).count('\n'), 2);
    }
    EXPECT_EQ(readAll(ownTarget), "precious\n");
    EXPECT_EQ(readAll(rootTarget), "precious\n");
}
