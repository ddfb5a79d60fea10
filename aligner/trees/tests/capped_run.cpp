// Runs of a built program under a watch of its resident size.
#include "capped_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. It stands outside the namespace so that it names
// the C library's own variable.
extern char **environ;

namespace zvcap {

namespace {

// A file that cannot be opened reads as an empty string, so a missing output file is not told
// apart from an empty one.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The resident size of a process in KB (0 once it is gone).
long resident_kb(pid_t pid) {
  // Linux lists the resident size as a line such as "VmRSS:   2048 kB". atol skips the blanks and
  // stops at the unit, giving 2048. A process that has ended but is not yet reaped has no such
  // line and counts as 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
  return 0;
}

}  // namespace

Capped_dir::Capped_dir() {
  // mkdtemp overwrites the six X's in place, hence the writable buffer.
  std::string pattern = testing::TempDir() + "zv_capped.XXXXXX";
  if (mkdtemp(&pattern[0])) dir_ = pattern;
  // run_in points HOME and TMP_4_ZORVAK at these two folders but does not create them.
  std::filesystem::create_directories(dir_ + "/home");
  std::filesystem::create_directories(dir_ + "/tmp");
}

Capped_dir::~Capped_dir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string Capped_dir::write(const std::string &name, const std::string &text) const {
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // path is handed out.
  std::ofstream(path(name)) << text;
  return path(name);
}

Capped_run run_in(const std::string &dir, const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &settings, long cap_mb, int limit_s) {
  const char *inherited = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  std::vector<std::string> env = {"HOME=" + dir + "/home", "TMP_4_ZORVAK=" + dir + "/tmp/",
                                  std::string("PATH=") + inherited};
  // The child's environment is built from nothing; besides PATH, just the sanitizer options are
  // carried over from this process.
  for (char **e = environ; *e; e++)
    if (!strncmp(*e, "ASAN_", 5) || !strncmp(*e, "LSAN_", 5) || !strncmp(*e, "UBSAN_", 6)) env.push_back(*e);
  for (const std::string &s : settings) {
    // The name keeps its '=', so a setting PATH=/x replaces PATH=... but leaves a variable such as
    // PATHEXT alone.
    const std::string name = s.substr(0, s.find('=') + 1);
    const auto same_name = [&](const std::string &e) { return !e.compare(0, name.size(), name); };
    env.erase(std::remove_if(env.begin(), env.end(), same_name), env.end());
    env.push_back(s);
  }
  std::vector<std::string> words = args;
  words.insert(words.begin(), program);
  // argv and envp point into the strings of words and env, so neither vector may change between
  // here and the spawn.
  std::vector<char *> argv, envp;
  for (std::string &w : words) argv.push_back(&w[0]);
  for (std::string &e : env) envp.push_back(&e[0]);
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string out = dir + "/.out", err = dir + "/.err";
  fflush(nullptr);
  // Spawned rather than forked: a fork copies this sanitizer process's page tables.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added: the output files are opened first, and a
  // relative dir still resolves from the caller's folder.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group numbered by its own pid, which is what lets
  // kill(-pid) reach its descendants too.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so program has to be a path.
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  Capped_run r;
  // A program that could not be started is reported by the default status -1 with empty output.
  if (pid <= 0) return r;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    const long rss = resident_kb(pid);
    r.peak_kb = std::max(r.peak_kb, rss);
    // The cap is in MB and the reading in KB: a cap of 2 trips above 2048. The child alone is
    // measured, not its descendants.
    const bool over = cap_mb > 0 && rss > cap_mb * 1024;
    const bool late = limit_s > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(limit_s);
    if (over || late) {
      r.over_cap = over;
      r.timed_out = !over;
      kill(-pid, SIGKILL);
      // Waiting after the kill reaps the child and fills status and usage for the lines below.
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The kernel's own maximum, in KB on Linux, also covers peaks that fell between two polls.
  r.peak_kb = std::max(r.peak_kb, (long)usage.ru_maxrss);
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  r.out = slurp(out);
  r.err = slurp(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

Capped_run Capped_dir::run(const std::string &program, const std::vector<std::string> &args, long cap_mb,
                           int limit_s) const {
  return run_in(dir_, program, args, {}, cap_mb, limit_s);
}

}  // namespace zvcap
