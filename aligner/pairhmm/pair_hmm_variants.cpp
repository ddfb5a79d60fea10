// Pair hidden Markov model variants that no engine calls.
#include "pairhmm/pair_hmm_variants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alnutil/profiles.h"
#include "library/constraint_list.h"
#include "library/dirichlet.h"
#include "library/residue_pairs.h"
#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_hmm_posteriors.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/log_space.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// A kept buffer of at least n floats.
struct Kept {
  float *m = nullptr;
  size_t capacity = 0;
  // Growing frees the old block before allocating, so the contents are not carried over and a
  // pointer from an earlier call dies once a larger size is asked for. A smaller request returns
  // the same block with its old values still in it.
  float *grow(size_t n) {
    if (n > capacity) {
      vfree(m);
      m = static_cast<float *>(vmalloc(n * sizeof(float)));
      capacity = n;
    }
    return m;
  }
  void release() {
    vfree(m);
    m = nullptr;
    capacity = 0;
  }
};

void refuse_empty(int L1, int L2) {
  if (L1 == 0 || L2 == 0)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: the pair hidden Markov model cannot align an empty sequence [FATAL:%s]\n", PROGRAM);
}

// The first two hold the matrices handed to the caller; the planes are scratch for the backward
// pass and for the entry selection.
Kept forward_test, backward_test, backward_planes, entry_planes;
std::vector<int> candidates;  // rows of (i, j, weight)
int *entry_test = nullptr;

}  // namespace

float *forward_proba_pair_wise_test(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                    float **, float *initialDistribution, float *TM, float ***TI, float **T) {
  // Null means release and has to be tested before strlen reads the pointer.
  if (!seq1) {
    forward_test.release();
    return nullptr;
  }
  const int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  refuse_empty(L1, L2);
  // The factors are widened before multiplying: 5 states over two sequences of 30000 need about
  // 4.5e9 floats, more than an int holds.
  float *F = forward_test.grow((size_t)NumMatrixTypes * ((size_t)L1 + 1) * ((size_t)L2 + 1));
  forward_pair_hmm_plain(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TM, TI, T, F);
  return F;
}

float *backward_proba_pair_wise_test(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                     float **, float *init, float *TM, float ***TI, float **T) {
  if (!seq1) {
    backward_test.release();
    backward_planes.release();
    return nullptr;
  }
  const int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  refuse_empty(L1, L2);
  const int nmt = NumMatrixTypes, nis = NumInsertStates;
  // one padded plane per state: cell (i, j) of state k at k * PW * PH + i * PW + j
  const size_t PW = (size_t)L2 + 2, PH = (size_t)L1 + 2, plane = PW * PH;
  float *P = backward_planes.grow((size_t)nmt * plane);
  // The buffer may hold the previous call's values, and the loop below adds into cells with
  // LOG_PLUS_EQUALS, so every cell must start at log zero.
  std::fill(P, P + (size_t)nmt * plane, PAIR_HMM_LOG_ZERO);
  auto at = [&](int i, int j, int k) -> float & { return P[(size_t)k * plane + (size_t)i * PW + (size_t)j]; };
  const size_t W = (size_t)L2 + 1;
  auto tm = [&](int i, int j) { return TM[(size_t)i * W + (size_t)j]; };
  // The initial distribution also weighs the state in which a path ends, so the last cell is
  // seeded from it.
  for (int k = 0; k < nmt; k++) at(L1, L2, k) = init[k];
  at(L1, L2, 0) += tm(L1, L2);
  // Both indices run down because cell (i, j) reads (i + 1, j + 1), (i + 1, j) and (i, j + 1),
  // which must be finished. At (L1, L2) all three guards fail and the seeds stay as they are.
  for (int i = L1; i >= 0; i--)
    for (int j = L2; j >= 0; j--) {
      // Any state may be followed by a match, so one successor term, emission included, is spread
      // over all states with their own transition into state 0.
      if (i < L1 && j < L2) {
        const float m = at(i + 1, j + 1, 0) + tm(i + 1, j + 1);
        for (int k = 0; k < nmt; k++) LOG_PLUS_EQUALS(&at(i, j, k), m + T[k][0]);
      }
      // State 2k + 1 consumes residue i + 1 of the first sequence alone. It is entered from the
      // match state or from itself, so only those two states of this cell receive the term.
      for (int k = 0; k < nis && i < L1; k++) {
        const float e = at(i + 1, j, 2 * k + 1) + TI[0][k][i + 1];
        LOG_PLUS_EQUALS(&at(i, j, 0), e + T[0][2 * k + 1]);
        LOG_PLUS_EQUALS(&at(i, j, 2 * k + 1), e + T[2 * k + 1][2 * k + 1]);
      }
      // State 2k + 2 mirrors this for residue j + 1 of the second sequence, staying in the same
      // row.
      for (int k = 0; k < nis && j < L2; k++) {
        const float e = at(i, j + 1, 2 * k + 2) + TI[1][k][j + 1];
        LOG_PLUS_EQUALS(&at(i, j, 0), e + T[0][2 * k + 2]);
        LOG_PLUS_EQUALS(&at(i, j, 2 * k + 2), e + T[2 * k + 2][2 * k + 2]);
      }
    }
  // The copy puts the states of a cell side by side, as in the forward matrix, and leaves out the
  // padding row and column.
  float *B = backward_test.grow((size_t)nmt * ((size_t)L1 + 1) * W);
  for (int i = 0; i <= L1; i++)
    for (int j = 0; j <= L2; j++)
      for (int k = 0; k < nmt; k++) B[(size_t)nmt * ((size_t)i * W + (size_t)j) + (size_t)k] = at(i, j, k);
  return B;
}

