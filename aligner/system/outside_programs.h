// Outside programs as Debian installs them, and the bounds of every outside
// child: the names Debian gives programs that the method table and the fast
// aligner know by an older name (dialign-t is dialign-tx, clustalw2 is
// clustalw, ...), the Debian package that provides a program, the one thread
// an outside child gets and the time it may run (OUTSIDE_TIME_LIMIT_4_ZORVAK,
// seconds, default one hour, 0 for none).
// It also tells Debian's legacy BLAST wrappers apart and words the message
// of an outside program that failed.
// Ownership: every returned text is a constant of the table, never freed.
#pragma once

#include <string>
#include <vector>

// Debian's name for a program that Debian installs under another name, null
// when the name is not one of them.
const char *program2debian_name(const char *program);
// The Debian package that installs the program (either name), null when no
// package does.
const char *program2debian_package(const char *program);

// The program of row i of the table (null past its end): the programs that
// the aligner runs under a name of its own, Debian's variants among them.
const char *outside_program_row(int i);

// Whether the file at path is one of Debian's legacy BLAST wrappers (package
// ncbi-blast+-legacy: a script that hands the old options to legacy_blast,
// which runs BLAST+ and cannot express every old search).
bool is_legacy_blast_wrapper(const char *path);

// What ran and what it printed, for the message of an outside program that
// failed: the command (quoted words), how it ended (exit status or signal,
// as wait_program gives it) and the last lines of its standard error kept in
// err_file (null or empty: "it printed nothing").
std::string outside_failure_text(const std::string &path, const std::vector<std::string> &args, int status,
                                 const char *err_file);

// The time limit in seconds (0: none); a value that is not a number of
// seconds ends the run with a message naming the variable.
int outside_time_limit();
// Called in a forked child before it starts an outside program: the program
// runs with one thread (OMP_NUM_THREADS=1).
void limit_outside_threads();
// Waits for the outside child pid as waitpid(pid, status, 0) does (through
// the process table when table is set). Past the time limit the child's
// process group (or the child alone when it leads none) is ended, with a
// warning naming what (a program or command); the status then tells the
// signal. Returns the pid, or -1.
int wait_outside_child(int pid, int *status, bool table, const char *what);
// The outside programs that this run (its forked children included) ended
// past the time limit, as "name (N seconds)" joined by ", "; null when
// none. A new accounted string (vfree).
char *outside_programs_ended();
