// Tool paths of registered tools, and who frees the log listeners of tasks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "process_support.h"
#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Task.h"

using namespace Zq;

namespace {

// The id doubles as the display name. Without a path argument the tool starts with an empty path,
// which is what makes the registry look for the executable name.
class PluginTool : public ExternalTool {
public:
    PluginTool(const QString &id, const QString &exe, const QString &path = QString()) : ExternalTool(id, id, path) {
        executableFileName = exe;
    }
};

// An executable script at dir/name.
QString makeProgram(const QString &dir, const QString &name) {
    const QString path = dir + "/" + name;
    QFile f(path);
    // A file that cannot be opened gives an empty string, which callers can assert on before they
    // compare paths.
    if (!f.open(QIODevice::WriteOnly)) {
        return QString();
    }
    f.write("#!/bin/sh\necho \"$@\"\n");
    f.close();
    // A newly written file has no execute permission, and a lookup for programs would pass it
    // over. The execute bits are added to the permissions it has, so it stays readable and
    // writable.
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

// Sets PATH (and ZQ_TOOL_* variables) for one test and restores PATH after.
class ToolEnvironment {
public:
    // The member initializer reads the old PATH before the body overwrites it. It is kept as raw
    // bytes, so it goes back without any text conversion.
    explicit ToolEnvironment(const QString &path) : oldPath(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    // Variables made by set() are removed at the end, not put back to an earlier value. Running
    // this in a destructor also covers a test that leaves early through a failed ASSERT.
    ~ToolEnvironment() {
        qputenv("PATH", oldPath);
        for (const QByteArray &v : vars) {
            qunsetenv(v.constData());
        }
    }
    void set(const QString &id, const QString &value) {
        // The id is the tail of the variable name: set("ZQTEST", p) writes ZQ_TOOL_ZQTEST.
        const QByteArray var = ("ZQ_TOOL_" + id).toLatin1();
        qputenv(var.constData(), value.toLocal8Bit());
        vars << var;
    }

private:
    QByteArray oldPath;
    QList<QByteArray> vars;
};

}  // namespace

TEST(ToolPaths, RegisteredToolGetsThePathOfItsEnvironmentOrPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("configured"));
    const QString onPath = makeProgram(dir.path() + "/bin", "zqtool");
    const QString configured = makeProgram(dir.path() + "/configured", "zqtool");
    ASSERT_FALSE(onPath.isEmpty());
    ASSERT_FALSE(configured.isEmpty());
    // The cases fix the order of precedence: a path set before, then the variable, then PATH. A
    // path from a higher place is kept even if nothing is there: with /no/such/zqtool in the
    // variable the tool gets that path and is invalid, although bin/zqtool could be found on PATH.
    // Likewise the preset /opt/own/zqtool wins over a variable that names a real program.
    struct Case {
        const char *what;
        QString preset, env, exe, path;
        bool valid;
    } cases[] = {
        {"variable naming a file", "", configured, "zqtool", configured, true},
        {"variable naming nothing", "", "/no/such/zqtool", "zqtool", "/no/such/zqtool", false},
        {"program on PATH", "", "", "zqtool", onPath, true},
        {"program nowhere", "", "", "zqtool-missing", "", false},
        {"no executable name", "", "", "", "", false},
        {"path set before", "/opt/own/zqtool", configured, "zqtool", "/opt/own/zqtool", false},
    };
    for (const Case &c : cases) {
        // PATH is bin alone, so the program in "configured" can be reached through the variable
        // and in no other way. A new object per case removes the variable again before the next
        // case.
        ToolEnvironment env(dir.path() + "/bin");
        if (!c.env.isEmpty()) {
            env.set("ZQTEST", c.env);
        }
        ExternalToolRegistry registry;
        auto *tool = new PluginTool("ZQTEST", c.exe, c.preset);
        // Registration is the step that looks up the path, so the variable and PATH must be in
        // place before it.
        ASSERT_TRUE(registry.registerEntry(tool));
        EXPECT_EQ(tool->getPath(), c.path) << c.what;
        EXPECT_EQ(tool->isValid(), c.valid) << c.what;
    }
}

TEST(ToolPaths, MissingPathsAreLookedUpAgainAndSetPathsKept) {
    QTemporaryDir dir;
    // The folder is still empty and is all of PATH, so neither program can be found when the tools
    // are registered.
    ToolEnvironment env(dir.path());
    ExternalToolRegistry registry;
    auto *later = new PluginTool("ZQTEST_LATER", "zqlater");
    auto *own = new PluginTool("ZQTEST_OWN", "zqown");
    ASSERT_TRUE(registry.registerEntry(later));
    ASSERT_TRUE(registry.registerEntry(own));
    EXPECT_TRUE(later->getPath().isEmpty());
    own->setPath("/opt/own/zqown");

    const QString program = makeProgram(dir.path(), "zqlater");
    // This program would be found on PATH, but its tool already has a path from setPath(), and the
    // second lookup must not replace it.
    makeProgram(dir.path(), "zqown");
    registry.setMissingToolPaths();
    EXPECT_EQ(later->getPath(), program);
    EXPECT_TRUE(later->isValid());
    EXPECT_EQ(own->getPath(), "/opt/own/zqown");

    // a refused tool is left alone
    PluginTool twin("ZQTEST_LATER", "zqlater");
    // The twin lives on the stack, so a registry that took it after all would later free memory it
    // must not free. By now zqlater is on PATH, so an empty path shows that the refusal comes
    // before any lookup.
    EXPECT_FALSE(registry.registerEntry(&twin));
    EXPECT_TRUE(twin.getPath().isEmpty());
}

TEST(ToolPaths, WorkbenchToolsSearchTheirOwnProgramNames) {
    QTemporaryDir dir;
    // With the temporary folder as the whole PATH, programs installed on the machine cannot change
    // the results.
    ToolEnvironment env(dir.path());
    // "python" alone is not python 2
    makeProgram(dir.path(), "python");
    const QString perl = makeProgram(dir.path(), "perl");
    env.set("TLKIT_BOWTIE2", "/no/such/bowtie2");
    ExternalToolRegistry registry;
    registry.registerWorkbenchTools();
    EXPECT_EQ(registry.getById("TLKIT_PERL")->getPath(), perl);
    EXPECT_TRUE(registry.getById("TLKIT_PERL")->isValid());
    // BIO and NUMPY depend on a python 2 program just as TLKIT_PYTHON2 does, so all three stay
    // without a path while the folder holds a plain "python".
    for (const char *id : {"TLKIT_PYTHON2", "BIO", "NUMPY"}) {
        EXPECT_TRUE(registry.getById(id)->getPath().isEmpty()) << id;
        EXPECT_FALSE(registry.getById(id)->isValid()) << id;
    }
    EXPECT_EQ(registry.getById("TLKIT_BOWTIE2")->getPath(), "/no/such/bowtie2");
    EXPECT_FALSE(registry.getById("TLKIT_BOWTIE2")->isValid());

    const QString python2 = makeProgram(dir.path(), "python2.7");
    registry.registerWorkbenchTools();  // registered before: nothing changes, nothing leaks
    registry.setMissingToolPaths();
    // The path of NUMPY is the interpreter itself, and the versioned name python2.7 is accepted
    // for it.
    EXPECT_EQ(registry.getById("NUMPY")->getPath(), python2);
}

TEST(ToolPaths, RunnerGivesPluginToolsAPath) {
    QTemporaryDir dir;
    const QString program = makeProgram(dir.path(), "zqtest-tool");
    // Starts the runner in the given environment and picks the line of the plug-in's tool out of
    // its listing. If there is no such line the result is an empty string, which fails the
    // comparisons below. The checks inside are EXPECT, since a gtest ASSERT cannot be used in a
    // function that returns a value.
    auto listing = [&](const QProcessEnvironment &env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("ZQ_RUNNER"), {"--plugin", qEnvironmentVariable("ZQ_TOOL_PLUGIN"), "--list"});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("tool\tZQTEST_TOOL\t")) {
                return line;
            }
        }
        return QString();
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A variable inherited from the shell that started the tests would otherwise decide the first
    // two results.
    env.remove("ZQ_TOOL_ZQTEST_TOOL");
    // Nothing follows the last tab, because the tool has no path yet. This holds as long as the
    // inherited PATH has no zqtest-tool.
    EXPECT_EQ(listing(env), "tool\tZQTEST_TOOL\tzqtest tool\t");
    // The folder goes in front of the inherited PATH, so the script made above is found first.
    env.insert("PATH", dir.path() + ":" + env.value("PATH"));
    EXPECT_EQ(listing(env), "tool\tZQTEST_TOOL\tzqtest tool\t" + program);
    // No file need exist at this path: the variable wins over PATH and its value is listed as it
    // stands.
    env.insert("ZQ_TOOL_ZQTEST_TOOL", "/opt/zq/zqtest-tool");
    EXPECT_EQ(listing(env), "tool\tZQTEST_TOOL\tzqtest tool\t/opt/zq/zqtest-tool");
}

