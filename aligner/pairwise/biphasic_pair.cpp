/*
 * Fills five score planes over the full matrix, one for match and one for each gap regime in each
 * group, so that a long and a short gap compete for the same stretch. The trace planes store the
 * state a cell came from; the walk back from the corner follows them, and the path is then
 * reversed and given to path2aln_rows.
 */
#include "pairwise/biphasic_pair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "pairwise/dp_path.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// Low enough to lose against real scores, yet far enough from INT_MIN that adding costs to it does
// not wrap.
const int UNREACHED = -999999;

// States: 1 match, 2 long and 3 short gap in group 1 (along a row), 4 long
// and 5 short gap in group 2 (along a column).
struct Planes {
  int cols;
  std::vector<int> m[6], t[6];
  Planes(int l1, int l2) : cols(l2 + 1) {
    for (int s = 1; s <= 5; s++) {
      m[s].assign((size_t)(l1 + 1) * (l2 + 1), UNREACHED);
      t[s].assign((size_t)(l1 + 1) * (l2 + 1), 0);
    }
  }
  int &M(int s, int i, int j) { return m[s][(size_t)i * cols + j]; }
  int &T(int s, int i, int j) { return t[s][(size_t)i * cols + j]; }
};

// The larger of two (state, value) candidates, the first on ties.
void take(int &value, int &from, int s1, int v1, int s2, int v2) {
  if (v2 > v1)
    value = v2, from = s2;
  else
    value = v1, from = s1;
}

}  // namespace

int biphasic_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int go = CL->gop, ge = CL->gep;
  // With gop -10 and gep -1 a gap of n residues costs -200 - 5n or -50 - 20n; both give -250 at n
  // = 10, and longer gaps go to the long regime.
  const int long_open = 20 * go, long_ext = 5 * ge, short_open = 5 * go, short_ext = 20 * ge;
  int **pos = aln2pos_simple(A, -1, ns, ls);
  Planes P(l1, l2);
  P.M(1, 0, 0) = 0;
  for (int i = 1; i <= l1; i++) P.M(4, i, 0) = i * long_ext, P.M(5, i, 0) = i * short_ext;
  for (int j = 1; j <= l2; j++) P.M(2, 0, j) = j * long_ext, P.M(3, 0, j) = j * short_ext;
  // Search order for the predecessor of a match, which settles ties: long gaps come before a
  // match, short gaps last.
  static const int order[5] = {2, 4, 1, 3, 5};
  for (int i = 1; i <= l1; i++)
    for (int j = 1; j <= l2; j++) {
      const int c = CL->get_dp_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
      int best = P.M(order[0], i - 1, j - 1), from = order[0];
      for (int k = 1; k < 5; k++)
        if (P.M(order[k], i - 1, j - 1) > best) best = P.M(order[k], i - 1, j - 1), from = order[k];
      P.M(1, i, j) = c + best, P.T(1, i, j) = from;
      int v, f;
      // Gap states open from match only, so a long gap cannot turn into a short one, nor can a gap
      // in one group directly follow a gap in the other.
      take(v, f, 1, long_open + P.M(1, i, j - 1), 2, P.M(2, i, j - 1));
      P.M(2, i, j) = long_ext + v, P.T(2, i, j) = f;
      take(v, f, 1, long_open + P.M(1, i - 1, j), 4, P.M(4, i - 1, j));
      P.M(4, i, j) = long_ext + v, P.T(4, i, j) = f;
      take(v, f, 1, short_open + P.M(1, i, j - 1), 3, P.M(3, i, j - 1));
      P.M(3, i, j) = short_ext + v, P.T(3, i, j) = f;
      take(v, f, 1, short_open + P.M(1, i - 1, j), 5, P.M(5, i - 1, j));
      P.M(5, i, j) = short_ext + v, P.T(5, i, j) = f;
    }
  static const int end_order[5] = {1, 2, 4, 3, 5};
  int score = P.M(end_order[0], l1, l2), state = end_order[0];
  for (int k = 1; k < 5; k++)
    if (P.M(end_order[k], l1, l2) > score) score = P.M(end_order[k], l1, l2), state = end_order[k];

  char **path = declare_char(2, l1 + l2 + 1);
  int len = 0;
  for (int i = l1, j = l2; i > 0 || j > 0;) {
    // Read before i and j move, since the entry belongs to the current cell. Borders hold no
    // trace, so the state is kept there.
    const int next = i > 0 && j > 0 ? P.T(state, i, j) : state;
    if (i == 0)
      path[0][len] = 0, path[1][len++] = 1, j--;
    else if (j == 0)
      path[0][len] = 1, path[1][len++] = 0, i--;
    else if (state == 1)
      path[0][len] = 1, path[1][len++] = 1, i--, j--;
    else if (state == 2 || state == 3)
      path[0][len] = 0, path[1][len++] = 1, j--;
    else
      path[0][len] = 1, path[1][len++] = 0, i--;
    state = next;
  }
  std::reverse(path[0], path[0] + len);
  std::reverse(path[1], path[1] + len);
  path2aln_rows(A, ns, ls, path, len);
  free_char(path, -1);
  free_int(pos, -1);
  return score;
}