float ComputeTotalProbability_test(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F,
                                   const float *B) {
  return ComputeTotalProbability(L1, L2, NumMatrixTypes, NumInsertStates, F, B);
}

Constraint_list *ProbaMatrix2CL_test(Alignment *A, int *, int **ls, int NumMatrixTypes, int NumInsertStates, float *F,
                                     float threshold, float *B, Constraint_list *CL) {
  if (!A) {
    entry_planes.release();
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    std::vector<int>().swap(candidates);
    vfree(entry_test);
    entry_test = nullptr;
    return nullptr;
  }
  int index[2];
  library_indices(A, ls, CL, index);
  const int L1 = (int)strlen(A->seq_al[ls[0][0]]), L2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int nmt = NumMatrixTypes;
  const size_t W = (size_t)L2 + 1, plane = ((size_t)L1 + 1) * W;
  // the match states of both passes as planes of their own
  float *fp = entry_planes.grow(2 * plane);
  float *bp = fp + plane;
  for (size_t c = 0; c < plane; c++) {
    fp[c] = F[(size_t)nmt * c];
    bp[c] = B[(size_t)nmt * c];
  }
  const float total = ComputeTotalProbability_test(L1, L2, nmt, NumInsertStates, F, B);
  candidates.clear();
  for (int i = 0; i <= L1; i++)
    for (int j = 0; j <= L2; j++) {
      const size_t c = (size_t)i * W + (size_t)j;
      const float x = fp[c] + bp[c] - total;
      // Rounding can lift the sum slightly above the total; capping the exponent at 0 keeps such a
      // cell from getting a posterior above that of a certain pair.
      const double post = EXP(x <= 0 ? x : 0);
      // The cut-off is strict, and the weight is truncated: a posterior of 0.5 is stored as 500.
      if (post > (double)threshold) candidates.insert(candidates.end(), {i, j, (int)((float)post * 1000)});
    }
  const size_t n = candidates.size() / 3;
  // Row numbers are sorted instead of the rows, since each candidate is three consecutive ints in
  // a flat vector.
  std::vector<size_t> order(n);
  for (size_t r = 0; r < n; r++) order[r] = r;
  // heaviest first, equal weights by i then j
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int *x = &candidates[3 * a], *y = &candidates[3 * b];
    if (x[2] != y[2]) return x[2] > y[2];
    return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
  });
  // Lengths 50 and 80 allow 200 entries. Because the order is heaviest first, the cut drops the
  // lightest ones.
  const size_t keep = std::min(n, (size_t)(4.0f * (float)std::min(L1, L2)));
  // The loop below writes slots 0 to 7, so the buffer has at least eight ints even when entry_len
  // is smaller.
  if (!entry_test) entry_test = static_cast<int *>(vcalloc(std::max(CL->entry_len, 7) + 1, sizeof(int)));
  for (size_t r = 0; r < keep; r++) {
    const int *row = &candidates[3 * order[r]];
    // The second sequence and its residue j go into slots 0 and 1, the first sequence and its
    // residue i into slots 5 and 6.
    entry_test[0] = index[1];
    entry_test[1] = row[1];
    entry_test[2] = row[2];
    entry_test[3] = 1;
    entry_test[4] = 0;
    entry_test[5] = index[0];
    entry_test[6] = row[0];
    entry_test[7] = 0;
    // Entries go to the alignment's own list; the CL argument serves the index lookup and the
    // buffer size.
    add_entry2list(entry_test, A->CL);
  }
  return A->CL;
}

