// Gorbel sequence actions: value matrices and reports, sorting, trees, the
// progressive alignment and the two perturbations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "msa/gorbel_actions.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "pairwise/gorbel_pair.h"
#include "pairwise/gorbel_train.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/sequence.h"

namespace {

// Builds a set whose names are "g" plus the index, which later tests turn back into an index. The
// strings are copied because the pointer arrays need writable letters and seqs is const.
Sequence *set_of(const std::vector<std::string> &seqs) {
  std::vector<std::string> names;
  for (size_t i = 0; i < seqs.size(); i++) names.push_back("g" + std::to_string(i));
  std::vector<char *> ps, pn;
  std::vector<std::string> copy = seqs;
  for (auto &s : copy) ps.push_back(&s[0]);
  for (auto &n : names) pn.push_back(&n[0]);
  return fill_sequence_struc((int)seqs.size(), ps.data(), pn.data(), nullptr);
}

// Scoring and training state lives outside the tests' own variables, so it is dropped after each
// test and cannot reach the next one.
struct GorbelActions : testing::Test {
  void TearDown() override {
    free_gorbel_scoring();
    reset_gorbel_training();
  }
};

// Sequences 0 and 1 are identical, sequence 2 differs from them in one letter of ten (the eighth,
// C for D), and sequence 3 is the outlier.
const std::vector<std::string> family = {"ABCDABCDAB", "ABCDABCDAB", "ABCDABCCAB", "DDDDBBBBCA"};

TEST_F(GorbelActions, DistanceMatrixFormats) {
  Sequence *S = set_of(family);
  testing::internal::CaptureStdout();
  double **d = gorbel_seq2gorbel_aln(S, "idmat", "_MATDIST_MFORMAT2_");
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, so a result of 0 means that the output
  // begins with this text.
  EXPECT_EQ(out.rfind("# ZV_DISTANCE_MATRIX_FORMAT_01\n# SEQ_INDEX g0 0\n", 0), 0u) << out;
  EXPECT_NE(out.find("BOT\t    0    1\t  0.00 g0\t g1\t  0.00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TOT\t TOT\t  *\t"), std::string::npos) << out;
  EXPECT_EQ(d[0][1], 0);  // identical
  // Nine of ten letters agree, so the identity is 90 and the distance 100 - 90 = 10.
  EXPECT_EQ(d[0][2], 10);
  EXPECT_EQ(d[2][0], d[0][2]);
  EXPECT_GT(d[0][3], 40);
  free_double(d, -1);
  free_sequence(S, -1);
}

TEST_F(GorbelActions, ReportOfEachPair) {
  Sequence *S = set_of({"ABCAB", "ABAB"});
  testing::internal::CaptureStdout();
  double **d = gorbel_seq2gorbel_aln(S, "idmat", nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  // ABAB fits into ABCAB with the C facing a gap, and the pair is still reported as 100 %, so the
  // gap does not lower the identity.
  EXPECT_EQ(out.rfind("#############\nAlignment g0 g1: 100 % ID SCORE", 0), 0u) << out;
  EXPECT_NE(out.find("g0.c0"), std::string::npos) << out;
  EXPECT_EQ(d[0][1], 0);  // no value without _MAT
  free_double(d, -1);
  free_sequence(S, -1);
}

TEST_F(GorbelActions, SortByDistanceToTheMaster) {
  Sequence *S = set_of({"DDDDBBBBCA", "ABCDABCDAB", "ABCDABCCAB", "ABCDABCDAB"});
  Alignment *A = gorbel_seq2gorbel_sort(S, "idmat", "_IDSORT_");
  ASSERT_NE(A, nullptr);
  ASSERT_EQ(A->nseq, 4);
  // g0 is the outlier of this set. g1 and g3 are identical, so the order among the nearer
  // sequences is left unchecked.
  EXPECT_STREQ(A->name[3], "g0");  // the farthest last
  free_aln(A);
  testing::internal::CaptureStderr();
  // An unknown mode gives a null alignment and a usage text on stderr, so a caller has to test the
  // result.
  EXPECT_EQ(gorbel_seq2gorbel_sort(S, "idmat", "_XX_"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gorbel_seq2sort <matrix>"), std::string::npos);
  free_sequence(S, -1);
}

TEST_F(GorbelActions, TreeAndProgressiveAlignment) {
  Sequence *S = set_of(family);
  tnode *T = gorbel_seq2gorbel_tree(S, "idmat", "");
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(tree2nseq(T), 4);
  free_tree(T);
  Alignment *A = gorbel_seq2gorbel_msa(S, "idmat", "");
  ASSERT_EQ(A->nseq, 4);
  for (int i = 0; i < 4; i++) {
    std::string row = A->seq_al[i];
    row.erase(std::remove(row.begin(), row.end(), '-'), row.end());
    // Rows may come in another order than the input, so the digit in the name finds the source:
    // "g2" gives 2. One digit is read, which limits such a set to ten sequences.
    const int k = A->name[i][1] - '0';
    EXPECT_EQ(row, family[(size_t)k]) << A->name[i];
    EXPECT_EQ((int)strlen(A->seq_al[i]), A->len_aln);
  }
  free_aln(A);
  free_sequence(S, -1);
}

// Profiles of two rows each meet on the second merge: the pair sharing a
// deletion keeps it as one gap block facing the full pair.
TEST_F(GorbelActions, ProgressiveAlignmentScoresProfiles) {
  // The last two sequences lack EFG, so 10 letters face 13 and a single block of three gaps fills
  // the difference.
  const std::vector<std::string> seqs = {"ABCDEFGHIKLMN", "ABCDEFGHIKLMN", "ABCDHIKLMN", "ABCDHIKLMN"};
  Sequence *S = set_of(seqs);
  Alignment *A = gorbel_seq2gorbel_msa(S, "idmat", "");
  ASSERT_EQ(A->nseq, 4);
  for (int i = 0; i < 4; i++) {
    const int k = A->name[i][1] - '0';
    EXPECT_STREQ(A->seq_al[i], k < 2 ? "ABCDEFGHIKLMN" : "ABCD---HIKLMN") << A->name[i];
  }
  free_aln(A);
  free_sequence(S, -1);
}

TEST_F(GorbelActions, Perturbations) {
  Sequence *S = set_of({"AAXAXA", "XXXX"});
  gorbel_seq2noisy_seq(S, 1, nullptr);  // r % 100 + 1 < 1 never holds
  EXPECT_STREQ(S->seq[0], "AAXAXA");
  // The first letter, X, is the one replaced and B and C are the replacements. The draw is random,
  // so the checks accept either letter, while the A that opens the first sequence must stay.
  gorbel_seq2random_seq(S, "XBC");
  for (int i = 0; i < 2; i++) EXPECT_EQ(strchr(S->seq[i], 'X'), nullptr) << S->seq[i];
  EXPECT_EQ(S->seq[0][0], 'A');
  EXPECT_TRUE(S->seq[1][0] == 'B' || S->seq[1][0] == 'C');
  free_sequence(S, -1);
}

}  // namespace
