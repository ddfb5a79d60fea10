// Collects the texts of log messages while alive, for plug-in tests.
#pragma once
#include <QList>
#include <QMutex>
#include <QStringList>

#include <zq/Log.h>

namespace zq_test {

// Keeps messages of level min and above. With traceOn the log server passes
// every level meanwhile, so that code which logs trace lines only when they
// are asked for does log them.
class LogCatcher {
public:
    explicit LogCatcher(Zq::LogLevel min = Zq::LogLevel_TRACE, bool traceOn = true);
    ~LogCatcher();
    LogCatcher(const LogCatcher &) = delete;
    LogCatcher &operator=(const LogCatcher &) = delete;

    // Messages that are exactly text.
    int count(const QString &text) const;
    // Messages holding part.
    int countContaining(const QString &part) const;
    // Messages holding part logged at exactly level.
    int countAt(Zq::LogLevel level, const QString &part) const;
    QStringList all() const;

private:
    int countHolding(const QString &part, bool atLevel, Zq::LogLevel level) const;

    mutable QMutex mutex;
    QStringList messages;
    QList<Zq::LogLevel> levels;
    Zq::LogLevel previous;
    bool traceOn;
    int id = 0;
};

}  // namespace zq_test
