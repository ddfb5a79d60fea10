#pragma once
// Errors, warnings and exit: the reporting routines, the exit routines, the
// signal handlers and the exit handler clean_exit. Nothing here throws; fatal
// routines end the process with status 1 (they return only while the exit
// handler runs). Message texts are always passed on as data, never re-read
// as formats.
//
// Per-process error and warning files: the lines of this process are handed
// to a sink. The sink is EMPTY (lines are dropped) until the lock directory
// exists; the lock-file / process-tree module connects it with
// connect_message_files() and the end-of-run steps with connect_exit_steps().
#include <signal.h>

#include <cstdio>

enum { ZV_ERROR_FILE = 54, ZV_WARNING_FILE = 55 };  // same codes as the lock kinds

struct Message_files {
  // Appends one whole line to this process's error or warning file.
  void (*append)(int kind, const char *line);
  // The whole file as a new accounted string (caller vfrees), null when absent.
  char *(*read)(int kind);
};
void connect_message_files(const Message_files *files);  // null disconnects

// Steps of clean_exit owned by the lock-file and start-up modules; each may be null.
struct Exit_steps {
  int (*is_root)(void);                 // null: every process counts as root
  void (*clear_descendants)(void);      // root: delete what descendants left behind
  void (*dump)(void);                   // root: "-dump" output
  void (*release_own_files)(void);      // root: delete own lock, warning, error file
  void (*remove_tmp_files)(int root);   // removal list, then the run directory (root)
  int (*orphaned)(void);                // not root: the parent has ended, nobody collects its files
};
void connect_exit_steps(const Exit_steps *steps);  // null disconnects

// End-of-run work of the layers above this one (the name-code table into the
// method log, the pair-wise buffers, ...): each layer adds its own step.
// clean_exit runs the steps in the order added, after release_own_files and
// before remove_tmp_files; root is 1 in the root process, 0 in any other.
// Adding a step that is already there changes nothing; remove_exit_step
// takes one out (a step not there is ignored).
void add_exit_step(void (*step)(int root));
void remove_exit_step(void (*step)(int root));

// Run by the signal handlers just before the process ends; must use only
// async-signal-safe calls. error_text is the error a fault was explained by
// (a line of its own for the error file), null for a crash or an
// interruption. Null disconnects.
void connect_signal_cleanup(void (*cleanup)(int signal, const char *error_text));

// Bus errors (SIGBUS) of the layers above: explain writes the error text for
// a fault at address into text (room bytes) and returns 1, or returns 0 when
// the address is none of theirs; async-signal-safe. An explained fault ends
// the process with status 1: "--ERROR: <text>" on standard error, the text
// in the error file, the watched children and files ended, the run folder
// removed (root). Any other bus error ends it as a crash (error_exit). Null
// disconnects.
void connect_fault_explainer(int (*explain)(const void *address, char *text, size_t room));

// The Debian package of an outside program (null when none provides it),
// for the missing-package banner. Null disconnects.
void connect_package_finder(const char *(*package_of)(const char *program));

// What the signal handlers end before the process ends on a signal (fixed
// room, async-signal-safe): process groups of children run by this process
// (SIGTERM to the group) and partly written files (removed). Entries belong
// to the process that added them; a forked child never acts on its parent's.
void watch_child_group(int pgid);
void forget_child_group(int pgid);
// Forked children, recorded until reaped: a process that ends (on a signal or
// through the exit handler) first ends its recorded children (SIGTERM, then
// SIGKILL after a grace time) and reaps them.
void watch_child(int pid);
// The signals that end a run (TERM, INT, HUP) held back on the calling
// thread: a fork waits with them until its child is watched, and worker
// threads leave them to the thread that handles them.
void hold_ending_signals(sigset_t *before);
void release_ending_signals(const sigset_t *before);
void forget_child(int pid);
void watch_partial_file(const char *path);  // kept as a copy
void forget_partial_file(const char *path);
// Files this process finished writing for a run that wait under temporary
// names for its end (kept as copies, no limit): a process that ends on TERM,
// INT or HUP removes them too, so a stopped run leaves none of its outputs.
// forget_finished_files forgets them all (they took their names or went).
void watch_finished_file(const char *path);
void forget_finished_files(void);

// In-process harnesses (fuzz targets): called by myexit in place of ending
// the process; a hook that throws resumes the harness. Null disconnects.
void connect_exit_hook(void (*hook)(int status));

extern int clean_exit_started;
extern int global_exit_signal;
extern int no_error_report;
extern int debug_lock;

// Reporting.
int fprintf_error(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int printf_exit(int code, FILE *stream, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
FILE *add_warning(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
FILE *add_information(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int evaluate_sys_call_io(const char *out_file, const char *command, const char *extra);

// Ending the process.
int myexit(int status);  // ends the process with status (runs the exit hook first)
int fatal_exit(FILE *stream, int status, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int crash(const char *message);  // prints message, logs a core-dump line, ends with status 1
int crash_if(int condition, const char *message);  // crash when condition is 0
int null_function(int, ...);  // a fatal error: the placeholder of an unset function pointer
void update_error_dir(void);

// Signal handlers and their installation (with clean_exit, once per process).
// SIGXFSZ is caught and does nothing: a write past a file-size limit fails
// (EFBIG) and its check reports it.
void error_exit(int signal);
void signal_exit(int signal);
void set_exit_and_signal_handlers(void);

// End-of-run messages; each writes to the stream and returns it.
FILE *stack_msg(FILE *stream);
FILE *warning_msg(FILE *stream);
FILE *error_msg(FILE *stream);
FILE *email_msg(FILE *stream);
FILE *proxy_msg(FILE *stream);
// The missing-package banner for the programs that the error lines name
// ("PG_NOT_INSTALLED: program"): the apt-get command of their Debian
// packages, as the connected package finder names them.
FILE *install_msg(FILE *stream, const char *errors);
void print_exit_failure_message(void);
void print_exit_success_message(void);

void clean_exit(void);
