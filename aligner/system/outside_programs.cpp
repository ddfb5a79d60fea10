/*
 * Looks up Debian's names and packages for programs, bounds how long an outside child may run and
 * words the reports about children that failed or ran too long. Name lookups are a linear search
 * of one constant table. A bounded wait reads its limit from the environment, sleeps until the
 * child is reaped or the limit passes, and then goes from SIGTERM to SIGKILL. A program ended this
 * way is noted in a file in the temporary folder, which outside_programs_ended later reads back
 * and joins without duplicates.
 */
#include "system/outside_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "system/locks.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/settings_guard.h"
#include "base/strings.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/output_open.h"
#include "system/processes.h"

namespace {

const char *const TIME_LIMIT_VARIABLE = "OUTSIDE_TIME_LIMIT_4_ZORVAK";
const int DEFAULT_TIME_LIMIT = 3600;
// Time a child gets to end after SIGTERM before it is killed.
const int TERM_GRACE_MS = 2000;

struct Debian_program {
  const char *name;     // the name the aligner's tables use
  const char *debian;   // Debian's name, null when the same
  const char *package;  // the package that installs it
};

const Debian_program debian_programs[] = {
    {"dialign-t", "dialign-tx", "dialign-tx"},
    {"dialign-tx", nullptr, "dialign-tx"},
    {"clustalw2", "clustalw", "clustalw"},
    {"clustalw", nullptr, "clustalw"},
    {"probconsRNA", "probcons-RNA", "probcons"},
    {"probcons", nullptr, "probcons"},
    {"legacy_blast.pl", "legacy_blast", "ncbi-blast+"},
    {"blastz", "lastz", "lastz"},
    {"lastz", nullptr, "lastz"},
    // Debian's bl2seq is a wrapper of BLAST+ (through legacy_blast)
    {"bl2seq", nullptr, "ncbi-blast+-legacy"},
    {"blastp", nullptr, "ncbi-blast+"},
    {"blastn", nullptr, "ncbi-blast+"},
    {"makeblastdb", nullptr, "ncbi-blast+"},
    {"clustalo", nullptr, "clustalo"},
    {"mafft", nullptr, "mafft"},
    {"muscle", nullptr, "muscle"},
    // muscle 3, beside muscle 5, under its own name and options
    {"muscle3", nullptr, "muscle3"},
    {"kalign", nullptr, "kalign"},
    {"poa", nullptr, "poa"},
    {"amap", nullptr, "amap-align"},
    {"prank", nullptr, "prank"},
    {"fsa", nullptr, "fsa"},
    {"proda", nullptr, "proda"},
    {"TMalign", nullptr, "tm-align"},
    {"mustang", nullptr, "mustang"},
    {"hhalign", nullptr, "hhsuite"},
    {"hhmake", nullptr, "hhsuite"},
    {"consense", nullptr, "phylip"},
    {"ps2pdf", nullptr, "ghostscript"},
};

const Debian_program *find(const char *program) {
  if (!program) return nullptr;
  for (const Debian_program &p : debian_programs)
    if (!strcmp(p.name, program)) return &p;
  return nullptr;
}

// The steady clock only moves forward, so setting the system time during a wait neither shortens
// nor stretches the limit.
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int reap(int pid, int *status, bool table, int options) {
  return table ? vwaitpid(pid, status, options) : (int)waitpid(pid, status, options);
}

// Waits until pid ends or ms pass (-1: no end); returns the pid once it is
// reaped, 0 when time ran out, -1 on an error. A process descriptor wakes
// the wait at the child's end; without one the wait polls.
int wait_until(int pid, int *status, bool table, int fd, long long ms) {
  const long long end = ms < 0 ? -1 : now_ms() + ms;
  long long nap = 1;
  for (;;) {
    // Blocking is allowed only with neither a deadline nor a descriptor; otherwise WNOHANG returns
    // at once and the sleep happens below.
    const int r = reap(pid, status, table, ms < 0 && fd < 0 ? 0 : WNOHANG);
    if (r == pid) return r;
    if (r == -1 && errno != EINTR) return -1;
    if (r == -1) continue;
    const long long left = end < 0 ? INT_MAX : end - now_ms();
    if (left <= 0) return 0;
    if (fd >= 0) {
      // The result of poll is not needed: whether it woke for the child, a signal or the timeout,
      // the next turn reaps and checks the clock again.
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, (int)std::min<long long>(left, INT_MAX));
    } else {
      // Naps double from 1 to 64 ms and then stay at 100, so a short child is noticed quickly and
      // a long one costs little; the minimum with the remaining time keeps a nap from passing the
      // deadline.
      usleep((useconds_t)(std::min(nap, left) * 1000));
      nap = std::min<long long>(nap * 2, 100);
    }
  }
}

void signal_child(int pid, int sig) {
  // A negative pid addresses the whole process group; that fails when the child leads no group,
  // and then the child alone gets the signal.
  if (kill(-pid, sig) != 0) kill(pid, sig);
}

// The record of programs ended past the limit: one line "name\tseconds" per
// program, in the run's temporary folder, which forked children share and
// which goes with the run.
std::string ended_record() { return std::string(get_tmp_4_zorvak()) + "outside_programs_ended"; }

// The program's own name: the first word without quotes and folders.
std::string program_name(const char *what) {
  std::string name = what ? what : "a program";
  name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
  // For '/opt/my tools/mafft' the quotes are gone by now and the cut after the last slash leaves
  // mafft; a name that ends in a slash is kept whole rather than cut to nothing.
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}

