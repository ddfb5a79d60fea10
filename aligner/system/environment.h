// Environment settings, per-user directories and the start-up of a run.
// Owns: the once-flag of the start-up, the directory answers (computed once
// per process; the getters own the returned strings), the system word, the
// processor count and the run temporary directory, which only the root
// process creates and removes (remove_run_tmp_dir, called at exit).
// Shared machines: a per-user folder, a folder put on PATH or a settings file
// is used only when no other user owns it or may write in it, nor rename or
// replace it or any folder above it: each folder from "/" down, on the way
// as given and on its real path, belongs to this user or root and no one
// else may write in it unless it is sticky, and each link on the way is this
// user's or root's. A per-user folder that fails falls back, with a
// warning, to the private folder "zorvak.home.<uid>" in the temporary folder
// (chosen once per process; when another user holds that name, a private
// "zorvak.home.<uid>.XXXXXX" there), and the run directory gets a fresh
// private name when another user took the usual ones. Without a usable home
// (HOME_4_ZORVAK, HOME, TMP, TEMP) the run stops. Relative names of the home
// and of the folders are taken from the working folder at start.
// Strings returned by the getters and by get_email_from_env/get_proxy_from_env
// are never freed by the caller. break_list and break_list_keeping_values
// return a new accounted argument vector (free_char).
#pragma once
#include <string>

// Standard input, output and error that the process was started without
// are held by /dev/null, opened so that reading or writing them still fails
// (a result meant for standard output then fails the run): nothing the
// program opens lands on them. The first call of every program entry.
void make_standard_descriptors_safe();
char **standard_initialisation(char **argv, int *argc);
// Options whose value the start-up keeps whole when it splits the command
// line (a null-terminated list that the caller keeps; null: none), as
// break_list_keeping_values. Set before standard_initialisation.
void set_whole_value_options(const char *const *names);

char *get_home_4_zorvak();
char *get_dir_4_zorvak();
char *get_plugins_4_zorvak();
char *get_methods_4_zorvak();
char *get_mzorvak_4_zorvak();
char *get_cache_4_zorvak();
char *get_tmp_4_zorvak();
char *get_lockdir_4_zorvak();
char *get_plugins_4_zorvak_old(const char *path);
int set_unique_dir_4_zorvak(const char *path);
char *get_os();

// Removes the run temporary directory: only in the root process that made
// it, only that very directory, never through a symbolic link.
int remove_run_tmp_dir();

// The path with a "~" that stands alone or starts it as "~/" replaced by
// the home directory; any other "~" stays. A new accounted string (vfree).
char *home_substitute(const char *path);

int my_mkdir(const char *path);
int my_rmdir(const char *path);

// Sets each NAME=value line of file in the environment.
int file_putenv(const char *file);
// "DUMP" writes the whole environment to file (a temporary one when null),
// "RESTAURE" sets it back from there.
int bachup_env(const char *action, const char *file);
// Value of a variable; an unset one ends the run unless mode is 2.
char *get_env_variable(const char *name, int mode);
// 1 when the variable is set, else ends the run with message.
int check_environement_variable_is_set(const char *name, const char *message, int mode);
// Sets a variable from a printf-made "NAME=value" text (kept for later calls
// and for children).
int cputenv(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A variable's value as an integer: 0 when unset or not a number.
int atoigetenv(const char *name);
// 1 when the variable names an existing folder.
int check_dir_getenv(const char *name);
// Puts an absolute existing folder that no other user can change (see
// above) in front of PATH; 1 when it did.
int cputenv4path(const char *dir);
// Sets the variables a command line gives with -setenv, -plugins, -email
// and -proxy; returns the number of -setenv pairs.
int string_putenv(const char *command_line);

char *get_email_from_env();
char *get_proxy_from_env();
char *get_proxy();
int set_proxy(const char *proxy);
int set_email(const char *email);

// The number of worker processes: "-n_core" (the variable n_core), else
// NUMBER_OF_PROCESSORS_4_ZORVAK, else NUMBER_OF_PROCESSORS, else the
// system's count; never more than usable_cores() (with a warning when a
// setting asks for more). Computed once per process.
int get_nproc();
// From now on get_nproc() returns n: a forked child that shares the cores
// with its siblings. Call it before any worker thread runs.
void set_nproc(int n);
int getNumCores();
// The processors this process may run on (its CPU affinity).
int usable_cores();
// The machine's physical memory in bytes; 0 when the system does not say.
double physical_memory_bytes();
// A bound on the memory of a run and the words that name what sets it
// ("available on this machine", "left under the memory limit of this run's
// control group (<file>)", ...); bytes 0 when nothing says.
struct Memory_bound {
  double bytes;
  std::string what;
};
// whole: the most a run may hold (the physical memory, the limit of the run's
// control group or of one above it, RLIMIT_AS); else what new allocations
// may take now (MemAvailable, else the physical memory; the control groups'
// limits less their usage; RLIMIT_AS less the address space in use). The
// lowest wins.
Memory_bound memory_bound(bool whole);
// The control group part of memory_bound, read from self_cgroup (laid out as
// /proc/self/cgroup: v2 "0::/path", v1 "N:memory:/path") under cgroup_root
// (laid out as /sys/fs/cgroup: v2 memory.max and memory.current, v1
// memory/<path>/memory.limit_in_bytes and memory.usage_in_bytes); bytes -1
// when no group sets a limit.
Memory_bound control_group_memory(bool whole, const std::string &self_cgroup, const std::string &cgroup_root);
// memory_bound(false).bytes.
double available_memory_bytes();
// A memory size as the messages write it: "%.0f MB" below a gigabyte,
// else "%.1f GB".
std::string memory_amount(double bytes);

// The words of the arguments split at the separators; the first argument
// (the program's own name, which may hold blanks), an argument that begins
// with "[" and every argument after one holding "-other_pg" stay whole.
char **break_list(char **argv, int *argc, const char *separators);
// break_list, except that the value of an option named in whole_values (a
// list ending in null) stays one word, as given: the argument after the
// option word, or the text after the first "=" of "-option=value". File
// names may hold blanks, commas, semicolons and "=".
char **break_list_keeping_values(char **argv, int *argc, const char *separators, const char *const *whole_values);
