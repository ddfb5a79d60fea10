/*
 * Builds, resizes, copies and frees multi-level tables whose sizes are recovered from the blocks
 * themselves. The declare functions funnel into one recursive builder, while the typed wrappers at
 * the end are stamped from one macro over the generic void versions. Rows are either separate
 * blocks or, for text and blocked tables, carved from a row block reserved for the table. Null
 * stands for an empty table or row and counts as size zero. A resize may move the table, so the
 * old address must not be used afterwards.
 */
#include "base/arrays.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "base/memory.h"

namespace {

// Dimensions {2, 3, 4} give a block of 2 addresses, each to a block of 3 addresses, each to 4
// elements. The recursion passes true, so clear has an effect only when n is 1 or 2. A zero in the
// last dimension leaves null rows; a zero before it makes that level null.
void *declare_rec(int n, const int *d, size_t size, bool clear) {
  if (n <= 0) return nullptr;
  for (int i = 0; i < n; i++)
    if (d[i] < 0) return nullptr;
  if (n == 1) return d[0] ? sub_vcalloc(d[0], size, clear ? 1 : 0) : nullptr;
  if (d[0] == 0) return nullptr;
  void **rows = static_cast<void **>(vcalloc(d[0], sizeof(void *)));
  for (int i = 0; i < d[0]; i++) {
    if (n == 2)
      rows[i] = d[1] ? sub_vcalloc(d[1], size, clear ? 1 : 0) : nullptr;
    else
      rows[i] = declare_rec(n - 1, d + 1, size, true);
  }
  return rows;
}

std::vector<int> read_dims(int n, va_list ap) {
  std::vector<int> d(n > 0 ? n : 0);
  for (int i = 0; i < n; i++) d[i] = va_arg(ap, int);
  return d;
}

long row_count(const void *a) { return a ? read_array_size(a, sizeof(void *)) : 0; }
long elem_count(const void *a, size_t size) { return a ? read_array_size(a, size) : 0; }

}  // namespace

void *declare_arrayN2(int n, const int *dims, size_t size) { return declare_rec(n, dims, size, true); }

void *declare_arrayN2nomemset(int n, const int *dims, size_t size) { return declare_rec(n, dims, size, false); }

void *declare_arrayN(int n, size_t size, ...) {
  va_list ap;
  va_start(ap, size);
  std::vector<int> d = read_dims(n, ap);
  va_end(ap);
  return declare_rec(n, d.data(), size, true);
}

void *declare_arrayNnomemset(int n, size_t size, ...) {
  va_list ap;
  va_start(ap, size);
  std::vector<int> d = read_dims(n, ap);
  va_end(ap);
  return declare_rec(n, d.data(), size, false);
}

// Sizes only grow here: a dimension at or below the current count, -1 included, leaves that block
// as it is.
void *realloc_arrayN2(int n, void *array, const int *dims, size_t size) {
  if (n <= 0) return nullptr;
  if (n == 1) {
    long cur = elem_count(array, size);
    if (dims[0] > cur) return vrealloc(array, (size_t)dims[0] * size);
    return array;
  }
  long c = row_count(array);
  long visit;
  if (dims[0] > c) {
    array = vrealloc(array, (size_t)dims[0] * sizeof(void *));
    visit = dims[0];
  } else {
    // With 5 rows, dims {3, 10} widens rows 0 to 2 and leaves rows 3 and 4 alone, while {-1, 10}
    // widens all 5.
    visit = dims[0] == -1 ? c : dims[0];
  }
  void **rows = static_cast<void **>(array);
  for (long i = 0; i < visit; i++) rows[i] = realloc_arrayN2(n - 1, rows[i], dims + 1, size);
  return array;
}

void *realloc_arrayN(int n, void *array, size_t size, ...) {
  va_list ap;
  va_start(ap, size);
  std::vector<int> d = read_dims(n, ap);
  va_end(ap);
  // A rejected size returns null with the table untouched, so the caller still owns the old one
  // and must not overwrite its only pointer.
  for (int v : d)
    if (v < -1) return nullptr;
  return realloc_arrayN2(n, array, d.data(), size);
}

void free_arrayN(void *array, int n) {
  if (!array) return;
  if (n > 1) {
    void **rows = static_cast<void **>(array);
    // Rows go first because both their count and their addresses live in the block that is freed
    // last.
    long c = row_count(array);
    for (long i = 0; i < c; i++) free_arrayN(rows[i], n - 1);
  }
  vfree(array);
}

