// Outside programs: tool descriptions, their registry and the tasks that run
// them (QProcess with an argument vector, never a shell).
#pragma once
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QRegExp>
#include <QStringList>

#include "zq/Task.h"

namespace Zq {

class ExternalTool : public QObject {
    Q_OBJECT
public:
    ExternalTool(const QString &id, const QString &name, const QString &path);
    ~ExternalTool() override;

    const QString &getId() const { return id; }
    const QString &getName() const { return name; }
    const QString &getPath() const { return path; }
    void setPath(const QString &p) { path = p; }
    const QString &getDescription() const { return description; }
    const QString &getExecutableFileName() const { return executableFileName; }
    const QStringList &getValidationArguments() const { return validationArguments; }
    const QString &getValidMessage() const { return validMessage; }
    const QRegExp &getVersionRegExp() const { return versionRegExp; }
    const QString &getToolRunnerProgramId() const { return toolRunnerProgram; }
    const QStringList &getDependencies() const { return dependencies; }
    const QString &getToolKitName() const { return toolKitName; }
    // The Debian package that installs the program, when there is one.
    const QString &getDebianPackage() const { return debianPackage; }
    bool isValid() const { return valid; }
    void setValid(bool v) { valid = v; }
    bool isModule() const { return module; }
    // A muted tool's failed validation is no error of the workbench's own.
    bool isMuted() const { return muted; }
    QString getVersion() const { return version; }

    virtual QStringList getToolRunnerAdditionalOptions() const { return {}; }
    virtual QStringList getAdditionalPaths() const { return {}; }
    virtual QStringList getRunParameters() const { return {}; }
    virtual void extractAdditionalParameters(const QString &) {}
    virtual void performAdditionalChecks(const QString &) {}
    // Set by performAdditionalChecks: what is wrong beside the program itself.
    void setAdditionalErrorMessage(const QString &text) { additionalErrorMessage = text; }
    const QString &getAdditionalErrorMessage() const { return additionalErrorMessage; }

    // Runs the validation arguments and checks the valid message (a regular
    // expression found anywhere in the output); sets valid and version. A
    // tool whose additional checks set an error text is not valid.
    bool validate(QString &errorText);

protected:
    QString id, name, path;
    QString description;
    QString executableFileName;
    QStringList validationArguments;
    QString validMessage;
    QRegExp versionRegExp;
    QString toolRunnerProgram;
    QStringList dependencies;
    QString toolKitName;
    QString debianPackage;
    QMap<QString, QString> additionalInfo;
    bool valid = false;
    bool module = false;
    bool muted = false;
    QString version;
    QString additionalErrorMessage;
    // Python modules: the import checked by validation.
    QString moduleImport;
    friend class ExternalToolRegistry;
};

// Tool paths: a tool registered without a path gets one from ZQ_TOOL_<ID>, else
// from its executable file name found on PATH; plug-in loading repeats this
// for every tool still without a path. A path already set is never replaced.
class ExternalToolRegistry : public QObject {
    Q_OBJECT
public:
    ~ExternalToolRegistry() override;
    // Owns the tool when true is returned.
    bool registerEntry(ExternalTool *t);
    void unregisterEntry(const QString &id);
    ExternalTool *getById(const QString &id) const;
    ExternalTool *getByName(const QString &name) const;
    QList<ExternalTool *> getAllEntries() const { return tools.values(); }
    QMap<QString, QString> &getToolkitDescriptions() { return toolkitDescriptions; }
    void setToolkitDescription(const QString &kit, const QString &text) { toolkitDescriptions[kit] = text; }
    // Registers the tools the workbench brings (perl, python 2, its modules, bowtie2).
    void registerWorkbenchTools();
    // Looks up a path for every registered tool that has none.
    void setMissingToolPaths();

private:
    // ZQ_TOOL_<ID>, else the first of the tool's program names found on PATH;
    // valid when the configured file exists or the program was found.
    void setPathFromEnvironment(ExternalTool *t) const;

