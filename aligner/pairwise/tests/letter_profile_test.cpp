// Letter profiles: mean matrix scores per column (gap columns zero) and
// sequences placed into the profile at its width, leading columns free.
#include "pairwise/letter_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/tests/test_util.h"

namespace {

int at(int **profile, int column, char letter) { return profile[column][letter - 'a']; }

TEST(LetterProfile, ColumnScoresUnderTheMatrix) {
  Alignment *A = zvt::make_aln({{"a", "AA-c"}, {"b", "AW-C"}});
  int **p = aln2prf(A, "blosum62mt");
  EXPECT_EQ(at(p, 0, 'a'), 400);   // A against A, A
  EXPECT_EQ(at(p, 0, 'w'), -300);
  EXPECT_EQ(at(p, 1, 'a'), 50);    // (4 - 3) / 2, x100
  for (char x = 'a'; x <= 'z'; x++) EXPECT_EQ(at(p, 2, x), 0) << x;  // gaps only
  EXPECT_EQ(at(p, 3, 'c'), 900);   // case ignored
  free_int(p, -1);
  free_aln(A);
}

TEST(LetterProfile, PlacementKeepsTheProfileWidth) {
  Alignment *A = zvt::make_aln({{"a", "ACDEFGHIK"}, {"b", "ACDEFGHIK"}});
  int **p = aln2prf(A, "blosum62mt");
  char seq[] = "DEF";
  char *out = add_sequence2prf(seq, nullptr, p, 9, -10, -1);
  EXPECT_STREQ(out, "--def----");
  EXPECT_STREQ(seq, "def");
  // a second, longer call reuses and grows the kept tables
  char whole[] = "ACDEFGHIK";
  char buf[32];
  EXPECT_EQ(add_sequence2prf(whole, buf, p, 9, -10, -1), buf);
  EXPECT_STREQ(buf, "acdefghik");
  EXPECT_EQ(add_sequence2prf(nullptr, nullptr, p, 9, -10, -1), nullptr);
  vfree(out);
  free_int(p, -1);
  free_aln(A);
}

TEST(LetterProfile, LargestRowIndexOfTwoGroups) {
  int ns[2] = {2, 1};
  int g1[] = {0, 3}, g2[] = {2};
  int *ls[2] = {g1, g2};
  int m1 = 0, m2 = 0, m = 0;
  EXPECT_EQ(ns2s(ns, ls, &m1, &m2, &m), 3);
  EXPECT_EQ(m1, 3);
  EXPECT_EQ(m2, 2);
  EXPECT_EQ(m, 3);
  int empty[2] = {0, 0};
  EXPECT_EQ(ns2s(empty, ls, &m1, nullptr, nullptr), -1);
  EXPECT_EQ(m1, -1);
}

}  // namespace
