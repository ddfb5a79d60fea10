/*
 * Checks the sorts and searches over tables in memory and in files, first on small tables with
 * known results and then against the standard library on random ones. Tables are built by a
 * helper, sorted through their row pointers, and copied into vectors so that rows are compared by
 * content. Row ranges are given as first and last row, both included. The file functions work from
 * the current stream position, so each call is preceded by a seek or rewind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/sorting.h"

namespace {

// Needs at least one row, and no row longer than the first, whose length sets the width of the
// table. The caller releases the result with free_int.
int **table(const std::vector<std::vector<int>> &rows) {
  int **t = declare_int((int)rows.size(), (int)rows[0].size());
  for (size_t i = 0; i < rows.size(); i++)
    for (size_t j = 0; j < rows[i].size(); j++) t[i][j] = rows[i][j];
  return t;
}

// Copies the values, so the result stays valid after the table is sorted again or freed.
std::vector<std::vector<int>> rows_of(int **t, int n, int w) {
  std::vector<std::vector<int>> r;
  for (int i = 0; i < n; i++) r.emplace_back(t[i], t[i] + w);
  return r;
}

}  // namespace

TEST(Sorting, IntFieldAscendingAndDescending) {
  int **t = table({{5, 'a'}, {2, 'b'}, {9, 'c'}});
  // The arguments after the table are the number of fields, the key field, and the first and last
  // row.
  sort_int(t, 2, 0, 0, 2);
  EXPECT_EQ(rows_of(t, 3, 2), (std::vector<std::vector<int>>{{2, 'b'}, {5, 'a'}, {9, 'c'}}));
  sort_int_inv(t, 2, 0, 0, 2);
  EXPECT_EQ(rows_of(t, 3, 2), (std::vector<std::vector<int>>{{9, 'c'}, {5, 'a'}, {2, 'b'}}));
  free_int(t, -1);
  EXPECT_EQ(sort_int(nullptr, 2, 0, 0, 2), nullptr);
}

TEST(Sorting, ListSorts) {
  int **t = table({{1, 7}, {1, 3}, {0, 9}});
  // Key field 1 here means fields 0 to 1 compared in turn: the rows starting with 1 tie, and 3
  // before 7 decides.
  sort_list_int(t, 2, 1, 0, 2);
  EXPECT_EQ(rows_of(t, 3, 2), (std::vector<std::vector<int>>{{0, 9}, {1, 3}, {1, 7}}));
  sort_list_int_inv(t, 2, 1, 0, 2);
  EXPECT_EQ(rows_of(t, 3, 2), (std::vector<std::vector<int>>{{1, 7}, {1, 3}, {0, 9}}));
  int *a = t[1];
  // An undefined field matches whatever it is compared with, so {1, 3} and this row come out
  // equal.
  int u[2] = {1, UNDEFINED};
  int *b = u;
  // The comparison function takes no field argument and reads this global, so it must be set
  // before a direct call.
  sort_field = 1;
  EXPECT_EQ(cmp_list_int(&a, &b), 0);
  free_int(t, -1);

  int **v = table({{1, 0, 5}, {0, 0, 5}, {9, 0, 1}});
  // Fields are compared in the order listed, up to the -1. Field 2 puts the row with 1 first; the
  // two rows with 5 tie there and field 0 places 0 before 1.
  int list[3] = {2, 0, -1};
  sort_list_int2(v, list, 0, 0, 2);
  EXPECT_EQ(rows_of(v, 3, 3), (std::vector<std::vector<int>>{{9, 0, 1}, {0, 0, 5}, {1, 0, 5}}));
  sort_list_int2(v, list, 0, 0, -1);  // last row -1: nothing sorted
  EXPECT_EQ(v[0][0], 9);
  // With no field listed there is nothing to compare, so two different rows count as equal.
  int empty[1] = {-1};
  order = empty;
  a = v[0];
  b = v[1];
  EXPECT_EQ(cmp_list_int2(&a, &b), 0);
  free_int(v, -1);
}

TEST(Sorting, AgreeWithReferenceSortOnRandomTables) {
  // The fixed seed gives the same tables on every run with a given library, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (int n : {1, 2, 17, 300}) {
    // Eleven possible values make ties certain in the larger tables.
    std::uniform_int_distribution<int> d(-5, 5);
    std::vector<std::vector<int>> rows((size_t)n, std::vector<int>(3));
    for (auto &r : rows)
      for (int &x : r) x = d(rng);
    for (int field = 0; field < 3; field++) {
      int **t = table(rows);
      sort_int(t, 3, field, 0, n - 1);
      auto got = rows_of(t, n, 3);
      auto ref = rows;
      std::stable_sort(ref.begin(), ref.end(), [&](auto &x, auto &y) { return x[field] < y[field]; });
      for (int i = 0; i < n; i++) EXPECT_EQ(got[i][field], ref[i][field]);  // ties: any order
      // Sorting both sides fully removes the effect of tie order, so a lost, doubled or mixed-up
      // row still shows.
      auto a = got, b = rows;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);  // same rows
      sort_int_inv(t, 3, field, 0, n - 1);
      // A descending key column is the ascending reference read from its end.
      for (int i = 0; i < n; i++) EXPECT_EQ(t[i][field], ref[n - 1 - i][field]);
      sort_list_int(t, 3, 2, 0, n - 1);
      auto lex = rows;
      std::sort(lex.begin(), lex.end());
      EXPECT_EQ(rows_of(t, n, 3), lex);  // all fields compared: fully determined
      free_int(t, -1);
    }
    double **dt = declare_double(n, 2);
    std::vector<double> vals;
    // The same double goes into the table and the reference, so exact comparison is valid: sorting
    // moves values without computing new ones.
    for (int i = 0; i < n; i++) vals.push_back(dt[i][1] = d(rng) / 3.0);
    sort_double_inv(dt, 2, 1, 0, n - 1);
    std::sort(vals.rbegin(), vals.rend());
    for (int i = 0; i < n; i++) EXPECT_EQ(dt[i][1], vals[i]);
    free_double(dt, -1);
    float **ft = declare_float(n, 1);
    for (int i = 0; i < n; i++) ft[i][0] = (float)d(rng);
    sort_float(ft, 1, 0, 0, n - 1);
    for (int i = 1; i < n; i++) EXPECT_LE(ft[i - 1][0], ft[i][0]);
    sort_float_inv(ft, 1, 0, 0, n - 1);
    for (int i = 1; i < n; i++) EXPECT_GE(ft[i - 1][0], ft[i][0]);
    free_float(ft, -1);
  }
}

TEST(Sorting, StringsAndSelections) {
  char a[] = "pear", b[] = "apple", c[] = "fig";
  char *s[3] = {a, b, c};
  sort_string_array(s, 3);
  EXPECT_STREQ(s[0], "apple");
  EXPECT_STREQ(s[2], "pear");
  int **t = table({{4}, {2}, {2}, {7}});
  // Rows 1 and 2 tie for the smallest value, and the expected answer is row 1.
  EXPECT_EQ(flash_sort_int(t, 1, 0, 0, 3), t[1]);
  EXPECT_EQ(flash_sort_int_inv(t, 1, 0, 0, 3), t[3]);
  EXPECT_EQ(flash_sort_int(t, 1, 0, 0, -1), nullptr);
  free_int(t, -1);
  // The rows are in ascending order over both fields, as the search relies on it to find its way.
  int **l = table({{1, 0}, {3, 0}, {5, 1}, {7, 0}});
  int key[2] = {5, 1};
  int **hit = search_in_list_int(key, 1, l, 4);
  ASSERT_NE(hit, nullptr);
  // The hit is the address of a slot in the table, so it takes one dereference to reach the row.
  EXPECT_EQ(*hit, l[2]);
  key[0] = 4;
  EXPECT_EQ(search_in_list_int(key, 1, l, 4), nullptr);
  free_int(l, -1);
}

TEST(Sorting, BinarySearchOverRecords) {
  int r[4][1] = {{1}, {3}, {5}, {7}};
  void *recs[4] = {r[0], r[1], r[2], r[3]};
  int index = -1, key = 5;
  EXPECT_EQ(bsearch_array(&key, &index, 0, 1, recs, 4, 0, sizeof(int), hsort_cmp), recs[2]);
  EXPECT_EQ(index, 2);
  // 4 lies between two records, so the search has to end without a match.
  key = 4;
  EXPECT_EQ(bsearch_array(&key, &index, 0, 1, recs, 4, 0, sizeof(int), hsort_cmp), nullptr);
  key = 1;
  EXPECT_EQ(bsearch_array(&key, &index, 0, 1, recs, 4, 0, sizeof(int), hsort_cmp), recs[0]);
  EXPECT_EQ(bsearch_array(&key, &index, 0, 1, recs, 0, 0, sizeof(int), hsort_cmp), nullptr);
  int x[2] = {1, 2}, y[2] = {1, 3};
  EXPECT_EQ(hsort_cmp(x, y, 0, 2, 4), -1);
  // With one field compared the differing second value is never reached, and with none the records
  // are equal.
  EXPECT_EQ(hsort_cmp(x, y, 0, 1, 4), 0);
  EXPECT_EQ(hsort_cmp(x, y, 0, 0, 4), 0);
}

TEST(Sorting, QuantileRank) {
  // The column runs from largest to smallest, so q = 1 gives row 0 and q = 0 gives 4, one past the
  // last row.
  int **t = table({{9}, {7}, {5}, {3}});
  EXPECT_EQ(quantile_rank(t, 0, 4, 0.5), 3);
  EXPECT_EQ(quantile_rank(t, 0, 4, 1), 0);
  EXPECT_EQ(quantile_rank(t, 0, 4, 0), 4);
  EXPECT_EQ(quantile_rank(t, 0, 4, 0.1), 4);  // n x q below 1: the first (smallest) value
  EXPECT_EQ(quantile_rank(t, 0, 4, 0.875), 1);
  free_int(t, -1);
}

TEST(Sorting, DichotomyAndCopy) {
  double low = 0, high = 100;
  // A value of 3 is below the target 5, so low moves up to 50 and the next guess is (50 + 100) / 2
  // = 75. A value of 9 moves high down to 50 instead, giving 25.
  EXPECT_EQ(dichotomy(3, 5, 50, &low, &high), 75);
  EXPECT_EQ(low, 50);
  low = 0;
  high = 100;
  EXPECT_EQ(dichotomy(5, 5, 50, &low, &high), 50);
  EXPECT_EQ(dichotomy(9, 5, 50, &low, &high), 25);
  EXPECT_EQ(high, 50);
  int a[3] = {1, 2, 3}, b[3] = {0, 0, 0};
  EXPECT_EQ(hsort_cpy(b, a, 3), b);
  EXPECT_EQ(b[2], 3);
}

TEST(Sorting, FileTables) {
  FILE *fp = tmpfile();
  ASSERT_NE(fp, nullptr);
  // The leading integer is not part of the table; it shows that sorting and searching can start in
  // the middle of a file.
  int header = 42;
  fwrite(&header, sizeof(int), 1, fp);
  int recs[4][2] = {{3, 0}, {1, 0}, {2, 0}, {1, 5}};
  fwrite(recs, sizeof(recs), 1, fp);
  fseek(fp, sizeof(int), SEEK_SET);
  hsort_list_file(fp, 4, sizeof(int), 2, 0, 2);
  int got[4][2];
  fseek(fp, sizeof(int), SEEK_SET);
  ASSERT_EQ(fread(got, sizeof(got), 1, fp), 1u);
  int want[4][2] = {{1, 0}, {1, 5}, {2, 0}, {3, 0}};
  EXPECT_EQ(memcmp(got, want, sizeof(want)), 0);
  int key[2] = {2, 0}, index = -1;
  fseek(fp, sizeof(int), SEEK_SET);
  void **l = search_in_list_file(key, &index, 2, fp, 4, sizeof(int), 2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(static_cast<int *>(l[0])[0], 2);
  // The first field still matches a record, so this fails only if the second one is compared too.
  key[1] = 9;
  fseek(fp, sizeof(int), SEEK_SET);
  EXPECT_EQ(search_in_list_file(key, &index, 2, fp, 4, sizeof(int), 2), nullptr);
  fclose(fp);
}

TEST(Sorting, FileHeapSortAgreesWithReference) {
  std::mt19937 rng(3);
  for (int n : {0, 1, 2, 5, 64}) {
    FILE *fp = tmpfile();
    std::vector<int> v((size_t)n);
    for (int &x : v) x = (int)(rng() % 20);
    // An empty vector may have a null data pointer, so nothing is written or read for n = 0.
    if (n) fwrite(v.data(), sizeof(int), (size_t)n, fp);
    rewind(fp);
    hsort_list_file(fp, n, sizeof(int), 1, 0, 1);
    std::vector<int> got((size_t)n);
    rewind(fp);
    if (n) {
      ASSERT_EQ(fread(got.data(), sizeof(int), (size_t)n, fp), (size_t)n);
    }
    std::sort(v.begin(), v.end());
    EXPECT_EQ(got, v);
    fclose(fp);
  }
}
