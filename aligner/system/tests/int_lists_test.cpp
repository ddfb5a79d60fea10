/*
 * Checks number lists, two recursive generators, a heap sort that works through callbacks and a
 * search in sorted rows. Arrays from the library are freed with vfree or free_int, while a search
 * hit points into the rows and is not freed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/int_lists.h"
#include "base/memory.h"
#include "system/string_cuts.h"
#include "base/strings.h"

TEST(IntLists, NumberLists)
{
  int *l = string2num_list("4,x,-2");
  ASSERT_NE(l, nullptr);
  // Element 0 counts itself as well as the numbers: two numbers give 3. The word x is skipped.
  EXPECT_EQ(l[0], 3);
  EXPECT_EQ(l[1], 4);
  EXPECT_EQ(l[2], -2);
  vfree(l);
  // Separators alone give null, whereas words without any number, as in "a b" below, give a list
  // whose count is 1.
  EXPECT_EQ(string2num_list(" ,; "), nullptr);
  EXPECT_EQ(string2num_list(nullptr), nullptr);
  l = string2num_list("a b");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[0], 1);
  vfree(l);
  l = string2num_list2("1:2:30", ":");
  EXPECT_EQ(l[0], 4);
  EXPECT_EQ(l[3], 30);
  vfree(l);
  l = string2num_list_old("7 8");
  // This variant stores no count, so the numbers start at index 0.
  EXPECT_EQ(l[0], 7);
  EXPECT_EQ(l[1], 8);
  vfree(l);
  int v[] = {5, -1, 3, 3, 0};
  sort_int_1D(v, 5);
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{-1, 0, 3, 3, 5}));
}

TEST(IntLists, RecursiveWorkers)
{
  char a[] = "a", b[] = "b", c[] = "c";
  char *l[] = {a, b, c};
  char **lists[] = {l, l};
  int sizes[] = {3, 3};
  char *buffer[2];
  int count = 0;
  char buf[256] = {0};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  r_generate_array_string_list(2, lists, sizes, nullptr, 0, &count, f, buffer, '!', -1);
  // Closing the stream flushes the text into buf, so it must come before the comparison.
  fclose(f);
  // Two out of three words, each pair once and in list order, make three lines.
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(buf, "a b \na c \nb c \n");

  int n = 0;
  int dims[] = {2, 3};
  // One row for each combination, 2 * 3 = 6. The last position changes fastest: row 3 is (1, 0)
  // and row 5 is (1, 2).
  int **t = make_recursive_combination_table(2, dims, &n, nullptr, 0);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(t[0][0], 0);
  EXPECT_EQ(t[0][1], 0);
  EXPECT_EQ(t[1][1], 1);
  EXPECT_EQ(t[3][0], 1);
  EXPECT_EQ(t[5][1], 2);
  free_int(t, -1);
  EXPECT_EQ(make_recursive_combination_table(0, dims, &n, nullptr, 0), nullptr);
  // With no positions the product is the empty one, 1, although there is no table.
  EXPECT_EQ(n, 1);
}

// Compares count values from column first on. It tests for less and does not subtract, which could
// overflow.
static int cmp_rows(const void *a, const void *b, int first, int count, size_t)
{
  const int *x = (const int *)a, *y = (const int *)b;
  for (int i = first; i < first + count; i++)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// Copies n elements of el bytes and returns the target, as memcpy does.
static void *cpy_rows(void *t, void *s, int n, size_t el)
{
  return memcpy(t, s, n * el);
}

TEST(IntLists, HeapSortMatchesReference)
{
  srand(7);
  for (int n : {0, 1, 2, 3, 17, 100}) {
    // Zero rows are sorted too, but the array is still made with one.
    int **rows = declare_int(n > 0 ? n : 1, 3);
    std::vector<std::vector<int>> ref;
    for (int i = 0; i < n; i++) {
      // Values from 0 to 4 make many equal keys.
      for (int j = 0; j < 3; j++) rows[i][j] = rand() % 5;
      ref.push_back({rows[i][0], rows[i][1], rows[i][2]});
    }
    // Sorts by two columns from column 0. The third is not compared below, because a heap sort may
    // leave rows with equal keys in another order than stable_sort.
    hsort_array((void **)rows, n, 3, sizeof(int), 0, 2, cmp_rows, cpy_rows);
    std::stable_sort(ref.begin(), ref.end(), [](const std::vector<int> &a, const std::vector<int> &b) {
      return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
    });
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(rows[i][0], ref[i][0]);
      EXPECT_EQ(rows[i][1], ref[i][1]);
    }
    free_int(rows, -1);
  }
}

TEST(IntLists, SearchInListArray)
{
  int **rows = declare_int(4, 2);
  for (int i = 0; i < 4; i++) {
    // Keys 1, 3, 5, 7 in rising order: 5 is in row 2, and 4 falls between two rows.
    rows[i][0] = 2 * i + 1;
    rows[i][1] = i;
  }
  int key[] = {5, 0}, idx = -1;
  int **hit = search_in_list_array(key, &idx, 1, rows, 4, sizeof(int));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(hit[0], rows[2]);
  key[0] = 4;
  EXPECT_EQ(search_in_list_array(key, &idx, 1, rows, 4, sizeof(int)), nullptr);
  free_int(rows, -1);
}
