/*
 * Scores residue pairs by the best global alignment forced through them and adds those that reach
 * the overall best to a library. A forward pass and a pass over the reversed data fill score
 * planes, and plane 0 (the pair state) of both is combined into one score per cell. Both
 * directions run the same recurrence function. Cells count from 1, with row and column 0 as
 * borders. The rows and the shared sequences are reversed in place during the backward pass and
 * turned back before it returns, so nothing else may read them meanwhile.
 */
#include "pairwise/subop_pair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/idscore.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Low enough to lose against reachable scores, yet far enough from the int minimum that adding gap
// costs does not wrap.
const int UNREACHED = -999999;
const int GO1 = -132, GE1 = -27, GO2 = -144, GE2 = -3;

int ***planes(int rows, int cols, int value) {
  int ***P = static_cast<int ***>(declare_arrayN(3, sizeof(int), 5, rows, cols));
  for (int s = 0; s < 5; s++)
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) P[s][i][j] = value;
  return P;
}

// Cells count from 1 and alignment columns from 0: cell (1, 1) asks for columns 0 and 0. Border
// cells have no cost.
int cost(Alignment *A, int *ns, int **ls, int **pos, int i, int j, Constraint_list *CL) {
  return CL->get_dp_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
}

int max5(int ***P, int i, int j) {
  return std::max({P[0][i][j], P[1][i][j], P[2][i][j], P[3][i][j], P[4][i][j]});
}

// Works in place: w never passes r, so no unread character is overwritten. Lengths and positions
// taken before the call no longer fit the row.
void strip_gaps(char *s) {
  char *w = s;
  for (char *r = s; *r; r++)
    if (!strchr("-.#*~", *r)) *w++ = *r;
  *w = '\0';
}

typedef int ***(*Pass)(Alignment *, int *, int **, int **, int, int, int, int, int, int, Constraint_list *);

// The forward pass on the reversed rows and sequences, turned back: cell
// (L1 - o, L2 - u) of the pass goes to (o + 1, u + 1); n planes are copied.
int ***reversed_pass(Pass forward, int n, Alignment *A, int *ns, int **ls, int L1, int L2, Constraint_list *CL) {
  // Flips the rows and, where a row's record points into CL->S, the stored sequence as well, so
  // that both read in the same direction. A second call restores the data.
  auto reverse_all = [&]() {
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) {
        const int row = ls[g][k];
        invert_string2(A->seq_al[row]);
        const int s = A->order[row][0];
        if (CL->S && s >= 0 && s < CL->S->nseq) invert_string2(CL->S->seq[s]);
      }
  };
  reverse_all();
  int **rpos = aln2pos_simple(A, -1, ns, ls);
  int ***R = forward(A, ns, ls, rpos, L1, L2, GO1, GE1, GO2, GE2, CL);
  free_int(rpos, -1);
  reverse_all();
  int ***B = planes(L1 + 2, L2 + 2, 0);
  // Reversed cell i covers the last i residues, the suffix starting at L1 - i + 1. With L1 = 5,
  // cell 5 lands on 1 (whole sequence) and cell 0 on 6 (empty suffix), hence the larger planes.
  for (int s = 0; s < n; s++)
    for (int o = 0; o <= L1; o++)
      for (int u = 0; u <= L2; u++) B[s][o + 1][u + 1] = R[s][L1 - o][L2 - u];
  free_arrayN(R, 3);
  return B;
}

}  // namespace

int ***forward_so_dp(Alignment *A, int *ns, int **ls, int **pos, int L1, int L2, int go, int ge, int, int,
                     Constraint_list *CL) {
  int ***P = planes(L1 + 1, L2 + 1, UNREACHED);
  int **M = P[0], **H = P[1], **V = P[2];
  for (int i = 0; i <= L1; i++)
    for (int j = 0; j <= L2; j++) P[3][i][j] = P[4][i][j] = 0;
  M[0][0] = 0;
  // Leading gaps pay no opening: three residues cost 3 * -27 = -81 instead of -213.
  for (int i = 1; i <= L1; i++) V[i][0] = i * ge;
  for (int j = 1; j <= L2; j++) H[0][j] = j * ge;
  for (int i = 1; i <= L1; i++)
    for (int j = 1; j <= L2; j++) {
      // The free opening in the last row and column serves trailing gaps. A vertical gap ending in
      // the last row before column L2 gains nothing by it: no move leads from V to H, so it cannot
      // reach the corner.
      const int c = cost(A, ns, ls, pos, i, j, CL), G = i == L1 || j == L2 ? 0 : go;
      M[i][j] = c + std::max({M[i - 1][j - 1], H[i - 1][j - 1], V[i - 1][j - 1]});
      V[i][j] = ge + std::max(G + M[i - 1][j], V[i - 1][j]);
      H[i][j] = ge + std::max(G + M[i][j - 1], H[i][j - 1]);
    }
  return P;
}

