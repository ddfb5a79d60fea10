// The tree-driven "-msa_mode" strategies of a whole run: each aligns the
// bundled example, keeps every sequence and writes rows of one length (the
// double-progressive modes through child runs on profile files).
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "records/tests/test_util.h"

using zvt::ungapped;

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

void expect_modes_align_the_example(std::initializer_list<const char *> modes) {
  const std::map<std::string, std::string> input = fasta_row_map(read_file(DATA + "/three.fa"));
  for (const char *mode : modes) {
    SCOPED_TRACE(mode);
    Sandbox box;
    const std::string out = box.path("out.fasta_aln");
    const Zorvak_run run =
        box.run({DATA + "/three.fa", "-msa_mode", mode, "-output", "fasta_aln", "-outfile", out, "-quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> rows = fasta_row_map(read_file(out));
    ASSERT_EQ(rows.size(), input.size());
    for (const auto &[name, row] : rows) {
      EXPECT_EQ(row.size(), rows.begin()->second.size()) << name;
      ASSERT_TRUE(input.count(name)) << name;
      EXPECT_EQ(ungapped(row), ungapped(input.at(name))) << name;
    }
  }
}

TEST(MsaModes, TreeStrategiesAlignTheExample) {
  expect_modes_align_the_example({"upgma", "iterative_tree_aln", "iterative_aln", "delayed_tree_aln"});
}

TEST(MsaModes, DoubleProgressiveModesAlignTheExample) { expect_modes_align_the_example({"dpa_aln", "new_dpa_aln"}); }

// "groups" writes the group alignments that follow the whole one, as
// concatenated alignments: fewer groups than the given maximum, each
// sequence in exactly one, rows of one length per group holding the input
// residues.
TEST(MsaModes, GroupsWriteTheChainOfGroupAlignments) {
  const std::map<std::string, std::string> input = fasta_row_map(read_file(DATA + "/three.fa"));
  const struct {
    const char *max_groups;
    size_t groups;
  } cases[] = {{"2", 1}, {"3", 2}, {"4", 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("-dpa_maxnseq ") + c.max_groups);
    Sandbox box;
    const std::string out = box.path("groups.aln");
    const Zorvak_run run = box.run({DATA + "/three.fa", "-msa_mode", "groups", "-dpa_maxnseq", c.max_groups,
                                    "-method", "fast_pair", "-outfile", out, "-quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = read_file(out);
    ASSERT_EQ(text.compare(0, 21, "# CONC_MSF_FORMAT_01\n"), 0) << text;
    std::vector<std::map<std::string, std::string>> groups;
    std::istringstream in(text.substr(21));
    std::string line, name;
    while (std::getline(in, line)) {
      if (line == "#### ZV REC SEPARATOR ###") {
        groups.emplace_back();
      } else if (!line.empty() && line[0] == '>' && !groups.empty()) {
        name = line.substr(1);
        groups.back()[name];
      } else if (!groups.empty()) {
        groups.back()[name] += line;
      }
    }
    EXPECT_EQ(groups.size(), c.groups) << text;
    std::map<std::string, int> seen;
    for (const auto &g : groups)
      for (const auto &[n, row] : g) {
        seen[n]++;
        EXPECT_EQ(row.size(), g.begin()->second.size()) << n;
        ASSERT_TRUE(input.count(n)) << n;
        EXPECT_EQ(ungapped(row), ungapped(input.at(n))) << n;
      }
    for (const auto &[n, row] : input) EXPECT_EQ(seen[n], 1) << n;
  }
}

}  // namespace
