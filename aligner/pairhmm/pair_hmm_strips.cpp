// Pair hidden Markov model passes in log space: the plain cell loops, the
// eight-row passes and the choice of the residue pairs.
#include "pairhmm/pair_hmm_strips.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pairhmm/pair_hmm_params.h"
#include "base/cpu_features.h"
#include "base/log_space.h"

namespace {

constexpr int LANES = 8;
constexpr int PAD = 16;  // readable columns on each side of a padded row
constexpr int MAX_STATES = 5;

}  // namespace

struct Pair_hmm_work {
  // letter-class tables of the model last used, and its rows for a pair
  bool letters_made = false;
  int letter_means = 0;
  float class_tm[PAIR_HMM_CLASSES][PAIR_HMM_CLASSES], class_ti[PAIR_HMM_CLASSES];
  std::vector<float> class_rows, plane, zero_row;
  // insertion cells: per state, by row (ti0) and by column (ti1, and ti1
  // from the last column down: ti1r)
  std::vector<float> ti0[2], ti1[2], ti1r[2];
  std::vector<const float *> rows;  // match cells of row i at rows[i][j]
  // edge rows of the plain loops: forward rows 0 and 1, backward row L1
  std::vector<float> top, bottom;
  // passes
  int steps = 0, strips = 0, bnd_width = 0;
  std::vector<float> sums, bnd[2];
  std::vector<int> pairs, by_residue, weights;
  std::vector<unsigned> row_start;
};

