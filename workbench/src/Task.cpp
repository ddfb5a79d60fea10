/*
 * Runs trees of tasks, each tree on a thread of its own, or in the caller's thread when
 * synchronous is set or no thread can start. executeTree prepares a task, runs its subtasks in
 * list order, appends the further tasks that onSubTaskFinished returns, then goes on to run,
 * report and cleanup; finishTree marks the end. Errors and cancellation climb from subtask to
 * parent through the status object, whose texts sit behind a lock. A process-wide stop flag makes
 * ZqOpStatus::isCanceled return true.
 */
#include "zq/Task.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "zq/CheckedSaveFile.h"
#include "zq/Files.h"
#include "zq/Log.h"

namespace Zq {

namespace {
// Set from a signal handler: must be lock-free.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set in signal handlers");
}  // namespace

// ---- ZqOpStatus ----

bool ZqOpStatus::isCanceled() const { return canceled || stopRequested.load(std::memory_order_relaxed); }

void ZqOpStatus::setError(const QString &err) {
    QMutexLocker l(&lock);
    error = err;
}

QString ZqOpStatus::getError() const {
    QMutexLocker l(&lock);
    return error;
}

bool ZqOpStatus::hasError() const {
    QMutexLocker l(&lock);
    return !error.isEmpty();
}

QString ZqOpStatus::getDescription() const {
    QMutexLocker l(&lock);
    return description;
}

void ZqOpStatus::setDescription(const QString &d) {
    QMutexLocker l(&lock);
    description = d;
}

void ZqOpStatus::addWarning(const QString &w) {
    QMutexLocker l(&lock);
    warnings << w;
}

QStringList ZqOpStatus::getWarnings() const {
    QMutexLocker l(&lock);
    return warnings;
}

bool ZqOpStatus::hasWarnings() const {
    QMutexLocker l(&lock);
    return !warnings.isEmpty();
}

void ZqOpStatus2Log::setError(const QString &err) {
    ZqOpStatus::setError(err);
    coreLog.error(err);
}

// ---- Task ----

namespace {
std::atomic<qint64> taskCounter{0};
}

Task::Task(const QString &name, TaskFlags flags) : name(name), flags(flags), taskId(++taskCounter) {}

Task::~Task() {
    for (const QPointer<Task> &s : subtasks) {
        delete s.data();
    }
}

void Task::cleanup() {}

QList<Task *> Task::onSubTaskFinished(Task *) { return {}; }

void Task::setFlag(TaskFlag f, bool v) { flags = v ? (flags | f) : (flags & ~f); }

void Task::addSubTask(Task *sub) {
    if (sub == nullptr) {
        return;
    }
    sub->parentTask = this;
    subtasks.append(sub);
}

bool Task::hasSubtasksWithErrors() const { return getSubtaskWithErrors() != nullptr; }

Task *Task::getSubtaskWithErrors() const {
    for (const QPointer<Task> &s : subtasks) {
        if (s && s->hasError()) {
            return s.data();
        }
    }
    return nullptr;
}

bool Task::propagateSubtaskError() {
    if (hasError()) {
        return true;
    }
    Task *bad = getSubtaskWithErrors();
    if (bad != nullptr) {
        stateInfo.setError(bad->getError());
    }
    return hasError();
}

Task *Task::getTopLevelParentTask() {
    Task *t = this;
    while (t->parentTask != nullptr) {
        t = t->parentTask;
    }
    return t;
}

void Task::cancel() {
    stateInfo.setCanceled(true);
    for (const QPointer<Task> &s : subtasks) {
        if (s) {
            s->cancel();
        }
    }
}

void Task::setState(State s) {
    state = s;
    emit si_stateChanged();
}

FailTask::FailTask(const QString &err) : Task("Failure", TaskFlag_NoRun) { stateInfo.setError(err); }

SequentialMultiTask::SequentialMultiTask(const QString &name, const QList<Task *> &tasks, TaskFlags flags)
    : Task(name, flags | TaskFlag_NoRun), tasks(tasks) {}

// Only the first task is added here; the rest wait in the list until onSubTaskFinished hands them
// over, so next also marks where ownership changes.
void SequentialMultiTask::prepare() {
    if (!tasks.isEmpty()) {
        next = 1;
        addSubTask(tasks.first());
    }
}

// Tasks before next are subtasks by now and are deleted by ~Task. For A, B, C with A failed, next
// is 1, so B and C are freed here.
SequentialMultiTask::~SequentialMultiTask() {
    for (int i = next; i < tasks.size(); ++i) {
        delete tasks[i];
    }
}

QList<Task *> SequentialMultiTask::onSubTaskFinished(Task *subTask) {
    if (subTask->hasError() || subTask->isCanceled() || next >= tasks.size()) {
        return {};
    }
    return {tasks[next++]};
}

CopyFileTask::CopyFileTask(const QString &source, const QString &target)
    : Task("Copy file", TaskFlag_None), source(source), target(target) {}

void CopyFileTask::run() {
    QDir().mkpath(QFileInfo(target).absolutePath());
    auto fail = [this](const QString &reason) {
        // The three-argument arg replaces all markers in one pass, so a %1 inside a path stays as
        // it is.
        stateInfo.setError(QString("Can't copy file '%1' to '%2': %3").arg(source, target, reason));
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(in.errorString());
        return;
    }
    // Kept back beside the target under the rule for output names, and put
    // in its place only when the whole copy has reached the system.
    CheckedSaveFile out(target);
    if (!out.open()) {
        stateInfo.setError(out.openError());
        return;
    }
    char block[1 << 16];
    qint64 n = 0;
    // read gives 0 at the end and -1 on error, so n tells the two apart after the loop; a
    // cancellation leaves it with n above 0.
    while ((n = in.read(block, sizeof block)) > 0 && !stateInfo.isCanceled()) {
        // fromRawData does not copy: the array points into block and holds good only until the
        // next read overwrites it.
        if (!out.write(QByteArray::fromRawData(block, int(n)))) {
            stateInfo.setError(out.error());
            return;
        }
    }
    if (n < 0) {
        fail(in.errorString());
    } else if (!stateInfo.isCanceled() && !out.commit()) {
        stateInfo.setError(out.error());
    }
}

// ---- TaskSignalMapper ----

TaskSignalMapper::TaskSignalMapper(Task *t) : QObject(t), task(t) {
    // A direct connection runs the slot inside setState, in the thread that emits, so the signals
    // go out before runTree can delete the task.
    connect(t, &Task::si_stateChanged, this, &TaskSignalMapper::sl_taskStateChanged, Qt::DirectConnection);
}

void TaskSignalMapper::sl_taskStateChanged() {
    // The fired flag lets the signals out just once, on the first change that finds the task
    // finished.
    if (fired || !task->isFinished()) {
        return;
    }
    fired = true;
    emit si_taskFinished(task);
    if (task->hasError() || task->isCanceled()) {
        emit si_taskFailed(task);
    } else {
        emit si_taskSucceeded(task);
    }
}

// ---- TaskScheduler ----

void TaskScheduler::executeTree(Task *t) {
    t->setState(Task::State_Prepared);
    if (!t->isCoR()) {
        t->prepare();
    }
    // The size is read again on each pass because tasks returned by onSubTaskFinished are appended
    // below, during the loop.
    for (int i = 0; i < t->getSubtasks().size(); ++i) {
        Task *sub = t->getSubtasks()[i].data();
        if (sub == nullptr) {
            continue;
        }
        if (t->isCoR()) {
            break;
        }
        executeTree(sub);
        // Done first, so that the parent's onSubTaskFinished sees the subtask in its final state.
        finishTree(sub);
        QList<Task *> more = t->onSubTaskFinished(sub);
        // An error the parent already has, perhaps set in onSubTaskFinished just above, is not
        // overwritten. A subtask canceled without an error cancels the parent; a failed one passes
        // on its text.
        if ((sub->hasError() || sub->isCanceled()) && !t->hasError()) {
            if (sub->isCanceled() && !sub->hasError()) {
                t->getStateInfo().setCanceled(true);
            } else {
                t->setError(sub->getError());
            }
        }
        for (Task *m : more) {
            t->addSubTask(m);
        }
    }
    if (!t->isCoR() && !t->hasFlags(TaskFlag_NoRun)) {
        t->setState(Task::State_Running);
        t->run();
    }
    if (!t->isCanceled()) {
        while (t->report() == Task::ReportResult_CallMeAgain) {
        }
    }
    // Also after a failure or a stop: what the task leaves is its to remove.
    t->cleanup();
}

void TaskScheduler::finishTree(Task *t) {
    if (t->isFinished()) {
        return;
    }
    if (t->hasError()) {
        taskLog.details(QString("Task {%1} finished with error: %2").arg(t->getTaskName(), t->getError()));
    }
    t->setState(Task::State_Finished);
}

struct TaskScheduler::Running {
    Task *task;
    QThread *thread = nullptr;
};

namespace {

// Starts work on a thread of its own; null when no thread can be started (a
// limit on processes or on memory: QThread::start then leaves it neither
// running nor finished), which is said once.
QThread *startThread(const std::function<void()> &work) {
    QThread *thread = QThread::create(work);
    thread->start();
    if (thread->isRunning() || thread->isFinished()) {
        return thread;
    }
    delete thread;
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        coreLog.warning("Cannot start a thread (a limit of the system on processes or memory): the tasks run one by one in the "
                        "main thread");
    }
    return nullptr;
}

}  // namespace