namespace {

// Counts its destruction and keeps what the run wrote.
class RecordingListener : public ExternalToolListener {
public:
    // The counter is held by reference and the log by pointer, so both must outlive the listener.
    // Without a log it just counts.
    RecordingListener(int &freed, QStringList *log = nullptr) : freed(freed), log(log) {}
    ~RecordingListener() override { ++freed; }
    void addNewLogMessage(const QString &message, int type) override {
        // Messages of other types are passed over, so the log can be compared with exactly what
        // the program printed.
        if (log != nullptr && type == OUTPUT_LOG) {
            *log << message;
        }
    }

private:
    int &freed;
    QStringList *log;
};

class EchoTask : public ExternalToolSupportTask {
public:
    EchoTask() : ExternalToolSupportTask("echo", TaskFlag_None) {}
    void prepare() override {
        auto *run = new ExternalToolRunTask("ZQTEST_SH", {"-c", "echo listened"}, new ExternalToolLogParser());
        // Listener 0 is the one the test adds to this task. It is attached before addSubTask(), so
        // it is in place when the run starts and misses no output.
        setListenerForTask(run, 0);
        addSubTask(run);
    }
};

}  // namespace

TEST(ToolListeners, TheSupportTaskFreesItsListenersOnce) {
    int freed = 0;
    auto *a = new RecordingListener(freed);
    auto *b = new RecordingListener(freed);
    auto *c = new RecordingListener(freed);
    {
        ExternalToolSupportTask task("listeners", TaskFlag_None);
        task.addListeners({a, b});
        // getListeners() gives access to the task's own list, so appending here changes it. The
        // list is now a, b, c, a: index 2 is c, index 4 is past the end and gives null, and a is
        // in it twice.
        task.getListeners() << c << a;
        EXPECT_EQ(task.getListener(2), c);
        EXPECT_EQ(task.getListener(4), nullptr);
        // Replacing the list frees what the new one no longer holds. b and c are carried over and
        // live on; a is dropped and must be freed once, although the old list had it at two
        // places.
        task.setListeners({b, c, new RecordingListener(freed)});
        EXPECT_EQ(freed, 1);  // a, dropped
    }
    // The end of the scope destroys the task and with it b, c and the third, new listener: 1 + 3 =
    // 4.
    EXPECT_EQ(freed, 4);
}