namespace {

// ---------------------------------------------------------------------------
// The plain cell loops
// ---------------------------------------------------------------------------

// Emission tables in the layout of get_tot_prob2.
struct Table_cells {
  const float *TM;
  float ***TI;
  size_t W;
  float tm(int i, int j) const { return TM[(size_t)i * W + (size_t)j]; }
  float ti(int g, int k, int p) const { return TI[g][k][p]; }
};

// Rows 0 to last_row of the forward matrix F.
template <class Cells>
void forward_cells(int L2, int nmt, int nis, const float *init, const Cells &E, float **T, float *F, int last_row) {
  const size_t W = (size_t)L2 + 1;
  std::fill(F, F + (size_t)nmt * ((size_t)last_row + 1) * W, PAIR_HMM_LOG_ZERO);
#define FW(i, j, k) F[(size_t)nmt * ((size_t)(i) * W + (size_t)(j)) + (k)]
  if (last_row >= 1) FW(1, 1, 0) = init[0] + E.tm(1, 1);
  for (int k = 0; k < nis; k++) {
    if (last_row >= 1) FW(1, 0, 2 * k + 1) = init[2 * k + 1] + E.ti(0, k, 1);
    FW(0, 1, 2 * k + 2) = init[2 * k + 2] + E.ti(1, k, 1);
  }
  for (int i = 0; i <= last_row; i++)
    for (int j = 0; j <= L2; j++) {
      if (i <= 1 && j <= 1) continue;
      if (i > 0 && j > 0) {
        float v = FW(i - 1, j - 1, 0) + T[0][0];
        for (int k = 1; k < nmt; k++) LOG_PLUS_EQUALS(&v, FW(i - 1, j - 1, k) + T[k][0]);
        FW(i, j, 0) = v + E.tm(i, j);
      }
      if (i > 0)
        for (int k = 0; k < nis; k++)
          FW(i, j, 2 * k + 1) = E.ti(0, k, i) + LOG_ADD(FW(i - 1, j, 0) + T[0][2 * k + 1],
                                                        FW(i - 1, j, 2 * k + 1) + T[2 * k + 1][2 * k + 1]);
      if (j > 0)
        for (int k = 0; k < nis; k++)
          FW(i, j, 2 * k + 2) = E.ti(1, k, j) + LOG_ADD(FW(i, j - 1, 0) + T[0][2 * k + 2],
                                                        FW(i, j - 1, 2 * k + 2) + T[2 * k + 2][2 * k + 2]);
    }
#undef FW
}

// Rows L1 down to first_row of the backward matrix, whose row base_row
// starts at B.
template <class Cells>
void backward_cells(int L1, int L2, int nmt, int nis, const float *init, const Cells &E, float **T, float *B,
                    int first_row, int base_row) {
  const size_t W = (size_t)L2 + 1;
  std::fill(B + (size_t)nmt * (first_row - base_row) * W, B + (size_t)nmt * ((size_t)L1 + 1 - base_row) * W,
            PAIR_HMM_LOG_ZERO);
#define BW(i, j, k) B[(size_t)nmt * ((size_t)((i) - base_row) * W + (size_t)(j)) + (k)]
  for (int k = 0; k < nmt; k++) BW(L1, L2, k) = init[k];
  BW(L1, L2, 0) += E.tm(L1, L2);
  for (int i = L1; i >= first_row; i--)
    for (int j = L2; j >= 0; j--) {
      if (i < L1 && j < L2) {
        float P = BW(i + 1, j + 1, 0) + E.tm(i + 1, j + 1);
        for (int k = 0; k < nmt; k++) LOG_PLUS_EQUALS(&BW(i, j, k), P + T[k][0]);
      }
      if (i < L1)
        for (int k = 0; k < nis; k++) {
          float e = BW(i + 1, j, 2 * k + 1) + E.ti(0, k, i + 1);
          LOG_PLUS_EQUALS(&BW(i, j, 0), e + T[0][2 * k + 1]);
          LOG_PLUS_EQUALS(&BW(i, j, 2 * k + 1), e + T[2 * k + 1][2 * k + 1]);
        }
      if (j < L2)
        for (int k = 0; k < nis; k++) {
          float e = BW(i, j + 1, 2 * k + 2) + E.ti(1, k, j + 1);
          LOG_PLUS_EQUALS(&BW(i, j, 0), e + T[0][2 * k + 2]);
          LOG_PLUS_EQUALS(&BW(i, j, 2 * k + 2), e + T[2 * k + 2][2 * k + 2]);
        }
    }
#undef BW
}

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

// ---------------------------------------------------------------------------
// The choice of the pairs
// ---------------------------------------------------------------------------

// Whether cell sum s passes: its weight in *w.
struct Cut_off {
  float total, threshold;
  bool far_ones_fail;  // EXP is 0 at -16 and below: such cells pass only a threshold below 0
  float low;           // cells whose x is at or below this fail (with far_ones_fail)
  Cut_off(float t, float thr)
      : total(t), threshold(thr), far_ones_fail(!(0.0 > (double)thr)),
        low((double)thr >= EXP_UP_TO_MINUS_4_65 ? -4.65f : (double)thr >= EXP_UP_TO_MINUS_6 ? -6.0f : -16.0f) {}
  bool pass(float s, int *w) const {
    const float x = s - total;
    if (x <= -16.0f && far_ones_fail) return false;
    const double post = EXP(x <= 0 ? x : 0);
    if (!(post > (double)threshold)) return false;
    *w = (int)((float)post * 1000);
    return true;
  }
};

void push_pair(Pair_hmm_work &W, int i, int j, int w) {
  W.pairs.push_back(i);
  W.pairs.push_back(j);
  W.pairs.push_back(w);
}

// The chosen rows of W.pairs sorted, heaviest first, and cut to 4 x
// min(L1, L2).
const int *sorted_pairs(Pair_hmm_work &W, int L1, int L2, int *n) {
  struct Row {
    int v[3];
  };
  const size_t count = W.pairs.size() / 3;
  Row *rows = reinterpret_cast<Row *>(W.pairs.data());
  std::sort(rows, rows + count, [](const Row &a, const Row &b) {
    if (a.v[2] != b.v[2]) return a.v[2] > b.v[2];
    return a.v[0] != b.v[0] ? a.v[0] < b.v[0] : a.v[1] < b.v[1];
  });
  *n = (int)std::min(count, (size_t)4 * (size_t)std::min(L1, L2));
  return W.pairs.data();
}

// The same rows by (i, j), without sorting them: the chosen cells come row
// by row in increasing j (the passes walk each row's cells in order), so
// that a stable count by row orders them; when there are more than 4 x
// min(L1, L2), the weight w of the last row kept in heaviest-first order
// is found by selection, and the rows heavier than w are kept with the
// first rows of weight w (by i, then j) that complete the count.
const int *pairs_by_residue(Pair_hmm_work &W, int L1, int L2, int *n) {
  const size_t count = W.pairs.size() / 3, keep = std::min(count, (size_t)4 * (size_t)std::min(L1, L2));
  const int *p = W.pairs.data();
  W.row_start.assign((size_t)L1 + 2, 0);
  for (size_t c = 0; c < count; c++) W.row_start[(size_t)p[3 * c] + 1]++;
  for (int i = 0; i <= L1; i++) W.row_start[(size_t)i + 1] += W.row_start[(size_t)i];
  W.by_residue.resize(3 * count);
  for (size_t c = 0; c < count; c++) {
    int *to = &W.by_residue[3 * (size_t)W.row_start[(size_t)p[3 * c]]++];
    to[0] = p[3 * c];
    to[1] = p[3 * c + 1];
    to[2] = p[3 * c + 2];
  }
  if (keep < count) {
    W.weights.resize(count);
    for (size_t c = 0; c < count; c++) W.weights[c] = p[3 * c + 2];
    std::nth_element(W.weights.begin(), W.weights.begin() + (long)keep - 1, W.weights.end(), std::greater<int>());
    const int last = W.weights[keep - 1];
    size_t heavier = 0;
    for (size_t c = 0; c < count; c++) heavier += p[3 * c + 2] > last;
    size_t equal = keep - heavier, out = 0;
    for (size_t c = 0; c < count; c++) {
      const int *row = &W.by_residue[3 * c];
      if (row[2] < last || (row[2] == last && equal == 0)) continue;
      if (row[2] == last) equal--;
      std::copy(row, row + 3, &W.by_residue[3 * out++]);
    }
  }
  *n = (int)keep;
  return W.by_residue.data();
}

// ---------------------------------------------------------------------------
// The eight-row passes
// ---------------------------------------------------------------------------

// The inputs of the passes: match cells by padded row (rows[i][j] for j in
// -PAD..L2 + PAD, 0 outside 1..L2; rows outside 1..L1 all 0), insertion
// cells by state (ti0[k][i] for i in 0..8 * strips + 8, ti1[k][j] and
// ti1r[k][L2 + PAD - j] for j in -PAD..L2 + PAD, 0 outside 1..L1 or 1..L2).
struct Strip_run {
  int L1, L2, nmt, nis;
  const float *init;
  float **T;
  const float *const *rows;
  const float *ti0[2], *ti1[2], *ti1r[2];
  // the emission cells the plain loops read
  float tm(int i, int j) const { return rows[i][j]; }
  float ti(int g, int k, int p) const { return g == 0 ? ti0[k][p] : ti1[k][p]; }
};

typedef float v8f __attribute__((vector_size(32)));
typedef int v8i __attribute__((vector_size(32)));

// The passes are compiled twice (baseline and AVX2): their helpers are
// always inlined so that each copy gets the instructions of its own, and no
// call ever passes a vector (hence no warning about the vector ABI).
#define STRIP_INLINE inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

STRIP_INLINE v8f splat(float x) { return v8f{x, x, x, x, x, x, x, x}; }
STRIP_INLINE v8f load8(const float *p) {
  v8f v;
  memcpy(&v, p, sizeof v);
  return v;
}
STRIP_INLINE void store8(float *p, v8f v) { memcpy(p, &v, sizeof v); }
// x in lane 0, lane r - 1 of v in lane r
STRIP_INLINE v8f shift_in(v8f v, float x) { return __builtin_shuffle(v, splat(x), v8i{8, 0, 1, 2, 3, 4, 5, 6}); }
STRIP_INLINE v8f reversed(v8f v) { return __builtin_shuffle(v, v8i{7, 6, 5, 4, 3, 2, 1, 0}); }

// a[m] lane r becomes a[r] lane m.
STRIP_INLINE void transpose8(v8f *a) {
  const v8i lo = {0, 8, 1, 9, 4, 12, 5, 13}, hi = {2, 10, 3, 11, 6, 14, 7, 15};
  const v8i lo2 = {0, 1, 8, 9, 4, 5, 12, 13}, hi2 = {2, 3, 10, 11, 6, 7, 14, 15};
  const v8i lo4 = {0, 1, 2, 3, 8, 9, 10, 11}, hi4 = {4, 5, 6, 7, 12, 13, 14, 15};
  v8f t[8], u[8];
  for (int p = 0; p < 4; p++) {
    t[2 * p] = __builtin_shuffle(a[2 * p], a[2 * p + 1], lo);
    t[2 * p + 1] = __builtin_shuffle(a[2 * p], a[2 * p + 1], hi);
  }
  for (int q = 0; q < 2; q++) {
    u[4 * q] = __builtin_shuffle(t[4 * q], t[4 * q + 2], lo2);
    u[4 * q + 1] = __builtin_shuffle(t[4 * q], t[4 * q + 2], hi2);
    u[4 * q + 2] = __builtin_shuffle(t[4 * q + 1], t[4 * q + 3], lo2);
    u[4 * q + 3] = __builtin_shuffle(t[4 * q + 1], t[4 * q + 3], hi2);
  }
  for (int p = 0; p < 4; p++) {
    a[p] = __builtin_shuffle(u[p], u[p + 4], lo4);
    a[p + 4] = __builtin_shuffle(u[p], u[p + 4], hi4);
  }
}

// LOG_ADD lane by lane without branches: the same float operations (the
// cubic of LOOKUP's interval, its coefficients picked by lane), so the same
// bits. The larger and the smaller operand are y > x ? y : x and y > x ? x :
// y, as LOG_ADD takes them, not-a-number and equal operands included; a
// difference that is not a number takes the last interval, as in LOOKUP.
STRIP_INLINE v8f log_add8(v8f x, v8f y) {
  const v8f k3 = {-0.0093508335f, -0.014532322f, -0.0046050316f, -0.0004586616f, 0, 0, 0, 0};
  const v8f k2 = {0.13065952f, 0.13994232f, 0.06342742f, 0.009695946f, 0, 0, 0, 0};
  const v8f k1 = {0.4987998f, 0.4956355f, 0.69595647f, 0.9307347f, 0, 0, 0, 0};
  const v8f k0 = {0.6932031f, 0.6921406f, 0.51427263f, 0.16803716f, 0, 0, 0, 0};
  const v8i up = y > x;
  const v8f h = up ? y : x, s = up ? x : y;
  const v8f d = h - s;
  const v8i at = 3 + (d <= 1.00f) + (d <= 2.50f) + (d <= 4.50f);
  const v8f c = ((__builtin_shuffle(k3, at) * d + __builtin_shuffle(k2, at)) * d + __builtin_shuffle(k1, at)) * d +
                __builtin_shuffle(k0, at);
  return ((s == LOG_ZERO) | (d >= (float)LOG_ADD_CUTOFF)) ? h : s + c;
}

// log_add8(log zero of the matrices, y): y itself wherever y lies above
// that log zero by at least the cut-off, which is nearly always.
STRIP_INLINE v8f log_add8_to_zero(v8f y) {
  const v8f zero = splat(PAIR_HMM_LOG_ZERO);
  const v8i far = (y > zero) & (y - zero >= (float)LOG_ADD_CUTOFF);
  const v8i all = __builtin_shuffle(far, v8i{4, 5, 6, 7, 0, 1, 2, 3}) & far;
  if (all[0] & all[1] & all[2] & all[3]) return y;
  return log_add8(zero, y);
}

// Sizes of the passes' buffers: blocks of eight rows 0..L1, steps of a
// block (L2 + 8, rounded up to a multiple of 8).
void size_passes(Pair_hmm_work &W, int L1, int L2) {
  W.steps = (L2 + LANES + LANES - 1) / LANES * LANES;
  W.strips = L1 / LANES + 1;
  W.bnd_width = W.steps + 2 * PAD;
  const size_t sums = (size_t)W.strips * W.steps * LANES;
  if (W.sums.size() < sums) W.sums.resize(sums);
  for (auto &b : W.bnd)
    if (b.size() < (size_t)MAX_STATES * W.bnd_width) b.resize((size_t)MAX_STATES * W.bnd_width);
}

// The value of state k of cell (i, j) in the edge rows of the plain loops
// (log zero outside columns 0..L2).
STRIP_INLINE float edge(const float *m, int row, int j, int k, int L2, int nmt) {
  return j >= 0 && j <= L2 ? m[(size_t)nmt * ((size_t)row * (L2 + 1) + j) + k] : PAIR_HMM_LOG_ZERO;
}

// The emission row and first-insert values of each lane of block s: lane r
// is row 8 s + r forward, row 8 s + 8 - r (read from its end) backward.
template <int NIS>
STRIP_INLINE void lane_rows(const Strip_run &R, int s, bool backward, const float **er, v8f *ti0) {
  for (int r = 0; r < LANES; r++) {
    const int i = backward ? LANES * s + LANES - r : LANES * s + r;
    er[r] = backward ? R.rows[i] + R.L2 + 1 + r - (LANES - 1) : R.rows[i];
    for (int k = 0; k < NIS; k++) ti0[k][r] = R.ti0[k][i];
  }
}

// Forward passes, block by block: lane r of block s is row 8 s + r, at step
// t column t - r; rows 0 and 1 come from the plain loop (W.top). The match
// values go to W.sums (block s, step t, lane r at (s * steps + t) * 8 + r);
// the states of cell (L1, L2) to end.
template <int NIS>
STRIP_INLINE void forward_blocks(Pair_hmm_work &W, const Strip_run &R, float *end) {
  constexpr int S = 2 * NIS + 1;
  const int Tp = W.steps, ns = W.strips, BW = W.bnd_width, L2 = R.L2;
  float **T = R.T;
  const float *top = W.top.data();
  float *nb = W.bnd[0].data(), *next = W.bnd[1].data();
  std::fill(nb, nb + (size_t)S * BW, PAIR_HMM_LOG_ZERO);
  const int rL = R.L1 - LANES * (ns - 1), tL = L2 + rL;
  const v8f zero = splat(PAIR_HMM_LOG_ZERO);
  for (int s = 0; s < ns; s++) {
    const float *er[LANES];
    v8f ti0[NIS];
    lane_rows<NIS>(R, s, false, er, ti0);
    float *fs = W.sums.data() + (size_t)s * Tp * LANES;
    std::fill(next, next + (size_t)S * BW, PAIR_HMM_LOG_ZERO);
    v8f prev[S], diag[S], E[LANES];
    for (int k = 0; k < S; k++) prev[k] = diag[k] = zero;
    for (int t = 0; t < Tp; t++) {
      if ((t & (LANES - 1)) == 0) {
        for (int r = 0; r < LANES; r++) E[r] = load8(er[r] + t - r);
        transpose8(E);
      }
      v8f up[S], cur[S];
      for (int k = 0; k < S; k++) up[k] = shift_in(prev[k], nb[(size_t)k * BW + PAD + t]);
      v8f v = diag[0] + T[0][0];
      for (int k = 1; k < S; k++) v = log_add8(v, diag[k] + T[k][0]);
      cur[0] = v + E[t & (LANES - 1)];
      for (int k = 0; k < NIS; k++) {
        const int g = 2 * k + 1, h = 2 * k + 2;
        cur[g] = ti0[k] + log_add8(up[0] + T[0][g], up[g] + T[g][g]);
        cur[h] = load8(R.ti1r[k] + L2 + PAD - t) + log_add8(prev[0] + T[0][h], prev[h] + T[h][h]);
      }
      if (s == 0)
        for (int k = 0; k < S; k++) {
          cur[k][0] = edge(top, 0, t, k, L2, R.nmt);
          cur[k][1] = edge(top, 1, t - 1, k, L2, R.nmt);
        }
      store8(fs + (size_t)t * LANES, cur[0]);
      if (t >= LANES - 1)
        for (int k = 0; k < S; k++) next[(size_t)k * BW + PAD + t - (LANES - 1)] = cur[k][LANES - 1];
      if (s == ns - 1 && t == tL)
        for (int k = 0; k < S; k++) end[k] = cur[k][rL];
      for (int k = 0; k < S; k++) {
        diag[k] = up[k];
        prev[k] = cur[k];
      }
    }
    std::swap(nb, next);
  }
}

// Backward passes, block by block from the last: lane r of block s is row
// 8 s + 7 - r, at step t column L2 - t + r; row L1 comes from the plain loop
// (W.bottom). The backward match value of each cell is added to its forward
// one in W.sums; the states of cells (1, 1), (1, 0) and (0, 1) go to b11,
// b10 and b01.
template <int NIS>
STRIP_INLINE void backward_blocks(Pair_hmm_work &W, const Strip_run &R, float *b11, float *b10, float *b01) {
  constexpr int S = 2 * NIS + 1;
  const int Tp = W.steps, ns = W.strips, BW = W.bnd_width, L1 = R.L1, L2 = R.L2;
  float **T = R.T;
  const float *bottom = W.bottom.data();
  float *nb = W.bnd[0].data(), *next = W.bnd[1].data();
  std::fill(nb, nb + (size_t)S * BW, PAIR_HMM_LOG_ZERO);
  const int rL = LANES - 1 - (L1 - LANES * (ns - 1));
  const v8f zero = splat(PAIR_HMM_LOG_ZERO);
  for (int s = ns - 1; s >= 0; s--) {
    const float *er[LANES];
    v8f ti0[NIS];
    lane_rows<NIS>(R, s, true, er, ti0);
    float *fs = W.sums.data() + (size_t)s * Tp * LANES;
    std::fill(next, next + (size_t)S * BW, PAIR_HMM_LOG_ZERO);
    v8f prev[S], diag[S], E[LANES];
    for (int k = 0; k < S; k++) prev[k] = diag[k] = zero;
    for (int t = 0; t < Tp; t++) {
      if ((t & (LANES - 1)) == 0) {
        for (int r = 0; r < LANES; r++) E[r] = load8(er[r] - t);
        transpose8(E);
      }
      v8f up[S], cur[S];
      for (int k = 0; k < S; k++) up[k] = shift_in(prev[k], nb[(size_t)k * BW + PAD + L2 - t]);
      const v8f P = diag[0] + E[LANES - 1 - (t & (LANES - 1))];
      for (int k = 0; k < S; k++) cur[k] = log_add8_to_zero(P + T[k][0]);
      for (int k = 0; k < NIS; k++) {
        const int g = 2 * k + 1;
        const v8f e = up[g] + ti0[k];
        cur[0] = log_add8(cur[0], e + T[0][g]);
        cur[g] = log_add8(cur[g], e + T[g][g]);
      }
      for (int k = 0; k < NIS; k++) {
        const int h = 2 * k + 2;
        const v8f e = prev[h] + load8(R.ti1[k] + L2 - t + 1);
        cur[0] = log_add8(cur[0], e + T[0][h]);
        cur[h] = log_add8(cur[h], e + T[h][h]);
      }
      if (s == ns - 1)
        for (int k = 0; k < S; k++) cur[k][rL] = edge(bottom, 0, L2 - t + rL, k, L2, R.nmt);
      if (t <= L2 + LANES - 1) {
        float *f = fs + (size_t)(L2 + LANES - 1 - t) * LANES;
        store8(f, load8(f) + reversed(cur[0]));
      }
      if (s == 0) {
        // row 1 is lane 6, row 0 lane 7
        if (t == L2 + LANES - 3) b11[0] = cur[0][LANES - 2];
        if (t == L2 + LANES - 2)
          for (int k = 0; k < NIS; k++) {
            b10[2 * k + 1] = cur[2 * k + 1][LANES - 2];
            b01[2 * k + 2] = cur[2 * k + 2][LANES - 1];
          }
      }
      for (int k = 0; k < S; k++) next[(size_t)k * BW + PAD + L2 + LANES - 1 - t] = cur[k][LANES - 1];
      for (int k = 0; k < S; k++) {
        diag[k] = up[k];
        prev[k] = cur[k];
      }
    }
    std::swap(nb, next);
  }
}

// Both passes: the sums of every cell in W.sums, the total in *total.
template <int NIS>
STRIP_INLINE void passes_nis(Pair_hmm_work &W, const Strip_run &R, float *total) {
  constexpr int S = 2 * NIS + 1;
  float end[MAX_STATES], b11[MAX_STATES], b10[MAX_STATES], b01[MAX_STATES];
  forward_blocks<NIS>(W, R, end);
  backward_blocks<NIS>(W, R, b11, b10, b01);
  const float *top = W.top.data(), *bottom = W.bottom.data();
  const int L1 = R.L1, L2 = R.L2;
  auto F = [&](int i, int j, int k) { return i == L1 && j == L2 ? end[k] : edge(top, i, j, k, L2, S); };
  auto B = [&](int i, int j, int k) {
    if (i == L1 && j == L2) return edge(bottom, 0, L2, k, L2, S);
    return i == 1 ? (j == 1 ? b11[k] : b10[k]) : b01[k];
  };
  *total = total_probability(L1, L2, S, NIS, F, B);
}

STRIP_INLINE void passes(Pair_hmm_work &W, const Strip_run &R, float *total) {
  if (R.nis == 1)
    passes_nis<1>(W, R, total);
  else
    passes_nis<2>(W, R, total);
}

void passes_base(Pair_hmm_work &W, const Strip_run &R, float *total) { passes(W, R, total); }
#if defined(__x86_64__) || defined(__i386__)
// The same float operations (no fused multiply-add): the same bits.
__attribute__((target("avx2"))) void passes_avx2(Pair_hmm_work &W, const Strip_run &R, float *total) {
  passes(W, R, total);
}
#else
void passes_avx2(Pair_hmm_work &W, const Strip_run &R, float *total) { passes(W, R, total); }
#endif

// The chosen cells of the sums of the passes into W.pairs.
STRIP_INLINE void choose_cells(Pair_hmm_work &W, const Strip_run &R, float total, float threshold) {
  const Cut_off cut(total, threshold);
  const v8f low = splat(cut.low), tot = splat(total);
  W.pairs.clear();
  for (int s = 0; s < W.strips; s++) {
    const float *fs = W.sums.data() + (size_t)s * W.steps * LANES;
    for (int t = 0; t < W.steps; t++) {
      const v8f sum = load8(fs + (size_t)t * LANES);
      if (cut.far_ones_fail) {
        const v8i near = ~(sum - tot <= low);
        const v8i any = __builtin_shuffle(near, v8i{4, 5, 6, 7, 0, 1, 2, 3}) | near;
        if (!(any[0] | any[1] | any[2] | any[3])) continue;
      }
      for (int r = 0; r < LANES; r++) {
        const int i = LANES * s + r, j = t - r;
        int w = 0;
        if (i >= 1 && i <= R.L1 && j >= 1 && j <= R.L2 && cut.pass(sum[r], &w)) push_pair(W, i, j, w);
      }
    }
  }
}

void choose_base(Pair_hmm_work &W, const Strip_run &R, float total, float threshold) {
  choose_cells(W, R, total, threshold);
}
#if defined(__x86_64__) || defined(__i386__)
// The same comparisons and the same double operations of EXP (no fused
// multiply-add): the same cells.
__attribute__((target("avx2"))) void choose_avx2(Pair_hmm_work &W, const Strip_run &R, float total,
                                                 float threshold) {
  choose_cells(W, R, total, threshold);
}
#else
void choose_avx2(Pair_hmm_work &W, const Strip_run &R, float total, float threshold) {
  choose_cells(W, R, total, threshold);
}
#endif

void choose(Pair_hmm_work &W, const Strip_run &R, float total, float threshold) {
  if (cpu_has_avx2())
    choose_avx2(W, R, total, threshold);
  else
    choose_base(W, R, total, threshold);
}

// ---------------------------------------------------------------------------
// Tables of the passes
// ---------------------------------------------------------------------------

// A padded row of zeros.
const float *zero_row(Pair_hmm_work &W, int L2) {
  const size_t n = (size_t)L2 + 1 + 2 * PAD;
  if (W.zero_row.size() < n) W.zero_row.assign(n, 0.0f);
  return W.zero_row.data() + PAD;
}

// Insertion cells of state k: of(g, p) for rows 1..L1 (g 0) and columns
// 1..L2 (g 1), 0 elsewhere.
template <class Of>
void insertion_cells(Pair_hmm_work &W, int k, int L1, int L2, Of of) {
  const size_t rows = (size_t)LANES * (L1 / LANES + 2) + 1, cols = (size_t)L2 + 1 + 2 * PAD;
  W.ti0[k].assign(rows, 0.0f);
  W.ti1[k].assign(cols, 0.0f);
  W.ti1r[k].assign(cols, 0.0f);
  for (int i = 1; i <= L1; i++) W.ti0[k][i] = of(0, i);
  for (int j = 1; j <= L2; j++) {
    W.ti1[k][PAD + j] = of(1, j);
    W.ti1r[k][L2 + PAD - j] = of(1, j);
  }
}

// The row pointers: rows 1..L1 by row_of(i), the others the zero row.
template <class Of>
void point_rows(Pair_hmm_work &W, int L1, int L2, Of row_of) {
  W.rows.assign((size_t)LANES * (L1 / LANES + 2) + 1, zero_row(W, L2));
  for (int i = 1; i <= L1; i++) W.rows[i] = row_of(i);
}

Strip_run strip_run(Pair_hmm_work &W, int L1, int L2, int nmt, int nis, const float *init, float **T) {
  Strip_run R{L1, L2, nmt, nis, init, T, W.rows.data(), {}, {}, {}};
  for (int k = 0; k < nis; k++) {
    R.ti0[k] = W.ti0[k].data();
    R.ti1[k] = W.ti1[k].data() + PAD;
    R.ti1r[k] = W.ti1r[k].data();
  }
  return R;
}

// Tables from the layout of get_tot_prob2.
Strip_run table_run(Pair_hmm_work &W, int L1, int L2, int nmt, int nis, const float *init, const float *TM,
                    float ***TI, float **T) {
  const size_t width = (size_t)L2 + 1 + 2 * PAD, C = (size_t)L2 + 1;
  W.plane.assign((size_t)L1 * width, 0.0f);
  for (int i = 1; i <= L1; i++) memcpy(W.plane.data() + (size_t)(i - 1) * width + PAD + 1, TM + (size_t)i * C + 1,
                                       (size_t)L2 * sizeof(float));
  point_rows(W, L1, L2, [&](int i) { return W.plane.data() + (size_t)(i - 1) * width + PAD; });
  for (int k = 0; k < nis; k++) insertion_cells(W, k, L1, L2, [&](int g, int p) { return TI[g][k][p]; });
  return strip_run(W, L1, L2, nmt, nis, init, T);
}

// The passes' edge rows by the plain loops, then the passes (AVX2 copy
// when asked for and present); false for a model shape they do not take.
bool run_passes(Pair_hmm_work &W, const Strip_run &R, bool avx2, float *total) {
  if (R.nis < 1 || R.nis > 2 || R.nmt != 2 * R.nis + 1) return false;
  const size_t row = (size_t)R.nmt * (R.L2 + 1);
  W.top.resize(2 * row);
  W.bottom.resize(row);
  forward_cells(R.L2, R.nmt, R.nis, R.init, R, R.T, W.top.data(), 1);
  backward_cells(R.L1, R.L2, R.nmt, R.nis, R.init, R, R.T, W.bottom.data(), R.L1, R.L1);
  size_passes(W, R.L1, R.L2);
  if (avx2)
    passes_avx2(W, R, total);
  else
    passes_base(W, R, total);
  return true;
}

// The class tables of a model, remade when they change.
void letter_tables(Pair_hmm_work &W, const Pair_hmm_model *M) {
  float tm[PAIR_HMM_CLASSES][PAIR_HMM_CLASSES], ti[PAIR_HMM_CLASSES];
  pair_hmm_class_tables(M, tm, ti);
  if (W.letters_made && W.letter_means == M->letter_means && !memcmp(tm, W.class_tm, sizeof tm) &&
      !memcmp(ti, W.class_ti, sizeof ti))
    return;
  memcpy(W.class_tm, tm, sizeof tm);
  memcpy(W.class_ti, ti, sizeof ti);
  W.letter_means = M->letter_means;
  W.letters_made = true;
}

// Tables of two plain sequences: one padded row per letter class of s1.
Strip_run letter_run(Pair_hmm_work &W, const Pair_hmm_model *M, const char *s1, const char *s2, int L1, int L2) {
  letter_tables(W, M);
  const int means = M->letter_means;
  auto letter_class = [means](char c) { return pair_hmm_letter_class((unsigned char)c, means); };
  const size_t width = (size_t)L2 + 1 + 2 * PAD;
  W.class_rows.assign((size_t)PAIR_HMM_CLASSES * width, 0.0f);
  bool used[PAIR_HMM_CLASSES] = {false};
  for (int i = 0; i < L1; i++) used[letter_class(s1[i])] = true;
  std::vector<unsigned char> column(L2 + 1);
  for (int j = 1; j <= L2; j++) column[j] = (unsigned char)letter_class(s2[j - 1]);
  for (int a = 0; a < PAIR_HMM_CLASSES; a++) {
    if (!used[a]) continue;
    float *row = W.class_rows.data() + (size_t)a * width + PAD;
    for (int j = 1; j <= L2; j++) row[j] = W.class_tm[a][column[j]];
  }
  point_rows(W, L1, L2, [&](int i) { return W.class_rows.data() + (size_t)letter_class(s1[i - 1]) * width + PAD; });
  for (int k = 0; k < M->NumInsertStates && k < 2; k++)
    insertion_cells(W, k, L1, L2, [&](int g, int p) {
      return W.class_ti[letter_class((g == 0 ? s1 : s2)[p - 1])];
    });
  return strip_run(W, L1, L2, M->NumMatrixTypes, M->NumInsertStates, M->initialDistribution, M->transProb);
}

}  // namespace

