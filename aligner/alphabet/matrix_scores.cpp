/*
 * Averages scores over a block of at most 20 alphabet letters and turns real scores into ints. The
 * averaging functions read cells through matrix_cell, so a null table counts as zeros instead of
 * being dereferenced, and finish in mean_or_nan, which settles the empty case. Sums are kept in
 * double and narrowed to float at the end.
 */
#include "alphabet/matrix_scores.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "alphabet/matrices.h"

namespace {

int block_size(const char *alphabet) {
  int n = alphabet ? (int)strlen(alphabet) : 0;
  return n < 20 ? n : 20;
}

float mean_or_nan(double sum, long n) {
  return n ? (float)(sum / n) : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

int matrix_cell(int **M, char a, char b) {
  int x = (unsigned char)a - 'A', y = (unsigned char)b - 'A';
  if (!M || x < 0 || y < 0 || x >= ZV_MATRIX_SIZE || y >= ZV_MATRIX_SIZE) return 0;
  return M[x][y];
}

int real2int(double v) {
  // The three tests come before the cast because converting NaN or an out-of-range double to int
  // is undefined in C++; 2.9 becomes 2 and -2.9 becomes -2.
  if (std::isnan(v)) return 0;
  if (v >= (double)INT_MAX) return INT_MAX;
  if (v <= (double)INT_MIN) return INT_MIN;
  return (int)v;
}

float get_avg_matrix_mm(int **M, const char *alphabet) {
  int n = block_size(alphabet);
  double sum = 0;
  long count = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) {
        sum += matrix_cell(M, alphabet[i], alphabet[j]);
        count++;
      }
  return mean_or_nan(sum, count);
}

float get_avg_matrix_match(int **M, const char *alphabet) {
  int n = block_size(alphabet);
  double sum = 0;
  for (int i = 0; i < n; i++) sum += matrix_cell(M, alphabet[i], alphabet[i]);
  return mean_or_nan(sum, n);
}

float get_avg_matrix_diff(int **M1, int **M2, const char *alphabet) {
  int n = block_size(alphabet);
  double sum = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double d = matrix_cell(M1, alphabet[i], alphabet[i]) - matrix_cell(M2, alphabet[j], alphabet[j]);
      sum += d * d;
    }
  return mean_or_nan(sum, n);
}

float get_gop_scaling_factor(int **M, float f) { return f * get_avg_matrix_mm(M, "acdefghiklmnpqrstvwy"); }

float measure_matrix_pos_avg(int **M, const char *alphabet) {
  int n = block_size(alphabet);
  double sum = 0;
  long count = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      int v = matrix_cell(M, alphabet[i], alphabet[j]);
      // Zeros count, so scores 4, -1, -1, 0 average to (4 + 0) / 2 = 2; a letter outside the table
      // also reads as 0 and can lower the mean.
      if (v >= 0) {
        sum += v;
        count++;
      }
    }
  return mean_or_nan(sum, count);
}

float measure_matrix_pos_avg_wrap(int **M, const char *alphabet) { return measure_matrix_pos_avg(M, alphabet); }
