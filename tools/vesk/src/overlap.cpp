// Overlap stage: quality-weighted global alignment in linear space (full and
// banded), the acceptance test, windowed error rates, overlap evaluation and
// pruning, and chimera marking.
#include "overlap.h"

#include "common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesk {

namespace {
// Score of a cell outside the band: low enough to lose against real paths, yet the sum of two of
// them, -200000000, still fits an int.
const int NEG = -100000000;

// Script entries: -k is k bases of A against a gap, k is k bases of B against a gap, 0 is a pair.
// A deletion right after another joins its entry, so DEL 1 and DEL 2 leave one -3. That keeps a
// gap in one piece when two calls of align each write a part of it.
inline void DEL(OverlapAlign &s, int k) {
  s.al_len += k;
  if (s.last < 0) {
    s.last = s.sapp[-1] -= k;
  } else {
    s.last = *s.sapp++ = -k;
  }
}
inline void INS(OverlapAlign &s, int k) {
  s.al_len += k;
  if (s.last > 0) {
    s.last = s.sapp[-1] += k;
  } else {
    s.last = *s.sapp++ = k;
  }
}
// Equal codes count as a match here, code 4 included, while IsGood takes a pair with code 4 as a
// difference; no_mat and the counts of IsGood can therefore differ.
inline void REP(OverlapAlign &s, char a, char b) {
  ++s.al_len;
  if (code_of(a) == code_of(b)) ++s.no_mat;
  else ++s.no_mis;
  s.last = *s.sapp++ = 0;
}

inline int mn(int a, int b) { return a < b ? a : b; }

// One call of align: A[1..M] against B[1..N] with their qualities (QA[0]
// and QB[0] are those before the first base), the opening costs of gaps
// before and after B, the settings, and the band of diagonals j - i.
struct OverlapCall {
  // Both are indexed from 1, so callers pass a pointer to the place before the first base.
  const char *A, *B;
  const int32_t *QA, *QB;
  int M, N, tb, te;
  int gapfac, q;
  int (*v)[128];
  bool banded;
  int low, up;
};

// The one base of A: before all of B (0), on B[j] (j), or after all of B
// (N + 1), whichever scores best first; writes the script and gives the score.
int place_one_base(OverlapAlign &sc, const OverlapCall &c) {
  const char *const A = c.A, *const B = c.B;
  const int32_t *const QA = c.QA, *const QB = c.QB;
  const int N = c.N, q = c.q, gapfac = c.gapfac;
  const int a = A[1] & 127;
  int64_t sumA1 = 0, sumA0 = 0;  // over all of B
  for (int j = 1; j <= N; ++j) {
    sumA1 += mn(QA[1], QB[j]);
    sumA0 += mn(QA[0], QB[j]);
  }
  // (a) A[1] deleted at the start
  int64_t best = -(c.tb + q + gapfac * (sumA1 + mn(QA[1], QB[0])));
  int choice = 0;
  int64_t pre0 = 0;  // sum over x < j of min(QA[0], QB[x])
  int64_t post1 = sumA1;
  // With A[1] on B[j], the bases of B before it are weighed against QA[0] and those after it
  // against QA[1]. For N = 3, qualities of 10 and gapfac 2, j = 2 has pre0 = 10 and post1 = 10:
  // the gaps cost 40 plus two openings, as neither side is empty.
  for (int j = 1; j <= N; ++j) {
    post1 -= mn(QA[1], QB[j]);
    int64_t s = static_cast<int64_t>(mn(QA[1], QB[j])) * c.v[a][B[j] & 127] - gapfac * (pre0 + post1);
    if (j > 1) s -= q;
    if (j < N) s -= q;
    // The strict comparison keeps the earlier choice on a tie: deletion at the start, then the
    // leftmost column.
    if (s > best) {
      best = s;
      choice = j;
    }
    pre0 += mn(QA[0], QB[j]);
  }
  int64_t after = -(c.te + q + gapfac * (sumA0 + mn(QA[1], QB[N])));
  if (after > best) {
    best = after;
    choice = N + 1;
  }
  if (choice == 0) {
    DEL(sc, 1);
    INS(sc, N);
  } else if (choice == N + 1) {
    INS(sc, N);
    DEL(sc, 1);
  } else {
    if (choice > 1) INS(sc, choice - 1);
    REP(sc, A[1], B[choice]);
    if (choice < N) INS(sc, N - choice);
  }
  return static_cast<int>(best);
}

// The values a pass carries along a row: the diagonal predecessor, the last
// cell and the best path into it ending with a gap in A.
struct RowRun {
  int s, c, e;
};

// One cell of a pass: gh and gv are the costs of one step along the row and
// along the column, gain that of the diagonal step; V and VD hold the
// column's value and vertical value from the previous row and receive this
// row's.
inline void overlap_cell(int q, RowRun &r, int gh, int gv, int gain, int32_t &V, int32_t &VD) {
  // The gap along the row is either opened from the cell just left or extended. With q = 10, gh =
  // 2, r.c = 50 and r.e = 45, opening gives 38 and extending 43, so r.e becomes 43. This must come
  // before r.c is overwritten below.
  if (r.c - q - gh > r.e - gh) r.e = r.c - q - gh;
  else r.e = r.e - gh;
  int d = VD - gv;
  if (V - q - gv > d) d = V - q - gv;
  r.c = r.s + gain;
  if (d > r.c) r.c = d;
  if (r.e > r.c) r.c = r.e;
  // The previous row's value is saved before V is replaced, since it is the diagonal predecessor
  // of the next cell.
  r.s = V;
  V = r.c;
  VD = d;
}

// Forward values of row mid: CC[j] the best score from (0, 0) to (mid, j),
// DD[j] that of a path ending with a gap in B.
void forward_to_row(const OverlapCall &c, int mid, int32_t *CC, int32_t *DD) {
  const char *const A = c.A, *const B = c.B;
  const int32_t *const QA = c.QA, *const QB = c.QB;
  const int N = c.N, q = c.q, gapfac = c.gapfac;
  CC[0] = 0;
  int t = -q;
  int jh0 = std::min(N, c.up);
  // Row 0 puts B[1..j] against one gap. With q = 10, gapfac 2 and minima of 5, CC[1] is -20 and
  // CC[2] is -30. DD starts one opening lower, so that extending it costs the same as opening a
  // gap from CC.
  for (int j = 1; j <= jh0; ++j) {
    t -= gapfac * mn(QA[0], QB[j]);
    CC[j] = t;
    DD[j] = t - q;
  }
  // The band moves one column right with each row, so the next row reads this cell as its value
  // from above; without the sentinel it would take a stale one.
  if (jh0 + 1 <= N) CC[jh0 + 1] = DD[jh0 + 1] = NEG;
  // A gap that deletes the first bases of A opens at tb instead of q. align passes 0 here when the
  // gap continues one already charged by the caller.
  t = -c.tb;
  for (int i = 1; i <= mid; ++i) {
    int jl = std::max(0, i + c.low), jh = std::min(N, i + c.up);
    RowRun r;
    int j0;
    const int ai = A[i] & 127;
    if (jl == 0) {
      r.s = CC[0];
      t -= gapfac * mn(QA[i], QB[0]);
      CC[0] = r.c = t;
      r.e = t - q;
      j0 = 1;
    } else {
      // The band starts right of column 0: the diagonal predecessor comes from the previous row,
      // and no path may enter from the left.
      r.s = CC[jl - 1];
      r.c = r.e = NEG;
      j0 = jl;
    }
    for (int j = j0; j <= jh; ++j) {
      int w = mn(QA[i], QB[j]);
      overlap_cell(q, r, gapfac * w, gapfac * w, w * c.v[ai][B[j] & 127], CC[j], DD[j]);
    }
    if (jh + 1 <= N) CC[jh + 1] = DD[jh + 1] = NEG;
  }
  // A path down column 0 consists of deletions alone, so it already ends with a gap in B and its
  // opening was charged as tb.
  DD[0] = CC[0];
}

// Backward values of row mid: RR[j] the best score from (mid, j) to (M, N),
// SS[j] that of a path starting with a gap in B.
void backward_to_row(const OverlapCall &c, int mid, int32_t *RR, int32_t *SS) {
  const char *const A = c.A, *const B = c.B;
  const int32_t *const QA = c.QA, *const QB = c.QB;
  const int M = c.M, N = c.N, q = c.q, gapfac = c.gapfac;
  RR[N] = 0;
  int t = -q;
  int jl0 = std::max(0, M + c.low);
  for (int j = N - 1; j >= jl0; --j) {
    // Going backward, each gapped base is still weighed against the base before the gap position
    // in the other read, as in forward_to_row. Both passes thus charge the same step the same
    // cost, without which CC[j] + RR[j] would not be the score of one path.
    t -= gapfac * mn(QA[M], QB[j + 1]);
    RR[j] = t;
    SS[j] = t - q;
  }
  if (jl0 - 1 >= 0) RR[jl0 - 1] = SS[jl0 - 1] = NEG;
  // The mirror of tb: a deletion that reaches the end of A opens at te.
  t = -c.te;
  for (int i = M - 1; i >= mid; --i) {
    int jl = std::max(0, i + c.low), jh = std::min(N, i + c.up);
    RowRun r;
    int j0;
    const int ai = A[i + 1] & 127;
    if (jh == N) {
      r.s = RR[N];
      t -= gapfac * mn(QA[i + 1], QB[N]);
      RR[N] = r.c = t;
      r.e = t - q;
      j0 = N - 1;
    } else {
      r.s = RR[jh + 1];
      r.c = r.e = NEG;
      j0 = jh;
    }
    for (int j = j0; j >= jl; --j)
      overlap_cell(q, r, gapfac * mn(QA[i], QB[j + 1]), gapfac * mn(QA[i + 1], QB[j]),
                   mn(QA[i + 1], QB[j + 1]) * c.v[ai][B[j + 1] & 127], RR[j], SS[j]);
    if (jl - 1 >= 0) RR[jl - 1] = SS[jl - 1] = NEG;
  }
  // The mirror of DD[0]: down column N the path starts with a gap in B.
  SS[N] = RR[N];
}

// Where the path crosses row mid: column j, through a cell (type 1) or with
// A[mid] and A[mid + 1] both deleted at j (type 2); score is the path's.
struct MiddleCut {
  int score, j, type;
};

MiddleCut middle_column(const OverlapCall &c, int mid, const WorkArrays &w) {
  const int32_t *const CC = w.CC, *const DD = w.DD, *const RR = w.RR, *const SS = w.SS;
  const int low = c.low, up = c.up;
  int jl = std::max(0, mid + low), jh = std::min(c.N, mid + up);
  MiddleCut cut{CC[jl] + RR[jl], jl, 1};
  for (int j = jl + 1; j <= jh; ++j) {
    int v = CC[j] + RR[j];
    // On equal scores a column replaces the current one if the path into it does not end in a gap
    // in B while the path out of it starts with one, which places the cut at the start of that
    // gap.
    if (v > cut.score || (v == cut.score && CC[j] != DD[j] && RR[j] == SS[j])) cut = {v, j, 1};
  }
  for (int j = jh; j >= jl; --j) {
    // At an unclipped band edge a vertical step leaves the band on one side: below row mid at the
    // low edge, above it at the upper edge. A deletion across mid cannot pass there.
    if (c.banded && ((j == mid + low && mid + low >= 0) || (j == mid + up && mid + up <= c.N))) continue;
    // DD and SS each hold the opening of what is a single gap, so one q is given back: -30 and -25
    // with q = 10 make -45.
    int v = DD[j] + SS[j] + c.q;
    if (v > cut.score) cut = {v, j, 2};
  }
  return cut;
}

// Divides A at its middle row, finds where the best path crosses it and aligns the two parts,
// which needs only linear space. The script is appended from left to right, so the order of the
// calls is the order of the alignment. The recursion ignores the returned scores; only the
// outermost one is of use, and for an empty read it is just -1.
int align(Assembly &as, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N, int tb,
          int te, bool banded) {
  OverlapAlign &sc = as.ovl;
  if (N <= 0) {
    if (M > 0) DEL(sc, M);
    return -1;
  }
  if (M <= 0) {
    INS(sc, N);
    return -1;
  }
  OverlapCall c{A, B, QA, QB, M, N, tb, te, as.opt.gapfac, as.scoring.q, as.scoring.v, banded, -M, N};
  if (M == 1) return place_one_base(sc, c);
  if (banded) {
    int W = std::max(as.opt.halfbdwidth, as.hit.SBAND);
    // The band must hold both corner diagonals, 0 and N - M, with W on either side. For M = 100, N
    // = 90 and W = 20 it runs from -30 to 20. It is set anew for each part, around that part's own
    // corners.
    c.low = std::max(-M, std::min(0, N - M) - W);
    c.up = std::min(N, std::max(0, N - M) + W);
  }
  const int mid = M / 2, q = c.q;
  forward_to_row(c, mid, as.work.CC, as.work.DD);
  backward_to_row(c, mid, as.work.RR, as.work.SS);
  // The cut is taken before the recursion, which overwrites the four shared work arrays.
  const MiddleCut cut = middle_column(c, mid, as.work);
  const int midj = cut.j;
  if (cut.type == 1) {
    align(as, A, B, QA, QB, mid, midj, tb, q, banded);
    // The shifted quality pointers make QA[0] and QB[0] the last bases of the first part, which
    // the gap weights at the border need.
    align(as, A + mid, B + midj, QA + mid, QB + midj, M - mid, N - midj, q, te, banded);
  } else {
    // The path deletes A[mid] and A[mid + 1], so both parts leave them out: for M = 10, A[1..4]
    // and A[7..10] remain. The opening at the border is 0, since a deletion next to the cut is
    // part of the same gap and DEL joins it.
    align(as, A, B, QA, QB, mid - 1, midj, tb, 0, banded);
    DEL(sc, 2);
    align(as, A + mid + 1, B + midj, QA + mid + 1, QB + midj, M - mid - 1, N - midj, 0, te, banded);
  }
  return cut.score;
}
}  // namespace

