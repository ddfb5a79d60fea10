/*
 * Aligns two row groups along the single best state path of a five-state model, working in log
 * space. State 0 consumes a column of both groups, states 1 and 3 one of the first group only,
 * states 2 and 4 one of the second only. A call strips all-gap columns, has the emission tables
 * filled, sweeps the cells while noting each state's predecessor, then walks back from the end and
 * rewrites the rows. The model is shared by all calls through one static pointer.
 */
#include "pairhmm/pair_viterbi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "pairwise/dp_path.h"
#include "pairhmm/pair_hmm_params.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// Marks an unreachable state. Floats near 2e20 are about 1.8e13 apart, so adding ordinary
// log-probabilities leaves the value unchanged and a strict comparison still rejects it.
const float LOW = -2e20f;
Pair_hmm_model *model = nullptr;

// The protein model of the built-in tables, whatever the run's type.
Pair_hmm_model *protein_model() {
  if (model) return model;
  const int n = (int)strlen(alphabetDefault), nmt = 5;
  Pair_hmm_model *M = static_cast<Pair_hmm_model *>(vcalloc(1, sizeof(Pair_hmm_model)));
  M->NumInsertStates = 2;
  M->NumMatrixTypes = nmt;
  M->emitSingle = static_cast<float *>(vcalloc(256, sizeof(float)));
  M->emitPairs = declare_float(256, 256);
  // Characters outside the alphabet keep these small non-zero values; the loop below overwrites
  // the entries of known letters.
  for (int c = 0; c < 256; c++) {
    M->emitSingle[c] = 1e-5f;
    for (int d = 0; d < 256; d++) M->emitPairs[c][d] = 1e-10f;
  }
  for (int i = 0; i < n; i++) {
    const unsigned char li = (unsigned char)tolower((unsigned char)alphabetDefault[i]);
    const unsigned char ui = (unsigned char)toupper((unsigned char)alphabetDefault[i]);
    M->emitSingle[li] = M->emitSingle[ui] = emitSingleDefault[i];
    // Only entries with j <= i of the pair table are read. Each value is stored in both orders and
    // for both letter cases, which makes eight cells for two different letters.
    for (int j = 0; j <= i; j++) {
      const unsigned char lj = (unsigned char)tolower((unsigned char)alphabetDefault[j]);
      const unsigned char uj = (unsigned char)toupper((unsigned char)alphabetDefault[j]);
      for (unsigned char x : {li, ui})
        for (unsigned char y : {lj, uj}) M->emitPairs[x][y] = M->emitPairs[y][x] = emitPairsDefault[i][j];
    }
  }
  M->transMat = declare_float(nmt, nmt);
  M->initialDistribution = static_cast<float *>(vcalloc(nmt, sizeof(float)));
  M->transProb = declare_float(nmt, nmt);
  M->insProb = declare_float(256, nmt);
  M->matchProb = declare_float(256, 256);
  ProbabilisticModel(nmt, 2, initDistrib2Default, M->emitSingle, M->emitPairs, gapOpen2Default, gapExtend2Default,
                     M->transMat, M->initialDistribution, M->matchProb, M->insProb, M->transProb);
  return model = M;
}

}  // namespace

Pair_hmm_model *viterbi_pair_model(void) { return protein_model(); }

int viterbi_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  // Ungapping must precede the strlen calls, because the lengths size every table below.
  ungap_sub_aln(A, ns[0], ls[0]);
  ungap_sub_aln(A, ns[1], ls[1]);
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  Pair_hmm_model *M = protein_model();
  float **T = M->transProb, *init = M->initialDistribution;
  const size_t cells = (size_t)(l1 + 1) * (l2 + 1);
  std::vector<float> TM(cells, 0.0f);
  // The last dimension serves positions of either group, hence the longer length plus one for the
  // unused position 0.
  float ***TI = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, 5, std::max(l1, l2) + 1));
  get_tot_prob2(A, A, ns, ls, 5, M->matchProb, M->insProb, TM.data(), TI, CL, 'C');

  std::vector<float> V(cells * 5, LOW);
  std::vector<int> back(cells * 5, -1);
  auto at = [&](int i, int j, int s) { return 5 * ((size_t)i * (l2 + 1) + j) + (size_t)s; };
  // A path may start in any state at its initial weight, before anything is emitted, so a leading
  // gap can continue a gap state directly.
  for (int s = 0; s < 5; s++) V[at(0, 0, s)] = init[s];
  for (int i = 0; i <= l1; i++)
    for (int j = 0; j <= l2; j++) {
      if (i > 0 && j > 0) {
        float best = LOW;
        int from = -1;
        // If no predecessor is reachable, from stays -1 and the cell keeps LOW.
        for (int s = 0; s < 5; s++) {
          const float v = V[at(i - 1, j - 1, s)] + T[s][0] + TM[(size_t)i * (l2 + 1) + j];
          if (v > best) best = v, from = s;
        }
        if (from >= 0) V[at(i, j, 0)] = best, back[at(i, j, 0)] = from;
      }
      // Gap states are reached from the match state or from themselves, never from another gap
      // state. On a tie the match predecessor wins.
      for (int k = 0; k < 2; k++) {
        if (i > 0) {
          const int s = 2 * k + 1;
          const float m = TI[0][k][i] + V[at(i - 1, j, 0)] + T[0][s];
          const float e = TI[0][k][i] + V[at(i - 1, j, s)] + T[s][s];
          if (m >= e)
            V[at(i, j, s)] = m, back[at(i, j, s)] = 0;
          else
            V[at(i, j, s)] = e, back[at(i, j, s)] = s;
        }
        if (j > 0) {
          const int s = 2 * k + 2;
          const float m = TI[1][k][j] + V[at(i, j - 1, 0)] + T[0][s];
          const float e = TI[1][k][j] + V[at(i, j - 1, s)] + T[s][s];
          if (m >= e)
            V[at(i, j, s)] = m, back[at(i, j, s)] = 0;
          else
            V[at(i, j, s)] = e, back[at(i, j, s)] = s;
        }
      }
    }
  float best = LOW;
  int state = -1;
  // The initial distribution is added again as the weight of the ending state. Strict comparisons
  // give ties to the lower state number, and state stays -1 if nothing is reachable.
  if (V[at(l1, l2, 0)] + init[0] > LOW) best = V[at(l1, l2, 0)] + init[0], state = 0;
  for (int s = 1; s < 5; s++)
    if (V[at(l1, l2, s)] + init[s] > best) best = V[at(l1, l2, s)] + init[s], state = s;

  char **path = declare_char(2, l1 + l2 + 1);
  int len = 0;
  for (int i = l1, j = l2; (i > 0 || j > 0) && state >= 0;) {
    // Stops before a state would step past the start of the group it consumes.
    if ((state == 0 && (i == 0 || j == 0)) || (state % 2 == 1 && i == 0) || (state > 0 && state % 2 == 0 && j == 0))
      break;
    // The predecessor is stored at the cell where the current state ends, so it is read before i
    // and j move.
    const int next = back[at(i, j, state)];
    if (state == 0)
      path[0][len] = 1, path[1][len++] = 1, i--, j--;
    else if (state % 2 == 1)
      path[0][len] = 1, path[1][len++] = 0, i--;
    else
      path[0][len] = 0, path[1][len++] = 1, j--;
    state = next;
  }
  // The walk collected columns from last to first.
  std::reverse(path[0], path[0] + len);
  std::reverse(path[1], path[1] + len);
  path2aln_rows(A, ns, ls, path, len);
  free_char(path, -1);
  free_arrayN(TI, 3);
  return (int)(best * 1000);
}
