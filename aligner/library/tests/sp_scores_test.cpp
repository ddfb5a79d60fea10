#include "library/sp_scores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/arrays.h"

namespace {

Alignment *rows(const std::vector<std::string> &r) {
  size_t w = 1;
  for (const std::string &s : r) w = std::max(w, s.size());
  Alignment *A = declare_aln2((int)r.size(), (int)w + 1);
  for (size_t i = 0; i < r.size(); i++) strcpy(A->seq_al[i], r[i].c_str());
  A->nseq = (int)r.size();
  A->len_aln = r.empty() ? 0 : (int)r[0].size();
  return A;
}

}  // namespace

TEST(SpScores, GapTypes) {
  EXPECT_EQ(gap_type('-', '.'), 0);
  EXPECT_EQ(gap_type('A', '-'), 1);
  EXPECT_EQ(gap_type('~', 'a'), 2);
  EXPECT_EQ(gap_type('A', 'C'), -1);
}

TEST(SpScores, OneOpeningPerGapAcrossGapOnlyColumns) {
  int f[2] = {1, 1};
  const int gop = 10, gep = 1;
  struct Case {
    const char *s1, *s2;
    int mode, cost;
  } cases[] = {
      {"A--A", "AAAA", 3, gop},       // inner gap of s1, no correction
      {"A---A", "AA-AA", 3, gop},     // a column of two gaps inside it
      {"A-A-A", "AAAAA", 3, 2 * gop}, // two gaps
      {"A-A", "AA-", 3, 2 * gop},     // gap moves from s1 to s2
      {"-AA", "AAA", 3, gop},         // leading gap, other mode: no correction
      {"-AA", "AAA", 1, 0},           // whole alignment, mode 1: terminal opening excused
      {"AA-", "AAA", 1, 0},           // trailing gap likewise
      {"-AA", "AAA", 2, -gep},        // mode 2 also takes back the extension
      {"A-A", "AAA", 1, gop},         // an inner gap stays
  };
  for (const Case &c : cases) {
    int end = (int)strlen(c.s1) - 1;
    EXPECT_EQ(score_gap(0, c.s1, c.s2, 0, 1, f, f, gop, gep, 0, end, c.mode), c.cost) << c.s1 << " " << c.s2;
  }
  EXPECT_EQ(score_gap(0, "A-A", "AAA", 0, 1, f, f, gop, gep, 2, 1, 1), 0);  // end before start
}

TEST(SpScores, ModeZeroExcusesTheLongerTerminalClass) {
  int f1[2] = {-3, 1}, f2[2] = {1, 1};
  EXPECT_EQ(score_gap(0, "-AA", "AAA", 0, 1, f1, f2, 10, 1, 0, 2, 0), 0);
  EXPECT_EQ(score_gap(0, "-AA", "AAA", 0, 1, f2, f2, 10, 1, 0, 2, 0), 10);
}

TEST(SpScores, PairScoreAddsMatrixAndExtensions) {
  int **M = declare_int(256, 256);
  M['A' - 'A']['A' - 'A'] = 5;
  M['A' - 'A']['C' - 'A'] = 2;
  int f[2] = {1, 1};
  // Leading gap: no opening in mode 1, one extension; then A-A and A-C.
  EXPECT_EQ(comp_pair(3, "-AA", "CAC", 0, 1, f, f, 10, -1, 0, 2, M, 1), -1 + 5 + 2);
  // Two gaps add nothing.
  EXPECT_EQ(comp_pair(3, "-A", "-A", 0, 1, f, f, 10, -1, 0, 1, M, 1), 5);
  free_int(M, -1);
}

TEST(SpScores, TerminalGapFlags) {
  Alignment *A = rows({"--AC-", "A-AC-", "ACACA"});
  int **flags = declare_int(3, 2);
  evaluate_tgp_decoded_chromosome(A, flags, 0, 4, 1);
  for (int r = 0; r < 3; r++) EXPECT_EQ(flags[r][0], 1) << r;
  evaluate_tgp_decoded_chromosome(A, flags, 2, 3, 1);
  EXPECT_EQ(flags[0][0], 1);   // no residue before column 2
  EXPECT_EQ(flags[1][0], -2);  // a residue before, one gap just before column 2
  EXPECT_EQ(flags[2][0], 0);
  EXPECT_EQ(flags[0][1], 1);   // nothing after column 3
  EXPECT_EQ(flags[2][1], 0);
  evaluate_tgp_decoded_chromosome(A, flags, 2, 3, 11);
  EXPECT_EQ(flags[0][0], 0);
  EXPECT_EQ(flags[2][0], 1);
  EXPECT_EQ(flags[2][1], 1);
  evaluate_tgp_decoded_chromosome(A, flags, 0, 4, 13);
  EXPECT_EQ(flags[1][0], -1);
  EXPECT_EQ(flags[1][1], -1);
  free_int(flags, -1);
  free_aln(A);
}

TEST(SpScores, ResidueCountsAndLateralScore) {
  Alignment *A = rows({"AC", "AW"});
  EXPECT_EQ(aln2n_res(A, 1, 1), 0);
  EXPECT_EQ(aln2n_res(A, 0, 2), 4);
  // Pairs (0,1) and (1,0) differ by M(A,C) - M(A,W) = 0 - (-3); four pairs.
  EXPECT_EQ(lat_sum_pair(A, "blosum62mt"), 100 * 18 / 4);
  strcpy(A->seq_al[1], "-W");
  EXPECT_EQ(lat_sum_pair(A, "blosum62mt"), 0);  // only (0, 0) counts
  strcpy(A->seq_al[0], "A-");
  EXPECT_EQ(lat_sum_pair(A, "blosum62mt"), 0);  // no pair counts
  free_aln(A);
}

TEST(SpScoresDeathTest, UnknownMatrixEndsTheRun) {
  Alignment *A = rows({"AC", "AW"});
  EXPECT_EXIT(lat_sum_pair(A, "no_such_matrix_name"), testing::ExitedWithCode(1), "not a substitution matrix");
  free_aln(A);
}