// Needed before each diff or BandedDiff, as these append to the script and add to its counts. The
// zero in last also keeps the first DEL or INS from touching the entry before S.
void script_reset(Assembly &a) {
  OverlapAlign &s = a.ovl;
  s.sapp = a.work.S;
  s.last = 0;
  s.al_len = s.no_mat = s.no_mis = 0;
}
int32_t *script_begin(Assembly &a) { return a.work.S; }
int32_t *script_end(Assembly &a) { return a.ovl.sapp; }

int diff(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N, int tb,
         int te) {
  return align(a, A, B, QA, QB, M, N, tb, te, false);
}

int BandedDiff(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N,
               int tb, int te) {
  return align(a, A, B, QA, QB, M, N, tb, te, true);
}

namespace {
// Orientation 1 takes the read as it stands in qual and seq, 0 the arrays that run from its other
// end, where position p is len + 1 - p.
const int32_t *qual_in(const Assembly &a, int read, int o) {
  return o ? a.reads.segment[read].qual : a.reads.segment[read].rqual;
}
const char *seq_in(const Assembly &a, int read, int o) {
  return o ? a.reads.segment[read].seq : a.reads.segment[read].rseq;
}
}  // namespace

// Walks the script for the stretch with the highest sum of 1 - per_cent for a match and -per_cent
// for a difference, which makes its identity exceed per_cent. STARI to ENDJ must hold the aligned
// range on entry; on success they are narrowed to that stretch. The walk also fills the error
// rates of both reads, ERR5, ERR3, qualscore and gapmaxlen. It returns 0 when the stretch is
// shorter than over_len columns.
int IsGood(Assembly &a, const char *A, int ra, int oa, const char *B, int rb, int ob, int containment,
           const int32_t *script, const int32_t *script_stop) {
  OverlapAlign &s = a.ovl;
  AlignHit &h = a.hit;
  const float per_cent = a.opt.per_cent;
  const int over_len = a.opt.over_len;
  const int *const weighttable = a.scoring.weighttable;
  int32_t *const CC = a.work.CC, *const DD = a.work.DD;
  const Fragment *const segment = a.reads.segment;
  int &STARI = h.STARI, &STARJ = h.STARJ, &ENDI = h.ENDI, &ENDJ = h.ENDJ;
  int &qualscore = s.qualscore, &gapmaxlen = s.gapmaxlen;
  if (!containment && s.al_len < over_len) return 0;
  const int32_t *QA = qual_in(a, ra, oa), *QB = qual_in(a, rb, ob);
  int i = STARI, j = STARJ;
  int step = 0, dif = 0;
  float score = 0, best = 0;
  int ri = STARI, rj = STARJ, rstep = 0, rdif = 0;
  int bsi = STARI, bsj = STARJ, bei = STARI - 1, bej = STARJ - 1, bstep0 = 0, bdif0 = 0, bstep1 = 0, bdif1 = 0;
  bool found = false;
  qualscore = 0;
  gapmaxlen = 0;
  // CompError subtracts the count before a window's first base, so the place before the start
  // needs a zero. CC and DD are free for the running counts once the alignment is done.
  CC[STARI - 1] = 0;
  DD[STARJ - 1] = 0;
  // The 15 positions at each end do not count toward qualscore: for a range of 1 to 100, only 16
  // to 85 do.
  auto interior = [&](int x, int y) { return x > STARI + 14 && x < ENDI - 14 && y > STARJ + 14 && y < ENDJ - 14; };
  auto after_step = [&]() {
    if (score > best) {
      best = score;
      found = true;
      bsi = ri;
      bsj = rj;
      // Both positions have already moved on, so the stretch ends one before them.
      bei = i - 1;
      bej = j - 1;
      bstep0 = rstep;
      bdif0 = rdif;
      bstep1 = step;
      bdif1 = dif;
    }
    // A stretch with a negative sum can only weaken what follows, so the next candidate starts at
    // the coming position with the counts reached so far.
    if (score < 0) {
      score = 0;
      ri = i;
      rj = j;
      rstep = step;
      rdif = dif;
    }
  };
  // len bases of one read (position at, its counts and qualities) against
  // gaps in the other (position other)
  auto gap_run = [&](int len, int &at, int32_t *counts, const int32_t *Qat, const int &other,
                     const int32_t *Qother) {
    gapmaxlen = std::max(gapmaxlen, len);
    for (int k = 0; k < len; ++k) {
      ++dif;
      score -= per_cent;
      ++step;
      counts[at] = dif;
      int gq = Qat[at];
      ++at;
      // A gap has no quality of its own; the lowest of the gapped base and the two bases around
      // the gap stands for it.
      if (interior(i, j)) qualscore += weighttable[std::min(gq, std::min(Qother[other], Qother[other - 1]))];
      after_step();
    }
  };
  for (const int32_t *op = script; op < script_stop && (i <= ENDI || j <= ENDJ); ++op) {
    if (*op == 0) {
      int ca = code_of(A[i]), cb = code_of(B[j]);
      if (ca == 4 || ca != cb) {
        ++dif;
        score -= per_cent;
        if (interior(i, j)) qualscore += weighttable[std::min(QA[i], QB[j])];
      } else {
        score += 1 - per_cent;
      }
      ++step;
      CC[i] = dif;
      DD[j] = dif;
      ++i;
      ++j;
      after_step();
    } else if (*op < 0) {
      gap_run(-*op, i, CC, QA, j, QB);
    } else {
      gap_run(*op, j, DD, QB, i, QA);
    }
  }
  if (!found || bstep1 - bstep0 < over_len) return 0;
  // The share of differences before the best stretch, such as 6 in 40 columns for 0.15. With
  // nothing there it is slightly negative, which sets it apart from a true rate of 0.
  s.ERR5 = bstep0 > 0 ? static_cast<float>(bdif0) / bstep0 : -0.0001f;
  s.ERR3 = step - bstep1 > 0 ? static_cast<float>(dif - bdif1) / (step - bstep1) : -0.0001f;
  // Reads of equal length in the same orientation that match over their full length leave the
  // error rates and midcov as they are. Otherwise CompError has to run before the range is
  // narrowed below, as it works on the whole overlap.
  if (!(oa == ob && segment[ra].len == segment[rb].len && s.no_mat == segment[ra].len &&
        s.no_mat == segment[rb].len)) {
    CompError(a, ra, oa, STARI, ENDI, CC);
    CompError(a, rb, ob, STARJ, ENDJ, DD);
  }
  STARI = bsi;
  STARJ = bsj;
  ENDI = bei;
  ENDJ = bej;
  return 1;
}

