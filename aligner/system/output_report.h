// Output-file report, full log and run dump. Owns the per-process list of
// output files stored for a later report (mode 3), the copy of the run's log
// that "-full_log" asks for (a temporary file), and writes the run dump: identity,
// command line, error trace, warnings, input and output files and the
// environment (secret values masked) in a tagged text file (the crash dump
// with mode 0600, the asked one as every output). Streams passed in stay the
// caller's.
#pragma once

#include <cstdio>

FILE *display_output_filename(FILE *stream, const char *kind, const char *format, const char *name,
                              int mode);
FILE *display_input_filename(FILE *stream, const char *kind, const char *format, const char *name,
                             int assume_present);
int dump_zorvak(const char *file, const char *nature);
int dump_error_file();
// The full log of a run. keep_full_log returns a stream to use in place of
// log: it writes through to log and keeps a copy of everything in a
// temporary file of the process; vfclose on it closes log as vfclose would
// and ends the copy. full_log_base gives the stream a kept log writes
// through to (any other stream: itself). log_function writes the copy kept
// so far to file and says so on the standard error; without a kept log it
// does nothing. It returns 1.
FILE *keep_full_log(FILE *log);
FILE *full_log_base(FILE *stream);
int log_function(const char *file);

// Exit step of the root process: the crash dump when the error file holds
// "COREDUMP" (unless ERRORFILE_4_ZORVAK contains "NO"), then, when the run
// ends well, the dump that the string variable "dump" asks for.
void dump_at_exit();
// The dump that "dump" asks for, once, unless the run failed: a run that
// ends well writes it before its outputs replace the earlier files. A dump
// that cannot be written ends the run with status 1 ("CANNOT WRITE <file>"),
// the earlier files kept.
void write_run_dump();

// The environment setting as written into a dump: the value of a name that
// suggests a secret is masked, and so is the user part of a proxy address.
// A new accounted string (vfree).
char *mask_environment_entry(const char *entry);
