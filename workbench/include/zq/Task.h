// Tasks: a unit of work with a state record, subtasks and a report step.
// The scheduler (TaskScheduler) owns top-level tasks; a task owns its subtasks.
#pragma once
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>

namespace Zq {

// Operation status: error text, cancel flag, progress. A later error replaces an earlier one.
class ZqOpStatus {
public:
    virtual ~ZqOpStatus() = default;
    virtual void setError(const QString &err);
    QString getError() const;
    bool hasError() const;
    // Also true once the process is stopping (TaskScheduler::requestStop).
    bool isCanceled() const;
    void setCanceled(bool v) { canceled = v; }
    bool isCoR() const { return isCanceled() || hasError(); }
    int getProgress() const { return progress; }
    void setProgress(int p) { progress = p; }
    QString getDescription() const;
    void setDescription(const QString &d);
    void addWarning(const QString &w);
    QStringList getWarnings() const;
    bool hasWarnings() const;

protected:
    mutable QMutex lock;
    QString error;
    QString description;
    QStringList warnings;
    std::atomic<bool> canceled{false};
    std::atomic<int> progress{-1};
};

class ZqOpStatusImpl : public ZqOpStatus {};

// A status that also writes its error to the log at error level.
class ZqOpStatus2Log : public ZqOpStatus {
public:
    void setError(const QString &err) override;
};

class TaskStateInfo : public ZqOpStatus {
public:
    QString cancelationReason;
};

enum TaskFlag {
    TaskFlag_None = 0,
    TaskFlag_NoRun = 1 << 1,
    TaskFlag_FailOnSubtaskError = 1 << 10,
    TaskFlag_FailOnSubtaskCancel = 1 << 13,
    TaskFlag_ReportingIsSupported = 1 << 11,
    TaskFlag_ReportingIsEnabled = 1 << 12,
    TaskFlag_CollectChildrenWarnings = 1 << 17,
};
using TaskFlags = int;

class Task : public QObject {
    Q_OBJECT
public:
    enum State { State_New, State_Prepared, State_Running, State_Finished };
    enum ReportResult { ReportResult_Finished, ReportResult_CallMeAgain };

    Task(const QString &name, TaskFlags flags);
    ~Task() override;

    virtual void prepare() {}
    virtual void run() {}
    virtual ReportResult report() { return ReportResult_Finished; }
    virtual bool hasWarning() const { return stateInfo.hasWarnings(); }
    virtual QStringList getWarnings() const { return stateInfo.getWarnings(); }
    // Called last, whether the task succeeded, failed or was stopped (report
    // is not called after a stop).
    virtual void cleanup();
    // Called after each subtask ends; returned tasks become new subtasks.
    virtual QList<Task *> onSubTaskFinished(Task *subTask);
    virtual QString generateReport() const { return QString(); }
    virtual int getNumParallelSubtasks() const { return 1; }

    QString getTaskName() const { return name; }
    void setTaskName(const QString &n) { name = n; }
    qint64 getTaskId() const { return taskId; }
    TaskFlags getFlags() const { return flags; }
    void setFlag(TaskFlag f, bool v);
    bool hasFlags(TaskFlags f) const { return (flags & f) == f; }

    void addSubTask(Task *sub);
    const QList<QPointer<Task>> &getSubtasks() const { return subtasks; }
    bool hasSubtasksWithErrors() const;
    Task *getSubtaskWithErrors() const;
    bool propagateSubtaskError();

    Task *getParentTask() const { return parentTask; }
    Task *getTopLevelParentTask();
    bool isTopLevelTask() const { return parentTask == nullptr; }

