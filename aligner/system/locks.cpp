/*
 * Records the process tree of a run in small files, one set per process, and uses them to gather
 * messages and clean up. A process registers first, which writes its lock file and connects the
 * message, exit and signal hooks. Normal code then goes through lock, and tree walks follow the
 * child pids listed in the lock files, so a process can reach descendants it did not fork itself.
 * The signal part repeats the walk and the deletion with system calls and buffers prepared at
 * registration, because a handler must not allocate. A separate in-memory table and a list of kept
 * exit statuses cover direct children.
 */
#include "system/locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/environment.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "system/output_open.h"
#include "system/process_root.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

char MARKER[] = "x";
std::string *host = nullptr;  // never destroyed: the exit handler needs it
std::unordered_map<int, int> pidtable;  // pid -> forker pid, while active
// Set once a walk meets a cycle and not cleared here; from then on get_child_list marks nothing.
bool lock_system_broken = false;

std::string host_name() {
  char buf[1024];
  if (gethostname(buf, sizeof(buf)) != 0) return "localhost";
  // gethostname need not terminate a name that it had to cut.
  buf[sizeof(buf) - 1] = '\0';
  return buf;
}

const char *kind_suffix(int kind) {
  switch (kind) {
    case LLOCK: return "lock4zorvak";
    case LERROR: return "error4zorvak";
    case LWARNING: return "warning4zorvak";
    // Null is how lock and lock2name recognise a bad kind. file_name must not be called with one,
    // since it appends the suffix unchecked.
    default: return nullptr;
  }
}

std::string file_name(int pid, int kind) {
  // The host is looked up once and keeps equal pids of different machines apart in a shared
  // directory. Pid 4242 on nodeA has the lock file ".4242.nodeA.lock4zorvak".
  if (!host) host = new std::string(host_name());
  return std::string(get_lockdir_4_zorvak()) + "/." + std::to_string(pid) + "." + *host + "." +
         kind_suffix(kind);
}

bool read_text(const std::string &name, std::string &text) {
  FILE *fp = fopen(name.c_str(), "r");
  // A missing file gives false and leaves text alone; an empty one gives true and an empty text.
  if (!fp) return false;
  text.clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) text.append(buf, n);
  fclose(fp);
  return true;
}

bool put_text(const std::string &name, const char *mode, const std::string &text) {
  FILE *fp = open_output_stream(name.c_str(), mode);
  if (!fp) return false;
  fwrite(text.data(), 1, text.size(), fp);
  fclose(fp);
  return true;
}

void release_file(const std::string &name) {
  // Under debug_lock the file is renamed, so lookups no longer find it but its content can still
  // be inspected.
  if (debug_lock) {
    rename(name.c_str(), (name + ".released").c_str());
    return;
  }
  unlink(name.c_str());
}

// Moves a file's text into another, also while the exit handler runs (the
// root's last walk must not lose what its descendants left).
int move_text(int from_pid, int to_pid, int from_kind, int to_kind, const char *mode) {
  // Writes through put_text because lock refuses to write once clean_exit_started is set.
  std::string from = file_name(from_pid, from_kind), text;
  if (!read_text(from, text)) return 0;
  unlink(from.c_str());
  put_text(file_name(to_pid, to_kind), mode, text);
  return 1;
}

void release_pid_files(int pid) {
  for (int kind : {LLOCK, LERROR, LWARNING}) release_file(file_name(pid, kind));
}

// Pids on the second and later lines of a lock file.
std::vector<int> listed_children(int pid) {
  std::vector<int> out;
  std::string text;
  if (!read_text(file_name(pid, LLOCK), text)) return out;
  // The search begins at the first newline because the first line names the parent.
  // "100\n201\n202\n" yields 201 and 202, and a line that is not a positive number is passed over.
  size_t p = text.find('\n');
  while (p != std::string::npos && p + 1 < text.size()) {
    size_t q = text.find('\n', p + 1);
    std::string line = text.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
    int child = atoi(line.c_str());
    if (child > 0) out.push_back(child);
    p = q;
  }
  return out;
}

bool walk(int pid, Pid_marks &visits, std::vector<int> &path) {
  // The path is compared before the visit count, otherwise a cycle would look like a harmless
  // second listing. If 10 lists 20 and 20 lists 10, the second 10 is found on the path and the
  // walk fails.
  for (int p : path)
    if (p == pid) return false;  // a cycle
  if (visits[pid]++) return true;  // listed twice (pid reuse): walked already
  path.push_back(pid);
  for (int child : listed_children(pid))
    if (!walk(child, visits, path)) return false;
  path.pop_back();
  return true;
}

