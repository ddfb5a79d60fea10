// Collects the texts of log messages while alive, for plug-in tests.
#pragma once
#include <QMutex>
#include <QStringList>

#include <zq/Log.h>

namespace zq_test {

// Keeps messages of level min and above; the log server passes every level meanwhile.
class LogCatcher {
public:
    explicit LogCatcher(Zq::LogLevel min = Zq::LogLevel_TRACE) : previous(Zq::LogServer::minLevel()) {
        Zq::LogServer::setMinLevel(Zq::LogLevel_TRACE);
        id = Zq::LogServer::addListener([this, min](const Zq::LogMessage &m) {
            if (m.level >= min) {
                QMutexLocker l(&mutex);
                messages << m.text;
            }
        });
    }
    ~LogCatcher() {
        Zq::LogServer::removeListener(id);
        Zq::LogServer::setMinLevel(previous);
    }
    int count(const QString &text) const {
        QMutexLocker l(&mutex);
        return messages.count(text);
    }
    QStringList all() const {
        QMutexLocker l(&mutex);
        return messages;
    }

private:
    mutable QMutex mutex;
    QStringList messages;
    Zq::LogLevel previous;
    int id = 0;
};

}  // namespace zq_test