// Lowers errrate[p], the smallest share of differences seen in any overlap for the 75 bases from
// p, counted along the read in orientation 1. A high rate that remains therefore means that no
// overlap agreed well there. counts holds the running differences by position in the given
// orientation.
void CompError(Assembly &a, int read, int orientation, int start, int end, const int32_t *counts) {
  Fragment &f = a.reads.segment[read];
  const int L = f.len, H = L / 2;
  const int W = 75;
  if (orientation) {
    if (start <= H && H <= end) ++f.midcov;
    if (end == L) {
      // Near the end of the read no full window fits, so windows of k bases ending at L fill the
      // last positions.
      for (int k = 1; k <= W && L - k + 1 >= start; ++k) {
        float r = static_cast<float>(counts[L] - counts[L - k]) / k;
        f.errrate[L - k + 1] = std::min(f.errrate[L - k + 1], r);
      }
    }
    for (int p = start; p + W - 1 <= end; ++p) {
      float r = static_cast<float>(counts[p + W - 1] - counts[p - 1]) / W;
      f.errrate[p] = std::min(f.errrate[p], r);
    }
  } else {
    // The middle base seen from the other end: for L = 100, H is 50 and m is 51.
    int m = L - H + 1;
    if (start <= m && m <= end) ++f.midcov;
    if (start == 1) {
      for (int k = 1; k <= std::min(W, end); ++k) {
        float r = static_cast<float>(counts[k]) / k;
        f.errrate[L + 1 - k] = std::min(f.errrate[L + 1 - k], r);
      }
    }
    for (int p = start; p + W - 1 <= end; ++p) {
      float r = static_cast<float>(counts[p + W - 1] - counts[p - 1]) / W;
      // Window p to p + 74 of the turned read starts at L - p - 73 in the read itself: for L = 500
      // and p = 1 that is 426, covering 426 to 500.
      int at = L - p - 73;
      if (at >= 1 && at <= L) f.errrate[at] = std::min(f.errrate[at], r);
    }
  }
}

