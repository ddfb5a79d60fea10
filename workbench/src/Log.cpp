/*
 * Carries log messages from Logger objects to registered listeners, and builds some of the texts
 * that go into them. Logger::message joins its category with a level and a text and hands them to
 * LogServer::publish, which calls the listeners one after another in the calling thread. One mutex
 * guards the listener map and the id counter, while the minimum level sits apart in an atomic.
 */
#include "zq/Log.h"

#include <QMap>
#include <QMutexLocker>
#include <atomic>

namespace Zq {

namespace ULOG_CAT {
const QString ALGORITHMS = "Algorithms";
const QString CORE_SERVICES = "Core Services";
const QString TASKS = "Tasks";
}  // namespace ULOG_CAT

const Logger algoLog(ULOG_CAT::ALGORITHMS);
const Logger coreLog(ULOG_CAT::CORE_SERVICES);
const Logger taskLog(ULOG_CAT::TASKS);

namespace {
QMutex &listenerMutex() {
    static QMutex m;
    return m;
}
QMap<int, LogServer::Listener> &listeners() {
    static QMap<int, LogServer::Listener> l;
    return l;
}
std::atomic<int> minLevelValue{-1};
int nextId = 1;

int envLevel() {
    QByteArray v = qgetenv("ZQ_LOG_LEVEL").toLower();
    if (v == "trace") return LogLevel_TRACE;
    if (v == "details") return LogLevel_DETAILS;
    if (v == "warning") return LogLevel_WARNING;
    if (v == "error") return LogLevel_ERROR;
    return LogLevel_INFO;
}
}  // namespace

int LogServer::addListener(Listener l) {
    QMutexLocker lock(&listenerMutex());
    int id = nextId++;
    listeners().insert(id, std::move(l));
    return id;
}

void LogServer::removeListener(int id) {
    QMutexLocker lock(&listenerMutex());
    listeners().remove(id);
}

void LogServer::setMinLevel(LogLevel l) { minLevelValue = l; }

// The value -1 means that no level is set yet, so the first call reads the environment and stores
// the result. A setMinLevel made before that wins, and ZQ_LOG_LEVEL is then not read.
LogLevel LogServer::minLevel() {
    int v = minLevelValue;
    if (v < 0) {
        v = envLevel();
        minLevelValue = v;
    }
    return LogLevel(v);
}

void LogServer::publish(const LogMessage &m) {
    // The lock is held during the calls, so a listener must not log, add or remove listeners: the
    // mutex is not recursive and the thread would wait for itself.
    QMutexLocker lock(&listenerMutex());
    for (const auto &l : listeners()) {
        l(m);
    }
}

const char *logLevelName(LogLevel l) {
    static const char *const names[] = {"TRACE", "DETAILS", "INFO", "WARNING", "ERROR"};
    return l >= LogLevel_TRACE && l <= LogLevel_ERROR ? names[l] : "?";
}

void Logger::message(LogLevel l, const QString &t) const {
    LogServer::publish(LogMessage{category, l, t});
}

QString recoverMessage(const QString &text, const char *file, int line) {
    return QString("Trying to recover from error: %1 at %2:%3").arg(text).arg(file).arg(line);
}

namespace {
const int NAMED_LIST_KEPT = 10;
}

// Keeps the first 10 names but counts them all: after 13 calls text() lists 10 and ends with ",
// and 3 more".
void NamedList::add(const QString &item) {
    if (first.size() < NAMED_LIST_KEPT) {
        first << item;
    }
    ++total;
}

QString NamedList::text() const {
    QString text = first.join(", ");
    if (total > first.size()) {
        text += QString(", and %1 more").arg(total - first.size());
    }
    return text;
}

QString NamedList::quoted(const QString &name) {
    QString shown = name;
    shown.replace('\n', "\\n").replace('\r', "\\r").replace('\t', "\\t");
    return "'" + shown + "'";
}

}  // namespace Zq
