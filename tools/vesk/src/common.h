// Routines every stage uses: fatal errors, checked allocation (counted in the
// record's allmem), the checked opens of written files, result files and the
// information file, read names, the quality region of every read and the
// rebuild of the B overlap lists.
// A block from ckalloc belongs to whoever holds the pointer: the record frees
// what it holds (assembly.h), a stage frees its scratch with std::free.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "assembly.h"

namespace vesk {

// fatal, fatalf: the message (fatalf: fmt filled with arg) and a line end on
// standard error, then the run ends with status 1; the lines written to the
// information file given to keep_info_for_failure (nullptr: none) follow
// ("Lines of <name>, which the failed run does not keep:"), as the failed
// run does not keep that file.
[[noreturn]] void fatal(const char *msg);
[[noreturn]] void fatalf(const char *fmt, const char *arg);
void keep_info_for_failure(FILE *infop);
// Opens /dev/null (read only) at each of the descriptors 0-2 that is
// closed, before the run opens anything: no file of the run lands there,
// and a write to standard output or error fails as it would have.
void make_standard_descriptors_safe();
// Every file a run writes is looked at before the run writes anything
// (outfile.h) and ends the run when it may not be written there: "Cannot
// open %s: its name is longer than <n> bytes, the longest name of a file
// there.", "Cannot open %s: it is a symbolic link of another user (<user
// name or uid>).",
// "... it leads through <link>, a symbolic link of another user (<user>).",
// "... it is a file (a pipe, a socket, a device) of another user (<user>).",
// "... it leads to <file>, a file of another user (<user>).", "... it is a
// folder.", "... it is a socket.", "... no process reads from the pipe.",
// and "Cannot open %s: <the text of errno>." when it cannot be opened
// otherwise.
// open_output opens one file (under a temporary name, or in place;
// outputs.h). open_outputs opens every file of a vesk run on reads file R
// into a.results.files, the information file into a.log.infop; the
// results file only with a constraint file (without one, an earlier
// results file of the user is removed at the commit). take_output hands a
// stage its file (opened then, when open_outputs did not).
FILE *open_output(const std::string &name);
void open_outputs(Assembly &a, const char *R);
FILE *take_output(Assembly &a, const char *R, OutputFile file);
// An input file by name and identity. refuse_outputs_on_inputs ends the run
// when an output would be one of the inputs (the same name, a link or a
// hard link to it): "Cannot open <input>: it is [the same file as <output>,
// ]an output file of this run."
struct InputIdentity {
  std::string name;
  dev_t dev;
  ino_t ino;
};
void refuse_outputs_on_inputs(const std::vector<InputIdentity> &inputs, const std::vector<std::string> &outputs);
// Opens an input file of the run: "Cannot open %s: <the text of errno>."
// when it cannot be opened, "Cannot open %s: not a regular file." for a
// folder, a device or a pipe.
FILE *ckopen_input(const char *name);
// The inputs a vesk run finds by name beside the reads file R (R followed
// by the suffix). open_side_input opens one (nullptr when there is none)
// when it, and a link at its name, belongs to the user or to the owner of
// R, with the owner's name in *owner; else the run ends before any file is
// made: "Cannot open <name>: it is a file (a symbolic link) of another user
// (<user>), found beside R by its name. ..." (no option names these files).
struct SideInput {
  const char *suffix;  // ".qual", ".con"
  const char *what;    // "file of quality values", ...
};
extern const SideInput kSideInputs[2];
FILE *open_side_input(const char *reads, const SideInput &side, std::string *owner);
// The name of the user uid, or its number when it has none.
std::string user_name(uid_t uid);
// The reads file's faults that a cut or a damaged file shows: it ends in
// the header of its last read ("The file of reads %s ends in the header of
// its last read (line %d): it may be cut short."), a NUL byte in a header
// ("Line %d of %s holds byte 0x00 in a read's header.").
[[noreturn]] void reads_end_in_header(const char *fname, int64_t line);
[[noreturn]] void nul_in_header(const char *fname, int64_t line);
// close_output closes a file of the run, checking every write
// (cannot_write); commit_outputs gives all of them their names at the end
// of a successful run, each name looked at again first. fatal removes the
// temporary files (outputs.h).
void close_output(FILE *fp);
void commit_outputs();
// cannot_write ends the run with "Cannot write <name>: <the text of errno
// error>." ("Cannot write <name>." when error is 0); check_stream does when
// a write to the stream failed.
[[noreturn]] void cannot_write(const std::string &name, int error);
// cannot_read: "Cannot read <name>: <the text of errno error>."
[[noreturn]] void cannot_read(const std::string &name, int error);
void check_stream(FILE *fp, const std::string &name);
// The information file: check_info fails the run when a write to it failed,
// close_info closes it with the same check.
void check_info(Assembly &a);
void close_info(Assembly &a);
// ckalloc: a zeroed block counted in allmem, or the end of the run when
// memory runs out (ran_out_of_memory, which also ends the run when any other
// allocation fails).
[[noreturn]] void ran_out_of_memory(Assembly &a);
void *ckalloc(Assembly &a, int64_t size);
template <class T> T *ckalloc_n(Assembly &a, int64_t n) {
  return static_cast<T *>(ckalloc(a, n * static_cast<int64_t>(sizeof(T))));
}

char complement(char c);
// The quality weights for the difference cutoff (fatal when it is not 0..99).
void MAKE(Assembly &a);

// Copyname: the read's name (its header up to the first blank after a
// non-blank, at most n characters) into dst; Copynameorient adds "+" for
// orientation 1 or "-" for 0.
void Copyname(const Assembly &a, char *dst, int read, int n);
void Copynameorient(const Assembly &a, char *dst, int read, int orient, int n);
std::string assembly_name(const Assembly &a, int read);
std::string log_name(const Assembly &a, int read);  // Copyname with at most 50 characters
std::string read_key(const Assembly &a, int read);
// CalClipWithQual: each read's quality region, the stretch of greatest sum
// of quality - qcut (with nflag, a base other than A, C, G, T scores minus its
// quality), as left..right; without one, left = len + 1 and right = 0.
void CalClipWithQual(const Assembly &a, int32_t *left, int32_t *right, int qcut, int nflag);
// MakeOverlapList2: rebuilds every read's blist from the alists.
void MakeOverlapList2(Assembly &a);

}  // namespace vesk