void note_ended(const char *what, int limit) {
  // The whole line goes out in one write, so that lines of processes sharing the record do not
  // interleave. If the file cannot be opened, the note is dropped and the wait goes on.
  const std::string line = program_name(what) + "\t" + std::to_string(limit) + "\n";
  const int fd = open_output_fd(ended_record().c_str(), "a", 0600);
  if (fd < 0) return;
  if (write(fd, line.c_str(), line.size()) < 0) {
    // the warning already names the program
  }
  close(fd);
}

}  // namespace

const char *outside_program_row(int i) {
  const int n = (int)(sizeof debian_programs / sizeof debian_programs[0]);
  return i >= 0 && i < n ? debian_programs[i].name : nullptr;
}

bool is_legacy_blast_wrapper(const char *path) {
  const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return false;
  char head[4096];
  const ssize_t n = read(fd, head, sizeof head - 1);
  close(fd);
  if (n < 2 || head[0] != '#' || head[1] != '!') return false;
  head[n] = '\0';
  return strstr(head, "legacy_blast") != nullptr;
}

// status is not a raw wait status: negative means the wait failed, 137 reads as signal 9, and 0 to
// 128 is an exit status.
std::string outside_failure_text(const std::string &path, const std::vector<std::string> &args, int status,
                                 const char *err_file) {
  std::string text = typed_word(path);
  for (const std::string &a : args) text += " " + typed_word(a);
  if (status < 0)
    text += " could not be waited for";
  else if (status > 128)
    text += " was ended by signal " + std::to_string(status - 128);
  else
    text += " ended with exit status " + std::to_string(status);
  // the last 20 lines it printed, the last 2000 bytes of them
  char *printed = err_file && err_file[0] ? file2string(err_file) : nullptr;
  std::string err = printed ? printed : "";
  vfree(printed);
  std::vector<std::string> lines;
  for (size_t p = 0; p < err.size();) {
    size_t e = err.find('\n', p);
    if (e == std::string::npos) e = err.size();
    if (e > p) lines.push_back(err.substr(p, e - p));
    p = e + 1;
  }
  if (lines.empty()) return text + "; it printed nothing";
  std::string indented;
  size_t first = lines.size() > 20 ? lines.size() - 20 : 0;
  if (first > 0) indented += "\n  ...";
  for (size_t k = first; k < lines.size(); k++) indented += "\n  " + lines[k];
  if (indented.size() > 2000) indented = "\n  ..." + indented.substr(indented.size() - 2000);
  return text + "; it printed:" + indented;
}

const char *program2debian_name(const char *program) {
  const Debian_program *p = find(program);
  return p ? p->debian : nullptr;
}

const char *program2debian_package(const char *program) {
  const Debian_program *p = find(program);
  return p ? p->package : nullptr;
}

int outside_time_limit() {
  const char *value = getenv(TIME_LIMIT_VARIABLE);
  if (!value || !value[0]) return DEFAULT_TIME_LIMIT;
  char *end = nullptr;
  // strtol reports overflow only through errno, which it does not clear itself.
  errno = 0;
  const long seconds = strtol(value, &end, 10);
  // *end rejects trailing text such as 60s; the upper bound of 2147483 seconds keeps the limit in
  // milliseconds within an int, the type poll takes.
  if (errno || *end || end == value || seconds < 0 || seconds > INT_MAX / 1000)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s=%s is not a number of seconds (0 for no limit) [FATAL:%s]\n", TIME_LIMIT_VARIABLE,
                value, PROGRAM);
  return (int)seconds;
}

void limit_outside_threads() {
  check_settings_write("OMP_NUM_THREADS");
  // The last argument replaces a value that is already set. The change reaches the calling process
  // and what it starts, so a call in the parent would affect its later children too.
  setenv("OMP_NUM_THREADS", "1", 1);
}

int wait_outside_child(int pid, int *status, bool table, const char *what) {
  const int limit = outside_time_limit();
  int ignored = 0;
  if (!status) status = &ignored;
  // The descriptor is opened only when there is a limit to keep; if the call fails, fd is -1 and
  // wait_until falls back to naps.
  const int fd = limit > 0 ? (int)syscall(SYS_pidfd_open, pid, 0) : -1;
  int r = wait_until(pid, status, table, fd, limit > 0 ? limit * 1000LL : -1);
  if (r == 0) {
    add_warning(stderr, "%s did not finish within %d seconds and was ended [%s]", what ? what : "a program", limit,
                TIME_LIMIT_VARIABLE);
    note_ended(what, limit);
    signal_child(pid, SIGTERM);
    r = wait_until(pid, status, table, fd, TERM_GRACE_MS);
    if (r == 0) {
      signal_child(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait has no deadline and blocks until the child is
      // reaped, which leaves no zombie.
      r = wait_until(pid, status, table, -1, -1);
    }
  }
  if (fd >= 0) close(fd);
  return r;
}

// Equal entries are listed once: two records of mafft and one of poa at 60 seconds give "mafft (60
// seconds), poa (60 seconds)". The same program under two limits appears twice.
char *outside_programs_ended() {
  char *text = file2string(ended_record().c_str());
  if (!text) return nullptr;
  std::vector<std::string> seen;
  std::string joined;
  for (char *line = strtok(text, "\n"); line; line = strtok(nullptr, "\n")) {
    char *tab = strchr(line, '\t');
    if (!tab) continue;
    *tab = '\0';
    const std::string entry = std::string(line) + " (" + (tab + 1) + " seconds)";
    if (std::find(seen.begin(), seen.end(), entry) != seen.end()) continue;
    seen.push_back(entry);
    joined += (joined.empty() ? "" : ", ") + entry;
  }
  vfree(text);
  return joined.empty() ? nullptr : new_string(joined);
}
