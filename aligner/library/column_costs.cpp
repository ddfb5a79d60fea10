// Column costs.
#include "library/column_costs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "library/constraint_list.h"
#include "library/triplet_scores.h"
#include "alnutil/idscore.h"
#include "runtime/sequence.h"
#include "runtime/alignment.h"
#include "runtime/array_stats.h"
#include "runtime/small_records.h"

namespace {

void ensure_scorer(Constraint_list *CL)
{
  if (CL->evaluate_residue_pair) return;
  fprintf(stderr, "\nWARNING: CL->evaluate_residue_pair Not set\nSet to: extend_residue_pair\n");
  CL->evaluate_residue_pair = extend_residue_pair;
}

}  // namespace

int slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL)
{
  if (col1 < 0 || col2 < 0) return 0;
  ensure_scorer(CL);
  double sum = 0;
  int count = 0;
  for (int a = 0; a < ns1; a++)
    for (int b = 0; b < ns2; b++) {
      int i = list1[a], j = list2[b];
      int s1 = A->order[i][0], r1 = pos1[i][col1], s2 = A->order[j][0], r2 = pos2[j][col2];
      if (s1 > s2) std::swap(s1, s2), std::swap(r1, r2);
      if (r1 < 0 || r2 < 0 || (r1 == 0 && r2 == 0)) continue;
      int v = CL->evaluate_residue_pair(CL, s1, r1, s2, r2);
      if (v == UNDEFINED) return UNDEFINED;
      sum += v;
      count++;
    }
  // A column pair without a scored residue pair costs the mismatch alone.
  return count ? (int)(sum / count - CL->nomatch * 10) : -CL->nomatch * 10;
}

int get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL)
{
  if (!A) return 0;
  int v = slow_get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
  return v == UNDEFINED ? UNDEFINED : v - CL->nomatch * 10;
}

namespace {

struct Pair_list {
  int key[4] = {-1, -1, -1, -1};
  std::vector<int> i, j;
} pair_list;

void make_pairs(Alignment *A, int ns1, int *list1, int ns2, int *list2, Constraint_list *CL)
{
  int key[4] = {ns1, ns1 ? list1[0] : -1, ns2, ns2 ? list2[0] : -1};
  if (std::equal(key, key + 4, pair_list.key)) return;
  std::copy(key, key + 4, pair_list.key);
  int **sim = CL->distance_matrix ? CL->distance_matrix->similarity_matrix : nullptr;
  struct T {
    int i, j, sim;
  };
  std::vector<T> t;
  for (int a = 0; a < ns1; a++)
    for (int b = 0; b < ns2; b++) {
      int i = list1[a], j = list2[b];
      t.push_back({i, j, sim ? sim[A->order[i][0]][A->order[j][0]] : 0});
    }
  // Most similar first; equal similarities keep their row order.
  std::stable_sort(t.begin(), t.end(), [](const T &x, const T &y) { return x.sim > y.sim; });
  pair_list.i.clear();
  pair_list.j.clear();
  for (const T &x : t) {
    pair_list.i.push_back(x.i);
    pair_list.j.push_back(x.j);
  }
}

}  // namespace

int fast_get_dp_cost_2(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL)
{
  make_pairs(A, ns1, list1, ns2, list2, CL);
  ensure_scorer(CL);
  double sum = 0;
  int informative = 0;
  for (size_t k = 0; k < pair_list.i.size(); k++) {
    int i = pair_list.i[k], j = pair_list.j[k];
    int s1 = A->order[i][0], r1 = pos1[i][col1], s2 = A->order[j][0], r2 = pos2[j][col2];
    if (s1 > s2) std::swap(s1, s2), std::swap(r1, r2);
    int v = CL->evaluate_residue_pair(CL, s1, r1, s2, r2);
    if (v == UNDEFINED) return UNDEFINED;
    sum += v;
    if (r1 > 0 && r2 > 0) informative++;
    if (CL->max_n_pair && informative == CL->max_n_pair) break;
  }
  return informative ? (int)(sum / informative - CL->nomatch * 10) : -CL->nomatch * 10;
}

int evaluate_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1 || !CL->S) return 0;
  const Sequence *S = CL->S;
  if (s1 < 0 || s2 < 0 || s1 >= S->nseq || s2 >= S->nseq) return 0;
  if (r1 > S->len[s1] || r2 > S->len[s2]) return 0;
  return matrix_score(CL->matrix, S->seq[s1][r1 - 1], S->seq[s2][r2 - 1], 'A') * 10;
}