// Averages the rates of adjoining windows of 75 from first on, in orientation 1 positions.
float GetErRate(const Assembly &a, int read, int first, int last) {
  const Fragment &f = a.reads.segment[read];
  const int L = f.len;
  float sum = 0;
  int x = first;
  while (x + 74 <= last) {
    sum += f.errrate[x];
    x += 75;
  }
  int n = x - first;
  float wsum = 75 * sum;
  float div = n ? static_cast<float>(n) : 1.0f;
  // The rest counts as a full window if one fits in the read, even past last, else with the bases
  // left. For 1 to 200, windows start at 1 and 76 and the rest at 151: it weighs 75 of 225 when L
  // is at least 225, and 50 of 200 when L is 200.
  if (x < last && x >= 1 && x <= L) {
    if (x + 74 <= L) {
      wsum += 75 * f.errrate[x];
      div = static_cast<float>(n + 75);
    } else {
      wsum += static_cast<float>(L - x + 1) * f.errrate[x];
      div = static_cast<float>(L - first + 1);
    }
  }
  return wsum / div;
}

void TellOverlap(Assembly &a, Overlap *o, const char *reason) {
  std::fprintf(a.log.infop, "Overlap %s%c and %s%c  %c  %s\n", log_name(a, o->a).c_str(), o->aorient ? '+' : '-',
               log_name(a, o->b).c_str(), o->borient ? '+' : '-', o->dovetail ? 'P' : 'C', reason);
}

