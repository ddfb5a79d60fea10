// Checked writing: a file refused by the system (past a file-size limit, as
// on a full disk) is written whole or not at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zq/CheckedSaveFile.h>
#include "FileSizeLimit.h"
#include "TestSupport.h"

using namespace Zq;
using zq_test::FileSizeLimit;

namespace {

QStringList entriesOf(const QString &dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

}  // namespace

TEST(CheckedSaveFile, WrittenWholeOrNotAtAll) {
    const QByteArray big(1 << 16, 'x');  // past Qt's buffer: written at once
    struct Case {
        const char *what;
        rlim_t limit;
        QByteArray earlier;  // the target's content before, if any
        QList<QByteArray> chunks;
        bool written;
    } cases[] = {
        {"within the limit", 1 << 20, QByteArray(), {"row 1\n", "row 2\n"}, true},
        {"within the limit, over an earlier file", 1 << 20, "kept\n", {"row 1\n", "row 2\n"}, true},
        {"buffered rows past the limit", 8, QByteArray(), {"row 1\n", "row 2\n"}, false},
        {"buffered rows past the limit, over an earlier file", 8, "kept\n", {"row 1\n", "row 2\n"}, false},
        {"a large write past the limit", 8, "kept\n", {big, "row 2\n"}, false},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath("out.txt");
        if (!c.earlier.isNull()) {
            ASSERT_TRUE(zq_test::writeFile(target, c.earlier));
        }
        CheckedSaveFile file(target);
        bool committed = false;
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.isSet());
            ASSERT_TRUE(file.open()) << file.openError().toStdString();
            for (const QByteArray &chunk : c.chunks) {
                file.write(chunk);
            }
            committed = file.commit();
        }
        EXPECT_EQ(committed, c.written) << c.what;
        EXPECT_EQ(file.failed(), !c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(zq_test::readAll(target), c.chunks.join()) << c.what;
            EXPECT_EQ(file.error(), "") << c.what;
        } else {
            EXPECT_EQ(file.error(), "Error writing to file: '" + target + "': " + zq_test::ownFileTooLarge()) << c.what;
            // the target as it was, and no temporary file beside it
            EXPECT_EQ(zq_test::readAll(target), c.earlier) << c.what;
        }
        EXPECT_EQ(entriesOf(dir.path()), c.earlier.isNull() && !c.written ? QStringList() : QStringList{"out.txt"}) << c.what;
    }
}

TEST(CheckedSaveFile, CancelLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath("out.txt");
    ASSERT_TRUE(zq_test::writeFile(target, "kept\n"));
    CheckedSaveFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("row 1\n"));
    file.cancel();
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.txt"});
    EXPECT_EQ(zq_test::readAll(target), "kept\n");
}

