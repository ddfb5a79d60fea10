// Log-space arithmetic: sums of probabilities held as natural logarithms.
// LOOKUP, LOG_ADD, LOG_PLUS_EQUALS and EXP are the approximations used in the
// inner loops of the pair hidden Markov models: they stay inline and call no
// library routine (EXP above 0 excepted). The double-precision family and
// my_int_log are plain functions. Nothing here allocates memory for callers.
#ifndef ZV_RUNTIME_LOG_SPACE_H
#define ZV_RUNTIME_LOG_SPACE_H

#include <cmath>

// Logarithm of probability 0: the lowest finite float, in both precisions.
#define LOG_ZERO (-3.4028234663852886e38f)
#define LOG_ZERO_D (-3.4028234663852886e38)
// Beyond this difference the smaller operand of a sum is dropped.
#define LOG_ADD_CUTOFF 7.5

// Approximation of log(1 + e^x) for 0 <= x < 7.5: one cubic per interval.
inline float LOOKUP(float x)
{
  if (x <= 1.00f)
    return ((-0.0093508335f * x + 0.13065952f) * x + 0.4987998f) * x + 0.6932031f;
  if (x <= 2.50f)
    return ((-0.014532322f * x + 0.13994232f) * x + 0.4956355f) * x + 0.6921406f;
  if (x <= 4.50f)
    return ((-0.0046050316f * x + 0.06342742f) * x + 0.69595647f) * x + 0.51427263f;
  return ((-0.0004586616f * x + 0.009695946f) * x + 0.9307347f) * x + 0.16803716f;
}

// log(e^x + e^y)
inline float LOG_ADD(float x, float y)
{
  float h, s;
  if (y > x) { h = y; s = x; }
  else       { h = x; s = y; }
  if (s == LOG_ZERO) return h;
  float d = h - s;
  if ((double)d >= LOG_ADD_CUTOFF) return h;
  return s + LOOKUP(d);
}

// *x = LOG_ADD(*x, y)
inline void LOG_PLUS_EQUALS(float *x, float y)
{
  float h, s;
  if (y > *x) { h = y; s = *x; }
  else        { h = *x; s = y; }
  if (s == LOG_ZERO) { *x = h; return; }
  float d = h - s;
  if ((double)d >= LOG_ADD_CUTOFF) { *x = h; return; }
  *x = s + LOOKUP(d);
}

inline float LOG_ADD3(float a1, float a2, float a3)
{
  return LOG_ADD(a1, LOG_ADD(a2, a3));
}
inline float LOG_ADD4(float a1, float a2, float a3, float a4)
{
  return LOG_ADD(a1, LOG_ADD(a2, LOG_ADD(a3, a4)));
}
inline float LOG_ADD5(float a1, float a2, float a3, float a4, float a5)
{
  return LOG_ADD(a1, LOG_ADD(a2, LOG_ADD(a3, LOG_ADD(a4, a5))));
}
inline float LOG_ADD6(float a1, float a2, float a3, float a4, float a5, float a6)
{
  return LOG_ADD(a1, LOG_ADD(a2, LOG_ADD(a3, LOG_ADD(a4, LOG_ADD(a5, a6)))));
}
inline float LOG_ADD7(float a1, float a2, float a3, float a4, float a5, float a6, float a7)
{
  return LOG_ADD(a1, LOG_ADD(a2, LOG_ADD(a3, LOG_ADD(a4, LOG_ADD(a5, LOG_ADD(a6, a7))))));
}

// Approximation of e^x: exact above 0, one quartic per interval below, 0 at -16 and less.
inline double EXP(double x)
{
  if (x > 0) return std::exp(x);
  if (x > -0.5)
    return (((0.0325440930319019 * x + 0.162804327657796) * x + 0.499297604859749) * x
            + 0.999951496013637) * x + 0.999999255085016;
  if (x > -1)
    return (((0.0197389902605209 * x + 0.13822379685007) * x + 0.48056651562365) * x
            + 0.993269403703835) * x + 0.999067568563995;
  if (x > -2)
    return (((0.00940528203591384 * x + 0.0941496366785941) * x + 0.408257935958773) * x
            + 0.939336254991304) * x + 0.983695081905453;
  if (x > -4)
    return (((0.00217245711583303 * x + 0.0348482942835062) * x + 0.221181998013378) * x
            + 0.670494622064695) * x + 0.835569502233985;
  if (x > -8)
    return (((0.000123987710254569 * x + 0.00349155785951272) * x + 0.037277214260179) * x
            + 0.179749977415369) * x + 0.332492999942174;
  if (x > -16)
    return (((5.1741713416603e-7 * x + 2.72145687960808e-5) * x + 0.000534186018656368) * x
            + 0.00464101989351936) * x + 0.0150744798145942;
  return 0;
}

// EXP stays at or below these for every float argument up to -6, and up to
// -4.65.
#define EXP_UP_TO_MINUS_6 0.0025
#define EXP_UP_TO_MINUS_4_65 0.0096

// Double precision: exact log(1 + e^d) with the same log zero and cut-off.
double log_add2(double x, double y);
double log_add3(double x, double y, double z);
double log_add4(double a, double b, double c, double d);
double log_add5(double a, double b, double c, double d, double e);
double log_add6(double a, double b, double c, double d, double e, double f);
// Folds n values from the first to the last; 0 for n = 0.
double log_addN(int n, double *values);

// Natural log of i, cached for 0 <= i < 100000 (the table is shared with
// factorial_log).
float my_int_log(int i);

#endif
