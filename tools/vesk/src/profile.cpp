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

int DiffQual(Assembly &as, int M, int N, int tb, int te, int ro, int co, int f, int g, int h, int o) {
  AlignRows &rw = as.rows;
  const int gapfac = as.opt.gapfac, match = as.opt.match, mismatch = as.opt.mismatch, q = as.scoring.q;
  int32_t *const CC = as.work.CC, *const DD = as.work.DD, *const RR = as.work.RR, *const SS = as.work.SS;
  const int32_t(*const qrepinpro)[6] = rw.qrepinpro;
  const int32_t *const qdelpro = rw.qdelpro;
  const char *const AA = rw.AA;
  const int32_t *const QAA = rw.QAA;
  // gain of read base i (absolute index) on profile column j (absolute index)
  auto gain = [&](int i, int j) {
    int P = qrepinpro[j][base_index(AA[i])];
    return P >= 0 ? match * std::min(QAA[i], P) : mismatch * std::min(QAA[i], -P);
  };
  auto hweight = [&](int i, int j) { return std::min(QAA[i], qrepinpro[j][5]); };
  auto vweight = [&](int i, int j) { return std::min(QAA[i], qdelpro[j]); };
  if (M > as.work.maxlen || N > as.work.maxlen) fatal("DiffQual: maxlen is not large enough");
  if (N <= 0) {
    if (M > 0) QDEL(rw, M);
    return (f && h) ? -1 : 0;
  }
  if (M <= 0) {
    QINS(rw, N);
    return (g && o) ? -1 : 0;
  }
  const DiffBand &B = rw.diffband;
  // Whether cell (I, J) of the whole problem (read position I, column J) may
  // lie on a path.
  auto allowed = [&B](int I, int J) {
    if (!B.on) return true;
    const int d = J - I;
    return (d >= B.lo && d <= B.hi) || (I == 0 && B.row0) || (I == B.M && B.rowM) || (J == B.N && B.colN);
  };
  // diagonals j - i of the band in this call's coordinates
  const int Lo = B.on ? B.lo + ro - co : -M - 1;
  const int Hi = B.on ? B.hi + ro - co : N + 1;
  auto first_col = [&](int i) { return std::max(0, i + Lo); };
  auto last_col = [&](int i) { return std::min(N, i + Hi); };
  // the last column of the whole problem, open at every row
  const bool colN = B.on && B.colN && co + N == B.N;
  if (M == 1) {
    const int a = ro + 1;  // the base; ro is the base before it
    // r0: last column reached along row 0 from column 0; r1: first column
    // from which row 1 runs to column N
    int r0 = N, r1 = 0;
    if (B.on) {
      r0 = -1;
      while (r0 < N && allowed(ro, co + r0 + 1)) ++r0;
      r1 = N + 1;
      while (r1 > 0 && allowed(ro + 1, co + r1 - 1)) --r1;
    }
    int64_t W1 = 0, W0 = 0;
    for (int j = 1; j <= N; ++j) {
      W1 += hweight(a, co + j);
      W0 += hweight(ro, co + j);
    }
    const int64_t none = INT64_MIN / 4;
    // 1: before all columns
    int64_t best = none;
    int choice = -1;
    if (r1 == 0) {
      best = 0;
      if (o && W1 != 0) best -= q + gapfac * W1;
      if (f) best -= tb + gapfac * vweight(a, co);
      choice = 0;
    }
    int64_t pre0 = 0, post1 = W1;
    for (int c = 1; c <= N; ++c) {
      post1 -= hweight(a, co + c);
      int64_t s = gain(a, co + c);
      if (o && post1 != 0) s -= q + gapfac * post1;
      if (g && pre0 != 0) s -= q + gapfac * pre0;
      if (s > best && c - 1 <= r0 && c >= r1) {
        best = s;
        choice = c;
      }
      pre0 += hweight(ro, co + c);
    }
    if (r0 == N) {
      int64_t s3 = 0;
      if (g && W0 != 0) s3 -= q + gapfac * W0;
      if (h) s3 -= te + gapfac * vweight(a, co + N);
      if (s3 > best) {
        best = s3;
        choice = N + 1;
      }
    }
    if (choice == 0) {
      QDEL(rw, 1);
      QINS(rw, N);
    } else if (choice == N + 1 || choice < 0) {
      QINS(rw, N);
      QDEL(rw, 1);
    } else {
      if (choice > 1) QINS(rw, choice - 1);
      QREP(rw);
      if (choice < N) QINS(rw, N - choice);
    }
    return static_cast<int>(best);
  }
  const int n = M / 2;
  // forward: rows ro+0 .. ro+n over columns 0..N
  {
    CC[0] = 0;
    int64_t run = 0;
    bool open = false;
    // row 0 is reached along itself from column 0
    const int jh0 = (B.on && !(ro == 0 && B.row0)) ? last_col(0) : N;
    for (int j = 1; j <= N; ++j) {
      if (j > jh0) {
        CC[j] = NEG;
      } else if (g) {
        int w = hweight(ro, co + j);
        if (w > 0) {
          run += gapfac * w;
          open = true;
        }
        CC[j] = open ? static_cast<int>(-(q + run)) : 0;
      } else {
        CC[j] = 0;
      }
      DD[j] = CC[j] - q;
    }
    int t = -tb;
    for (int i = 1; i <= n; ++i) {
      const int ai = ro + i;
      const int u = QAA[ai], b = base_index(AA[ai]);
      const int ja = first_col(i), jb = last_col(i);
      int s = CC[0];
      int c;
      if (f) {
        t -= gapfac * std::min(u, qdelpro[co]);
        c = t;
      } else {
        c = 0;
      }
      if (ja > 0) c = NEG;
      CC[0] = c;
      int e = c - q;
      int j0 = 1;
      if (ja > 1) {
        s = CC[ja - 1];
        c = e = NEG;
        j0 = ja;
      }
      const int32_t(*P)[6] = qrepinpro + co;
      const int32_t *Dv = qdelpro + co;
      auto cell = [&](int j) {
        const int32_t *pj = P[j];
        const int wh = std::min(u, pj[5]);
        const int hleft = c;
        if (wh > 0) {
          const int gh = gapfac * wh;
          if (hleft - q - gh > e - gh) e = hleft - q - gh;
          else e = e - gh;
        }
        const int gv = gapfac * std::min(u, Dv[j]);
        int d = DD[j] - gv;
        if (CC[j] - q - gv > d) d = CC[j] - q - gv;
        const int pv = pj[b];
        c = s + (pv >= 0 ? match * std::min(u, pv) : mismatch * std::min(u, -pv));
        if (d > c) c = d;
        if (e > c) c = e;
        if (wh == 0 && hleft > c) c = hleft;
        s = CC[j];
        CC[j] = c;
        DD[j] = d;
      };
      for (int j = j0; j <= jb; ++j) cell(j);
      if (jb < N || ja > N) {  // column N lies outside the band in this row
        if (colN) {
          // (i - 1, N - 1) holds its value when row i - 1 had it in its band
          const bool diag = i == 1 ? jh0 == N : first_col(i - 1) <= N - 1 && N - 1 <= last_col(i - 1);
          if (ja > N - 1 || jb < N - 1) {
            s = diag ? CC[N - 1] : NEG;
            c = e = NEG;
          } else if (!diag) {
            s = NEG;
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
  // backward: rows ro+M down to ro+n
  {
    RR[N] = 0;
    int64_t run = 0;
    bool open = false;
    // row M is reached along itself from column N
    int jaM = 0;
    if (B.on && !(ro + M == B.M && B.rowM)) jaM = N <= M + Hi ? first_col(M) : N;
    for (int j = N - 1; j >= 0; --j) {
      if (j < jaM) {
        RR[j] = NEG;
      } else if (o) {
        int w = hweight(ro + M, co + j + 1);
        if (w > 0) {
          run += gapfac * w;
          open = true;
        }
        RR[j] = open ? static_cast<int>(-(q + run)) : 0;
      } else {
        RR[j] = 0;
      }
      SS[j] = RR[j] - q;
    }
    int t = -te;
    for (int i = M - 1; i >= n; --i) {
      const int ai = ro + i;  // base i; the next base is ai + 1
      const int u = QAA[ai], u1 = QAA[ai + 1], b1 = base_index(AA[ai + 1]);
      const int ja = first_col(i), jb = last_col(i);
      int s = RR[N];
      int c;
      if (h) {
        t -= gapfac * std::min(u1, qdelpro[co + N]);
        c = t;
      } else {
        c = 0;
      }
      if ((jb < N || ja > N) && !colN) c = NEG;
      RR[N] = c;
      int e = c - q;
      int j0 = N - 1;
      if (jb < N - 1) {
        s = RR[jb + 1];
        c = e = NEG;
        j0 = jb;
      }
      const int32_t(*P)[6] = qrepinpro + co;
      const int32_t *Dv = qdelpro + co;
      for (int j = j0; j >= ja; --j) {
        const int32_t *pn = P[j + 1];
        const int wh = std::min(u, pn[5]);
        const int hright = c;
        if (wh > 0) {
          const int gh = gapfac * wh;
          if (hright - q - gh > e - gh) e = hright - q - gh;
          else e = e - gh;
        }
        const int gv = gapfac * std::min(u1, Dv[j]);
        int d = SS[j] - gv;
        if (RR[j] - q - gv > d) d = RR[j] - q - gv;
        const int pv = pn[b1];
        c = s + (pv >= 0 ? match * std::min(u1, pv) : mismatch * std::min(u1, -pv));
        if (d > c) c = d;
        if (e > c) c = e;
        if (wh == 0 && hright > c) c = hright;
        s = RR[j];
        RR[j] = c;
        SS[j] = d;
      }
      // the next row up reads this row's cells from its own first column on
      if (ja > 0) RR[std::min(ja, N) - 1] = SS[std::min(ja, N) - 1] = NEG;
    }
    SS[N] = RR[N];
  }
  // the middle column, among the cells of row n that may lie on a path
  const int ma = first_col(n), mb = last_col(n);
  const bool mN = colN && (mb < N || ma > N);
  int best = NEG, m = -1, type = 1;
  auto consider1 = [&](int j) {
    int c = CC[j] + RR[j];
    if (m < 0 || c > best || (c == best && CC[j] != DD[j] && RR[j] == SS[j])) {
      best = c;
      m = j;
    }
  };
  for (int j = ma; j <= mb; ++j) consider1(j);
  if (mN) consider1(N);
  auto consider2 = [&](int j) {
    int cst = q;
    if (j == N && !h) cst = 0;
    if (j == 0 && !f) cst = 0;
    int c = DD[j] + SS[j] + cst;
    if (c > best) {
      best = c;
      m = j;
      type = 2;
    }
  };
  if (mN) consider2(N);
  for (int j = mb; j >= ma; --j) consider2(j);
  const int h1 = m == N ? h : 1, f2 = m == 0 ? f : 1;
  if (type == 1) {
    DiffQual(as, n, m, tb, q, ro, co, f, g, h1, 1);
    DiffQual(as, M - n, N - m, q, te, ro + n, co + m, f2, 1, h, o);
  } else {
    DiffQual(as, n - 1, m, tb, 0, ro, co, f, g, h1, 1);
    QDEL(rw, 2);
    DiffQual(as, M - n - 1, N - m, 0, te, ro + n + 1, co + m, f2, 1, h, o);
  }
  return best;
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
