/*
 * Implements the table statistics once as templates, then stamps out the named functions for each
 * element type through macros. Entries equal to the type's undefined marker are left out of the
 * summaries. Where a size may be omitted, it is read from the header that the array allocator
 * keeps, so such tables must come from that allocator. Copies are new tables, while swaps,
 * reversals and inversions change their arguments in place.
 */
#include "base/array_stats.h"

#include <cmath>
#include <cstring>

#include "base/arrays.h"
#include "base/memory.h"

namespace {

// The general form has no body on purpose of use: a new element type needs its own marker below
// before the scans can work on it.
template <class T> T undef();
template <> char undef<char>() { return UNDEFINED_CHAR; }
template <> short undef<short>() { return UNDEFINED_SHORT; }
template <> int undef<int>() { return UNDEFINED_INT; }
// A float cannot hold -99999999 exactly; the nearest value is -100000000, so an integer marker
// converted to float still equals this one.
template <> float undef<float>() { return UNDEFINED_FLOAT; }
template <> double undef<double>() { return UNDEFINED_DOUBLE; }

template <class T> bool defined(T v) { return v != undef<T>(); }

// Reads the allocator's header, so t must be the start of an allocated table, not a pointer into
// one or a local array. A null table counts as having no rows.
template <class T> long rows_of(T **t) { return t ? read_array_size(t, sizeof(T *)) : 0; }

// Row 0 speaks for the whole table; a table without rows, or with a null first row, has width 0.
template <class T> long cols_of(T **t) {
  return (t && rows_of(t) > 0 && t[0]) ? read_array_size(t[0], sizeof(T)) : 0;
}

// A negative n means all rows. The running total is kept in T, so a char or short column must have
// a sum that fits its own type.
template <class T> T sum(T **t, int n, int c) {
  if (!t || n == 0) return 0;
  if (n < 0) n = (int)rows_of(t);
  T s = 0;
  for (int i = 0; i < n; i++)
    if (defined(t[i][c])) s = (T)(s + t[i][c]);
  return s;
}

// Unlike sum, a negative n is not looked up but gives 0, as does an n larger than the table. The
// divisor is the number of defined entries: 2, undefined, 4 has mean 3.
template <class T> double mean(T **t, int n, int c) {
  if (!t || n <= 0 || rows_of(t) < n) return 0;
  double s = 0;
  int k = 0;
  for (int i = 0; i < n; i++)
    if (defined(t[i][c])) {
      s += t[i][c];
      k++;
    }
  return k ? s / k : 0;
}

template <class T> double wmean(T **t, int n, int c, int w) {
  if (!t || n == 0) return 0;
  if (n < 0) n = (int)rows_of(t);
  if (rows_of(t) < n) return 0;
  int sc = 0;
  double sw = 0;
  for (int i = 0; i < n; i++)
    if (defined(t[i][c]) && defined(t[i][w])) {
      sc = (int)(sc + t[i][c]);
      sw += t[i][w];
    }
  return sc == 0 ? 0 : sw / sc;
}

template <class T> T sd(T **t, int n, int c, T m) {
  if (!t || n <= 0 || rows_of(t) < n) return 0;
  double s = 0;
  for (int i = 0; i < n; i++) {
    T x = t[i][c];
    if (defined(x) && x != m) s += ((double)m - x) * ((double)m - x);
  }
  T r = (T)(std::sqrt(s) / n);
  return r < 1 ? (T)1 : r;
}

// The comparison is strict, so among equal values the one met first is kept.
template <class T, bool MIN> bool better(T v, T run) { return MIN ? v < run : v > run; }

// An undefined first entry is replaced by the next one until a defined value is found; only then
// do comparisons start. A column with no defined value gives 0, not the marker.
template <class T, bool MIN> T col_extreme(T **t, int n, int c) {
  if (!t || n == 0) return 0;
  if (n < 0) n = (int)rows_of(t);
  T run = t[0][c];
  for (int i = 1; i < n; i++) {
    if (!defined(run))
      run = t[i][c];
    else if (defined(t[i][c]) && better<T, MIN>(t[i][c], run))
      run = t[i][c];
  }
  return defined(run) ? run : (T)0;
}

template <class T, bool MIN> T col_extreme_coor(T **t, int, int c, int *row) {
  if (row) *row = 0;
  long n = rows_of(t);
  // The unnamed second argument has no effect: the whole column is scanned by the header's count.
  // An empty or null table gives the undefined marker here, where col_extreme gives 0 for a null
  // one.
  if (n == 0) return undef<T>();
  T run = t[0][c];
  for (long i = 1; i < n; i++) {
    if (!defined(run)) {
      run = t[i][c];
    } else if (defined(t[i][c]) && better<T, MIN>(t[i][c], run)) {
      run = t[i][c];
      if (row) *row = (int)i;
    }
  }
  return run;
}

// Takes counts, not ends: fr 2 with nr 3 covers rows 2 to 4. The coordinate version below takes
// exclusive ends, so the same rows are fr 2 and er 5 there.
template <class T, bool MIN> T window_extreme(T **t, int fr, int nr, int fc, int nc) {
  if (!t || nr == 0 || nc == 0 || fc < 0) return 0;
  T run = t[fr][fc];
  for (int i = fr; i < fr + nr; i++)
    for (int j = fc; j < fc + nc; j++)
      if (defined(t[i][j]) && better<T, MIN>(t[i][j], run)) run = t[i][j];
  return run;
}

template <class T, bool MIN> T window_extreme_coor(T **t, int fr, int er, int fc, int ec, int *row, int *col) {
  if (!t) return 0;
  // For the ends, -1 stands for the table's full height or the width of row 0; for the starts it
  // stands for 0.
  if (er == -1) er = (int)rows_of(t);
  if (ec == -1) ec = (int)cols_of(t);
  if (fr == -1) fr = 0;
  if (fc == -1) fc = 0;
  if (fr == er || rows_of(t) < er - fr || fc == ec) return 0;
  if (row) *row = 0;
  if (col) *col = 0;
  double run = undef<T>();
  bool have = false;
  for (int i = fr; i < er; i++)
    for (int j = fc; j < ec; j++) {
      T v = t[i][j];
      if (!have || run == (double)undef<T>()) {
        run = v;
        have = true;
      } else if (defined(v) && better<double, MIN>(v, run)) {
        run = v;
        if (row) *row = i;
        if (col) *col = j;
      }
    }
  return (T)run;
}

// Row extremes of float and double tables lose their fraction, cut towards zero: 2.7 becomes 2 and
// -2.7 becomes -2. Integer types pass unchanged.
template <class T> T whole(T v) { return v; }
template <> float whole<float>(float v) { return std::trunc(v); }
template <> double whole<double>(double v) { return std::trunc(v); }

// Here n is the number of columns to scan in row r and must be given, as no header is read.
// Comparison uses the full values; whole is applied only to the winner, so 2.3 and 2.7 are still
// told apart.
template <class T, bool MIN> T row_extreme(T **t, int n, int r) {
  if (!t || n <= 0) return 0;
  bool have = false;
  T run = 0;
  for (int j = 0; j < n; j++) {
    T v = t[r][j];
    if (!defined(v)) continue;
    if (!have || better<T, MIN>(v, run)) run = v;
    have = true;
  }
  return have ? whole(run) : (T)0;
}

template <class T> T **copy_table(T **t, T **old, int r, int c) {
  if (!t) return nullptr;
  // A size of -1 is taken from the source. An explicit c must not exceed the length of the source
  // rows, since that many entries are read from each.
  if (r == -1) r = (int)rows_of(t);
  if (c == -1) c = (int)cols_of(t);
  T **n = static_cast<T **>(declare_arrayN(2, sizeof(T), r, c));
  for (int i = 0; n && i < r; i++)
    if (t[i] && n[i]) memcpy(n[i], t[i], (size_t)c * sizeof(T));
  // Freed only after the copy, so old may be t itself, which then is replaced by a table of the
  // new size.
  if (old && old != n) free_arrayN(old, 2);
  return n;
}

// Exchanges the contents and not the pointers, so other holders of either array see the change;
// both need at least n entries.
template <class T> void swap_list(T *a, T *b, int n) {
  for (int i = 0; i < n; i++) {
    T x = a[i];
    a[i] = b[i];
    b[i] = x;
  }
}

// Swaps from both ends inwards: 1 2 3 4 becomes 4 3 2 1, and with an odd count the middle stays
// put. A null array is handed back as null.
template <class T> T *invert_list(T *a, int n) {
  for (int i = 0, j = n - 1; a && i < j; i++, j--) {
    T x = a[i];
    a[i] = a[j];
    a[j] = x;
  }
  return a;
}

}  // namespace