// A new file never replaces what is at its name when it is put in place: a
// file another run committed meanwhile, or a link (dangling or not, which
// is never written through); it takes the first free name of the roll. A
// file that replaces its target follows the user's own link there: it
// replaces the file that the link leads to, keeping its mode, and the link
// stays.
TEST(CheckedSaveFile, CommitNeverWritesThroughALink) {
    QTemporaryDir dir;
    const QString target = dir.filePath("e.csv"), outside = dir.filePath("outside");
    ASSERT_TRUE(zq_test::writeFile(outside, "precious\n"));
    CheckedSaveFile fresh(target, CheckedSaveFile::NewName);
    ASSERT_TRUE(fresh.open());
    ASSERT_TRUE(fresh.write("mine\n"));
    // taken while the file is written
    ASSERT_TRUE(zq_test::writeFile(target, "other run\n"));
    ASSERT_TRUE(QFile::link(outside, dir.filePath("e_1.csv")));
    ASSERT_TRUE(QFile::link(dir.filePath("newfile"), dir.filePath("e_2.csv")));
    ASSERT_TRUE(fresh.commit()) << fresh.error().toStdString();
    EXPECT_EQ(fresh.fileName(), dir.filePath("e_3.csv"));
    EXPECT_EQ(zq_test::readAll(dir.filePath("e_3.csv")), "mine\n");
    EXPECT_EQ(zq_test::readAll(target), "other run\n");
    EXPECT_EQ(zq_test::readAll(outside), "precious\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("newfile")));

    ASSERT_EQ(chmod(QFile::encodeName(outside).constData(), 0604), 0);
    CheckedSaveFile replacing(dir.filePath("e_1.csv"));
    ASSERT_TRUE(replacing.open());
    ASSERT_TRUE(replacing.write("replaced\n"));
    EXPECT_EQ(zq_test::readAll(outside), "precious\n");  // until the commit
    ASSERT_TRUE(replacing.commit()) << replacing.error().toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("e_1.csv")).isSymLink());
    EXPECT_EQ(zq_test::readAll(outside), "replaced\n");
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(outside).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// Another user's link (4242) at a target that the file replaces, or that the
// user named, is refused before the temporary file is made, and again when
// it turns up while the file is written: nothing is written, the link and
// what it points to stay. The user's own links (and root's: the test runs as
// root) keep their behaviour, and a name the element picked passes over
// any link.
TEST(CheckedSaveFile, AnotherUsersLinkIsRefusedUnlessTheNameWasPicked) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    struct Case {
        const char *what;
        CheckedSaveFile::Commit mode;
        uid_t owner;
        bool beforeOpen;         // the link is there before open, else it comes while the file is written
        QString committedName;   // relative to the folder; empty: refused
    } cases[] = {
        {"replacing, another user's link", CheckedSaveFile::Replace, 4242, true, ""},
        {"replacing, another user's link put there meanwhile", CheckedSaveFile::Replace, 4242, false, ""},
        {"replacing, the user's link", CheckedSaveFile::Replace, 0, true, "e.csv"},
        {"a given name, another user's link", CheckedSaveFile::GivenName, 4242, true, ""},
        {"a given name, another user's link put there meanwhile", CheckedSaveFile::GivenName, 4242, false, ""},
        {"a given name, the user's link", CheckedSaveFile::GivenName, 0, true, "e_1.csv"},
        {"a picked name, another user's link", CheckedSaveFile::NewName, 4242, true, "e_1.csv"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath("e.csv"), outside = dir.filePath("outside");
        ASSERT_TRUE(zq_test::writeFile(outside, "precious\n"));
        auto plant = [&]() {
            return QFile::link(outside, target) && lchown(QFile::encodeName(target).constData(), c.owner, c.owner) == 0;
        };
        if (c.beforeOpen) {
            ASSERT_TRUE(plant()) << c.what;
        }
        CheckedSaveFile file(target, c.mode);
        const bool opened = file.open();
        if (!c.beforeOpen) {
            ASSERT_TRUE(plant()) << c.what;
        }
        const bool committed = opened && file.write("mine\n") && file.commit();
        EXPECT_EQ(committed, !c.committedName.isEmpty()) << c.what;
        // the user's own link is followed by a file that replaces its target
        const bool through = c.mode == CheckedSaveFile::Replace && c.owner == 0;
        EXPECT_EQ(zq_test::readAll(outside), through ? "mine\n" : "precious\n") << c.what;
        EXPECT_TRUE(QFileInfo(target).isSymLink()) << c.what;
        if (committed) {
            EXPECT_EQ(file.fileName(), dir.filePath(c.committedName)) << c.what;
            EXPECT_EQ(zq_test::readAll(file.fileName()), "mine\n") << c.what;
        } else {
            const QString text = (opened ? file.error() : file.openError());
            EXPECT_EQ(text, QString(opened ? "Error writing to file: '" : "Error opening file for writing: '") + target +
                                "': a symbolic link of another user (" + zq_test::userLabel(4242) + "), not written through")
                << c.what;
            EXPECT_TRUE(QFileInfo(target).isSymLink()) << c.what;
            EXPECT_EQ(entriesOf(dir.path()), (QStringList{"e.csv", "outside"})) << c.what;
        }
    }
}

// Qt accepts bytes into its buffer; the device refuses them only when they
// are written out.
TEST(CheckedSaveFile, FlushCheckedReportsAFullDevice) {
    QFile full("/dev/full");
    if (!full.open(QIODevice::WriteOnly)) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_EQ(full.write("row\n"), 4);
    QString reason;
    EXPECT_FALSE(flushChecked(full, reason));
    EXPECT_EQ(reason, "No space left on device");

    QTemporaryDir dir;
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(plain.write("row\n"), 4);
    EXPECT_TRUE(flushChecked(plain, reason)) << reason.toStdString();
}

// A process killed while it wrote (SIGKILL, and its watcher with it) leaves
// its hidden temporary file; the next file made beside the same name removes
// it, and only that: those of live processes and of other hosts, links and
// other users' files of the same pattern stay.
TEST(CheckedSaveFile, TheNextFileRemovesWhatKilledProcessesLeft) {
    QTemporaryDir dir;
    const pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const QString stem = ".out.txt." + QSysInfo::machineHostName() + ".";
    const QString left = stem + QString::number(dead) + ".k1", live = stem + "1.k2",
                  elsewhere = ".out.txt.other-host." + QString::number(dead) + ".k3", link = stem + QString::number(dead) + ".k4",
                  foreign = stem + QString::number(dead) + ".k5";
    for (const QString &name : {left, live, elsewhere}) {
        ASSERT_TRUE(zq_test::writeFile(dir.filePath(name), "partial\n"));
    }
    ASSERT_TRUE(QFile::link(dir.filePath(live), dir.filePath(link)));
    QStringList kept = {live, elsewhere, link};
    if (geteuid() == 0) {
        ASSERT_TRUE(zq_test::writeFile(dir.filePath(foreign), "partial\n"));
        ASSERT_EQ(chown(QFile::encodeName(dir.filePath(foreign)).constData(), 4242, 4242), 0);
        kept << foreign;
    }
    CheckedSaveFile file(dir.filePath("out.txt"));
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("whole\n") && file.commit()) << file.error().toStdString();
    kept << "out.txt";
    kept.sort();
    EXPECT_EQ(entriesOf(dir.path()), kept);
}
