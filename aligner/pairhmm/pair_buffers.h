#pragma once
// Work buffers that the pairwise engines keep between calls: their release
// between runs (free_pair_wise) and at the end of the process (an end-of-run
// step of base/errors.h). The buffers belong to the engines; nothing here
// allocates.

// Releases every engine's kept buffers; safe to call at any time.
void free_pair_wise(void);
// Adds the release to the end-of-run steps of every process (once).
void connect_pair_wise_exit_step(void);
