// Every -dp_mode, -msa_mode and -distance_matrix_mode word on a bundled set:
// a run either ends with status 0 and rows that ungap to the input
// sequences, or with another status and a message; never with a signal, a
// crash report or a sanitizer report.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// name -> residues (upper case, no gap) of a FASTA text; '#' lines (the
// record separators of concatenated alignments) are skipped.
std::map<std::string, std::string> residues_by_name(const std::string &text) {
  std::map<std::string, std::string> rows;
  std::istringstream in(text);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '>') {
      name = line.substr(1, line.find_first_of(" \t") - 1);
      rows[name];
      continue;
    }
    for (char c : line)
      if (isalpha((unsigned char)c)) rows[name] += (char)toupper((unsigned char)c);
  }
  return rows;
}

// The library of a set, computed once per test program: every run of a
// word reads it instead of computing its own.
std::string library_of(const std::string &input) {
  static Sandbox box;
  static std::map<std::string, std::string> made;
  std::string &lib = made[input];
  if (lib.empty()) {
    lib = box.path(std::to_string(made.size()) + ".zv_lib");
    const Zorvak_run run =
        box.run({input, "-method", "fast_pair", "-n_core", "1", "-lib_only", "1", "-out_lib", lib, "-quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  return lib;
}

// Runs each word of option on the set and checks the outcome. A word whose
// run must write a library instead of an alignment gets its own check.
void sweep(const std::string &option, const std::vector<std::string> &words, const std::string &set = "ten.fa") {
  const std::string input = DATA + "/" + set;
  std::string text;
  {
    std::ifstream f(input);
    std::stringstream s;
    s << f.rdbuf();
    text = s.str();
  }
  const std::map<std::string, std::string> want = residues_by_name(text);
  for (const std::string &word : words) {
    SCOPED_TRACE(option + " " + word);
    Sandbox box;
    const std::string out = box.path("out.fa"), lib = box.path("out.lib");
    const Zorvak_run run = box.run({input, option, word, "-lib", library_of(input), "-n_core", "1", "-output",
                                    "fasta_aln", "-outfile", out, "-out_lib", lib, "-quiet"});
    for (const char *report : {"COREDUMP", "AddressSanitizer", "LeakSanitizer", "runtime error:"})
      EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    ASSERT_NE(run.status, 128) << "ended by a signal\n" << run.err;
    if (run.status != 0) {
      EXPECT_NE(run.err.find_first_not_of(" \n\t"), std::string::npos) << "no message";
      continue;
    }
    if (word == "full_sorted_aln") {  // the chain of alignments is kept as a library
      const std::string l = read_file(lib);
      EXPECT_EQ(l.compare(0, 19, "! ZV_LIB_FORMAT_01\n"), 0) << l;
      for (const auto &w : want) EXPECT_NE(l.find("\n" + w.first + " "), std::string::npos) << w.first;
      continue;
    }
    const std::map<std::string, std::string> got = residues_by_name(read_file(out));
    EXPECT_EQ(got, want) << run.err;
  }
}

TEST(ModeWords, DpModesOfFullDynamicProgramming) {
  sweep("-dp_mode", {"gotoh_pair_wise", "gotoh_pair_wise_lgp", "biphasic_pair_wise", "myers_miller_pair_wise",
                     "test_pair_wise"});
}

TEST(ModeWords, DpModesOfDiagonalsAndTheDefault) {
  sweep("-dp_mode", {"fasta_pair_wise", "cfasta_pair_wise", "very_fast_pair_wise", "ssec_pair_wise", "default"});
}

TEST(ModeWords, DpModesOfHiddenMarkovModelsAndTheLibrary) {
  sweep("-dp_mode", {"viterbi_pair_wise", "viterbiL_pair_wise", "viterbiD_pair_wise", "glocal_pair_wise",
                     "linked_pair_wise", "razurodir_pair_wise", "linked_pair_wise_collapse"});
}

// Engines that cannot merge two groups of a progressive alignment: local
// and two-sequence engines, then those that only score or fill a library.
TEST(ModeWords, DpModesOfLocalAndTwoSequenceEngines) {
  sweep("-dp_mode", {"fasta_cdna_pair_wise", "cfasta_cdna_pair_wise", "gorbel_pair_wise", "gotoh_pair_wise_sw",
                     "cfasta_sw_pair_wise", "gotoh_pair_wise_lalign", "sim_pair_wise_lalign", "domain_pair_wise"});
}

TEST(ModeWords, DpModesThatScoreOrFillTheLibrary) {
  sweep("-dp_mode", {"idscore_pair_wise", "proba_pair_wise", "subop1_pair_wise", "subop2_pair_wise",
                     "ktup_pair_wise", "precomputed_pair_wise", "seq_viterbi_pair_wise"});
}

// The engines that run an outside program at every merge, on three
// sequences (two merges) to keep the run short.
TEST(ModeWords, DpModesOfOutsidePrograms) { sweep("-dp_mode", {"hh_pair_wise", "co_pair_wise"}, "three.fa"); }

TEST(ModeWords, MsaModesByOrderOfSequences) {
  sweep("-msa_mode", {"tree", "precomputed", "seq_aln", "sorted_aln", "full_sorted_aln", "profile_aln", "tsp",
                      "graph"});
}

TEST(ModeWords, MsaModesByTreesOfTheirOwn) {
  sweep("-msa_mode", {"iterative_tree_aln", "iterative_aln", "groups", "delayed_tree_aln", "upgma"});
}

// The two slowest strategies, on three sequences.
TEST(ModeWords, MsaModesOfDiagonalAssembly) { sweep("-msa_mode", {"dpa_aln", "new_dpa_aln"}, "three.fa"); }

TEST(ModeWords, DistanceMatrixModesOfAlignments) {
  sweep("-distance_matrix_mode", {"ktup2", "very_fast", "fast", "idscore", "slow", "cscore"});
}

TEST(ModeWords, DistanceMatrixModesOfWordsAndOtherSources) {
  sweep("-distance_matrix_mode", {"ktup", "aln", "no", "random", "geometric", "clustalw"});
}

}  // namespace