Pair_hmm_work *declare_pair_hmm_work(void) { return new Pair_hmm_work; }

double pair_hmm_sequence_bytes(int L1, int L2) {
  // as size_passes and letter_run size them
  const double steps = (double)((L2 + LANES + LANES - 1) / LANES * LANES), strips = (double)(L1 / LANES + 1);
  const double width = (double)L2 + 1 + 2 * PAD;
  const double floats = strips * steps * LANES + PAIR_HMM_CLASSES * width + 2 * MAX_STATES * (steps + 2 * PAD) +
                        6.0 * (std::max(L1, L2) + 1 + 2 * PAD) + 3.0 * MAX_STATES * (L2 + 1);
  return floats * sizeof(float) + (double)(L1 + 1) * sizeof(const float *);
}

Pair_hmm_work *free_pair_hmm_work(Pair_hmm_work *W) {
  delete W;
  return nullptr;
}

void pair_hmm_forward_cells(int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                            const float *TmatchProb, float ***TinsProb, float **transProb, float *F, int last_row) {
  forward_cells(L2, NumMatrixTypes, NumInsertStates, initialDistribution,
                Table_cells{TmatchProb, TinsProb, (size_t)L2 + 1}, transProb, F, last_row);
}

void pair_hmm_backward_cells(int L1, int L2, int NumMatrixTypes, int NumInsertStates,
                             const float *initialDistribution, const float *TmatchProb, float ***TinsProb,
                             float **transProb, float *B, int first_row, int base_row) {
  backward_cells(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution,
                 Table_cells{TmatchProb, TinsProb, (size_t)L2 + 1}, transProb, B, first_row, base_row);
}

