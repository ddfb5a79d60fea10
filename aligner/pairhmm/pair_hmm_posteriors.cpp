#include "pairhmm/pair_hmm_posteriors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define ZV_PAIR_HMM_X86 1
#endif

#include "alphabet/seq_type.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "pairhmm/pair_hmm_params.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/log_space.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

Pair_hmm_model *model;
float *TmatchProb;
size_t TmatchProb_ml;  // cells
float ***TinsProb;
int TinsProb_ml;       // positions

float *forward_matrix;
size_t forward_ml;  // floats
float *backward_matrix;
size_t backward_ml;

int *pair_list;       // rows of (i, j, weight)
size_t pair_list_ml;  // rows
int *entry;

// A matrix of at least n floats (contents left as they are).
float *grow_matrix(float *m, size_t *capacity, size_t n) {
  if (n > *capacity) {
    vfree(m);
    m = static_cast<float *>(vmalloc(n * sizeof(float)));
    *capacity = n;
  }
  return m;
}

void refuse_empty(int L1, int L2) {
  if (L1 == 0 || L2 == 0)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: the pair hidden Markov model cannot align an empty sequence [FATAL:%s]\n", PROGRAM);
}

// The passes cell by cell: rows 0 to last_row of the forward matrix.
void forward_cells(int, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                   const float *TM, float ***TI, float **T, float *F, int last_row) {
  const int nmt = NumMatrixTypes;
  const size_t W = (size_t)L2 + 1;
  std::fill(F, F + (size_t)nmt * ((size_t)last_row + 1) * W, PAIR_HMM_LOG_ZERO);
#define FW(i, j, k) F[(size_t)nmt * ((size_t)(i) * W + (size_t)(j)) + (k)]
  FW(1, 1, 0) = initialDistribution[0] + TM[W + 1];
  for (int k = 0; k < NumInsertStates; k++) {
    FW(1, 0, 2 * k + 1) = initialDistribution[2 * k + 1] + TI[0][k][1];
    FW(0, 1, 2 * k + 2) = initialDistribution[2 * k + 2] + TI[1][k][1];
  }
  for (int i = 0; i <= last_row; i++)
    for (int j = 0; j <= L2; j++) {
      if (i <= 1 && j <= 1) continue;
      if (i > 0 && j > 0) {
        float v = FW(i - 1, j - 1, 0) + T[0][0];
        for (int k = 1; k < nmt; k++) LOG_PLUS_EQUALS(&v, FW(i - 1, j - 1, k) + T[k][0]);
        FW(i, j, 0) = v + TM[(size_t)i * W + j];
      }
      if (i > 0)
        for (int k = 0; k < NumInsertStates; k++)
          FW(i, j, 2 * k + 1) = TI[0][k][i] + LOG_ADD(FW(i - 1, j, 0) + T[0][2 * k + 1],
                                                      FW(i - 1, j, 2 * k + 1) + T[2 * k + 1][2 * k + 1]);
      if (j > 0)
        for (int k = 0; k < NumInsertStates; k++)
          FW(i, j, 2 * k + 2) = TI[1][k][j] + LOG_ADD(FW(i, j - 1, 0) + T[0][2 * k + 2],
                                                      FW(i, j - 1, 2 * k + 2) + T[2 * k + 2][2 * k + 2]);
    }
#undef FW
}

// Rows L1 down to first_row of the backward matrix, whose row base_row
// starts at B.
void backward_cells(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                    const float *TM, float ***TI, float **T, float *B, int first_row, int base_row) {
  const int nmt = NumMatrixTypes;
  const size_t W = (size_t)L2 + 1;
  std::fill(B + (size_t)nmt * (first_row - base_row) * W, B + (size_t)nmt * ((size_t)L1 + 1 - base_row) * W,
            PAIR_HMM_LOG_ZERO);
#define BW(i, j, k) B[(size_t)nmt * ((size_t)((i) - base_row) * W + (size_t)(j)) + (k)]
  for (int k = 0; k < nmt; k++) BW(L1, L2, k) = initialDistribution[k];
  BW(L1, L2, 0) += TM[(size_t)L1 * W + L2];
  for (int i = L1; i >= first_row; i--)
    for (int j = L2; j >= 0; j--) {
      if (i < L1 && j < L2) {
        float P = BW(i + 1, j + 1, 0) + TM[(size_t)(i + 1) * W + j + 1];
        for (int k = 0; k < nmt; k++) LOG_PLUS_EQUALS(&BW(i, j, k), P + T[k][0]);
      }
      if (i < L1)
        for (int k = 0; k < NumInsertStates; k++) {
          float e = BW(i + 1, j, 2 * k + 1) + TI[0][k][i + 1];
          LOG_PLUS_EQUALS(&BW(i, j, 0), e + T[0][2 * k + 1]);
          LOG_PLUS_EQUALS(&BW(i, j, 2 * k + 1), e + T[2 * k + 1][2 * k + 1]);
        }
      if (j < L2)
        for (int k = 0; k < NumInsertStates; k++) {
          float e = BW(i, j + 1, 2 * k + 2) + TI[1][k][j + 1];
          LOG_PLUS_EQUALS(&BW(i, j, 0), e + T[0][2 * k + 2]);
          LOG_PLUS_EQUALS(&BW(i, j, 2 * k + 2), e + T[2 * k + 2][2 * k + 2]);
        }
    }
#undef BW
}

