// The "upgma" alignment mode.
#include "msa/upgma_aln.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "formats/aln_writers.h"
#include "library/constraint_list.h"
#include "library/triplet_scores.h"
#include "msa/pair_dispatch.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/memory.h"
#include "runtime/sequence.h"

namespace {
// Kept tables: the group sizes and lists handed to pair_wise and the joined
// row list (room for every row of the set).
int *kept_ns = nullptr;
int **kept_ls = nullptr;
int *kept_joined = nullptr;

void fit_tables(int n) {
  if (kept_joined && read_array_size(kept_joined, sizeof(int)) >= n) return;
  vfree(kept_ns);
  vfree(kept_joined);
  if (kept_ls) free_int(kept_ls, -1);
  kept_ns = (int *)vcalloc(2, sizeof(int));
  kept_ls = declare_int(2, n);
  kept_joined = (int *)vcalloc((size_t)n, sizeof(int));
}
}  // namespace

int upgma_pair_wise(Alignment *A, int *group1, int n1, int *group2, int n2, Constraint_list *CL) {
  fit_tables(n1 + n2 > A->nseq ? n1 + n2 : A->nseq);
  fprintf(stderr, "\n");
  for (int a = 0; a < n1; a++) fprintf(stderr, "%d", group1[a]);
  fprintf(stderr, "\n");
  for (int a = 0; a < n2; a++) fprintf(stderr, "%d", group2[a]);
  ungap_sub_aln(A, n1, group1);
  ungap_sub_aln(A, n2, group2);
  kept_ns[0] = n1;
  kept_ns[1] = n2;
  memcpy(kept_ls[0], group1, (size_t)n1 * sizeof(int));
  memcpy(kept_ls[1], group2, (size_t)n2 * sizeof(int));
  pair_wise(A, kept_ns, kept_ls, CL);
  memcpy(kept_joined, group1, (size_t)n1 * sizeof(int));
  memcpy(kept_joined + n1, group2, (size_t)n2 * sizeof(int));
  return sub_aln2ecl_raw_score(A, CL, n1 + n2, kept_joined);
}

int upgma_merge_aln_rows(Alignment *A, int **groups, int *group_size, int *merged, int **score, int n,
                         Constraint_list *CL) {
  int bi = -1, bj = -1;
  for (int i = 0; i < n - 1; i++) {
    if (merged[i]) continue;
    for (int j = i + 1; j < n; j++)
      if (!merged[j] && (bi < 0 || score[i][j] > score[bi][bj])) {
        bi = i;
        bj = j;
      }
  }
  if (bi < 0) return -1;
  merged[bj] = 1;
  score[bi][bj] = upgma_pair_wise(A, groups[bi], group_size[bi], groups[bj], group_size[bj], CL);
  for (int a = 0; a < group_size[bj]; a++) groups[bi][group_size[bi]++] = groups[bj][a];
  group_size[bj] = 0;
  for (int k = 0; k < n; k++) {
    if (merged[k] || k == bi) continue;
    score[bi][k] = score[k][bi] = upgma_pair_wise(A, groups[bi], group_size[bi], groups[k], group_size[k], CL);
  }
  return bi;
}

Alignment *upgma_tree_aln(Alignment *A, int, Constraint_list *CL) {
  const int n = CL->S->nseq;
  int **groups = declare_int(n, n);
  std::vector<int> size((size_t)n, 1), merged((size_t)n, 0);
  for (int i = 0; i < n; i++) groups[i][0] = i;
  int **score = declare_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) score[i][j] = score[j][i] = upgma_pair_wise(A, groups[i], 1, groups[j], 1, CL);
  for (int active = n; active > 1; active--)
    upgma_merge_aln_rows(A, groups, size.data(), merged.data(), score, n, CL);
  free_int(groups, -1);
  free_int(score, -1);
  print_aln(A);
  return A;
}
