// File access: opening files by name (special names, the shared null
// stream, "~", the cache prefix, web addresses), existence tests, whole-file
// readers, copies, removal, file properties, the cache prefix and downloads.
// Ownership: file2string, file2lines and file2list return new accounted
// blocks (vfree, free_char; file2list: free each entry with free_char, then
// vfree the list). Names returned by check_file_exists, check_url_exists,
// ls_l, get_cache_dir, prepare_cache and get_stdin_copy are owned here and
// overwritten or kept as each routine says; never freed by the caller.
// Streams from vfopen are closed with vfclose (close_output_stream).
#pragma once

#include <cstdio>
#include <string>

// The stream handed out for every "no file" name; never closed.
FILE *get_null_stream();
// Name of the per-process copy of the standard input (made at first use).
const char *get_stdin_copy();
// 1 when name is that copy (never makes it).
int is_stdin_copy(const char *name);

// Opening for writing ("w") or appending ("a") writes under a temporary
// name beside the file (a hidden "." name ".zvpart." host "." pid "."
// random name; appending starts from a copy of the file), which replaces
// the file only when complete: a run that fails or ends on a signal leaves
// the file as it was. The file that is replaced is the name, or where the
// user's own links from it lead (the links stay). The new file takes the
// earlier file's permissions, else the umask's. Outside a run a complete
// stream takes the file's place when close_output_stream closes it; within
// a run (begin_run_outputs) it keeps its temporary name until the run ends.
// Files of the run's temporary folder, special names, FIFOs, devices and
// the process's own descriptors (/dev/stdout) are written in place.
// Reading or appending a name that the run finished reaches the file the
// run wrote (written_file_name). Every name opened for writing or
// appending follows the rule of output_open.h (another user's link or
// file, a folder or a socket at the name ends the run before anything is
// written). The first output opened in a folder removes the temporary
// files that killed runs of this user on this machine left there.
FILE *vfopen(const char *name, const char *mode);
// As vfopen, but null instead of ending the run when the name cannot be opened.
FILE *vfopen_or_null(const char *name, const char *mode);
// Reports a write to name that failed ("CANNOT WRITE <name>", also in the
// error file) and ends the run with status 1; the run's partial files go.
void write_failure_exit(const char *name);
// Flushes, checks and closes a stream of vfopen (stdout: flushed and checked,
// left open). A failed write ends the run with "CANNOT WRITE <name>" and
// leaves no partial file. Returns null (stdout: stdout).
FILE *close_output_stream(FILE *fp);
// The outputs of a run replace the earlier files together, when it ends
// well. From begin_run_outputs on, the files that this process finishes
// keep their temporary names; end_run_outputs(1) gives them all their names
// in one step, with the ending signals (TERM, INT, HUP) held, and
// end_run_outputs(0) removes them. A run stopped by one of those signals, or
// ended with another status than 0, removes them too: every earlier file of
// those names stays as it was. The exit handler's own files (the error
// dump) and those of forked children take their names when closed. A name
// that takes no name before the end (the rename fails) ends the run with
// "CANNOT WRITE <name>".
void begin_run_outputs();
void end_run_outputs(int ended_well);
// The file that holds what this run wrote under name: the temporary file of
// an output it finished and has not yet put in place, else the name ("~"
// expanded). vfopen for reading or appending, the existence tests and the
// whole-file readers of this module go through it.
std::string written_file_name(const char *name);

int file_exists(const char *directory, const char *name);
// What an existing name is when it is no file that can be read as an input
// (neither a regular file nor a pipe): "a directory", "a character device",
// "a block device" or "a socket"; "" for an input file, a special name or a
// name that does not exist. For the messages that refuse it.
std::string not_a_file_kind(const char *name);
char *check_file_exists(const char *name);
int filename_is_special(const char *name);
// 1 for the names that vfopen opens as the null stream ("no", "NULL",
// "/dev/null" ...): nothing written under them can be read back.
int is_no_file_name(const char *name);
// 1 when the file exists and can be read (special names such as "stdin"
// count): content tests use it so that an unreadable file is simply not of
// their format instead of ending the run in vfopen.
int can_read_file(const char *name);
// Outputs never replace inputs: the first of the n input names (null
// entries skipped) that names the same existing regular file as output
// (the same file under another path or through a link included), or null.
// Special names ("stdout", "no" ...) name no file.
const char *input_named_by(const char *output, const char *const *inputs, int n);
// Ends the run (status 1), before anything is written, when output names
// one of the inputs: "<option> would write <output> over the input file
// <input>".
void refuse_output_over_input(const char *option, const char *output, const char *const *inputs, int n);
// The run's input files (null entries skipped; n = 0 forgets them), set by
// each run before it writes: vfopen refuses to open one of them for writing
// or appending ("the output would write ..."), and the writers of several
// files check all their names first (refuse_output_over_run_input).
void set_run_inputs(const char *const *inputs, int n);
void refuse_output_over_run_input(const char *option, const char *output);
// 1 when the two output names reach one file: the same existing file, or
// the same path once "~" is expanded and the folders resolved. Special
// names ("stdout", "no" ...) reach no file.
int same_output_file(const char *a, const char *b);
// Ends the run when the output name ("~" expanded; special names pass) is
// or leads through another user's symbolic link (refuse_foreign_link):
// the checks of a run's outputs before anything is written.
void refuse_foreign_output_link(const char *name);
// The check of an output name before anything is written: ends the run
// when the rule of output_open.h refuses what stands at the name (another
// user's link or file of any kind, a folder, a socket), when a file of the
// name cannot be made beside it (its folder is missing or closed) or an
// existing one cannot be written ("CANNOT WRITE <name>" and the system's
// reason). Special names pass. The name is one file: an output whose name
// is a prefix of several files is not checked so.
void refuse_unwritable_output(const char *name);
// 1 when writing name reaches something written where it stands (a FIFO, a
// device, a descriptor of the process such as /dev/stdout): what is
// written there cannot be read back. 0 for plain files, missing names and
// special names.
int written_in_place(const char *name);
// The name as every reader and check reaches the file: "~" alone or at the
// start as "~/" is the home folder (the shell does not expand "-in=~/x").
std::string expanded_file_name(const char *name);

char *file2string(const char *name);
char **file2lines(const char *name);
char ***file2list(const char *name, const char *separators);

int string2file(const char *name, const char *mode, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int printf_file(const char *name, const char *mode, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int fcputenv(const char *name, const char *mode, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int echo(const char *text, const char *name);
FILE *display_file_content(FILE *fp, const char *name);
int file_cat(const char *from, const char *to);
int util_copy(const char *from, const char *to);
int util_rename(const char *from, const char *to);
int delete_file(const char *name);

int vremove(const char *name);
int vremove2(const char *pattern);

char *ls_l(const char *directory, const char *name);
int isexec(const char *name);
long hash_file(const char *name);

char *prepare_cache(const char *mode);
char *get_cache_dir();
int update_cache();
int ignore_cache();

// Downloads run wget or curl directly (argument vector, no shell).
int url2file(const char *address, const char *file);
int wget(const char *address, const char *file);
int curl(const char *address, const char *file);
char *check_url_exists(const char *address);
int simple_check_internet_connection(const char *address);
int check_internet_connection(int must_work);
int check_for_update(const char *address);