// Returns 1 for an overlap to keep; a rejected one is logged with the figures that decided. The
// last condition of the first test catches the negated gap length that make_overlap stores in
// qscore.
int EvaluateOverlap(Assembly &a, Overlap *o) {
  const Options &opt = a.opt;
  const float per_cent = opt.per_cent;
  char reason[200];
  float identity = o->alen > 0 ? static_cast<float>(o->nmat) / o->alen : 0.0f;
  if (o->qscore > opt.qualscorecutoff || o->score < opt.cutoffscore || identity < per_cent ||
      o->qscore < -opt.gapmaxlencutoff) {
    std::snprintf(reason, sizeof reason, "qualscore %5d  score %6d  identity %4.2f", o->qscore, o->score,
                  static_cast<double>(identity));
    TellOverlap(a, o, reason);
    return 0;
  }
  const int LA = a.reads.segment[o->a].len, LB = a.reads.segment[o->b].len;
  float erri = o->aorient ? GetErRate(a, o->a, o->astart, o->aend)
                          : GetErRate(a, o->a, LA + 1 - o->aend, LA + 1 - o->astart);
  float errj = o->borient ? GetErRate(a, o->b, o->bstart, o->bend)
                          : GetErRate(a, o->b, LB + 1 - o->bend, LB + 1 - o->bstart);
  int span = o->aend - o->astart;
  if (span <= 0) span = 1;
  // The reads' own error rates predict how well they should agree; less agreement than that, after
  // an allowance, points to different origins. With rates 0.02 and 0.03, clearance 10 and span 200
  // the limit is 0.90.
  if (1 - erri - errj - static_cast<float>(opt.clearance) / span > identity) {
    std::snprintf(reason, sizeof reason, "erri %4.2f errj %4.2f error %4.2f", static_cast<double>(erri),
                  static_cast<double>(errj), static_cast<double>(1 - identity));
    TellOverlap(a, o, reason);
    return 0;
  }
  int la = o->aalstart - o->astart, lb = o->balstart - o->bstart;
  int ra = o->aend - o->aalend, rb = o->bend - o->balend;
  // Only the part of an overhang that both reads have counts as unlike sequence. Left 30 and right
  // 10 beside a middle of 400 pass when simdifac is at least 10.
  int left = std::max(0, std::min(la, lb)), right = std::max(0, std::min(ra, rb));
  int middle = o->aalend - o->aalstart;
  if (100 * static_cast<int64_t>(left + right) <= static_cast<int64_t>(opt.simdifac) * middle) return 1;
  std::snprintf(reason, sizeof reason, "lengths of diffs and sims: %s left %d  %s right %d  middle %d",
                la <= lb ? "upper" : "lower", left, ra <= rb ? "upper" : "lower", right, middle);
  TellOverlap(a, o, reason);
  return 0;
}

