// Child processes and shell commands: the fork with retries (a child that
// ends meanwhile frees its slot; its status waits for its waiter), the waits that
// collect a child's error and warning files under a failure policy, the shell
// runner safe_system (markers and SCRATCH_FILE are read outside quotes only;
// each command leads its own process group, ended with a run that ends on a
// signal), the argument-vector runner my_system_cl, the command rewriter
// my_system (embedded scripts and installed programs in place of program
// words) and the installation check. A command or program of my_system_cl
// that fails without leaving an error file is recorded with the UNSPECIFIED
// lines and a line that names it and how it ended (exit status or signal).
// Ownership: pg2path and shell_quote return new accounted strings (vfree).
// The table of program words lives for the process; a forked child inherits it.
#pragma once

#include <cstdio>
#include <string>

enum { IGNORE_FAILURE = '?', RETURN_ON_FAILURE = '=', EXIT_ON_FAILURE = '>' };

int vvfork(const char *tag);
int vwait(int *status);
int vwait_npid(int running, int max, int min);
int check_process(const char *command, int pid, int failed, int policy);

int safe_system(const char *command);
int my_system(const char *command);
// Runs argv[0] (an embedded script, written out on the way, or a program on
// the search path) with the other words as its arguments, no shell between;
// a word containing "unpack_" writes out scripts as unpack_all_perl_script.
int my_system_cl(int argc, char **argv);
int printf_system(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int printf_system_direct(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int printf_system_direct_check(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// One word for /bin/sh: the text between single quotes ("'" written as
// '\''). Every file name or value taken from input that goes into a shell
// command line passes through it.
char *shell_quote(const char *word);
// The same as a std::string.
std::string shell_quote_text(const char *word);
// A word of a command as a user types it in a shell: quoted (as
// shell_quote_text) only where the shell would read it otherwise.
std::string typed_word(const std::string &word);

int check_program_is_installed(const char *program, const char *path, const char *path_variable,
                               const char *address, int mode);
int pg_is_installed(const char *program);
// Program to path: the full path of an installed program (under its own or
// its Debian name), or null; for the aligner itself ("zorvak") the running
// program (running_executable).
char *pg2path(const char *program);
// The running program's own file (/proc/self/exe): one name, blanks and
// all, never split and never looked up on the search path; "zorvak" as the
// search path finds it only when the system cannot tell.
std::string running_executable();

// A formatted write that forked processes take turns at (a lock file);
// fprintf_fork2 writes the same without the lock.
int fprintf_fork(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int fprintf_fork2(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The driver's configuration check before a missing program is reported.
int check_configuration4program();
