// Random resampling and unaligning of residues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "alnutil/aln_random.h"
#include "alnutil/aln_unalign.h"
#include "runtime/tests/test_util.h"

using zvt::make_aln;
using zvt::rows_of;

TEST(AlnRandom, BootstrapKeepsTheLengthWhenNIsZero)
{
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "AC-E"}});
  aln2bootstrap(A, 0);
  EXPECT_EQ(A->len_aln, 4);
  for (int c = 0; c < 4; c++) {
    std::string col = {A->seq_al[0][c], A->seq_al[1][c]};
    EXPECT_TRUE(col == "AA" || col == "CC" || col == "D-" || col == "EE") << col;
  }
  free_aln(A);
}

TEST(AlnRandom, SampleAboveTheLengthGivesEveryColumn)
{
  Alignment *A = make_aln({{"a", "ACDE"}});
  aln2sample(A, 10);
  std::string row = A->seq_al[0];
  std::sort(row.begin(), row.end());
  EXPECT_EQ(row, "ACDE");
  free_aln(A);
}

TEST(AlnRandom, CutWindowOutsideTheAlignmentWarnsAndLeavesTheRow)
{
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "ACDE"}});
  testing::internal::CaptureStderr();
  probabilistic_rm_aa(A, 1, 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("pos out of range"), std::string::npos);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"ACDE", "ACDE"}));
  ASSERT_NE(A->S, nullptr);
  free_sequence(free_aln(A), -1);
}

TEST(AlnRandom, MakeRandomAlnUsesTheAlphabet)
{
  Alignment *A = make_random_aln(nullptr, 2, 5, "ac");
  ASSERT_EQ(A->nseq, 2);
  for (const std::string &r : rows_of(A)) {
    EXPECT_EQ(r.size(), 5u);
    EXPECT_EQ(r.find_first_not_of("ac"), std::string::npos);
  }
  free_aln(A);
}

TEST(AlnUnalign, ThresholdNineUnalignsEveryScoredResidue)
{
  Alignment *A = make_aln({{"a", "ACD"}, {"b", "ACD"}});
  Alignment *score = make_aln({{"a", "9x9"}, {"b", "xxx"}});
  unalign_aln(A, score, 9);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"a-Cd-", "-AC-D"}));
  free_aln(A);
  free_aln(score);
}

TEST(AlnUnalign, ThresholdBelowEveryDigitOnlyUpperCases)
{
  Alignment *A = make_aln({{"a", "ac-d"}, {"b", "AC-D"}});
  Alignment *score = make_aln({{"a", "55-5"}, {"b", "55-5"}});
  unalign_aln(A, score, 2);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"ACD", "ACD"}));
  free_aln(A);
  free_aln(score);
}
