// Gorbel channel joining, position scores, the pairwise aligners and the
// identity measures, with small gorbel matrix files written by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "pairwise/gorbel_pair.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/tests/private_dir.h"
#include "records/sequence.h"

using namespace zvp;

namespace {

// Match 1, mismatch -1 (x 1000) over A, B, C, and the given gap score.
std::string matrix_file(const std::string &tag, double match, double gap) {
  // The path comes from the test directory and is named after the tag, so files with different
  // tags can exist side by side within one test.
  const std::string name = private_test_path("gorbel_" + tag + ".mat");
  std::ofstream out(name);
  out << "# GORBEL_MATRIX FORMAT\n#ALPHABET=ABC\n";
  const std::string abc = "ABC";
  // The inner index starts at i, so each unordered pair is written once: AA, AB, AC, BB, BC, CC.
  // The reader has to fill in the mirrored entries.
  for (size_t i = 0; i < abc.size(); i++)
    for (size_t j = i; j < abc.size(); j++) out << abc[i] << " " << abc[j] << " " << (i == j ? match : -1.0) << "\n";
  out << "- - " << gap << "\n";
  return name;
}

struct Scoring : testing::Test {
  // The scoring state and the terminal gap factor outlive a test, so both are put back here; the
  // alignment test leaves the factor at 1, which would change the gap costs of whatever runs next.
  void TearDown() override {
    free_gorbel_scoring();
    set_gorbel_tg_factor(0.5);
    for (const std::string &f : files) unlink(f.c_str());
  }
  // Paths removed by TearDown. A test must store its matrix files here, or they stay on disk.
  std::vector<std::string> files;
  // Copies the paths into an array of 1000-byte strings, the form the scoring calls take. The
  // caller owns the result and releases it with free_char(n, -1).
  char **names(const std::vector<std::string> &v) {
    char **n = declare_char((int)v.size(), 1000);
    for (size_t k = 0; k < v.size(); k++) snprintf(n[k], 1000, "%s", v[k].c_str());
    return n;
  }
};

TEST_F(Scoring, IdenticalSequencesScore100) {
  Alignment *A = align_gorbel_sequences("ABCABC", "ABCABC", nullptr, nullptr, 2, "");
  EXPECT_EQ(A->score, 100);
  EXPECT_EQ(A->len_aln, 6);
  EXPECT_STREQ(A->seq_al[1], "ABCABC");
  free_aln(A);
}

TEST_F(Scoring, GapEntryAndChannelCombination) {
  files = {matrix_file("one", 1.0, -0.5), matrix_file("two", 3.0, -0.25)};
  char **n = names(files);
  // A gap score of 0 takes the matrix's gap entry of the other symbol.
  const double no_gap[2] = {0, 0}, fixed_gap[2] = {-7, -9};
  // The -0.5 entry of the first matrix becomes -500 after scaling by 1000, while the nonzero gap
  // score below is returned as given, unscaled.
  EXPECT_EQ(gorbel_score("AA", 0, nullptr, GORBEL_GAP, n, no_gap, 1, 1, ""), -500);
  EXPECT_EQ(gorbel_score("AA", 0, nullptr, GORBEL_GAP, n, fixed_gap, 1, 1, ""), -7);
  // Two channels summed without _MCHSCORE: channel blocks "A|B" against "A|B".
  EXPECT_EQ(gorbel_score("AB", 0, "AB", 0, n, no_gap, 2, 1, ""), 1000 + 3000);
  // Channel one compares A with A for 1000 and channel two B with C for -1000, so the sum is 0
  // before and after the factor 0.5.
  EXPECT_EQ(gorbel_score("AB", 0, "AC", 0, n, no_gap, 2, 0.5, ""), (1000 - 1000) / 2);
  // The state is dropped before each change of combination mode, so that the next call sets itself
  // up from its own mode string.
  free_gorbel_scoring();
  EXPECT_EQ(gorbel_score("AB", 0, "AB", 0, n, no_gap, 2, 1, "_MCHSCORE1_"), 1000);  // the worst channel
  free_gorbel_scoring();
  EXPECT_EQ(gorbel_score("AB", 0, "AB", 0, n, no_gap, 2, 1, "_MCHSCORE2_"), 3000);  // the best
  free_char(n, -1);
}

TEST_F(Scoring, AlignmentOfTwoSequencesAndItsIdentity) {
  files = {matrix_file("aln", 1.0, -0.5)};
  char **n = names(files);
  const double gap[1] = {0};
  Alignment *A = align_gorbel_sequences("ABCA", "ACA", n, gap, 1, "");
  EXPECT_STREQ(A->seq_al[0], "ABCA");
  EXPECT_STREQ(A->seq_al[1], "A-CA");
  // A/A, C/C and A/A give 1000 each and B against the gap gives -500, 2500 in total.
  EXPECT_EQ(A->score, 3000 - 500);
  // Pairs 3, identical 3, r0 4, r1 3.
  const std::vector<std::pair<int, float>> modes = {{1, 100}, {2, 75}, {3, 100}, {4, 75}, {5, -2500}, {6, -625}};
  // The 75s are 3 identities over 4 and the 100s are 3 over 3. Mode 5 is the negated score, and
  // mode 6 divides that by 4: -2500 / 4 = -625.
  for (const auto &m : modes) EXPECT_FLOAT_EQ(gorbel_aln2id(A, m.first), m.second) << m.first;
  // The aligned residues sit at positions 1/1, 3/2 and 4/3, so their shifts are 0, 1 and 1,
  // averaged over three pairs.
  EXPECT_FLOAT_EQ(gorbel_aln2delta_age(A, 0, 1, 10, 10), (0 + 1 + 1) / 3.0f);
  free_aln(A);

  // Terminal gaps cost the terminal factor; two channel blocks follow one path.
  set_gorbel_tg_factor(1);
  // Both channels use the same file, so each block must contribute the same amount to the score.
  char **n2 = names({files[0], files[0]});
  const double gap2[2] = {0, 0};
  Alignment *B = align_gorbel_sequences("ABCABC", "BCBC", n2, gap2, 2, "");
  EXPECT_STREQ(B->seq_al[0], "ABCABC");
  EXPECT_STREQ(B->seq_al[1], "-BC-BC");
  EXPECT_EQ(B->len_aln, 6);
  // In each channel B and C match for 2000 and the leading A costs one terminal gap, -500 at
  // factor 1; two channels make 3000.
  EXPECT_EQ(B->score, 2 * (2000 - 500));
  free_aln(B);
  free_char(n2, -1);
  free_char(n, -1);
}

TEST(GorbelJoin, ChannelsBecomeBlocks) {
  Sequence *S = declare_sequence(1, 3, 7);
  const char *seqs[7] = {"AA", "BB", "CC", "DD", "EE", "FF", "GG"};
  for (int i = 0; i < 7; i++) snprintf(S->seq[i], 3, "%s", seqs[i]);
  set_text_row(S->seq_comment, 0, "FIRSTYEAR1850 x");
  // Seven rows in three channels give 7 / 3 = 2 joined rows. Row i is joined with rows i + 2 and i
  // + 4, and the seventh row, GG, is left over.
  seq2gorbel_seq(S, 3);
  ASSERT_EQ(S->nseq, 2);
  EXPECT_STREQ(S->seq[0], "AACCEE");
  EXPECT_STREQ(S->seq[1], "BBDDFF");
  // The year is looked up by the joined sequence text; a row whose comment carries no year gives
  // 0.
  EXPECT_EQ(gorbel_first_year(S->seq[0]), 1850);
  EXPECT_EQ(gorbel_first_year(S->seq[1]), 0);
  free_sequence(S, -1);
  free_gorbel_scoring();
}

TEST(GorbelPairWise, SingleMatrixRow) {
  const std::string f = matrix_file("row", 1.0, -0.5);
  Constraint_list *CL = test_list(-10, -1, 0, nullptr);
  CL->matrix = read_matrice(f.c_str());
  Alignment *A = make_aln({"ABCA", "ABCA"});
  Call c(1, 1);
  // Four matches of 1000 each. The scores come from CL->matrix here, not from a list of file
  // names.
  EXPECT_EQ(gorbel_pair_wise(A, c.ns, c.ls, CL), 4000);
  EXPECT_STREQ(A->seq_al[1], "ABCA");
  free_aln(A);
  free_int(CL->matrix, -1);
  vfree(CL);
  unlink(f.c_str());
}

TEST(GorbelDeathTest, UnknownIdentityMode) {
  Alignment *A = make_aln({"AB", "AB"});
  // The exit happens in a child process, so the parent still owns A and frees it afterwards.
  EXPECT_EXIT(gorbel_aln2id(A, 7), testing::ExitedWithCode(1), "Unknown Mode \\[gorbel_aln2id:FATAL");
  free_aln(A);
}

}  // namespace
