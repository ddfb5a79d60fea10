#include "zq/ExternalTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include "zq/AppContext.h"
#include "zq/Files.h"
#include "zq/Log.h"

namespace Zq {

// ---- process groups of tools ----

int ToolGroupWatcher::channel = -1;

namespace {

// How long a tool's group is given to end after SIGTERM before SIGKILL.
const int GROUP_GRACE_MS = 5000;

// Whether a process of the group is still there.
bool groupAlive(pid_t group) { return kill(-group, 0) == 0 || errno == EPERM; }

// A file to remove at the end: the one that was at path when it was given,
// or, while it is not known yet (about to be made), an empty one.
struct OwnFile {
    bool known = false;
    uint64_t dev = 0;
    uint64_t ino = 0;
    std::string path;
};

// Messages of a file: 'F', its device and inode numbers, its path; 'N' (to
// be made), 'f' (forget) and its path.
const size_t FILE_HEADER = 1 + 2 * sizeof(uint64_t);

// Removes the file when the same regular file of this user's (an empty one
// for a file not known yet) is still at its path; a link there is left, and
// so is whatever replaced the file.
void removeOwnFile(const OwnFile &f) {
    struct stat st;
    if (lstat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        return;
    }
    if (f.known ? uint64_t(st.st_dev) == f.dev && uint64_t(st.st_ino) == f.ino : st.st_size == 0) {
        unlink(f.path.c_str());
    }
}

OwnFile *findFile(std::vector<OwnFile> &files, const std::string &path) {
    for (OwnFile &f : files) {
        if (f.path == path) {
            return &f;
        }
    }
    return nullptr;
}

// The watcher process: reads the groups to watch (+id), those ended (-id),
// the folders to remove ("+path", "-path") and the files to remove ('F',
// 'f') until the workbench process's end of the socket closes, then ends
// the groups still listed and removes the files and folders.
[[noreturn]] void watchGroups(int in) {
    setpgid(0, 0);  // a signal to the workbench's job does not end the watcher
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) {
        signal(sig, SIG_IGN);
    }
    // The socket becomes descriptor 3 (first: it may be one of 0-2 when
    // zqrun was started without them); the standard ones go to /dev/null,
    // so that no reader of zqrun's output waits for the watcher.
    dup2(in, 3);
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) {
        dup2(null, fd);
    }
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0)
#endif
    {
        for (int fd = 4; fd < 1024; ++fd) {
            close(fd);
        }
    }
#ifdef __linux__
    prctl(PR_SET_NAME, "zq-tool-groups");
