// Alignment of a read, weighted by its qualities, against the profile of the
// alignment window (linear space, divide and conquer), and the merge of the
// read into the alignment rows.
#include "profile.h"

#include "common.h"

#include <algorithm>

namespace vesk {

namespace {
const int NEG = -100000000;

inline void QDEL(AlignRows &r, int k) {
  if (r.qlast < 0) r.qlast = r.qapp[-1] -= k;
  else r.qlast = *r.qapp++ = -k;
}
inline void QINS(AlignRows &r, int k) {
  if (r.qlast > 0) r.qlast = r.qapp[-1] += k;
  else r.qlast = *r.qapp++ = k;
}
inline void QREP(AlignRows &r) { r.qlast = *r.qapp++ = 0; }

inline int base_index(char c) { return std::min(code_of(c), 4); }
}  // namespace

void diffqual_reset(Assembly &a) {
  a.rows.qapp = a.work.S;
  a.rows.qlast = 0;
}
int32_t *diffqual_script_end(const Assembly &a) { return a.rows.qapp; }
void diffqual_emit(Assembly &a, int op) {
  if (op == 0) QREP(a.rows);
  else if (op < 0) QDEL(a.rows, -op);
  else QINS(a.rows, op);
}

namespace {

// One call of DiffQual: read bases ro+1..ro+M against profile columns
// co+1..co+N (indexes into the whole read row and profile), its end-gap
// flags and opening costs, the settings and tables it scores with, and the
// band in this call's coordinates.
struct ProfileCall {
  int M, N, tb, te, ro, co, f, g, h, o;
  int gapfac, match, mismatch, q;
  const int32_t (*P)[6];  // qrepinpro
  const int32_t *D;       // qdelpro
  const char *AA;
  const int32_t *QAA;
  const DiffBand *B;
  int Lo, Hi;  // the band's diagonals j - i
  bool colN;   // the whole problem's last column lies here, open at every row
};

ProfileCall profile_call(const Assembly &as, int M, int N, int tb, int te, int ro, int co, int f, int g, int h,
                         int o) {
  const AlignRows &rw = as.rows;
  const DiffBand &B = rw.diffband;
  ProfileCall c{M, N, tb, te, ro, co, f, g, h, o, as.opt.gapfac, as.opt.match, as.opt.mismatch, as.scoring.q,
                rw.qrepinpro, rw.qdelpro, rw.AA, rw.QAA, &B, 0, 0, false};
  c.Lo = B.on ? B.lo + ro - co : -M - 1;
  c.Hi = B.on ? B.hi + ro - co : N + 1;
  c.colN = B.on && B.colN && co + N == B.N;
  return c;
}

// Gain of read base i on profile column j (both absolute).
int base_gain(const ProfileCall &c, int i, int j) {
  const int P = c.P[j][base_index(c.AA[i])];
  return P >= 0 ? c.match * std::min(c.QAA[i], P) : c.mismatch * std::min(c.QAA[i], -P);
}
// Weight of column j against a gap after read base i.
int column_gap_weight(const ProfileCall &c, int i, int j) { return std::min(c.QAA[i], c.P[j][5]); }
// Weight of read base i inserted after column j.
int base_gap_weight(const ProfileCall &c, int i, int j) { return std::min(c.QAA[i], c.D[j]); }

// Whether cell (I, J) of the whole problem (read position I, column J) may
// lie on a path.
bool in_band(const DiffBand &B, int I, int J) {
  if (!B.on) return true;
  const int d = J - I;
  return (d >= B.lo && d <= B.hi) || (I == 0 && B.row0) || (I == B.M && B.rowM) || (J == B.N && B.colN);
}
int first_col(const ProfileCall &c, int i) { return std::max(0, i + c.Lo); }
int last_col(const ProfileCall &c, int i) { return std::min(c.N, i + c.Hi); }

// The one base: its best place (0 before all columns, c on column c, N + 1
// after all columns, -1 when the band leaves it none) and that score.
struct BasePlace {
  int64_t score;
  int choice;
};

BasePlace best_place_of_one_base(const ProfileCall &c) {
  const int N = c.N, ro = c.ro, co = c.co, q = c.q, gapfac = c.gapfac;
  const int a = ro + 1;  // the base; ro is the base before it
  // r0: last column reached along row 0 from column 0; r1: first column
  // from which row 1 runs to column N
  int r0 = N, r1 = 0;
  if (c.B->on) {
    r0 = -1;
    while (r0 < N && in_band(*c.B, ro, co + r0 + 1)) ++r0;
    r1 = N + 1;
    while (r1 > 0 && in_band(*c.B, ro + 1, co + r1 - 1)) --r1;
  }
  int64_t W1 = 0, W0 = 0;
  for (int j = 1; j <= N; ++j) {
    W1 += column_gap_weight(c, a, co + j);
    W0 += column_gap_weight(c, ro, co + j);
  }
  BasePlace best{INT64_MIN / 4, -1};
  if (r1 == 0) {  // before all columns
    best = {0, 0};
    if (c.o && W1 != 0) best.score -= q + gapfac * W1;
    if (c.f) best.score -= c.tb + gapfac * base_gap_weight(c, a, co);
  }
  int64_t pre0 = 0, post1 = W1;
  for (int col = 1; col <= N; ++col) {
    post1 -= column_gap_weight(c, a, co + col);
    int64_t s = base_gain(c, a, co + col);
    if (c.o && post1 != 0) s -= q + gapfac * post1;
    if (c.g && pre0 != 0) s -= q + gapfac * pre0;
    if (s > best.score && col - 1 <= r0 && col >= r1) best = {s, col};
    pre0 += column_gap_weight(c, ro, co + col);
  }
  if (r0 == N) {  // after all columns
    int64_t s3 = 0;
    if (c.g && W0 != 0) s3 -= q + gapfac * W0;
    if (c.h) s3 -= c.te + gapfac * base_gap_weight(c, a, co + N);
    if (s3 > best.score) best = {s3, N + 1};
  }
  return best;
}

int place_one_base(AlignRows &rw, const ProfileCall &c) {
  const int N = c.N;
  const BasePlace best = best_place_of_one_base(c);
  if (best.choice == 0) {
    QDEL(rw, 1);
    QINS(rw, N);
  } else if (best.choice == N + 1 || best.choice < 0) {
    QINS(rw, N);
    QDEL(rw, 1);
  } else {
    if (best.choice > 1) QINS(rw, best.choice - 1);
    QREP(rw);
    if (best.choice < N) QINS(rw, N - best.choice);
  }
  return static_cast<int>(best.score);
}

// A border row reached along itself: free until a column of weight above 0
// opens a gap run.
int border_gap(const ProfileCall &c, int w, int64_t &run, bool &open) {
  if (w > 0) {
    run += c.gapfac * w;
    open = true;
  }
  return open ? static_cast<int>(-(c.q + run)) : 0;
}

// The values a pass carries along a row: the diagonal predecessor, the last
// cell and the best path into it ending with a gap in the read.
struct RowRun {
  int s, c, e;
};

// One cell of a pass. wh weighs the column against a gap in the read, gv is
// the cost of one inserted base, pv the profile entry of the base and u its
// quality; V and VD hold the column's value and vertical value from the
// previous row and receive this row's.
void profile_cell(const ProfileCall &pc, RowRun &r, int wh, int gv, int pv, int u, int32_t &V, int32_t &VD) {
  const int q = pc.q;
  const int along = r.c;
  if (wh > 0) {
    const int gh = pc.gapfac * wh;
    if (along - q - gh > r.e - gh) r.e = along - q - gh;
    else r.e = r.e - gh;
  }
  int d = VD - gv;
  if (V - q - gv > d) d = V - q - gv;
  r.c = r.s + (pv >= 0 ? pc.match * std::min(u, pv) : pc.mismatch * std::min(u, -pv));
  if (d > r.c) r.c = d;
  if (r.e > r.c) r.c = r.e;
  if (wh == 0 && along > r.c) r.c = along;
  r.s = V;
  V = r.c;
  VD = d;
}

// Forward values of row n: CC[j] the best score of a path from (0, 0) to
// (n, j), DD[j] that of such a path ending with a vertical step.
void forward_to_row(const ProfileCall &pc, int n, int32_t *CC, int32_t *DD) {
  const DiffBand &B = *pc.B;
  const int N = pc.N, ro = pc.ro, co = pc.co, q = pc.q;
  CC[0] = 0;
  int64_t run = 0;
  bool open = false;
  // row 0 is reached along itself from column 0
  const int jh0 = (B.on && !(ro == 0 && B.row0)) ? last_col(pc, 0) : N;
  for (int j = 1; j <= N; ++j) {
    if (j > jh0) CC[j] = NEG;
    else if (pc.g) CC[j] = border_gap(pc, column_gap_weight(pc, ro, co + j), run, open);
    else CC[j] = 0;
    DD[j] = CC[j] - q;
  }
  const int32_t(*P)[6] = pc.P + co;
  const int32_t *Dv = pc.D + co;
  int t = -pc.tb;
  for (int i = 1; i <= n; ++i) {
    const int ai = ro + i;
    const int u = pc.QAA[ai], b = base_index(pc.AA[ai]);
    const int ja = first_col(pc, i), jb = last_col(pc, i);
    RowRun r;
    r.s = CC[0];
    if (pc.f) {
      t -= pc.gapfac * std::min(u, pc.D[co]);
      r.c = t;
    } else {
      r.c = 0;
    }
    if (ja > 0) r.c = NEG;
    CC[0] = r.c;
    r.e = r.c - q;
    int j0 = 1;
    if (ja > 1) {
      r.s = CC[ja - 1];
      r.c = r.e = NEG;
      j0 = ja;
    }
    auto cell = [&](int j) {
      profile_cell(pc, r, std::min(u, P[j][5]), pc.gapfac * std::min(u, Dv[j]), P[j][b], u, CC[j], DD[j]);
    };
    for (int j = j0; j <= jb; ++j) cell(j);
    if (jb < N || ja > N) {  // column N lies outside the band in this row
      if (pc.colN) {
        // (i - 1, N - 1) holds its value when row i - 1 had it in its band
        const bool diag = i == 1 ? jh0 == N : first_col(pc, i - 1) <= N - 1 && N - 1 <= last_col(pc, i - 1);
        if (ja > N - 1 || jb < N - 1) {
          r.s = diag ? CC[N - 1] : NEG;
          r.c = r.e = NEG;
        } else if (!diag) {
          r.s = NEG;
        }
        cell(N);
      } else {
        CC[N] = DD[N] = NEG;
      }
    }
    if (jb + 1 < N) CC[jb + 1] = DD[jb + 1] = NEG;
  }
  DD[0] = CC[0];
}

// Backward values of row n: RR[j] the best score of a path from (n, j) to
// (M, N), SS[j] that of such a path starting with a vertical step.
void backward_to_row(const ProfileCall &pc, int n, int32_t *RR, int32_t *SS) {
  const DiffBand &B = *pc.B;
  const int M = pc.M, N = pc.N, ro = pc.ro, co = pc.co, q = pc.q;
  RR[N] = 0;
  int64_t run = 0;
  bool open = false;
  // row M is reached along itself from column N
  int jaM = 0;
  if (B.on && !(ro + M == B.M && B.rowM)) jaM = N <= M + pc.Hi ? first_col(pc, M) : N;
  for (int j = N - 1; j >= 0; --j) {
    if (j < jaM) RR[j] = NEG;
    else if (pc.o) RR[j] = border_gap(pc, column_gap_weight(pc, ro + M, co + j + 1), run, open);
    else RR[j] = 0;
    SS[j] = RR[j] - q;
  }
  const int32_t(*P)[6] = pc.P + co;
  const int32_t *Dv = pc.D + co;
  int t = -pc.te;
  for (int i = M - 1; i >= n; --i) {
    const int ai = ro + i;  // base i; the next base is ai + 1
    const int u = pc.QAA[ai], u1 = pc.QAA[ai + 1], b1 = base_index(pc.AA[ai + 1]);
    const int ja = first_col(pc, i), jb = last_col(pc, i);
    RowRun r;
    r.s = RR[N];
    if (pc.h) {
      t -= pc.gapfac * std::min(u1, pc.D[co + N]);
      r.c = t;
    } else {
      r.c = 0;
    }
    if ((jb < N || ja > N) && !pc.colN) r.c = NEG;
    RR[N] = r.c;
    r.e = r.c - q;
    int j0 = N - 1;
    if (jb < N - 1) {
      r.s = RR[jb + 1];
      r.c = r.e = NEG;
      j0 = jb;
    }
    for (int j = j0; j >= ja; --j)
      profile_cell(pc, r, std::min(u, P[j + 1][5]), pc.gapfac * std::min(u1, Dv[j]), P[j + 1][b1], u1, RR[j], SS[j]);
    // the next row up reads this row's cells from its own first column on
    if (ja > 0) RR[std::min(ja, N) - 1] = SS[std::min(ja, N) - 1] = NEG;
  }
  SS[N] = RR[N];
}

// Where the path crosses row n: column m, through a cell (type 1) or with
// bases n and n + 1 both inserted at m (type 2); best is the path's score.
struct MiddleCut {
  int best, m, type;
};

MiddleCut middle_column(const ProfileCall &pc, int n, const WorkArrays &w) {
  const int32_t *const CC = w.CC, *const DD = w.DD, *const RR = w.RR, *const SS = w.SS;
  const int N = pc.N;
  // among the cells of row n that may lie on a path
  const int ma = first_col(pc, n), mb = last_col(pc, n);
  const bool mN = pc.colN && (mb < N || ma > N);
  MiddleCut cut{NEG, -1, 1};
  auto through_cell = [&](int j) {
    const int c = CC[j] + RR[j];
    if (cut.m < 0 || c > cut.best || (c == cut.best && CC[j] != DD[j] && RR[j] == SS[j])) cut = {c, j, cut.type};
  };
  for (int j = ma; j <= mb; ++j) through_cell(j);
  if (mN) through_cell(N);
  auto two_inserted = [&](int j) {
    int cst = pc.q;
    if (j == N && !pc.h) cst = 0;
    if (j == 0 && !pc.f) cst = 0;
    const int c = DD[j] + SS[j] + cst;
    if (c > cut.best) cut = {c, j, 2};
  };
  if (mN) two_inserted(N);
  for (int j = mb; j >= ma; --j) two_inserted(j);
  return cut;
}

}  // namespace

int DiffQual(Assembly &as, int M, int N, int tb, int te, int ro, int co, int f, int g, int h, int o) {
  AlignRows &rw = as.rows;
  if (M > as.work.maxlen || N > as.work.maxlen) fatal("DiffQual: maxlen is not large enough");
  if (N <= 0) {
    if (M > 0) QDEL(rw, M);
    return (f && h) ? -1 : 0;
  }
  if (M <= 0) {
    QINS(rw, N);
    return (g && o) ? -1 : 0;
  }
  const ProfileCall pc = profile_call(as, M, N, tb, te, ro, co, f, g, h, o);
  if (M == 1) return place_one_base(rw, pc);
  const int n = M / 2;
  forward_to_row(pc, n, as.work.CC, as.work.DD);
  backward_to_row(pc, n, as.work.RR, as.work.SS);
  const MiddleCut cut = middle_column(pc, n, as.work);
  const int m = cut.m, q = pc.q;
  const int h1 = m == N ? h : 1, f2 = m == 0 ? f : 1;
  if (cut.type == 1) {
    DiffQual(as, n, m, tb, q, ro, co, f, g, h1, 1);
    DiffQual(as, M - n, N - m, q, te, ro + n, co + m, f2, 1, h, o);
  } else {
    DiffQual(as, n - 1, m, tb, 0, ro, co, f, g, h1, 1);
    QDEL(rw, 2);
    DiffQual(as, M - n - 1, N - m, 0, te, ro + n + 1, co + m, f2, 1, h, o);
  }
  return cut.best;
}

void MergeQual(Assembly &as, int M, int N, int k, int front, int *L) {
  char **const algbuf1 = as.rows.algbuf1, **const algbuf2 = as.rows.algbuf2;
  int32_t **const qualbuf1 = as.rows.qualbuf1, **const qualbuf2 = as.rows.qualbuf2;
  const char *const AA = as.rows.AA;
  const int32_t *const QAA = as.rows.QAA;
  char *row0 = algbuf1[0];
  int32_t *q0 = qualbuf1[0];
  for (int c = 0; c <= front; ++c) {
    row0[c] = ' ';
    q0[c] = QAA[0];
  }
  int i = front + 1, a = 0, p = 0;
  const int32_t *op = as.work.S, *stop = diffqual_script_end(as);
  int left = 0;  // remaining count of the current gap step
  int32_t cur = 0;
  auto other_rows = [&](bool gap) {
    for (int r = 1; r < k; ++r) {
      const char *w = algbuf2[r];
      const int32_t *wq = qualbuf2[r];
      if (!gap) {
        algbuf1[r][i] = w[p];
        qualbuf1[r][i] = wq[p];
      } else {
        bool blank = w[p] == ' ' || (p + 1 <= N + 1 && w[p + 1] == ' ');
        algbuf1[r][i] = blank ? ' ' : '-';
        qualbuf1[r][i] = wq[p];
      }
    }
  };
  while (a < M || p < N) {
    if (left == 0) {
      if (op >= stop) break;
      cur = *op++;
      left = cur == 0 ? 1 : (cur > 0 ? cur : -cur);
    }
    if (cur == 0) {
      ++a;
      ++p;
      row0[i] = AA[a];
      q0[i] = QAA[a];
      other_rows(false);
    } else if (cur > 0) {
      ++p;
      row0[i] = (a == 0 || a >= M) ? ' ' : '-';
      q0[i] = QAA[a];
      other_rows(false);
    } else {
      ++a;
      row0[i] = AA[a];
      q0[i] = QAA[a];
      other_rows(true);
    }
    --left;
    ++i;
    if (i > as.work.maxlen) fatal("MergeQual: maxlen is not large enough");
  }
  *L = i - 1;
  for (int r = 0; r < k; ++r) {
    algbuf1[r][*L + 1] = ' ';
    qualbuf1[r][*L + 1] = qualbuf1[r][*L];
  }
}

}  // namespace vesk