int ***forward_so_dp_biphasic(Alignment *A, int *ns, int **ls, int **pos, int L1, int L2, int go1, int ge1, int go2,
                              int ge2, Constraint_list *CL) {
  int ***P = planes(L1 + 1, L2 + 1, UNREACHED);
  int **M = P[0], **V1 = P[1], **H1 = P[2], **H2 = P[3], **V2 = P[4];
  M[0][0] = 0;
  // Unlike in the three-state pass, end gaps pay their opening here. A gap of one residue costs
  // -132 - 27 = -159 in the first regime and -144 - 3 = -147 in the second; a gap cannot change
  // regime midway.
  for (int i = 1; i <= L1; i++) V1[i][0] = go1 + i * ge1, V2[i][0] = go2 + i * ge2;
  for (int j = 1; j <= L2; j++) H1[0][j] = go1 + j * ge1, H2[0][j] = go2 + j * ge2;
  for (int i = 1; i <= L1; i++)
    for (int j = 1; j <= L2; j++) {
      M[i][j] = cost(A, ns, ls, pos, i, j, CL) + max5(P, i - 1, j - 1);
      V1[i][j] = ge1 + std::max(go1 + M[i - 1][j], V1[i - 1][j]);
      V2[i][j] = ge2 + std::max(go2 + M[i - 1][j], V2[i - 1][j]);
      H1[i][j] = ge1 + std::max(go1 + M[i][j - 1], H1[i][j - 1]);
      H2[i][j] = ge2 + std::max(go2 + M[i][j - 1], H2[i][j - 1]);
    }
  return P;
}

// The caller's positions and gap costs are ignored: reversed_pass builds positions from the
// reversed rows and passes the constants above, so forward calls must use the same ones for the
// scores to match.
int ***backward_so_dp(Alignment *A, int *ns, int **ls, int **, int L1, int L2, int, int, int, int,
                      Constraint_list *CL) {
  return reversed_pass(forward_so_dp, 3, A, ns, ls, L1, L2, CL);
}

int ***backward_so_dp_biphasic(Alignment *A, int *ns, int **ls, int **, int L1, int L2, int, int, int, int,
                               Constraint_list *CL) {
  return reversed_pass(forward_so_dp_biphasic, 5, A, ns, ls, L1, L2, CL);
}

int subop1_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  return suboptimal_pair_wise(A, ns, ls, CL, 1);
}

int subop2_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  return suboptimal_pair_wise(A, ns, ls, CL, 3);
}

int suboptimal_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int mode) {
  if (mode != 1 && mode != 3) return A->score_aln;
  char *s1 = A->seq_al[ls[0][0]], *s2 = A->seq_al[ls[1][0]];
  strip_gaps(s1);
  strip_gaps(s2);
  int **pos = aln2pos_simple(A, -1, ns, ls);
  const int L1 = (int)strlen(s1), L2 = (int)strlen(s2);
  int ***F, ***B;
  if (mode == 1) {
    F = forward_so_dp(A, ns, ls, pos, L1, L2, GO1, GE1, GO2, GE2, CL);
    B = backward_so_dp(A, ns, ls, pos, L1, L2, GO1, GE1, GO2, GE2, CL);
  } else {
    F = forward_so_dp_biphasic(A, ns, ls, pos, L1, L2, GO1, GE1, GO2, GE2, CL);
    B = backward_so_dp_biphasic(A, ns, ls, pos, L1, L2, GO1, GE1, GO2, GE2, CL);
  }
  // Both sides score the complete alignment: F at its last corner, B at the suffixes that start
  // with residue 1. A mismatch is printed and the run goes on.
  if (max5(F, L1, L2) != max5(B, 1, 1)) {
    HERE("ERROR in subop_pair");
    printf("\nForward:  %d", std::max({F[0][L1][L2], F[1][L1][L2], F[2][L1][L2]}));
    printf("\nBackWard: %d \n\n", std::max({B[0][1][1], B[1][1][1], B[2][1][1]}));
  }
  int best = 0;
  // Lets the first score in even when it is negative; starting from 0 alone would hide a table of
  // negative scores.
  bool seeded = false;
  for (int i = 1; i <= L1; i++)
    for (int j = 1; j <= L2; j++) {
      if (F[0][i][j] == UNDEFINED) continue;
      // Both passes include the pair's own cost, so it is taken off once: 120 forward, 90 backward
      // and a cost of 30 give 180. The sum overwrites F[0], which the library loop below reads.
      F[0][i][j] = F[0][i][j] + B[0][i][j] - cost(A, ns, ls, pos, i, j, CL);
      if (!seeded || F[0][i][j] > best) best = F[0][i][j], seeded = true;
    }
  const int I = CL->S ? name_is_in_list(A->name[ls[0][0]], CL->S->name, CL->S->nseq, 100) : -1;
  const int J = CL->S ? name_is_in_list(A->name[ls[1][0]], CL->S->name, CL->S->nseq, 100) : -1;
  const int w = idscore_pairseq(s1, s2, -12, -1, CL->matrix, "idmat");
  if (I >= 0 && J >= 0 && A->CL)
    for (int i = 1; i <= L1; i++)
      for (int j = 1; j <= L2; j++) {
        if ((float)F[0][i][j] != (float)best) continue;
        int e[8] = {J, j, w, 1, 0, I, i, 0};
        add_entry2list(e, A->CL);
      }
  free_arrayN(F, 3);
  free_arrayN(B, 3);
  free_int(pos, -1);
  return A->score_aln;
}