#endif
    static pid_t groups[4096];
    size_t count = 0;
    static char folders[4][4096];
    size_t folderCount = 0;
    std::vector<OwnFile> files;
    for (;;) {
        static char message[4096 + FILE_HEADER + 1];
        const ssize_t got = recv(3, message, sizeof message - 1, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (got == sizeof(int32_t)) {
            int32_t group = 0;
            memcpy(&group, message, sizeof group);
            if (group > 0 && count < sizeof groups / sizeof groups[0]) {
                groups[count++] = group;
            } else if (group < 0) {
                for (size_t i = 0; i < count; ++i) {
                    if (groups[i] == -group) {
                        groups[i] = groups[--count];
                        break;
                    }
                }
            }
        } else if (message[0] == 'F' && size_t(got) > FILE_HEADER) {
            const std::string path(message + FILE_HEADER, size_t(got) - FILE_HEADER);
            OwnFile *f = findFile(files, path);
            if (f == nullptr) {
                files.push_back(OwnFile());
                f = &files.back();
                f->path = path;
            }
            f->known = true;
            memcpy(&f->dev, message + 1, sizeof f->dev);
            memcpy(&f->ino, message + 1 + sizeof f->dev, sizeof f->ino);
        } else if (message[0] == 'N' || message[0] == 'f') {
            const std::string path(message + 1, size_t(got) - 1);
            OwnFile *f = findFile(files, path);
            if (message[0] == 'N' && f == nullptr) {
                files.push_back(OwnFile());
                files.back().path = path;
            } else if (message[0] == 'f' && f != nullptr) {
                *f = files.back();
                files.pop_back();
            }
        } else if (message[0] == '+' || message[0] == '-') {
            message[got] = '\0';
            const char *path = message + 1;
            for (size_t i = 0; i < folderCount; ++i) {
                if (strcmp(folders[i], path) == 0) {
                    memcpy(folders[i], folders[--folderCount], sizeof folders[i]);
                    break;
                }
            }
            if (message[0] == '+' && folderCount < sizeof folders / sizeof folders[0]) {
                memcpy(folders[folderCount++], path, size_t(got));
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        kill(-groups[i], SIGTERM);
    }
    // The groups are given their grace time, then killed; the folders go
    // once no program of theirs can write there any more.
    auto anyAlive = [&]() {
        for (size_t i = 0; i < count; ++i) {
            if (groupAlive(groups[i])) {
                return true;
            }
        }
        return false;
    };
    for (int waited = 0; waited < GROUP_GRACE_MS && anyAlive(); waited += 100) {
        usleep(100 * 1000);
    }
    if (anyAlive()) {
        for (size_t i = 0; i < count; ++i) {
            kill(-groups[i], SIGKILL);
        }
        for (int waited = 0; waited < 2000 && anyAlive(); waited += 50) {
            usleep(50 * 1000);
        }
    }
    for (const OwnFile &f : files) {
        removeOwnFile(f);
    }
    for (size_t i = 0; i < folderCount; ++i) {
        FileAndDirectoryUtils::removeOwnFolder(QFile::decodeName(folders[i]));
    }
    _exit(0);
}

// A program started by the workbench leads a process group of its own, so
// that ending the group ends the programs it started too (a wrapper
// script's worker). On Linux it also asks for SIGTERM when the workbench
// dies, by SIGKILL too (the group watcher then ends the rest of its group);
// a child whose parent died before the request ends at once.
class ChildProcess : public QProcess {
public:
    ~ChildProcess() override { endGroup(); }

    // Starts the program; false with the reason when it did not start.
    bool startGroup(const QString &program, const QStringList &args, QString &reason) {
        start(program, args);
        if (!waitForStarted()) {
            // Qt puts the failed call before the system's reason ("execvp: Argument list too long").
            reason = errorString().section(": ", -1);
            return false;
        }
        group = pid_t(processId());
        ToolGroupWatcher::add(group);
        return true;
    }

    // Ends the whole group: SIGTERM first, so that programs can remove their
    // partial output, SIGKILL to what is left after the grace time.
    void endGroup() {
        if (group <= 0) {
            return;
        }
        if (state() != NotRunning || groupAlive(group)) {
            ::kill(-group, SIGTERM);
        }
        QElapsedTimer timer;
        timer.start();
        waitForFinished(GROUP_GRACE_MS);
        while (groupAlive(group) && timer.elapsed() < GROUP_GRACE_MS) {
            QThread::msleep(50);
        }
        if (state() != NotRunning || groupAlive(group)) {
            ::kill(-group, SIGKILL);
            waitForFinished();
        }
        ToolGroupWatcher::remove(group);
        group = 0;
    }

    // After the program itself has ended: ends what it left running in its group.
    void endLeftovers() {
        if (group > 0 && groupAlive(group)) {
            algoLog.details(QString("Ending the processes left by process %1").arg(group));
        }
        endGroup();
    }

    // The program's standard output goes to this descriptor, when set.
    void setOutputDescriptor(int fd) { output = fd; }

protected:
    void setupChildProcess() override {
        if (output >= 0 && dup2(output, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        setpgid(0, 0);
        FileSizeSignal::restoreInChild();
#ifdef __linux__
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
            _exit(127);
        }
#endif
    }

private:
    const pid_t parent = getpid();
    pid_t group = 0;
    int output = -1;
};

}  // namespace

bool ToolGroupWatcher::start() {
    if (channel >= 0) {
        return true;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        watchGroups(ends[1]);
    }
    close(ends[1]);
    channel = ends[0];
    return true;
}

void ToolGroupWatcher::tell(qint64 message) {
    if (channel >= 0 && message != 0) {
        const int32_t m = int32_t(message);
        while (send(channel, &m, sizeof m, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
}

void ToolGroupWatcher::tellFolder(char what, const QString &folder) {
    if (channel < 0 || folder.isEmpty()) {
        return;
    }
    const QByteArray message = what + QFile::encodeName(folder);
    if (message.size() <= 4096) {
        sendMessage(message);
    }
}

void ToolGroupWatcher::removeFileAtEnd(const QString &path, int fd) {
    if (channel < 0 || path.isEmpty()) {
        return;
    }
    const QByteArray local = QFile::encodeName(path);
    struct stat st;
    if ((fd >= 0 ? fstat(fd, &st) : lstat(local.constData(), &st)) != 0 || !S_ISREG(st.st_mode) || local.size() > 4096) {
        return;
    }
    const uint64_t ids[2] = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    QByteArray message(1, 'F');
    message.append(reinterpret_cast<const char *>(ids), int(sizeof ids));
    sendMessage(message + local);
}

void ToolGroupWatcher::removeNewFileAtEnd(const QString &path) { tellFile('N', path); }

void ToolGroupWatcher::forgetFile(const QString &path) { tellFile('f', path); }

void ToolGroupWatcher::tellFile(char what, const QString &path) {
    const QByteArray local = QFile::encodeName(path);
    if (channel >= 0 && !path.isEmpty() && local.size() <= 4096) {
        sendMessage(what + local);
    }
}

// One message; never one of a group's size, which would read as a group.
void ToolGroupWatcher::sendMessage(const QByteArray &message) {
    if (message.size() == int(sizeof(int32_t))) {
        return;
    }
    while (send(channel, message.constData(), size_t(message.size()), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

bool FileSizeSignal::ignored = false;
bool FileSizeSignal::wasDefault = false;
bool FileSizeSignal::pipeWasDefault = false;

void FileSizeSignal::ignore() {
    struct sigaction old, oldPipe;
    if (sigaction(SIGXFSZ, nullptr, &old) != 0 || sigaction(SIGPIPE, nullptr, &oldPipe) != 0) {
        return;
    }
    wasDefault = old.sa_handler == SIG_DFL;
    pipeWasDefault = oldPipe.sa_handler == SIG_DFL;
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    ignored = true;
}

void FileSizeSignal::restoreInChild() {
    if (ignored && wasDefault) {
        signal(SIGXFSZ, SIG_DFL);
    }
    if (ignored && pipeWasDefault) {
        signal(SIGPIPE, SIG_DFL);
    }
}

ExternalTool::ExternalTool(const QString &id, const QString &name, const QString &path) : id(id), name(name), path(path) {}

ExternalTool::~ExternalTool() = default;

bool ExternalTool::validate(QString &errorText) {
    valid = false;
    if (path.isEmpty() || !QFileInfo(path).exists()) {
        errorText = QString("Tool %1 is not found").arg(name);
        return false;
    }
    QString program = path;
    QStringList args = validationArguments;
    ExternalToolRegistry *reg = AppContext::getExternalToolRegistry();
    ExternalTool *runner = (reg && !toolRunnerProgram.isEmpty()) ? reg->getById(toolRunnerProgram) : nullptr;
    if (runner != nullptr) {
        program = runner->getPath();
        args = runner->getToolRunnerAdditionalOptions() + QStringList{path} + args;
    }
    ChildProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QString reason;
    if (!p.startGroup(program, args, reason) || !p.waitForFinished(30000)) {
        p.endGroup();
        errorText = QString("Tool %1 did not start or did not finish").arg(name);
        return false;
    }
    p.endLeftovers();
    QString out = QString::fromLocal8Bit(p.readAll());
    if (!validMessage.isEmpty() && !out.contains(QRegularExpression(validMessage))) {
        errorText = QString("Tool %1 gave an unexpected answer").arg(name);
        return false;
    }
    if (!versionRegExp.isEmpty() && versionRegExp.indexIn(out) >= 0) {
        version = versionRegExp.cap(1);
    }
    additionalErrorMessage.clear();
    performAdditionalChecks(path);
    if (!additionalErrorMessage.isEmpty()) {
        errorText = additionalErrorMessage;
        return false;
    }
    valid = true;
    return true;
}

ExternalToolRegistry::~ExternalToolRegistry() { qDeleteAll(tools); }

bool ExternalToolRegistry::registerEntry(ExternalTool *t) {
    if (t == nullptr || tools.contains(t->getId())) {
        return false;
    }
    tools.insert(t->getId(), t);
    if (t->getPath().isEmpty()) {
        setPathFromEnvironment(t);
    }
    return true;
}

void ExternalToolRegistry::setMissingToolPaths() {
    for (ExternalTool *t : tools) {
        if (t->getPath().isEmpty()) {
            setPathFromEnvironment(t);
        }
    }
}

void ExternalToolRegistry::setPathFromEnvironment(ExternalTool *t) const {
    const QString configured = qEnvironmentVariable(("ZQ_TOOL_" + t->getId()).toLatin1().constData());
    if (!configured.isEmpty()) {
        t->setPath(configured);
        t->setValid(QFileInfo(configured).exists());
        return;
    }
    const QStringList names =
        programNames.contains(t->getId()) ? programNames.value(t->getId()) : QStringList{t->getExecutableFileName()};
    for (const QString &name : names) {
        const QString found = name.isEmpty() ? QString() : QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) {
            t->setPath(found);
            t->setValid(true);
            return;
        }
    }
}

void ExternalToolRegistry::unregisterEntry(const QString &id) { delete tools.take(id); }

ExternalTool *ExternalToolRegistry::getById(const QString &id) const { return tools.value(id); }

ExternalTool *ExternalToolRegistry::getByName(const QString &name) const {
    for (ExternalTool *t : tools) {
        if (t->getName() == name) {
            return t;
        }
    }
    return nullptr;
}

namespace {
class WorkbenchTool : public ExternalTool {
public:
    WorkbenchTool(const QString &id, const QString &name, const QString &exe, const QString &kit, const QString &import = QString(),
                  const QString &package = QString())
        : ExternalTool(id, name, QString()) {
        executableFileName = exe;
        debianPackage = package;
        toolKitName = kit;
        moduleImport = import;
        if (!import.isEmpty()) {
            module = true;
            validationArguments = QStringList{"-c", "import " + import};
        }
    }
};
}  // namespace

void ExternalToolRegistry::registerWorkbenchTools() {
    // The python tools need python 2, not whatever "python" is on PATH.
    const QStringList python2 = {"python2", "python2.7"};
    programNames["TLKIT_PYTHON2"] = python2;
    programNames["BIO"] = python2;
    programNames["NUMPY"] = python2;
    programNames["TLKIT_BOWTIE2"] = QStringList{"bowtie2-align-s", "bowtie2"};
    for (ExternalTool *t : {new WorkbenchTool("TLKIT_PERL", "perl", "perl", "Perl", QString(), "perl"),
                            new WorkbenchTool("TLKIT_PYTHON2", "python", "python", "Python"),
                            new WorkbenchTool("BIO", "Bio", "python", "Python", "Bio"),
                            new WorkbenchTool("NUMPY", "numpy", "python", "Python", "numpy"),
                            new WorkbenchTool("TLKIT_BOWTIE2", "Bowtie 2 aligner", "bowtie2-align-s", "Bowtie2", QString(), "bowtie2")}) {
        if (!registerEntry(t)) {
            delete t;  // registered before
        }
    }
}

// ---- log parser ----

ExternalToolLogParser::ExternalToolLogParser(bool writeErrorsToLog) : writeErrorsToLog(writeErrorsToLog) {}

static QStringList splitLines(QString &buffer, const QString &part) {
    buffer += part;
    QStringList lines = buffer.split('\n');
    buffer = lines.takeLast();
    for (QString &l : lines) {
        if (l.endsWith('\r')) {
            l.chop(1);
        }
    }
    return lines;
}

void ExternalToolLogParser::parseOutput(const QString &partOfLog) {
    for (const QString &l : splitLines(outBuffer, partOfLog)) {
        processLine(l);
    }
}

void ExternalToolLogParser::parseErrOutput(const QString &partOfLog) {
    for (const QString &l : splitLines(errBuffer, partOfLog)) {
        processErrLine(l);
    }
}

void ExternalToolLogParser::processLine(const QString &line) {
    if (isError(line)) {
        setLastError(line);
    }
    algoLog.trace(line);
}

void ExternalToolLogParser::processErrLine(const QString &line) {
    if (isError(line)) {
        setLastError(line);
        if (writeErrorsToLog) {
            algoLog.error(line);
        }
    } else {
        algoLog.trace(line);
    }
}

bool ExternalToolLogParser::isError(const QString &line) const {
    return line.contains("error", Qt::CaseInsensitive) && !line.contains("0 errors", Qt::CaseInsensitive);
}

void ExternalToolListener::addNewLogMessage(const QString &message, int) { lines << message; }

// ---- run task ----

namespace {

// How much of a tool's standard error is kept for its failure message.
const int ERROR_TAIL_CHARACTERS = 4096;
const int ERROR_TAIL_LINES = 3;
const int ERROR_LINE_CHARACTERS = 300;

// ": " and the last lines of text that hold more than blanks, joined by
// " | " (a long one cut in its middle: a program names the cause at the end,
// after the names it was given); empty when there are none.
QString lastLinesOf(const QString &text) {
    QStringList lines;
    const QStringList all = text.split('\n');
    for (int i = all.size() - 1; i >= 0 && lines.size() < ERROR_TAIL_LINES; --i) {
        const QString line = all[i].trimmed();
        if (!line.isEmpty()) {
            lines.prepend(line.size() > ERROR_LINE_CHARACTERS
                              ? line.left(ERROR_LINE_CHARACTERS / 3) + "..." + line.right(ERROR_LINE_CHARACTERS - ERROR_LINE_CHARACTERS / 3)
                              : line);
        }
    }
    return lines.isEmpty() ? QString() : ": " + lines.join(" | ");
}

}  // namespace

ExternalToolRunTask::ExternalToolRunTask(const QString &toolId, const QStringList &arguments, ExternalToolLogParser *logParser,
                                         const QString &workingDirectory, const QStringList &additionalPaths, const QString &,
                                         bool)
    : Task(QString("Run external tool"), TaskFlag_None),
      toolId(toolId),
      arguments(arguments),
      logParser(logParser),
      workingDirectory(workingDirectory),
      additionalPaths(additionalPaths) {
    ExternalToolRegistry *reg = AppContext::getExternalToolRegistry();
    ExternalTool *tool = reg ? reg->getById(toolId) : nullptr;
    toolName = tool ? tool->getName() : toolId;
    setTaskName(QString("Run '%1' tool").arg(toolName));
}

ExternalToolRunTask::~ExternalToolRunTask() { delete logParser; }

bool ExternalToolRunTask::buildCommand(QString &program, QStringList &args, QString &error) const {
    ExternalToolRegistry *reg = AppContext::getExternalToolRegistry();
    if (reg == nullptr) {
        error = "External tool registry is not available";
        return false;
    }
    ExternalTool *tool = reg->getById(toolId);
    if (tool == nullptr) {
        error = QString("External tool '%1' is not registered").arg(toolId);
        return false;
    }
    // A tool without a path: the program that was looked for, and where.
    auto notFound = [](const ExternalTool *t) {
        const QString package = t->getDebianPackage().isEmpty() ? QString() : " (Debian package " + t->getDebianPackage() + ")";
        return QString("Path for '%1' tool not set: the program %2%3 was not found on the PATH, and ZQ_TOOL_%4 is not set")
            .arg(t->getName(), t->getExecutableFileName(), package, t->getId());
    };
    if (tool->getPath().isEmpty()) {
        error = notFound(tool);
        return false;
    }
    program = tool->getPath();
    args = tool->getRunParameters() + arguments;
    if (!tool->getToolRunnerProgramId().isEmpty()) {
        ExternalTool *runner = reg->getById(tool->getToolRunnerProgramId());
        if (runner == nullptr || runner->getPath().isEmpty()) {
            error = runner ? notFound(runner) : QString("Path for '%1' tool not set").arg(tool->getToolRunnerProgramId());
            return false;
        }
        args = runner->getToolRunnerAdditionalOptions() + QStringList{program} + args;
        program = runner->getPath();
    }
    return true;
}

void ExternalToolRunTask::run() {
    QString program, error;
    QStringList args;
    if (!buildCommand(program, args, error)) {
        stateInfo.setError(error);
        return;
    }
    ExternalToolRegistry *reg = AppContext::getExternalToolRegistry();
    ExternalTool *tool = reg->getById(toolId);
    QStringList extraPaths = additionalPaths + tool->getAdditionalPaths();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!extraPaths.isEmpty()) {
        env.insert("PATH", extraPaths.join(':') + ":" + env.value("PATH"));
    }
    for (auto it = envVars.begin(); it != envVars.end(); ++it) {
        env.insert(it.key(), it.value());
    }
    ChildProcess p;
    p.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty()) {
        p.setWorkingDirectory(workingDirectory);
    }
    // Opened here under the workbench's rule for links, and handed to the program.
    int outputFd = -1;
    if (!outputFile.isEmpty()) {
        QString reason;
        outputFd = OutputLinks::openForWriting(outputFile, false, reason);
        if (outputFd < 0) {
            stateInfo.setError(L10N::errorOpeningFileWrite(outputFile) + ": " + reason);
            return;
        }
        p.setOutputDescriptor(outputFd);
    }
    algoLog.details(QString("Launching %1 tool: %2 %3").arg(toolName, program, args.join(' ')));
    if (listener != nullptr) {
        listener->addNewLogMessage(program + " " + args.join(' '), ExternalToolListener::PROGRAM_WITH_ARGUMENTS);
    }
    QString reason;
    const bool started = p.startGroup(program, args, reason);
    if (outputFd >= 0) {
        ::close(outputFd);
    }
    if (!started) {
        stateInfo.setError(QString("Can not run %1 tool: %2").arg(toolName, reason));
        return;
    }
    // The end of what the tool writes on its standard error goes with a failure.
    QString errTail;
    auto drain = [&]() {
        QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (!out.isEmpty()) {
            if (logParser) logParser->parseOutput(out);
            if (listener) listener->addNewLogMessage(out, ExternalToolListener::OUTPUT_LOG);
        }
        if (!err.isEmpty()) {
            if (logParser) logParser->parseErrOutput(err);
            if (listener) listener->addNewLogMessage(err, ExternalToolListener::ERROR_LOG);
            errTail = (errTail + err).right(ERROR_TAIL_CHARACTERS);
        }
    };
    while (!p.waitForFinished(100)) {
        drain();
        if (isCanceled()) {
            p.endGroup();
            return;
        }
        if (p.state() == QProcess::NotRunning) {
            break;
        }
    }
    p.endLeftovers();
    drain();
    if (logParser) {
        logParser->parseOutput("\n");
        logParser->parseErrOutput("\n");
    }
    if (logParser && logParser->hasError()) {
        stateInfo.setError(QString("%1 tool error: %2").arg(toolName, logParser->getLastError()));
    } else if (p.exitStatus() == QProcess::CrashExit) {
        // Qt gives the signal's number as the exit code of a program that a signal ended.
        const int sig = p.exitCode();
        stateInfo.setError(QString("%1 tool was ended by signal %2 (%3)").arg(toolName).arg(sig).arg(QString::fromLocal8Bit(strsignal(sig))) +
                           lastLinesOf(errTail));
    } else if (p.exitCode() != 0) {
        stateInfo.setError(QString("%1 tool exited with code %2").arg(toolName).arg(p.exitCode()) + lastLinesOf(errTail));
    }
}

ExternalToolSupportTask::ExternalToolSupportTask(const QString &name, TaskFlags flags) : Task(name, flags) {}

ExternalToolSupportTask::~ExternalToolSupportTask() {
    // A listener put in the list twice is freed once.
    const QSet<ExternalToolListener *> owned(listeners.begin(), listeners.end());
    qDeleteAll(owned);
}

void ExternalToolSupportTask::setListeners(const QList<ExternalToolListener *> &l) {
    QSet<ExternalToolListener *> dropped(listeners.begin(), listeners.end());
    for (ExternalToolListener *kept : l) {
        dropped.remove(kept);
    }
    qDeleteAll(dropped);
    listeners = l;
}

void ExternalToolSupportTask::setListenerForTask(ExternalToolRunTask *runTask, int listenerNumber) {
    if (runTask != nullptr) {
        runTask->addOutputListener(getListener(listenerNumber));
    }
}

QString WorkflowUtils::getExternalToolPath(const QString &toolId) {
    ExternalToolRegistry *reg = AppContext::getExternalToolRegistry();
    ExternalTool *t = reg ? reg->getById(toolId) : nullptr;
    return t ? t->getPath() : QString();
}

}  // namespace Zq
