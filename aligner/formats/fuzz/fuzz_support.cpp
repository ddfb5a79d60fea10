/*
 * Starts the aligner once for a fuzzing run, stores each input in one reused file, and turns fatal
 * ends into exceptions that fuzz_guard catches. fuzz_start must come first, because it sets both
 * file names and connects the hook that throws; libFuzzer sees to this by calling
 * LLVMFuzzerInitialize before the first input. The remaining functions decide which inputs or
 * formats would need outside scripts.
 */
#include "fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/format_identify.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "base/memory.h"
#include "system/tmp_files.h"

namespace {

std::string input_file, output_file;

void throw_fatal(int status) { throw Fuzz_fatal{status}; }

}  // namespace

void fuzz_start(char ***argv) {
  // the fuzzer's own handlers stay in place of the aligner's
  const int signals[] = {SIGABRT, SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTERM, SIGINT, SIGHUP};
  struct sigaction kept[sizeof signals / sizeof signals[0]];
  // A null new action only reads the current handler, which is put back once initialisation is
  // over.
  for (size_t i = 0; i < sizeof signals / sizeof signals[0]; i++) sigaction(signals[i], nullptr, &kept[i]);
  int argc = 1;
  free_char(standard_initialisation(*argv, &argc), -1);
  for (size_t i = 0; i < sizeof signals / sizeof signals[0]; i++) sigaction(signals[i], &kept[i], nullptr);
  input_file = vtmpnam(nullptr);
  output_file = vtmpnam(nullptr);
  connect_exit_hook(throw_fatal);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
  fuzz_start(argv);
  return 0;
}

const char *fuzz_file(const uint8_t *data, size_t size) {
  // Opening with "wb" empties the file, so a short input keeps no tail of a longer one before it.
  FILE *fp = fopen(input_file.c_str(), "wb");
  if (!fp) abort();
  if (size && fwrite(data, 1, size, fp) != size) abort();
  if (fclose(fp) != 0) abort();
  return input_file.c_str();
}

const char *fuzz_out_file() { return output_file.c_str(); }

bool fuzz_use_scripts() {
  const char *v = getenv("ZV_FUZZ_SCRIPTS");
  return v && strcmp(v, "1") == 0;
}

bool fuzz_skip_structure_input(const uint8_t *data, size_t size) {
  if (fuzz_use_scripts()) return false;
  // residues are read without their white space: "P D B" is the word PDB too
  std::string text;
  for (size_t i = 0; i < size; i++)
    if (!isspace(data[i])) text += static_cast<char>(data[i]);
  // The whole input is searched, not record by record, so letters split over lines ("P D", then
  // "B") also count.
  return text.find("PDB") != std::string::npos;
}

std::string fuzz_format(const char *file) {
  std::string format;
  fuzz_guard([&] {
    char *f = identify_seq_format(file);
    // If identification throws before this assignment, fuzz_guard swallows it and the name stays
    // empty.
    format = f ? f : "";
    vfree(f);
  });
  return format;
}

bool fuzz_scripted_format(const std::string &format) {
  for (const char *word : {"blast", "pdb", "struc"})
    if (format.find(word) != std::string::npos) return true;
  return false;
}
