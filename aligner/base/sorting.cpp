/*
 * Sorts row tables in memory through qsort, and fixed-size file records through a heap sort that
 * keeps only three records in memory. Ascending sorts move row addresses; the inverse sorts then
 * also copy values between rows. Comparators get their columns from globals set just before the
 * sort or search. The binary searches expect data already ascending under the same comparison, and
 * the file routines take the current file position as the start of the table.
 */
#include "base/sorting.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/array_stats.h"
#include "base/memory.h"
#include "base/strings.h"

// One column for cmp_int, cmp_float and cmp_double, but the last of columns 0..sort_field for
// cmp_list_int.
int sort_field = 0;
// Columns for cmp_list_int2 in order of priority, ended by -1. The caller's array is not copied,
// and the pointer stays set after the sort.
int *order = nullptr;

namespace {

void *key2 = nullptr;  // search buffer of bsearch_file, kept between calls
size_t key2_size = 0;
void **l_block = nullptr;

// Both bounds are inclusive. Rows that compare equal may come out in either order, since qsort is
// not stable.
template <class T> T **sort_rows(T **V, int field, int left, int right, int (*cmp)(const void *, const void *)) {
  if (!V || right < left) return V;
  sort_field = field;
  qsort(V + left, (size_t)(right - left + 1), sizeof(T *), cmp);
  return V;
}

// Reverses the values (not the row blocks) of rows left..right.
template <class T> T **reverse_values(T **V, int n_fields, int left, int right) {
  if (!V || right < left) return V;
  int n = right - left + 1;
  // All rows are saved before any is written, because each target row is also a source. Row
  // addresses keep their places and only the first n_fields values travel, so n_fields must cover
  // the whole row.
  std::vector<T> tmp((size_t)n * (size_t)n_fields);
  for (int i = 0; i < n; i++) memcpy(&tmp[(size_t)i * n_fields], V[left + i], (size_t)n_fields * sizeof(T));
  for (int i = 0; i < n; i++) memcpy(V[left + i], &tmp[(size_t)(n - 1 - i) * n_fields], (size_t)n_fields * sizeof(T));
  return V;
}

template <class T> int cmp_real(const void *a, const void *b) {
  T x = (*static_cast<T *const *>(a))[sort_field], y = (*static_cast<T *const *>(b))[sort_field];
  if (x < y) return -1;
  if (x != y) return 1;
  return 0;
}

}  // namespace

int cmp_int(const void *a, const void *b) {
  int x = (*static_cast<int *const *>(a))[sort_field], y = (*static_cast<int *const *>(b))[sort_field];
  return x < y ? -1 : (x > y ? 1 : 0);
}

int cmp_float(const void *a, const void *b) { return cmp_real<float>(a, b); }
int cmp_double(const void *a, const void *b) { return cmp_real<double>(a, b); }

int cmp_list_int(const void *a, const void *b) {
  const int *x = *static_cast<int *const *>(a), *y = *static_cast<int *const *>(b);
  for (int f = 0; f <= sort_field; f++) {
    // An UNDEFINED value on either side matches anything in that column. With sort_field = 2, {1,
    // UNDEFINED, 5} against {1, 7, 4} is decided by the last column and returns 1.
    if (x[f] == UNDEFINED || y[f] == UNDEFINED) continue;
    if (x[f] != y[f]) return x[f] < y[f] ? -1 : 1;
  }
  return 0;
}

int cmp_list_int2(const void *a, const void *b) {
  const int *x = *static_cast<int *const *>(a), *y = *static_cast<int *const *>(b);
  for (int i = 0; order && order[i] != -1; i++) {
    int f = order[i];
    if (x[f] != y[f]) return x[f] < y[f] ? -1 : 1;
  }
  return 0;
}

// Compares ints and ignores the element size, so it suits only records made of ints.
int hsort_cmp(const void *a, const void *b, int first, int n_fields, size_t) {
  const int *x = static_cast<const int *>(a), *y = static_cast<const int *>(b);
  for (int f = first; f < first + n_fields; f++)
    if (x[f] != y[f]) return x[f] < y[f] ? -1 : 1;
  return 0;
}

int **sort_int(int **V, int, int field, int left, int right) { return sort_rows(V, field, left, right, cmp_int); }

int **sort_int_inv(int **V, int n_fields, int field, int left, int right) {
  return reverse_values(sort_int(V, n_fields, field, left, right), n_fields, left, right);
}

