// Alignment runs of the built zorvak by the strategies without a guide tree
// and with k-means and outside guide trees: every sequence comes out in its
// row, and the guide tree written names every sequence.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// name -> residues of a FASTA file (gaps removed when asked).
std::map<std::string, std::string> fasta(const std::string &text, bool ungap) {
  std::map<std::string, std::string> m;
  std::istringstream in(text);
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      name = line.substr(1);
      name = name.substr(0, name.find_first_of(" \t"));
      m[name];
    } else {
      for (char c : line)
        if (!(ungap && c == '-')) m[name] += c;
    }
  }
  return m;
}

void expect_alignment_of(const std::string &aln_file, const std::string &seq_file) {
  const std::string text = read_file(aln_file);
  std::set<size_t> widths;
  for (const auto &row : fasta(text, false)) widths.insert(row.second.size());
  EXPECT_EQ(widths.size(), 1u) << text;
  EXPECT_EQ(fasta(text, true), fasta(read_file(seq_file), true)) << text;
}

TEST(StrategyRun, SequenceOrderModesAlignEverySequence) {
  Sandbox box;
  for (const char *mode : {"seq_aln", "sorted_aln", "tsp", "profile_aln"}) {
    const std::string out = box.path(std::string(mode) + ".fa");
    const Zorvak_run run =
        box.run({DATA + "/three.fa", "-msa_mode", mode, "-n_core", "1", "-output", "fasta_aln", "-outfile", out});
    ASSERT_EQ(run.status, 0) << mode << "\n" << run.err;
    expect_alignment_of(out, DATA + "/three.fa");
  }
}

TEST(StrategyRun, RetiredGraphModeKeepsTheSequences) {
  Sandbox box;
  const std::string out = box.path("graph.fa");
  const Zorvak_run run =
      box.run({DATA + "/three.fa", "-msa_mode", "graph", "-n_core", "1", "-output", "fasta_aln", "-outfile", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("\nDO GRAPH ALIGNMENT"), std::string::npos);
  EXPECT_EQ(fasta(read_file(out), true), fasta(read_file(DATA + "/three.fa"), true));
}

TEST(StrategyRun, FullSortedAlnWritesALibrary) {
  Sandbox box;
  const std::string lib = box.path("sorted.zv_lib");
  const Zorvak_run run = box.run({DATA + "/three.fa", "-msa_mode", "full_sorted_aln", "-n_core", "1", "-out_lib", lib});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(lib).compare(0, 19, "! ZV_LIB_FORMAT_01\n"), 0);
  EXPECT_NE(run.err.find("Format= zv_lib_format_01 Name= " + lib), std::string::npos) << run.err;
  // without a library name the sorted alignments are only printed on the
  // error stream and no library file is written
  const Zorvak_run nameless = box.run({DATA + "/three.fa", "-msa_mode", "full_sorted_aln", "-n_core", "1"});
  ASSERT_EQ(nameless.status, 0) << nameless.err;
  for (const auto &name : fasta(read_file(DATA + "/three.fa"), true))
    EXPECT_NE(nameless.err.find(name.first), std::string::npos) << name.first;
  EXPECT_FALSE(path_exists(box.path("no")));
  EXPECT_EQ(nameless.err.find("NOT PRODUCED"), std::string::npos) << nameless.err;
}

TEST(StrategyRun, KmeansAndClustalwGuideTrees) {
  Sandbox box;
  const auto names = fasta(read_file(DATA + "/three.fa"), true);
  for (const char *mode : {"kmeans", "cwph"}) {
    const std::string out = box.path(std::string(mode) + ".fa"), tree = box.path(std::string(mode) + ".dnd");
    const Zorvak_run run = box.run({DATA + "/three.fa", "-tree_mode", mode, "-newtree", tree, "-n_core", "1",
                                    "-output", "fasta_aln", "-outfile", out});
    ASSERT_EQ(run.status, 0) << mode << "\n" << run.err;
    expect_alignment_of(out, DATA + "/three.fa");
    const std::string text = read_file(tree);
    for (const auto &n : names) EXPECT_NE(text.find(n.first + ":"), std::string::npos) << mode << " " << n.first;
  }
}

}  // namespace

// The collapsed-library engine rewrites the library in alignment columns at
// every merge; three and ten sequences come out whole.
TEST(StrategyRun, CollapsedLibraryDpMode) {
  Sandbox box;
  for (const char *set : {"three", "ten"}) {
    const std::string in = DATA + "/" + set + ".fa", out = box.path(std::string(set) + ".fa");
    const Zorvak_run run = box.run(
        {in, "-dp_mode", "linked_pair_wise_collapse", "-n_core", "1", "-output", "fasta_aln", "-outfile", out});
    ASSERT_EQ(run.status, 0) << set << "\n" << run.err;
    EXPECT_EQ(run.err.find("out of bounds"), std::string::npos) << run.err;
    expect_alignment_of(out, in);
  }
}
