// The runner run as another user in tests. That user cannot reach a build
// tree in a private folder (a clean clone in a mkdtemp folder), so the runner
// and the workbench library are copied into a folder of the test's own under
// /tmp (mkdtemp, mode 0755), in bin/ and lib/ as the install lays them out;
// the copy finds its library through LD_LIBRARY_PATH (the build's RUNPATH
// names the build tree) and plug-ins in bin/../lib. The folder is removed,
// following no link, when the StagedRunner goes. The plug-in tests add the
// plug-ins and quorix (plugins/testsupport/StagedSuite.h).
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/Files.h"

namespace zq_test {

class StagedRunner {
public:
    StagedRunner() {
        QByteArray name = "/tmp/zq-stage.XXXXXX";
        if (mkdtemp(name.data()) == nullptr || chmod(name.constData(), 0755) != 0) {
            failure = QString("Cannot make a folder under /tmp: %1").arg(strerror(errno));
            return;
        }
        folder = QFile::decodeName(name);
        const QString runner = qEnvironmentVariable("ZQ_RUNNER");
        buildLib = QFileInfo(runner).absolutePath() + "/../lib";
        if (!QDir().mkpath(folder + "/bin") || !QDir().mkpath(folder + "/lib")) {
            failure = "Cannot lay out " + folder;
            return;
        }
        if (!copy(runner, program("zqrun"), 0755) || !copy(buildLib + "/libzqworkbench.so", folder + "/lib/libzqworkbench.so", 0644)) {
            return;
        }
        // LeakSanitizer stops a program whose suppressions file it cannot read.
        for (const QString &option : qEnvironmentVariable("LSAN_OPTIONS").split(':', Qt::SkipEmptyParts)) {
            if (option.startsWith("suppressions=") && copy(option.mid(13), folder + "/lsan.supp", 0644)) {
                suppressions = folder + "/lsan.supp";
            }
        }
    }
    ~StagedRunner() {
        if (!folder.isEmpty()) {
            Zq::FileAndDirectoryUtils::removeOwnFolder(folder);
        }
    }
    StagedRunner(const StagedRunner &) = delete;
    StagedRunner &operator=(const StagedRunner &) = delete;

    // Empty when everything was copied; else what failed.
    const QString &error() const { return failure; }
    const QString &root() const { return folder; }
    // A program of the copy: root/bin/name.
    QString program(const QString &name = "zqrun") const { return folder + "/bin/" + name; }

    // The environment of a program run from the copy: its libraries first,
    // the sanitizer's suppressions copied, HOME in the copy.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", folder + "/lib");
        if (!suppressions.isEmpty()) {
            QStringList options;
            for (const QString &option : env.value("LSAN_OPTIONS").split(':', Qt::SkipEmptyParts)) {
                options << (option.startsWith("suppressions=") ? "suppressions=" + suppressions : option);
            }
            env.insert("LSAN_OPTIONS", options.join(':'));
        }
        env.insert("HOME", folder);
        env.insert("TMPDIR", "/tmp");
        env.remove("ZQ_TMP_DIR");
        return env;
    }

    // What the machine lacks to run programs as other users ("needs root",
    // "needs setpriv"), or empty.
    static QString lacking() {
        if (geteuid() != 0) {
            return "needs root to act as other users";
        }
        return setpriv().isEmpty() ? "needs setpriv to act as other users" : QString();
    }
    static QString setpriv() { return QStandardPaths::findExecutable("setpriv"); }

protected:
    // Copies a file with the mode; false with error() on failure.
    bool copy(const QString &from, const QString &to, mode_t mode) {
        QFile::remove(to);
        if (!QFile::copy(from, to) || chmod(QFile::encodeName(to).constData(), mode) != 0) {
            failure = QString("Cannot copy %1 to %2").arg(from, to);
            return false;
        }
        return true;
    }

    QString folder;
    QString buildLib;  // the build's library folder
    QString failure;

private:
    QString suppressions;
};

}  // namespace zq_test
