// Debug switches, the one-time seeding of the random generator and real
// numbers read from the environment. State is per process (a forked child
// inherits the debug decision and the seeded flag).
#pragma once

// Value to use for a debug setting, or null when it is off. Owned by the
// environment or a constant: never freed by the caller.
const char *getenv4debug(const char *name);

// Seeds the system generator once per process (10 under DEBUG_SRAND, the time
// when seed is 0); returns 1 when it seeded, 0 when already seeded.
int vsrand(int seed);

// 0 for an unset variable, 1.0 for a non-numeric value, else its value.
float atofgetenv(const char *name);
