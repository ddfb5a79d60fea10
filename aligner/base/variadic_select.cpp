// Selections over plain variable argument lists.
#include "base/variadic_select.h"

#include <cstdarg>

// Starts from the first score and lets any later one replace an UNDEFINED best, so if all n are
// UNDEFINED it returns UNDEFINED with *index at n-1. Ties keep the earlier position; n of 0 gives
// 0 at position 0.
int best_int(int n, int mode, int *index, ...)
{
  va_list ap;
  va_start(ap, index);
  int best = 0;
  *index = 0;
  for (int i = 0; i < n; i++) {
    int v = va_arg(ap, int);
    if (i == 0) { best = v; continue; }
    if (best == UNDEFINED) { best = v; *index = i; }
    else if (v == UNDEFINED) continue;
    else if ((mode == 1 && v > best) || (mode == 0 && v < best)) { best = v; *index = i; }
  }
  va_end(ap);
  return best;
}

double best_double(int n, int mode, int *index, ...)
{
  va_list ap;
  va_start(ap, index);
  double best = 0;
  *index = 0;
  for (int i = 0; i < n; i++) {
    double v = va_arg(ap, double);
    if (i == 0) { best = v; continue; }
    if (best == UNDEFINED_DOUBLE) { best = v; *index = i; }
    else if (v == UNDEFINED_DOUBLE) continue;
    else if ((mode == 1 && v > best) || (mode == 0 && v < best)) { best = v; *index = i; }
  }
  va_end(ap);
  return best;
}

// Only tags are compared with the end mark, so a value of -1 is allowed. Ties keep the first tag;
// with no pairs it returns 0 and leaves *index untouched.
int max_int(int *index, ...)
{
  va_list ap;
  va_start(ap, index);
  int best = 0, first = 1, tag;
  while ((tag = va_arg(ap, int)) != -1) {
    int v = va_arg(ap, int);
    if (first || v > best) { best = v; *index = tag; first = 0; }
  }
  va_end(ap);
  return best;
}

int is_defined_int(int n, ...)
{
  va_list ap;
  va_start(ap, n);
  int ok = 1;
  for (int i = 0; i < n; i++)
    if (va_arg(ap, int) == UNDEFINED) ok = 0;
  va_end(ap);
  return ok;
}

int is_defined_double(int n, ...)
{
  va_list ap;
  va_start(ap, n);
  int ok = 1;
  for (int i = 0; i < n; i++)
    if (va_arg(ap, double) == UNDEFINED_DOUBLE) ok = 0;
  va_end(ap);
  return ok;
}

// Argument i (from 0) weighs 2^i: btoi(3, 1, 0, 1) gives 1 + 0 + 4 = 5.
int btoi(int n, ...)
{
  va_list ap;
  va_start(ap, n);
  int r = 0;
  for (int i = 0; i < n; i++)
    r += va_arg(ap, int) * (1 << i);
  va_end(ap);
  return r;
}
