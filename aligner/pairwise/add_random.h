#pragma once
// The aligner's own reproducible random source: an additive (lagged
// Fibonacci) generator over a table of 55 values, modulus 100000000.
// One generator per process; seeding again restarts its sequence, and the
// sequence of a seed is the same in every process. Nothing is allocated.
#include <cstdint>

// Seeds the generator (the table is derived from the seed alone).
void addrandinit(uint64_t seed);
// The next draw, an integer in 0 .. r - 1 for r > 0. Before any seeding the
// table is all zero and every draw is 0.
uint64_t addrand(uint64_t r);
