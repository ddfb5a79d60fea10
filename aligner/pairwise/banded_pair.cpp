/*
 * Aligns two row groups with affine gaps on a sparse band: cell (r, w) is row r on diagonal
 * diag[w], so its group-2 column is r + diag[w] - l1. The score tables are filled row by row, and
 * T records how many band columns the best move crosses and in which direction. The traceback
 * follows T from the last valid cell and builds a 0/1 path backwards, which is turned round before
 * path2aln_rows applies it to the rows.
 */
#include "pairwise/banded_pair.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "pairwise/dp_path.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"

int make_fasta_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int *diag) {
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int n = diag ? diag[0] : 0;
  if (getenv("DEBUG_ZORVAK")) fprintf(stderr, "\n\tNdiag=%d%%  ", l1 + l2 ? 100 * n / (l1 + l2) : 0);
  // Costs are scaled by ten. With gop -10 and gep -1 an end gap of three residues costs -130 for
  // tg_mode 0, -30 for 1 and nothing for 2.
  const int gop = 10 * CL->gop, gep = 10 * CL->gep, tg = CL->tg_mode, maximise = CL->maximise;
  auto better = [maximise](int a, int b) { return maximise ? a > b : a < b; };
  // terminal opening and extension of the last row and the last column
  const int t_open = tg == 0 ? gop : 0, t_ext = tg == 2 ? 0 : gep;
  // the matrix border: row 0 at group-2 column j, column 0 at row r
  auto row0_m = [&](int j) { return j == 0 ? 0 : tg == 0 ? gop + j * gep : tg == 2 ? 0 : j * gep; };
  // In each mode this is row0_m plus one gop, so continuing a group-2 gap out of row 0 still pays
  // for an opening.
  auto row0_v = [&](int j) { return j == 0 ? gop : tg == 0 ? 2 * gop + j * gep : tg == 2 ? gop : gop + j * gep; };
  auto side = [&](int r) { return (tg == 0 ? gop : 0) + r * (tg == 2 ? 0 : gep); };

  const int w_n = n + 2;
  const size_t cells = (size_t)(l1 + 1) * (size_t)w_n;
  std::vector<int> M(cells), H(cells), V(cells), VL(cells), T(cells, UNDEFINED);
  auto at = [w_n](int r, int c) { return (size_t)r * (size_t)w_n + (size_t)c; };
  int **pos = aln2pos_simple(A, -1, ns, ls);

  for (int w = 1; w <= n; w++) {
    const int j0 = diag[w] - l1;
    if (j0 < 0) continue;
    M[at(0, w)] = row0_m(j0);
    V[at(0, w)] = row0_v(j0);
    T[at(0, w)] = 0;
  }
  if (n > 0) V[at(0, n + 1)] = V[at(0, n)] + gep;

  int score = 0, start_r = -1, start_w = -1;
  for (int r = 1; r <= l1; r++) {
    const int s = side(r);
    // Band cells left of column 1 keep these border values, and a match at x == 1 reads column 0
    // from them on the row above.
    for (int c = 0; c <= n + 1; c++) M[at(r, c)] = s, H[at(r, c)] = V[at(r, c)] = s + gop;
    int counter = 0;
    const bool last_row = r == l1;
    for (int w = 1; w <= n; w++) {
      const int x = r + diag[w] - l1;
      if (x < 1 || x > l2) continue;
      const size_t here = at(r, w);

      // Gap in group 1, from band column w - 1 of this row. A source outside
      // the band is the matrix border, column 0 of this row.
      const int oh = last_row ? t_open : gop, eh = last_row ? t_ext : gep;
      // Neighbouring band columns may lie several group-2 columns apart: with diagonals 2 and 5
      // the step spans 3, and all 3 are charged as extension.
      const int hspan = w > 1 ? diag[w] - diag[w - 1] : x;
      int ext, opn;
      if (w == 1 || x - hspan <= 0) {
        ext = s + gop, opn = s + oh;
        H[here] = (better(ext, opn) ? ext : opn) + eh * x;
        counter = 1;
      } else {
        ext = H[here - 1], opn = M[here - 1] + oh;
        H[here] = (better(ext, opn) ? ext : opn) + eh * hspan;
        counter = better(ext, opn) ? counter + 1 : 1;
      }

      // Gap in group 2, from band column w + 1 of an earlier row (the same
      // group-2 column); above row 0 or outside the band it is row 0 itself.
      const bool last_col = x == l2;
      const int ov = last_col ? t_open : gop, ev = last_col ? t_ext : gep;
      const int vspan = w < n ? diag[w + 1] - diag[w] : r;
      int vl;
      if (w == n || r - vspan < 0) {
        ext = row0_v(x), opn = row0_m(x) + ov;
        V[here] = (better(ext, opn) ? ext : opn) + ev * r;
        vl = 1;
      } else {
        // Going up vspan rows and one band column right stays in column x: with l1 = 5 and
        // diagonals 5 and 9, row 5 reads row 1, both at column 5.
        const size_t from = at(r - vspan, w + 1);
        ext = V[from], opn = M[from] + ov;
        V[here] = (better(ext, opn) ? ext : opn) + ev * vspan;
        vl = better(ext, opn) ? VL[from] + 1 : 1;
      }
      VL[here] = vl;

      const int m = M[at(r - 1, w)] + CL->get_dp_cost(A, pos, ns[0], ls[0], r - 1, pos, ns[1], ls[1], x - 1, CL);
      // Ties go to the match, then to the gap in group 1.
      if (!better(H[here], m) && !better(V[here], m)) {
        M[here] = m, T[here] = 0;
      } else if (!better(V[here], H[here])) {
        M[here] = H[here], T[here] = -counter;
      } else {
        M[here] = V[here], T[here] = vl;
      }
      // Overwritten by each valid cell, so the last one stays. In row l1 the column equals
      // diag[w], so this is the corner (l1, l2) when the list holds diagonal l2.
      score = M[here];
      start_r = r, start_w = w;
    }
  }

  std::vector<char> p1, p2;  // built backwards
  int a = 0, b = 0, r = start_r, w = start_w;
  while (start_r >= 0 && a < l1 && b < l2) {
    if (w < 1 || w > n || r < 0) break;
    const int t = T[at(r, w)];
    if (t == UNDEFINED) break;
    if (t == 0) {
      p1.push_back(1), p2.push_back(1), r--, a++, b++;
    } else if (t < 0) {
      const int to = w + t;
      // Leaving the band means reaching the border: INT_MAX lets the gap run until group 2 is used
      // up. Inside the band, a jump from diagonal 9 to 2 gives 7 gap columns.
      const int count = to >= 1 ? diag[w] - diag[to] : INT_MAX;
      for (int k = 0; k < count && b < l2; k++) p1.push_back(0), p2.push_back(1), b++;
      w = to;
    } else {
      const int to = w + t;
      const int count = to <= n ? diag[to] - diag[w] : INT_MAX;
      for (int k = 0; k < count && a < l1; k++) p1.push_back(1), p2.push_back(0), a++, r--;
      w = to;
    }
  }
  // What is left becomes leading gaps. With an empty band this is the whole alignment: lengths 2
  // and 3 give 5 columns, group 1 first after the reversal.
  for (; b < l2; b++) p1.push_back(0), p2.push_back(1);
  for (; a < l1; a++) p1.push_back(1), p2.push_back(0);
  const int len = (int)p1.size();
  char **path = declare_char(2, len + 1);
  for (int k = 0; k < len; k++) path[0][k] = p1[(size_t)(len - 1 - k)], path[1][k] = p2[(size_t)(len - 1 - k)];
  path2aln_rows(A, ns, ls, path, len);
  free_char(path, -1);
  free_int(pos, -1);
  return score;
}

namespace {

int not_implemented(const char *name) {
  fprintf(stderr, "\n%s not implemented yet\n", name);
  myexit(1);
  return 0;
}

}  // namespace

int cfasta_gotoh_pair_wise_sw(Alignment *, int *, int **, Constraint_list *) {
  return not_implemented("cfasta_gotoh_pair_wise_sw");
}

int fasta_gotoh_pair_wise_sw(Alignment *, int *, int **, Constraint_list *) {
  return not_implemented("fasta_gotoh_pair_wise_sw");
}

int make_fasta_gotoh_pair_wise_sw(Alignment *, int *, int **, Constraint_list *, int *) {
  return not_implemented("make_fasta_gotoh_pair_wise_sw");
}
