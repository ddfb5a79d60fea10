// Programs of the suite run as another user in the plug-in tests: the copy
// of the runner (workbench/tests/staged_runner.h) with the suite's plug-ins
// of the build in lib/, quorix (and its tool name QUORIX) in bin/, and the
// data files and folders that the test adds, all in the copy's folder under
// /tmp, which that user can reach.
#pragma once
#include <QString>
#include <QStringList>
#include <sys/types.h>

#include "staged_runner.h"

namespace zq_test {

class StagedSuite : public StagedRunner {
public:
    StagedSuite();

    // Copies a file, or a folder with all it holds, to root/name, readable
    // by everyone; its path, or empty (error() says why).
    QString addData(const QString &from, const QString &name);
    // Makes the folder root/name with the mode and owner; its path, or empty.
    QString addFolder(const QString &name, mode_t mode, uid_t uid = 0, gid_t gid = 0);

    // setpriv and its arguments that run a command as uid, with gid as its
    // group and only group.
    static QStringList asUser(uid_t uid, gid_t gid);
};

}  // namespace zq_test