// Tells which read reaches further at each end: 8 and 4 are i before and after the overlap, 2 and
// 1 are c. So 12 means c lies within i, 3 that i lies within c, 9 that i comes first and 6 that c
// does.
int overhang_flags(const Assembly &a, int i, int oi, int si, int ei, int c, int oc, int sc, int ec) {
  const Fragment *const segment = a.reads.segment;
  const int32_t *const fpoint = a.reads.fpoint, *const tpoint = a.reads.tpoint;
  const Fragment &fi = segment[i], &fc = segment[c];
  int flags = 0;
  if (si != 1) flags |= 8;
  if (ei != fi.len) flags |= 4;
  if (sc != 1) flags |= 2;
  if (ec != fc.len) flags |= 1;
  int nset = ((flags >> 3) & 1) + ((flags >> 2) & 1) + ((flags >> 1) & 1) + (flags & 1);
  // An end where both reads stop together is decided by the bases trimmed off there, between the
  // clip and fpoint or tpoint; a tie goes to i. Orientation 0 swaps the two sides.
  if (nset <= 1) {
    auto ext = [&](int r, int o, int &l, int &rr) {
      const Fragment &f = segment[r];
      int left = f.lclip - fpoint[r], right = tpoint[r] - f.rclip;
      if (o) {
        l = left;
        rr = right;
      } else {
        l = right;
        rr = left;
      }
    };
    int li, rI, lc, rc;
    ext(i, oi, li, rI);
    ext(c, oc, lc, rc);
    if (!(flags & 4) && !(flags & 1)) flags |= (rI >= rc) ? 4 : 1;
    if (!(flags & 8) && !(flags & 2)) flags |= (li >= lc) ? 8 : 2;
  }
  return flags;
}

