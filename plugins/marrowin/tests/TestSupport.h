// Shared pieces of the MetaPhlAn2 plug-in tests: fixture paths (the stand-in
// script and the database and reads made by make_metaphlan2_data.sh), file
// helpers, and the tool paths that make the stand-in runnable.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <ostream>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace marrowin_test {

inline QString standIn() { return QString(MARROWIN_TEST_DATA) + "/stand-in/metaphlan2.py"; }
// Folder made by make_metaphlan2_data.sh: db/ (mpa_test.pkl, six .bt2 files) and reads/.
inline QString fixtureData() { return qEnvironmentVariable("MARROWIN_DATA"); }
inline QString database() { return fixtureData() + "/db"; }
inline QString reads(const QString &name) { return fixtureData() + "/reads/" + name; }

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Files under dir, relative to it, sorted.
inline QStringList filesUnder(const QString &dir) {
    QStringList files;
    const QDir root(dir);
    QStringList pending{dir};
    while (!pending.isEmpty()) {
        const QDir d(pending.takeFirst());
        for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir()) {
                pending << fi.filePath();
            } else {
                files << root.relativeFilePath(fi.filePath());
            }
        }
    }
    files.sort();
    return files;
}

// The stand-in runs with python 3 in place of the python 2 tool.
inline void useStandIn() {
    Zq::ExternalToolRegistry *registry = Zq::AppContext::getExternalToolRegistry();
    registry->getById("TLKIT_PYTHON2")->setPath("/usr/bin/python3");
    registry->getById("BIO")->setPath("/usr/bin/python3");
    registry->getById("TLKIT_METAPHLAN2")->setPath(standIn());
}

}  // namespace marrowin_test
