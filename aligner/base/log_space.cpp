// Log-space arithmetic: double-precision sums and the cached integer logarithm.
#include "base/log_space.h"

#include "base/memory.h"

// Adds probabilities held as logarithms, with the wider sums built from the two-operand one, and
// caches integer logarithms in a table allocated on first use. Because each pairwise sum may drop
// its smaller operand, grouping and order can slightly change a result.
double log_add2(double x, double y)
{
  double h = (y > x) ? y : x;
  double s = (y > x) ? x : y;
  if (s == LOG_ZERO_D || h - s >= LOG_ADD_CUTOFF) return h;
  return s + std::log(1 + std::exp(h - s));
}

double log_add3(double x, double y, double z)
{
  return log_add2(log_add2(x, y), z);
}

double log_add4(double a, double b, double c, double d)
{
  return log_add2(log_add2(a, b), log_add2(c, d));
}

double log_add5(double a, double b, double c, double d, double e)
{
  return log_add2(log_add4(a, b, c, d), e);
}

double log_add6(double a, double b, double c, double d, double e, double f)
{
  return log_add2(log_add3(a, b, c), log_add3(d, e, f));
}

double log_addN(int n, double *values)
{
  // An empty sum gives 0, the logarithm of 1, not log zero.
  if (n <= 0 || !values) return 0;
  double r = values[0];
  for (int i = 1; i < n; i++) r = log_add2(r, values[i]);
  return r;
}

#define INT_LOG_TABLE_SIZE 100000

float my_int_log(int i)
{
  static float *table;
  if (i < 0 || i >= INT_LOG_TABLE_SIZE) return (float)std::log((double)i);
  if (!table) table = (float *)vcalloc(INT_LOG_TABLE_SIZE, sizeof(float));
  // Zero marks an entry not yet computed; log(1) is itself 0, so it is recomputed each time.
  if (table[i] == 0) table[i] = (float)std::log((double)i);
  return table[i];
}