// Four lanes of floats: the row passes run over four columns at once, the
// chains of the insertion states over the insertion states.
typedef float v4f __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));
const int LANES = 4;

// The row passes are compiled twice (see posterior_sums_for): their helpers
// are always inlined so that each copy gets the instructions of its own.
#define LANE_INLINE inline __attribute__((always_inline))

LANE_INLINE v4f splat(float x) { return v4f{x, x, x, x}; }
LANE_INLINE v4f load4(const float *p) {
  v4f v;
  memcpy(&v, p, sizeof v);
  return v;
}
LANE_INLINE void store4(float *p, v4f v) { memcpy(p, &v, sizeof v); }

// LOG_ADD lane by lane without branches: the same float operations in the
// same order (the cubics of LOOKUP), so the same bits. The larger and the
// smaller operand are y > x ? y : x and y > x ? x : y, which is what maxps(y,
// x) and minps(x, y) return, not-a-number and equal operands included.
LANE_INLINE v4f log_add4(v4f x, v4f y) {
#ifdef ZV_PAIR_HMM_X86
  const v4f h = _mm_max_ps(y, x), s = _mm_min_ps(x, y);
#else
  const v4i up = y > x;
  const v4f h = up ? y : x, s = up ? x : y;
#endif
  const v4f d = h - s;
  const v4f c1 = ((-0.0093508335f * d + 0.13065952f) * d + 0.4987998f) * d + 0.6932031f;
  const v4f c2 = ((-0.014532322f * d + 0.13994232f) * d + 0.4956355f) * d + 0.6921406f;
  const v4f c3 = ((-0.0046050316f * d + 0.06342742f) * d + 0.69595647f) * d + 0.51427263f;
  const v4f c4 = ((-0.0004586616f * d + 0.009695946f) * d + 0.9307347f) * d + 0.16803716f;
  const v4f sum = s + (d <= 1.00f ? c1 : d <= 2.50f ? c2 : d <= 4.50f ? c3 : c4);
  return ((s == LOG_ZERO) | (d >= (float)LOG_ADD_CUTOFF)) ? h : sum;
}

// log_add4(log zero of the matrices, y): y itself wherever y lies above
// that log zero by at least the cut-off, which is nearly always.
LANE_INLINE v4f log_add4_to_zero(v4f y) {
  const v4f zero = splat(PAIR_HMM_LOG_ZERO);
  const v4i far = (y > zero) & (y - zero >= (float)LOG_ADD_CUTOFF);
  if (far[0] && far[1] && far[2] && far[3]) return y;
  return log_add4(zero, y);
}

// The model shapes the row passes handle.
bool rows_fit(int nmt, int nis) { return nis >= 1 && nis <= LANES && nmt == 2 * nis + 1; }

// Kept work rows of the row passes and the edge rows the cell passes fill.
float *work_rows;
size_t work_rows_ml;
float *edge_rows;
size_t edge_rows_ml;
// Forward match values, then forward + backward match values, of the posterior route.
float *sum_plane;
size_t sum_plane_ml;

// n floats of kept storage, all set to log zero.
float *log_zero_rows(float *&m, size_t &capacity, size_t n) {
  m = grow_matrix(m, &capacity, n);
  std::fill(m, m + n, PAIR_HMM_LOG_ZERO);
  return m;
}

