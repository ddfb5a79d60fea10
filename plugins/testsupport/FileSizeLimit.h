// A full disk without a mount: while a FileSizeLimit lives, no file that this
// process, or a program it starts meanwhile, writes can grow past the limit.
// A write beyond it fails with EFBIG ("File too large") as writes fail with
// ENOSPC on a full disk; SIGXFSZ, which would end the writer, is ignored
// (programs started meanwhile inherit that; FileSizeLimitedProcess does not).
#pragma once
#include <QProcess>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "process_support.h"

namespace zq_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the limit could not be set.
    bool isSet() const { return set; }

private:
    struct rlimit saved {};
    struct sigaction savedAction {};
    bool set = false;
};

// A program started as under "ulimit -f" (batch schedulers set it): a
// file-size limit and SIGXFSZ at its default action, whatever the test
// process's; a program that does not ignore it ends when it writes past the limit.
class FileSizeLimitedProcess : public QProcess {
public:
    explicit FileSizeLimitedProcess(rlim_t bytes) : bytes(bytes) {}

protected:
    void setupChildProcess() override;

private:
    rlim_t bytes;
};

// The reason a write past a FileSizeLimit fails with, as a program says it.
inline QString fileTooLarge() { return systemText(EFBIG); }

// The same as the test process itself says it (writes of its own).
inline QString ownFileTooLarge() { return QString::fromLocal8Bit(strerror(EFBIG)); }

}  // namespace zq_test
