/*
 * Draws repeatable pseudo-random integers: seeding fills a shared table of 55 entries, and each
 * draw replaces the oldest entry by the sum of two others.
 */
#include "pairwise/add_random.h"

namespace {
const uint64_t ADD_RAND_M = 100000000;
const uint64_t ADD_RAND_M1 = 10000;
const int ADD_RAND_N = 55;

uint64_t add_rand_table[ADD_RAND_N];
int add_rand_j;

// 31 x p mod m, in two halves so that no product leaves 64 bits.
uint64_t mult31(uint64_t p) {
  uint64_t t = ((p / ADD_RAND_M1 * 31) % ADD_RAND_M1) * ADD_RAND_M1 + (p % ADD_RAND_M1) * 31;
  return t % ADD_RAND_M;
}
}  // namespace

void addrandinit(uint64_t seed) {
  add_rand_table[0] = seed;
  for (int i = 1; i < ADD_RAND_N; i++) add_rand_table[i] = (mult31(add_rand_table[i - 1]) + 1) % ADD_RAND_M;
  add_rand_j = ADD_RAND_N - 1;
}

uint64_t addrand(uint64_t r) {
  add_rand_j = (add_rand_j + 1) % ADD_RAND_N;
  add_rand_table[add_rand_j] = (add_rand_table[(add_rand_j + 23) % ADD_RAND_N] +
                                add_rand_table[(add_rand_j + 54) % ADD_RAND_N]) % ADD_RAND_M;
  // The upper four digits are scaled: entry 76543210 with r = 10 gives 7654 * 10 / 10000 = 7.
  return ((add_rand_table[add_rand_j] / ADD_RAND_M1) * r) / ADD_RAND_M1;
}
