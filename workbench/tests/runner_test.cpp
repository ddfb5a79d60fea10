// The runner program: which plug-ins it loads, a failed write of its output,
// its temporary folder on a machine of several users, and the processes of
// its tools when it is stopped.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process_support.h"
#include "staged_runner.h"
#include "zq/Files.h"

namespace {

QString runner() { return qEnvironmentVariable("ZQ_RUNNER"); }

bool writeFile(const QString &path, const QByteArray &text, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
        return false;
    }
    return !executable || f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

using zq_test::running;
using zq_test::systemText;

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits up to seconds for the file to hold text.
QByteArray waitForText(const QString &path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll().trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
        QThread::msleep(100);
    }
    return QByteArray();
}

// Starts the runner with the test tool plug-in on the workflow folder/w.txt,
// working folder folder/work; ZQTEST_TOOL is the program tool, which finds
// folder in ZQTEST_WORK; the private temporary folder goes in folder/tmp.
void startWithTestTool(QProcess &p, const QString &folder, const QString &tool) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_TOOL_ZQTEST_TOOL", tool);
    env.insert("ZQTEST_WORK", folder);
    env.insert("ZQ_TMP_DIR", folder + "/tmp");
    p.setProcessEnvironment(env);
    p.start(runner(), {"--plugin", qEnvironmentVariable("ZQ_TOOL_PLUGIN"), "--work-dir", folder + "/work", folder + "/w.txt"});
}

}  // namespace

// With no --plugin, the suite's plug-ins of the library folder beside the
// program are loaded, and no other library there (such as every library of
// /usr/local/lib with that prefix) is.
TEST(Runner, LoadsOnlyTheSuitesPluginsWithoutPluginOption) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(prefix.path()).mkpath("lib"));
    const QString program = prefix.path() + "/bin/zqrun";
    ASSERT_TRUE(QFile::copy(runner(), program));
    ASSERT_TRUE(QFile(program).setPermissions(QFile(program).permissions() | QFile::ExeOwner));
    // a plug-in under a suite name, and a library that is not the suite's
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ZQ_TOOL_PLUGIN"), prefix.path() + "/lib/libballotin.so"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ZQ_STRANGER_LIB"), prefix.path() + "/lib/libstranger.so"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_STRANGER_MARK", prefix.path() + "/mark");
    p.setProcessEnvironment(env);
    p.start(program, {"--list"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("plugin\tTest tool\n")) << out.left(200).toStdString();
    EXPECT_EQ(out.count("plugin\t"), 1);
    EXPECT_FALSE(QFileInfo::exists(prefix.path() + "/mark")) << "a library that is no plug-in of the suite was loaded";
}

