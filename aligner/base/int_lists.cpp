// Integer lists, heap sort of rows and the combination workers.
#include "base/int_lists.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/sorting.h"
#include "base/strings.h"

// Parses numbers out of text, shuffles, sorts and searches integer rows, and enumerates
// combinations of values. The text parsers share one layout, where element 0 counts itself plus
// the values, until string2num_list_old strips it. The heap sort takes its comparison and copy as
// callbacks, and hsort_list_array supplies those for int-based rows. The two recursive workers
// fill one buffer slot per depth and emit a row at full depth, using *count as the next free row
// of the caller's table.
int *string2num_list2(const char *text, const char *separators)
{
  char **list = string2list2(text, separators);
  if (!list) return nullptr;
  int n = atoi(list[0]);
  int *r = (int *)vcalloc(n, sizeof(int));
  int c = 1;
  // Non-numeric words are skipped and the rest packed, so "3,x,7" gives {3, 3, 7}: the leading 3
  // counts itself and two values.
  for (int i = 1; i < n; i++)
    if (is_number(list[i])) r[c++] = atoi(list[i]);
  r[0] = c;
  free_char(list, -1);
  return r;
}

int *string2num_list(const char *text)
{
  return string2num_list2(text, "\n \t,;");
}

// Returns the values without the leading count, so the caller must know the length some other way.
// A list with no numbers still yields a one-element block holding 0.
int *string2num_list_old(const char *text)
{
  int *counted = string2num_list(text);
  if (!counted) return nullptr;
  int n = counted[0] - 1;
  int *r = (int *)vcalloc(n > 0 ? n : 1, sizeof(int));
  for (int i = 0; i < n; i++) r[i] = counted[i + 1];
  vfree(counted);
  return r;
}

// Shuffles in place by k swaps of two randomly drawn positions, which may coincide; k = 0 means n
// swaps.
int *randomize_list(int *list, int n, int k)
{
  vsrand(0);
  if (!list || n <= 0) return list;
  if (k == 0) k = n;
  for (int i = 0; i < k; i++) {
    int a = rand() % n, b = rand() % n;
    int t = list[a];
    list[a] = list[b];
    list[b] = t;
  }
  return list;
}

int *sort_int_1D(int *values, int n)
{
  if (!values || n < 2) return values;
  qsort(values, n, sizeof(int), [](const void *a, const void *b) {
    int x = *(const int *)a, y = *(const int *)b;
    // Comparing instead of subtracting keeps the sign right where x - y would overflow.
    return (x > y) - (x < y);
  });
  return values;
}

// The holder is static, so the next hit overwrites what an earlier call returned.
int **search_in_list_array(int *key, int *index, int width, int **rows, int n, size_t el_size)
{
  static int **holder;
  void *hit = bsearch_array(key, index, 0, width, (void **)rows, n, 0, el_size, hsort_cmp);
  if (!hit) return nullptr;
  if (!holder) holder = (int **)vcalloc(1, sizeof(int *));
  holder[0] = (int *)hit;
  return holder;
}

