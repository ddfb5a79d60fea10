/*
 * Aligns two groups of rows by filling one score table per state and rebuilding the rows from a
 * traced path. lgp_engine serves the plain and the sticky entry points: it takes column gap costs
 * from aln2local_penalties, fills three states through dp_max and passes the trace tables to
 * state_traceback. glocal_pair_wise follows the same path with a fourth state and tables of its
 * own. glocal2_pair_wise instead joins a local alignment to global ones of the parts around it.
 * The two kept table sets are process-wide, so each serves one call at a time.
 */
#include "pairwise/lgp_pair.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/idscore.h"
#include "formats/aln_writers.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "pairwise/dp_path.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/sw_pair.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// M_ pairs a column of each group, H_ sets a column of group 2 against gaps, V_ does so for group
// 1, and X_ uses up one column of each without pairing them. The values also index the score and
// trace arrays, whose slot 0 stays null.
enum { M_ = 1, H_ = 2, V_ = 3, X_ = 4 };

// The kept tables of one lgp engine: gap tables per group, score and trace
// matrices of the three states (index 1..3), rows x cols.
struct Lgp_tables {
  int **gap[2] = {nullptr, nullptr};
  int **score[4] = {nullptr, nullptr, nullptr, nullptr};
  int **trace[4] = {nullptr, nullptr, nullptr, nullptr};
  int rows = 0, cols = 0;

  void release() {
    for (int g = 0; g < 2; g++) free_int(gap[g], -1), gap[g] = nullptr;
    for (int s = 1; s <= 3; s++) {
      free_int(score[s], -1), free_int(trace[s], -1);
      score[s] = trace[s] = nullptr;
    }
    rows = cols = 0;
  }
  void grow(int r, int c) {
    if (r <= rows && c <= cols) return;
    r = std::max(r, rows), c = std::max(c, cols);
    for (int s = 1; s <= 3; s++) {
      free_int(score[s], -1), free_int(trace[s], -1);
      score[s] = declare_int(r, c);
      trace[s] = declare_int(r, c);
    }
    rows = r, cols = c;
  }
};

Lgp_tables lgp_tables, sticky_tables;

long table_width(int **t) { return t ? read_size_int(t[0], sizeof(int)) : 0; }

// Rebuilds the path of a state traceback: from (l1, l2) in state s, with the
// per-state trace matrices; returns the path length (path in the usual two rows).
int state_traceback(int l1, int l2, int s, int **const trace[], char **path) {
  int i = l1, j = l2, len = 0;
  while (i != 0 || j != 0) {
    // On a border the rest of the other group goes against gaps whatever the state, so row 0 and
    // column 0 of the trace tables are not read and need no values.
    if (i == 0) {
      path[0][len] = 0, path[1][len++] = 1, j--;
    } else if (j == 0) {
      path[0][len] = 1, path[1][len++] = 0, i--;
    } else {
      // The label names the state of the cell this one came from, so it must be read before i and
      // j move.
      const int next = trace[s][i][j];
      if (s == M_) {
        path[0][len] = 1, path[1][len++] = 1, i--, j--;
      } else if (s == H_) {
        path[0][len] = 0, path[1][len++] = 1, j--;
      } else if (s == V_) {
        path[0][len] = 1, path[1][len++] = 0, i--;
      } else {
        // The path is written from its end, so after the reversal group 1's column comes before
        // group 2's.
        path[0][len] = 0, path[1][len++] = 1;
        path[0][len] = 1, path[1][len++] = 0;
        i--, j--;
      }
      s = next;
    }
  }
  for (int a = 0, b = len - 1; a < b; a++, b--) std::swap(path[0][a], path[0][b]), std::swap(path[1][a], path[1][b]);
  return len;
}