int **declare_int2(int rows, const int *lengths, int extra) {
  if (rows <= 0) return nullptr;
  int **a = static_cast<int **>(vcalloc(rows, sizeof(int *)));
  for (int i = 0; i < rows; i++) {
    // Lengths {3, 0} with extra 1 give rows of 4 and 1 ints; a sum of zero or less gives a null
    // row.
    int w = lengths[i] + extra;
    a[i] = w > 0 ? static_cast<int *>(vcalloc(w, sizeof(int))) : nullptr;
  }
  return a;
}

int **duplicate_int_rows(int **t) {
  if (!t) return nullptr;
  long n = row_count(t);
  int **c = static_cast<int **>(vcalloc(n, sizeof(int *)));
  for (long i = 0; i < n; i++) {
    if (!t[i]) continue;
    long w = elem_count(t[i], sizeof(int));
    c[i] = static_cast<int *>(vcalloc(w, sizeof(int)));
    memcpy(c[i], t[i], (size_t)w * sizeof(int));
  }
  return c;
}

// Expanded only at the end of the file, which is why it can name new_realloc_array before that is
// defined.
#define ZV_TYPED_2D(T, NAME)                                                                     \
  T **declare_##NAME(int r, int c) { return static_cast<T **>(declare_arrayN(2, sizeof(T), r, c)); } \
  T **declare_##NAME##_nomemset(int r, int c) {                                                  \
    return static_cast<T **>(declare_arrayNnomemset(2, sizeof(T), r, c));                        \
  }                                                                                              \
  void free_##NAME(T **a, int) { free_arrayN(a, 2); }                                            \
  T **realloc_##NAME(T **a, int r, int c, int dr, int dc) {                                      \
    return reinterpret_cast<T **>(realloc_array(reinterpret_cast<void **>(a), sizeof(T), r, c, dr, dc)); \
  }                                                                                              \
  T **new_realloc_##NAME(T **a, int nr, int nc) {                                                \
    return reinterpret_cast<T **>(new_realloc_array(reinterpret_cast<void **>(a), sizeof(T), nr, nc)); \
  }

namespace {
void **new_realloc_array(void **a, size_t e, int nr, int nc) {
  if (!a) return nullptr;
  long r = row_count(a);
  // The first row's width stands for every row, so the table must be rectangular; a null first row
  // counts as width 0.
  long c = a[0] ? elem_count(a[0], e) : 0;
  if (nr == -1) nr = (int)r;
  if (nc == -1) nc = (int)c;
  if (nr > r) {
    a = static_cast<void **>(vrealloc(a, (size_t)nr * sizeof(void *)));
    for (long i = r; i < nr; i++) a[i] = nc ? vcalloc(nc, e) : nullptr;
  } else if (nr < r) {
    for (long i = nr; i < r; i++) vfree(a[i]);
    if (nr == 0) {
      vfree(a);
      return nullptr;
    }
    a = static_cast<void **>(vrealloc(a, (size_t)nr * sizeof(void *)));
  }
  if (nc != c) {
    // Only rows that existed before need the new width, as added ones were already made nc wide.
    long m = r < nr ? r : nr;
    for (long i = 0; i < m; i++) {
      if (nc == 0) {
        vfree(a[i]);
        a[i] = nullptr;
      } else {
        a[i] = vrealloc(a[i], (size_t)nc * e);
      }
    }
  }
  return a;
}
}  // namespace

void **declare_array(int r, int c, size_t size) { return static_cast<void **>(declare_arrayN(2, size, r, c)); }
void **declare_array_nomemset(int r, int c, size_t size) {
  return static_cast<void **>(declare_arrayNnomemset(2, size, r, c));
}

void **realloc_array(void **a, size_t e, int r, int c, int dr, int dc) {
  if (!a) {
    int nr = (r == -1 ? 0 : r) + dr, nc = (c == -1 ? 0 : c) + dc;
    return static_cast<void **>(declare_arrayN(2, e, nr, nc));
  }
  if (r == -1) r = (int)row_count(a);
  if (c == -1) c = a[0] ? (int)elem_count(a[0], e) : 0;
  // A 4 by 10 table with dr 2 and dc -3 becomes 6 by 7; dr -9 clamps to 0 rows, which frees the
  // table and returns null.
  int nr = r + dr, nc = c + dc;
  if (nr < 0) nr = 0;
  if (nc < 0) nc = 0;
  for (int i = nr; i < r; i++) {
    vfree(a[i]);
    a[i] = nullptr;
  }
  if (nr == 0) {
    vfree(a);
    return nullptr;
  }
  a = static_cast<void **>(vrealloc(a, (size_t)nr * sizeof(void *)));
  int m = r < nr ? r : nr;
  if (nc != c) {
    for (int i = 0; i < m; i++) {
      if (nc == 0) {
        vfree(a[i]);
        a[i] = nullptr;
      } else {
        a[i] = vrealloc(a[i], (size_t)nc * e);
      }
    }
  }
  for (int i = r; i < nr; i++) a[i] = nc ? vcalloc(nc, e) : nullptr;
  return a;
}

