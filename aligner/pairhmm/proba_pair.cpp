/*
 * Releases the pairwise engine's kept tables by calling it with null arguments.
 */
#include "pairhmm/proba_pair.h"

#include "pairhmm/pair_hmm_posteriors.h"

void free_proba_pair_wise(void) { proba_pair_wise(nullptr, nullptr, nullptr, nullptr); }
