/*
 * Listens to the log server while the object lives and stores each accepted message as a text and
 * a level. The two lists grow together under one mutex, so equal indexes belong to the same
 * message. The counting methods take the same mutex, because messages may arrive from other
 * threads.
 */
#include "LogCatcher.h"

namespace zq_test {

// The server's level is saved in the initializer list, before it is lowered to trace. The filter
// by min is separate and applies to this catcher only.
LogCatcher::LogCatcher(Zq::LogLevel min, bool traceOn) : previous(Zq::LogServer::minLevel()), traceOn(traceOn) {
    if (traceOn) {
        Zq::LogServer::setMinLevel(Zq::LogLevel_TRACE);
    }
    id = Zq::LogServer::addListener([this, min](const Zq::LogMessage &m) {
        if (m.level >= min) {
            QMutexLocker l(&mutex);
            messages << m.text;
            levels << m.level;
        }
    });
}

// The listener goes first, because it holds a pointer to this object.
LogCatcher::~LogCatcher() {
    Zq::LogServer::removeListener(id);
    if (traceOn) {
        Zq::LogServer::setMinLevel(previous);
    }
}

int LogCatcher::count(const QString &text) const {
    QMutexLocker l(&mutex);
    return messages.count(text);
}

int LogCatcher::countContaining(const QString &part) const { return countHolding(part, false, Zq::LogLevel_TRACE); }

int LogCatcher::countAt(Zq::LogLevel level, const QString &part) const { return countHolding(part, true, level); }

// Without atLevel the level is ignored. With it the level must be equal, so a search at warning
// level does not count errors.
int LogCatcher::countHolding(const QString &part, bool atLevel, Zq::LogLevel level) const {
    QMutexLocker l(&mutex);
    int n = 0;
    for (int i = 0; i < messages.size(); ++i) {
        if ((!atLevel || levels[i] == level) && messages[i].contains(part)) {
            ++n;
        }
    }
    return n;
}

QStringList LogCatcher::all() const {
    QMutexLocker l(&mutex);
    return messages;
}

}  // namespace zq_test
