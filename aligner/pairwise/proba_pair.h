#pragma once
// Probabilistic pairwise aligner: release of the tables it keeps between
// calls. Placeholder until the pairwise engines land: no tables exist yet,
// so the release does nothing.
void free_proba_pair_wise(void);