int **sort_list_int(int **V, int, int field, int left, int right) {
  return sort_rows(V, field, left, right, cmp_list_int);
}

int **sort_list_int_inv(int **V, int n_fields, int field, int left, int right) {
  return reverse_values(sort_list_int(V, n_fields, field, left, right), n_fields, left, right);
}

int **sort_list_int2(int **V, int *list, int, int left, int right) {
  if (!V || right < left) return V;
  order = list;
  qsort(V + left, (size_t)(right - left + 1), sizeof(int *), cmp_list_int2);
  return V;
}

float **sort_float(float **V, int, int field, int left, int right) {
  return sort_rows(V, field, left, right, cmp_float);
}

float **sort_float_inv(float **V, int n_fields, int field, int left, int right) {
  return reverse_values(sort_float(V, n_fields, field, left, right), n_fields, left, right);
}

double **sort_double(double **V, int, int field, int left, int right) {
  return sort_rows(V, field, left, right, cmp_double);
}

double **sort_double_inv(double **V, int n_fields, int field, int left, int right) {
  return reverse_values(sort_double(V, n_fields, field, left, right), n_fields, left, right);
}

char **sort_string_array(char **V, int n) {
  if (V && n > 1) qsort(V, (size_t)n, sizeof(char *), pstrcmp);
  return V;
}

// The key is a full row with columns 0..field filled in, and V must be sorted as sort_list_int
// does. The result points at the slot in V, not at the row; among equal rows any may be found.
int **search_in_list_int(int *key, int field, int **V, int n) {
  if (!V || n <= 0) return nullptr;
  sort_field = field;
  return static_cast<int **>(bsearch(&key, V, (size_t)n, sizeof(int *), cmp_list_int));
}

// Nothing is sorted: one scan of rows 0..right returns the row with the extreme value, the first
// one on ties. The callers' left bound is ignored.
static int *flash_pick(int **V, int field, int right, bool smallest) {
  if (!V || right < 0) return nullptr;
  int best = 0;
  for (int i = 1; i <= right; i++)
    if (smallest ? V[i][field] < V[best][field] : V[i][field] > V[best][field]) best = i;
  return V[best];
}

int *flash_sort_int(int **V, int, int field, int, int right) { return flash_pick(V, field, right, true); }
int *flash_sort_int_inv(int **V, int, int field, int, int right) { return flash_pick(V, field, right, false); }

void *bsearch_array(const void *key, int *index, int first, int n_fields, void **array, int n, int, size_t elsize,
                    Record_cmp cmp) {
  int low = -1, high = n;
  // low and high stay just outside the range still open, so middle always falls within 0..n-1. For
  // n = 5 the first probe is row 2. On a miss *index is left as it was.
  while (high - low > 1) {
    int middle = (high + low) / 2;
    int c = cmp(array[middle], key, first, n_fields, elsize);
    if (c == 0) {
      if (index) *index = middle;
      return array[middle];
    }
    if (c > 0)
      high = middle;
    else
      low = middle;
  }
  return nullptr;
}

// Counts the leading rows at or above the q quantile of column c; V must be sorted in descending
// order there. With 40, 30, 20, 10 and q = 0.6, n x q = 2.4, the threshold is 20 + 0.4 x 10 = 24,
// and the result is 2.
int quantile_rank(int **V, int c, int n, double q) {
  if (q == 1) return 0;
  if (q == 0) return n;
  if (!V || n <= 0) return 0;
  std::vector<int> v((size_t)n);
  for (int i = 0; i < n; i++) v[i] = V[n - 1 - i][c];
  double nq = n * q;
  int k = (int)nq;
  double f = nq - k;
  double t;
  if (k < 1)
    t = v[0];  // n x q below 1: nothing before the first value
  else if (k >= n)
    t = v[n - 1];
  else
    t = v[k - 1] + (double)((float)(v[k] - v[k - 1]) * (float)f);
  int r = 0;
  while (r < n && V[r][c] >= t) r++;
  return r;
}

// One bisection step for a function that grows with its argument, where value is its result at
// middle. With bounds 0 and 10, middle 5 and a value too large, high becomes 5 and 2.5 is
// returned.
double dichotomy(double value, double target, double middle, double *low, double *high) {
  if (value > target)
    *high = middle;
  else if (value < target)
    *low = middle;
  return *low + (*high - *low) / 2;
}