float pair_hmm_total(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F, const float *B) {
  const int nmt = NumMatrixTypes;
  const size_t W = (size_t)L2 + 1;
  auto at = [&](int i, int j, int k) { return (size_t)nmt * ((size_t)i * W + (size_t)j) + k; };
  return total_probability(
      L1, L2, nmt, NumInsertStates, [&](int i, int j, int k) { return F[at(i, j, k)]; },
      [&](int i, int j, int k) { return B[at(i, j, k)]; });
}

const int *pair_hmm_matrix_pairs(Pair_hmm_work *W, int L1, int L2, int NumMatrixTypes, float threshold, float total,
                                 const float *F, const float *B, int *n) {
  const Cut_off cut(total, threshold);
  const size_t C = (size_t)L2 + 1, nmt = (size_t)NumMatrixTypes;
  W->pairs.clear();
  for (int i = 1; i <= L1; i++)
    for (int j = 1; j <= L2; j++) {
      const size_t c = nmt * ((size_t)i * C + (size_t)j);
      int w = 0;
      if (cut.pass(F[c] + B[c], &w)) push_pair(*W, i, j, w);
    }
  return sorted_pairs(*W, L1, L2, n);
}

const int *pair_hmm_table_pairs(Pair_hmm_work *W, int L1, int L2, int NumMatrixTypes, int NumInsertStates,
                                const float *initialDistribution, const float *TmatchProb, float ***TinsProb,
                                float **transProb, float threshold, int *n) {
  *n = 0;
  if (NumInsertStates < 1 || NumInsertStates > 2 || L1 < 1 || L2 < 1) return nullptr;
  const Strip_run R = table_run(*W, L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb,
                                TinsProb, transProb);
  float total = 0;
  if (!run_passes(*W, R, cpu_has_avx2(), &total)) return nullptr;
  choose(*W, R, total, threshold);
  return sorted_pairs(*W, L1, L2, n);
}

