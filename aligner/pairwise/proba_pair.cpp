#include "pairwise/proba_pair.h"

void free_proba_pair_wise(void) {}