TEST(Runner, AFailedWriteOfStandardOutputFailsTheRun) {
    QProcess p;
    p.setStandardOutputFile("/dev/full");
    p.start(runner(), {"--list"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("Error writing standard output\n"));
}

// Two users share the system temporary folder. The other user has made the
// folder "zq" there and put in it links named as a process's folder, to a
// folder of the user's; the user's run removes nothing of it. The user runs
// a copy of the runner that it can reach.
TEST(Runner, AnotherUsersLinksInTheTemporaryFolderAreNotFollowed) {
    if (!zq_test::StagedRunner::lacking().isEmpty()) {
        GTEST_SKIP() << zq_test::StagedRunner::lacking().toStdString();
    }
    const zq_test::StagedRunner stage;
    ASSERT_EQ(stage.error().toStdString(), "");
    const QString root = stage.root();
    const QString tmp = root + "/tmp", zq = tmp + "/zq", victim = root + "/victim";
    ASSERT_TRUE(QDir().mkpath(zq) && QDir().mkpath(victim));
    ASSERT_EQ(chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(zq).constData(), 0777), 0);
    ASSERT_EQ(chown(QFile::encodeName(zq).constData(), 4343, 4343), 0);
    ASSERT_TRUE(writeFile(victim + "/data", "precious\n"));
    ASSERT_EQ(chown(QFile::encodeName(victim).constData(), 4242, 4242), 0);
    ASSERT_EQ(chown(QFile::encodeName(victim + "/data").constData(), 4242, 4242), 0);

    // The user's shell tells its process id, then becomes the runner.
    QProcess p;
    QProcessEnvironment env = stage.environment();
    env.insert("TMPDIR", tmp);
    env.remove("ZQ_TMP_DIR");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root);
    const QStringList asUser = {"--reuid", "4242", "--regid", "4242", "--clear-groups"};
    p.start(QStandardPaths::findExecutable("setpriv"),
            asUser + QStringList{"sh", "-c", "echo $$; read go; exec \"$0\" --list", stage.program()});
    ASSERT_TRUE(p.waitForReadyRead(30000));
    const QByteArray pid = p.readLine().trimmed();
    const QString planted = zq + "/zq_" + QString::fromLatin1(pid);
    ASSERT_TRUE(QFile::link(victim, planted));
    ASSERT_EQ(lchown(QFile::encodeName(planted).constData(), 4343, 4343), 0);
    p.write("go\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(victim + "/data")) << "the other user's link was followed";
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"zq"});
}

namespace {

// A tool that is a wrapper script: it starts a worker that writes into the
// work folder and waits for it. Stopping the runner, by a signal it catches
// or by SIGKILL, ends the worker too.
void expectStopEndsTheToolsWorker(int sig) {
    QTemporaryDir temp;
    const QString tool = temp.path() + "/zqtest-tool", pidFile = temp.path() + "/worker.pid";
    ASSERT_TRUE(writeFile(tool,
                          "#!/bin/sh\n"
                          "( while :; do date >> \"$ZQTEST_WORK/worker.log\"; sleep 0.1; done ) &\n"
                          "echo $! > \"$ZQTEST_WORK/worker.pid\"\n"
                          "wait\n",
                          true));
    ASSERT_TRUE(writeFile(temp.path() + "/w.txt", "element run zqtest-run\n"));
    QProcess p;
    startWithTestTool(p, temp.path(), tool);
    ASSERT_TRUE(p.waitForStarted());
    const qint64 worker = waitForText(pidFile, 60).toLongLong();
    ASSERT_TRUE(running(worker)) << "the tool did not start its worker\n" << p.readAllStandardError().toStdString();
    ASSERT_EQ(kill(pid_t(p.processId()), sig), 0);
    const bool ended = p.waitForFinished(30000);
    bool left = true;
    for (int wait = 0; wait < 100 && left; ++wait) {
        left = running(worker);
        if (left) QThread::msleep(100);
    }
    if (left) kill(pid_t(worker), SIGKILL);  // the test leaves nothing behind
    EXPECT_TRUE(ended);
    EXPECT_FALSE(left) << "the tool's worker was left running";
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    // The runner's private temporary folder goes too: after SIGKILL, the
    // watcher removes it once the tool's group has ended.
    QStringList own;
    for (int wait = 0; wait < 100; ++wait) {
        own = QDir(temp.path() + "/tmp").entryList({"zq_*"}, QDir::AllEntries | QDir::Hidden);
        if (own.isEmpty()) break;
        QThread::msleep(100);
    }
    EXPECT_EQ(own, QStringList()) << "the private temporary folder was left";
}

}  // namespace

TEST(Runner, SigtermEndsTheToolsWholeProcessGroup) { expectStopEndsTheToolsWorker(SIGTERM); }
TEST(Runner, SigkillEndsTheToolsWholeProcessGroup) { expectStopEndsTheToolsWorker(SIGKILL); }