// Row passes of the forward values: rows 2 to L1 from row 1 (row1, state k
// of cell j at nmt * j + k), each kept state by state: the match and group-1
// insertion states four columns at a time, the group-2 insertion states as
// one chain along the row. While two rows' chains fit in the four lanes,
// rows go in pairs: the second row's chain runs four columns behind the
// first one's in the other lanes, and its four-column steps follow the first
// row's chain block by block. row(i, cur) receives row i, state k of cell j
// at cur[k][j].
template <class Row>
LANE_INLINE void forward_rows(int L1, int L2, int nmt, int nis, const float *TM, float ***TI, float **T,
                              const float *row1, Row &&row) {
  const size_t W = (size_t)L2 + 1, Wp = W + 2 * LANES;
  float *buf = log_zero_rows(work_rows, work_rows_ml, (size_t)(3 * nmt + 2) * Wp + (size_t)LANES * Wp);
  float *set[3][9], *tm[2] = {buf + (size_t)3 * nmt * Wp, buf + (size_t)(3 * nmt + 1) * Wp};
  float *ti1 = tm[1] + Wp;
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < nmt; k++) set[s][k] = buf + (size_t)(s * nmt + k) * Wp;
  float **prev = set[0], **cur = set[1], **nxt = set[2];
  for (size_t j = 0; j < W; j++)
    for (int k = 0; k < nmt; k++) prev[k][j] = row1[(size_t)nmt * j + k];
  std::fill(ti1, ti1 + (size_t)LANES * Wp, 0.0f);
  v4f a = splat(0), b = splat(0);
  for (int k = 0; k < nis; k++) {
    for (size_t j = 0; j < W; j++) ti1[LANES * j + k] = TI[1][k][j];
    a[k] = T[0][2 * k + 2];
    b[k] = T[2 * k + 2][2 * k + 2];
  }
  // match and group-1 states of row i at columns j to j + 3 from row i - 1 (up)
  auto block = [&](float *const *up, float *const *in, const float *tmr, int i, int j) __attribute__((always_inline)) {
    v4f m = load4(up[0] + j - 1) + T[0][0];
    for (int k = 1; k < nmt; k++) m = log_add4(m, load4(up[k] + j - 1) + T[k][0]);
    store4(in[0] + j, m + load4(tmr + j));
    for (int k = 0; k < nis; k++) {
      const int g = 2 * k + 1;
      store4(in[g] + j, TI[0][k][i] + log_add4(load4(up[0] + j) + T[0][g], load4(up[g] + j) + T[g][g]));
    }
  };
  auto column0 = [&](float *const *up, float *const *in, int i) __attribute__((always_inline)) {
    in[0][0] = PAIR_HMM_LOG_ZERO;
    for (int k = 0; k < nis; k++) {
      const int g = 2 * k + 1;
      in[g][0] = TI[0][k][i] + LOG_ADD(up[0][0] + T[0][g], up[g][0] + T[g][g]);
      in[g + 1][0] = PAIR_HMM_LOG_ZERO;
    }
  };
  int i = 2;
  if (2 * nis <= LANES) {
    const int nb = (L2 + LANES - 1) / LANES;
    v4f a2 = a, b2 = b;
    for (int k = 0; k < nis; k++) a2[nis + k] = a[k], b2[nis + k] = b[k];
    for (; i + 1 <= L1; i += 2) {
      memcpy(tm[0], TM + (size_t)i * W, W * sizeof(float));
      memcpy(tm[1], TM + (size_t)(i + 1) * W, W * sizeof(float));
      column0(prev, cur, i);
      column0(cur, nxt, i + 1);
      block(prev, cur, tm[0], i, 1);
      v4f x = splat(PAIR_HMM_LOG_ZERO);
      for (int t = 0; t <= nb; t++) {
        if (t + 1 < nb) block(prev, cur, tm[0], i, 1 + LANES * (t + 1));
        for (int s = 0; s < LANES; s++) {
          const int j0 = 1 + LANES * t + s, j1 = j0 - LANES;
          v4f m = splat(cur[0][j0 - 1]), ti = load4(ti1 + (size_t)LANES * j0);
          if (t > 0) {
            const float m1 = nxt[0][j1 - 1];
            for (int k = 0; k < nis; k++) m[nis + k] = m1, ti[nis + k] = ti1[(size_t)LANES * j1 + k];
          }
          x = ti + log_add4(m + a2, x + b2);
          for (int k = 0; k < nis; k++) cur[2 * k + 2][j0] = x[k];
          if (t > 0)
            for (int k = 0; k < nis; k++) nxt[2 * k + 2][j1] = x[nis + k];
        }
        if (t == 0)
          for (int k = 0; k < nis; k++) x[nis + k] = PAIR_HMM_LOG_ZERO;
        if (t < nb) block(cur, nxt, tm[1], i + 1, 1 + LANES * t);
      }
      row(i, cur);
      row(i + 1, nxt);
      std::swap(prev, nxt);
    }
  }
  for (; i <= L1; i++) {
    memcpy(tm[0], TM + (size_t)i * W, W * sizeof(float));
    for (int j = 1; j <= L2; j += LANES) block(prev, cur, tm[0], i, j);
    column0(prev, cur, i);
    v4f x = splat(PAIR_HMM_LOG_ZERO);
    for (int j = 1; j <= L2; j++) {
      x = load4(ti1 + (size_t)LANES * j) + log_add4(splat(cur[0][j - 1]) + a, x + b);
      for (int k = 0; k < nis; k++) cur[2 * k + 2][j] = x[k];
    }
    row(i, cur);
    std::swap(prev, cur);
  }
}