TaskScheduler::TaskScheduler() = default;

// The threads hold a pointer to this scheduler, so it must not go before they end.
TaskScheduler::~TaskScheduler() { waitAll(); }

void TaskScheduler::registerTopLevelTask(Task *t) {
    // The task is deleted here unless isNoAutoDelete holds, so without that the caller must not
    // touch t after registering it.
    auto runTree = [this, t]() {
        executeTree(t);
        finishTree(t);
        if (!t->isNoAutoDelete()) {
            delete t;
        }
    };
    if (synchronous) {
        runTree();
        return;
    }
    auto *r = new Running{t};
    // Held until the thread is stored, so waitAll cannot take the entry while its thread is still
    // null.
    QMutexLocker l(&mutex);
    running.append(r);
    r->thread = startThread(runTree);
    if (r->thread == nullptr) {
        // Unlocked first, because the tree now runs in this thread and may register tasks itself,
        // which needs the mutex.
        l.unlock();
        runTree();
    }
}

void TaskScheduler::requestStop() { stopRequested.store(true, std::memory_order_relaxed); }

bool TaskScheduler::isStopRequested() { return stopRequested.load(std::memory_order_relaxed); }

void TaskScheduler::runTaskAndWait(Task *t) {
    // Only executeTree runs on the new thread; finishTree follows in the caller's thread, so the
    // change to State_Finished is signaled there. The task is not deleted and stays with the
    // caller.
    QThread *thread = synchronous ? nullptr : startThread([this, t]() { executeTree(t); });
    if (thread != nullptr) {
        thread->wait();
        delete thread;
    } else {
        executeTree(t);
    }
    finishTree(t);
}

void TaskScheduler::waitAll() {
    QMutexLocker l(&mutex);
    while (!running.isEmpty()) {
        Running *r = running.takeFirst();
        // Released while waiting, so a running task can still register others; the loop then picks
        // those up too.
        l.unlock();
        if (r->thread != nullptr) {
            r->thread->wait();
            delete r->thread;
        }
        delete r;
        l.relock();
    }
}

}  // namespace Zq
