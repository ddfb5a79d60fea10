/*
 * Releases the pairwise engines' buffers through one routine, called directly or as an end-of-run
 * step.
 */
#include "pairhmm/pair_buffers.h"

#include "pairwise/cdna_pair.h"
#include "pairwise/dp_model.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/lgp_pair.h"
#include "pairwise/linked_pair.h"
#include "pairwise/myers_miller.h"
#include "pairhmm/proba_pair.h"
#include "pairwise/sw_pair.h"
#include "base/errors.h"

namespace {

// Adapts free_pair_wise to the step signature; the argument is ignored.
void release_at_exit(int) { free_pair_wise(); }

}  // namespace

// Engines without a release function of their own are called with four null pointers instead.
void free_pair_wise(void) {
  free_proba_pair_wise();
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
  myers_miller_pair_wise(nullptr, nullptr, nullptr, nullptr);
  linked_pair_wise(nullptr, nullptr, nullptr, nullptr);
  gotoh_pair_wise_sw(nullptr, nullptr, nullptr, nullptr);
  free_gotoh_pair_wise_lgp();
  free_gotoh_pair_wise_lgp_sticky();
  make_fast_generic_dp_pair_wise(nullptr, nullptr, nullptr, nullptr);
  free_cdna_model();
}

void connect_pair_wise_exit_step(void) { add_exit_step(release_at_exit); }