// Row passes of the backward values, rows L1 - 1 down to 0 from row L1
// (rowL, cell by cell): the match step and the group-1 insertion steps four
// columns at a time, the chains of the group-2 insertion states along the
// row (right to left), then their share of the match state four columns at a
// time. While two rows' chains fit in the four lanes, rows go in pairs as in
// the forward passes, the second (lower) row four columns behind the first.
// row(i, cur) as for the forward rows.
template <class Row>
LANE_INLINE void backward_rows(int L1, int L2, int nmt, int nis, const float *TM, float ***TI, float **T,
                               const float *rowL, Row &&row) {
  const size_t W = (size_t)L2 + 1, Wp = W + 2 * LANES;
  float *buf = log_zero_rows(work_rows, work_rows_ml, (size_t)(3 * nmt + 2 + nis) * Wp);
  float *set[3][9], *ti1[LANES], *tm[2] = {buf + (size_t)3 * nmt * Wp, buf + (size_t)(3 * nmt + 1) * Wp};
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < nmt; k++) set[s][k] = buf + (size_t)(s * nmt + k) * Wp;
  float **down = set[0], **cur = set[1], **up = set[2];
  for (int k = 0; k < nis; k++) {
    ti1[k] = tm[1] + (size_t)(k + 1) * Wp;
    memcpy(ti1[k], TI[1][k], W * sizeof(float));
  }
  for (size_t j = 0; j < W; j++)
    for (int k = 0; k < nmt; k++) down[k][j] = rowL[(size_t)nmt * j + k];
  v4f b = splat(0);
  for (int k = 0; k < nis; k++) b[k] = T[2 * k + 2][2 * k + 2];
  const v4f zero = splat(PAIR_HMM_LOG_ZERO);
  // match and group-1 steps of row i at columns j to j + 3 from row i + 1 (dn)
  auto block = [&](float *const *dn, float *const *in, const float *tmr, int i, int j) __attribute__((always_inline)) {
    const v4f P = load4(dn[0] + j + 1) + load4(tmr + j + 1);
    v4f c[9];
    for (int k = 0; k < nmt; k++) c[k] = log_add4_to_zero(P + T[k][0]);
    for (int k = 0; k < nis; k++) {
      const int g = 2 * k + 1;
      const v4f e = load4(dn[g] + j) + TI[0][k][i + 1];
      c[0] = log_add4(c[0], e + T[0][g]);
      c[g] = log_add4(c[g], e + T[g][g]);
    }
    for (int k = 0; k < nmt; k++) store4(in[k] + j, c[k]);
  };
  // column L2 of row i
  auto last_column = [&](float *const *dn, float *const *in, int i) __attribute__((always_inline)) {
    for (int k = 0; k < nmt; k++) in[k][L2] = PAIR_HMM_LOG_ZERO;
    for (int k = 0; k < nis; k++) {
      const int g = 2 * k + 1;
      const float e = dn[g][L2] + TI[0][k][i + 1];
      LOG_PLUS_EQUALS(&in[0][L2], e + T[0][g]);
      LOG_PLUS_EQUALS(&in[g][L2], e + T[g][g]);
    }
  };
  // the group-2 states' share of the match state at columns j to j + 3
  auto finish = [&](float *const *in, int j) __attribute__((always_inline)) {
    v4f m = load4(in[0] + j);
    for (int k = 0; k < nis; k++) {
      const int g = 2 * k + 2;
      m = log_add4(m, load4(in[g] + j + 1) + load4(ti1[k] + j + 1) + T[0][g]);
    }
    store4(in[0] + j, m);
  };
  int i = L1 - 1;
  if (2 * nis <= LANES && L2 > 0) {
    const int nb = (L2 + LANES - 1) / LANES;
    v4f b2 = b;
    for (int k = 0; k < nis; k++) b2[nis + k] = b[k];
    for (; i - 1 >= 0; i -= 2) {
      memcpy(tm[0], TM + (size_t)(i + 1) * W, W * sizeof(float));
      memcpy(tm[1], TM + (size_t)i * W, W * sizeof(float));
      block(down, cur, tm[0], i, LANES * (nb - 1));
      last_column(down, cur, i);
      const float last = cur[0][L2];
      float last_up = 0;
      v4f x = zero;
      for (int t = 0; t <= nb; t++) {
        const int bk = nb - 1 - t;
        if (bk >= 1) block(down, cur, tm[0], i, LANES * (bk - 1));
        for (int s = 0; s < LANES; s++) {
          const int j0 = LANES * bk + LANES - 1 - s, j1 = j0 + LANES;
          const bool valid0 = j0 >= 0 && j0 < L2, valid1 = t > 0 && j1 < L2;
          v4f c = zero, t1 = splat(0);
          if (valid0)
            for (int k = 0; k < nis; k++) c[k] = cur[2 * k + 2][j0], t1[k] = ti1[k][j0 + 1];
          if (valid1)
            for (int k = 0; k < nis; k++) c[nis + k] = up[2 * k + 2][j1], t1[nis + k] = ti1[k][j1 + 1];
          x = log_add4(c, x + t1 + b2);
          for (int k = 0; k < nis; k++) {
            if (valid0)
              cur[2 * k + 2][j0] = x[k];
            else
              x[k] = PAIR_HMM_LOG_ZERO;
            if (valid1)
              up[2 * k + 2][j1] = x[nis + k];
            else
              x[nis + k] = PAIR_HMM_LOG_ZERO;
          }
        }
        if (bk >= 0) {
          finish(cur, LANES * bk);
          if (bk == nb - 1) cur[0][L2] = last;
          block(cur, up, tm[1], i - 1, LANES * bk);
          if (bk == nb - 1) {
            last_column(cur, up, i - 1);
            last_up = up[0][L2];
          }
        }
        if (bk + 1 <= nb - 1) {
          finish(up, LANES * (bk + 1));
          if (bk + 1 == nb - 1) up[0][L2] = last_up;
        }
      }
      row(i, cur);
      row(i - 1, up);
      std::swap(down, up);
    }
  }
  for (; i >= 0; i--) {
    memcpy(tm[0], TM + (size_t)(i + 1) * W, W * sizeof(float));
    for (int j = 0; j < L2; j += LANES) block(down, cur, tm[0], i, j);
    last_column(down, cur, i);
    v4f x = zero, t1 = splat(0), c = zero;
    for (int j = L2 - 1; j >= 0; j--) {
      for (int k = 0; k < nis; k++) t1[k] = ti1[k][j + 1], c[k] = cur[2 * k + 2][j];
      x = log_add4(c, x + t1 + b);
      for (int k = 0; k < nis; k++) cur[2 * k + 2][j] = x[k];
    }
    const float last = cur[0][L2];
    for (int j = 0; j < L2; j += LANES) finish(cur, j);
    cur[0][L2] = last;
    row(i, cur);
    std::swap(down, cur);
  }
}