// Sorts ascending by copying row contents through tmp; the pointers in rows stay where they are.
// The order of equal rows is not preserved.
void **hsort_array(void **rows, int n, int row_len, size_t el_size, int first, int count, Hsort_cmp cmp, Hsort_cpy cpy)
{
  // Fewer than two rows must leave here: with n = 1 the --ir == 1 test below would never be met.
  if (!rows || n < 2) return rows;
  void *tmp = vcalloc((size_t)row_len, el_size);
  // Positions are 1-based: row p lives in rows[p - 1].
  auto at = [&](int p) { return rows[p - 1]; };
  int l = n / 2 + 1, ir = n;
  for (;;) {
    // While l > 1 the heap is being built from the last parent down, for n = 5 from rows 2 and 1.
    // After that, each pass moves the largest row to position ir and sifts the displaced one from
    // the top.
    if (l > 1) {
      --l;
      cpy(tmp, at(l), row_len, el_size);
    } else {
      cpy(tmp, at(ir), row_len, el_size);
      cpy(at(ir), at(1), row_len, el_size);
      if (--ir == 1) {
        cpy(at(1), tmp, row_len, el_size);
        break;
      }
    }
    int i = l, j = l + l;
    while (j <= ir) {
      // Picks the larger child, so that the parent replaced by it dominates both.
      if (j < ir && cmp(at(j), at(j + 1), first, count, el_size) < 0) j++;
      if (cmp(tmp, at(j), first, count, el_size) < 0) {
        cpy(at(i), at(j), row_len, el_size);
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    cpy(at(i), tmp, row_len, el_size);
  }
  vfree(tmp);
  return rows;
}

// The workers write into tables sized by their callers: a table too small is
// reported instead of being written past its end.
static void check_room(void *result, int count)
{
  // count is the index about to be written, so it must stay below the number of rows.
  if (count >= read_array_size(result, sizeof(void *))) {
    fprintf_error(stderr, "\nERROR: combination table too small (%d rows) [FATAL:%s]\n", count, PROGRAM);
    myexit(1);
  }
}

// Tries each value from min to max at each depth; length 2, min 0, max 2, step 2 gives 00, 02, 20,
// 22. *count advances only for stored rows, not for printed ones.
int r_generate_array_int_list(int length, int max, int min, int step, int **result, int depth, int *count, FILE *stream, int *buffer)
{
  if (depth == length) {
    if (result) {
      check_room(result, *count);
      for (int i = 0; i < length; i++) result[*count][i] = buffer[i];
      (*count)++;
    } else if (stream) {
      for (int i = 0; i < length; i++) fprintf(stream, "%3d ", buffer[i]);
      fprintf(stream, "\n");
    }
    return *count;
  }
  // A step of 0 or less would never carry v past max.
  if (step <= 0) return *count;
  for (long v = min; v <= max; v += step) {
    buffer[depth] = (int)v;
    r_generate_array_int_list(length, max, min, step, result, depth + 1, count, stream, buffer);
  }
  return *count;
}

// Rows receive the string pointers from lists, not copies, so the strings must outlive the table.
// *count also advances when rows are printed or merely counted.
int r_generate_array_string_list(int length, char ***lists, int *sizes, char ***result, int depth, int *count,
                                 FILE *stream, char **buffer, int mode, int previous)
{
  if (depth == length) {
    if (result) {
      check_room(result, *count);
      for (int i = 0; i < length; i++) result[*count][i] = buffer[i];
    } else if (stream) {
      for (int i = 0; i < length; i++) fprintf(stream, "%s ", buffer[i]);
      fprintf(stream, "\n");
    }
    (*count)++;
    return *count;
  }
  // Mode '!' keeps indices strictly increasing across depths: two lists of 3 give 01, 02, 12. A
  // first call needs previous = -1 to include index 0.
  int start = (mode == '!') ? previous + 1 : 0;
  for (int i = start; i < sizes[depth]; i++) {
    buffer[depth] = lists[depth][i];
    r_generate_array_string_list(length, lists, sizes, result, depth + 1, count, stream, buffer, mode, i);
  }
  return *count;
}

int **make_recursive_combination_table(int n, int *sizes, int *count, int **table, int depth)
{
  if (n == 0) {
    fprintf(stderr, "\nNULL RETURNED");
    *count = 1;
    return nullptr;
  }
  if (depth != 0) return table;
  long rows = 1;
  // A size of 0 or less makes the product 0, giving a null table and *count 0.
  for (int i = 0; i < n; i++) rows *= (sizes[i] > 0 ? sizes[i] : 0);
  *count = (int)rows;
  if (rows == 0) return nullptr;
  table = declare_int((int)rows, n);
  std::vector<int> idx(n, 0);
  for (long r = 0; r < rows; r++) {
    for (int k = 0; k < n; k++) table[r][k] = idx[k];
    // Counts like an odometer with the last column fastest: sizes {2, 3} give 00, 01, 02, 10, 11,
    // 12.
    for (int k = n - 1; k >= 0; k--) {
      if (++idx[k] < sizes[k]) break;
      idx[k] = 0;
    }
  }
  return table;
}

int **count_int_strings(int **rows, int n, int width)
{
  if (!rows || n <= 0 || width <= 0) return nullptr;
  // Sorting on all width columns brings identical rows together, so comparing with the last
  // distinct row is enough. The caller's table is reordered.
  sort_list_int(rows, width, width - 1, 0, n - 1);
  std::vector<int *> distinct;
  for (int i = 0; i < n; i++) {
    if (distinct.empty() || memcmp(distinct.back(), rows[i], width * sizeof(int)) != 0) {
      int *d = (int *)vcalloc(width + 1, sizeof(int));
      memcpy(d, rows[i], width * sizeof(int));
      distinct.push_back(d);
      fprintf(stdout, "*");
    }
    distinct.back()[width]++;
  }
  int m = (int)distinct.size();
  int **result = (int **)vcalloc(m, sizeof(int *));
  for (int i = 0; i < m; i++) result[i] = distinct[i];
  // Orders by the copy count: {1,2}, {3,4}, {1,2} becomes {3,4,1}, {1,2,2}.
  sort_int(result, width + 1, width, 0, m - 1);
  return result;
}

static void *int_row_cpy(void *target, void *source, int n_elements, size_t el_size)
{
  // hsort_cpy counts in ints, so the size is converted: 3 elements of 8 bytes are 6 ints when int
  // has 4.
  return hsort_cpy((int *)target, (const int *)source, (int)(n_elements * el_size / sizeof(int)));
}

// el_size comes before row_len here, the reverse of hsort_array.
void **hsort_list_array(void **rows, int n, size_t el_size, int row_len, int first, int count)
{
  return hsort_array(rows, n, row_len, el_size, first, count, hsort_cmp, int_row_cpy);
}

int test_hsort_list_array(void)
{
  const int n = 100;
  int **t = declare_int(n, 3);
  for (int i = 0; i < n; i++) t[i][0] = i;
  hsort_list_array((void **)t, n, sizeof(int), 3, 0, 1);
  for (int i = 0; i < n; i++) fprintf(stderr, "\n%d %d", t[i][0], i);
  free_int(t, -1);
  // Ends the process with status 1 even when the printed pairs match.
  myexit(1);
  return 1;
}