Overlap *make_overlap(Assembly &a, int flags, int i, int oi, int si, int ei, int c, int oc, int sc, int ec,
                      int score) {
  const AlignHit &h = a.hit;
  const OverlapAlign &s = a.ovl;
  const int STARI = h.STARI, STARJ = h.STARJ, ENDI = h.ENDI, ENDJ = h.ENDJ;
  Overlap *o = new Overlap;
  a.log.allmem += static_cast<int64_t>(sizeof(Overlap));
  bool containment = flags == 12 || flags == 3;
  o->dovetail = containment ? 0 : 1;
  // Read a is the one on the left of a dovetail, and the contained one in a containment (flags 3
  // and 12). ComputeOverlap relies on this when it clears notcontained.
  if (flags & 1) {
    o->a = i; o->astart = si; o->aend = ei; o->aorient = static_cast<int16_t>(oi);
    o->b = c; o->bstart = sc; o->bend = ec; o->borient = static_cast<int16_t>(oc);
    o->aalstart = STARI; o->aalend = ENDI; o->balstart = STARJ; o->balend = ENDJ;
  } else {
    o->a = c; o->astart = sc; o->aend = ec; o->aorient = static_cast<int16_t>(oc);
    o->b = i; o->bstart = si; o->bend = ei; o->borient = static_cast<int16_t>(oi);
    o->aalstart = STARJ; o->aalend = ENDJ; o->balstart = STARI; o->balend = ENDI;
  }
  o->err5 = s.ERR5;
  o->err3 = s.ERR3;
  o->score = score;
  o->alen = s.al_len;
  o->nmat = s.no_mat;
  // A gap beyond the cutoff is kept as a negative qscore: 25 with a cutoff of 20 becomes -25,
  // which EvaluateOverlap rejects.
  o->qscore = (s.qualscore <= a.opt.qualscorecutoff && s.gapmaxlen > a.opt.gapmaxlencutoff) ? -s.gapmaxlen
                                                                                          : s.qualscore;
  return o;
}

void ComputeOverlap(Assembly &a, int (*matrix)[128], int gapopen) {
  a.scoring.v = matrix;
  a.scoring.q = gapopen;
  const int q = gapopen, seg_num = a.reads.seg_num, over_len = a.opt.over_len;
  Fragment *const segment = a.reads.segment;
  AlignHit &hit = a.hit;
  int saved = 0;
  for (int i = 0; i < seg_num; ++i) {
    // The list is copied and detached first, since each hit is deleted during the loop. The new
    // overlaps go to the alist of read a.
    std::vector<Overlap *> hits;
    for (Overlap *h = segment[i].blist; h; h = h->bnext) hits.push_back(h);
    segment[i].blist = nullptr;
    for (Overlap *h : hits) {
      const int c = h->b;
      const Fragment &fi = segment[i], &fc = segment[c];
      // Hits count positions in the full read, the code below in its clipped part. With lclip 31,
      // base 40 becomes 10.
      int offi = h->aorient ? fi.lclip - 1 : fi.fulllen - fi.rclip;
      int offc = h->borient ? fc.lclip - 1 : fc.fulllen - fc.rclip;
      int si = h->astart - offi, ei = h->aend - offi, sc = h->bstart - offc, ec = h->bend - offc;
      const int Li = fi.len, Lc = fc.len;
      // Both ends move by the same amount, out until one read ends or back into the clipped part,
      // so the end stays on its diagonal. Ends 480 of 500 and 440 of 450 become 490 and 450.
      if (ei < Li && ec < Lc) {
        int d = std::min(Li - ei, Lc - ec);
        ei += d;
        ec += d;
      } else if (ei > Li || ec > Lc) {
        int d = std::max(ei - Li, ec - Lc);
        ei -= d;
        ec -= d;
      }
      if (si > 1 && sc > 1) {
        int d = std::min(si - 1, sc - 1);
        si -= d;
        sc -= d;
      } else if (si < 1 || sc < 1) {
        int d = std::max(1 - si, 1 - sc);
        si += d;
        sc += d;
      }
      if (ei - si < over_len || ec - sc < over_len || si < 1 || sc < 1 || ei > Li || ec > Lc) {
        delete h;
        continue;
      }
      const int oi = h->aorient, oc = h->borient;
      const char *A = seq_in(a, i, oi), *B = seq_in(a, c, oc);
      const int32_t *QA = qual_in(a, i, oi), *QB = qual_in(a, c, oc);
      script_reset(a);
      int score;
      if (a.opt.halfbdwidth <= 150) {
        hit.SBAND = h->alen + 3;
        score = BandedDiff(a, A + si - 1, B + sc - 1, QA + si - 1, QB + sc - 1, ei - si + 1, ec - sc + 1, q, q);
      } else {
        score = diff(a, A + si - 1, B + sc - 1, QA + si - 1, QB + sc - 1, ei - si + 1, ec - sc + 1, q, q);
      }
      // IsGood expects the aligned range here and narrows it, and make_overlap then reads the
      // narrowed one, so the three steps keep this order.
      hit.STARI = si;
      hit.ENDI = ei;
      hit.STARJ = sc;
      hit.ENDJ = ec;
      int flags = overhang_flags(a, i, oi, si, ei, c, oc, sc, ec);
      bool containment = flags == 12 || flags == 3;
      if (!IsGood(a, A, i, oi, B, c, oc, containment ? 1 : 0, script_begin(a), script_end(a))) {
        delete h;
        continue;
      }
      delete h;
      Overlap *o = make_overlap(a, flags, i, oi, si, ei, c, oc, sc, ec, score);
      Fragment &fa = segment[o->a];
      o->anext = fa.alist;
      fa.alist = o;
      if (!o->dovetail) fa.notcontained = 0;
      ++saved;
    }
  }
  std::fprintf(a.log.infop, "Number of overlaps saved: %d\n", saved);
}