namespace {

// A program started as under "ulimit -f": a file-size limit, SIGXFSZ at its
// default action (which ends a writer past the limit).
class FileSizeLimitedProcess : public QProcess {
public:
    explicit FileSizeLimitedProcess(rlim_t bytes) : bytes(bytes) {}

protected:
    void setupChildProcess() override {
        const struct rlimit limit = {bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlim_t bytes;
};

}  // namespace

// Under a file-size limit the runner lives on and reports; a tool it runs
// keeps the default action, so that one that writes past the limit ends as
// it would without the runner, and the runner says so.
TEST(Runner, AToolPastAFileSizeLimitIsReportedByTheRunner) {
    QTemporaryDir temp;
    const QString tool = temp.path() + "/zqtest-tool";
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\nexec head -c 100000 /dev/zero > \"$ZQTEST_WORK/big\"\n", true));
    ASSERT_TRUE(writeFile(temp.path() + "/w.txt", "element run zqtest-run\n"));
    FileSizeLimitedProcess p(1000);
    startWithTestTool(p, temp.path(), tool);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "error\trun\tzqtest tool tool was ended by signal 25 (" + zq_test::signalText(SIGXFSZ) + ")\n");
}

// The files that read-urls names are checked before the run: a missing one
// is said with its name and the reason, and nothing runs.
TEST(Runner, ReadUrlsSaysAMissingFileBeforeTheRun) {
    QTemporaryDir temp;
    const QString tool = temp.path() + "/zqtest-tool";
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\ntouch \"$ZQTEST_WORK/ran\"\n", true));
    ASSERT_TRUE(writeFile(temp.path() + "/reads.fq", "@r1\nACGT\n+\nIIII\n"));
    const QString missing = temp.path() + "/reads_missing.fq", folder = temp.path() + "/work";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(temp.path() + "/w.txt", QString("element src read-urls\nsrc.url-in = %1;%2\nsrc.url-in2 = %3\n"
                                                          "element run zqtest-run\nelement sink zqtest-sink\n"
                                                          "link src.out -> sink.in\n")
                                                      .arg(temp.path() + "/reads.fq", missing, folder)
                                                      .toUtf8()));
    QProcess p;
    startWithTestTool(p, temp.path(), tool);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              "error\tsrc.url-in\tCannot read the file " + missing + ": " + systemText(ENOENT) + "\n" +
                  "error\tsrc.url-in2\tCannot read the file " + folder + ": " + systemText(EISDIR) + "\n");
    EXPECT_FALSE(QFileInfo::exists(temp.path() + "/ran"));
}

namespace {

// The runner started as a shell would start it: with standard descriptors
// closed (<&-, >&-, 2>&-) or standard output on a given file.
class StartState : public QProcess {
public:
    QList<int> closed;
    QString output;           // standard output's file, when set
    bool brokenPipe = false;  // standard output a pipe that no one reads

protected:
    void setupChildProcess() override {
        int ends[2];
        if (brokenPipe && (pipe(ends) != 0 || ::close(ends[0]) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)) {
            _exit(126);
        }
        if (!output.isEmpty()) {
            const int fd = ::open(QFile::encodeName(output).constData(), O_WRONLY);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            ::close(fd);
        }
        for (const int fd : closed) ::close(fd);
    }
};

}  // namespace