// T is the element type and N the suffix of the function names. The flag true selects the minimum
// form of a template and false the maximum, so each pair shares one body. The set must match the
// declarations in the header.
#define ZV_ARRAY_STATS_DEF(T, N)                                                                              \
  T return_sum_##N(T **t, int n, int c) { return sum(t, n, c); }                                             \
  double return_mean_##N(T **t, int n, int c) { return mean(t, n, c); }                                      \
  double return_wmean_##N(T **t, int n, int c, int w) { return wmean(t, n, c, w); }                          \
  T return_sd_##N(T **t, int n, int c, T m) { return sd(t, n, c, m); }                                       \
  T return_min_##N(T **t, int n, int c) { return col_extreme<T, true>(t, n, c); }                            \
  T return_max_##N(T **t, int n, int c) { return col_extreme<T, false>(t, n, c); }                           \
  T return_min_coor_##N(T **t, int f, int c, int *r) { return col_extreme_coor<T, true>(t, f, c, r); }       \
  T return_max_coor_##N(T **t, int f, int c, int *r) { return col_extreme_coor<T, false>(t, f, c, r); }      \
  T return_2Dmin_##N(T **t, int fr, int nr, int fc, int nc) { return window_extreme<T, true>(t, fr, nr, fc, nc); } \
  T return_2Dmax_##N(T **t, int fr, int nr, int fc, int nc) {                                                \
    return window_extreme<T, false>(t, fr, nr, fc, nc);                                                      \
  }                                                                                                          \
  T return_2Dmin_coor_##N(T **t, int fr, int er, int fc, int ec, int *r, int *c) {                          \
    return window_extreme_coor<T, true>(t, fr, er, fc, ec, r, c);                                            \
  }                                                                                                          \
  T return_2Dmax_coor_##N(T **t, int fr, int er, int fc, int ec, int *r, int *c) {                          \
    return window_extreme_coor<T, false>(t, fr, er, fc, ec, r, c);                                           \
  }                                                                                                          \
  T return_min_##N##_hor(T **t, int n, int r) { return row_extreme<T, true>(t, n, r); }                      \
  T return_max_##N##_hor(T **t, int n, int r) { return row_extreme<T, false>(t, n, r); }                     \
  void swap_##N(T *a, T *b, int n) { swap_list(a, b, n); }                                                   \
  T *invert_list_##N(T *a, int n) { return invert_list(a, n); }

