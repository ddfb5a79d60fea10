// Shared set-up of the plug-in tests: a workbench whose data folder is the
// fixture folder, and a log collector.
#pragma once
#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <ostream>

#include <zq/AppContext.h>
#include <zq/Log.h>

inline QString fixture(const QString &name) { return qEnvironmentVariable("TAXASORT_DATA") + "/" + name; }

class LogCollector {
public:
    LogCollector() {
        id = Zq::LogServer::addListener([this](const Zq::LogMessage &m) {
            QMutexLocker l(&mutex);
            lines << m.text;
            levels << m.level;
        });
    }
    ~LogCollector() { Zq::LogServer::removeListener(id); }
    int count(const QString &part) const {
        QMutexLocker l(&mutex);
        int n = 0;
        for (const QString &s : lines) {
            if (s.contains(part)) ++n;
        }
        return n;
    }
    // Messages holding `part` logged at exactly `level`.
    int countAt(Zq::LogLevel level, const QString &part) const {
        QMutexLocker l(&mutex);
        int n = 0;
        for (int i = 0; i < lines.size(); ++i) {
            if (levels[i] == level && lines[i].contains(part)) ++n;
        }
        return n;
    }
    QStringList all() const {
        QMutexLocker l(&mutex);
        return lines;
    }

private:
    int id;
    mutable QMutex mutex;
    QStringList lines;
    QList<Zq::LogLevel> levels;
};

inline Zq::Workbench::Options fixtureOptions(bool withScheduler = false) {
    Zq::Workbench::Options o;
    o.dataDir = qEnvironmentVariable("TAXASORT_DATA");
    o.withScheduler = withScheduler;
    o.synchronousTasks = true;
    return o;
}

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
