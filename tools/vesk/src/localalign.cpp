// Quality-weighted local alignment of the clipping stage (full and banded).
// Only start and end cells are kept (start code 30000*i + j), in linear space.
#include "localalign.h"

#include "common.h"

#include <algorithm>
#include <cstdlib>

namespace vesk {

namespace {
// Both lengths must stay below this so that / and % can split a start code: 30007 is row 1, column
// 7.
const int kCode = 30000;
const int kNeg = -10000000;
inline int code(int i, int j) { return kCode * i + j; }
}  // namespace

// Both running sums include base i itself, and the division rounds toward zero: with clipqual 10,
// qualities 20, 5, 22 give p5 = -2, -2, -6 and p3 = -6, -3, -3.
void ScoreTerminalGaps(const Options &opt, const int32_t *Q, int n, int32_t *p5, int32_t *p3) {
  const int clipqual = opt.clipqual;
  int64_t sum = 0;
  for (int i = 1; i <= n; ++i) {
    if (Q[i] > clipqual) sum += Q[i];
    p5[i] = static_cast<int32_t>(-(sum / 7));
  }
  sum = 0;
  for (int i = n; i >= 1; --i) {
    if (Q[i] > clipqual) sum += Q[i];
    p3[i] = static_cast<int32_t>(-(sum / 7));
  }
}

// One row of the recurrence over columns jlo..jhi. left/E/dpred describe the
// state just before column jlo.
namespace {
struct RowState {
  int hleft, hs, e, es, dpred, ds;
};

// Works in place: CC, DD, RR and SS must hold row i - 1 on entry, so rows have to run in ascending
// order.
inline void do_row(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int i, int jlo,
                   int jhi, RowState st, int &best, int &br, int &bc) {
  const int gapfac = a.opt.gapfac, q = a.scoring.q;
  int(*const v)[128] = a.scoring.v;
  int32_t *const CC = a.work.CC, *const DD = a.work.DD, *const RR = a.work.RR, *const SS = a.work.SS;
  const int32_t *const at5 = a.work.at5, *const at3 = a.work.at3, *const bt5 = a.work.bt5, *const bt3 = a.work.bt3;
  AlignHit &h = a.hit;
  const int topi = h.topi, boti = h.boti, topj = h.topj, botj = h.botj;
  const int ai = A[i] & 127;
  for (int j = jlo; j <= jhi; ++j) {
    // The lower quality of the pair weighs both substitution and gap costs, so 30 against 12
    // counts as 12.
    int w = std::min(QA[i], QB[j]);
    int g = gapfac * w;
    // horizontal gap
    if (st.e - g >= st.hleft - q - g) {
      st.e = st.e - g;
    } else {
      st.e = st.hleft - q - g;
      st.es = st.hs;
    }
    // vertical gap
    int f, fs;
    if (DD[j] - g >= CC[j] - q - g) {
      f = DD[j] - g;
      fs = SS[j];
    } else {
      f = CC[j] - q - g;
      fs = RR[j];
    }
    int d = st.dpred + w * v[ai][B[j] & 127];
    // A path may start here at the cheaper of the two leading-end costs; its start cell lies just
    // before the first scored pair.
    int T = std::max(bt5[j], at5[i]);
    int H = d, hst = st.ds;
    if (H <= T) {
      H = T;
      hst = code(i, j);
    }
    if (H < f) {
      H = f;
      hst = fs;
    }
    if (H < st.e) {
      H = st.e;
      hst = st.es;
    }
    // With both positions before their top or both past their bottom, H restarts at T whatever
    // path led here; one position outside alone changes nothing.
    if ((i < topi && j < topj) || (i > boti && j > botj)) {
      H = T;
      hst = code(i, j);
    }
    st.dpred = CC[j];
    st.ds = RR[j];
    CC[j] = H;
    RR[j] = hst;
    DD[j] = f;
    SS[j] = fs;
    st.hleft = H;
    st.hs = hst;
    // The trailing-end cost enters X only, so H can still be extended; on equal scores the first
    // end found stays.
    int X = H + std::max(bt3[j], at3[i]);
    if (X > best) {
      best = X;
      h.ENDI = i;
      h.ENDJ = j;
      br = hst / kCode;
      bc = hst % kCode;
      // Start (10,12) and end (50,55) give |43 - 40| = 3; SBAND keeps the largest drift over all
      // successive bests.
      int drift = std::abs((j - bc) - (i - br));
      if (drift > h.SBAND) h.SBAND = drift;
    }
  }
}
}  // namespace

void LocalAlign(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N) {
  AlignHit &h = a.hit;
  WorkArrays &wk = a.work;
  const int q = a.scoring.q;
  if (M >= kCode || N >= kCode) {
    h.SCORE = 0;
    return;
  }
  ScoreTerminalGaps(a.opt, QA, M, wk.at5, wk.at3);
  ScoreTerminalGaps(a.opt, QB, N, wk.bt5, wk.bt3);
  h.SBAND = 0;
  h.SCORE = 0;
  int best = 0, br = 0, bc = 0;
  for (int j = 1; j <= N; ++j) {
    wk.CC[j] = 0;
    wk.DD[j] = -q;
    wk.RR[j] = wk.SS[j] = code(0, j);
  }
  for (int i = 1; i <= M; ++i) {
    RowState st{0, code(i, 0), -q, code(i, 0), 0, code(i - 1, 0)};
    do_row(a, A, B, QA, QB, i, 1, N, st, best, br, bc);
  }
  h.SCORE = best;
  if (h.SCORE != 0) {
    h.STARI = br;
    h.STARJ = bc;
  }
}

void BandedLocalAlign(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M,
                      int N, int low, int up) {
  AlignHit &h = a.hit;
  WorkArrays &wk = a.work;
  const int q = a.scoring.q;
  int32_t *const CC = wk.CC, *const DD = wk.DD, *const RR = wk.RR, *const SS = wk.SS;
  if (M >= kCode || N >= kCode) {
    h.SCORE = 0;
    return;
  }
  if (low < -M || up > N) fatal("A low or up diagonal is out of range");
  int lo = std::max(-M, low - a.opt.halfbdwidth);
  int hi = std::min(N, up + a.opt.halfbdwidth);
  ScoreTerminalGaps(a.opt, QA, M, wk.at5, wk.at3);
  ScoreTerminalGaps(a.opt, QB, N, wk.bt5, wk.bt3);
  h.SBAND = 0;
  h.SCORE = 0;
  int best = 0, br = 0, bc = 0;
  // With hi = -5 the band has no column until row 6, so row 5 serves as the initial row.
  int r0 = hi < 0 ? -hi : 0;
  // Below row N - lo the band lies beyond column N: N = 100 and lo = 20 stop at row 80.
  int last = (N - M < lo) ? N - lo : M;
  {
    int jl = std::max(1, lo + r0), jh = std::min(N, hi + r0);
    for (int j = jl; j <= jh; ++j) {
      CC[j] = 0;
      DD[j] = -q;
      RR[j] = SS[j] = code(r0, j);
    }
    // The next row reaches one column further and reads this cell from above; kNeg stops paths
    // entering from outside the band.
    if (jh + 1 <= N && jh + 1 >= 1) CC[jh + 1] = DD[jh + 1] = kNeg;
  }
  for (int i = r0 + 1; i <= last; ++i) {
    int jl = std::max(1, lo + i), jh = std::min(N, hi + i);
    if (jl <= jh) {
      RowState st;
      if (jl == 1) {
        st = RowState{0, code(i, 0), -q, code(i, 0), 0, code(i - 1, 0)};
      } else {
        // The left neighbour is outside the band, but column jl - 1 still holds the row above,
        // which is the diagonal predecessor.
        st = RowState{kNeg, code(i, jl - 1), kNeg, code(i, jl - 1), CC[jl - 1], RR[jl - 1]};
      }
      do_row(a, A, B, QA, QB, i, jl, jh, st, best, br, bc);
    }
    if (jh + 1 <= N && jh + 1 >= 1) CC[jh + 1] = DD[jh + 1] = kNeg;
  }
  h.SCORE = best;
  if (h.SCORE != 0) {
    h.STARI = br;
    h.STARJ = bc;
  }
}

}  // namespace vesk
