// Temporary result files, their commit and their removal on errors and signals.
#include "outputs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vesk_out {

namespace {

// The signal handler reads this table, so it is a fixed array of plain
// strings; an entry is filled before the count or its state announces it.
struct Entry {
  char *tmp;
  char *final_name;
  FILE *fp;
  volatile sig_atomic_t state;  // 0 none, 1 temporary file, 2 renamed by the running commit
};
constexpr int kMaxOutputs = 16;
Entry entries[kMaxOutputs];
volatile sig_atomic_t nentries = 0;

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void remove_files() {
  for (int i = 0; i < nentries; ++i) {
    if (entries[i].state == 1) unlink(entries[i].tmp);
    else if (entries[i].state == 2) unlink(entries[i].final_name);
  }
}

void on_signal(int sig) {
  remove_files();
  signal(sig, SIG_DFL);
  raise(sig);
}

void clear_entries() {
  const int n = nentries;
  nentries = 0;
  for (int i = 0; i < n; ++i) {
    std::free(entries[i].tmp);
    std::free(entries[i].final_name);
    entries[i] = Entry{nullptr, nullptr, nullptr, 0};
  }
}

Entry *find(FILE *fp) {
  for (int i = 0; i < nentries; ++i)
    if (entries[i].fp == fp) return &entries[i];
  return nullptr;
}

// Blocks the cleanup signals while the table changes.
struct SignalBlock {
  sigset_t old;
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

void install_signal_cleanup() {
  // a write past the file size limit fails (EFBIG) and is reported
  signal(SIGXFSZ, SIG_IGN);
  for (int s : kSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // e.g. nohup
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int t : kSignals) sigaddset(&sa.sa_mask, t);
    sigaction(s, &sa, nullptr);
  }
}

FILE *open_output(const std::string &name) {
  SignalBlock block;
  if (nentries >= kMaxOutputs) return nullptr;
  std::string tmpl = name + ".tmpXXXXXX";
  int fd = mkstemp(&tmpl[0]);
  if (fd < 0) return nullptr;
  // the mode a plain fopen would have given
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE *fp = fdopen(fd, "w");
  if (!fp) {
    close(fd);
    unlink(tmpl.c_str());
    return nullptr;
  }
  Entry &e = entries[nentries];
  e.tmp = strdup(tmpl.c_str());
  e.final_name = strdup(name.c_str());
  e.fp = fp;
  e.state = 1;
  nentries = nentries + 1;
  return fp;
}

bool finish_output(FILE *fp, int *error) {
  Entry *e = find(fp);
  errno = 0;
  const bool flushed = std::fflush(fp) == 0;
  int err = flushed ? 0 : errno;
  bool ok = flushed && !std::ferror(fp);
  // An earlier write failed and its reason is gone: one more byte on the
  // temporary file, which is removed anyway, gives it again.
  if (!ok && err == 0 && write(fileno(fp), "\n", 1) < 0) err = errno;
  if (std::fclose(fp) != 0) {
    if (ok) err = errno;
    ok = false;
  }
  if (e) e->fp = nullptr;
  if (error) *error = ok ? 0 : err;
  return ok;
}

std::string output_name(FILE *fp) {
  Entry *e = find(fp);
  return e ? e->final_name : "";
}

std::vector<std::string> pending_names() {
  std::vector<std::string> names;
  for (int i = 0; i < nentries; ++i)
    if (entries[i].state == 1) names.push_back(entries[i].final_name);
  return names;
}

bool commit_outputs(std::string *failed, int *error) {
  for (int i = 0; i < nentries; ++i) {
    Entry &e = entries[i];
    if (e.state != 1) continue;
    int err = 0;
    bool ok = !e.fp || finish_output(e.fp, &err);
    if (ok) {
      // a stop between the rename and the new state would leave the result
      SignalBlock block;
      if (std::rename(e.tmp, e.final_name) == 0) {
        e.state = 2;
      } else {
        ok = false;
        err = errno;
      }
    }
    if (!ok) {
      if (failed) *failed = e.final_name;
      if (error) *error = err;
      discard_outputs();
      return false;
    }
  }
  SignalBlock block;
  clear_entries();
  return true;
}

void discard_outputs() {
  SignalBlock block;
  for (int i = 0; i < nentries; ++i)
    if (entries[i].fp) std::fclose(entries[i].fp);
  remove_files();
  clear_entries();
}

}  // namespace vesk_out