// copy_char is written by hand further down and not generated with the other copies, because its
// rows are strings whose width may have to be measured.
ZV_ARRAY_STATS_DEF(char, char)
ZV_ARRAY_STATS_DEF(short, short)
ZV_ARRAY_STATS_DEF(int, int)
ZV_ARRAY_STATS_DEF(float, float)
ZV_ARRAY_STATS_DEF(double, double)

#define ZV_COPY_DEF(T, N)                                                                      \
  T **copy_##N(T **t, T **old, int r, int c) { return copy_table(t, old, r, c); }             \
  T **duplicate_##N(T **t, int r, int c) { return copy_table<T>(t, nullptr, r, c); }          \
  T *ga_memcpy_##N(T *src, T *tgt, int n) {                                                    \
    if (src && tgt && n > 0) memcpy(tgt, src, (size_t)n * sizeof(T));                          \
    return tgt;                                                                                \
  }

ZV_COPY_DEF(short, short)
ZV_COPY_DEF(int, int)
ZV_COPY_DEF(float, float)
ZV_COPY_DEF(double, double)

char **copy_char(char **t, char **old, int r, int w) {
  if (!t) return nullptr;
  if (r == -1) r = (int)rows_of(t);
  // The width is the larger of row 0's allocated size and the longest string plus its closing
  // null, so later rows longer than row 0 are not cut.
  if (w == -1) {
    int longest = 0;
    for (int i = 0; i < r; i++)
      if (t[i] && (int)strlen(t[i]) > longest) longest = (int)strlen(t[i]);
    w = (int)cols_of(t);
    if (longest + 1 > w) w = longest + 1;
  }
  char **n = declare_char(r, w);
  for (int i = 0; n && w > 0 && i < r; i++) {
    if (!t[i]) continue;
    // An explicit w can shorten the text: with w 4, ACGTA becomes ACG. strncpy adds no end mark
    // when it cuts, hence the null written in the last column.
    strncpy(n[i], t[i], (size_t)w - 1);
    n[i][w - 1] = '\0';
  }
  // As in copy_table, the old table goes last, so it may be the source.
  if (old && old != n) free_char(old, -1);
  return n;
}

char **duplicate_char(char **t, int r, int w) { return copy_char(t, nullptr, r, w); }

// Mirrors a column within the range a to b, in place: with 0 and 100, 30 becomes 70. Applying it
// twice restores the values.
int **inverse_int(int **t, int n, int c, int a, int b) {
  for (int i = 0; t && i < n; i++) t[i][c] = a + b - t[i][c];
  return t;
}

float **inverse_float(float **t, int n, int c, int a, int b) {
  for (int i = 0; t && i < n; i++) t[i][c] = (float)(a + b) - t[i][c];
  return t;
}

// The same mirroring over a window given by first row and column plus counts; the caller must keep
// the window inside the table.
float **inverse_2D_float(float **t, int fr, int nr, int fc, int nc, int a, int b) {
  for (int i = fr; t && i < fr + nr; i++)
    for (int j = fc; j < fc + nc; j++) t[i][j] = (float)a - t[i][j] + (float)b;
  return t;
}