// What the runner is started with, over its two uses (rows: --list and a
// workflow run with a tool that writes a file in the working folder): closed
// standard descriptors take nothing of the runner's own, a result meant for
// standard output that cannot be written is status 1, names are used byte for
// byte or refused naming them, an unusable TMPDIR falls back to the system's
// folder saying so, and empty names are refused naming the option.
TEST(Runner, WhatARunIsStartedWith) {
    QTemporaryDir temp;
    const QString t = temp.path(), tool = t + "/zqtest-tool";
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\necho made > \"$ZQTEST_WORK/out\"\n", true));
    ASSERT_TRUE(writeFile(t + "/w.txt", "element run zqtest-run\n"));
    ASSERT_TRUE(writeFile(t + "/afile", "a file\n"));
    ASSERT_TRUE(QDir().mkpath(t + "/tmp"));
    struct Row {
        const char *what;
        QStringList arguments;  // the work folder is t/work
        bool writesOutput;      // something is meant for standard output
    };
    const QList<Row> rows = {
        {"--list", {"--plugin", qEnvironmentVariable("ZQ_TOOL_PLUGIN"), "--list"}, true},
        {"a workflow", {"--plugin", qEnvironmentVariable("ZQ_TOOL_PLUGIN"), "--work-dir", "WORK", t + "/w.txt"}, false},
    };
    struct Column {
        const char *what;
        QList<int> closed;
        QString output;
        bool brokenPipe;
        QString work;  // the working folder ("" for t/work)
        int status;    // -1: 0 when the row writes nothing to standard output, else 1
        QString err;   // what standard error holds
    };
    const QList<Column> columns = {
        {"standard input closed", {0}, "", false, "", 0, ""},
        {"standard output closed", {1}, "", false, "", -1, ""},
        {"standard error closed", {2}, "", false, "", 0, ""},
        {"all three closed", {0, 1, 2}, "", false, "", -1, ""},
        {"standard output a full device", {}, "/dev/full", false, "", -1, ""},
        {"standard output a pipe closed early", {}, "", true, "", -1, ""},
        {"a work folder with a space, a line break and a leading -", {}, "", false, t + "/-a b\nc", 0, ""},
    };
    for (const Row &row : rows) {
        for (const Column &c : columns) {
            const std::string what = std::string(row.what) + ", " + c.what;
            const QString work = c.work.isEmpty() ? t + "/work" : c.work;
            Zq::FileAndDirectoryUtils::removeOwnFolder(work);
            StartState p;
            p.closed = c.closed;
            p.output = c.output;
            p.brokenPipe = c.brokenPipe;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ZQ_TOOL_ZQTEST_TOOL", tool);
            env.insert("ZQTEST_WORK", work);
            env.insert("ZQ_TMP_DIR", t + "/tmp");
            p.setProcessEnvironment(env);
            p.start(runner(), QStringList(row.arguments).replaceInStrings(QRegularExpression("^WORK$"), work));
            ASSERT_TRUE(p.waitForFinished(60000)) << what;
            const int status = c.status >= 0 ? c.status : row.writesOutput ? 1 : 0;
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(p.exitCode(), status) << what << ": " << p.readAllStandardError().toStdString();
            if (!c.closed.contains(2)) {
                const QString err = QString::fromUtf8(p.readAllStandardError());
                EXPECT_EQ(err, status == 1 && c.err.isEmpty() ? "Error writing standard output\n" : c.err) << what;
            }
            if (row.arguments.contains("--list") && !c.closed.contains(1) && c.output.isEmpty() && !c.brokenPipe) {
                EXPECT_TRUE(p.readAllStandardOutput().startsWith("plugin\tTest tool\n")) << what;
            }
            if (!row.arguments.contains("--list")) {
                EXPECT_EQ(readAll(work + "/out"), "made\n") << what;
            }
            EXPECT_EQ(QDir(t + "/tmp").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << what;
        }
    }
}

