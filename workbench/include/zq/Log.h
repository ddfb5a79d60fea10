// Log categories and levels of the workbench; every message goes to the
// listeners registered with LogServer (the runner prints them to stderr).
#pragma once
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace Zq {

// In rising order; a listener's minimum level passes that level and every later one.
enum LogLevel { LogLevel_TRACE = 0, LogLevel_DETAILS = 1, LogLevel_INFO = 2, LogLevel_WARNING = 3, LogLevel_ERROR = 4 };

// Name of a level as the runner prints it ("TRACE" .. "ERROR").
const char *logLevelName(LogLevel l);

struct LogMessage {
    QString category;
    LogLevel level;
    QString text;
};

// Process-wide message sink; listeners may be added from any thread.
class LogServer {
public:
    using Listener = std::function<void(const LogMessage &)>;
    static int addListener(Listener l);
    static void removeListener(int id);
    static void publish(const LogMessage &m);
    // Lowest level passed to listeners (default INFO; ZQ_LOG_LEVEL=trace|details|info|warning|error).
    static void setMinLevel(LogLevel l);
    static LogLevel minLevel();
};

class Logger {
public:
    explicit Logger(const QString &category) : category(category) {}
    void trace(const QString &t) const { message(LogLevel_TRACE, t); }
    void details(const QString &t) const { message(LogLevel_DETAILS, t); }
    void info(const QString &t) const { message(LogLevel_INFO, t); }
    void warning(const QString &t) const { message(LogLevel_WARNING, t); }
    void error(const QString &t) const { message(LogLevel_ERROR, t); }
    void message(LogLevel l, const QString &t) const;
    const QString category;
};

namespace ULOG_CAT {
extern const QString ALGORITHMS;     // "Algorithms"
extern const QString CORE_SERVICES;  // "Core Services"
extern const QString TASKS;          // "Tasks"
}

extern const Logger algoLog;
extern const Logger coreLog;
extern const Logger taskLog;

// Internal inconsistency: logged to "Core Services" at error level.
QString recoverMessage(const QString &text, const char *file, int line);

// The items that a message names when they may be many: the first ten are
// kept, the rest only counted.
class NamedList {
public:
    void add(const QString &item);
    bool isEmpty() const { return total == 0; }
    qint64 count() const { return total; }
    // The kept items joined by ", ", then ", and N more" for the rest.
    QString text() const;
    // name in single quotes, its line breaks and tabs written as \n, \r, \t
    // (a message is one line).
    static QString quoted(const QString &name);

private:
    QStringList first;
    qint64 total = 0;
};

}  // namespace Zq

#define ZQ_RECOVER(text, file) ::Zq::coreLog.error(::Zq::recoverMessage((text), (file), __LINE__))
#define ZQ_SAFE_POINT(cond, text, file, result) \
    if (!(cond)) {                               \
        ZQ_RECOVER(text, file);                  \
        return result;                           \
    }
