/*
 * Hands the first row of each group to the identity scorer and keeps its result; a null alignment
 * gives 0.
 */
#include "pairwise/idscore_pair.h"

#include "alnutil/idscore.h"
#include "library/constraint_list.h"
#include "records/alignment.h"

int idscore_pair_wise(Alignment *A, int *, int **ls, Constraint_list *CL) {
  if (!A) return 0;
  const int score = idscore_pairseq(A->seq_al[ls[0][0]], A->seq_al[ls[1][0]], CL->gop, CL->gep, CL->matrix, "sim3");
  A->score = A->score_aln = score;
  return score;
}
