#pragma once
// Release of the tables that the probabilistic pairwise engine keeps between
// calls (pair_hmm_posteriors.h); the next engine call sets them up again.
void free_proba_pair_wise(void);
