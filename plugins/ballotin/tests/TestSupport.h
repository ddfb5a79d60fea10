// Shared pieces of the ballotin tests: fixture paths, file helpers, a log
// catcher and a workbench whose file storage lives in a temporary folder.
#pragma once
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include <zq/AppContext.h>
#include <zq/Log.h>

#include "LogCatcher.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace ballotin_test {

using zq_test::LogCatcher;

inline QString dataPath(const QString &relative) { return QString(BALLOTIN_TEST_DATA) + "/" + relative; }

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A workbench with synchronous tasks; the file storage is in storage.
class Bench {
public:
    explicit Bench(const QString &dataDir = QString(), bool withDataPaths = true) {
        Zq::Workbench::Options o;
        o.dataDir = dataDir.isEmpty() ? temp.path() : dataDir;
        o.synchronousTasks = true;
        o.withDataPaths = withDataPaths;
        wb.reset(new Zq::Workbench(o));
        storage = temp.path() + "/storage";
        Zq::AppContext::getAppSettings()->getUserAppsSettings()->setFileStorageDir(storage);
        Zq::AppContext::getAppSettings()->getUserAppsSettings()->setUserTemporaryDirPath(temp.path() + "/tmp");
    }
    // The taxonomy data path at folder (registered the way the core plug-in does).
    void registerTaxonomy(const QString &folder) {
        Zq::AppContext::getDataPathRegistry()->registerEntry(new Zq::ZqDataPath("taxonomy_data", folder));
    }
    QString preparedDir() const { return storage + "/quorix_taxonomy"; }

    QTemporaryDir temp;
    QString storage;
    std::unique_ptr<Zq::Workbench> wb;
};

}  // namespace ballotin_test