// Names and the environment that the runner is started with, in each use:
// a name whose bytes the locale's encoding cannot hold is refused naming it
// (and used byte for byte where it can); empty names, a stray word and a
// removed current folder are refused naming the cause, with nothing made;
// a TMPDIR that is missing or a file gives way to the system's folder, and
// the run says so.
TEST(Runner, NamesAndTheEnvironmentARunIsStartedWith) {
    QTemporaryDir temp;
    const QString t = temp.path(), tool = t + "/zqtest-tool";
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\necho made > \"$ZQTEST_WORK/out\"\n", true));
    ASSERT_TRUE(writeFile(t + "/w.txt", "element run zqtest-run\n"));
    ASSERT_TRUE(writeFile(t + "/afile", "a file\n"));
    const QByteArray odd = QFile::encodeName(t) + "/a\xff" "b";
    const bool oddKept = QFile::encodeName(QFile::decodeName(odd)) == odd;  // in the locale's encoding
    struct Column {
        const char *what;
        QString words;        // the shell's words for the runner ($R), in $T; the tool writes into $W
        QString tmpdir;       // TMPDIR ("" unset), without ZQ_TMP_DIR; else ZQ_TMP_DIR is $T/tmp
        QByteArray work;      // the folder that the tool writes in, when the run ends well
        int status;
        QString err;          // standard error
    };
    const QString plugin = "--plugin \"$P\" ";
    const QList<Column> columns = {
        {"a work folder whose name is not in the locale's encoding", plugin + "--work-dir \"$T/$(printf 'a\\377b')\" \"$T/w.txt\"", "",
         oddKept ? odd : QByteArray(), oddKept ? 0 : 2,
         oddKept ? QString() : "zqrun: --work-dir \"" + t + "/a\\xffb\" holds bytes that are not valid in the locale's encoding (UTF-8); give a name that is\n"},
        {"an empty work folder name", plugin + "--work-dir '' \"$T/w.txt\"", "", "", 2, "zqrun: --work-dir is empty; give a name\n"},
        {"an empty data folder name", plugin + "--data-dir '' \"$T/w.txt\"", "", "", 2, "zqrun: --data-dir is empty; give a name\n"},
        {"an empty plug-in name", "--plugin '' \"$T/w.txt\"", "", "", 2, "zqrun: --plugin is empty; give a name\n"},
        {"an empty workflow file name", plugin + "''", "", "", 2, "zqrun: the workflow file name is empty; give a name\n"},
        {"a stray word", plugin + "\"$T/w.txt\" stray", "", "", 2, "usage: zqrun"},
        {"a removed current folder", "--plugin \"$P\" \"$T/w.txt\"", "", "", 2,
         "zqrun: Cannot use the current folder as the working folder: " + systemText(ENOENT) + "; give --work-dir\n"},
        {"a missing TMPDIR", plugin + "--work-dir \"$T/work\" \"$T/w.txt\"", t + "/nosuch", QFile::encodeName(t + "/work"), 0,
         "[WARNING] [Core Services] TMPDIR is \"" + t + "/nosuch\", which cannot be used (" + systemText(ENOENT) +
             "); the temporary folder is made in /tmp\n"},
        {"a TMPDIR that is a file", plugin + "--work-dir \"$T/work\" \"$T/w.txt\"", t + "/afile", QFile::encodeName(t + "/work"), 0,
         "[WARNING] [Core Services] TMPDIR is \"" + t + "/afile\", which cannot be used (" + systemText(ENOTDIR) +
             "); the temporary folder is made in /tmp\n"},
    };
    for (const Column &c : columns) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZQ_TOOL_ZQTEST_TOOL", tool);
        env.insert("T", t);
        env.insert("R", runner());
        env.insert("P", qEnvironmentVariable("ZQ_TOOL_PLUGIN"));
        env.remove("TMPDIR");
        if (c.tmpdir.isEmpty()) {
            env.insert("ZQ_TMP_DIR", t + "/tmp");
        } else {
            env.remove("ZQ_TMP_DIR");
            env.insert("TMPDIR", c.tmpdir);
        }
        const QString where = QString(c.what) == "a removed current folder" ? "mkdir \"$T/gone\" && cd \"$T/gone\" && rmdir \"$T/gone\" && "
                                                                            : QString();
        // the tool writes into the working folder, which it finds as the run's current folder or as named
        const QString script = where + "export ZQTEST_WORK=\"${W:-$T/work}\"; exec \"$R\" " + c.words;
        if (!c.work.isEmpty()) env.insert("W", QFile::decodeName(c.work));
        p.setProcessEnvironment(env);
        p.start("/bin/sh", {"-c", script});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.what;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.status) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(c.err.isEmpty() ? err.isEmpty() : c.err.startsWith("usage") ? err.startsWith(c.err) : err == c.err)
            << c.what << ": " << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << c.what;
        if (!c.work.isEmpty()) {
            EXPECT_EQ(readAll(QFile::decodeName(c.work) + "/out"), "made\n") << c.what;
            Zq::FileAndDirectoryUtils::removeOwnFolder(QFile::decodeName(c.work));
        }
        // nothing made where nothing was to run
        QStringList left = QDir(t).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll("tmp");
        EXPECT_EQ(left, QStringList({"afile", "w.txt", "zqtest-tool"})) << c.what;
        EXPECT_EQ(QDir(t + "/tmp").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << c.what;
    }
}

