#include "library/column_costs.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "alnutil/idscore.h"
#include "library/constraint_list.h"
#include "runtime/array_stats.h"
#include "runtime/errors.h"
#include "runtime/program_info.h"

int slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL) {
  if (col1 < 0 || col2 < 0) return 0;
  if (!CL->evaluate_residue_pair)
    printf_exit(1, stderr, "\nno residue-pair scorer is set and extend_residue_pair is not available in this build "
                           "[FATAL:%s]\n", PROGRAM);
  double sum = 0;
  int count = 0;
  for (int a = 0; a < ns1; a++)
    for (int b = 0; b < ns2; b++) {
      int s1 = A->order[list1[a]][0], r1 = pos1[list1[a]][col1];
      int s2 = A->order[list2[b]][0], r2 = pos2[list2[b]][col2];
      if (s1 > s2) {
        std::swap(s1, s2);
        std::swap(r1, r2);
      }
      if (r1 < 0 || r2 < 0 || (r1 == 0 && r2 == 0)) continue;
      const int score = CL->evaluate_residue_pair(CL, s1, r1, s2, r2);
      if (score == UNDEFINED) return UNDEFINED;
      sum += score;
      count++;
    }
  return (int)((count ? sum / count : 0) - CL->nomatch * 10);
}

int get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL) {
  if (!A) return 0;
  const int score = slow_get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
  return score == UNDEFINED ? UNDEFINED : score - CL->nomatch * 10;
}

int evaluate_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  if (r1 < 1 || r2 < 1 || !CL->S) return 0;
  const Sequence *S = CL->S;
  if (s1 < 0 || s2 < 0 || s1 >= S->nseq || s2 >= S->nseq) return 0;
  if (r1 > S->len[s1] || r2 > S->len[s2]) return 0;
  return matrix_score(CL->matrix, S->seq[s1][r1 - 1], S->seq[s2][r2 - 1], 'A') * 10;
}