TEST(ToolListeners, ListenerOfAFinishedTaskIsFreedWithIt) {
    QTemporaryDir dir;
    Workbench::Options o;
    o.dataDir = dir.path();
    // With synchronous tasks the run is over when registerTopLevelTask() returns, so the checks
    // can follow directly without an event loop.
    o.synchronousTasks = true;
    Workbench wb(o);
    AppContext::getExternalToolRegistry()->registerEntry(new PluginTool("ZQTEST_SH", "sh", "/bin/sh"));
    int freed = 0;
    QStringList log;
    auto *task = new EchoTask();
    task->addListeners({new RecordingListener(freed, &log)});
    bool finished = false;
    // The task no longer exists after the scheduler call below, so its error has to be read in
    // this handler, while it is still alive.
    QObject::connect(new TaskSignalMapper(task), &TaskSignalMapper::si_taskFinished, [&](Task *t) {
        finished = true;
        EXPECT_FALSE(t->hasError()) << t->getError().toStdString();
    });
    AppContext::getTaskScheduler()->registerTopLevelTask(task);  // runs, then deletes the task
    EXPECT_TRUE(finished);
    // Output may reach the listener in several pieces, so the pieces are joined before the
    // comparison. The line end comes from echo.
    EXPECT_EQ(log.join(""), "listened\n");
    EXPECT_EQ(freed, 1);
}