// ---- Signal clean-up: async-signal-safe calls only, no allocation. ----

// Copies made when the clean-up is connected, as long as the paths are
// (malloc'd, kept for the process's life).
char *sig_lock_dir = nullptr;
char sig_host[1024];
char *sig_run_dir = nullptr;   // null: no run directory to remove
char *sig_name_buf = nullptr;  // room for one lock-file name
size_t sig_name_cap = 0;

// Puts a new copy of text (or null) in slot, then frees the old one.
void replace_copy(char *&slot, const char *text) {
  // The slot is switched before the old copy is freed, so a handler that interrupts this does not
  // find a freed pointer there.
  char *old = slot;
  slot = text ? strdup(text) : nullptr;
  free(old);
}
// Handlers compare this with getpid(), so a forked child that inherits the value is not taken for
// the root.
volatile pid_t sig_root = 0;
int sig_keep_tmp = 0;

// Appends at position at, which must be below cap, and returns the new end. Text that does not fit
// is cut and the result is still terminated.
size_t sig_append(char *buf, size_t at, size_t cap, const char *s) {
  while (*s && at + 1 < cap) buf[at++] = *s++;
  buf[at] = '\0';
  return at;
}

size_t sig_append_int(char *buf, size_t at, size_t cap, long v) {
  char digits[24];
  int i = 0;
  unsigned long u = v < 0 ? (unsigned long)(-v) : (unsigned long)v;
  // Digits come out lowest first and are copied backwards: 305 is stored as 5, 0, 3. The loop runs
  // at least once so that 0 prints as "0".
  do {
    digits[i++] = (char)('0' + u % 10);
    u /= 10;
  } while (u && i < 23);
  if (v < 0 && at + 1 < cap) buf[at++] = '-';
  while (i > 0 && at + 1 < cap) buf[at++] = digits[--i];
  buf[at] = '\0';
  return at;
}

// The lock-file name of pid in sig_name_buf.
const char *sig_name(long pid, const char *suffix) {
  // All names share this one buffer, so a result holds only until the next call. Before
  // registration the result is "", which open and unlink reject.
  char *buf = sig_name_buf;
  size_t cap = sig_name_cap;
  if (!buf || !sig_lock_dir) return "";
  size_t at = sig_append(buf, 0, cap, sig_lock_dir);
  at = sig_append(buf, at, cap, "/.");
  at = sig_append_int(buf, at, cap, pid);
  at = sig_append(buf, at, cap, ".");
  at = sig_append(buf, at, cap, sig_host);
  at = sig_append(buf, at, cap, ".");
  sig_append(buf, at, cap, suffix);
  return buf;
}

void sig_release_tree(long pid, int depth) {
  // No visited set is kept here, so the depth limit is what ends a cycle in the lock files. At the
  // limit the pid's own files are still removed, but its children are not read.
  if (depth < 32) {
    int fd = open(sig_name(pid, "lock4zorvak"), O_RDONLY | O_NOFOLLOW);
    if (fd >= 0) {
      char text[8192];
      ssize_t n = read(fd, text, sizeof(text) - 1);
      close(fd);
      if (n > 0) {
        // The read left one byte free for this terminator, which strchr relies on.
        text[n] = '\0';
        char *p = strchr(text, '\n');
        while (p && p[1]) {
          long child = 0;
          char *q = p + 1;
          while (*q >= '0' && *q <= '9') child = child * 10 + (*q++ - '0');
          if (child > 0 && child != pid) sig_release_tree(child, depth + 1);
          p = strchr(q, '\n');
        }
      }
    }
  }
  // The name is built afresh for each call because the recursion above has overwritten the shared
  // buffer.
  unlink(sig_name(pid, "lock4zorvak"));
  unlink(sig_name(pid, "error4zorvak"));
  unlink(sig_name(pid, "warning4zorvak"));
}

