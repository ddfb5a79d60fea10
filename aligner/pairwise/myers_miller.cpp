/*
 * Aligns two groups of rows globally in linear space. myers_miller_pair_wise loads costs, lengths
 * and an empty script into the shared context cx; diff then splits the problem at the middle row,
 * recurses on both halves and appends edit operations in path order. The script is finally
 * expanded into a two-row path that path2aln_rows applies to the alignment. Since cx and the pass
 * vectors are file-level, one alignment runs at a time, and cx must be loaded before diff gets a
 * non-null alignment.
 */
#include "pairwise/myers_miller.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "pairwise/dp_path.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

// A quarter of INT_MIN leaves room to add two such values and some gap costs without overflow.
const int NEG = INT_MIN / 4;  // an impossible state

// What the recursion reads: the call's groups, costs and the edit script.
struct Context {
  Alignment *A;
  int *ns;
  int **ls;
  int **pos;
  Constraint_list *CL;
  int l1, l2;  // whole lengths: rows 0 and l1, columns 0 and l2 are terminal
  int g, h;
  int *script;  // edit script, filled in path order
  int n_ops;
  int last;
};

Context cx;
int *CC = nullptr, *DD = nullptr, *RR = nullptr, *SS = nullptr;

int max2(int a, int b) { return a > b ? a : b; }

// Column cost of column i (from 1) of group 1 against column j of group 2.
int w(int i, int j) {
  return cx.CL->get_dp_cost(cx.A, cx.pos, cx.ns[0], cx.ls[0], i - 1, cx.pos, cx.ns[1], cx.ls[1], j - 1, cx.CL);
}
// Openings of a group-2 run in row r and of a group-1 run in column c.
int row_open(int r) { return r == 0 || r == cx.l1 ? 0 : cx.g; }
int col_open(int c) { return c == 0 || c == cx.l2 ? 0 : cx.g; }

// Script recording: deletions (group-1 columns, negative) merge; an insertion
// after a deletion goes in front of it.
void del(int k) {
  if (cx.last < 0)
    cx.last = cx.script[cx.n_ops - 1] -= k;
  else
    cx.last = cx.script[cx.n_ops++] = -k;
}
void ins(int k) {
  // With script [-3], ins(2) gives [2, -3] and leaves last at -3, so a following del(1) still
  // merges and gives [2, -4].
  if (cx.last < 0) {
    cx.script[cx.n_ops - 1] = k;
    cx.script[cx.n_ops++] = cx.last;
  } else {
    cx.last = cx.script[cx.n_ops++] = k;
  }
}
void rep() { cx.last = cx.script[cx.n_ops++] = 0; }

void release_vectors() {
  vfree(CC);
  vfree(DD);
  vfree(RR);
  vfree(SS);
  CC = DD = RR = SS = nullptr;
}

}  // namespace

