#include "zq/ExternalTool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "zq/AppContext.h"
#include "zq/Log.h"

namespace Zq {

namespace {

// A program started by the workbench ends with it: on Linux the child asks
// to get SIGTERM when the workbench dies, by SIGKILL too, so that no tool is
// left running under init (the workbench ends its tools itself on the signals
// it can catch). A child whose parent died before the request ends at once.
class ChildProcess : public QProcess {
protected:
    void setupChildProcess() override {
#ifdef __linux__
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
            _exit(127);
        }
#endif
    }

private:
    const pid_t parent = getpid();
};

}  // namespace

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
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        errorText = QString("Tool %1 did not start or did not finish").arg(name);
        return false;
    }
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
    WorkbenchTool(const QString &id, const QString &name, const QString &exe, const QString &kit, const QString &import = QString())
        : ExternalTool(id, name, QString()) {
        executableFileName = exe;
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
    for (ExternalTool *t : {new WorkbenchTool("TLKIT_PERL", "perl", "perl", "Perl"),
                            new WorkbenchTool("TLKIT_PYTHON2", "python", "python", "Python"),
                            new WorkbenchTool("BIO", "Bio", "python", "Python", "Bio"),
                            new WorkbenchTool("NUMPY", "numpy", "python", "Python", "numpy"),
                            new WorkbenchTool("TLKIT_BOWTIE2", "Bowtie 2 aligner", "bowtie2-align-s", "Bowtie2")}) {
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
    if (tool->getPath().isEmpty()) {
        error = QString("Path for '%1' tool not set").arg(tool->getName());
        return false;
    }
    program = tool->getPath();
    args = tool->getRunParameters() + arguments;
    if (!tool->getToolRunnerProgramId().isEmpty()) {
        ExternalTool *runner = reg->getById(tool->getToolRunnerProgramId());
        if (runner == nullptr || runner->getPath().isEmpty()) {
            error = QString("Path for '%1' tool not set").arg(runner ? runner->getName() : tool->getToolRunnerProgramId());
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
    if (!outputFile.isEmpty()) {
        p.setStandardOutputFile(outputFile);
    }
    algoLog.details(QString("Launching %1 tool: %2 %3").arg(toolName, program, args.join(' ')));
    if (listener != nullptr) {
        listener->addNewLogMessage(program + " " + args.join(' '), ExternalToolListener::PROGRAM_WITH_ARGUMENTS);
    }
    p.start(program, args);
    if (!p.waitForStarted()) {
        stateInfo.setError(QString("Can not run %1 tool.").arg(toolName));
        return;
    }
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
        }
    };
    while (!p.waitForFinished(100)) {
        drain();
        if (isCanceled()) {
            // Asked first, so that the program can remove its partial output.
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished();
            }
            return;
        }
        if (p.state() == QProcess::NotRunning) {
            break;
        }
    }
    drain();
    if (logParser) {
        logParser->parseOutput("\n");
        logParser->parseErrOutput("\n");
    }
    if (logParser && logParser->hasError()) {
        stateInfo.setError(QString("%1 tool error: %2").arg(toolName, logParser->getLastError()));
    } else if (p.exitStatus() == QProcess::CrashExit) {
        stateInfo.setError(QString("%1 tool exited with code %2").arg(toolName).arg(p.exitCode()));
    } else if (p.exitCode() != 0) {
        stateInfo.setError(QString("%1 tool exited with code %2").arg(toolName).arg(p.exitCode()));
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
