// The files that the elements and quorix write, as other users' runs meet
// them: the workflow's check of the output files that the user names, and
// the rule for what may stand at an output name and when an earlier output
// may go, over every output of quorix and of the elements (one table each),
// run as two users from a copy of the programs that both can reach.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <zq/AppContext.h>
#include <zq/Workflow.h>

#include "FileSizeLimit.h"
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
    // a name past the system's limits, checked before the ensemble is written
    const QString tooLong = t + "/" + QString(100 * 1024, 'q') + ".txt";
    const QList<Case> longName = {
        {"q.output-url", tooLong, "Can't write the file \"" + tooLong + "\": " + zq_test::systemText(ENAMETOOLONG)},
    };
    const QList<Case> same = {
        {"m.bowtie2-output-url", t + "/both.txt", ""},
        {"m.output-url", t + "/both.txt", "The element \"m\" would write the file \"" + t + "/both.txt\" twice"},
    };
    for (const QList<Case> &cases : {folders, shared, same, longName}) {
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

// What the elements' checks name as the files that users give them: the
// "element-kind.attribute" of every given output of every element that the
// plug-ins of the build register (ActorValidator::plannedOutputs, each
// attribute set to a file name).
QStringList givenOutputsOfTheBuild() {
    Zq::Workbench wb(zq_test::unitOptions());
    for (const char *plugin : {"taxasort", "kelvrin", "wickmar", "marrowin", "ballotin"}) {
        const QString library = buildLibraries() + "/lib" + plugin + ".so";
        QString error;
        if (QFileInfo(library).isFile() && wb.getPluginLoader().load(library, error) == nullptr) {
            ADD_FAILURE() << error.toStdString();
        }
    }
    struct NoPlan : Zq::Workflow::WorkflowPlan {
        QString workingDir() const override { return "/work"; }
        QStringList messageFiles(const Zq::Workflow::Actor *, const QString &) const override { return {}; }
    } plan;
    QStringList outputs;
    for (const auto &protos : Zq::Workflow::WorkflowEnv::getProtoRegistry()->getProtos()) {
        for (Zq::Workflow::ActorPrototype *proto : protos) {
            std::unique_ptr<Zq::Workflow::Actor> actor(proto->createInstance("a"));
            for (auto *attribute : actor->getParameters()) {
                if (attribute->getAttributeType()->getId() == Zq::BaseTypes::STRING_TYPE()->getId() && attribute->isEmpty()) {
                    attribute->setAttributeValue("/given/" + attribute->getId());
                }
            }
            const Zq::Workflow::ActorValidator *validator = proto->getValidator();
            for (const Zq::Workflow::PlannedOutput &out :
                 validator ? validator->plannedOutputs(actor.get(), plan) : QList<Zq::Workflow::PlannedOutput>()) {
                if (!out.attributeId.isEmpty()) {
                    outputs << proto->getId() + "." + out.attributeId;
                }
            }
        }
    }
    outputs.sort();
    return outputs;
}

// What the tests plant at an output name.
enum class Object { File, Fifo, Socket, Device, Folder, Link };

// The rule for output names over every output of quorix and of the elements
// that zqrun runs, met by the victim's runs (4343) in a folder that it
// shares with another user (4242): the lab, mode 2775, group 4545, and a
// sticky folder (1777). The victim runs a copy of the programs that it can
// reach, with the umask 027.
class OutputRule : public ::testing::Test {
protected:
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
        sticky = stage.addFolder("sticky", 01777);
        home = stage.addFolder("home", 0700, 4343, 4545);
        ASSERT_EQ(stage.error(), QString());
        handTaxonomy(tax);
        ensemble = stage.root() + "/ensemble.csv";
        ASSERT_TRUE(writeFile(ensemble, "r1,562,562,561\nr2,0,9606,9606\n"));
        ASSERT_EQ(chmod(QFile::encodeName(ensemble).constData(), 0644), 0);
        ASSERT_TRUE(make(home + "/tmp", Object::Folder, 4343));
        env = stage.environment();
        env.insert("HOME", home);
        env.insert("ZQ_TMP_DIR", home + "/tmp");
        env.remove("ZQ_TOOL_TLKIT_QUORIX");
    }

    // Makes the object at path, owned by uid (group 4545): a file holds
    // "precious\n", a device is the null device, a link leads to target.
    static ::testing::AssertionResult make(const QString &path, Object what, uid_t uid, const QString &target = QString()) {
        const QByteArray local = QFile::encodeName(path);
        bool made = false;
        switch (what) {
            case Object::File:
                made = writeFile(path, "precious\n");
                break;
            case Object::Fifo:
                made = mkfifo(local.constData(), 0660) == 0;
                break;
            case Object::Device:
                made = mknod(local.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                break;
            case Object::Folder:
                made = QDir().mkdir(path);
                break;
            case Object::Link:
                made = QFile::link(target, path);
                break;
            case Object::Socket: {
                struct sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                made = local.size() < int(sizeof address.sun_path) && fd >= 0;
                if (made) {
                    memcpy(address.sun_path, local.constData(), size_t(local.size()));
                    made = bind(fd, reinterpret_cast<const struct sockaddr *>(&address), sizeof address) == 0;
                }
                if (fd >= 0) {
                    close(fd);
                }
                break;
            }
        }
        if (!made || lchown(local.constData(), uid, 4545) != 0) {
            return ::testing::AssertionFailure() << "cannot make " << path.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // A file of the victim's holding text, with mode; empty on failure.
    QString victimFile(const QString &path, const QByteArray &text = "older\n", mode_t mode = 0600) const {
        const QByteArray local = QFile::encodeName(path);
        return writeFile(path, text) && chown(local.constData(), 4343, 4545) == 0 && chmod(local.constData(), mode) == 0 ? path : QString();
    }

    // Starts a program of the copy as the victim in its folder, with the umask 027.
    void startAsVictim(QProcess &p, const QString &program, const QStringList &arguments) const {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        const QStringList asUser = zq_test::StagedSuite::asUser(4343, 4545);
        p.start(asUser.first(),
                asUser.mid(1) + QStringList{"/bin/sh", "-c", "umask 027 && exec \"$0\" \"$@\"", stage.program(program)} + arguments);
    }

    // Waits for a program that startAsVictim started: its status (-1 when
    // it did not end normally), its output in out and err.
    int finish(QProcess &p) {
        const bool finished = p.waitForFinished(120000);
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
        return finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    int runAsVictim(const QString &program, const QStringList &arguments) {
        QProcess p;
        startAsVictim(p, program, arguments);
        return finish(p);
    }

    // The workflow of the three tables, the ensemble, quorix and the report
    // in the copy, written to the victim's folder; its path.
    QString workflow(const QString &name, const QString &text) const {
        const QString path = home + "/" + name + ".wf";
        return writeFile(path, text.toUtf8()) ? path : QString();
    }

    QStringList runnerArguments(const QString &workflowFile) const {
        return {"--data-dir", data, "--work-dir", home + "/work", workflowFile};
    }

    // The temporary files left in the folders where the runs write.
    QStringList partialsLeft() const {
        QStringList left;
        for (const QString &folder : {lab, sticky, home, home + "/work"}) {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                if (name.startsWith('.') || name.endsWith(".tmp")) {
                    left << folder + "/" + name;
                }
            }
        }
        return left;
    }

    zq_test::StagedSuite stage;
    QString data, tables, reads, tax, lab, sticky, home, ensemble;
    QProcessEnvironment env;
    QString out, err;  // of the last run
};

// The mode bits of a file, or -1.
int modeOf(const QString &path) {
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

uid_t ownerOf(const QString &path) {
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// Reads what a process writes into the FIFO at path until it closes it; a
// FIFO that no process opens is let go after a minute.
class FifoReader {
public:
    explicit FifoReader(const QString &path)
        : path(path), reading(std::async(std::launch::async, [path] {
              QFile fifo(path);
              return fifo.open(QIODevice::ReadOnly) ? fifo.readAll() : QByteArray("<not opened>");
          })) {}
    ~FifoReader() { text(); }
    QByteArray text() {
        if (!reading.valid()) {
            return QByteArray();
        }
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            close(open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        }
        return reading.get();
    }

private:
    QString path;
    std::future<QByteArray> reading;
};

}  // namespace

// quorix's one output, its details file (<prefix>_QUORIX_Details.txt), over
// what can stand at its name: each case a run of the victim's, in the lab
// unless said. Refused names stop the run before any work, naming the object
// and its owner, and leave it as it was.
TEST_F(OutputRule, QuorixDetailsFile) {
    const QString forward = home + "/forward";
    struct Case {
        const char *what;
        // makes what stands at the details file's name
        std::function<::testing::AssertionResult(const QString &name)> plant;
        QString refusal;  // what quorix says after the name; empty: the run ends well
        std::function<void(const QString &name)> check;
    };
    auto twoLines = [](const QString &path) { return readAll(path).count('\n') == 2; };
    auto none = [](const QString &) { return ::testing::AssertionSuccess(); };
    auto foreign = [&](Object what) { return [what](const QString &name) { return make(name, what, 4242); }; };
    const QList<Case> cases = {
        {"nothing", none, "",
         [&](const QString &name) {
             EXPECT_TRUE(twoLines(name));
             EXPECT_EQ(ownerOf(name), 4343u);
             EXPECT_EQ(modeOf(name), 0640);
         }},
        {"the user's file", [&](const QString &name) { return ::testing::AssertionResult(!victimFile(name, "older\n", 0604).isEmpty()); },
         "",
         [&](const QString &name) {
             EXPECT_TRUE(twoLines(name));
             EXPECT_EQ(modeOf(name), 0604);
         }},
        {"the user's link to the user's file",
         [&](const QString &name) {
             return victimFile(home + "/kept", "older\n", 0600).isEmpty() ? ::testing::AssertionFailure()
                                                                          : make(name, Object::Link, 4343, home + "/kept");
         },
         "",
         [&](const QString &name) {
             EXPECT_TRUE(QFileInfo(name).isSymLink());
             EXPECT_TRUE(twoLines(home + "/kept"));
             EXPECT_EQ(modeOf(home + "/kept"), 0600);
         }},
        {"root's link to the user's file",
         [&](const QString &name) {
             return victimFile(home + "/rooted", "older\n", 0600).isEmpty() ? ::testing::AssertionFailure()
                                                                            : make(name, Object::Link, 0, home + "/rooted");
         },
         "",
         [&](const QString &name) {
             EXPECT_TRUE(QFileInfo(name).isSymLink());
             EXPECT_TRUE(twoLines(home + "/rooted"));
         }},
        {"the user's link to no file", [&](const QString &name) { return make(name, Object::Link, 4343, home + "/made"); }, "",
         [&](const QString &name) {
             EXPECT_TRUE(QFileInfo(name).isSymLink());
             EXPECT_TRUE(twoLines(home + "/made"));
             EXPECT_EQ(modeOf(home + "/made"), 0640);
         }},
        {"root's device, through the user's link", [&](const QString &name) { return make(name, Object::Link, 4343, "/dev/null"); }, "",
         [&](const QString &name) { EXPECT_EQ(QFileInfo(name).symLinkTarget(), "/dev/null"); }},
        {"the user's link to another user's link",
         [&](const QString &name) {
             return make(forward, Object::Link, 4242, home + "/x") ? make(name, Object::Link, 4343, forward)
                                                                   : ::testing::AssertionFailure();
         },
         "leads through " + forward + ", a symbolic link of another user (" + zq_test::userLabel(4242) + ")", nullptr},
        {"another user's link", [&](const QString &name) { return make(name, Object::Link, 4242, home + "/y"); },
         "is a symbolic link of another user (" + zq_test::userLabel(4242) + ")", nullptr},
        {"another user's file", foreign(Object::File), "is a file of another user (" + zq_test::userLabel(4242) + ")", nullptr},
        {"another user's FIFO", foreign(Object::Fifo), "is a FIFO of another user (" + zq_test::userLabel(4242) + ")", nullptr},
        {"another user's socket", foreign(Object::Socket), "is a socket of another user (" + zq_test::userLabel(4242) + ")", nullptr},
        {"another user's device", foreign(Object::Device), "is a device of another user (" + zq_test::userLabel(4242) + ")", nullptr},
        {"a folder", [&](const QString &name) { return make(name, Object::Folder, 4343); }, "is a folder", nullptr},
        {"the ensemble file, through the user's link", [&](const QString &name) { return make(name, Object::Link, 4343, ensemble); },
         "is the same file as the ensemble file (-i) " + ensemble, nullptr},  // the end of the message differs
    };
    // the user's FIFO: written when read, waited for a few seconds when not
    const QString unread = lab + "/unread_QUORIX_Details.txt", read = lab + "/read_QUORIX_Details.txt";
    ASSERT_TRUE(make(unread, Object::Fifo, 4343) && make(read, Object::Fifo, 4343));
    QProcess waiting;
    startAsVictim(waiting, "quorix", {"-i", ensemble, "-d", tax, "-p", lab + "/unread"});
    {
        FifoReader reader(read);
        EXPECT_EQ(runAsVictim("quorix", {"-i", ensemble, "-d", tax, "-p", lab + "/read"}), 0) << err.toStdString();
        EXPECT_EQ(reader.text().count('\n'), 2);
    }
    for (const bool inSticky : {false, true}) {
        for (const Case &c : cases) {
            if (inSticky && c.refusal != "is a file of another user (" + zq_test::userLabel(4242) + ")") {
                continue;  // in the sticky folder: another user's file
            }
            const std::string what = std::string(c.what) + (inSticky ? ", in the sticky folder" : "");
            const QString prefix = (inSticky ? sticky : lab) + "/" + QString(c.what).replace(' ', '_').remove('\'').remove(',');
            const QString name = prefix + "_QUORIX_Details.txt";
            ASSERT_TRUE(c.plant(name)) << what;
            struct stat before;
            ASSERT_EQ(lstat(QFile::encodeName(name).constData(), &before) == 0, c.what != QString("nothing")) << what;
            const QByteArray text = QFileInfo(name).isFile() ? readAll(name) : QByteArray();
            const int status = runAsVictim("quorix", {"-i", ensemble, "-d", tax, "-p", prefix});
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(status, 0) << what << ": " << err.toStdString();
                c.check(name);
                continue;
            }
            EXPECT_EQ(status, 1) << what;
            const QString end = c.refusal.startsWith("is the same file") ? "; writing it would destroy the input (choose another -p)\n"
                                                                         : "; the details file does not replace it (choose another -p)\n";
            EXPECT_EQ(err, "quorix: " + name + " " + c.refusal + end) << what;
            EXPECT_EQ(out, "") << what << ": some work was done";
            struct stat after;
            EXPECT_TRUE(lstat(QFile::encodeName(name).constData(), &after) == 0 && after.st_ino == before.st_ino &&
                        after.st_mode == before.st_mode && after.st_uid == before.st_uid)
                << what;
            EXPECT_EQ(QFileInfo(name).isFile() ? readAll(name) : QByteArray(), text) << what;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(home + "/x") || QFileInfo::exists(home + "/y"));
    EXPECT_EQ(finish(waiting), 1);
    EXPECT_TRUE(err.endsWith("Error opening Output file: " + unread + ": no process reads the FIFO (waited 10 s)\n")) << err.toStdString();
    EXPECT_EQ(partialsLeft(), QStringList());
}

// quorix's details file under a failed write and stops, early (while the
// ensemble is read) and late (while the details are written): the earlier
// file, reached through the user's link, stays as it was, and no temporary
// file is left; after SIGKILL, the next run removes the one it left.
TEST_F(OutputRule, QuorixDetailsFileAfterAFailedWriteOrAStop) {
    QByteArray many;
    for (int i = 0; many.size() < (9 << 20); ++i) {
        many += "read" + QByteArray::number(i) + ",562,561\n";
    }
    const QString manyFile = home + "/many.csv";
    ASSERT_TRUE(writeFile(manyFile, many.left(many.indexOf('\n', 20000) + 1)));
    ASSERT_EQ(chown(QFile::encodeName(manyFile).constData(), 4343, 4545), 0);
    const QString earlier = victimFile(home + "/earlier");
    const QString name = lab + "/run_QUORIX_Details.txt";
    ASSERT_TRUE(!earlier.isEmpty() && make(name, Object::Link, 4343, earlier));
    const QStringList arguments = {"-d", tax, "-p", lab + "/run"};
    {
        zq_test::FileSizeLimitedProcess limited(5000);
        startAsVictim(limited, "quorix", QStringList{"-i", manyFile} + arguments);
        EXPECT_EQ(finish(limited), 1);
        EXPECT_TRUE(err.endsWith("Error writing Output file: " + name + ": " + zq_test::systemText(EFBIG, "C") + "\n")) << err.toStdString();
        EXPECT_EQ(readAll(earlier), "older\n");
        EXPECT_EQ(partialsLeft(), QStringList());
    }
    const QString fifo = home + "/fed.csv";
    ASSERT_TRUE(make(fifo, Object::Fifo, 4343));
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
        for (const bool late : {false, true}) {
            const std::string what = std::to_string(sig) + (late ? " late" : " early");
            QProcess run;
            startAsVictim(run, "quorix", QStringList{"-i", fifo} + arguments);
            int in = -1;
            for (int wait = 0; wait < 600 && in < 0; ++wait) {
                in = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (in < 0)
                    QThread::msleep(50);
            }
            ASSERT_GE(in, 0) << what << ": quorix did not start";
            ASSERT_EQ(fcntl(in, F_SETFL, 0), 0);
            QString partial;
            if (late) {
                ASSERT_EQ(write(in, many.constData(), size_t(many.size())), ssize_t(many.size())) << what;
                for (int wait = 0; wait < 600 && partial.isEmpty(); ++wait) {
                    const QStringList found = QDir(home).entryList({"earlier.*.tmp"}, QDir::Files | QDir::Hidden);
                    partial = found.isEmpty() ? QString() : home + "/" + found.first();
                    if (partial.isEmpty())
                        QThread::msleep(20);
                }
                ASSERT_FALSE(partial.isEmpty()) << what << ": no details were started beside the earlier file";
            }
            kill(pid_t(run.processId()), sig);  // setpriv and sh pass on to quorix by exec
            EXPECT_EQ(finish(run), -1) << what;
            close(in);
            EXPECT_EQ(readAll(earlier), "older\n") << what;
            EXPECT_TRUE(QFileInfo(name).isSymLink()) << what;
            if (sig == SIGKILL && late) {
                EXPECT_EQ(partialsLeft(), QStringList{partial}) << what;
                EXPECT_EQ(runAsVictim("quorix", QStringList{"-i", ensemble} + arguments), 0) << err.toStdString();
                EXPECT_EQ(readAll(earlier).count('\n'), 2);
            }
            EXPECT_EQ(partialsLeft(), QStringList()) << what;
        }
    }
}

namespace {

// The workflow lines that name every given output of the three-tool
// workflow and of the outside classifiers of the build, each at
// name(row) ("element.attribute"); rows gets the rows named, in the order
// of the workflow's check.
QString everyGivenOutput(const QString &stageRoot, const QString &tables, const QString &reads,
                         const std::function<QString(const QString &row)> &name, QStringList *rows) {
    QString text = threeTools(QString(), tables);
    for (const QString &row : {QString("ens.out-file"), QString("q.output-url"), QString("rep.output-url")}) {
        text += row + " = " + name(row) + "\n";
        *rows << row;
    }
    text += outsideClassifiers(
        stageRoot + "/lib", stageRoot + "/db", reads,
        [&](const QString &element, const QString &attribute) { return name(element + "." + attribute); }, rows);
    return text;
}

// The element kind of a row's element in that workflow.
QString kindOf(const QString &row) {
    static const QMap<QString, QString> kinds = {
        {"ens", "ensemble-classification"}, {"q", "quorix-classify"}, {"rep", "classification-report"},
        {"k", "kraken-classify"},           {"c", "clark-classify"},  {"m", "metaphlan2-classify"}};
    return kinds.value(row.section('.', 0, 0)) + "." + row.section('.', 1);
}

}  // namespace

// Every given output of the elements (the rows: those the elements' checks
// name, all in one workflow) over what the workflow's check refuses before
// anything runs: each column one run of the victim's, every row refused
// with its object and its owner, nothing written and nothing changed. The
// outside classifiers' files (kraken, CLARK, MetaPhlAn2 write them
// themselves) refuse a device or FIFO as well; a file of the user's own
// stops the run at quorix's output only (the others roll to a free name).
TEST_F(OutputRule, EveryGivenOutputRefusesWhatItMayNotWrite) {
    const QStringList registered = givenOutputsOfTheBuild();
    const QString closed = stage.addFolder("lab/closed", 0755, 4242, 4545);
    const QString forward = lab + "/forward";
    ASSERT_TRUE(make(forward, Object::Link, 4242, home + "/absent"));
    // a table of the victim's, which a name that leads to it may not replace
    const QString table = tables + "/tool_1.tsv";
    ASSERT_EQ(chown(QFile::encodeName(table).constData(), 4343, 4545), 0);
    struct Column {
        const char *what;
        QString folder;
        std::function<::testing::AssertionResult(const QString &name)> plant;
        QString refusal;           // what the check says after "Can't write the file "<name>": "
        bool outsideOnly = false;  // only the outside classifiers' rows
        bool quorixOnly = false;   // the others roll past it
        bool existing = false;     // the user's own file, which quorix's element says first it does not replace
    };
    auto by = [](Object what, uid_t uid, const QString &target = QString()) {
        return [=](const QString &name) { return make(name, what, uid, target); };
    };
    const QList<Column> columns = {
        {"another user's link", lab, by(Object::Link, 4242, home + "/absent"),
         "a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through"},
        {"the user's link to another user's link", lab, by(Object::Link, 4343, forward),
         "it leads through " + forward + ", a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through"},
        {"another user's file", lab, by(Object::File, 4242), "a file of another user (" + zq_test::userLabel(4242) + ")"},
        {"another user's file in a sticky folder", sticky, by(Object::File, 4242), "a file of another user (" + zq_test::userLabel(4242) + ")"},
        {"another user's FIFO", lab, by(Object::Fifo, 4242), "a FIFO of another user (" + zq_test::userLabel(4242) + ")"},
        {"another user's socket", lab, by(Object::Socket, 4242), "a socket of another user (" + zq_test::userLabel(4242) + ")"},
        {"another user's device", lab, by(Object::Device, 4242), "a device of another user (" + zq_test::userLabel(4242) + ")"},
        {"a folder", lab, by(Object::Folder, 4343), "a folder"},
        {"a table the workflow reads, through the user's link", lab, by(Object::Link, 4343, table),
         "it is " + table + ", a file that the workflow reads (t1.url-in)", false, false, true},
        {"root's device, through the user's link", lab, by(Object::Link, 4343, "/dev/null"), "a device or a FIFO, not a file", true},
        {"the user's file", lab, [&](const QString &name) { return ::testing::AssertionResult(!victimFile(name).isEmpty()); }, "", false,
         true, true},
    };
    int n = 0;
    for (const Column &column : columns) {
        SCOPED_TRACE(column.what);
        QStringList rows;
        QMap<QString, QString> names;
        auto name = [&](const QString &row) {
            // CLARK's files end with ".csv" (it adds the extension)
            return names[row] = column.folder + "/" + QString::number(n) + "-" + row + (row.startsWith("c.") ? ".csv" : ".txt");
        };
        QString text = everyGivenOutput(stage.root(), tables, reads, name, &rows);
        if (column.outsideOnly) {
            text = text.mid(text.indexOf("element src read-urls"));
            rows = rows.filter(QRegularExpression("^[kcm]\\."));
        }
        ++n;
        if (rows.isEmpty()) {
            continue;  // the build has none of these elements
        }
        if (!column.outsideOnly && !column.quorixOnly && n == 1) {
            QStringList kinds;
            for (const QString &row : rows) kinds << kindOf(row);
            kinds.sort();
            EXPECT_EQ(kinds, registered) << "every given output is a row";
        }
        QMap<QString, QByteArray> before;
        for (const QString &row : rows) {
            ASSERT_TRUE(column.plant(names[row])) << row.toStdString();
            before[row] = QFileInfo(names[row]).isFile() ? readAll(names[row]) : QByteArray();
        }
        if (QString(column.what) == "another user's link") {
            // a folder of the other user's, which the victim cannot write
            text += "element q2 quorix-classify\nlink ens.out -> q2.in\nq2.output-url = " + closed + "/q2.txt\n";
        }
        EXPECT_EQ(runAsVictim("zqrun", runnerArguments(workflow("refused", text))), 1) << err.toStdString();
        // the elements' own checks first, then the check of the files, in the workflow's order
        QString notes;
        if (column.existing) {
            notes += "error\tq.output-url\tCan't overwrite the file \"" + names["q.output-url"] + "\": " + zq_test::systemText(EEXIST) + "\n";
        }
        for (const QString &row : rows) {
            if (!column.quorixOnly && !(column.existing && row == "q.output-url")) {
                notes += "error\t" + row + "\tCan't write the file \"" + names[row] + "\": " + column.refusal + "\n";
            }
        }
        if (text.contains("element q2")) {
            notes += "error\tq2.output-url\tCan't write the file \"" + closed + "/q2.txt\": the folder \"" + closed +
                     "\" cannot be written: " + zq_test::systemText(EACCES) + "\n";
        }
        EXPECT_EQ(out, notes) << err.toStdString();
        for (const QString &row : rows) {
            EXPECT_EQ(QFileInfo(names[row]).isFile() ? readAll(names[row]) : QByteArray(), before[row]) << row.toStdString();
            EXPECT_TRUE(QFileInfo::exists(names[row]) || QFileInfo(names[row]).isSymLink()) << row.toStdString();
        }
        EXPECT_EQ(QDir(home + "/work").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFileInfo::exists(home + "/absent"));
        EXPECT_EQ(partialsLeft(), QStringList());
    }
}

// The given outputs that the workbench writes itself (the ensemble's, the
// report's and quorix's; the outside classifiers write theirs) over what
// the run writes: a new file takes the umask; the ensemble's and the
// report's names roll past the user's own file and link, which stay as they
// were; a device or the user's own FIFO is written in place, a FIFO that no
// one reads waited for a few seconds.
TEST_F(OutputRule, GivenOutputsThatTheWorkbenchWrites) {
    const QString unread = lab + "/unread.txt";
    ASSERT_TRUE(make(unread, Object::Fifo, 4343));
    QProcess waiting;
    startAsVictim(waiting, "zqrun",
                  runnerArguments(workflow("unread", threeTools(QString(), tables) + "rep.output-url = " + unread + "\n")));

    const QString lines =
        "ens.out-file = " + lab + "/new.csv\nq.output-url = " + lab + "/new-q.txt\nrep.output-url = " + lab + "/new-r.txt\n";
    EXPECT_EQ(runAsVictim("zqrun", runnerArguments(workflow("new", threeTools(QString(), tables) + lines))), 0)
        << out.toStdString() << err.toStdString();
    for (const QString &file : {lab + "/new.csv", lab + "/new-q.txt", lab + "/new-r.txt"}) {
        EXPECT_TRUE(out.contains("\t" + file + "\n")) << file.toStdString();
        EXPECT_EQ(ownerOf(file), 4343u) << file.toStdString();
        EXPECT_EQ(modeOf(file), 0640) << file.toStdString();
    }

    const QString own = victimFile(lab + "/own.csv"), kept = victimFile(home + "/kept.txt");
    ASSERT_TRUE(!own.isEmpty() && !kept.isEmpty() && make(lab + "/linked.txt", Object::Link, 4343, kept));
    const QString rolled = "ens.out-file = " + own + "\nrep.output-url = " + lab + "/linked.txt\n";
    EXPECT_EQ(runAsVictim("zqrun", runnerArguments(workflow("rolled", threeTools(QString(), tables) + rolled))), 0)
        << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("output\tens\t" + lab + "/own_1.csv\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("output\trep\t" + lab + "/linked_1.txt\n")) << out.toStdString();
    EXPECT_EQ(readAll(own), "older\n");
    EXPECT_EQ(readAll(kept), "older\n");
    EXPECT_TRUE(QFileInfo(lab + "/linked.txt").isSymLink());

    const QString fifo = lab + "/fifo.txt";
    ASSERT_TRUE(make(fifo, Object::Fifo, 4343));
    {
        FifoReader report(fifo);
        const QString inPlace = "q.output-url = /dev/null\nrep.output-url = " + fifo + "\n";
        EXPECT_EQ(runAsVictim("zqrun", runnerArguments(workflow("in-place", threeTools(QString(), tables) + inPlace))), 0)
            << out.toStdString() << err.toStdString();
        EXPECT_TRUE(report.text().startsWith("tax_id\ttax_name\t"));
        EXPECT_TRUE(out.contains("output\tq\t/dev/null\n")) << out.toStdString();
        EXPECT_TRUE(out.contains("info\tq\tThere were 14 input reads")) << out.toStdString();
    }
    {
        FifoReader rows(fifo);
        QString ensembleOnly = threeTools(QString(), tables);
        ensembleOnly = ensembleOnly.left(ensembleOnly.indexOf("element q ")) + "ens.out-file = " + fifo + "\n" +
                       "link t1.out -> ens.tax-data1 in=tax-data\nlink t2.out -> ens.tax-data2 in=tax-data\nlink t3.out -> ens.tax-data3 "
                       "in=tax-data\n";
        EXPECT_EQ(runAsVictim("zqrun", runnerArguments(workflow("in-place-ensemble", ensembleOnly))), 0)
            << out.toStdString() << err.toStdString();
        EXPECT_EQ(rows.text().count('\n'), 14);
    }
    // the ensemble at the user's own FIFO with a reader, and at the user's
    // link to /dev/null: quorix, the next element, reads the run's own copy
    ASSERT_TRUE(make(lab + "/null.csv", Object::Link, 4343, "/dev/null"));
    for (const QString &given : {fifo, lab + "/null.csv"}) {
        SCOPED_TRACE(given.toStdString());
        std::unique_ptr<FifoReader> rows(given == fifo ? new FifoReader(fifo) : nullptr);
        const QString lines = "ens.out-file = " + given + "\nq.output-url = " + lab + "/read-back-q.txt\n";
        EXPECT_EQ(runAsVictim("zqrun", runnerArguments(workflow("read-back", threeTools(QString(), tables) + lines))), 0)
            << out.toStdString() << err.toStdString();
        if (rows) {
            EXPECT_EQ(rows->text().count('\n'), 14);
        }
        EXPECT_TRUE(out.contains("output\tens\t" + given + "\n")) << out.toStdString();
        EXPECT_TRUE(out.contains("info\tq\tThere were 14 input reads")) << out.toStdString();
        EXPECT_EQ(readAll(lab + "/read-back-q.txt").count('\n'), 14);
        QFile::remove(lab + "/read-back-q.txt");
    }
    EXPECT_EQ(finish(waiting), 1);
    EXPECT_TRUE(out.contains("error\trep\tError opening file for writing: '" + unread + "': no process reads the FIFO (waited 10 s)\n"))
        << out.toStdString();
    EXPECT_EQ(partialsLeft(), QStringList());
}

// The given outputs that the workbench writes under a failed write and
// stops, early (as quorix starts) and late (as it ends): the files at the
// given names, the user's own (the ensemble's and the report's roll past
// them), stay as they were, no temporary file is left, and quorix's given
// file is not made.
TEST_F(OutputRule, GivenOutputsAfterAFailedWriteOrAStop) {
    const QString ens = victimFile(lab + "/e.csv"), rep = victimFile(lab + "/r.txt"), q = lab + "/q.txt";
    ASSERT_FALSE(ens.isEmpty() || rep.isEmpty());
    const QString file = workflow(
        "kept", threeTools(QString(), tables) + "ens.out-file = " + ens + "\nq.output-url = " + q + "\nrep.output-url = " + rep + "\n");
    auto expectKept = [&](const std::string &what) {
        EXPECT_EQ(readAll(ens), "older\n") << what;
        EXPECT_EQ(readAll(rep), "older\n") << what;
        EXPECT_FALSE(QFileInfo::exists(q)) << what;
        EXPECT_FALSE(QFileInfo::exists(lab + "/r_1.txt")) << what;
        EXPECT_EQ(partialsLeft(), QStringList()) << what;
        // no output of the run's own: no rolled name, no picked folder
        EXPECT_FALSE(QFileInfo::exists(lab + "/e_1.csv")) << what;
        EXPECT_EQ(QDir(home + "/work").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << what;
    };
    {
        zq_test::FileSizeLimitedProcess limited(100);
        startAsVictim(limited, "zqrun", runnerArguments(file));
        EXPECT_EQ(finish(limited), 1);
        EXPECT_TRUE(out.contains(zq_test::fileTooLarge())) << out.toStdString();
        expectKept("a failed write");
    }
    const QString stopper = stage.root() + "/bin/stopper";
    for (const bool late : {false, true}) {
        const QByteArray script = late ? "#!/bin/sh\n\"$(dirname \"$0\")/quorix\" \"$@\"\nkill -TERM $PPID\nsleep 10\n"
                                       : "#!/bin/sh\nkill -TERM $PPID\nsleep 10\n";
        ASSERT_TRUE(writeFile(stopper, script));
        ASSERT_EQ(chmod(QFile::encodeName(stopper).constData(), 0755), 0);
        env.insert("ZQ_TOOL_TLKIT_QUORIX", stopper);
        EXPECT_EQ(runAsVictim("zqrun", runnerArguments(file)), -1) << out.toStdString();
        EXPECT_TRUE(err.contains("zqrun: stopped by signal 15 ")) << err.toStdString();
        expectKept(late ? "a late stop" : "an early stop");
    }
}
