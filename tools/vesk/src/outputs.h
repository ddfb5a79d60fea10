// The files of a run of vesk or vesk_mates, written so that no half-written
// or stale file ever carries a result's name and no earlier result goes
// before the run has ended well. A file that replaces another (or takes a
// free name) is written under a hidden temporary name beside it,
// ".<name>.<host>.<pid>.tmpXXXXXX" (<name> cut to fit the longest name of
// a file), and all of them take their names
// together when the run has succeeded (commit_outputs), in one step that
// the stop signals wait for and that is undone whole when one rename fails.
// Devices and pipes are written in place. A fatal error (discard_outputs)
// or SIGTERM, SIGINT, SIGHUP or SIGPIPE removes the temporary files; the
// temporary files of killed runs of this host are removed by the next run
// that writes beside them (only the user's own, of processes gone).
// The streams belong to this module: close them with finish_output only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "outfile.h"

namespace vesk_out {

// Makes SIGTERM, SIGINT, SIGHUP and SIGPIPE remove the run's temporary
// files before the process ends with the signal, and SIGXFSZ ignored: a
// write past the file size limit fails and is reported like any failed
// write.
void install_signal_cleanup();

// The longest name of a file in `folder` (NAME_MAX when the system does not
// say); a temporary name is cut to fit it, whatever the host name.
long longest_name(const std::string &folder);

// How long an in-place output that is a pipe waits for a reader.
constexpr int kPipeWaitMs = 2000;

// Opens the output `name`, looked at as `place` (kReplace or kInPlace):
// a temporary file beside place.target, with the mode (and group) of the
// file it replaces or the umask's mode, or the name itself, opened in
// place. nullptr with errno when that cannot be done.
FILE *open_output(const std::string &name, const vesk::OutputPlace &place);

// Registers an earlier file at place.target that the run does not write
// again: it is removed when the run's outputs take their names.
void remove_at_commit(const std::string &name, const vesk::OutputPlace &place);

// Flushes and closes the stream; false when any write to it failed (the
// temporary file stays registered and is removed by discard_outputs), with
// the errno of the failure in *error when given (0 when unknown).
bool finish_output(FILE *fp, int *error = nullptr);

// The errno of the first write to an open output that failed (0: none).
int write_error(FILE *fp);

// The name of an open or finished output as the run calls it, and the file
// that holds what was written to it so far (its temporary file, or the name
// itself when written in place).
std::string output_name(FILE *fp);
std::string written_name(FILE *fp);
// The same, allocating nothing: the name of an output, and its temporary
// file (nullptr when it is written in place).
const char *name_of(FILE *fp);
const char *temporary_name(FILE *fp);

// The outputs that take a name at the commit: each name as the run calls
// it and the name its file takes (or that is removed).
struct Pending {
  std::string name, target;
};
std::vector<Pending> pending_outputs();

// Gives every finished output its name, and removes the earlier files the
// run does not write again. On failure nothing has changed: every renamed
// file is put back, *failed gets the name that could not be made, *error
// (when given) the errno of the failure, the temporary files are removed
// and false is returned.
bool commit_outputs(std::string *failed, int *error = nullptr);

// Closes the stream and removes its temporary file.
void drop_output(FILE *fp);

// Removes every temporary file of the run (fatal errors).
void discard_outputs();

}  // namespace vesk_out