int lgp_engine(Lgp_tables &T, bool shortcut, bool sticky, Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  for (int g = 0; g < 2; g++) {
    const int width = g ? l2 : l1;
    if (table_width(T.gap[g]) < width) free_int(T.gap[g], -1), T.gap[g] = nullptr;
    T.gap[g] = aln2local_penalties(A, ns[g], ls[g], CL, T.gap[g]);
  }
  T.grow(l1 + 1, l2 + 1);
  int **G1 = T.gap[0], **G2 = T.gap[1];
  int **M = T.score[M_], **H = T.score[H_], **V = T.score[V_];
  // With one row on each side and plain matrix scoring, pairs are scored in the loop without a
  // call and pos stays null. The sticky bonus reads pos, so sticky requires shortcut to be off, as
  // its entry point passes it.
  const bool matrix_pairs = shortcut && CL->get_dp_cost == slow_get_dp_cost &&
                            CL->evaluate_residue_pair == evaluate_matrix_score && ns[0] == 1 && ns[1] == 1;
  int **pos = matrix_pairs ? nullptr : aln2pos_simple(A, -1, ns, ls);
  const char *r1 = A->seq_al[ls[0][0]], *r2 = A->seq_al[ls[1][0]];

  M[0][0] = H[0][0] = V[0][0] = 0;
  // Leading gaps pay extension but no opening. The other two states start 1 lower, so the border
  // prefers the state of the gap itself.
  for (int j = 1; j <= l2; j++) {
    H[0][j] = j * G2[2][j - 1];
    M[0][j] = V[0][j] = H[0][j] - 1;
  }
  for (int i = 1; i <= l1; i++) {
    V[i][0] = i * G1[2][i - 1];
    M[i][0] = H[i][0] = V[i][0] - 1;
  }
  for (int i = 1; i <= l1; i++) {
    // Opening and closing are free at the first and last column of a group; extension is still
    // charged.
    const bool end_row = i == 1 || i == l1;
    const int o1 = end_row ? 0 : G1[0][i - 1], c1 = end_row ? 0 : G1[1][i - 1], e1 = G1[2][i - 1];
    for (int j = 1; j <= l2; j++) {
      const bool end_col = j == 1 || j == l2;
      const int o2 = end_col ? 0 : G2[0][j - 1], c2 = end_col ? 0 : G2[1][j - 1], e2 = G2[2][j - 1];
      int sub;
      if (matrix_pairs)
        sub = 10 * (matrix_score(CL->matrix, r1[i - 1], r2[j - 1], 'A') - CL->nomatch);
      else
        sub = CL->get_dp_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
      int diag = M[i - 1][j - 1];
      if (sticky && i > 1 && j > 1) {
        // Rewards a pair that follows a pair, by the share of rows whose pos entry is 0 or more at
        // both this column and the one before: 3 rows of 4 give 7.5, cut to 7.
        int k = 0;
        for (int a = 0; a < ns[0]; a++) k += pos[ls[0][a]][i - 1] >= 0 && pos[ls[0][a]][i - 2] >= 0;
        for (int b = 0; b < ns[1]; b++) k += pos[ls[1][b]][j - 1] >= 0 && pos[ls[1][b]][j - 2] >= 0;
        diag += (int)(10.0 * k / (ns[0] + ns[1]));
      }
      int lab;
      // The closing cost is paid here, when a pair follows a gap, so a gap running to the end pays
      // none. H and V below do not draw on each other: inside the table a pair must stand between
      // gaps of different groups. M_ is listed first and so wins ties.
      M[i][j] = sub + dp_max(&lab, 3, M_, diag, V_, c1 + V[i - 1][j - 1], H_, c2 + H[i - 1][j - 1]);
      T.trace[M_][i][j] = lab;
      H[i][j] = dp_max(&lab, 2, M_, M[i][j - 1] + o2 + e2, H_, H[i][j - 1] + e2);
      T.trace[H_][i][j] = lab;
      V[i][j] = dp_max(&lab, 2, M_, M[i - 1][j] + o1 + e1, V_, V[i - 1][j] + e1);
      T.trace[V_][i][j] = lab;
    }
  }
  int state;
  const int score = dp_max(&state, 3, M_, M[l1][l2], H_, H[l1][l2], V_, V[l1][l2]);
  char **path = declare_char(2, l1 + l2 + 2);
  const int len = state_traceback(l1, l2, state, T.trace, path);
  path2aln_rows(A, ns, ls, path, len);
  free_char(path, -1);
  free_int(pos, -1);
  return score;
}

}  // namespace