namespace {

using zq_test::running;

// The process id that a shell wrote to the file, once it is there.
qint64 waitForPid(const QString &path) {
    // Tries 300 times with 100 ms between, about 30 seconds in all, and then gives 0. The shell
    // creates the file before it writes the number, so an empty file reads as 0 and counts as not
    // ready.
    for (int i = 0; i < 300; ++i) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const qint64 pid = f.readAll().trimmed().toLongLong();
            if (pid > 0) {
                return pid;
            }
        }
        QThread::msleep(100);
    }
    return 0;
}

// A workbench whose tool ZQTEST_SH is /bin/sh.
struct ShellBench {
    explicit ShellBench(bool synchronous) {
        Workbench::Options o;
        o.dataDir = dir.path();
        o.synchronousTasks = synchronous;
        wb.reset(new Workbench(o));
        AppContext::getExternalToolRegistry()->registerEntry(new PluginTool("ZQTEST_SH", "sh", "/bin/sh"));
    }
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the data folder still exists while the
    // workbench shuts down. It is a pointer because its options need the path of dir.
    std::unique_ptr<Workbench> wb;
};

}  // namespace

// A cancelled run ends the programs that its tool started as well.
TEST(ToolProcesses, ACancelledRunEndsTheToolsWholeGroup) {
    // The tasks must not be synchronous here: registering would then block until the shell ended,
    // and there would be no moment to cancel it.
    ShellBench bench(false);
    const QString pidFile = bench.dir.path() + "/worker.pid";
    // For "sh -c" the argument after the script becomes $0, here the pid file, and $! is the
    // process id of the background sleep. The wait keeps the shell itself alive until the cancel.
    auto *task = new ExternalToolRunTask("ZQTEST_SH", {"-c", "sleep 600 & echo $! > \"$0\"; wait", pidFile}, new ExternalToolLogParser());
    // The task is still needed after it has finished, so the scheduler must not delete it; the
    // test does so at its end.
    task->setNoAutoDelete(true);
    AppContext::getTaskScheduler()->registerTopLevelTask(task);
    const qint64 worker = waitForPid(pidFile);
    ASSERT_TRUE(running(worker));
    task->cancel();
    AppContext::getTaskScheduler()->waitAll();
    EXPECT_FALSE(running(worker)) << "the tool's worker was left running";
    // If the check above fails, this keeps the sleep from staying behind for up to ten minutes.
    if (running(worker)) kill(pid_t(worker), SIGKILL);
    delete task;
}

// Programs that a tool leaves running when it ends are ended with it.
TEST(ToolProcesses, ProgramsLeftByAToolAreEnded) {
    ShellBench bench(true);
    const QString pidFile = bench.dir.path() + "/worker.pid";
    // There is no wait, so the shell ends at once while its sleep goes on. The sleep's output goes
    // to /dev/null so that it does not hold the tool's output pipes open after the shell has gone.
    ExternalToolRunTask task("ZQTEST_SH", {"-c", "sleep 600 > /dev/null 2>&1 & echo $! > \"$0\"", pidFile}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&task);
    EXPECT_FALSE(task.hasError()) << task.getError().toStdString();
    const qint64 worker = waitForPid(pidFile);
    // Tells a worker that was ended from one that never wrote its id, since both would look like
    // "not running" below.
    EXPECT_NE(worker, 0);
    EXPECT_FALSE(running(worker)) << "the tool's worker was left running";
    if (running(worker)) kill(pid_t(worker), SIGKILL);
}

// A program that cannot be started says why (here: an argument longer than
// the system takes, such as a 10 MB attribute value).
TEST(ToolProcesses, AProgramThatCannotStartNamesTheCause) {
    ShellBench bench(true);
    // 10 << 20 is 10485760 characters in one argument. The system refuses to start the program at
    // all, so the error is the system's text and not an exit status.
    ExternalToolRunTask tooLong("ZQTEST_SH", {"-c", "true", QString(10 << 20, 'a')}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&tooLong);
    EXPECT_EQ(tooLong.getError(), "Can not run ZQTEST_SH tool: Argument list too long");
    // A folder cannot be executed, which the system reports as a denied permission. The new path
    // is set before the second task is made and run.
    AppContext::getExternalToolRegistry()->getById("ZQTEST_SH")->setPath(bench.dir.path());
    ExternalToolRunTask folder("ZQTEST_SH", {}, new ExternalToolLogParser());
    AppContext::getTaskScheduler()->runTaskAndWait(&folder);
    EXPECT_EQ(folder.getError(), "Can not run ZQTEST_SH tool: Permission denied");
}
