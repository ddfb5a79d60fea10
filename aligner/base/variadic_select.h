// Selections over plain variable argument lists: the best of a few scores
// with its position, the largest of tagged values, definedness tests and
// bit lists. UNDEFINED marks a missing score. Nothing here allocates.
#ifndef ZV_RUNTIME_VARIADIC_SELECT_H
#define ZV_RUNTIME_VARIADIC_SELECT_H

#include "base/array_stats.h"  // UNDEFINED, UNDEFINED_DOUBLE

// mode 1: maximum, mode 0: minimum; the position (0 to n-1) goes to *index.
int best_int(int n, int mode, int *index, ...);
double best_double(int n, int mode, int *index, ...);
// (tag, value) int pairs ended by a tag of -1; the winner's tag goes to *index.
int max_int(int *index, ...);
int is_defined_int(int n, ...);
int is_defined_double(int n, ...);
// b1 is the least significant bit.
int btoi(int n, ...);

#endif
