// Result files of vesk and vesk_mates, written so that no half-written or
// stale file ever carries a result's name: each one is written under a
// temporary name in its own folder and all of them take their final names
// together when the run has succeeded (commit_outputs). A fatal error
// (discard_outputs) or SIGTERM, SIGINT or SIGHUP removes the temporary files,
// and the files a commit had already renamed when the signal came.
// The streams belong to this module: close them with finish_output only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vesk_out {

// Makes SIGTERM, SIGINT and SIGHUP remove the run's files before the
// process ends with the signal, and SIGXFSZ ignored: a write past the file
// size limit fails and is reported like any failed write.
void install_signal_cleanup();

// Opens a temporary file beside `name` for writing; nullptr when it cannot be
// made (the folder is missing or not writable).
FILE *open_output(const std::string &name);

// Flushes and closes the stream; false when any write to it failed (the
// temporary file stays registered and is removed by discard_outputs), with
// the errno of the failure in *error when given (0 when unknown).
bool finish_output(FILE *fp, int *error = nullptr);

// The final name of an open or finished output.
std::string output_name(FILE *fp);

// The final names of the outputs not yet renamed to them.
std::vector<std::string> pending_names();

// Renames every finished output to its final name. On failure the files this
// commit renamed are removed again, *failed gets the name that could not be
// made, *error (when given) the errno of the failure, and false is returned.
bool commit_outputs(std::string *failed, int *error = nullptr);

// Removes every temporary file of the run (fatal errors).
void discard_outputs();

}  // namespace vesk_out
