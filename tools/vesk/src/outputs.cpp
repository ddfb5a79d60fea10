// Temporary result files, their commit and their removal on errors and signals.
#include "outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vesk_out {

namespace {

// The signal handler reads this table, so it is a fixed array of plain
// strings; an entry is filled before its state announces it.
enum State : int {
  kFree,
  kTemporary,   // written under `tmp`, removed on a stop
  kInPlace,     // written at its name
  kStale,       // `target` is removed at the commit
  kParked,      // during the commit: the new file at `target`, the earlier one at `tmp`
  kPlaced,      // during the commit: the new file at `target`, where nothing was
  kOverwritten  // during the commit: renamed over the earlier file, which is gone
};
struct Entry {
  char *tmp;
  char *target;
  char *name;
  FILE *fp;
  int fd;     // under fp
  int error;  // the errno of the first write to fd that failed
  volatile sig_atomic_t state;
};
constexpr int kMaxOutputs = 64;  // a test may hold several runs' files at once
Entry entries[kMaxOutputs];
volatile sig_atomic_t nentries = 0;

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

void remove_temporaries() {
  for (int i = 0; i < nentries; ++i)
    if (entries[i].state == kTemporary) unlink(entries[i].tmp);
}

void on_signal(int sig) {
  remove_temporaries();
  signal(sig, SIG_DFL);
  raise(sig);
}

void free_entry(Entry &e) {
  std::free(e.tmp);
  std::free(e.target);
  std::free(e.name);
  e = Entry{nullptr, nullptr, nullptr, nullptr, -1, 0, kFree};
}

void clear_entries() {
  const int n = nentries;
  nentries = 0;
  for (int i = 0; i < n; ++i) free_entry(entries[i]);
}

Entry *find(FILE *fp) {
  for (int i = 0; i < nentries; ++i)
    if (entries[i].state != kFree && entries[i].fp == fp) return &entries[i];
  return nullptr;
}

// Blocks the cleanup signals while the table or the files change.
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

// A free slot (a table entry to fill), or nullptr when the table is full.
Entry *free_slot() {
  for (int i = 0; i < nentries; ++i)
    if (entries[i].state == kFree) return &entries[i];
  if (nentries >= kMaxOutputs) return nullptr;
  nentries = nentries + 1;
  return &entries[nentries - 1];
}

const std::string &host_name() {
  static const std::string host = [] {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return std::string("localhost");
    std::string h = name;
    for (char &c : h)
      if (c == '/') c = '_';
    return h;
  }();
  return host;
}

// The folder part of a path (with its '/', empty for none) and the rest.
void split_path(const std::string &path, std::string *folder, std::string *base) {
  const size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are named ".<base>.<host>.<pid>.tmpXXXXXX", <base> cut
// so that the name fits the folder's longest name with a pid of any length.
std::string temporary_stem(const std::string &folder, const std::string &base) {
  const size_t fixed = 1 + 1 + host_name().size() + 1 + 10 + std::strlen(".tmpXXXXXX");
  const size_t longest = static_cast<size_t>(longest_name(folder.empty() ? "." : folder));
  const size_t room = longest > fixed ? longest - fixed : 0;
  return "." + base.substr(0, room) + "." + host_name() + ".";
}

// Removes, from the folder of `target`, the temporary files for it that
// runs of this host left behind when they were killed: the user's own plain
// files whose process is gone.
void remove_dead_temporaries(const std::string &target) {
  std::string folder, base;
  split_path(target, &folder, &base);
  const std::string stem = temporary_stem(folder, base), tail = ".tmp";
  const size_t random = 6;
  DIR *d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  while (const dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() <= stem.size() + tail.size() + random || n.compare(0, stem.size(), stem) != 0) continue;
    const std::string rest = n.substr(stem.size());
    const size_t digits = rest.size() - tail.size() - random;
    if (rest.compare(digits, tail.size(), tail) != 0 || digits == 0 || digits > 9 ||
        rest.find_first_not_of("0123456789") < digits)
      continue;
    const pid_t pid = static_cast<pid_t>(std::atol(rest.substr(0, digits).c_str()));
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + n;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(path.c_str());
  }
  closedir(d);
}

// A temporary file beside `target` with the earlier file's mode and group,
// or the mode a plain fopen would give; -1 with errno when it cannot be made.
int make_temporary(const vesk::OutputPlace &place, std::string *tmp) {
  std::string folder, base;
  split_path(place.target, &folder, &base);
  *tmp = folder + temporary_stem(folder, base) + std::to_string(getpid()) + ".tmpXXXXXX";
  const int fd = mkostemp(&(*tmp)[0], O_CLOEXEC);
  if (fd < 0) return -1;
  if (place.type == S_IFREG) {
    // (a change of group clears set-id bits, so it comes first)
    if (fchown(fd, static_cast<uid_t>(-1), place.group) != 0) {
    }
    fchmod(fd, place.mode);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  return fd;
}

// The stream of an entry writes through these, which keep the reason of a
// failed write (a buffered write fails long before the stream is closed).
ssize_t write_entry(void *cookie, const char *buf, size_t n) {
  Entry &e = *static_cast<Entry *>(cookie);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = write(e.fd, buf + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (!e.error) e.error = w < 0 ? errno : EIO;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<ssize_t>(done);
}

int close_entry(void *cookie) {
  Entry &e = *static_cast<Entry *>(cookie);
  const int r = close(e.fd);
  if (r != 0 && !e.error) e.error = errno;
  e.fd = -1;
  return r;
}

// Enters an output in the table, with a stream on fd (none for fd -1);
// nullptr (fd closed) when the table is full or the stream cannot be made.
FILE *register_entry(const std::string &name, const std::string &target, const std::string &tmp, int fd,
                     State state) {
  SignalBlock block;
  Entry *e = free_slot();
  if (!e) {
    if (fd >= 0) close(fd);
    errno = EMFILE;
    return nullptr;
  }
  e->tmp = tmp.empty() ? nullptr : strdup(tmp.c_str());
  e->target = strdup(target.c_str());
  e->name = strdup(name.c_str());
  e->fd = fd;
  e->error = 0;
  if (fd >= 0) {
    e->fp = fopencookie(e, "w", cookie_io_functions_t{nullptr, write_entry, nullptr, close_entry});
    if (!e->fp) {
      const int error = errno;
      close(fd);
      free_entry(*e);
      errno = error;
      return nullptr;
    }
  }
  e->state = state;
  return e->fp;
}

bool exchange(const char *a, const char *b) { return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0; }

// Puts back what the commit renamed so far.
void undo_commit() {
  for (int i = nentries - 1; i >= 0; --i) {
    Entry &e = entries[i];
    if (e.state == kParked && exchange(e.tmp, e.target)) e.state = kTemporary;
    else if (e.state == kPlaced && std::rename(e.target, e.tmp) == 0) e.state = kTemporary;
  }
}

// Gives one temporary file its name: exchanged with the earlier file, which
// waits at the temporary name until every output has its name, or renamed
// where nothing is. A file system without the exchange takes a plain rename.
bool place_file(Entry &e) {
  struct stat st;
  if (lstat(e.target, &st) == 0) {
    if (exchange(e.tmp, e.target)) {
      e.state = kParked;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (std::rename(e.tmp, e.target) != 0) return false;
    e.state = kOverwritten;
    return true;
  }
  if (renameat2(AT_FDCWD, e.tmp, AT_FDCWD, e.target, RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (std::rename(e.tmp, e.target) != 0) return false;
  }
  e.state = kPlaced;
  return true;
}

}  // namespace

long longest_name(const std::string &folder) {
  errno = 0;
  const long n = pathconf(folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? n : NAME_MAX;
}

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

FILE *open_output(const std::string &name, const vesk::OutputPlace &place) {
  if (place.kind == vesk::OutputKind::kInPlace) {
    const int fd = vesk::open_in_place(name, place, kPipeWaitMs);
    return fd < 0 ? nullptr : register_entry(name, name, "", fd, kInPlace);
  }
  remove_dead_temporaries(place.target);
  // the file is known to the signal handler as soon as it exists
  SignalBlock block;
  std::string tmp;
  const int fd = make_temporary(place, &tmp);
  if (fd < 0) return nullptr;
  FILE *fp = register_entry(name, place.target, tmp, fd, kTemporary);
  if (!fp) {
    const int error = errno;
    unlink(tmp.c_str());
    errno = error;
  }
  return fp;
}

void remove_at_commit(const std::string &name, const vesk::OutputPlace &place) {
  register_entry(name, place.target, "", -1, kStale);
}

bool finish_output(FILE *fp, int *error) {
  Entry *e = find(fp);
  errno = 0;
  const bool flushed = std::fflush(fp) == 0;
  int err = flushed ? 0 : errno;
  bool ok = flushed && !std::ferror(fp);
  if (std::fclose(fp) != 0) {
    if (ok) err = errno;
    ok = false;
  }
  if (e) {
    // the reason of a write that failed before
    if (!ok && e->error) err = e->error;
    e->fp = nullptr;
  }
  if (error) *error = ok ? 0 : err;
  return ok;
}

int write_error(FILE *fp) {
  const Entry *e = find(fp);
  return e ? e->error : 0;
}

std::string output_name(FILE *fp) {
  const Entry *e = find(fp);
  return e ? e->name : "";
}

std::string written_name(FILE *fp) {
  const Entry *e = find(fp);
  if (!e) return "";
  return e->state == kTemporary ? e->tmp : e->name;
}

const char *name_of(FILE *fp) {
  const Entry *e = find(fp);
  return e ? e->name : "";
}

const char *temporary_name(FILE *fp) {
  const Entry *e = find(fp);
  return e && e->state == kTemporary ? e->tmp : nullptr;
}

std::vector<Pending> pending_outputs() {
  std::vector<Pending> out;
  for (int i = 0; i < nentries; ++i)
    if (entries[i].state == kTemporary || entries[i].state == kStale) out.push_back({entries[i].name, entries[i].target});
  return out;
}

bool commit_outputs(std::string *failed, int *error) {
  for (int i = 0; i < nentries; ++i) {
    Entry &e = entries[i];
    int err = 0;
    if (e.fp && !finish_output(e.fp, &err)) {
      if (failed) *failed = e.name;
      if (error) *error = err;
      discard_outputs();
      return false;
    }
  }
  {
    // a stop waits until every output has its name, or none has
    SignalBlock block;
    for (int i = 0; i < nentries; ++i) {
      Entry &e = entries[i];
      if (e.state != kTemporary || place_file(e)) continue;
      const int err = errno;
      undo_commit();
      if (failed) *failed = e.name;
      if (error) *error = err;
      discard_outputs();
      return false;
    }
    for (int i = 0; i < nentries; ++i) {
      Entry &e = entries[i];
      struct stat st;
      if (e.state == kParked) unlink(e.tmp);
      else if (e.state == kStale && lstat(e.target, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        unlink(e.target);
    }
    clear_entries();
  }
  return true;
}

void drop_output(FILE *fp) {
  SignalBlock block;
  Entry *e = find(fp);
  std::fclose(fp);
  if (!e) return;
  if (e->state == kTemporary) unlink(e->tmp);
  free_entry(*e);
}

void discard_outputs() {
  SignalBlock block;
  for (int i = 0; i < nentries; ++i)
    if (entries[i].fp) std::fclose(entries[i].fp);
  remove_temporaries();
  clear_entries();
}

}  // namespace vesk_out