int diff(Alignment *A, int *, int **, int i0, int M, int j0, int N, int tb, int te, Constraint_list *, int **) {
  if (!A) {
    release_vectors();
    return 0;
  }
  if (!CC) {
    // No block is wider than l2, so one allocation serves the whole recursion.
    const size_t n = (size_t)cx.l1 + (size_t)cx.l2 + 1;
    CC = static_cast<int *>(vcalloc(n, sizeof(int)));
    DD = static_cast<int *>(vcalloc(n, sizeof(int)));
    RR = static_cast<int *>(vcalloc(n, sizeof(int)));
    SS = static_cast<int *>(vcalloc(n, sizeof(int)));
  }
  const int h = cx.h;
  // Opening of a group-1 run down the first (last) column of this block.
  const int top_open = tb == 0 ? 0 : col_open(j0), end_open = te == 0 ? 0 : col_open(j0 + N);

  if (N <= 0) {
    if (M > 0) del(M);
    return M > 0 ? (tb == 0 || te == 0 ? 0 : col_open(j0)) + M * h : 0;
  }
  if (M <= 0) {
    ins(N);
    return row_open(i0) + N * h;
  }
  if (M == 1) {
    // No pairing: the residue against a gap down the first or the last column.
    const int first = top_open + h + row_open(i0 + 1) + N * h;
    const int last = row_open(i0) + N * h + end_open + h;
    int midc = first >= last ? first : last, midj = 0;
    for (int j = 1; j <= N; j++) {
      const int before = j > 1 ? row_open(i0) + (j - 1) * h : 0;
      const int after = j < N ? row_open(i0 + 1) + (N - j) * h : 0;
      const int c = before + w(i0 + 1, j0 + j) + after;
      if (c > midc) midc = c, midj = j;
    }
    if (midj == 0) {
      ins(N);
      del(1);
    } else {
      // With N = 3 and midj = 2 this records an insertion of 1, the pair, and an insertion of 1.
      if (midj > 1) ins(midj - 1);
      rep();
      if (midj < N) ins(N - midj);
    }
    return midc;
  }

  const int midi = M / 2;
  // Forward pass down to row midi.
  CC[0] = 0;
  DD[0] = NEG;
  for (int j = 1; j <= N; j++) {
    CC[j] = row_open(i0) + j * h;
    DD[j] = NEG;
  }
  for (int i = 1; i <= midi; i++) {
    int s = CC[0];
    const int t = top_open + i * h;
    CC[0] = t;
    int c = t, e = NEG;
    const int ro = row_open(i0 + i);
    for (int j = 1; j <= N; j++) {
      // e is a run of group-2 columns along the row, d a run of group-1 columns down the column;
      // each either extends itself or opens from the best score of the neighbouring cell.
      e = max2(e + h, c + ro + h);
      const int d = max2(DD[j] + h, CC[j] + col_open(j0 + j) + h);
      c = max2(max2(e, s + w(i0 + i, j0 + j)), d);
      // Keeps the previous row's value as the diagonal for column j + 1, before it is overwritten.
      s = CC[j];
      CC[j] = c;
      DD[j] = d;
    }
  }
  DD[0] = CC[0];
  // Reverse pass up to row midi.
  RR[N] = 0;
  SS[N] = NEG;
  for (int j = N - 1; j >= 0; j--) {
    RR[j] = row_open(i0 + M) + (N - j) * h;
    SS[j] = NEG;
  }
  for (int i = M - 1; i >= midi; i--) {
    int s = RR[N];
    const int t = end_open + (M - i) * h;
    RR[N] = t;
    int c = t, e = NEG;
    const int ro = row_open(i0 + i);
    for (int j = N - 1; j >= 0; j--) {
      e = max2(e + h, c + ro + h);
      const int d = max2(SS[j] + h, RR[j] + col_open(j0 + j) + h);
      c = max2(max2(e, s + w(i0 + i + 1, j0 + j + 1)), d);
      s = RR[j];
      RR[j] = c;
      SS[j] = d;
    }
  }
  SS[N] = RR[N];

  int midc = CC[0] + RR[0], midj = 0, type = 1;
  for (int j = 0; j <= N; j++) {
    const int c = CC[j] + RR[j];
    // On a tie, a crossing is preferred where the upper half does not end in a group-1 run but the
    // lower half starts with one.
    if (c > midc || (c == midc && CC[j] != DD[j] && RR[j] == SS[j])) midc = c, midj = j;
  }
  for (int j = N; j >= 0; j--) {
    if (DD[j] == NEG || SS[j] == NEG) continue;
    // Both passes charged the opening of the run that crosses the middle row, so one is taken
    // back.
    const int c = DD[j] + SS[j] - col_open(j0 + j);
    if (c > midc) midc = c, midj = j, type = 2;
  }
  if (type == 1) {
    // The recursive calls overwrite the pass vectors, so midj and type must be settled by now. A
    // non-zero tb or te just means that no run crosses the split; its size is not used.
    diff(A, nullptr, nullptr, i0, midi, j0, midj, tb, cx.g, nullptr, nullptr);
    diff(A, nullptr, nullptr, i0 + midi, M - midi, j0 + midj, N - midj, cx.g, te, nullptr, nullptr);
  } else {
    // With M = 6, midi is 3: the upper block takes two rows, del(2) takes rows 3 and 4, and the
    // lower block takes the last two. The zeros keep the halves from charging another opening for
    // the same run.
    diff(A, nullptr, nullptr, i0, midi - 1, j0, midj, tb, 0, nullptr, nullptr);
    del(2);
    diff(A, nullptr, nullptr, i0 + midi + 1, M - midi - 1, j0 + midj, N - midj, 0, te, nullptr, nullptr);
  }
  return midc;
}

int myers_miller_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    release_vectors();
    return 0;
  }
  cx.A = A;
  cx.ns = ns;
  cx.ls = ls;
  cx.CL = CL;
  cx.pos = aln2pos_simple(A, -1, ns, ls);
  cx.l1 = (int)strlen(A->seq_al[ls[0][0]]);
  cx.l2 = (int)strlen(A->seq_al[ls[1][0]]);
  // With gop -20 and gep -1, an inner gap of 3 costs -200 - 30 = -230, a terminal one -30.
  cx.g = 10 * CL->gop;
  cx.h = 10 * CL->gep;
  cx.script = static_cast<int *>(vcalloc((size_t)cx.l1 + (size_t)cx.l2 + 1, sizeof(int)));
  cx.n_ops = 0;
  cx.last = 0;
  // diff allocates when CC is null, so vectors left from a shorter alignment would stay in use and
  // be too small.
  release_vectors();

  const int score = diff(A, ns, ls, 0, cx.l1, 0, cx.l2, 0, 0, CL, cx.pos);
  release_vectors();

  int len = 0;
  for (int k = 0, a = 0, b = 0; k < cx.n_ops && (a < cx.l1 || b < cx.l2); k++) {
    // An operation of 0 is one pair and advances both groups; -3 advances group 1 by three
    // columns, 3 advances group 2.
    const int op = cx.script[k];
    const int step = op == 0 ? 1 : op < 0 ? -op : op;
    len += step;
    a += op <= 0 ? step : 0;
    b += op >= 0 ? step : 0;
  }
  char **path = declare_char(2, len + 1);
  for (int k = 0, c = 0; k < cx.n_ops && c < len; k++) {
    const int op = cx.script[k];
    const int step = op == 0 ? 1 : op < 0 ? -op : op;
    for (int x = 0; x < step && c < len; x++, c++) {
      path[0][c] = op <= 0;
      path[1][c] = op >= 0;
    }
  }
  path2aln_rows(A, ns, ls, path, len);
  const bool uneven = strlen(A->seq_al[ls[0][0]]) != strlen(A->seq_al[ls[1][0]]);
  free_char(path, -1);
  vfree(cx.script);
  cx.script = nullptr;
  free_int(cx.pos, -1);
  cx.pos = nullptr;
  if (uneven)
    printf_exit(1, stderr, "\nmyers_miller_pair_wise: the two groups came out with different lengths [FATAL:%s]\n",
                PROGRAM);
  return score;
}
