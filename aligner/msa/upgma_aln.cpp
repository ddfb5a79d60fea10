// The "upgma" alignment mode.
#include "msa/upgma_aln.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "formats/aln_writers.h"
#include "library/constraint_list.h"
#include "library/triplet_scores.h"
#include "msa/pair_dispatch.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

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

// Aligns the two groups in A (rows index the list's sequences). The engines
// leave the row count at the size of the two groups; every row of A stays
// counted, or the scores would drop the rows beyond that count.
void align_groups(Alignment *A, int *group1, int n1, int *group2, int n2, Constraint_list *CL) {
  const int nseq = A->nseq;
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
  A->nseq = nseq;
}

// The raw library score (10 x the percentage score) of the residue pairs
// that A aligns between a row of group 1 and a row of group 2.
long across_score(Alignment *A, int *group1, int n1, int *group2, int n2, Constraint_list *CL) {
  if (!CL->residue_index || n1 <= 0 || n2 <= 0) return 0;
  int ns[2] = {n1, n2};
  int *ls[2] = {group1, group2};
  int **pos = aln2pos_simple(A, -1, ns, ls);
  long sum = 0;
  for (int c = 0; c < A->len_aln; c++)
    for (int a = 0; a < n1; a++) {
      const int j = group1[a], pj = pos[j][c];
      if (pj <= 0) continue;
      for (int b = 0; b < n2; b++) {
        const int k = group2[b], pk = pos[k][c];
        if (pk > 0) sum += 10L * residue_pair_extended_list_pc(CL, j, pj, k, pk);
      }
    }
  free_int(pos, -1);
  return sum;
}
}  // namespace

int upgma_pair_wise(Alignment *A, int *group1, int n1, int *group2, int n2, Constraint_list *CL) {
  align_groups(A, group1, n1, group2, n2, CL);
  memcpy(kept_joined, group1, (size_t)n1 * sizeof(int));
  memcpy(kept_joined + n1, group2, (size_t)n2 * sizeof(int));
  return sub_aln2ecl_raw_score(A, CL, n1 + n2, kept_joined);
}

int upgma_merge_aln_rows(Alignment *A, int **groups, int *group_size, int *merged, long **score, long *inner, int n,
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
  align_groups(A, groups[bi], group_size[bi], groups[bj], group_size[bj], CL);
  const long joined = inner[bi] + inner[bj] +
                      across_score(A, groups[bi], group_size[bi], groups[bj], group_size[bj], CL);
  score[bi][bj] = joined;
  for (int a = 0; a < group_size[bj]; a++) groups[bi][group_size[bi]++] = groups[bj][a];
  group_size[bj] = 0;
  inner[bi] = joined;
  inner[bj] = 0;
  for (int k = 0; k < n; k++) {
    if (merged[k] || k == bi) continue;
    align_groups(A, groups[bi], group_size[bi], groups[k], group_size[k], CL);
    const long s = inner[bi] + inner[k] + across_score(A, groups[bi], group_size[bi], groups[k], group_size[k], CL);
    score[bi][k] = score[k][bi] = s;
  }
  return bi;
}

Alignment *upgma_tree_aln(Alignment *A, int, Constraint_list *CL) {
  const int n = CL->S->nseq;
  // row i scores as sequence i
  reorder_aln(A, CL->S->name, n);
  int **groups = declare_int(n, n);
  std::vector<int> size((size_t)n, 1), merged((size_t)n, 0);
  std::vector<long> inner((size_t)n, 0);
  for (int i = 0; i < n; i++) groups[i][0] = i;
  // long sums: the pairs of a large group add up beyond the range of int
  std::vector<long> cells((size_t)n * (size_t)n, 0);
  std::vector<long *> score((size_t)n);
  for (int i = 0; i < n; i++) score[(size_t)i] = cells.data() + (size_t)i * (size_t)n;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      align_groups(A, groups[i], 1, groups[j], 1, CL);
      score[(size_t)i][j] = score[(size_t)j][i] = across_score(A, groups[i], 1, groups[j], 1, CL);
    }
  for (int active = n; active > 1; active--)
    upgma_merge_aln_rows(A, groups, size.data(), merged.data(), score.data(), inner.data(), n, CL);
  free_int(groups, -1);
  print_aln(A);
  return A;
}
