#pragma once
// Method log of the run and its end-of-run step: with the run variable
// "method_log" set (not "no"), every method command and output (a file, an
// alignment in FASTA form or a library) is appended to that file, which the
// first call opens once for the run (as every output) and starts with
// "# CONC_MSF_FORMAT_01". A call with nothing to log only starts the log: a
// process calls it before forking the children whose jobs log, so that they
// write through the same open file. Each call's record is written whole
// under a lock of the log file (a command and the file given with it stay
// together) and flushed; a write that fails ends the run naming the log.
// Returns 1 when a log is set, else 0.
struct Alignment;
struct Constraint_list;
int add_method_output2method_log(const char *log_file, const char *command, Alignment *A, Constraint_list *CL,
                                 const char *file);
// 1 when the run keeps a method log, else 0.
int method_log_on(void);
// Adds the end-of-run step of the root process that writes the name-code
// table (decode_name mode 3) and appends it to the method log (once).
void connect_method_log_exit_step(void);
