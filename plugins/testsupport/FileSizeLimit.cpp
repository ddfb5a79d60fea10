/*
 * Lowers the soft file-size limit and sets the action of SIGXFSZ, either in the test process for
 * an object's lifetime or in a child process. The hard limit stays as it was, so the soft one can
 * be raised again without privileges.
 */
#include "FileSizeLimit.h"

namespace zq_test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The signal is ignored before the limit drops, so that no write can meet the limit while
    // SIGXFSZ still ends the process.
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0 || sigaction(SIGXFSZ, &ignore, &savedAction) != 0) {
        return;
    }
    struct rlimit limit = saved;
    limit.rlim_cur = bytes;
    set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!set) {
        sigaction(SIGXFSZ, &savedAction, nullptr);
    }
}

FileSizeLimit::~FileSizeLimit() {
    if (set) {
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &savedAction, nullptr);
    }
}

// Runs in the child between fork and exec, so the test process keeps its own limit. An ignored
// signal stays ignored across exec, hence the reset to the default action.
void FileSizeLimitedProcess::setupChildProcess() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    signal(SIGXFSZ, SIG_DFL);
}

}  // namespace zq_test
