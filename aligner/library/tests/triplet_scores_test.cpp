#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "library/triplet_scores.h"
#include "lib_test_util.h"
#include "base/array_stats.h"

using namespace zvl;

namespace {

// The triplet score written out plainly: every third residue that the
// library aligns with both residues.
int reference_triplet(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  auto weight = [&](int a, int ra, int b, int rb) {
    for (auto &e : row_of(CL, a, ra))
      if (e[0] == b && e[1] == rb) return e[2];
    return 0;
  };
  double score = 0, max_score = 0, best = 0;
  auto p1 = row_of(CL, s1, r1), p2 = row_of(CL, s2, r2);
  for (auto &e : p1) max_score += e[2];
  for (auto &e : p2) {
    if (e[0] == s1 && e[1] == r1) {
      score += e[2];
      max_score += e[2];
      continue;
    }
    int t = weight(s1, r1, e[0], e[1]);
    if (!t) {
      max_score += e[2];
      continue;
    }
    double m = std::min(t, e[2]);
    score += m;
    best = std::max(best, m);
    max_score += m - t;
  }
  max_score -= weight(s1, r1, s2, r2);
  if (max_score == 0) return 0;
  double N = CL->normalise;
  if (N == 0) return (int)score;
  double v = N * score / max_score * 10;
  if (best > N) v = best / N * v;
  return (int)v;
}

}  // namespace

TEST(TripletScores, WorkedExample)
{
  Lib L(4, 10);
  add_pair(L.CL, 1, 5, 2, 7, 40);
  add_pair(L.CL, 1, 5, 3, 2, 30);
  add_pair(L.CL, 2, 7, 3, 2, 20);
  L.CL->normalise = 1000;
  EXPECT_EQ(residue_pair_extended_list(L.CL, 1, 5, 2, 7), 10000);
  EXPECT_TRUE(mark_tables_are_clear());
  L.CL->normalise = 0;
  EXPECT_EQ(residue_pair_extended_list(L.CL, 1, 5, 2, 7), 60);
  EXPECT_TRUE(mark_tables_are_clear());
  EXPECT_EQ(residue_pair_extended_list_raw(L.CL, 1, 5, 2, 7), 60);
  EXPECT_EQ(residue_pair_extended_list_g_zorvak(L.CL, 1, 5, 2, 7), 400);  // the back entry is a path too
  EXPECT_EQ(residue_pair_non_extended_list(L.CL, 1, 5, 2, 7), 400);
  EXPECT_EQ(extend_residue_pair(L.CL, 1, 5, 2, 7), 40);
  EXPECT_TRUE(mark_tables_are_clear());
}

TEST(TripletScores, EmptyResiduesScoreZero)
{
  Lib L(3, 5);
  L.CL->normalise = 1000;
  for (auto f : {residue_pair_extended_list, residue_pair_extended_list_raw, residue_pair_test_function,
                 residue_pair_relative_extended_list, residue_pair_extended_list_pc, residue_pair_extended_list_g_zorvak,
                 residue_pair_non_extended_list, extend_residue_pair})
    EXPECT_EQ(f(L.CL, 0, 2, 1, 3), 0);
  EXPECT_EQ(residue_pair_extended_list(L.CL, 0, 0, 1, 3), 0);
  EXPECT_TRUE(mark_tables_are_clear());
}

TEST(TripletScores, PercentageDividesByTheSmallerRow)
{
  Lib L(7, 5);
  add_pair(L.CL, 0, 1, 1, 1, 500);
  add_pair(L.CL, 0, 1, 2, 1, 500);
  for (int s = 3; s < 7; s++) add_pair(L.CL, 1, 1, s, 1, 500);
  add_pair(L.CL, 2, 1, 1, 1, 300);
  // (0,1): 2 entries; (1,1): 6 entries; back entry 0.5 + shared (2,1) min 0.3.
  EXPECT_EQ(residue_pair_extended_list_pc(L.CL, 0, 1, 1, 1), (int)((0.5 + 0.3) / 2 * 1000));
  EXPECT_TRUE(mark_tables_are_clear());
}

TEST(TripletScores, FastAgreesWithPlainLoopOnRandomLibraries)
{
  std::mt19937 rng(3);
  for (int round = 0; round < 20; round++) {
    int n = 2 + rng() % 6, len = 1 + rng() % 8;
    Lib L(n, len);
    L.CL->normalise = round % 3 ? 1000 : 0;
    int pairs = rng() % 60;
    for (int k = 0; k < pairs; k++) {
      int a = rng() % n, b = rng() % n;
      if (a == b) continue;
      add_pair(L.CL, a, 1 + rng() % len, b, 1 + rng() % len, 1 + rng() % 1500);
    }
    for (int s1 = 0; s1 < n; s1++)
      for (int r1 = 1; r1 <= len; r1++)
        for (int s2 = 0; s2 < n; s2++)
          for (int r2 = 1; r2 <= len; r2++)
            ASSERT_EQ(residue_pair_extended_list(L.CL, s1, r1, s2, r2), reference_triplet(L.CL, s1, r1, s2, r2))
                << round << ": " << s1 << " " << r1 << " " << s2 << " " << r2;
    EXPECT_TRUE(mark_tables_are_clear());
  }
}