// Row i of a matrix from the row passes' state rows.
void interleave_row(float *M, int i, int L2, int nmt, float *const *cur) {
  const size_t W = (size_t)L2 + 1;
  float *row = M + (size_t)nmt * i * W;
  for (size_t j = 0; j < W; j++)
    for (int k = 0; k < nmt; k++) row[(size_t)nmt * j + k] = cur[k][j];
}

// The forward matrix: rows 0 and 1 cell by cell, then the row passes. False
// for a model shape they do not handle.
bool forward_matrix_rows(int L1, int L2, int nmt, int nis, const float *init, const float *TM, float ***TI,
                         float **T, float *F) {
  if (!rows_fit(nmt, nis)) return false;
  forward_cells(L1, L2, nmt, nis, init, TM, TI, T, F, std::min(L1, 1));
  if (L1 < 2) return true;
  forward_rows(L1, L2, nmt, nis, TM, TI, T, F + (size_t)nmt * (L2 + 1),
               [&](int i, float *const *cur) { interleave_row(F, i, L2, nmt, cur); });
  return true;
}

// The backward matrix: row L1 cell by cell, then the row passes.
bool backward_matrix_rows(int L1, int L2, int nmt, int nis, const float *init, const float *TM, float ***TI,
                          float **T, float *B) {
  if (!rows_fit(nmt, nis)) return false;
  float *rowL = B + (size_t)nmt * L1 * (L2 + 1);
  backward_cells(L1, L2, nmt, nis, init, TM, TI, T, rowL, L1, L1);
  backward_rows(L1, L2, nmt, nis, TM, TI, T, rowL,
                [&](int i, float *const *cur) { interleave_row(B, i, L2, nmt, cur); });
  return true;
}

// All states of the cells the total probability reads: (0, 1), (1, 0),
// (1, 1) and (L1, L2), of both passes.
struct Total_cells {
  int L1, L2, nmt;
  float f[4][9], b[4][9];
  int slot(int i, int j) const { return i == L1 && j == L2 ? 3 : i == 1 ? (j == 1 ? 2 : 1) : 0; }
  // the states of the cells of row i that a row accessor get(j, k) holds
  template <class Get>
  void take(float (*v)[9], int i, Get get) {
    const int cells[4][2] = {{0, 1}, {1, 0}, {1, 1}, {L1, L2}};
    for (int c = 0; c < 4; c++)
      if (cells[c][0] == i)
        for (int k = 0; k < nmt; k++) v[c][k] = get(cells[c][1], k);
  }
};

// The total log-probability from the forward and backward values F(i, j, k)
// and B(i, j, k).
template <class GetF, class GetB>
float total_probability(int L1, int L2, int nmt, int nis, GetF F, GetB B) {
  float tF = PAIR_HMM_LOG_ZERO;
  for (int k = 0; k < nmt; k++) LOG_PLUS_EQUALS(&tF, F(L1, L2, k) + B(L1, L2, k));
  float tB = F(1, 1, 0) + B(1, 1, 0);
  for (int k = 0; k < nis; k++) {
    LOG_PLUS_EQUALS(&tB, F(1, 0, 2 * k + 1) + B(1, 0, 2 * k + 1));
    LOG_PLUS_EQUALS(&tB, F(0, 1, 2 * k + 2) + B(0, 1, 2 * k + 2));
  }
  return (tF + tB) * 0.5f;
}

