/*
 * Registers an exit step that releases the pairwise aligner's tables when it is run.
 */
#include "pairwise/pair_buffers.h"

#include "pairwise/proba_pair.h"
#include "runtime/errors.h"

namespace {

void release_at_exit(int) { free_pair_wise(); }

}  // namespace

void free_pair_wise(void) { free_proba_pair_wise(); }

void connect_pair_wise_exit_step(void) { add_exit_step(release_at_exit); }