// What the machine may refuse the runner, run as another user (whose
// limits apply; root's are not enforced) on a workflow whose tool writes a
// file: few processes or threads (prlimit --nproc), little address space
// (--as, in a build without AddressSanitizer, which reserves more) and few
// open files (--nofile). The run goes on with fewer threads, or ends with
// status 1 and a message; never an abort.
TEST(Runner, WhatTheMachineMayRefuse) {
    if (!zq_test::StagedRunner::lacking().isEmpty()) {
        GTEST_SKIP() << zq_test::StagedRunner::lacking().toStdString();
    }
    const zq_test::StagedRunner stage;
    ASSERT_EQ(stage.error().toStdString(), "");
    const QString root = stage.root(), plugin = root + "/lib/libzqtest.so", tool = root + "/zqtest-tool";
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ZQ_TOOL_PLUGIN"), plugin));
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\necho made > \"$ZQTEST_WORK/out\"\n", true));
    ASSERT_EQ(chmod(QFile::encodeName(tool).constData(), 0755), 0);
    ASSERT_TRUE(writeFile(root + "/w.txt", "element run zqtest-run\n"));
    ASSERT_EQ(chmod(QFile::encodeName(root + "/w.txt").constData(), 0644), 0);
    QStringList limits = {"--nproc=1", "--nproc=3", "--nofile=8", "--nofile=20"};
#if !defined(__SANITIZE_ADDRESS__)
    limits << "--as=" + QString::number(40 << 20) << "--as=" + QString::number(200 << 20);
#endif
    int n = 0;
    for (const QString &limit : limits) {
        const QString work = root + "/work" + QString::number(n++);
        ASSERT_TRUE(QDir().mkpath(work));
        ASSERT_EQ(chown(QFile::encodeName(work).constData(), 4242, 4242), 0);
        QProcess p;
        QProcessEnvironment env = stage.environment();
        env.insert("ZQ_TOOL_ZQTEST_TOOL", tool);
        env.insert("ZQTEST_WORK", work);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root);
        p.start(QStandardPaths::findExecutable("prlimit"),
                {limit, "--", zq_test::StagedRunner::setpriv(), "--reuid", "4242", "--regid", "4242", "--clear-groups", stage.program(),
                 "--plugin", plugin, "--work-dir", work, root + "/w.txt"});
        ASSERT_TRUE(p.waitForFinished(120000)) << limit.toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput()), err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << limit.toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(p.exitCode() == 0 || p.exitCode() == 1) << limit.toStdString() << ": " << p.exitCode() << " " << err.toStdString();
        EXPECT_FALSE(err.contains("terminate called") || err.contains("Sanitizer")) << limit.toStdString() << ": " << err.toStdString();
        if (p.exitCode() == 0) {
            EXPECT_EQ(readAll(work + "/out"), "made\n") << limit.toStdString() << ": " << err.toStdString();
        } else {
            EXPECT_FALSE(out.isEmpty() && err.isEmpty()) << limit.toStdString() << ": status 1 without a word";
        }
    }
}