// The posterior route without the matrices: S(i, j) = F(i, j, 0) + B(i, j, 0)
// for rows 1 to L1 of the (L1 + 1) x (L2 + 1) plane S, and the total in
// *total. False for a model shape the row passes do not handle.
LANE_INLINE bool posterior_sums(int L1, int L2, int nmt, int nis, const float *init, const float *TM, float ***TI,
                                float **T, float *S, float *total) {
  if (!rows_fit(nmt, nis)) return false;
  const size_t W = (size_t)L2 + 1;
  Total_cells tc{L1, L2, nmt, {}, {}};
  float *edge = grow_matrix(edge_rows, &edge_rows_ml, (size_t)2 * nmt * W);
  edge_rows = edge;
  const int top = std::min(L1, 1);
  forward_cells(L1, L2, nmt, nis, init, TM, TI, T, edge, top);
  for (int i = 0; i <= top; i++) {
    const float *r = edge + (size_t)nmt * i * W;
    tc.take(tc.f, i, [&](int j, int k) { return r[(size_t)nmt * j + k]; });
    for (size_t j = 0; j < W; j++) S[i * W + j] = r[(size_t)nmt * j];
  }
  if (L1 >= 2)
    forward_rows(L1, L2, nmt, nis, TM, TI, T, edge + (size_t)nmt * W, [&](int i, float *const *cur) {
      memcpy(S + i * W, cur[0], W * sizeof(float));
      if (i == L1) tc.take(tc.f, i, [&](int j, int k) { return cur[k][j]; });
    });
  backward_cells(L1, L2, nmt, nis, init, TM, TI, T, edge, L1, L1);
  tc.take(tc.b, L1, [&](int j, int k) { return edge[(size_t)nmt * j + k]; });
  float *s = S + (size_t)L1 * W;
  for (size_t j = 0; j < W; j++) s[j] = s[j] + edge[(size_t)nmt * j];
  backward_rows(L1, L2, nmt, nis, TM, TI, T, edge, [&](int i, float *const *cur) {
    tc.take(tc.b, i, [&](int j, int k) { return cur[k][j]; });
    if (i == 0) return;
    float *s = S + i * W;
    for (size_t j = 0; j < W; j++) s[j] = s[j] + cur[0][j];
  });
  auto F = [&](int i, int j, int k) { return tc.f[tc.slot(i, j)][k]; };
  auto B = [&](int i, int j, int k) { return tc.b[tc.slot(i, j)][k]; };
  *total = total_probability(L1, L2, nmt, nis, F, B);
  return true;
}

// posterior_sums for the processor at hand: a copy built for AVX2 where it
// has AVX2 (the same float operations, no fused multiply-add: the same
// bits), else the baseline copy.
bool posterior_sums_base(int L1, int L2, int nmt, int nis, const float *init, const float *TM, float ***TI, float **T,
                         float *S, float *total) {
  return posterior_sums(L1, L2, nmt, nis, init, TM, TI, T, S, total);
}
#ifdef ZV_PAIR_HMM_X86
__attribute__((target("avx2"))) bool posterior_sums_avx2(int L1, int L2, int nmt, int nis, const float *init,
                                                         const float *TM, float ***TI, float **T, float *S,
                                                         float *total) {
  return posterior_sums(L1, L2, nmt, nis, init, TM, TI, T, S, total);
}
#endif
bool posterior_sums_for(int L1, int L2, int nmt, int nis, const float *init, const float *TM, float ***TI, float **T,
                        float *S, float *total) {
#ifdef ZV_PAIR_HMM_X86
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return posterior_sums_avx2(L1, L2, nmt, nis, init, TM, TI, T, S, total);
#endif
  return posterior_sums_base(L1, L2, nmt, nis, init, TM, TI, T, S, total);
}

