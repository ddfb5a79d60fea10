// Shared by the aligner's fuzz targets: the aligner started once in a folder
// of its own, each input written to one file of the run, and the aligner's
// fatal ends (myexit) turned into an exception that fuzz_guard catches, so
// that one rejected input never ends the fuzzing run. Blocks that a reader
// held when it gave up stay allocated (the program would have ended there).
// Inputs that would start the structure script (a record made of the word
// PDB, a file in PDB layout) or a converter script (BLAST reports) are left
// out, so that every input runs in process; fuzz_use_scripts() says when
// they are wanted (ZV_FUZZ_SCRIPTS=1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Fuzz_fatal {
  int status;
};

// The targets' LLVMFuzzerInitialize (defined with fuzz_file, so that every
// target links it) calls fuzz_start.
void fuzz_start(char ***argv);
// Writes the input to the run's input file; returns its name.
const char *fuzz_file(const uint8_t *data, size_t size);
// Another file of the run (for writers), removed with the run.
const char *fuzz_out_file();
bool fuzz_use_scripts();
// True when the input is to be left out because a record made of the word PDB
// (white space aside) would fetch its structure through a script (unless
// scripts are wanted).
bool fuzz_skip_structure_input(const uint8_t *data, size_t size);
// The format name identify_seq_format gives the file ("" when it fails).
std::string fuzz_format(const char *file);
// True for formats read through an embedded script or the structure tools
// (BLAST reports and structures; Clustal, MSF and Stockholm files are read
// in process).
bool fuzz_scripted_format(const std::string &format);

template <class F>
void fuzz_guard(F f) {
  try {
    f();
  } catch (const Fuzz_fatal &) {
  }
}
