// Statistics and accuracy measures.
#include "base/accuracy_stats.h"

#include <cmath>
#include <cstring>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/log_space.h"
#include "base/memory.h"
#include "base/program_info.h"

// Pearson correlation from running sums in one pass. For (1,2), (2,4), (3,6) the numerator is 3*28
// - 6*12 = 12 and the root is sqrt(6*24) = 12, so r is 1. When x or y does not vary the divisor is
// 0 and the result is set to 0.
double *return_r(double **pairs, int n)
{
  double *r = (double *)vcalloc(3, sizeof(double));
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < n; i++) {
    double x = pairs[i][0], y = pairs[i][1];
    sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y;
  }
  double root = std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  r[0] = (root == 0) ? 0 : (n * sxy - sx * sy) / root;
  double den = (n > 0) ? (sxx - sx * sx / n) * (syy - sy * sy / n) : 0;
  double num = (n > 0) ? (sxy - sx * sy / n) : 0;
  r[1] = (den == 0) ? 0 : (num * num) / den;
  r[2] = n;
  return r;
}

// Takes the sum and the sum of squares instead of the values, with the deviation over n, not n -
// 1. Values 1 and 3 give sum 4, sum2 10 and deviation 1, so 4 scores (4 - 2) / 1 = 2. No values or
// no spread gives 0.
double return_z_score(double value, double sum, double sum2, double n)
{
  if (n == 0) return 0;
  double dev = std::sqrt(sum2 * n - sum * sum) / n;
  if (dev == 0) return 0;
  return (value - sum / n) / dev;
}

float return_mean_diff_float(float **rows, int n, int field, float reference)
{
  if (n <= 0) return 0;
  double tot = 0;
  for (int i = 0; i < n; i++) tot += std::fabs(reference - rows[i][field]);
  return (float)(tot / n);
}

