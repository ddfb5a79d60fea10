/*
 * Checks the integer row tables on small hand-made data: counting equal rows, sorting rows in
 * place and shuffling a list. The tables come from declare_int and are released with free_int.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/arrays.h"
#include "base/int_lists.h"
#include "base/memory.h"

TEST(IntRows, CountIntStrings)
{
  int **rows = declare_int(3, 2);
  const int v[3][2] = {{1, 2}, {3, 4}, {1, 2}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) rows[i][j] = v[i][j];
  testing::internal::CaptureStdout();
  // A result row holds the two values followed by their count, so {1, 2}, present twice, becomes
  // {1, 2, 2}.
  int **d = count_int_strings(rows, 3, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "**");
  ASSERT_EQ(read_array_size(d, sizeof(int *)), 2);
  EXPECT_EQ(std::vector<int>(d[0], d[0] + 3), (std::vector<int>{3, 4, 1}));
  EXPECT_EQ(std::vector<int>(d[1], d[1] + 3), (std::vector<int>{1, 2, 2}));
  free_int(d, -1);
  free_int(rows, -1);
  EXPECT_EQ(count_int_strings(nullptr, 0, 2), nullptr);
}

TEST(IntRows, HeapSortOfIntRows)
{
  int **rows = declare_int(4, 2);
  const int v[4][2] = {{3, 0}, {1, 0}, {2, 0}, {1, 5}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 2; j++) rows[i][j] = v[i][j];
  // The row addresses are saved before the sort, since afterwards a swap of pointers could not be
  // told from a move of contents.
  int *blocks[4];
  for (int i = 0; i < 4; i++) blocks[i] = rows[i];
  hsort_list_array((void **)rows, 4, sizeof(int), 2, 0, 2);
  const int want[4][2] = {{1, 0}, {1, 5}, {2, 0}, {3, 0}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(rows[i], blocks[i]);  // contents move, rows stay
    EXPECT_EQ(rows[i][0], want[i][0]);
    EXPECT_EQ(rows[i][1], want[i][1]);
  }
  free_int(rows, -1);
}

TEST(IntRowsDeathTest, SelfTestEndsWithStatusOne)
{
  EXPECT_EXIT(test_hsort_list_array(), testing::ExitedWithCode(1), "\n0 0\n1 1\n.*\n99 99");
}

TEST(IntRows, RandomizeKeepsTheValues)
{
  std::vector<int> v(50);
  std::iota(v.begin(), v.end(), 0);
  // Sorting a copy must give 0 to 49 again, so a lost or doubled value shows whatever the shuffled
  // order.
  randomize_list(v.data(), 50, 0);
  std::vector<int> s = v;
  std::sort(s.begin(), s.end());
  for (int i = 0; i < 50; i++) EXPECT_EQ(s[i], i);
  EXPECT_EQ(randomize_list(nullptr, 0, 3), nullptr);
}