char **declare_text_rows(int rows) { return grow_text_rows(nullptr, rows); }

char **grow_text_rows(char **t, int rows) {
  // A null table counts 0 rows, so asking for 0 or fewer returns null without allocating.
  long c = row_count(t);
  if (rows <= c) return t;
  t = static_cast<char **>(t ? vrealloc(t, (size_t)rows * sizeof(char *)) : vcalloc(rows, sizeof(char *)));
  for (long i = c; i < rows; i++) t[i] = empty_text_row();
  return t;
}

char *set_text_row(char **t, int i, const char *text, long limit) {
  if (!t) return nullptr;
  if (!text) text = "";
  size_t n = strlen(text);
  // With limit 4, "abcdef" is cut to "abc" in a 4-byte row; limit 1 leaves nothing and selects the
  // shared empty row.
  if (limit > 0 && n > (size_t)limit - 1) n = (size_t)limit - 1;
  char *old = t[i];
  char *row = n ? static_cast<char *>(vcalloc_row(t, n + 1, 1)) : empty_text_row();
  if (n) memcpy(row, text, n);
  t[i] = row;
  // Released only after the copy, so text may point into the row being replaced.
  vfree(old);
  return row;
}

char **copy_text_rows(char **src, char **old) {
  if (!src) return old;
  long n = row_count(src);
  char **t = static_cast<char **>(vcalloc(n, sizeof(char *)));
  size_t bytes = 0, carved = 0;
  for (long i = 0; i < n; i++) {
    size_t len = src[i] ? strlen(src[i]) : 0;
    // If all are under the limit, rows "ab", "" and "cde" count as 2 carved rows and 3 + 4 = 7
    // bytes with terminators. Empty rows use the shared string, and rows at or over the limit stay
    // out of the reservation.
    if (len > 0 && len < ZV_LARGEST_CARVED_ROW) {
      bytes += len + 1;
      carved++;
    }
  }
  reserve_rows(t, carved, bytes);
  for (long i = 0; i < n; i++) {
    if (!src[i]) continue;
    size_t len = strlen(src[i]);
    if (len == 0) {
      t[i] = empty_text_row();
      continue;
    }
    t[i] = static_cast<char *>(vcalloc_row(t, len + 1, 1));
    memcpy(t[i], src[i], len);
  }
  // Passing one table as both src and old keeps it alive, leaving two tables to free.
  if (old && old != src) free_char(old, -1);
  return t;
}

void **declare_blocked_array(int rows, int cols, size_t size) {
  if (rows <= 0) return nullptr;
  void **t = static_cast<void **>(vcalloc(rows, sizeof(void *)));
  return grow_blocked_array(t, rows, cols, size);
}

void **grow_blocked_array(void **t, int rows, int cols, size_t size) {
  long c = row_count(t);
  if (rows > c) t = static_cast<void **>(t ? vrealloc(t, (size_t)rows * sizeof(void *)) : vcalloc(rows, sizeof(void *)));
  long n = rows > c ? rows : c;
  size_t want = cols > 0 ? (size_t)cols * size : 0;
  if (want == 0) return t;
  long empty = 0;
  for (long i = 0; i < n; i++)
    if (!t[i]) empty++;
  // With 5 rows of which 3 are null, and 10 columns of 4 bytes, this reserves 3 rows and 120
  // bytes.
  reserve_rows(t, (size_t)empty, (size_t)empty * want);
  for (long i = 0; i < n; i++) {
    if (!t[i]) t[i] = vcalloc_row(t, (size_t)cols, size);
    else if ((size_t)read_array_size(t[i], 1) < want) t[i] = vrealloc(t[i], want);
  }
  return t;
}

ZV_TYPED_2D(char, char)
ZV_TYPED_2D(short, short)
ZV_TYPED_2D(int, int)
ZV_TYPED_2D(float, float)
ZV_TYPED_2D(double, double)
