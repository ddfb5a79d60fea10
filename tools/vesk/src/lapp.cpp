// On-demand overlap lookup: kept and removed overlaps answer first; a pair
// never compared is aligned here and the result remembered in the lists.
#include "lapp.h"

#include "overlap.h"

#include <algorithm>

namespace vesk {

namespace {
// The order of the two reads is fixed, but both readings of the strand count: an overlap stored
// with orientations 1 and 0 also answers 0 and 1, the same pair seen from the other strand.
bool matches(const Overlap *o, int x, int ox, int y, int oy) {
  return o->a == x && o->b == y &&
         ((o->aorient == ox && o->borient == oy) || (o->aorient == 1 - ox && o->borient == 1 - oy));
}

// An overlap hangs in the list of its own read a, so the pair is sought as (x, y) under x and as
// (y, x) under y. The result may therefore have y as its read a.
Overlap *lookup(const Assembly &a, int x, int ox, int y, int oy, int dovetailonly) {
  const Fragment *const segment = a.reads.segment;
  for (Overlap *o = segment[x].alist; o; o = o->anext)
    if (matches(o, x, ox, y, oy) && (!dovetailonly || o->dovetail)) return o;
  for (Overlap *o = segment[y].alist; o; o = o->anext)
    if (matches(o, y, oy, x, ox) && (!dovetailonly || o->dovetail)) return o;
  return nullptr;
}

bool judged_poor(const Assembly &a, int x, int ox, int y, int oy) {
  const Fragment *const segment = a.reads.segment;
  for (Overlap *o = segment[x].removed; o; o = o->anext)
    if (matches(o, x, ox, y, oy) || matches(o, y, oy, x, ox)) return true;
  for (Overlap *o = segment[y].removed; o; o = o->anext)
    if (matches(o, x, ox, y, oy) || matches(o, y, oy, x, ox)) return true;
  return false;
}
}  // namespace

Overlap *AnyLapp(Assembly &a, int x, int ox, int y, int oy) {
  if (Overlap *o = lookup(a, x, ox, y, oy, 0)) return o;
  if (judged_poor(a, x, ox, y, oy)) return nullptr;
  return FINDLAPP(a, x, ox, y, oy, 0);
}

Overlap *LAPP(Assembly &a, int x, int ox, int y, int oy) {
  // A kept containment is passed over here and is not in the removed lists either, so such a pair
  // is aligned again.
  if (Overlap *o = lookup(a, x, ox, y, oy, 1)) return o;
  if (judged_poor(a, x, ox, y, oy)) return nullptr;
  return FINDLAPP(a, x, ox, y, oy, 1);
}

void big_pass(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N) {
  const int gapfac = a.opt.gapfac, q = a.scoring.q;
  int(*const v)[128] = a.scoring.v;
  int32_t *const CC = a.work.CC, *const DD = a.work.DD, *const RR = a.work.RR, *const SS = a.work.SS;
  int &SCORE = a.hit.SCORE, &STARI = a.hit.STARI, &STARJ = a.hit.STARJ, &ENDI = a.hit.ENDI, &ENDJ = a.hit.ENDJ;
  for (int j = 1; j <= N; ++j) {
    CC[j] = 0;
    DD[j] = -q;
    // Start codes: -j means the path began on the top border after j bases of B, a code of 0 or
    // more that it began on the left border after that many bases of A.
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
      // The lower of the two qualities weighs both the match score and the gap extension; the
      // opening cost q is not weighed.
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
      // The value of the row above must be saved before it is overwritten; it is the diagonal
      // neighbour of the next column.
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
  // With a score of 0 the start fields keep their old values, so the caller must test SCORE before
  // reading them.
  SCORE = best;
  if (best != 0) {
    // A code of 4 gives STARI 4 and STARJ 0, so the first aligned bases are A[5] and B[1]; a code
    // of -3 gives A[1] and B[4].
    if (bestcode >= 0) {
      STARI = bestcode;
      STARJ = 0;
    } else {
      STARI = 0;
      STARJ = -bestcode;
    }
  }
}

Overlap *FINDLAPP(Assembly &a, int x, int ox, int y, int oy, int dovetailonly) {
  const Fragment *const segment = a.reads.segment;
  AlignHit &h = a.hit;
  const int q = a.scoring.q;
  const char *A = ox ? segment[x].seq : segment[x].rseq;
  const char *B = oy ? segment[y].seq : segment[y].rseq;
  const int32_t *QA = ox ? segment[x].qual : segment[x].rqual;
  const int32_t *QB = oy ? segment[y].qual : segment[y].rqual;
  const int M = segment[x].len, N = segment[y].len;
  if (M <= 0 || N <= 0) return nullptr;
  big_pass(a, A, B, QA, QB, M, N);
  if (h.SCORE == 0) return nullptr;
  const int best = h.SCORE;
  int si = h.STARI + 1, sj = h.STARJ + 1, ei = h.ENDI, ej = h.ENDJ;
  if (ei < si || ej < sj) return nullptr;
  int flags = overhang_flags(a, x, ox, si, ei, y, oy, sj, ej);
  bool containment = flags == 12 || flags == 3;
  if (containment && dovetailonly) return nullptr;
  script_reset(a);
  // The pointers are moved so that index 1 is the first aligned base: with si = 5, A + 4 has A[5]
  // at index 1.
  diff(a, A + si - 1, B + sj - 1, QA + si - 1, QB + sj - 1, ei - si + 1, ej - sj + 1, q, q);
  h.STARI = si;
  h.ENDI = ei;
  h.STARJ = sj;
  h.ENDJ = ej;
  // A failure here leaves no record, so a later query for the pair aligns it again.
  if (!IsGood(a, A, x, ox, B, y, oy, containment ? 1 : 0, script_begin(a), script_end(a))) return nullptr;
  Overlap *o = make_overlap(a, flags, x, ox, si, ei, y, oy, sj, ej, best);
  Fragment &fa = a.reads.segment[o->a];
  // Either list takes the overlap at its head. A rejected one is kept too, so that judged_poor can
  // answer the next query without an alignment.
  if (EvaluateOverlap(a, o)) {
    o->anext = fa.alist;
    fa.alist = o;
    return o;
  }
  o->anext = fa.removed;
  fa.removed = o;
  return nullptr;
}

}  // namespace vesk