// Makes gaps cheaper where the rows already have them: opening falls with the share of rows whose
// gap starts at the column, closing with the share whose gap ended just before it. With gop -50
// and 1 row of 4 starting a gap, 0.75 * -50 is cut to -37; when all rows do, the cost is 0. A
// table that is too narrow is freed here, so the caller must go on with the returned pointer.
int **aln2local_penalties(Alignment *A, int n, int *rows, Constraint_list *CL, int **table) {
  const int width = n > 0 ? (int)strlen(A->seq_al[rows[0]]) : 0;
  if (table && table_width(table) < width) free_int(table, -1), table = nullptr;
  if (!table) table = declare_int(6, std::max(width, 1));
  for (int c = 0; c < width; c++) table[3][c] = table[4][c] = table[5][c] = 0;
  for (int k = 0; k < n; k++) {
    const char *row = A->seq_al[rows[k]];
    const int have = (int)strlen(row);
    // Starting from a letter makes a gap in column 0 count as an opening.
    char prev = 'x';
    for (int c = 0; c < width && c < have; c++) {
      const char cur = row[c];
      if (prev != '-' && cur == '-') table[3][c]++;
      if (prev == '-') {
        if (cur != '-') table[4][c]++;
        table[5][c]++;
      }
      prev = cur;
    }
  }
  for (int c = 0; c < width; c++) {
    table[0][c] = (int)((1.0 - (double)table[3][c] / n) * 0.1 * (10.0 * CL->gop));
    table[1][c] = (int)((1.0 - (double)table[4][c] / n) * 0.1 * (10.0 * CL->gop));
    table[2][c] = 10 * CL->gep;
    table[3][c] = table[4][c] = table[5][c] = 0;
  }
  return table;
}

// Exactly n label and value pairs must follow, all of type int, since they are read as such. The
// first pair is taken whatever its value, so negative scores work, and the order of the arguments
// decides ties.
int dp_max(int *label, int n, ...) {
  va_list ap;
  va_start(ap, n);
  int best = 0;
  for (int k = 0; k < n; k++) {
    const int l = va_arg(ap, int), v = va_arg(ap, int);
    if (k == 0 || v > best) best = v, *label = l;
  }
  va_end(ap);
  return best;
}

int gotoh_pair_wise_lgp(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    lgp_tables.release();
    return 0;
  }
  return lgp_engine(lgp_tables, true, false, A, ns, ls, CL);
}

int free_gotoh_pair_wise_lgp(void) { return gotoh_pair_wise_lgp(nullptr, nullptr, nullptr, nullptr); }

int gotoh_pair_wise_lgp_sticky(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  return lgp_engine(sticky_tables, false, true, A, ns, ls, CL);
}

void free_gotoh_pair_wise_lgp_sticky(void) { sticky_tables.release(); }

// The X_ state lets a stretch of both groups stay unpaired: k steps cost GOP + k GEP, while a gap
// of k columns opened from a pair costs GOP + (k - 1) GEP. With gop -10 and gep -1, three steps
// cost -130 and a three-column gap costs -120.
int glocal_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int GOP = 10 * CL->gop, GEP = 10 * CL->gep;
  int **S[5] = {nullptr}, **T[5] = {nullptr};
  for (int s = 1; s <= 4; s++) S[s] = declare_int(l1 + 1, l2 + 1), T[s] = declare_int(l1 + 1, l2 + 1);
  int **M = S[M_], **H = S[H_], **V = S[V_], **X = S[X_];
  // The zeros in V on row 0 and in H on column 0 make a leading overhang of either group free;
  // with a negative GEP the other states start lower and lose to them.
  for (int j = 0; j <= l2; j++) H[0][j] = j * GEP, M[0][j] = 2 * j * GEP, X[0][j] = 4 * j * GEP, V[0][j] = 0;
  for (int i = 0; i <= l1; i++) V[i][0] = i * GEP, M[i][0] = 2 * i * GEP, X[i][0] = 4 * i * GEP, H[i][0] = 0;
  int **pos = aln2pos_simple(A, -1, ns, ls);
  for (int i = 1; i <= l1; i++)
    for (int j = 1; j <= l2; j++) {
      const int sub = CL->get_dp_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
      int lab;
      M[i][j] = sub + dp_max(&lab, 4, M_, M[i - 1][j - 1], V_, V[i - 1][j - 1], H_, H[i - 1][j - 1], X_,
                             X[i - 1][j - 1]);
      T[M_][i][j] = lab;
      H[i][j] = dp_max(&lab, 3, M_, GOP + M[i][j - 1], H_, GEP + H[i][j - 1], X_, X[i][j - 1]);
      T[H_][i][j] = lab;
      V[i][j] = dp_max(&lab, 3, M_, GOP + M[i - 1][j], V_, GEP + V[i - 1][j], X_, X[i - 1][j]);
      T[V_][i][j] = lab;
      X[i][j] = GEP + dp_max(&lab, 4, M_, GOP + M[i - 1][j - 1], V_, GOP + V[i - 1][j - 1], H_,
                             GOP + H[i - 1][j - 1], X_, X[i - 1][j - 1]);
      T[X_][i][j] = lab;
    }
  int state;
  const int score = dp_max(&state, 4, M_, M[l1][l2], H_, H[l1][l2], V_, V[l1][l2], X_, X[l1][l2]);
  char **path = declare_char(2, l1 + l2 + 2);
  const int len = state_traceback(l1, l2, state, T, path);
  path2aln_rows(A, ns, ls, path, len);
  free_char(path, -1);
  free_int(pos, -1);
  for (int s = 1; s <= 4; s++) free_int(S[s], -1), free_int(T[s], -1);
  return score;
}