// The cells (i, j) of rows and columns 1 on whose posterior EXP(sum(i, j) -
// total) exceeds threshold, as proba_matrix2pair_list returns them.
template <class Sum>
const int *select_pairs(int L1, int L2, float threshold, float total, Sum sum, int *n) {
  size_t count = 0;
  // EXP is 0 at -16 and below: such cells pass only a threshold below 0
  const bool far_ones_fail = !(0.0 > (double)threshold);
  // cells of row 0 or column 0 never pass: their match value is log zero
  for (int i = 1; i <= L1; i++)
    for (int j = 1; j <= L2; j++) {
      float x = sum(i, j) - total;
      if (x <= -16.0f && far_ones_fail) continue;
      double post = EXP(x <= 0 ? x : 0);
      if (!(post > (double)threshold)) continue;
      if (count == pair_list_ml) {
        size_t grown = pair_list_ml ? 2 * pair_list_ml : 1024;
        pair_list = static_cast<int *>(vrealloc(pair_list, grown * 3 * sizeof(int)));
        pair_list_ml = grown;
      }
      int *row = pair_list + 3 * count++;
      row[0] = i;
      row[1] = j;
      row[2] = (int)((float)post * 1000);
    }
  struct Row {
    int v[3];
  };
  Row *rows = reinterpret_cast<Row *>(pair_list);
  std::sort(rows, rows + count, [](const Row &a, const Row &b) {
    if (a.v[2] != b.v[2]) return a.v[2] > b.v[2];
    return a.v[0] != b.v[0] ? a.v[0] < b.v[0] : a.v[1] < b.v[1];
  });
  size_t keep = (size_t)4 * (size_t)std::min(L1, L2);
  *n = (int)std::min(count, keep);
  return pair_list;
}

// Indices in CL->S of the sequences named by the first rows of the two
// groups; a name it lacks ends the run.
void library_indices(Alignment *A, int **ls, Constraint_list *CL, int index[2]) {
  for (int g = 0; g < 2; g++) {
    const char *name = A->name[ls[g][0]];
    index[g] = CL && CL->S ? name_is_in_list(name, CL->S->name, CL->S->nseq, 100) : -1;
    if (index[g] < 0)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: sequence %s is not one of the library's sequences: its residue pairs cannot be "
                  "added [FATAL:%s]\n",
                  name, PROGRAM);
  }
}

// One library entry of A->CL per row (i, j, weight) of rows.
void add_pair_entries(Alignment *A, const int index[2], const int *rows, int n, Constraint_list *CL) {
  if (!entry) entry = static_cast<int *>(vcalloc(std::max(CL->entry_len, 7) + 1, sizeof(int)));
  for (int r = 0; r < n; r++) {
    entry[0] = index[1];
    entry[1] = rows[3 * r + 1];
    entry[2] = rows[3 * r + 2];
    entry[3] = 1;
    entry[4] = 0;
    entry[5] = index[0];
    entry[6] = rows[3 * r];
    entry[7] = 0;
    add_entry2list(entry, A->CL);
  }
}

}  // namespace

void forward_pair_hmm_plain(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                            const float *TmatchProb, float ***TinsProb, float **transProb, float *F) {
  forward_cells(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb, F,
                L1);
}

void backward_pair_hmm_plain(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                             const float *TmatchProb, float ***TinsProb, float **transProb, float *B) {
  backward_cells(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb, B,
                 0, 0);
}

void log_add_lanes(const float *x, const float *y, float *out) {
  store4(out, log_add4(load4(x), load4(y)));
}

float *forward_proba_pair_wise(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                               float **, float *initialDistribution, float *TM, float ***TI, float **T) {
  if (!seq1) {
    vfree(forward_matrix);
    forward_matrix = nullptr;
    forward_ml = 0;
    return nullptr;
  }
  const int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  refuse_empty(L1, L2);
  forward_matrix = grow_matrix(forward_matrix, &forward_ml, (size_t)NumMatrixTypes * ((size_t)L1 + 1) * (L2 + 1));
  if (!forward_matrix_rows(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TM, TI, T, forward_matrix))
    forward_pair_hmm_plain(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TM, TI, T, forward_matrix);
  return forward_matrix;
}

float *backward_proba_pair_wise(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                float **, float *initialDistribution, float *TM, float ***TI, float **T) {
  if (!seq1) {
    vfree(backward_matrix);
    backward_matrix = nullptr;
    backward_ml = 0;
    return nullptr;
  }
  const int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  refuse_empty(L1, L2);
  backward_matrix =
      grow_matrix(backward_matrix, &backward_ml, (size_t)NumMatrixTypes * ((size_t)L1 + 1) * (L2 + 1));
  if (!backward_matrix_rows(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TM, TI, T, backward_matrix))
    backward_pair_hmm_plain(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TM, TI, T,
                            backward_matrix);
  return backward_matrix;
}

float ComputeTotalProbability(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F,
                              const float *B) {
  const int nmt = NumMatrixTypes;
  const size_t W = (size_t)L2 + 1;
  auto at = [&](int i, int j, int k) { return (size_t)nmt * ((size_t)i * W + (size_t)j) + k; };
  return total_probability(
      L1, L2, nmt, NumInsertStates, [&](int i, int j, int k) { return F[at(i, j, k)]; },
      [&](int i, int j, int k) { return B[at(i, j, k)]; });
}

