/*
 * Requests the release by calling proba_pair_wise with null arguments.
 */
#include "pairwise/proba_pair.h"

#include "pairwise/pair_hmm_posteriors.h"

void free_proba_pair_wise(void) { proba_pair_wise(nullptr, nullptr, nullptr, nullptr); }
