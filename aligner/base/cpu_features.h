#pragma once
// What the processor running the program offers, checked once: the inner
// loops that have a copy built for wider registers choose it here. Nothing
// here allocates memory.

// 1 when the processor runs AVX2 instructions.
bool cpu_has_avx2(void);
