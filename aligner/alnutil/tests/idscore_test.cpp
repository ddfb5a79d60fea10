#include "alnutil/idscore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/pair_services.h"
#include "alphabet/matrices.h"
#include "base/arrays.h"

namespace {

struct Matrix {
  int **M = read_matrice("blosum62mt");
  ~Matrix() { free_int(M, -1); }
};

int score(std::string a, std::string b, const char *mode, int gop = -12, int gep = -1) {
  Matrix m;
  return idscore_pairseq(&a[0], &b[0], gop, gep, m.M, mode);
}

}  // namespace

TEST(Idscore, ModesOnAPrefixAndOnEqualSequences) {
  const std::string prefix = "MKVLAAGIVG", whole = "MKVLAAGIVGHHEWRTPLCA";
  struct Case {
    std::string a, b;
    const char *mode;
    int expected;
  };
  const std::vector<Case> cases = {
      {prefix, whole, "sim2", 100}, {prefix, whole, "sim3", 50}, {prefix, whole, "cov", 50},
      {prefix, whole, "sim", 100},  {prefix, whole, "", 100},    {whole, whole, "sim2", 100},
      {whole, whole, "sim3", 100},  {whole, whole, "cov", 100},  {whole, whole, "idmat", 100},
      {"", whole, "sim", 0},        {"", "", "cov", 0},          {"ACDEFGHIKL", "ACDEWGHIK", "sim", 88},
      {"ACDEFGHIKL", "ACDEWGHIK", "sim3", 80}, {"ACDEFGHIKL", "ACDEWGHIK", "cov", 90},
  };
  for (const Case &c : cases) EXPECT_EQ(score(c.a, c.b, c.mode), c.expected) << c.a << " " << c.b << " " << c.mode;
}

TEST(Idscore, LowersTheCallersStringsInPlace) {
  Matrix m;
  char a[] = "ACDEF", b[] = "AcDeF";
  idscore_pairseq(a, b, -12, -1, m.M, "sim");
  EXPECT_STREQ(a, "acdef");
  EXPECT_STREQ(b, "acdef");
}

// Gaps, digits and symbols have no row in the matrix: they score 0 instead
// of reading outside the table.
TEST(Idscore, CharactersOutsideTheMatrixScoreNothing) {
  EXPECT_EQ(score("AC-DE", "AC-DE", "sim"), 100);
  EXPECT_EQ(score("12#$%", "12#$%", "sim"), 100);
  Matrix m;
  EXPECT_EQ(matrix_score(m.M, '-', 'A', 'a'), 0);
  EXPECT_EQ(matrix_score(m.M, 'A', 'A', 'A'), 4);
  EXPECT_EQ(matrix_score(m.M, 300, 'A', 'A'), 0);
  EXPECT_EQ(matrix_score(nullptr, 'A', 'A', 'A'), 0);
}

// Ties between a gap and the diagonal take the diagonal; the end gaps open
// for free, inner gaps pay the opening.
TEST(Idscore, EndGapsAreFreeInnerGapsPay) {
  EXPECT_EQ(score("WWWWW", "AAWWWWWAA", "cov"), 55);     // 5 pairs over 9
  EXPECT_EQ(score("WWWWWCCCC", "WWWWWDDCCCC", "sim"), 100);
  // a dear inner gap: CCCC against DDCC and a free end gap, 7 of 9
  EXPECT_EQ(score("WWWWWCCCC", "WWWWWDDCCCC", "sim", -100, -1), 77);
}
