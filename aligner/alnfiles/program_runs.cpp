#include "alnfiles/program_runs.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <map>

#include "system/locks.h"
#include "base/errors.h"
#include "base/memory.h"
#include "system/outside_programs.h"
#include "system/output_open.h"
#include "system/processes.h"
#include "system/scripts.h"

namespace {

bool executable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string resolve_program(const std::string &word) {
  if (word.empty()) return "";
  if (perl_script_index(word.c_str()) >= 0) {
    std::vector<Program_word> table;
    unpack_perl_script(word.c_str(), &table);
    if (!table.empty() && executable(table.back().path)) return table.back().path;
  }
  if (word.find('/') != std::string::npos) return executable(word) ? word : "";
  char *found = pg2path(word.c_str());
  std::string path = found ? found : "";
  vfree(found);
  return executable(path) ? path : "";
}

std::vector<std::string> command_words_of(const std::string &text) {
  std::vector<std::string> words;
  size_t p = 0;
  while ((p = text.find_first_not_of(" \t\n", p)) != std::string::npos) {
    size_t e = text.find_first_of(" \t\n", p);
    words.push_back(text.substr(p, e == std::string::npos ? e : e - p));
    p = e;
  }
  return words;
}

namespace {

// The child of an outside program leads its own process group (set on both
// sides), so that the time limit or the run's end stops all it started; it
// runs with one thread. It is stopped (TERM) when the run ends without
// stopping it, killed: a child run of the program then removes its
// unfinished outputs instead of putting them in place.
void enter_own_group(pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the run ended meanwhile
  limit_outside_threads();
}

// The program each started child runs, for the time-limit message.
std::map<int, std::string> started;

int lead(int pid, const std::string &path) {
  if (pid > 0) {
    setpgid(pid, pid);
    watch_child_group(pid);
    started[pid] = path;
  }
  return pid;
}

int start(const std::string &path, const std::vector<std::string> &args, bool quiet) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  if (quiet) fflush(nullptr);
  const pid_t parent = getpid();
  int pid = vvfork(" -PROGRAM- (zv)");
  if (pid == 0) {
    enter_own_group(parent);
    if (quiet) {
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (null_fd > 2) close(null_fd);
      }
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return lead(pid, path);
}

}  // namespace

int start_program(const std::string &path, const std::vector<std::string> &args) { return start(path, args, false); }

int wait_program(int pid, bool caller_reports) {
  if (pid < 0) return -1;
  int status = 0;
  const std::string program = started.count(pid) ? started[pid] : "a program";
  started.erase(pid);
  const int r = wait_outside_child(pid, &status, true, program.c_str());
  forget_child_group(pid);
  if (r == -1) return -1;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  check_process("", pid, code != 0, caller_reports ? IGNORE_FAILURE : RETURN_ON_FAILURE);
  return code;
}

int run_program(const std::string &path, const std::vector<std::string> &args) {
  return wait_program(start_program(path, args));
}

int run_program_quietly(const std::string &path, const std::vector<std::string> &args) {
  return wait_program(start(path, args, true));
}

int run_program_io(const char *program, const std::vector<std::string> &args, const char *in_file,
                   const char *out_file, bool quiet, const char *dir)
{
  const std::string path = resolve_program(program ? program : "");
  if (path.empty()) return -1;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // the output is opened here, where a refused name ends the run; a
  // relative name is taken in the child's folder
  int out_fd = -1;
  if (out_file) {
    const std::string out = dir && out_file[0] != '/' ? std::string(dir) + "/" + out_file : std::string(out_file);
    out_fd = open_output_fd(out.c_str(), "w", 0600);
  }
  const pid_t parent = getpid();
  const int pid = vvfork(" -PROGRAM- (zv)");
  if (pid == 0) {
    enter_own_group(parent);
    if (dir && chdir(dir) != 0) _exit(127);
    if (in_file) {
      int fd = open(in_file, O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(127);
      close(fd);
    }
    if (out_file) {
      if (out_fd < 0 || dup2(out_fd, 1) < 0) _exit(127);
      close(out_fd);
    }
    if (quiet) {
      int fd = open("/dev/null", O_WRONLY);
      if (fd >= 0) dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out_fd >= 0) close(out_fd);
  return wait_program(lead(pid, path));
}
