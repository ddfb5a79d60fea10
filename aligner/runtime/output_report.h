// Output-file report and run dump. Owns the per-process list of output files
// stored for a later report (mode 3) and writes the run dump: identity,
// command line, error trace, warnings, input and output files and the
// environment (secret values masked) in a tagged text file made with mode
// 0600. Streams passed in stay the caller's.
#pragma once

#include <cstdio>

FILE *display_output_filename(FILE *stream, const char *kind, const char *format, const char *name,
                              int mode);
FILE *display_input_filename(FILE *stream, const char *kind, const char *format, const char *name,
                             int assume_present);
int dump_zorvak(const char *file, const char *nature);
int dump_error_file();
int log_function(const char *file);

// Exit step of the root process: the crash dump when the error file holds
// "COREDUMP" (unless ERRORFILE_4_ZORVAK contains "NO"), then the dump that
// the string variable "dump" asks for.
void dump_at_exit();

// The environment setting as written into a dump: the value of a name that
// suggests a secret is masked, and so is the user part of a proxy address.
// A new accounted string (vfree).
char *mask_environment_entry(const char *entry);