// Layout of the records that the getdents64 system call fills in, so the order and width of the
// fields must not change. It is called directly because opendir allocates. The name runs past its
// declared length, and d_reclen leads to the next record.
struct Dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes the content of an open directory, never following links.
void sig_empty_dir(int fd, int depth) {
  char buf[4096];
  // Deleting entries while the directory is being listed can make the listing skip some, so it is
  // rewound and read again until a pass removes nothing, at most 64 times.
  for (int pass = 0; pass < 64; pass++) {
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof(buf))) > 0) {
      for (long off = 0; off < n;) {
        Dirent64 *d = reinterpret_cast<Dirent64 *>(buf + off);
        off += d->d_reclen;
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        // A plain unlink comes first: it removes files and links themselves, and fails on a
        // directory, which is then emptied through its own descriptor and removed.
        if (unlinkat(fd, d->d_name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth >= 16) continue;
        int sub = openat(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub < 0) continue;
        sig_empty_dir(sub, depth + 1);
        close(sub);
        if (unlinkat(fd, d->d_name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

void sig_write(int fd, const char *text, size_t n) {
  while (n > 0) {
    // write may take only part of the text, so the rest is offered again; an error ends the
    // attempt.
    ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}

// The root's own files and the run directory.
void sig_clear_run() {
  sig_release_tree(getpid(), 0);
  if (sig_keep_tmp || !sig_run_dir || !sig_run_dir[0]) return;
  int fd = open(sig_run_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  // rmdir succeeds only on an empty directory, hence the content goes first.
  sig_empty_dir(fd, 0);
  close(fd);
  rmdir(sig_run_dir);
}

void signal_cleanup(int sig, const char *error_text) {
  // A request to stop writes no message. Other signals, and any call that brings an error text, go
  // on to the report below.
  if (!error_text && (sig == SIGTERM || sig == SIGINT || sig == SIGHUP)) {
    if (getpid() == sig_root) sig_clear_run();  // descendants are the root's to clear
    return;
  }
  // A crash or an explained fault: the line goes into the error file for
  // the parent to collect; the root shows its error file and clears the run.
  char line[1536];
  // The name stays valid down to the second open because sig_name is not called in between. The
  // line reads like "4242 -- ERROR: text", and a text too long for the buffer is cut.
  const char *name = sig_name(getpid(), "error4zorvak");
  size_t at = sig_append_int(line, 0, sizeof(line), getpid());
  if (error_text) {
    at = sig_append(line, at, sizeof(line), " -- ERROR: ");
    at = sig_append(line, at, sizeof(line), error_text);
    sig_append(line, at, sizeof(line), "\n");
  } else {
    sig_append(line, at, sizeof(line), " -- ERROR: COREDUMP: " PROGRAM " " VERSION " (" BUILD_INFO ")\n");
  }
  int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    sig_write(fd, line, strlen(line));
    close(fd);
  }
  // A descendant stops here and leaves its error file in place for collection.
  if (getpid() != sig_root) return;
  // The whole file is shown, including messages stored earlier. This must come before
  // sig_clear_run, which deletes it.
  fd = open(name, O_RDONLY | O_NOFOLLOW);
  if (fd >= 0) {
    const char *title = "\n*                        FULL TRACE BACK\n";
    sig_write(STDERR_FILENO, title, strlen(title));
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) sig_write(STDERR_FILENO, buf, (size_t)n);
    close(fd);
  }
  sig_clear_run();
}

// Message files of this process, through lock().
void append_message(int kind, const char *line) { lock(getpid(), kind, LAPPEND, "%s", line); }
char *read_message(int kind) { return lock(getpid(), kind, LREAD, nullptr); }

int exit_is_root() { return is_rootpid(); }
void exit_clear_descendants() { kill_child_pid(getpid()); }
// The parent that the lock file names (its first line) is no longer the
// parent: it ended before this process.
int exit_orphaned() {
  char *text = lock(getpid(), LLOCK, LREAD, nullptr);
  if (!text) return 0;
  const int parent = atoi(text);
  vfree(text);
  // A process whose parent has ended is handed to another one, so getppid() changes: a file that
  // says 100 while getppid() gives 1 means orphaned. Without a lock file the answer is 0.
  return parent > 0 && parent != (int)getppid();
}
void exit_release_own_files() {
  // Releasing still works during a clean exit, since lock then refuses only its writing actions.
  for (int kind : {LLOCK, LWARNING, LERROR}) lock(getpid(), kind, LRELEASE, nullptr);
}

}  // namespace

char *lock(int pid, int kind, int action, const char *fmt, ...) {
  const char *suffix = kind_suffix(kind);
  if (!suffix) {
    printf_exit(1, stderr, "ERROR: Unknown type for lock");
    return nullptr;
  }
  if (action < LAPPEND || action > LRELEASE) {
    printf_exit(1, stderr, "ERROR: Unknown action for LOCK");
    return nullptr;
  }
  std::string name = file_name(pid, kind);
  if (debug_lock) {
    char *cwd = getcwd(nullptr, 0);
    fprintf(stderr, "\n\t---- %d: LOCK [%d] %s (%s)\n", (int)getpid(), action, name.c_str(), cwd ? cwd : "");
    // getcwd allocated this with malloc, so it is released with free and not vfree.
    free(cwd);
  }
  switch (action) {
    case LAPPEND:
    case LWRITE: {
      // Once the exit has begun nothing more is written, so a late message cannot bring back a
      // file that was already released.
      if (clean_exit_started) return nullptr;
      // A call without a format stores a single space.
      std::string text = " ";
      if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        text = format_text(fmt, ap);
        va_end(ap);
      }
      put_text(name, action == LAPPEND ? "a" : "w", text);
      return MARKER;
    }
    case LCHECK:
      return access(name.c_str(), F_OK) == 0 ? MARKER : nullptr;
    case LREAD: {
      std::string text;
      if (!read_text(name, text)) return nullptr;
      return new_string(text);
    }
    // The range check above leaves only LRELEASE for this branch.
    default:
      release_file(name);
      return MARKER;
  }
}

char *lock2name(int pid, int kind) {
  if (!kind_suffix(kind)) return nullptr;
  std::string name = file_name(pid, kind);
  return new_string(name);
}

int shift_lock(int from_pid, int to_pid, int from_kind, int to_kind, int action) {
  if (action != LAPPEND && action != LWRITE) {
    printf_exit(1, stderr, "Unsupported type for shift_lock");
    return 0;
  }
  char *text = lock(from_pid, from_kind, LREAD, nullptr);
  if (!text) return 0;
  // The text is already in memory, so the source can go before the destination is written, even
  // when both are the same file.
  lock(from_pid, from_kind, LRELEASE, nullptr);
  lock(to_pid, to_kind, action, "%s", text);
  vfree(text);
  return 1;
}

int release_all_locks(int pid) {
  release_pid_files(pid);
  return 1;
}

int has_error_lock() { return lock(getpid(), LERROR, LCHECK, nullptr) ? 1 : 0; }
int has_warning_lock() { return lock(getpid(), LWARNING, LCHECK, nullptr) ? 1 : 0; }

int is_shellpid(int pid) {
  char *text = lock(pid, LLOCK, LREAD, nullptr);
  int shell = text && strstr(text, "-SHELL-") ? 1 : 0;
  vfree(text);
  return shell;
}

int set_pid(int pid) {
  // fork returns 0 in the child and -1 on failure; neither is recorded.
  if (pid < 1) return 0;
  // The forker is stored with the pid because a forked child inherits the table, and
  // kill_child_pid_pld must tell its own children from its parent's.
  pidtable[pid] = (int)getpid();
  return pid;
}

void declare_pidtable() { pidtable.clear(); }

int assert_pid(int) { return 1; }

int pid_is_active(int pid) { return pidtable.count(pid) ? 1 : 0; }

namespace {

// Children reaped before their waiter asked (while a fork was retried): the
// status is kept for the next vwaitpid of this process that asks for them.
struct Kept_child {
  // keeper is the process that reaped the child. A later fork copies the list, and entries with
  // another keeper are ignored there.
  int pid, status, keeper;
};
std::vector<Kept_child> kept_children;

}  // namespace

int keep_one_child_status() {
  int status = 0, r;
  do {
    r = (int)waitpid(-1, &status, 0);
  } while (r == -1 && errno == EINTR);
  if (r > 0) {
    // The pid stays in pidtable, so pid_is_active still answers 1 until vwaitpid hands the status
    // over.
    forget_child(r);
    kept_children.push_back({r, status, (int)getpid()});
  }
  return r;
}

int vwaitpid(int pid, int *status, int options) {
  const int self = (int)getpid();
  // Kept statuses come first because the system reports a child only once, and waitpid would fail
  // for one already reaped. They are matched by exact pid or by -1, and options plays no part.
  for (auto k = kept_children.begin(); k != kept_children.end(); ++k) {
    if (k->keeper != self || (pid != -1 && pid != k->pid)) continue;
    // The pid is copied out because erasing the entry invalidates the iterator.
    const int r = k->pid;
    if (status) *status = k->status;
    kept_children.erase(k);
    pidtable.erase(r);
    return r;
  }
  int r = (int)waitpid(pid, status, options);
  if (r > 0) {
    pidtable.erase(r);
    forget_child(r);
  }
  return r;
}

int get_child_list(int pid, Pid_marks &visits) {
  if (lock_system_broken) return 0;
  std::vector<int> path;
  if (walk(pid, visits, path)) return 0;
  add_information(stderr, "WARNING Lock System not solved correctly.");
  // On a cycle the links can no longer be followed, so the files of each process reached so far
  // are released, including the caller's own if it was marked.
  for (const auto &entry : visits) release_pid_files(entry.first);
  for (int p : path) release_pid_files(p);
  lock_system_broken = true;
  return 0;
}

int kill_child_pid(int pid) {
  // Sends no signal despite the name: it gathers the error and warning texts of the whole tree
  // below pid into this process's files.
  Pid_marks marks;
  get_child_list(pid, marks);
  const int self = (int)getpid();
  for (const auto &entry : marks) {
    if (entry.first == self) continue;
    // The messages must move before release_pid_files, which would delete them unread.
    move_text(entry.first, self, LERROR, LERROR, "a");
    move_text(entry.first, self, LWARNING, LWARNING, "a");
    release_pid_files(entry.first);
  }
  return 1;
}

int discard_child_tree(int pid) {
  Pid_marks marks;
  get_child_list(pid, marks);
  for (const auto &entry : marks)
    if (entry.first != (int)getpid()) release_pid_files(entry.first);
  return 1;
}

int kill_child_pid_pld() {
  const int self = (int)getpid();
  // The pids are collected first because erasing from the table while iterating over it would
  // invalidate the iterator.
  std::vector<int> mine;
  for (const auto &entry : pidtable)
    if (entry.second == self) mine.push_back(entry.first);
  for (int child : mine) {
    pidtable.erase(child);
    kill(child, SIGTERM);
    if (debug_lock) fprintf(stderr, "\n--- KILL %d from ZV (%d)\n", child, self);
    shift_lock(child, self, LERROR, LERROR, LAPPEND);
    shift_lock(child, self, LWARNING, LWARNING, LAPPEND);
  }
  return (int)mine.size();
}

int kill_child_list(Pid_marks &marks) {
  const int self = (int)getpid();
  for (auto &entry : marks) {
    // Marks come from get_child_list. A count of exactly 1 is signalled and becomes -1, so a
    // second call with the same marks does not signal that process again; the caller's own entry
    // becomes 0.
    if (entry.first == self) {
      entry.second = 0;
    } else if (entry.second == 1) {
      kill(entry.first, SIGTERM);
      entry.second = -1;
    }
  }
  return 1;
}

void register_in_lock_tree() {
  const int self = (int)getpid(), parent = (int)getppid();
  // LWRITE replaces whatever an earlier process with the same pid left behind, and makes the
  // parent the first line that listed_children skips.
  lock(self, LLOCK, LWRITE, "%d\n", parent);
  if (is_shellpid(parent)) lock(parent, LLOCK, LAPPEND, "%d\n", self);

  // Static, as the next one is, so that the address passed on stays valid after this function
  // returns.
  static const Message_files files = {append_message, read_message};
  connect_message_files(&files);
  static const Exit_steps steps = {exit_is_root,           exit_clear_descendants, dump_at_exit,
                                   exit_release_own_files, clean_exit_tmp_files, exit_orphaned};
  connect_exit_steps(&steps);

  snprintf(sig_host, sizeof(sig_host), "%s", host_name().c_str());
  std::string lock_dir = get_lockdir_4_zorvak();
  // "/." pid "." host "." suffix
  replace_copy(sig_name_buf, std::string(lock_dir.size() + strlen(sig_host) + 64, ' ').c_str());
  sig_name_cap = lock_dir.size() + strlen(sig_host) + 64;
  replace_copy(sig_lock_dir, lock_dir.c_str());
  // Clears a directory copied from the parent at a fork, so that only a root has one to remove.
  replace_copy(sig_run_dir, nullptr);
  if (is_rootpid()) {
    // Trailing slashes are dropped because O_NOFOLLOW would not stop a link at the end of a path
    // written with one.
    std::string run = get_tmp_4_zorvak();
    while (run.size() > 1 && run.back() == '/') run.pop_back();
    replace_copy(sig_run_dir, run.c_str());
    sig_root = getpid();
  }
  // The environment is read now so that the handler only has to test a number.
  sig_keep_tmp = atoigetenv("DEBUG_TMP_FILE") || atoigetenv("NO_RMDIR_4_ZORVAK") == 1;
  // Connected last, when the copies that the handler reads are in place.
  connect_signal_cleanup(signal_cleanup);
}
