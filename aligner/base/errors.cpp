#include "base/errors.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"

int clean_exit_started = 0;
int global_exit_signal = 0;
int no_error_report = 0;
int debug_lock = 0;

namespace {

Message_files message_files = {nullptr, nullptr};
Exit_steps exit_steps = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// End-of-run steps of higher layers, in the order added (fixed storage: a
// step may be added while the exit handler runs).
enum { MAX_EXIT_STEPS = 16 };
void (*added_steps[MAX_EXIT_STEPS])(int) = {};
int n_added_steps = 0;
int handlers_installed = 0;
volatile pid_t signal_root_pid = 0;
void (*volatile signal_cleanup)(int, const char *) = nullptr;
int (*volatile fault_explainer)(const void *, char *, size_t) = nullptr;
void (*exit_hook)(int) = nullptr;
const char *(*package_finder)(const char *) = nullptr;

const char *const STARS =
    "*************************************************************************************************";  // 97
const char *const FRAME =
    "*                                                                                               \n";  // '*' + 95 blanks

void append_line(int kind, const std::string &line) {
  if (clean_exit_started || !message_files.append) return;
  message_files.append(kind, line.c_str());
}

std::string line_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string line_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = format_text(fmt, ap);
  va_end(ap);
  return s;
}

char *read_file(int kind) { return message_files.read ? message_files.read(kind) : nullptr; }

std::string coredump_line() {
  return line_printf("%d -- ERROR: COREDUMP: %s %s (%s)\n", (int)getpid(), PROGRAM, VERSION, BUILD_INFO);
}

FILE *framed_file(FILE *stream, int kind, const std::string &title) {
  char *text = read_file(kind);
  if (!text) return stream;
  if (stream) {
    fprintf(stream, "\n\n%s\n", STARS);
    fputs(title.c_str(), stream);
    fputs(text, stream);
    fprintf(stream, "%s\n", STARS);
  }
  vfree(text);
  return stream;
}

// Async-signal-safe writing of text and a decimal number.
void safe_write(const char *s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}

