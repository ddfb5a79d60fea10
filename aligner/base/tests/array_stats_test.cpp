/*
 * Summarises columns, rows and windows of small tables and checks the results against figures
 * worked out by hand, then does the same for the copying, swapping and inverting helpers. Tables
 * are declared, filled cell by cell, measured and released, with -1 standing for a row count that
 * is read from the block itself. Cells holding the undefined value of their type must stay out of
 * the results, and the tests fix what comes back when no defined cell is left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {
// The values go down column 0, one per row. A width above 1 leaves the other columns at zero for
// the test to fill. The caller releases the table.
int **column(std::initializer_list<int> values, int width = 1) {
  int **t = declare_int((int)values.size(), width);
  int i = 0;
  for (int v : values) t[i++][0] = v;
  return t;
}
}  // namespace

TEST(ArrayStats, ColumnSummariesSkipUndefined) {
  int **t = column({3, UNDEFINED, 7});
  EXPECT_EQ(return_sum_int(t, -1, 0), 10);
  // The undefined row is left out of the divisor too: (3 + 7) / 2 = 5, not 10 / 3.
  EXPECT_DOUBLE_EQ(return_mean_int(t, 3, 0), 5.0);
  EXPECT_EQ(return_min_int(t, -1, 0), 3);
  EXPECT_EQ(return_max_int(t, 3, 0), 7);
  EXPECT_EQ(return_mean_int(t, 4, 0), 0);  // fewer rows than asked
  EXPECT_EQ(return_sum_int(nullptr, 3, 0), 0);
  free_int(t, -1);
}

TEST(ArrayStats, MinimumWithPosition) {
  struct Case {
    std::initializer_list<int> col;
    int value, row;
  } cases[] = {{{UNDEFINED, 4, 2}, 2, 2}, {{UNDEFINED, 2, 4}, 2, 0}, {{5, 1, 3}, 1, 1}};
  for (const Case &c : cases) {
    int **t = column(c.col);
    int row = -1;
    EXPECT_EQ(return_min_coor_int(t, 1, 0, &row), c.value);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(return_min_int(t, -1, 0), c.value);
    free_int(t, -1);
  }
  int **u = column({UNDEFINED, UNDEFINED});
  int row = 0;
  // With no defined value the plain minimum and the mean give 0, which a real minimum of 0 would
  // give as well. The version with a position gives UNDEFINED.
  EXPECT_EQ(return_min_int(u, -1, 0), 0);
  EXPECT_EQ(return_mean_int(u, 2, 0), 0);
  EXPECT_EQ(return_min_coor_int(u, 1, 0, &row), UNDEFINED);
  free_int(u, -1);
}

TEST(ArrayStats, SpreadAndWeightedMean) {
  int **t = column({1, 3}, 2);
  EXPECT_EQ(return_sd_int(t, 2, 0, 2), 1);
  // Column 0 holds the weights and column 1 the values: (1*4 + 1*6) / (1 + 1) = 5. With the roles
  // exchanged the result would be 1.
  t[0][0] = 1;
  t[1][0] = 1;
  t[0][1] = 4;
  t[1][1] = 6;
  EXPECT_DOUBLE_EQ(return_wmean_int(t, -1, 0, 1), 5.0);
  free_int(t, -1);
  double **d = declare_double(3, 1);
  d[0][0] = 0;
  d[1][0] = 10;
  d[2][0] = 20;
  EXPECT_NEAR(return_sd_double(d, 3, 0, 10.0), 4.714, 1e-3);
  EXPECT_EQ(return_sd_double(d, 0, 0, 10.0), 0.0);
  free_double(d, -1);
}

TEST(ArrayStats, OtherTypesUseTheirUndefinedValue) {
  char **c = declare_char(3, 1);
  c[0][0] = 5;
  c[1][0] = UNDEFINED_CHAR;
  c[2][0] = 2;
  EXPECT_EQ(return_sum_char(c, -1, 0), 7);
  EXPECT_EQ(return_max_char(c, -1, 0), 5);
  free_char(c, -1);
  float **f = declare_float(1, 3);
  f[0][0] = 2.7f;
  f[0][1] = UNDEFINED_FLOAT;
  f[0][2] = -3.9f;
  // The _hor versions scan along one row. Results are cut toward zero, so 2.7 gives 2 and -3.9
  // gives -3.
  EXPECT_EQ(return_max_float_hor(f, 3, 0), 2.0f);
  EXPECT_EQ(return_min_float_hor(f, 3, 0), -3.0f);
  EXPECT_EQ(return_min_float_hor(f, 0, 0), 0.0f);
  free_float(f, -1);
  short **s = declare_short(2, 1);
  s[0][0] = UNDEFINED_SHORT;
  s[1][0] = 4;
  EXPECT_EQ(return_min_short(s, -1, 0), 4);
  free_short(s, -1);
}

TEST(ArrayStats, Windows) {
  int **t = declare_int(3, 3);
  int v[3][3] = {{UNDEFINED, 5, 1}, {4, 9, 2}, {8, 0, 7}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t[i][j] = v[i][j];
  EXPECT_EQ(return_2Dmax_int(t, 0, 3, 0, 3), 9);
  // The plain versions take a start and a count on each axis: rows 1-2 and columns 1-2 hold 9, 2,
  // 0 and 7.
  EXPECT_EQ(return_2Dmin_int(t, 1, 2, 1, 2), 0);
  EXPECT_EQ(return_2Dmin_int(t, 0, 0, 0, 3), 0);
  int r = -1, c = -1;
  EXPECT_EQ(return_2Dmax_coor_int(t, -1, -1, -1, -1, &r, &c), 9);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(return_2Dmin_coor_int(t, 0, 1, 0, 3, &r, &c), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(return_2Dmin_coor_int(t, 0, 1, 0, 1, &r, &c), UNDEFINED);
  // The versions with coordinates take a start and an excluded end, so rows 1 to 1 are empty and
  // give 0. As a count, the same 1 would select row 1 and give 2.
  EXPECT_EQ(return_2Dmin_coor_int(t, 1, 1, 0, 3, &r, &c), 0);
  free_int(t, -1);
}

TEST(ArrayStats, CopiesAndDuplicates) {
  double before = get_alloc_mem();
  int **t = declare_int(2, 3);
  t[1][2] = 6;
  int **old = declare_int(5, 5);
  // The old 5 x 5 table is taken over and reshaped to the source's 2 rows, so only c is released
  // below.
  int **c = copy_int(t, old, -1, -1);
  EXPECT_EQ(read_array_size(c, 8), 2);
  EXPECT_EQ(c[1][2], 6);
  int **d = duplicate_int(t, 1, 2);
  EXPECT_EQ(read_array_size(d, 8), 1);
  EXPECT_EQ(read_array_size(d[0], 4), 2);
  EXPECT_EQ(copy_int(nullptr, nullptr, 1, 1), nullptr);
  free_int(t, -1);
  free_int(c, -1);
  free_int(d, -1);
  char **s = declare_char(2, 3);
  strcpy(s[0], "ab");
  // Lengthening one row makes the table ragged. Row 0 of the copy still gets 6 bytes, so its
  // length is not taken from its own source row.
  s[1] = static_cast<char *>(vrealloc(s[1], 6));
  strcpy(s[1], "abcde");
  char **sc = copy_char(s, nullptr, -1, -1);
  EXPECT_EQ(read_array_size(sc[0], 1), 6);
  EXPECT_STREQ(sc[1], "abcde");
  char **sd = duplicate_char(s, -1, -1);
  EXPECT_STREQ(sd[0], "ab");
  free_char(s, -1);
  free_char(sc, -1);
  free_char(sd, -1);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(ArrayStats, MoveSwapInvert) {
  int a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  invert_list_int(a, 3);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{3, 2, 1, 4}));
  swap_int(a, b, 2);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{5, 6, 1, 4}));
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{3, 2, 7, 8}));
  EXPECT_EQ(ga_memcpy_int(a, b, 4), b);
  EXPECT_EQ(b[2], 1);
  char s[] = "abc";
  invert_list_char(s, 3);
  EXPECT_STREQ(s, "cba");
  int **t = declare_int(2, 1);
  t[0][0] = 1;
  t[1][0] = 3;
  // Values are mirrored within the bounds 0 and 10: 1 becomes 9 and 3 becomes 7.
  inverse_int(t, 2, 0, 0, 10);
  EXPECT_EQ(t[0][0], 9);
  EXPECT_EQ(t[1][0], 7);
  free_int(t, -1);
  float **f = declare_float(1, 2);
  f[0][1] = 2;
  // Bounds 5 and 1 turn 2 into 5 + 1 - 2 = 4. The next call, with both bounds 1, turns that into 1
  // + 1 - 4 = -2.
  inverse_2D_float(f, 0, 1, 1, 1, 5, 1);
  EXPECT_EQ(f[0][1], 4.0f);
  inverse_float(f, 1, 1, 1, 1);
  EXPECT_EQ(f[0][1], -2.0f);
  free_float(f, -1);
}
