// The process's temporary folder: private, made fresh in the shared user
// temporary folder, and removed without following links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/AppContext.h"
#include "zq/Files.h"
#include "zq/Task.h"

using namespace Zq;

namespace {

bool writeFile(const QString &path, const QByteArray &text) {
    QFile f(path);
    // The flush matters: a write may just fill QFile's buffer, and a full disk would show up
    // later.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.flush();
}

// A folder of someone else's with one file, and a folder in the shared
// temporary folder that points to it under the names of the old fixed layout.
struct SharedTemporaryFolder {
    // Must stay the first member, since base and victim are built from its path in order of
    // declaration.
    QTemporaryDir root;
    QString base = root.path() + "/tmp";
    QString victim = root.path() + "/victim";

    SharedTemporaryFolder() {
        QDir().mkpath(base + "/zq");
        QDir().mkpath(victim);
        writeFile(victim + "/data", "precious\n");
        QFile::link(victim, base + "/zq/zq_" + QString::number(getpid()));
        QFile::link(victim, base + "/zq/file_storage");
    }
    void expectUntouched() const {
        EXPECT_TRUE(QFileInfo::exists(victim + "/data"));
        // Hidden and System make the listing complete, dangling links included. A private folder
        // still lying in base fails this check, so tests remove theirs before they call it.
        EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System), QStringList{"zq"});
        EXPECT_TRUE(QFileInfo(base + "/zq/zq_" + QString::number(getpid())).isSymLink());
    }
};

}  // namespace

TEST(TemporaryFolders, EachProcessMakesAPrivateFolderOfItsOwn) {
    SharedTemporaryFolder shared;
    // Both objects live in one process and share its pid, so different folders show that the name
    // rests on more than the pid.
    UserAppsSettings one, two;
    one.setUserTemporaryDirPath(shared.base);
    two.setUserTemporaryDirPath(shared.base);
    const QString dir = one.getCurrentProcessTemporaryDirPath();
    ASSERT_FALSE(dir.isEmpty()) << one.getTemporaryDirError().toStdString();
    EXPECT_EQ(one.getCurrentProcessTemporaryDirPath(), dir);  // made once
    EXPECT_EQ(QFileInfo(dir).path(), shared.base);
    EXPECT_TRUE(QFileInfo(dir).fileName().startsWith("zq_"));
    EXPECT_NE(QFileInfo(dir).fileName(), "zq_" + QString::number(getpid()));
    struct stat st;
    // Looks at the name itself: a link to a folder would pass stat but fails S_ISDIR here.
    ASSERT_EQ(lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the setuid, setgid and sticky bits next to the permissions, so a stray one of
    // them fails the check as well.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_NE(two.getCurrentProcessTemporaryDirPath(), dir);
    // the file storage and the tasks' folders are inside it
    EXPECT_EQ(one.getFileStorageDir(), dir + "/file_storage");
    ZqOpStatusImpl os;
    const QString first = one.createCurrentProcessTemporarySubDir(os, "MetaPhlAn2");
    const QString second = one.createCurrentProcessTemporarySubDir(os, "MetaPhlAn2");
    EXPECT_FALSE(os.hasError()) << os.getError().toStdString();
    // Both calls pass the same prefix; the number added to it keeps the two tasks' folders apart.
    EXPECT_EQ(first, dir + "/MetaPhlAn2_0");
    EXPECT_EQ(second, dir + "/MetaPhlAn2_1");
    EXPECT_TRUE(QFileInfo(second).isDir());
    one.removeCurrentProcessTemporaryDir();
    two.removeCurrentProcessTemporaryDir();
    shared.expectUntouched();
}

// Without a folder set, ZQ_TMP_DIR, else TMPDIR, holds the private folder.
TEST(TemporaryFolders, TheUserTemporaryFolderComesFromTheEnvironment) {
    SharedTemporaryFolder shared;
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldZq = qgetenv("ZQ_TMP_DIR");
    qunsetenv("ZQ_TMP_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared.base));
    // Built after the variables are set, so the test holds whether they are read here or at the
    // first request for the folder.
    UserAppsSettings system;
    EXPECT_EQ(QFileInfo(system.getCurrentProcessTemporaryDirPath()).path(), shared.base);
    const QString own = shared.root.path() + "/own/tmp";  // made when missing
    qputenv("ZQ_TMP_DIR", QFile::encodeName(own));
    // TMPDIR still names shared.base at this point, so finding the folder in own shows that
    // ZQ_TMP_DIR goes first.
    UserAppsSettings configured;
    EXPECT_EQ(QFileInfo(configured.getCurrentProcessTemporaryDirPath()).path(), own);
    qputenv("TMPDIR", oldTmp);
    // A null array means the variable was not set before, so it is unset again for the tests that
    // follow in this process.
    oldZq.isNull() ? qunsetenv("ZQ_TMP_DIR") : qputenv("ZQ_TMP_DIR", oldZq);
    system.removeCurrentProcessTemporaryDir();
    configured.removeCurrentProcessTemporaryDir();
    shared.expectUntouched();
    // The private folder is gone, while the user's temporary folder around it stays, even though
    // it was made on demand.
    EXPECT_TRUE(QDir(own).isEmpty());
}

// Links that the process's programs leave in its folder are removed, never followed.
TEST(TemporaryFolders, TheWorkbenchRemovesItsFolderWithoutFollowingLinks) {
    SharedTemporaryFolder shared;
    // Declared outside the block because the folder is checked after the closing brace has
    // destroyed wb, whose end is what removes it.
    QString dir;
    {
        Workbench::Options o;
        o.dataDir = shared.root.path();
        Workbench wb(o);
        UserAppsSettings *settings = AppContext::getAppSettings()->getUserAppsSettings();
        settings->setUserTemporaryDirPath(shared.base);
        dir = settings->getCurrentProcessTemporaryDirPath();
        ASSERT_FALSE(dir.isEmpty());
        ASSERT_TRUE(QDir().mkpath(dir + "/file_storage/quorix_taxonomy"));
        ASSERT_TRUE(writeFile(dir + "/file_storage/quorix_taxonomy/nodes_quorix.dmp", "1\n"));
        // A removal that walked into this link would delete the victim's data; the next link tries
        // the same with a single file.
        ASSERT_TRUE(QFile::link(shared.victim, dir + "/file_storage/victim"));
        ASSERT_TRUE(QFile::link(shared.victim + "/data", dir + "/data"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir));
    shared.expectUntouched();
}

// A temporary folder that cannot be made is an error that says why.
TEST(TemporaryFolders, AFolderThatCannotBeMadeIsAnError) {
    QTemporaryDir root;
    const QString file = root.path() + "/file";
    ASSERT_TRUE(writeFile(file, "x"));
    UserAppsSettings settings;
    // A plain file in the place of the parent folder fails for root too, whom permission bits
    // would not stop.
    settings.setUserTemporaryDirPath(file);
    EXPECT_EQ(settings.getCurrentProcessTemporaryDirPath(), "");
    EXPECT_EQ(settings.getFileStorageDir(), "");
    EXPECT_EQ(settings.getTemporaryDirError(), "Can not create a temporary folder in " + file + ": Not a directory");
    ZqOpStatusImpl os;
    // The failure reaches the task's status with the same text, and the empty path keeps a caller
    // from taking it for a folder.
    EXPECT_EQ(settings.createCurrentProcessTemporarySubDir(os, "MetaPhlAn2"), "");
    EXPECT_EQ(os.getError(), settings.getTemporaryDirError());
}