int *hsort_cpy(int *target, const int *source, int count) {
  if (target && source && count > 0) memcpy(target, source, (size_t)count * sizeof(int));
  return target;
}

namespace {

struct File_table {
  FILE *fp;
  long start;
  size_t record_size;
  void read(int pos, void *buf) const {  // 1-based record number
    // Every access seeks first, as C requires when reads and writes alternate on one stream.
    fseek(fp, start + (long)(pos - 1) * (long)record_size, SEEK_SET);
    if (fread(buf, record_size, 1, fp) != 1) memset(buf, 0, record_size);
  }
  void write(int pos, const void *buf) const {
    fseek(fp, start + (long)(pos - 1) * (long)record_size, SEEK_SET);
    fwrite(buf, record_size, 1, fp);
  }
};

}  // namespace

// The stream must be open for reading and writing and stand at the first record. On return it no
// longer stands there, so seek back before calling bsearch_file.
FILE *hsort_file(FILE *fp, int n, int record_len, size_t elsize, int first, int n_fields, Record_cmp cmp) {
  if (!fp || n < 2) return fp;
  File_table t{fp, ftell(fp), (size_t)record_len * elsize};
  std::vector<char> carried(t.record_size), a(t.record_size), b(t.record_size);
  // While l > 1 the heap is being built from record n / 2 down to 1; after that r shrinks as the
  // largest records settle at the end. For n = 5, records 2 and 1 are sifted first.
  int l = n / 2 + 1, r = n;
  for (;;) {
    if (l > 1) {
      t.read(--l, carried.data());
    } else {
      // The root is the largest record left. It moves to slot r, and the record taken from there
      // is sifted down from the top.
      t.read(r, carried.data());
      t.read(1, a.data());
      t.write(r, a.data());
      if (--r == 1) {
        t.write(1, carried.data());
        break;
      }
    }
    int i = l, j = 2 * l;
    while (j <= r) {
      t.read(j, a.data());
      if (j < r) {
        t.read(j + 1, b.data());
        // Picks the larger child and leaves its contents in a.
        if (cmp(a.data(), b.data(), first, n_fields, elsize) < 0) {
          j++;
          a.swap(b);
        }
      }
      // Larger children move up one level while the carried record stays in memory; it is written
      // once, where it finally fits.
      if (cmp(carried.data(), a.data(), first, n_fields, elsize) < 0) {
        t.write(i, a.data());
        i = j;
        j *= 2;
      } else {
        j = r + 1;
      }
    }
    t.write(i, carried.data());
  }
  fflush(fp);
  return fp;
}

// The element size and record length come in the opposite order to hsort_file.
FILE *hsort_list_file(FILE *fp, int n, size_t elsize, int record_len, int first, int n_fields) {
  return hsort_file(fp, n, record_len, elsize, first, n_fields, hsort_cmp);
}

void *bsearch_file(const void *key, int *index, int first, int n_fields, FILE *fp, int n, int record_len,
                   size_t elsize, Record_cmp cmp) {
  if (!fp) return nullptr;
  size_t size = (size_t)record_len * elsize;
  // The buffer only grows. A found record is returned in it, so the next search overwrites the
  // previous result.
  if (!key2 || size > key2_size) {
    vfree(key2);
    key2 = vcalloc(size > 0 ? size : 1, 1);
    key2_size = size;
  }
  long start = ftell(fp);
  int low = -1, high = n;
  while (high - low > 1) {
    int middle = (high + low) / 2;
    fseek(fp, start + (long)middle * (long)size, SEEK_SET);
    // A record that cannot be read in full ends the search as not found.
    if (fread(key2, size, 1, fp) != 1) return nullptr;
    int c = cmp(key2, key, first, n_fields, elsize);
    if (c == 0) {
      if (index) *index = middle;
      return key2;
    }
    if (c > 0)
      high = middle;
    else
      low = middle;
  }
  return nullptr;
}

// Wraps the found record as a one-row table. Both the table and the record are reused by the next
// call, so copy what must last.
void **search_in_list_file(const void *key, int *index, int n_fields, FILE *fp, int n, size_t elsize,
                           int record_len) {
  if (!l_block) l_block = static_cast<void **>(vcalloc(1, sizeof(void *)));
  l_block[0] = bsearch_file(key, index, 0, n_fields, fp, n, record_len, elsize, hsort_cmp);
  return l_block[0] ? l_block : nullptr;
}