const int *proba_matrix2pair_list(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F,
                                  float threshold, const float *B, int *n) {
  const size_t W = (size_t)L2 + 1, nmt = (size_t)NumMatrixTypes;
  const float total = ComputeTotalProbability(L1, L2, NumMatrixTypes, NumInsertStates, F, B);
  return select_pairs(L1, L2, threshold, total, [&](int i, int j) {
    const size_t c = nmt * ((size_t)i * W + (size_t)j);
    return F[c] + B[c];
  }, n);
}

Constraint_list *ProbaMatrix2CL(Alignment *A, int *, int **ls, int NumMatrixTypes, int NumInsertStates, float *F,
                                float threshold, float *B, Constraint_list *CL) {
  if (!A) {
    vfree(pair_list);
    pair_list = nullptr;
    pair_list_ml = 0;
    vfree(entry);
    entry = nullptr;
    return nullptr;
  }
  int index[2];
  library_indices(A, ls, CL, index);
  int L1 = (int)strlen(A->seq_al[ls[0][0]]), L2 = (int)strlen(A->seq_al[ls[1][0]]);
  int n = 0;
  const int *rows = proba_matrix2pair_list(L1, L2, NumMatrixTypes, NumInsertStates, F, threshold, B, &n);
  add_pair_entries(A, index, rows, n, CL);
  return A->CL;
}

int proba_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    model = free_pair_hmm_model(model);
    vfree(TmatchProb);
    TmatchProb = nullptr;
    TmatchProb_ml = 0;
    free_arrayN(TinsProb, 3);
    TinsProb = nullptr;
    TinsProb_ml = 0;
    forward_proba_pair_wise(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    backward_proba_pair_wise(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ProbaMatrix2CL(nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr);
    for (float **m : {&work_rows, &edge_rows, &sum_plane}) {
      vfree(*m);
      *m = nullptr;
    }
    work_rows_ml = edge_rows_ml = sum_plane_ml = 0;
    return 0;
  }
  const char *type = retrieve_seq_type();
  if (!model) model = declare_pair_hmm_model(type, CL ? CL->matrix_name : nullptr);
  const char *seq1 = A->seq_al[ls[0][0]], *seq2 = A->seq_al[ls[1][0]];
  int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  if (L1 == 0 || L2 == 0) {
    add_warning(stderr, "proba_pair: sequence %s is empty: no residue pair of %s and %s is added",
                A->name[ls[L1 == 0 ? 0 : 1][0]], A->name[ls[0][0]], A->name[ls[1][0]]);
    return 1;
  }
  const int nmt = model->NumMatrixTypes, nis = model->NumInsertStates;
  size_t cells = ((size_t)L1 + 1) * ((size_t)L2 + 1);
  if (cells > TmatchProb_ml) {
    TmatchProb = static_cast<float *>(vrealloc(TmatchProb, cells * sizeof(float)));
    TmatchProb_ml = cells;
  }
  int positions = std::max(L1, L2) + 1;
  if (positions > TinsProb_ml) {
    free_arrayN(TinsProb, 3);
    TinsProb = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, positions));
    TinsProb_ml = positions;
  }
  if (type && strcmp(type, "RNA") == 0)
    get_tot_prob(A, A, ns, ls, nmt, model->matchProb, model->insProb, TmatchProb, TinsProb, CL, 'C');
  else
    get_tot_prob2(A, A, ns, ls, nmt, model->matchProb, model->insProb, TmatchProb, TinsProb, CL, 'C');
  const int *rows = nullptr;
  int n = 0;
  if (proba_pair_list(L1, L2, nmt, nis, model->initialDistribution, TmatchProb, TinsProb, model->transProb, 0.01f,
                      &rows, &n)) {
    int index[2];
    library_indices(A, ls, CL, index);
    add_pair_entries(A, index, rows, n, CL);
    return 1;
  }
  float *F = forward_proba_pair_wise(seq1, seq2, nmt, nis, model->transMat, model->initialDistribution, TmatchProb,
                                     TinsProb, model->transProb);
  float *B = backward_proba_pair_wise(seq1, seq2, nmt, nis, model->transMat, model->initialDistribution, TmatchProb,
                                      TinsProb, model->transProb);
  ProbaMatrix2CL(A, ns, ls, nmt, nis, F, 0.01f, B, CL);
  return 1;
}

bool proba_pair_list(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                     const float *TmatchProb, float ***TinsProb, float **transProb, float threshold, const int **rows,
                     int *n) {
  if (!rows_fit(NumMatrixTypes, NumInsertStates)) return false;
  refuse_empty(L1, L2);
  const size_t W = (size_t)L2 + 1;
  sum_plane = grow_matrix(sum_plane, &sum_plane_ml, ((size_t)L1 + 1) * W);
  float total = 0;
  posterior_sums_for(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb,
                     sum_plane, &total);
  const float *S = sum_plane;
  *rows = select_pairs(L1, L2, threshold, total, [&](int i, int j) { return S[(size_t)i * W + (size_t)j]; }, n);
  return true;
}
