#pragma once
// Probabilistic pairwise aligner: release of the tables it keeps between
// calls. Stand-in: the aligner is not built, keeps no tables, and the
// release does nothing.
void free_proba_pair_wise(void);