int glocal2_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  Alignment *L = copy_aln(A, nullptr), *P = copy_aln(A, nullptr), *Q = copy_aln(A, nullptr);
  int score = gotoh_pair_wise_sw(L, ns, ls, CL);
  if (score == UNDEFINED) score = 0;
  // the columns before and after each row's segment
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) {
      const int r = ls[g][k];
      const int have = (int)strlen(A->seq_al[r]);
      // Without a local segment both bounds are the row length: P keeps the whole row, Q becomes
      // empty, and the result is a plain global alignment.
      const int start = L->len_aln ? std::min(L->order[r][2], have) : have;
      const int end = L->len_aln ? std::min(L->order[r][3], have) : have;
      P->seq_al[r][start] = '\0';
      memmove(Q->seq_al[r], A->seq_al[r] + end, (size_t)(have - end) + 1);
    }
  score += gotoh_pair_wise(P, ns, ls, CL) + gotoh_pair_wise(Q, ns, ls, CL);
  print_sub_aln(P, ns, ls);
  print_sub_aln(L, ns, ls);
  print_sub_aln(Q, ns, ls);
  std::string row;
  int len = 0;
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) {
      const int r = ls[g][k];
      row = std::string(P->seq_al[r]) + L->seq_al[r] + Q->seq_al[r];
      len = (int)row.size();
      // The joined row is held in a string of its own, so A can be enlarged first and its row
      // pointer read afresh for the copy.
      if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, 2 * len + 1);
      memcpy(A->seq_al[r], row.c_str(), row.size() + 1);
    }
  A->len_aln = len;
  A->nseq = ns[0] + ns[1];
  free_aln(L);
  free_aln(P);
  free_aln(Q);
  return score;
}

int test_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *) {
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  // k is the overlap that sets the padding: both groups reach l1 + l2 - k columns as long as l2 is
  // at least k. With l1 = 10 and l2 = 8, k is 5, group 1 gets 3 gaps and group 2 gets 5, making 13
  // columns each.
  const int k = l1 <= 4 ? l1 / 2 : 5;
  const int add[2] = {std::max(l2 - k, 0), std::max(l1 - k, 0)};
  int len = 0;
  for (int g = 0; g < 2; g++)
    for (int m = 0; m < ns[g]; m++) {
      const int r = ls[g][m];
      const int have = (int)strlen(A->seq_al[r]);
      if (A->declared_len <= have + add[g]) realloc_aln2(A, A->max_n_seq, have + add[g] + 1);
      memset(A->seq_al[r] + have, '-', (size_t)add[g]);
      A->seq_al[r][have + add[g]] = '\0';
      if (g == 0 && m == 0) len = have + add[g];
    }
  A->len_aln = len;
  A->score_aln = A->score = 100;
  return 100;
}
