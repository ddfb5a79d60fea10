// The tree-driven "-msa_mode" strategies of a whole run: each aligns the
// bundled example, keeps every sequence and writes rows of one length (the
// double-progressive modes through child runs on profile files).
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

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

TEST(MsaModes, GroupsWriteTheChainOfGroupAlignments) {
  Sandbox box;
  const std::string out = box.path("groups.aln");
  const Zorvak_run run = box.run({DATA + "/three.fa", "-msa_mode", "groups", "-dpa_maxnseq", "2", "-outfile", out,
                                  "-quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = read_file(out);
  EXPECT_EQ(text.compare(0, 20, "# CONC_MSF_FORMAT_01"), 0) << text;
}

}  // namespace