    QMap<QString, ExternalTool *> tools;
    QMap<QString, QString> toolkitDescriptions;
    // Program names searched on PATH instead of the executable file name.
    QMap<QString, QStringList> programNames;
};

class ExternalToolLogParser {
public:
    explicit ExternalToolLogParser(bool writeErrorsToLog = true);
    virtual ~ExternalToolLogParser() = default;
    virtual int getProgress() { return progress; }
    virtual void parseOutput(const QString &partOfLog);
    virtual void parseErrOutput(const QString &partOfLog);
    virtual void processLine(const QString &line);
    virtual void processErrLine(const QString &line);
    virtual bool isError(const QString &line) const;
    bool hasError() const { return !lastError.isEmpty(); }
    const QString &getLastError() const { return lastError; }
    virtual void setLastError(const QString &e) { lastError = e; }

protected:
    int progress = -1;
    QString lastError;
    QString outBuffer, errBuffer;
    bool writeErrorsToLog;
};

// Receives the program's output lines (the workflow dashboard's per-tool log).
// Owned by the ExternalToolSupportTask whose list holds it; a run task only
// points to it.
class ExternalToolListener {
public:
    enum LogType { ERROR_LOG, OUTPUT_LOG, PROGRAM_WITH_ARGUMENTS };
    virtual ~ExternalToolListener() = default;
    virtual void addNewLogMessage(const QString &message, int type);
    void setToolName(const QString &n) { toolName = n; }
    const QString &getToolName() const { return toolName; }
    QStringList lines;

private:
    QString toolName;
};

class ExternalToolRunTask : public Task {
    Q_OBJECT
public:
    ExternalToolRunTask(const QString &toolId, const QStringList &arguments, ExternalToolLogParser *logParser,
                        const QString &workingDirectory = QString(), const QStringList &additionalPaths = QStringList(),
                        const QString &additionalProcessToKill = QString(), bool parseOutputFile = false);
    ~ExternalToolRunTask() override;
    void run() override;
    void setStandardOutputFile(const QString &f) { outputFile = f; }
    void setAdditionalEnvVariables(const QMap<QString, QString> &v) { envVars = v; }
    // Not owned: the listener belongs to the support task that bound it.
    void addOutputListener(ExternalToolListener *l) { listener = l; }
    const QString &getToolId() const { return toolId; }
    const QStringList &getArguments() const { return arguments; }
    // Exposed for tests: program and argument vector that run() starts.
    bool buildCommand(QString &program, QStringList &args, QString &error) const;

private:
    QString toolId;
    QString toolName;
    QStringList arguments;
    ExternalToolLogParser *logParser;
    QString workingDirectory;
    QStringList additionalPaths;
    QString outputFile;
    QMap<QString, QString> envVars;
    ExternalToolListener *listener = nullptr;
};

// A task that runs outside tools; listeners are bound to its run subtasks by
// index. The task owns the listeners in its list and frees them with itself;
// setListeners frees those the new list drops.
class ExternalToolSupportTask : public Task {
    Q_OBJECT
public:
    ExternalToolSupportTask(const QString &name, TaskFlags flags);
    ~ExternalToolSupportTask() override;
    void setListeners(const QList<ExternalToolListener *> &l);
    // A listener taken out of this list is the caller's to free.
    QList<ExternalToolListener *> &getListeners() { return listeners; }
    void addListeners(const QList<ExternalToolListener *> &l) { listeners << l; }
    ExternalToolListener *getListener(int i) const { return i >= 0 && i < listeners.size() ? listeners[i] : nullptr; }
    void setListenerForTask(ExternalToolRunTask *runTask, int listenerNumber = 0);
    void setListenerForHelper(ExternalToolRunTask *runTask, int listenerNumber = 0) { setListenerForTask(runTask, listenerNumber); }

protected:
    QList<ExternalToolListener *> listeners;
};

// Each tool runs in a process group of its own, which the run task ends
// when it is cancelled or when the tool leaves processes behind. The watcher
// ends those groups when the workbench process dies, SIGKILL included: a
// process forked by start() (call it in main, before any thread) learns
// each group over a socket and ends the groups still running when the
// socket closes with the workbench process; then it removes the folders and
// files it was given (the process's private temporary folder, the files
// being written under temporary names), following no link.
// Without start(), the other calls do nothing.
class ToolGroupWatcher {
public:
    static bool start();
    static void add(qint64 group) { tell(group); }
    static void remove(qint64 group) { tell(-group); }
    // A folder of this user's to remove when the workbench process dies
    // (FileAndDirectoryUtils::removeOwnFolder), and no longer.
    static void removeFolderAtEnd(const QString &folder) { tellFolder('+', folder); }
    static void forgetFolder(const QString &folder) { tellFolder('-', folder); }
    // A file that this process is about to create at path: removed when the
    // workbench process dies while an empty regular file of this user's is
    // there (what a kill between its creation and removeFileAtEnd leaves).
    static void removeNewFileAtEnd(const QString &path);
    // The file that this process has just created at path (open as fd, or
    // else found at path now): removed when the workbench process dies while
    // that same regular file of this user's is at path. Forget either once
    // the file is renamed or removed, or was not created.
    static void removeFileAtEnd(const QString &path, int fd = -1);
    static void forgetFile(const QString &path);

private:
    static void tell(qint64 message);
    static void tellFolder(char what, const QString &folder);
    static void tellFile(char what, const QString &path);
    static void sendMessage(const QByteArray &message);
    static int channel;
};

// zqrun ignores SIGXFSZ, so that a write past a file-size limit ("ulimit -f",
// set by batch schedulers) fails with EFBIG, which its checked writes report,
// instead of ending it without a word; and SIGPIPE, so that standard output
// on a pipe whose reader has gone fails the write (EPIPE), which is reported.
// The programs that the workbench starts get back the actions the process
// started with.
class FileSizeSignal {
public:
    // Call in main, before any thread.
    static void ignore();
    // In a child between fork and exec: the actions of before ignore().
    static void restoreInChild();

private:
    static bool ignored;
    static bool wasDefault;
    static bool pipeWasDefault;
};

class WorkflowUtils {
public:
    // Configured path of a registered tool, or empty.
    static QString getExternalToolPath(const QString &toolId);
};

}  // namespace Zq