double sq_dist(double *a, double *b, int n)
{
  double d = 0;
  for (int i = 0; i < n; i++) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// A null mode, or one other than this exact spelling, yields 0, which a caller cannot tell from
// two equal rows.
float get_geometric_distance(float **matrix, int n, int i, int j, const char *mode)
{
  if (!mode || strcmp(mode, "euclidian") != 0) return 0;
  float d = 0;
  for (int k = 0; k < n; k++) {
    float v = matrix[i][k] - matrix[j][k];
    d += v * v;
  }
  return std::sqrt(d);
}

// A rate with nothing to count is 1, so it never lowers the least. With tp 6, tn 12, fp 4, fn 2
// the rates are 0.75, 0.75 and 0.6, and 0.6 is returned.
float rates2sensitivity(int tp, int tn, int fp, int fn, float *sp, float *sn, float *sen2, float *best)
{
  float vsp = (tn + fp == 0) ? 1 : (float)tn / (float)(tn + fp);
  float vsn = (tp + fn == 0) ? 1 : (float)tp / (float)(tp + fn);
  float vsen2 = (tp + fp == 0) ? 1 : (float)tp / (float)(tp + fp);
  float least = vsp;
  if (vsn < least) least = vsn;
  if (vsen2 < least) least = vsen2;
  if (sp) *sp = vsp;
  if (sn) *sn = vsn;
  if (sen2) *sen2 = vsen2;
  if (best) *best = least;
  return least;
}

// Here an undefined rate is -1, unlike the 1 of rates2sensitivity.
float *counts2accuracy(float *counts)
{
  float tp = counts[0], tn = counts[1], fp = counts[2], fn = counts[3];
  float *r = (float *)vcalloc(4, sizeof(float));
  r[0] = (tn + fp == 0) ? -1 : tn / (tn + fp);
  r[1] = (tp + fn == 0) ? -1 : tp / (tp + fn);
  r[2] = (tp + fp == 0) ? -1 : tp / (tp + fp);
  // The fourth value averages four rates and rescales them to the range -1 to 1, so it needs all
  // four divisors. With tp and tn 8, fp and fn 2, each rate is 0.8 and the result is 0.5 * 3.2 - 1
  // = 0.6.
  if (tp + fn == 0 || tp + fp == 0 || tn + fp == 0 || tn + fn == 0)
    r[3] = -1;
  else
    r[3] = 0.5f * (tp / (tp + fn) + tp / (tp + fp) + tn / (tn + fp) + tn / (tn + fn)) - 1;
  return r;
}

FILE *display_accuracy(float *counts, FILE *stream)
{
  float *r = counts2accuracy(counts);
  fprintf(stream, "Sp: %.3f Sn: %.3f Sen2: %.3f AC: %.3f\n", r[0], r[1], r[2], r[3]);
  vfree(r);
  return stream;
}

float profile2sensitivity(const char *pred, const char *ref, float *sp, float *sn, float *sen2, float *best)
{
  int tp = 0, tn = 0, fp = 0, fn = 0;
  size_t lr = strlen(ref);
  for (size_t i = 0; pred[i]; i++) {
    char p = pred[i], r = (i < lr) ? ref[i] : 0;
    if (p == 'I' && r == 'I') tp++;
    else if (p == 'O' && r == 'O') tn++;
    else if (p == 'I' && r == 'O') fp++;
    else if (p == 'O' && r == 'I') fn++;
  }
  return rates2sensitivity(tp, tn, fp, fn, sp, sn, sen2, best);
}

#define FACTORIAL_CACHE 100

// Product of the integers from start to end, both included: factorial(3, 5) is 60. An end of 0
// gives 1 before the range is checked.
double factorial(int start, int end)
{
  static double **cache;
  if (end == 0) return 1;
  if (end < start || start < 0 || end < 0) {
    fprintf_error(stderr, "\nERROR: Negative Factorial [FATAL:%s]", PROGRAM);
    myexit(1);
    return 0;
  }
  if (start == end) return end;
  bool cached = start < FACTORIAL_CACHE && end < FACTORIAL_CACHE;
  if (cached) {
    if (!cache) cache = (double **)declare_double(FACTORIAL_CACHE, FACTORIAL_CACHE);
    // Zero marks an entry not yet computed, so a product that starts at 0 is worked out again at
    // each call.
    if (cache[start][end] != 0) return cache[start][end];
  }
  double r = 1;
  for (int i = start; i <= end; i++) r *= i;
  if (cached) cache[start][end] = r;
  return r;
}

// Ways to choose m out of n: for m 2 and n 5, factorial(3, 5) / factorial(1, 3) = 60 / 6 = 10.
// Cancelling the common factors first keeps the products small.
double M_chooses_N(int m, int n)
{
  if (m > n) {
    fprintf_error(stderr, "\nERROR: M chosses N out of bounds ( M>N) [FATAL:%s]", PROGRAM);
    myexit(1);
    return 0;
  }
  if (n >= 50) {
    fprintf_error(stderr, "\nERROR: M chosses N out of bounds ( N>50). Use log space [FATAL:%s]", PROGRAM);
    myexit(1);
    return 0;
  }
  // Without this exit factorial would be asked for a range starting at n + 1 and ending at n,
  // which stops the run.
  if (m == n) return 1;
  return factorial(m + 1, n) / factorial(1, n - m);
}

float factorial_log(int start, int end)
{
  if (end == 0) return 0;
  if (end < start) {
    fprintf_error(stderr, "\nERROR: factorial log out of bounds (%d %d) [FATAL:%s]", start, end, PROGRAM);
    myexit(1);
    return 0;
  }
  float r = 0;
  for (int i = start; i <= end; i++) r += my_int_log(i);
  return r;
}

float M_chooses_Nlog(int m, int n)
{
  if (m > n) {
    fprintf_error(stderr, "\nERROR: M chosses N out of bounds ( M>N) [FATAL:%s]", PROGRAM);
    myexit(1);
    return 0;
  }
  if (m == n) return 0;
  return factorial_log(m + 1, n) - factorial_log(1, n - m);
}

// Minus the log of the chance that kb marked positions, placed at random among L, share exactly k
// with the ka marked in a. For IIOO and IOOO that is C(2,1) * C(2,0) / C(4,1) = 0.5, so the result
// is -log(0.5).
double profile2evalue(const char *a, const char *b)
{
  int L = (int)strlen(a), lb = (int)strlen(b);
  int ka = 0, kb = 0, k = 0;
  for (int i = 0; i < L; i++) {
    // The length of a sets L; marks of b beyond it are not counted, and a shorter b counts as
    // unmarked there.
    int ia = a[i] == 'I', ib = (i < lb) && b[i] == 'I';
    ka += ia; kb += ib; k += ia && ib;
  }
  // Profiles with no shared mark score 0 without using the formula.
  if (k == 0) return 0;
  float l1 = M_chooses_Nlog(k, ka);
  float l2 = M_chooses_Nlog(kb - k, L - ka);
  float l3 = M_chooses_Nlog(kb, L);
  return -((double)l1 + (double)l2 - (double)l3);
}
