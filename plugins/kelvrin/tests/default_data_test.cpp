// The data folder that zqrun finds by name (./data of the working folder,
// without --data-dir or ZQ_DATA_DIR) and the default folders under it (the
// data paths the plug-ins register: the taxonomy, the Kraken element's
// default database...), met by a user (4343) in a lab folder that it shares
// with another user (4242): read when they are the user's own, else the run
// stops before any plug-in is loaded, naming what belongs to whom, and
// naming the folder with --data-dir uses it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "StagedSuite.h"
#include "zq/Files.h"

namespace {

// The folder base/relative of uid, mode 0775, and the folders on the way
// (base among them) of the user's (4343).
bool makeFolder(const QString &base, const QString &relative, uid_t uid) {
    QString path = base;
    const QStringList parts = relative.split('/', Qt::SkipEmptyParts);
    for (int i = -1; i < parts.size(); ++i) {
        path = i < 0 ? base : path + "/" + parts[i];
        const QByteArray local = QFile::encodeName(path);
        struct stat st;
        if ((lstat(local.constData(), &st) != 0 && mkdir(local.constData(), 0775) != 0) ||
            chown(local.constData(), i + 1 == parts.size() ? uid : 4343, 4545) != 0 || chmod(local.constData(), 0775) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The rows: the data folder itself, and the data paths of the plug-ins' own
// list, as --list gives them under a named data folder. The columns: what
// stands at data/row in a lab folder (mode 2775, group 4545) where the user
// runs zqrun. The columns that are read and those refused are two tests
// (each run of zqrun loads every plug-in).
class DefaultDataFolders : public ::testing::Test {
protected:
    struct Column {
        const char *what;
        // lays out data/row in the lab; false on failure
        std::function<bool(const QString &data, const QString &row)> make;
        QString refusal;  // what the refusal says of data/row ("@"), empty when read
    };

    void SetUp() override {
        if (!zq_test::StagedSuite::lacking().isEmpty()) {
            GTEST_SKIP() << zq_test::StagedSuite::lacking().toStdString();
        }
        ASSERT_EQ(stage.error().toStdString(), "");
        const QString probe = stage.addFolder("probe", 0755);
        elsewhere = stage.addFolder("elsewhere", 0755, 4242, 4242);
        ASSERT_EQ(stage.error().toStdString(), "");
        env = stage.environment();
        env.remove("ZQ_DATA_DIR");
        rows = QStringList{""};
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(stage.program(), {"--data-dir", probe, "--list"});
        ASSERT_TRUE(p.waitForFinished(120000));
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const QStringList f = line.split('\t');
            if (f.size() == 4 && f[0] == "data-path" && f[2].startsWith(probe + "/")) {
                rows << f[2].mid(probe.size() + 1);
            }
        }
        ASSERT_TRUE(rows.contains("ngs_classification/taxonomy")) << rows.join(' ').toStdString();
        ASSERT_TRUE(rows.contains("ngs_classification/kraken/minikraken_4gb")) << rows.join(' ').toStdString();
    }

    // Runs the copy of zqrun as the user (4343) in the folder.
    int run(const QString &folder, const QStringList &arguments, QString &err) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        const QStringList asUser = zq_test::StagedSuite::asUser(4343, 4545);
        p.start(asUser.first(), asUser.mid(1) + QStringList{stage.program()} + arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QList<Column> columns() const {
        const QString to = elsewhere;
        return {
            {"nothing", [](const QString &, const QString &) { return true; }, ""},
            {"the user's own folder", [](const QString &data, const QString &row) { return makeFolder(data, row, 4343); }, ""},
            {"another user's folder", [](const QString &data, const QString &row) { return makeFolder(data, row, 4242); },
             "@ is a folder of another user (" + Zq::userName(4242) + ")"},
            {"another user's link",
             [to](const QString &data, const QString &row) {
                 const QString at = row.isEmpty() ? data : data + "/" + row;
                 if (!row.isEmpty() && !makeFolder(data, row.section('/', 0, -2), 4343)) {
                     return false;
                 }
                 return QFile::link(to, at) && lchown(QFile::encodeName(at).constData(), 4242, 4242) == 0;
             },
             "@ is a symbolic link of another user (" + Zq::userName(4242) + ")"},
        };
    }

    // Each row under each column that is read (refused: false) or refused.
    void runColumns(bool refused) {
        for (const QString &row : rows) {
            for (const Column &c : columns()) {
                if (c.refusal.isEmpty() == refused) {
                    continue;
                }
                const std::string what = c.what + std::string(" at data/") + row.toStdString();
                const QString folder = stage.addFolder("lab" + QString::number(++labs), 02775, 0, 4545);
                ASSERT_FALSE(folder.isEmpty()) << stage.error().toStdString();
                const QString data = folder + "/data";
                ASSERT_TRUE(c.make(data, row)) << what;
                QString err;
                const int status = run(folder, {"--list"}, err);
                if (!refused) {
                    EXPECT_EQ(status, 0) << what << ": " << err.toStdString();
                    EXPECT_EQ(err.contains("Reading the data folder found in the working folder: " + data + "\n"), QFileInfo(data).isDir())
                        << what;
                    continue;
                }
                QString named = c.refusal;
                named.replace("@", row.isEmpty() ? data : data + "/" + row);
                EXPECT_EQ(status, 1) << what;
                EXPECT_EQ(err.toStdString(), ("The data folder " + data + ", found in the working folder, is not read: " + named +
                                              ". Naming it (--data-dir " + data + ") uses it.\n")
                                                 .toStdString())
                    << what;
                if (row.isEmpty()) {
                    // named on the command line, it is used
                    EXPECT_EQ(run(folder, {"--data-dir", data, "--list"}, err), 0) << what << ": " << err.toStdString();
                }
            }
        }
    }

    zq_test::StagedSuite stage;
    QProcessEnvironment env;
    QString elsewhere;
    QStringList rows;
    int labs = 0;
};

TEST_F(DefaultDataFolders, TheUsersOwnOrNoneAreRead) { runColumns(false); }

TEST_F(DefaultDataFolders, AnotherUsersFolderOrLinkIsNamedAndNotRead) { runColumns(true); }