    bool isReportingSupported() const { return hasFlags(TaskFlag_ReportingIsSupported); }
    bool isReportingEnabled() const { return hasFlags(TaskFlag_ReportingIsEnabled); }
    bool isNotificationReport() const { return notificationReport; }
    void setReportingSupported(bool v) { setFlag(TaskFlag_ReportingIsSupported, v); }
    void setReportingEnabled(bool v) { setFlag(TaskFlag_ReportingIsEnabled, v); }
    void setNotificationReport(bool v) { notificationReport = v; }
    void setCollectChildrensWarningsFlag(bool v) { setFlag(TaskFlag_CollectChildrenWarnings, v); }
    void setNoAutoDelete(bool v) { noAutoDelete = v; }
    bool isNoAutoDelete() const { return noAutoDelete; }

    State getState() const { return state; }
    bool isFinished() const { return state == State_Finished; }
    bool hasError() const { return stateInfo.hasError(); }
    QString getError() const { return stateInfo.getError(); }
    bool isCanceled() const { return stateInfo.isCanceled(); }
    bool isCoR() const { return stateInfo.isCoR(); }
    void cancel();
    void setError(const QString &e) { stateInfo.setError(e); }
    TaskStateInfo &getStateInfo() { return stateInfo; }
    int getProgress() const { return stateInfo.getProgress(); }

    // Used by the scheduler.
    void setState(State s);

signals:
    void si_stateChanged();
    void si_progressChanged();

protected:
    TaskStateInfo stateInfo;

private:
    QString name;
    TaskFlags flags;
    qint64 taskId;
    Task *parentTask = nullptr;
    QList<QPointer<Task>> subtasks;
    State state = State_New;
    bool notificationReport = false;
    bool noAutoDelete = false;
};

class FailTask : public Task {
    Q_OBJECT
public:
    explicit FailTask(const QString &err);
};

class SequentialMultiTask : public Task {
    Q_OBJECT
public:
    SequentialMultiTask(const QString &name, const QList<Task *> &tasks, TaskFlags flags = TaskFlag_FailOnSubtaskError);
    ~SequentialMultiTask() override;
    void prepare() override;
    QList<Task *> onSubTaskFinished(Task *subTask) override;
    const QList<Task *> &getTasks() const { return tasks; }

private:
    QList<Task *> tasks;
    int next = 0;
};

// Copies source to target under the rule for output names (OutputName):
// kept back beside the file the target leads to and put in its place only
// when whole; a failure or a stop leaves the target as it was.
class CopyFileTask : public Task {
    Q_OBJECT
public:
    CopyFileTask(const QString &source, const QString &target);
    void run() override;
    QString getSourceFilePath() const { return source; }
    QString getTargetFilePath() const { return target; }

private:
    QString source, target;
};

// Emits si_taskFinished once when the watched task reaches the finished state.
class TaskSignalMapper : public QObject {
    Q_OBJECT
public:
    explicit TaskSignalMapper(Task *t);
signals:
    void si_taskFinished(Task *);
    void si_taskSucceeded(Task *);
    void si_taskFailed(Task *);
private slots:
    void sl_taskStateChanged();

private:
    Task *task;
    bool fired = false;
};

// Runs task trees. Synchronous mode runs everything in the calling thread;
// otherwise each top-level tree runs in a pool thread.
class TaskScheduler : public QObject {
    Q_OBJECT
public:
    TaskScheduler();
    ~TaskScheduler() override;
    // Takes ownership; the task is deleted when finished unless setNoAutoDelete was called.
    void registerTopLevelTask(Task *t);
    // Runs a task tree to its end in this call (the run steps in a pool thread
    // unless synchronous), then finishes it; ownership stays with the caller.
    void runTaskAndWait(Task *t);
    // Waits for every registered top-level task.
    void waitAll();
    void setSynchronous(bool v) { synchronous = v; }
    bool isSynchronous() const { return synchronous; }
    static void executeTree(Task *t);
    static void finishTree(Task *t);
    // Process-wide stop, for a signal that ends the program: from then on
    // every status reads as cancelled, so running tasks end (and end their
    // outside programs) and no new work starts. Safe in a signal handler.
    static void requestStop();
    static bool isStopRequested();

private:
    struct Running;
    QList<Running *> running;
    QMutex mutex;
    bool synchronous = false;
};

}  // namespace Zq