// Splits each alist into overlaps kept, in their order, and those moved to the removed list, which
// are not freed. A read with a status other than 0, as IdentifyChimeras sets, loses its overlaps
// on either side. Coverage becomes the mean of midcov.
void RemovePoorOverlaps(Assembly &a) {
  const int seg_num = a.reads.seg_num;
  Fragment *const segment = a.reads.segment;
  float &Coverage = a.results.Coverage;
  int removed = 0;
  Coverage = 0;
  for (int i = 0; i < seg_num; ++i) {
    Fragment &f = segment[i];
    Coverage += static_cast<float>(f.midcov);
    Overlap *keep = nullptr, **tail = &keep;
    int prod = 1;
    for (Overlap *o = f.alist, *nx; o; o = nx) {
      // The link is read first, as moving o to the removed list overwrites it.
      nx = o->anext;
      bool stays = f.status == 0 && segment[o->b].status == 0 && EvaluateOverlap(a, o);
      if (stays) {
        *tail = o;
        tail = &o->anext;
        // One containment makes the product 0. A read whose containments were all rejected thus
        // counts as not contained again.
        prod *= o->dovetail;
      } else {
        o->anext = f.removed;
        f.removed = o;
        ++removed;
      }
    }
    *tail = nullptr;
    f.alist = keep;
    f.notcontained = static_cast<int16_t>(prod);
  }
  if (seg_num > 0) Coverage /= static_cast<float>(seg_num);
  std::fprintf(a.log.infop, "Number of overlaps removed: %d\n", removed);
}

void IdentifyChimeras(Assembly &a) {
  const int seg_num = a.reads.seg_num, over_len = a.opt.over_len;
  Fragment *const segment = a.reads.segment;
  // ComputeOverlap leaves blist empty, and the votes below need the overlaps of a read from both
  // lists.
  MakeOverlapList2(a);
  const int D = static_cast<int>(over_len * 1.7);
  struct Cand {
    int pos, left, right;
  };
  for (int r = 0; r < seg_num; ++r) {
    Fragment &f = segment[r];
    const int L = f.len;
    std::vector<Cand> cands;
    struct Side {
      int s, e, ss, se;
    };
    std::vector<Side> sides;
    auto take = [&](const Overlap *o, bool isA) {
      int s, e, ss, se, orient;
      float before, after;
      if (isA) {
        s = o->astart; e = o->aend; ss = o->aalstart; se = o->aalend; orient = o->aorient;
      } else {
        s = o->bstart; e = o->bend; ss = o->balstart; se = o->balend; orient = o->borient;
      }
      before = o->err5;
      after = o->err3;
      if (!orient) {
        // Turns the range to orientation 1, so that votes from overlaps of either orientation meet
        // at the same base; the error rates before and after change places with it.
        int ns = L + 1 - e, ne = L + 1 - s, nss = L + 1 - se, nse = L + 1 - ss;
        s = ns; e = ne; ss = nss; se = nse;
        std::swap(before, after);
      }
      sides.push_back({s, e, ss, se});
      // Adds to each candidate less than over_len away, and opens a new one at pos when there is
      // none, up to 90 for a read. A candidate keeps the position of its first vote.
      auto vote = [&](int pos, bool left) {
        bool any = false;
        for (auto &c : cands) {
          int d = pos - c.pos;
          if (-over_len < d && d < over_len) {
            any = true;
            if (left) ++c.left;
            else ++c.right;
          }
        }
        if (!any && cands.size() < 90) cands.push_back({pos, left ? 1 : 0, left ? 0 : 1});
      };
      // A vote needs more than D poor bases beyond the good stretch. It goes to the base where the
      // likeness starts or ends, the possible joint of two unrelated pieces.
      if (s < ss - D && before > chimrate) vote(ss, true);
      if (se + D < e && after > chimrate) vote(se, false);
    };
    for (Overlap *o = f.alist; o; o = o->anext) take(o, true);
    for (Overlap *o = f.blist; o; o = o->bnext) take(o, false);
    for (const auto &c : cands) {
      // At least three votes from each side are needed. A good stretch that runs over_len past the
      // position both ways shows the joint in another read, so the candidate is dropped.
      if (c.left > 2 && c.right > 2) {
        bool spanned = false;
        for (const auto &sd : sides)
          if (sd.ss <= c.pos - over_len && sd.se >= c.pos + over_len) spanned = true;
        if (spanned) continue;
        std::fprintf(a.log.infop, "Chimera: %s at base %d with %d left and %d right poor overlaps\n",
                     log_name(a, r).c_str(), c.pos, c.left, c.right);
        f.chimpos = c.pos;
        // 2 when the joint is nearer the start of the read, else 1: base 100 of 500 gives 2.
        f.status = c.pos < L - c.pos ? 2 : 1;
        break;
      }
    }
  }
}

}  // namespace vesk