void safe_write_int(long v) {
  char buf[24];
  int i = sizeof(buf) - 1;
  buf[i] = '\0';
  bool neg = v < 0;
  unsigned long u = neg ? (unsigned long)(-v) : (unsigned long)v;
  do {
    buf[--i] = (char)('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (neg) buf[--i] = '-';
  safe_write(buf + i);
}

// Child process groups and partly written files of this process, for the
// signal handlers (slots are claimed and cleared with plain stores; a
// handler sees either the old or the new entry).
enum { MAX_WATCHED = 64 };
volatile pid_t watched_groups[MAX_WATCHED] = {};
volatile pid_t watched_group_owner[MAX_WATCHED] = {};
char *volatile watched_files[MAX_WATCHED] = {};
volatile pid_t watched_file_owner[MAX_WATCHED] = {};

// Files finished for the run, newest first: nodes are linked in whole by one
// store, so a handler walks either the old or the new list; a forgotten list
// is unlinked before its nodes are freed.
struct Finished_file {
  char *path;
  pid_t owner;
  Finished_file *next;
};
std::atomic<Finished_file *> finished_files{nullptr};

// Forked children of this process that are not reaped yet.
enum { MAX_CHILDREN = 1024 };
volatile pid_t watched_children[MAX_CHILDREN] = {};
volatile pid_t watched_child_owner[MAX_CHILDREN] = {};

long monotonic_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Ends the children of this process (SIGTERM, SIGKILL after a grace time)
// and reaps them, so that none outlives it; a child ended this way ends its
// own children first. Async-signal-safe.
void end_children(void) {
  const pid_t self = getpid();
  bool any = false;
  for (int i = 0; i < MAX_CHILDREN; i++)
    if (watched_children[i] > 0 && watched_child_owner[i] == self) {
      kill(watched_children[i], SIGTERM);
      any = true;
    }
  if (!any) return;
  const long deadline = monotonic_ms() + 5000;
  for (bool left = true; left;) {
    left = false;
    const bool late = monotonic_ms() > deadline;
    for (int i = 0; i < MAX_CHILDREN; i++) {
      const pid_t c = watched_children[i];
      if (c <= 0 || watched_child_owner[i] != self) continue;
      if (late) kill(c, SIGKILL);
      const pid_t r = waitpid(c, nullptr, late ? 0 : WNOHANG);
      if (r == c || (r < 0 && errno == ECHILD)) watched_children[i] = 0;
      else left = true;
    }
    if (left) {
      const struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
}

// Ends the watched groups and children and removes the watched files of
// this process.
void end_watched(void) {
  const pid_t self = getpid();
  for (int i = 0; i < MAX_WATCHED; i++) {
    const pid_t g = watched_groups[i];
    if (g > 0 && watched_group_owner[i] == self) kill(-g, SIGTERM);
    char *f = watched_files[i];
    if (f && watched_file_owner[i] == self) unlink(f);
  }
  end_children();
}

// Removes the files this process finished for the run. Async-signal-safe.
void remove_finished_files(void) {
  const pid_t self = getpid();
  for (Finished_file *f = finished_files.load(); f; f = f->next)
    if (f->owner == self) unlink(f->path);
}

// Puts id in the first of the n slots that is free or kept for another
// process (a parent's entries in a forked child), owned by this one.
void watch_in(volatile pid_t *ids, volatile pid_t *owners, int n, pid_t id) {
  for (int i = 0; i < n; i++)
    if (ids[i] == 0 || owners[i] != getpid()) {
      owners[i] = getpid();
      ids[i] = id;
      return;
    }
}

// Frees the slots of id that this process owns.
void forget_in(volatile pid_t *ids, volatile pid_t *owners, int n, pid_t id) {
  for (int i = 0; i < n; i++)
    if (ids[i] == id && owners[i] == getpid()) ids[i] = 0;
}

}  // namespace

void watch_child_group(int pgid) {
  if (pgid > 0) watch_in(watched_groups, watched_group_owner, MAX_WATCHED, pgid);
}

void forget_child_group(int pgid) { forget_in(watched_groups, watched_group_owner, MAX_WATCHED, pgid); }

void watch_child(int pid) {
  if (pid > 0) watch_in(watched_children, watched_child_owner, MAX_CHILDREN, pid);
}

void hold_ending_signals(sigset_t *before) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, before);
}

void release_ending_signals(const sigset_t *before) { pthread_sigmask(SIG_SETMASK, before, nullptr); }

void forget_child(int pid) { forget_in(watched_children, watched_child_owner, MAX_CHILDREN, pid); }

void watch_partial_file(const char *path) {
  if (!path) return;
  for (int i = 0; i < MAX_WATCHED; i++)
    if (!watched_files[i] || watched_file_owner[i] != getpid()) {
      char *old = watched_files[i];
      watched_files[i] = nullptr;
      free(old);  // a copy left by the parent process
      watched_file_owner[i] = getpid();
      watched_files[i] = strdup(path);
      return;
    }
}

void forget_partial_file(const char *path) {
  if (!path) return;
  for (int i = 0; i < MAX_WATCHED; i++) {
    char *f = watched_files[i];
    if (f && watched_file_owner[i] == getpid() && strcmp(f, path) == 0) {
      watched_files[i] = nullptr;
      free(f);
      return;
    }
  }
}

void watch_finished_file(const char *path) {
  if (!path) return;
  Finished_file *f = static_cast<Finished_file *>(malloc(sizeof(Finished_file)));
  char *copy = strdup(path);
  if (!f || !copy) {
    free(f);
    free(copy);
    return;
  }
  *f = {copy, getpid(), finished_files.load()};
  finished_files.store(f);
}

void forget_finished_files(void) {
  Finished_file *f = finished_files.exchange(nullptr);
  while (f) {
    Finished_file *next = f->next;
    free(f->path);
    free(f);
    f = next;
  }
}

void connect_message_files(const Message_files *files) {
  message_files = files ? *files : Message_files{nullptr, nullptr};
}

void connect_signal_cleanup(void (*cleanup)(int, const char *)) { signal_cleanup = cleanup; }

void connect_fault_explainer(int (*explain)(const void *, char *, size_t)) { fault_explainer = explain; }

void connect_package_finder(const char *(*package_of)(const char *program)) { package_finder = package_of; }

void connect_exit_steps(const Exit_steps *steps) {
  exit_steps = steps ? *steps : Exit_steps{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

void add_exit_step(void (*step)(int root)) {
  if (!step) return;
  for (int i = 0; i < n_added_steps; i++)
    if (added_steps[i] == step) return;
  if (n_added_steps == MAX_EXIT_STEPS) {
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: too many end-of-run steps [FATAL:%s]\n", PROGRAM);
    return;
  }
  added_steps[n_added_steps++] = step;
}

void remove_exit_step(void (*step)(int root)) {
  for (int i = 0; i < n_added_steps; i++)
    if (added_steps[i] == step) {
      for (int j = i + 1; j < n_added_steps; j++) added_steps[j - 1] = added_steps[j];
      added_steps[--n_added_steps] = nullptr;
      return;
    }
}

static int report_error_text(FILE *stream, std::string msg) {
  std::string clean;
  clean.reserve(msg.size());
  for (char c : msg)
    if (c != '\n') clean += c;
  for (size_t p; (p = clean.find("ERROR")) != std::string::npos;) clean.replace(p, 5, " ");
  if (stream) fprintf(stream, "\n--ERROR: %s\n", clean.c_str());
  int pid = (int)getpid();
  append_line(ZV_ERROR_FILE, line_printf("%d -- ERROR: %s\n", pid, clean.c_str()));
  append_line(ZV_ERROR_FILE, line_printf("%d -- COM: %s\n", pid, in_cl));
  append_line(ZV_ERROR_FILE, line_printf("%d -- STACK: %d -> %d\n", pid, (int)getppid(), pid));
  return 1;
}

int fprintf_error(FILE *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = format_text(fmt, ap);
  va_end(ap);
  return report_error_text(stream, msg);
}

int printf_exit(int, FILE *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = format_text(fmt, ap);
  va_end(ap);
  return myexit(report_error_text(stream, msg));
}

static FILE *add_message(FILE *stream, const char *env, const char *kind_word, const char *fmt, va_list ap) {
  if (get_warning_mode() == 13 || getenv(env)) return stream;
  std::string msg = format_text(fmt, ap);
  if (stream) fprintf(stream, "\npid %d -- %s\n", (int)getpid(), msg.c_str());
  append_line(ZV_WARNING_FILE, line_printf("%d -- %s: %s\n", (int)getpid(), kind_word, msg.c_str()));
  return stream;
}

FILE *add_warning(FILE *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  add_message(stream, "NO_WARNING_4_ZORVAK", "WARNING", fmt, ap);
  va_end(ap);
  return stream;
}

FILE *add_information(FILE *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  add_message(stream, "NO_INFORMATION_4_ZORVAK", "INFORMATION", fmt, ap);
  va_end(ap);
  return stream;
}

int evaluate_sys_call_io(const char *out_file, const char *command, const char *) {
  struct stat st;
  if (out_file && stat(out_file, &st) == 0) return 1;
  add_warning(stderr, "COMMAND FAILED: %s", command ? command : "");
  return 0;
}

void connect_exit_hook(void (*hook)(int)) { exit_hook = hook; }

int myexit(int status) {
  if (clean_exit_started) return status;
  if (exit_hook) exit_hook(status);
  global_exit_signal = status;
  exit(status);
}

int fatal_exit(FILE *stream, int status, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = format_text(fmt, ap);
  va_end(ap);
  if (stream) fputs(msg.c_str(), stream);
  return myexit(status);
}

int crash(const char *message) {
  if (message) fputs(message, stderr);
  append_line(ZV_ERROR_FILE, coredump_line());
  global_exit_signal = 1;
  return myexit(1);
}

int crash_if(int condition, const char *message) {
  if (condition == 0) return crash(message);
  return 0;
}

int null_function(int, ...) {
  return printf_exit(1, stderr, "\n[ERROR] Attempt to use the Null Function [FATAL:%s]", PROGRAM);
}

void update_error_dir(void) {}

// Only async-signal-safe calls below: write(2), getpid and _exit.
void error_exit(int sig) {
  safe_write_int(getpid());
  safe_write(" -- ERROR: COREDUMP: " PROGRAM " " VERSION " (" BUILD_INFO ")\n");
  global_exit_signal = sig;
  end_watched();
  if (signal_cleanup) signal_cleanup(sig, nullptr);
  _exit(sig);
}

// A bus error that the layer owning the address explains (a mapped file cut
// short) ends the run with its message and status 1; any other is a crash.
static void bus_exit(int sig, siginfo_t *info, void *) {
  static char text[1024];
  if (!fault_explainer || !info || !fault_explainer(info->si_addr, text, sizeof text)) error_exit(sig);
  safe_write("\n--ERROR: ");
  safe_write(text);
  safe_write("\n");
  global_exit_signal = 1;
  end_watched();
  if (signal_cleanup) signal_cleanup(sig, text);
  _exit(1);
}

void signal_exit(int sig) {
  pid_t pid = getpid();
  if (signal_root_pid == 0 || signal_root_pid == pid) {
    safe_write("****** Forced interuption of main parent process ");
    safe_write_int(pid);
    safe_write("\n");
  }
  global_exit_signal = 128 + sig;
  end_watched();
  remove_finished_files();
  if (signal_cleanup) signal_cleanup(sig, nullptr);
  _exit(128 + sig);
}

// Nothing to do: the write that passed the limit returns EFBIG (EPIPE for a
// pipe without reader).
static void file_size_limit(int) {}

void set_exit_and_signal_handlers(void) {
  global_exit_signal = 0;
  if (handlers_installed) return;
  handlers_installed = 1;
  signal_root_pid = getpid();
  atexit(clean_exit);
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = signal_exit;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // a hang-up ends the run like SIGTERM, unless the run was started with it
  // ignored (nohup)
  struct sigaction hup;
  if (sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) sigaction(SIGHUP, &sa, nullptr);
  // A file-size limit (ulimit -f) fails the write instead of ending the
  // process: the write's own check reports it and removes the partial file.
  // A handler, not SIG_IGN, so that programs started from here get the
  // default again.
  sa.sa_handler = file_size_limit;
  sigaction(SIGXFSZ, &sa, nullptr);
  // So does a reader that went away (a pipe closed early): the write fails
  // with EPIPE, and standard output's check at exit fails the run.
  sigaction(SIGPIPE, &sa, nullptr);
  sa.sa_handler = error_exit;
  sigaction(SIGABRT, &sa, nullptr);
  sigaction(SIGFPE, &sa, nullptr);
  sigaction(SIGILL, &sa, nullptr);
  sigaction(SIGSEGV, &sa, nullptr);
  sa.sa_handler = nullptr;
  sa.sa_sigaction = bus_exit;
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &sa, nullptr);
}

FILE *stack_msg(FILE *stream) {
  return framed_file(stream, ZV_ERROR_FILE,
                     line_printf("*                        FULL TRACE BACK PID: %d                                    \n",
                                 (int)getpid()));
}

FILE *warning_msg(FILE *stream) {
  return framed_file(stream, ZV_WARNING_FILE,
                     "*                        MESSAGES RECAPITULATION                                    \n");
}

FILE *error_msg(FILE *stream) {
  if (no_error_report || !stream) return stream;
  const char *ef = getenv("ERRORFILE_4_ZORVAK");
  if (!ef) ef = "";
  fprintf(stream, "\n\t******************************************************************");
  fprintf(stream, "\n\t* Abnormal Termination");
  fprintf(stream, "\n\t* Job NOT Completed:[%s, %s]", PROGRAM, VERSION);
  fprintf(stream, "\n\t* Please CHECK:                                       ");
  fprintf(stream, "\n\t* \t-1 The format of your Input Files                 ");
  fprintf(stream, "\n\t* \t-2 The parameters                                 ");
  fprintf(stream, "\n\t* \t-3 The use of special characters in sequence names:");
  fprintf(stream, "\n\t* \t\t (@, |, %%...)");
  fprintf(stream, "\n\t* \t-4 The Online Doc (%s)                   ", ZV_DOC_ADDRESS);
  if (strcmp(ef, "NO") != 0)
    fprintf(stream, "\n\t* \t-5 Send the file:");
  else
    fprintf(stream,
            "\n\t* \t-5 re-run your CL (see below) with tze -debug option. This will produce a debug file "
            "you can send us.");
  fprintf(stream, "\n\t*");
  fprintf(stream, "\n\t*\t    %s ", ef);
  fprintf(stream, "\n\t* to:");
  fprintf(stream, "\n\t* \t\t%s", ZV_CONTACT_ADDRESS);
  fprintf(stream, "\n\t* If you run Zorvak over the WEB:");
  fprintf(stream, "\n\t* \tWindows Cut and Paste is sometimes erratic and");
  fprintf(stream, "\n\t* \tit can loose carriage returns. If you suspect this,");
  fprintf(stream, "\n\t* \ttry to cut and paste through an intermediate application");
  fprintf(stream, "\n\t* \t(word pad) and inspect the results\n\n");
  fprintf(stream, "\n\t* CONFIDENTIALITY:");
  fprintf(stream, "\n\t* \tThe File %s may contain your personal DATA", ef);
  fprintf(stream, "\n\t* \tRemove ALL confidential DATA from this file BEFORE sending it");
  fprintf(stream, "\n\t******************************************************************\n");
  fprintf(stream, "# Command Line: %s [PROGRAM:%s]\n", in_cl, PROGRAM);
  return stream;
}

static const char *user_dir_text() {
  // The per-user directory as the messages name it: HOME/.zorvak.
  const char *h = getenv("HOME");
  static std::string dir;
  dir = std::string(h ? h : "") + "/.zorvak";
  return dir.c_str();
}

// Closing lines of the configuration banners.
static FILE *permanent_setting(FILE *stream, const char *variable, const char *home) {
  fprintf(stream, "*To make it permanent:\n");
  fprintf(stream, "*                   export %s=<your email>\n", variable);
  fprintf(stream, "*Add this line to either:\n");
  fprintf(stream, "*             %s/.bashrc\n", home);
  fprintf(stream, "*         OR  %s/.zorvak_env\n", user_dir_text());
  fprintf(stream, "%s\n", STARS);
  return stream;
}

FILE *email_msg(FILE *stream) {
  if (!stream) return stream;
  fprintf(stream, "\n\n%s\n", STARS);
  fprintf(stream, "*                        CONFIGURATION: Missing Email                                        \n");
  fputs(FRAME, stream);
  fprintf(stream, "* This mode of Zorvak uses the  EBI BLAST webservices. The EBI requires a valid E-mail     \n");
  fprintf(stream, "* Documentation: %s\n", ZV_WS_DOC_ADDRESS);
  fputs(FRAME, stream);
  fprintf(stream, "* To provide the email, add to the command line:*\n");
  fputs(FRAME, stream);
  fprintf(stream, "*                  -email=<youremail>  *\n");
  return permanent_setting(stream, "EMAIL_4_ZORVAK", "~");
}

FILE *proxy_msg(FILE *stream) {
  if (!stream) return stream;
  fprintf(stream, "\n\n%s\n", STARS);
  fprintf(stream,
          "*                        CONFIGURATION: Faulty Network OR Missing Proxy                              "
          "          \n");
  fputs(FRAME, stream);
  fputs(FRAME, stream);
  fprintf(stream, "* It looks like you cannot access the network\n");
  fprintf(stream, "* Check that your network is up and running...\n");
  fprintf(stream, "* If you are behind a firewall, you must enter your proxy address to use webservices\n");
  fprintf(stream, "* This address is usually something like: %s\n", ZV_PROXY_EXAMPLE);
  fprintf(stream, "* Todo this via the command line:\n");
  fputs(FRAME, stream);
  fprintf(stream, "*                  -proxy=<youremail>  \n");
  fputs(FRAME, stream);
  return permanent_setting(stream, "PROXY_4_ZORVAK", "<yourhome>");
}

namespace {

// The programs that the error lines name as missing ("PG_NOT_INSTALLED: x"),
// each once, in the order met.
std::vector<std::string> missing_programs(const char *errors) {
  const char *const mark = "PG_NOT_INSTALLED:";
  std::vector<std::string> programs;
  for (const char *p = errors ? strstr(errors, mark) : nullptr; p; p = strstr(p, mark)) {
    p += strlen(mark);
    while (*p == ' ') p++;
    const size_t n = strcspn(p, " \t\n");
    const std::string program(p, n);
    if (n > 0 && std::find(programs.begin(), programs.end(), program) == programs.end()) programs.push_back(program);
  }
  return programs;
}

}  // namespace

FILE *install_msg(FILE *stream, const char *errors) {
  if (!stream) return stream;
  fprintf(stream, "\n\n%s\n", STARS);
  fprintf(stream, "*                        CONFIGURATION: Missing Package                                     \n");
  fputs(FRAME, stream);
  fputs(FRAME, stream);
  fprintf(stream, "* It looks like a package is either not installed or not on your PATH\n (see trace)\n");
  fprintf(stream, "* If it is on your path, declare its location:\n");
  fprintf(stream, "*                  export PATH=<executable directory>:$PATH\n");
  fprintf(stream, "* Make this permanent by adding this line to the file\n");
  fprintf(stream, "*                  ~/.bashrc\n");
  // the Debian packages of the missing programs, installed with apt-get
  std::string packages, without;
  for (const std::string &program : missing_programs(errors)) {
    const char *package = package_finder ? package_finder(program.c_str()) : nullptr;
    std::string &list = package ? packages : without;
    const std::string word = package ? package : program;
    if ((" " + list + " ").find(" " + word + " ") == std::string::npos) list += (list.empty() ? "" : " ") + word;
  }
  if (!packages.empty()) {
    fprintf(stream, "* If this package is not installed, install it (as root) from Debian:\n");
    fprintf(stream, "*                  apt-get install %s\n", packages.c_str());
  }
  if (!without.empty()) fprintf(stream, "* No Debian package provides %s\n", without.c_str());
  fprintf(stream, "* Otherwise you must install it yourself\n");
  fprintf(stream, "%s\n", STARS);
  return stream;
}

void print_exit_failure_message(void) {
  fprintf(stderr, "\n# TERMINATION STATUS: FAILURE [PROGRAM: %s pid %d ppid %d\n#CL: %s\n", PROGRAM,
          (int)getpid(), (int)getppid(), in_cl);
}

void print_exit_success_message(void) {}

void clean_exit(void) {
  // no child outlives the process that forked it
  end_children();
  // Standard output that could not be written to the end fails a run that
  // was about to end well.
  const bool ending_well = global_exit_signal == 0;
  const bool lost_output = ending_well && (fflush(stdout) != 0 || ferror(stdout));
  if (lost_output) {
    fprintf(stderr, "\nCANNOT WRITE %s\n", "stdout");
    fprintf_error(stderr, "\nFORCED EXIT (NON INTERACTIVE MODE pid %d): %s %s\n", (int)getpid(), "WRITE", "stdout");
    global_exit_signal = EXIT_FAILURE;
  }
  clean_exit_started = 1;
  int root = exit_steps.is_root ? exit_steps.is_root() : 1;
  if (root) {
    if (exit_steps.clear_descendants) exit_steps.clear_descendants();
    char *errors = read_file(ZV_ERROR_FILE);
    if (errors) {
      stack_msg(stderr);
      warning_msg(stderr);
      if (strstr(errors, "EMAIL")) email_msg(stderr);
      if (strstr(errors, "INTERNET")) proxy_msg(stderr);
      // a missing program, as the scripts report it (not any "PG" of a name)
      if (strstr(errors, "PG_NOT_INSTALLED:")) install_msg(stderr, errors);
      if (strstr(errors, "COREDUMP")) error_msg(stderr);
      // The error dump ("-debug") is written by the dump step.
      print_exit_failure_message();
      vfree(errors);
    } else {
      warning_msg(stderr);
    }
    if (exit_steps.dump) exit_steps.dump();
    if (exit_steps.release_own_files) exit_steps.release_own_files();
  } else if (exit_steps.orphaned && exit_steps.release_own_files && exit_steps.orphaned()) {
    exit_steps.release_own_files();  // its parent ended: its files would stay behind
  }
  for (int i = 0; i < n_added_steps; i++) added_steps[i](root);
  if (exit_steps.remove_tmp_files) exit_steps.remove_tmp_files(root);
  // an exit step that failed (an output it writes) fails the run too
  if (lost_output || (ending_well && global_exit_signal != 0)) _exit(EXIT_FAILURE);
}
