// The runner program: which plug-ins it loads, a failed write of its output,
// its temporary folder on a machine of several users, and the processes of
// its tools when it is stopped.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process_support.h"
#include "staged_runner.h"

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
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "error\trun\tzqtest tool tool was ended by signal 25 (File size limit exceeded)\n");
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
              "error\tsrc.url-in\tCannot read the file " + missing + ": No such file or directory\n"
              "error\tsrc.url-in2\tCannot read the file " + folder + ": Is a directory\n");
    EXPECT_FALSE(QFileInfo::exists(temp.path() + "/ran"));
}