int get_tot_prob3(Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes, float **matchProb,
                  float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL, int mode) {
  // the insertion table, and the checks of a profile template, as get_tot_prob2
  get_tot_prob2(A1, A2, ns, ls, NumMatrixTypes, matchProb, insProb, TmatchProb, TinsProb, CL, mode);
  Alignment *A[2] = {A1, A2};
  int n[2] = {ns[0], ns[1]};
  std::vector<int> rows[2];
  for (int g = 0; g < 2; g++) {
    rows[g].assign(ls[g], ls[g] + ns[g]);
    const int s = A[g]->order[ls[g][0]][0];
    // A template replaces the group only in mode 'C' and for a sequence number within CL->S. If
    // there is none, or it has no rows, the group keeps its own rows.
    Alignment *P = mode == 'C' && CL && CL->S && s >= 0 && s < CL->S->nseq ? seq2R_template_profile(CL->S, s) : nullptr;
    if (!P || P->nseq <= 0) continue;
    A[g] = P;
    n[g] = P->nseq;
    rows[g].clear();
    for (int r = 0; r < P->nseq; r++) rows[g].push_back(r);
  }
  int L[2];
  double **prf[2] = {nullptr, nullptr}, **dmx[2] = {nullptr, nullptr};
  for (int g = 0; g < 2; g++) {
    L[g] = (int)strlen(A[g]->seq_al[rows[g][0]]);
    // An empty group leaves its tables null, which the match loop never reads because one of its
    // ranges is then empty.
    if (L[g] == 0) continue;
    prf[g] = aln2prf(A[g], n[g], rows[g].data(), L[g], nullptr);
    dmx[g] = prf2dmx(prf[g], nullptr, L[g]);
  }
  const size_t W = (size_t)L[1] + 1;
  for (int i = 1; i <= L[0]; i++)
    for (int j = 1; j <= L[1]; j++) {
      // Profile columns count from 0 and matrix cells from 1, so cell (1, 1) reads column 0 of
      // both groups.
      const double *p0 = prf[0][i - 1], *p1 = prf[1][j - 1], *d0 = dmx[0][i - 1], *d1 = dmx[1][j - 1];
      float sum = 0;
      // Each letter pair is weighted by both profiles and scored crosswise, each letter by the
      // other group's estimate. If p0 is 1 at x = 3, p1 is 1 at y = 7 and the rest are 0, the cell
      // is d1[3] + d0[7].
      for (int x = 0; x < 20; x++)
        for (int y = 0; y < 20; y++) sum += p0[x] * p1[y] * (d1[x] + d0[y]);
      TmatchProb[(size_t)i * W + (size_t)j] = sum;
    }
  for (int g = 0; g < 2; g++) {
    free_double(prf[g], -1);
    free_double(dmx[g], -1);
  }
  return 1;
}
