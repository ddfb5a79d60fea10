/*
 * Aligns two row groups with a three-state affine-gap recurrence, keeping scores for one row at a
 * time and full tables only for moves and tie counts. The forward pass stores a signed run length
 * in each cell, so the traceback can leave a whole gap in one step; the path comes out backwards,
 * is reversed and then written into the rows. The move tables and the tie rule persist at file
 * scope, so calls must not overlap.
 */
#include "pairwise/gotoh_pair.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "pairwise/dp_path.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/memory.h"
#include "base/variadic_select.h"

namespace {

int **trace = nullptr;  // move chosen at each cell
int **bit = nullptr;    // number of tied best moves at each cell
int side = 0;           // both tables are side x side
bool tie_rule_read = false;
int tie_rule = 0;

void release_tables() {
  free_int(trace, -1);
  free_int(bit, -1);
  trace = bit = nullptr;
  side = 0;
}

// Old contents are dropped, not copied: each call rewrites the cells its traceback reads.
void grow_tables(int n) {
  if (n <= side) return;
  release_tables();
  trace = declare_int(n, n);
  bit = declare_int(n, n);
  side = n;
}

// The move of a cell under the tie rule; values in the order E, diagonal, DD.
int apply_tie_rule(int choice, int best, const int v[3]) {
  // Rule 1 draws among the tied moves. Rule 0 turns a tied E into the diagonal; rule -1 does the
  // same, then turns a tied diagonal into DD, so a three-way tie found as E ends as DD.
  switch (tie_rule) {
    case 1: {
      int tied[3], n = 0;
      for (int k = 0; k < 3; k++)
        if (v[k] == best) tied[n++] = k;
      return n ? tied[rand() % n] : choice;
    }
    case 0:
      if (choice == 0 && v[1] == best) choice = 1;
      return choice;
    case -1:
      if (choice == 0 && v[1] == best) choice = 1;
      if (choice == 1 && v[2] == best) choice = 2;
      return choice;
    default:
      return choice;
  }
}

// The count of tied paths stops at INT_MAX instead of wrapping on long
// sequences full of ties.
int tied_product(int count, int ties) {
  // Dividing first keeps the test itself from overflowing.
  if (ties > 1 && count > INT_MAX / ties) return INT_MAX;
  return count * ties;
}

}  // namespace

int gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    release_tables();
    return 0;
  }
  if (!tie_rule_read) {
    // Read once per process; later changes to the variable have no effect.
    tie_rule = atoigetenv("SAMPLE_DP_4_ZORVAK");
    tie_rule_read = true;
  }
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int n = (l1 > l2 ? l1 : l2) + 1;
  const int maximise = CL->maximise;
  int *CC = static_cast<int *>(vcalloc((size_t)n, sizeof(int)));
  int *DD = static_cast<int *>(vcalloc((size_t)n, sizeof(int)));
  int *DG = static_cast<int *>(vcalloc((size_t)n, sizeof(int)));
  // A path has at most l1 + l2 columns, which is below 2 * n.
  char **path = declare_char(2, 2 * n);
  grow_tables(n);
  int **pos = aln2pos_simple(A, -1, ns, ls);

  const int gop = CL->gop * 10, gep = CL->gep * 10;
  // With gop -10, gep -1 and tg_mode 1, tgop is 0 and tgep -10, so border column 3 costs -30; in
  // mode 0 it costs -130.
  const int tgop = CL->tg_mode == 0 ? gop : 0, tgep = CL->tg_mode == 2 ? 0 : gep;
  auto better = [maximise](int a, int b) { return maximise ? a > b : a < b; };
  auto best = [&](int a, int b) { return better(b, a) ? b : a; };

  CC[0] = 0;
  trace[0][0] = 1;
  for (int j = 1; j <= l2; j++) {
    CC[j] = tgop + j * tgep;
    DD[j] = CC[j] + gop;
    trace[0][j] = -1;
  }
  // Without rows the score is the cost of the group-2 columns against gaps.
  int F = CC[l2];
  for (int i = 1; i <= l1; i++) {
    int S = CC[0];
    CC[0] = tgop + i * tgep;
    trace[i][0] = 1;
    F = CC[0];
    int E = F + gop, EG = 0;
    const bool end_row = i == 1 || i == l1;
    const int row_open = end_row ? tgop : gop, row_ext = end_row ? tgep : gep;
    for (int j = 1; j <= l2; j++) {
      const int sub = CL->get_dp_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
      // F is still the cell to the left. A tie counts as a newly opened gap, so the length
      // restarts at 1; it must be set before E is overwritten.
      EG = better(E, F + row_open) ? EG + 1 : 1;
      E = best(E, F + row_open) + row_ext;
      const bool end_col = j == 1 || j == l2;
      const int col_open = end_col ? tgop : gop, col_ext = end_col ? tgep : gep;
      // CC[j] still holds the row above at this point.
      DG[j] = better(DD[j], CC[j] + col_open) ? DG[j] + 1 : 1;
      DD[j] = best(DD[j], CC[j] + col_open) + col_ext;
      const int v[3] = {E, S + sub, DD[j]};
      int choice = 0;
      F = best_int(3, maximise, &choice, v[0], v[1], v[2]);
      choice = apply_tie_rule(choice, F, v);
      bit[i][j] = (v[0] == F) + (v[1] == F) + (v[2] == F);
      // Keeps the value above as the next column's diagonal before CC[j] is replaced.
      S = CC[j];
      CC[j] = F;
      // Zero is a pair, -k takes k columns of group 2 against gaps, +k takes k of group 1. EG = 3
      // stores -3, and the traceback goes on at column j - 3.
      trace[i][j] = choice == 0 ? -EG : choice == 1 ? 0 : DG[j];
    }
  }
  const int score = F;

  // A nonzero count from an earlier call is multiplied further, not reset.
  if (A->n_tied_paths == 0) A->n_tied_paths = 1;
  int i = l1, j = l2, len = 0;
  while (i >= 0 && j >= 0 && i + j > 0) {
    if (i == 0) {
      path[0][len] = 0, path[1][len++] = 1, j--;
    } else if (j == 0) {
      path[0][len] = 1, path[1][len++] = 0, i--;
    } else {
      const int t = trace[i][j];
      // Ties count only at cells where the traceback stops, not inside a gap run.
      A->n_tied_paths = tied_product(A->n_tied_paths, bit[i][j]);
      if (t == 0) {
        path[0][len] = 1, path[1][len++] = 1, i--, j--;
      } else if (t > 0) {
        for (int k = 0; k < t && i > 0; k++) path[0][len] = 1, path[1][len++] = 0, i--;
      } else {
        for (int k = 0; k < -t && j > 0; k++) path[0][len] = 0, path[1][len++] = 1, j--;
      }
    }
  }
  for (int a = 0, b = len - 1; a < b; a++, b--) {
    std::swap(path[0][a], path[0][b]);
    std::swap(path[1][a], path[1][b]);
  }
  path2aln_rows(A, ns, ls, path, len);

  vfree(CC);
  vfree(DD);
  vfree(DG);
  free_char(path, -1);
  free_int(pos, -1);
  return score;
}

// The pairs (0,5), (1,5), (0,5) give *choice = 0 and return 1, as the third repeats the chosen
// label. With n <= 0, *choice stays untouched.
int is_tied(int *choice, int n, ...) {
  va_list ap;
  va_start(ap, n);
  const int m = n > 0 ? n : 0;
  std::vector<int> labels((size_t)m), values((size_t)m);
  for (int k = 0; k < m; k++) {
    labels[(size_t)k] = va_arg(ap, int);
    values[(size_t)k] = va_arg(ap, int);
  }
  va_end(ap);
  if (m <= 0) return 0;
  int best = 0;
  for (int k = 1; k < m; k++)
    if (values[k] > values[best]) best = k;
  *choice = labels[best];
  int tied = 0;
  for (int k = 0; k < m; k++)
    if (k != best && values[k] == values[best] && labels[k] != labels[best]) tied++;
  return tied;
}

void display_mat(int **m, int rows, int cols, const char *title) {
  fprintf(stdout, "\n\nTitle %s\n", title ? title : "");
  for (int i = 0; i <= rows; i++) {
    fprintf(stdout, "\n");
    for (int j = 0; j <= cols; j++) fprintf(stdout, "%3d ", m[i][j]);
  }
}

int get_transition_cost(Alignment *, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                        int col2, Constraint_list *) {
  if (col1 == 0 || col2 == 0) return 0;
  int count = 0;
  for (int k = 0; k < ns1; k++) count += pos1[list1[k]][col1] >= 0 && pos1[list1[k]][col1 - 1] >= 0;
  for (int k = 0; k < ns2; k++) count += pos2[list2[k]][col2] >= 0 && pos2[list2[k]][col2 - 1] >= 0;
  // The share is truncated: 3 of 4 rows give 7.
  return ns1 + ns2 ? (int)(10.0 * count / (ns1 + ns2)) : 0;
}