namespace {

// The chosen cells of two plain sequences in W.pairs; false for a model
// shape the passes do not take.
bool sequence_cells(Pair_hmm_work *W, const Pair_hmm_model *M, const char *s1, const char *s2, int L1, int L2,
                    float threshold) {
  if (M->NumInsertStates < 1 || M->NumInsertStates > 2 || L1 < 1 || L2 < 1) return false;
  const Strip_run R = letter_run(*W, M, s1, s2, L1, L2);
  float total = 0;
  if (!run_passes(*W, R, cpu_has_avx2(), &total)) return false;
  choose(*W, R, total, threshold);
  return true;
}

}  // namespace

const int *pair_hmm_sequence_pairs(Pair_hmm_work *W, const Pair_hmm_model *M, const char *s1, const char *s2,
                                   int L1, int L2, float threshold, int *n) {
  *n = 0;
  return sequence_cells(W, M, s1, s2, L1, L2, threshold) ? sorted_pairs(*W, L1, L2, n) : nullptr;
}

const int *pair_hmm_sequence_pairs_by_residue(Pair_hmm_work *W, const Pair_hmm_model *M, const char *s1,
                                              const char *s2, int L1, int L2, float threshold, int *n) {
  *n = 0;
  return sequence_cells(W, M, s1, s2, L1, L2, threshold) ? pairs_by_residue(*W, L1, L2, n) : nullptr;
}

