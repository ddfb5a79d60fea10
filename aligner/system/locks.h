// Lock files and the process table. Every process of a run owns three files
// in the lock directory: its lock file (first line: parent pid and tag, then
// one line per child pid), its error file and its warning file. The process
// table records the children this process forked, keyed by pid (no cap).
// Ownership: lock(..., LREAD) and lock2name return new accounted strings
// (vfree); every other result is a marker owned here. The tables are per
// process; a forked child starts with a copy.
#pragma once

#include <unordered_map>

#include "base/errors.h"

enum { LLOCK = 53, LERROR = ZV_ERROR_FILE, LWARNING = ZV_WARNING_FILE };
enum { LAPPEND = 56, LWRITE = 57, LCHECK = 58, LREAD = 59, LRELEASE = 60 };

// pid -> visit count (or a kill mark for kill_child_list).
typedef std::unordered_map<int, int> Pid_marks;

char *lock(int pid, int kind, int action, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
char *lock2name(int pid, int kind);
int shift_lock(int from_pid, int to_pid, int from_kind, int to_kind, int action);
int release_all_locks(int pid);
int has_error_lock();
int has_warning_lock();
int is_shellpid(int pid);

// Process table.
int set_pid(int pid);
void declare_pidtable();
int assert_pid(int pid);
int pid_is_active(int pid);  // 1 while the pid is recorded as a live child
// waitpid that first hands back a status kept by keep_one_child_status.
int vwaitpid(int pid, int *status, int options);
// Waits for any child and keeps its status for a later vwaitpid (a zombie
// holds a process slot, its waiter is elsewhere); -1 when there is none.
int keep_one_child_status();

// Tree walks over the lock files. get_child_list marks the pid and every
// process listed below it (a pid listed twice is walked once; a pid met again
// on its own path is a cycle: the files of the marked processes are deleted
// and later walks do nothing); it returns 0.
int get_child_list(int pid, Pid_marks &visits);
int kill_child_pid(int pid);
// Deletes the lock, error and warning files of pid and of every process
// listed below it, unread: a tree of processes that this one ended and whose
// reports are not wanted. Returns 1.
int discard_child_tree(int pid);
int kill_child_pid_pld();
int kill_child_list(Pid_marks &marks);

// Start-up: writes the own lock file (parent pid), registers under a parent
// shell, and connects the message files, the exit steps and the signal
// clean-up of this module. Called once per start-up.
void register_in_lock_tree();
