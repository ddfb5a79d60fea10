// On-demand overlap lookup: kept and removed overlaps answer first; a pair
// never compared is aligned here and the result remembered in the lists.
#include "vesk.h"

#include <algorithm>

namespace vesk {

namespace {
bool matches(const Overlap *o, int x, int ox, int y, int oy) {
  return o->a == x && o->b == y &&
         ((o->aorient == ox && o->borient == oy) || (o->aorient == 1 - ox && o->borient == 1 - oy));
}

Overlap *lookup(int x, int ox, int y, int oy, int dovetailonly) {
  for (Overlap *o = segment[x].alist; o; o = o->anext)
    if (matches(o, x, ox, y, oy) && (!dovetailonly || o->dovetail)) return o;
  for (Overlap *o = segment[y].alist; o; o = o->anext)
    if (matches(o, y, oy, x, ox) && (!dovetailonly || o->dovetail)) return o;
  return nullptr;
}

bool judged_poor(int x, int ox, int y, int oy) {
  for (Overlap *o = segment[x].removed; o; o = o->anext)
    if (matches(o, x, ox, y, oy) || matches(o, y, oy, x, ox)) return true;
  for (Overlap *o = segment[y].removed; o; o = o->anext)
    if (matches(o, x, ox, y, oy) || matches(o, y, oy, x, ox)) return true;
  return false;
}
}  // namespace

Overlap *AnyLapp(int x, int ox, int y, int oy) {
  if (Overlap *o = lookup(x, ox, y, oy, 0)) return o;
  if (judged_poor(x, ox, y, oy)) return nullptr;
  return FINDLAPP(x, ox, y, oy, 0);
}

Overlap *LAPP(int x, int ox, int y, int oy) {
  if (Overlap *o = lookup(x, ox, y, oy, 1)) return o;
  if (judged_poor(x, ox, y, oy)) return nullptr;
  return FINDLAPP(x, ox, y, oy, 1);
}

void big_pass(const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N) {
  for (int j = 1; j <= N; ++j) {
    CC[j] = 0;
    DD[j] = -q;
    RR[j] = SS[j] = -j;
  }
  int best = 0, bestcode = 0;
  ENDI = ENDJ = 0;
  for (int i = 1; i <= M; ++i) {
    int c = 0, ccode = i;   // cell (i, j-1)
    int s = 0, scode = i - 1;  // cell (i-1, j-1)
    int E = -q, Ecode = i;
    const int ai = A[i] & 127;
    for (int j = 1; j <= N; ++j) {
      int w = std::min(QA[i], QB[j]);
      int g = gapfac * w;
      int t = c - (q + g);
      if (t > E - g) {
        E = t;
        Ecode = ccode;
      } else {
        E -= g;
      }
      t = CC[j] - (q + g);
      if (t > DD[j] - g) {
        DD[j] = t;
        SS[j] = RR[j];
      } else {
        DD[j] -= g;
      }
      int val = s + w * v[ai][B[j] & 127], vcode = scode;
      if (DD[j] > val) {
        val = DD[j];
        vcode = SS[j];
      }
      if (E > val) {
        val = E;
        vcode = Ecode;
      }
      s = CC[j];
      scode = RR[j];
      CC[j] = val;
      RR[j] = vcode;
      c = val;
      ccode = vcode;
      if ((j == N || i == M) && val > best) {
        best = val;
        ENDI = i;
        ENDJ = j;
        bestcode = vcode;
      }
    }
  }
  SCORE = best;
  if (best != 0) {
    if (bestcode >= 0) {
      STARI = bestcode;
      STARJ = 0;
    } else {
      STARI = 0;
      STARJ = -bestcode;
    }
  }
}

Overlap *FINDLAPP(int x, int ox, int y, int oy, int dovetailonly) {
  const char *A = ox ? segment[x].seq : segment[x].rseq;
  const char *B = oy ? segment[y].seq : segment[y].rseq;
  const int32_t *QA = ox ? segment[x].qual : segment[x].rqual;
  const int32_t *QB = oy ? segment[y].qual : segment[y].rqual;
  const int M = segment[x].len, N = segment[y].len;
  if (M <= 0 || N <= 0) return nullptr;
  big_pass(A, B, QA, QB, M, N);
  if (SCORE == 0) return nullptr;
  const int best = SCORE;
  int si = STARI + 1, sj = STARJ + 1, ei = ENDI, ej = ENDJ;
  if (ei < si || ej < sj) return nullptr;
  int flags = overhang_flags(x, ox, si, ei, y, oy, sj, ej);
  bool containment = flags == 12 || flags == 3;
  if (containment && dovetailonly) return nullptr;
  script_reset();
  diff(A + si - 1, B + sj - 1, QA + si - 1, QB + sj - 1, ei - si + 1, ej - sj + 1, q, q);
  STARI = si;
  ENDI = ei;
  STARJ = sj;
  ENDJ = ej;
  if (!IsGood(A, x, ox, B, y, oy, containment ? 1 : 0, script_begin(), script_end())) return nullptr;
  Overlap *o = make_overlap(flags, x, ox, si, ei, y, oy, sj, ej, best);
  Fragment &fa = segment[o->a];
  if (EvaluateOverlap(o)) {
    o->anext = fa.alist;
    fa.alist = o;
    return o;
  }
  o->anext = fa.removed;
  fa.removed = o;
  return nullptr;
}

}  // namespace vesk
