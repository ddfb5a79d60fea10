// Running the built programs in a temporary folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace vesk_test {

inline std::string quote(const std::string &s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

struct RunResult {
  int status;
  std::string out, err;
};

// Runs a program with arguments inside dir; stdout and stderr are captured.
inline RunResult run_in(const std::string &dir, const std::vector<std::string> &args) {
  std::string cmd = "cd " + quote(dir) + " &&";
  for (const auto &a : args) cmd += " " + quote(a);
  cmd += " >" + quote(dir + "/run.out") + " 2>" + quote(dir + "/run.err");
  int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir + "/run.out");
  r.err = read_file(dir + "/run.err");
  return r;
}

// A failed vesk run's standard error: the message, then the lines its
// information file had (which the run does not keep) after a line naming it.
struct FailedRun {
  std::string message, info;
};
inline FailedRun split_failure(const std::string &err) {
  const std::string said = ", which the failed run does not keep:\n";
  const size_t at = err.find(said);
  if (at == std::string::npos) return {err, ""};
  const size_t line = err.rfind("\nLines of ", at);
  if (line == std::string::npos) return {err, ""};
  return {err.substr(0, line + 1), err.substr(at + said.size())};
}

inline std::string bin(const std::string &prog) { return std::string(VESK_BIN_DIR) + "/" + prog; }

inline bool have_program(const std::string &name) {
  return std::system(("command -v " + quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program in dir with stdout on the given descriptor, stderr to
// dir/run.err, and an optional limit on the size of every file it writes.
inline pid_t spawn(const std::string &dir, const std::vector<std::string> &args, int out_fd, long fsize = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(out_fd, 1);
    int err = open((dir + "/run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (fsize >= 0) {
      struct rlimit rl = {static_cast<rlim_t>(fsize), static_cast<rlim_t>(fsize)};
      setrlimit(RLIMIT_FSIZE, &rl);
      signal(SIGXFSZ, SIG_DFL);  // the program itself must make the write fail instead
    }
    std::vector<char *> av;
    for (const auto &a : args) av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    execv(av[0], av.data());
    _exit(127);
  }
  return pid;
}

inline int wait_status(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return st;
}

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_tmpdir(); }
  void TearDown() override { remove_tree(dir); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  void copy_data(const std::string &from, const std::string &to) {
    write_file(path(to), read_file(std::string(VESK_DATA) + "/" + from));
  }
  std::string dir;
};

}  // namespace vesk_test
