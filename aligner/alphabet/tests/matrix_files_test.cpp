/*
 * Reads matrix files in the BLAST, gorbel and older BLAST layouts and compares single cells with
 * the scores written in them. Inputs come from the test data or are written to a scratch file that
 * the test removes itself. The newer BLAST reader offsets its cells from 'a', the other two from
 * 'A', so the index arithmetic differs between tests. Malformed input is given to readers that
 * return null and to one that ends the run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alphabet/matrices.h"
#include "alphabet/matrix_files.h"
#include "base/arrays.h"
#include "base/tests/private_dir.h"

namespace {

const std::string kData = std::string(ZV_ALPHABET_TEST_DATA) + "/matrix/";

// Takes lower-case letters only: an upper-case one would give a negative index.
int at(int **m, char x, char y) { return m[x - 'a'][y - 'a']; }

TEST(ReadBlastMatrix, FillsLowerCaseCellsAndSkipsTheStarRow)
{
  int **m = read_blast_matrix((kData + "blast.1").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[0][0], 4);                  // A-A
  EXPECT_EQ(m[17][13], 0);                // R-N
  EXPECT_EQ(at(m, 'n', 'd'), 1);
  EXPECT_EQ(at(m, 'b', 'b'), 4);          // B, Z and X rows are stored
  EXPECT_EQ(at(m, 'z', 'z'), 4);
  EXPECT_EQ(at(m, 'x', 'r'), -1);
  EXPECT_EQ(m['A' - 'A']['A' - 'A'], 4);  // same cell: 'a' - 'a' is 0
  // The whole table is scanned for -4, the score of the star row and column, so a star stored at
  // an unexpected index would be noticed too.
  int stars = 0;
  for (int i = 0; i < ZV_MATRIX_SIZE; i++)
    for (int j = 0; j < ZV_MATRIX_SIZE; j++) stars += m[i][j] == -4;
  EXPECT_EQ(stars, 0);                    // the '*' row and column are not stored
  free_int(m, -1);
}

// The same file gives null from one reader and ends the run in the other, whose message names the
// path and the offending row.
TEST(ReadBlastMatrix, WrongRowLabel)
{
  EXPECT_EQ(try_read_blast_matrix((kData + "blast_bad.1").c_str()), nullptr);
  EXPECT_EXIT(read_blast_matrix((kData + "blast_bad.1").c_str()), testing::ExitedWithCode(1),
              "Parsing_error when reading blast_matrix .*blast_bad.1:.*N R");
}

TEST(ReadGorbelMatrix, PairsInAllCasesAndTheGapColumn)
{
  int **m = read_gorbel_matrix((kData + "gorbel.1").c_str());
  ASSERT_NE(m, nullptr);
  for (char a : {'A', 'a'})
    for (char g : {'G', 'g'}) {
      EXPECT_EQ(m[a - 'A'][g - 'A'], 1234);
      EXPECT_EQ(m[g - 'A'][a - 'A'], 1234);
    }
  EXPECT_EQ(m['A' - 'A']['A' - 'A'], 2000);
  // Scores are stored as integers, a thousand times the number in the file.
  EXPECT_EQ(m['d' - 'A']['D' - 'A'], -1999);  // truncated toward zero
  for (char c : {'A', 'G', 'D', 'a', 'g', 'd'}) EXPECT_EQ(m[c - 'A'][ZV_MATRIX_GAP_COLUMN], -500);
  EXPECT_EQ(m['C' - 'A'][ZV_MATRIX_GAP_COLUMN], 0);
  free_int(m, -1);
}

TEST(ReadBlastMatrixOld, AlphabetFromTheComment)
{
  std::string tmpl = testing::TempDir() + "zv_formats_old_blast_XXXXXX";
  // mkstemp replaces the X characters in place, so name must point into tmpl, and tmpl must
  // outlive it.
  char *name = &tmpl[0];
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE *fp = fdopen(fd, "w");
  // The ALPHABET comment sets the column order, here A, C, gap and star, so the third number of
  // row C, -3, belongs in the gap column.
  fputs("# ALPHABET=AC-*\nA 4 0 -2 -9\nC 0 9 -3 -9\n- -2 -3 0 -9\n* -9 -9 -9 1\n", fp);
  fclose(fp);
  int **m = read_blast_matrix_old(name);
  // The file is removed before the assertions, so a failing one leaves nothing behind.
  remove(name);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m['A' - 'A']['c' - 'A'], 0);
  EXPECT_EQ(m['c' - 'A']['C' - 'A'], 9);
  EXPECT_EQ(m['a' - 'A']['a' - 'A'], 4);
  EXPECT_EQ(m['C' - 'A'][ZV_MATRIX_GAP_COLUMN], -3);
  EXPECT_EQ(m['a' - 'A'][ZV_MATRIX_GAP_COLUMN], -2);
  free_int(m, -1);
}

}  // namespace

namespace {

// Returns the path of a newly written file; the caller has to remove it.
std::string scratch_file(const std::string &name, const std::string &text)
{
  std::string path = private_test_path("zv_formats_matrix_" + name);
  FILE *fp = fopen(path.c_str(), "w");
  fputs(text.c_str(), fp);
  fclose(fp);
  return path;
}

TEST(MatrixFiles, LayoutTests)
{
  struct Case {
    int (*test)(const char *);
    const char *file;
    int expected;
  } cases[] = {
      {is_blast_matrix, "blast.1", 1},     {is_blast_matrix, "gorbel.1", 0},
      {is_gorbel_matrix, "gorbel.1", 1},   {is_gorbel_matrix, "missing", 0},
      {is_clustalw_matrix, "clustalw.1", 1}, {is_clustalw_matrix, "blast.1", 0},
      {is_blast_matrix, "missing", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.test((kData + c.file).c_str()), c.expected) << c.file;
}

TEST(MatrixFiles, OddInputNeverCrashes)
{
  // BLAST layouts: a header only, a header of 300 columns, rows with non-letters
  std::string wide(300, 'A');
  struct Case {
    const char *name;
    std::string text;
    bool readable;
  } blast[] = {
      {"header_only", "# BLAST_MATRIX\n   A R\n", false},
      {"wide", "# BLAST_MATRIX\n " + wide + "\n", false},
      {"digits", "# BLAST_MATRIX\n   1 #\n1 5 6\n# 7 8\n", true},
      {"short_row", "# BLAST_MATRIX\n   A R\nA 1\n", false},
  };
  // Both entry points must agree on each text. In short_row, row A has one score for two columns
  // and the file is refused, while labels that are not letters do not make a file unreadable.
  for (const Case &c : blast) {
    std::string path = scratch_file(c.name, c.text);
    int **m = try_read_blast_matrix(path.c_str());
    EXPECT_EQ(m != nullptr, c.readable) << c.name;
    free_int(m, -1);
    m = probe_matrice(path.c_str());
    EXPECT_EQ(m != nullptr, c.readable) << c.name;
    free_int(m, -1);
    remove(path.c_str());
  }
  // gorbel pairs of non-letters are ignored
  std::string g = scratch_file("gorbel_odd", "# GORBEL_MATRIX\n#ALPHABET=A1\nA A 1.0\n1 2 3.0\nA - 1.0\n- - -2\n");
  int **m = read_gorbel_matrix(g.c_str());
  ASSERT_NE(m, nullptr);
  // Only the pair of two gaps sets the gap column: -2 is stored as -2000, and the 1.0 given for A
  // against a gap leaves no trace.
  EXPECT_EQ(m['A' - 'A'][ZV_MATRIX_GAP_COLUMN], -2000);
  free_int(m, -1);
  remove(g.c_str());
}

}  // namespace