bool pair_hmm_strip_sums(Pair_hmm_work *W, int way, int L1, int L2, int NumMatrixTypes, int NumInsertStates,
                         const float *initialDistribution, const float *TmatchProb, float ***TinsProb,
                         float **transProb, float *S, float *total) {
  const int nmt = NumMatrixTypes;
  const size_t C = (size_t)L2 + 1;
  if (NumInsertStates < 1 || NumInsertStates > 2 || nmt != 2 * NumInsertStates + 1 || L1 < 1 || L2 < 1)
    return false;
  if (way == 0) {
    std::vector<float> F((size_t)nmt * (L1 + 1) * C), B(F.size());
    pair_hmm_forward_cells(L2, nmt, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb, F.data(),
                           L1);
    pair_hmm_backward_cells(L1, L2, nmt, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb,
                            B.data(), 0, 0);
    for (int i = 1; i <= L1; i++)
      for (size_t j = 1; j < C; j++) {
        const size_t c = (size_t)nmt * ((size_t)i * C + j);
        S[(size_t)i * C + j] = F[c] + B[c];
      }
    *total = pair_hmm_total(L1, L2, nmt, NumInsertStates, F.data(), B.data());
    return true;
  }
  if (way == 2 && !cpu_has_avx2()) return false;
  const Strip_run R =
      table_run(*W, L1, L2, nmt, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb);
  if (!run_passes(*W, R, way == 2, total)) return false;
  for (int s = 0; s < W->strips; s++)
    for (int t = 0; t < W->steps; t++)
      for (int r = 0; r < LANES; r++) {
        const int i = LANES * s + r, j = t - r;
        if (i >= 1 && i <= L1 && j >= 1 && j <= L2)
          S[(size_t)i * C + j] = W->sums[((size_t)s * W->steps + t) * LANES + r];
      }
  return true;
}

void pair_hmm_log_add_lanes(const float *x, const float *y, float *out) {
  store8(out, log_add8(load8(x), load8(y)));
}
