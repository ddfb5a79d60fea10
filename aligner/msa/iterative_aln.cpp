// Iterative strategies.
#include "msa/iterative_aln.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "msa/pair_dispatch.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "msa/tree_aln.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/sorting.h"

namespace {

// The list's distance record computed from B under mode "aln".
void distances_from_aln(Alignment *B, Constraint_list *CL) {
  snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "aln");
  Distance_matrix *D = cl2distance_matrix(CL, B, nullptr, nullptr, 0);
  // The call may hand back the record the list already holds; freeing that one would leave
  // CL->distance_matrix dangling, so the swap runs only for a new record.
  if (D != CL->distance_matrix) {
    free_distance_matrix(CL->distance_matrix);
    CL->distance_matrix = D;
  }
}

}  // namespace

Alignment *guide_tree_aln(Alignment *A, Constraint_list *CL) {
  Tree_node_lists T = make_tree(A, CL, CL->gop, CL->gep, CL->S, nullptr);
  // A missing list or root ends the run here, because the lines below read root->left and
  // root->right without a test.
  if (!T || !T[3] || !T[3][0])
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: tree_mode %s builds no guide tree [FATAL:%s]", CL->tree_mode, PROGRAM);
  tnode *root = T[3][0];
  tree_aln(root->left, root->right, A, CL->S->nseq, CL);
  A->nseq = CL->S->nseq;
  free_read_tree(T);
  return A;
}

Alignment *iterative_tree_aln(Alignment *A, int n, Constraint_list *CL) {
  guide_tree_aln(A, CL);
  for (int cycle = 0; cycle < n; cycle++) {
    // Distances come from a cleaned copy, so A stays whole until they are stored; only then is it
    // degapped, as guide_tree_aln starts from ungapped rows.
    Alignment *B = ungap_aln_n(copy_aln(A, nullptr), 20);
    distances_from_aln(B, CL);
    free_aln(B);
    degap_aln(A);
    guide_tree_aln(A, CL);
  }
  return A;
}

Alignment *iterative_aln(Alignment *A, int, Constraint_list *CL) {
  Sequence *S = CL->S;
  const int N = S->nseq;
  if (N < 2) return A;
  if (!CL->distance_matrix) CL->distance_matrix = cl2distance_matrix(CL, nullptr, nullptr, nullptr, 0);
  int **score = CL->distance_matrix->score_matrix;
  int **rank = declare_int(N, 2);
  for (int i = 0; i < N; i++) {
    // The average counts the sequence's score with itself and drops the fraction: scores 100, 40,
    // 50 and 31 sum to 221 and give 55.
    long sum = 0;
    for (int j = 0; j < N; j++) sum += score[i][j];
    rank[i][0] = i;
    rank[i][1] = (int)(sum / N);
  }
  sort_int(rank, 2, 1, 0, N - 1);
  int *ns = (int *)vcalloc(2, sizeof(int));
  int **ls = declare_int(2, N);
  for (int k = 0; k < 20 && k < N; k++) {
    const int idx = rank[k][0];
    ns[0] = 0;
    // Row r of A must be sequence r of the set, since idx comes from the distance matrix and is
    // used for both.
    for (int r = 0; r < A->nseq; r++)
      if (r != idx) ls[0][ns[0]++] = r;
    ns[1] = 1;
    ls[1][0] = idx;
    fprintf(stderr, "[%s %s %d]", S->name[idx], A->name[idx], rank[k][1]);
    // Taking one row out can leave columns of gaps only in either group, so each group is ungapped
    // separately before they are aligned again.
    ungap_sub_aln(A, ns[0], ls[0]);
    ungap_sub_aln(A, ns[1], ls[1]);
    A->score_aln = pair_wise(A, ns, ls, CL);
  }
  vfree(ns);
  free_int(ls, -1);
  free_int(rank, -1);
  return A;
}
