// Candidate-pair filter of the clipping stage: all reads are indexed once as a
// database of base codes with an 8-mer index; per query, word hits are
// extended over 4-base blocks, chained per target read and evaluated.
// Everything allocated by SetUpFilter is released by FreeSpace except
// fpoint/tpoint and the candidate diagonal ranges (lowdiag/updiag).
#include "vesk.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vesk {

int64_t filter_pairs_total = 0;

namespace {

struct EstSpan {
  int32_t start, end;
};

struct SegPair {
  int32_t dbstart, dbend, qstart, qend;
  int32_t open, score, chainscore, pred, chain, startkey, endkey, diag, phase, target;
  int32_t qblock, dbblock, frame;
  int32_t nmatch, nsim;
};

struct ChainTuple {
  int32_t chain, lastpair, score, endkey;
};

const int nncode = 4;
const int dnals2 = 25, dnals3 = 125, dnals4 = 625;
const int tsize = 625 * 625;
const int wordsize = 11, diff8 = wordsize - 8, distance = 50, antidis = 300, aaover = -40;
const int qgaplen = 1000, lgaplen = 1000, qpay = 5009, lpay = 5009, inits = 16;
const int simcutoff = 85, idncutoff = 83;
int fcutoff, icutoff;

int aalen = 0, numest = 0;
int64_t dnalen = 0;
int16_t *DN = nullptr;
EstSpan *est = nullptr;
int16_t *frames[4] = {nullptr, nullptr, nullptr, nullptr};
int64_t framelen = 0;
// The 8-mer index: for each 8-mer code, its database positions from the
// highest down, stored together; each entry also holds the three codes on
// each side of the word (3 bits each), so the seed test needs no access to
// the database itself.
struct IndexEntry {
  int32_t pos;
  int32_t flank;
};
int64_t *table = nullptr;  // tsize + 1 bucket starts
int32_t *diagonal = nullptr;
IndexEntry *list = nullptr;
int32_t (*w)[626] = nullptr;
int aicode[128];

SegPair *segpair = nullptr;
int32_t *segstd = nullptr;
ChainTuple *tuplist = nullptr;
int64_t segsize = 0;
int cseglen = 0, tupsize = 0;

std::vector<int32_t> PN;
std::vector<int32_t> cfm1;
std::vector<int32_t> qquals;
int psize = 0, nblocks = 0;
int64_t poscut = 0;

void ComputeAiDi() {
  for (int i = 0; i < 128; ++i) aicode[i] = nncode;
  aicode['A'] = aicode['a'] = 0;
  aicode['C'] = aicode['c'] = 1;
  aicode['G'] = aicode['g'] = 2;
  aicode['T'] = aicode['t'] = 3;
}

void ComputeDa() {
  w = static_cast<int32_t(*)[626]>(ckalloc(static_cast<int64_t>(sizeof(int32_t)) * 626 * 626));
  for (int x = 0; x < 626; ++x) {
    for (int y = 0; y < 626; ++y) {
      if (x == 625 || y == 625) {
        w[x][y] = -10000;
        continue;
      }
      int s = 0, a = x, b = y;
      for (int k = 0; k < 4; ++k) {
        int ca = a % 5, cb = b % 5;
        s += (ca == cb && ca != nncode) ? 2 : -5;
        a /= 5;
        b /= 5;
      }
      w[x][y] = s;
    }
  }
}

inline int16_t *frame_of(int64_t s) { return frames[s % 4]; }
inline int64_t block_index(int64_t s) { return (s - 1) / 4 + 1; }

void DoubleSegSpace() {
  int64_t ns = segsize * 2;
  SegPair *np = ckalloc_n<SegPair>(ns + 1);
  std::copy(segpair, segpair + segsize + 1, np);
  std::free(segpair);
  segpair = np;
  std::free(segstd);
  std::free(tuplist);
  segstd = ckalloc_n<int32_t>(ns + 1);
  tuplist = ckalloc_n<ChainTuple>(ns + 1);
  segsize = ns;
}

int find_target(int64_t dbpos) {
  int lo = 0, hi = numest - 1;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (est[mid].end < dbpos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void Compare() {
  for (int k = 2; k <= nblocks; ++k) {
    int p = 4 * k - 7;
    int code8 = 625 * cfm1[k - 1] + cfm1[k];
    if (code8 >= tsize) continue;
    int count = 0;
    for (int64_t at = table[code8]; at < table[code8 + 1] && count < wordcountoff; ++at, ++count) {
      const int32_t s = list[at].pos;
      // positions come from the highest down: the rest lie in this or earlier reads
      if (s <= poscut) break;
      // seed: 11 equal codes in one run around the word
      const int32_t fl = list[at].flank;
      int cnt = 0;
      while (cnt < diff8 && PN[p - 1 - cnt] < nncode && PN[p - 1 - cnt] == ((fl >> (3 * cnt)) & 7)) ++cnt;
      if (cnt < diff8) {
        for (int t = 0; cnt < diff8 && PN[p + 8 + t] < nncode && PN[p + 8 + t] == ((fl >> (9 + 3 * t)) & 7); ++t)
          ++cnt;
      }
      if (cnt < diff8) continue;
      int64_t d = static_cast<int64_t>(s) - p + aalen;
      if (diagonal[d] != 0 && segpair[diagonal[d]].qend >= 4 * k) continue;
      // block extension
      int16_t *fr = frame_of(s);
      int64_t bidx = block_index(s);
      int score = inits, best = inits, bestR = k, bestL = k - 1;
      for (int t = 1;; ++t) {
        int qb = k + t;
        int64_t db = bidx + 1 + t;
        if (qb > nblocks + 1 || db > framelen + 1) break;
        score += w[cfm1[qb]][fr[db]];
        if (score > best) { best = score; bestR = qb; }
        if (score <= best - distance) break;
      }
      score = best;
      for (int t = 1;; ++t) {
        int qb = k - 1 - t;
        int64_t db = bidx - t;
        if (qb < 0 || db < 0) break;
        score += w[cfm1[qb]][fr[db]];
        if (score > best) { best = score; bestL = qb; }
        if (score <= best - distance) break;
      }
      if (best < icutoff) continue;
      int qs = 4 * bestL - 3, qe = 4 * bestR;
      int64_t ds = s + 4 * static_cast<int64_t>(bestL - (k - 1));
      int64_t de = s + 4 * static_cast<int64_t>(bestR - (k - 1)) + 3;
      int idx;
      if (diagonal[d] != 0 && segpair[diagonal[d]].qstart > qs) {
        idx = diagonal[d];
      } else {
        if (cseglen + 1 > segsize) DoubleSegSpace();
        idx = ++cseglen;
      }
      int sc = best;
      // base-level ends
      {
        int64_t x = qs - 1, y = ds - 1;
        while (PN[x] == DN[y] && PN[x] < nncode) { sc += 2; --x; --y; }
        if (x + 1 == qs) {
          while (qs < qe && PN[qs] != DN[ds]) { ++qs; ++ds; sc += 5; }
        } else {
          qs = static_cast<int>(x + 1);
          ds = y + 1;
        }
        x = qe + 1;
        y = de + 1;
        while (PN[x] == DN[y] && PN[x] < nncode) { sc += 2; ++x; ++y; }
        if (x - 1 == qe) {
          while (qe > qs && PN[qe] != DN[de]) { --qe; --de; sc += 5; }
        } else {
          qe = static_cast<int>(x - 1);
          de = y - 1;
        }
      }
      SegPair &sp = segpair[idx];
      sp.qstart = qs;
      sp.qend = qe;
      sp.dbstart = static_cast<int32_t>(ds);
      sp.dbend = static_cast<int32_t>(de);
      sp.score = sp.chainscore = sc;
      sp.open = 1;
      sp.pred = 0;
      sp.chain = idx;
      sp.startkey = sp.qstart + sp.dbstart;
      sp.endkey = sp.qend + sp.dbend;
      sp.diag = static_cast<int32_t>(d);
      sp.phase = s % 4 == 0 ? 4 : s % 4;
      sp.target = find_target(ds);
      sp.qblock = bestL;
      sp.dbblock = static_cast<int32_t>(bidx + (bestL - (k - 1)));
      sp.frame = s % 4;
      sp.nmatch = sp.nsim = 0;
      diagonal[d] = idx;
    }
  }
  for (int i = 1; i <= cseglen; ++i) diagonal[segpair[i].diag] = 0;
}

void QuickSort(int lo, int hi) {
  while (lo < hi) {
    if (hi - lo + 1 < 20) {
      bool swapped = true;
      while (swapped && lo < hi) {
        swapped = false;
        for (int i = hi; i > lo; --i) {
          if (segpair[segstd[i - 1]].endkey > segpair[segstd[i]].endkey) {
            std::swap(segstd[i - 1], segstd[i]);
            swapped = true;
          }
        }
        ++lo;
      }
      return;
    }
    int key = segpair[segstd[lo]].endkey;
    int i = lo - 1, j = hi + 1;
    while (true) {
      do --j; while (segpair[segstd[j]].endkey > key);
      do ++i; while (segpair[segstd[i]].endkey < key);
      if (i < j) std::swap(segstd[i], segstd[j]);
      else break;
    }
    QuickSort(lo, j);
    lo = j + 1;
  }
}

int gap_cost(int n) {
  if (n <= 0) return 9;
  if (n <= qgaplen) return 9 + 5 * n;
  return qpay;
}

void ChainSeg() {
  for (int i = 1; i <= cseglen; ++i) segstd[i] = i;
  QuickSort(1, cseglen);
  int lastused = 0;
  int pre[40];
  for (int i = 1; i <= cseglen; ++i) {
    SegPair &p = segpair[segstd[i]];
    if (i > 1 && p.startkey - segpair[segstd[i - 1]].endkey < antidis) {
      int nb = (p.qend - p.qstart - 6) / 4;
      if (nb < 0) nb = 0;
      int16_t *fr = frames[p.frame];
      int sum = 0;
      for (int m = 0; m < 40; ++m) {
        int qb = p.qblock + m;
        int64_t db = p.dbblock + m;
        if (m <= nb && qb >= 0 && qb <= nblocks && db >= 0 && db <= framelen) sum += w[cfm1[qb]][fr[db]];
        pre[m] = sum;
      }
      for (int ii = i - 1; ii >= 1; --ii) {
        SegPair &s = segpair[segstd[ii]];
        if (p.startkey - s.endkey >= antidis) break;
        if (s.target != p.target) continue;
        int gq = (p.qstart - s.qend) / 4, gd = (p.dbstart - s.dbend) / 4;
        if (gq <= aaover || gd <= aaover) continue;
        int sc = p.score;
        int mn = std::min(gq, gd);
        if (mn <= 0) {
          sc -= pre[-mn];
          if (sc < icutoff) continue;
        }
        int cs = s.chainscore + sc - gap_cost(p.dbstart - s.dbend - 1) - gap_cost(p.qstart - s.qend - 1);
        if (cs > p.chainscore) {
          p.chainscore = cs;
          p.pred = segstd[ii];
          p.chain = s.chain;
        }
      }
    }
    if (p.chainscore >= fcutoff) {
      int found = 0;
      int firstkey = segpair[p.chain].startkey;
      if (tupsize > 0 && tuplist[tupsize].chain == p.chain) found = tupsize;
      else if (lastused > 0 && lastused <= tupsize && tuplist[lastused].chain == p.chain) found = lastused;
      else {
        for (int t = tupsize; t >= 1; --t) {
          if (tuplist[t].endkey < firstkey - antidis) break;
          if (tuplist[t].chain == p.chain) { found = t; break; }
        }
      }
      if (found) {
        if (tuplist[found].score < p.chainscore) {
          tuplist[found].score = p.chainscore;
          tuplist[found].lastpair = segstd[i];
          tuplist[found].endkey = p.endkey;
          for (int t = found + 1; t <= tupsize; ++t) tuplist[t].endkey = p.endkey;
        }
        lastused = found;
      } else {
        ++tupsize;
        tuplist[tupsize] = ChainTuple{p.chain, segstd[i], p.chainscore, p.endkey};
        lastused = tupsize;
      }
    }
  }
}

void add_candidate(int t, int lo, int hi) {
  if (fragpred[t] == -1) {
    fragpred[t] = fragtail;
    fragtail = t;
    lowdiag[t] = lo;
    updiag[t] = hi;
  } else {
    lowdiag[t] = std::min(lowdiag[t], lo);
    updiag[t] = std::max(updiag[t], hi);
  }
}

// Evaluates one pair against its target; adds to the running totals.
void eval_pair(SegPair &sp, int64_t &L, int64_t &I, int64_t &Sm, int64_t &qsum, int &lo, int &hi) {
  const Fragment &t = segment[sp.target];
  int32_t tstart = est[sp.target].start;
  int nm = 0, ns = 0;
  for (int a = sp.qstart; a <= sp.qend; ++a) {
    int64_t b = sp.dbstart + (a - sp.qstart);
    int ca = PN[a], cb = DN[b];
    if (ca == cb && ca != nncode) { ++nm; ++ns; }
    else if (ca == nncode || cb == nncode) ++ns;
    if (ca != cb) {
      int tq = t.qual[b - tstart];
      int qq = qquals[a];
      qsum += weighttable[std::min(std::max(std::min(qq, tq), 0), 99)];
    }
  }
  sp.nmatch = nm;
  sp.nsim = ns;
  L += sp.qend - sp.qstart + 1;
  I += nm;
  Sm += ns;
  int dg = static_cast<int>(sp.dbstart - tstart - sp.qstart);
  lo = std::min(lo, dg);
  hi = std::max(hi, dg);
}

bool accepted(int64_t L, int64_t I, int64_t Sm, int64_t qsum) {
  return qsum <= qscorecutoff && I * 100 >= idncutoff * L && Sm * 100 >= simcutoff * L;
}

}  // namespace

void SetUpFilter() {
  fpoint = ckalloc_n<int32_t>(seg_num);
  tpoint = ckalloc_n<int32_t>(seg_num);
  CalClipWithQual(fpoint, tpoint, 20, 1);
  ComputeAiDi();
  fcutoff = chainscorecut;
  icutoff = segprscorecut;
  aalen = maxreadlen + 5;
  numest = seg_num;
  int64_t total = 0;
  for (int i = 0; i < seg_num; ++i) total += segment[i].len + 1;
  dnalen = total;
  DN = ckalloc_n<int16_t>(dnalen + 2);
  est = ckalloc_n<EstSpan>(seg_num);
  int64_t pos = 0;
  DN[0] = 1005;
  for (int i = 0; i < seg_num; ++i) {
    est[i].start = static_cast<int32_t>(pos);
    const Fragment &f = segment[i];
    for (int k = 1; k <= f.len; ++k) DN[++pos] = static_cast<int16_t>(aicode[f.seq[k] & 127]);
    est[i].end = static_cast<int32_t>(pos);
    DN[++pos] = nncode;  // separator
  }
  DN[dnalen + 1] = 1005;
  // separators are the positions est[i].end + 1
  std::vector<char> sep(static_cast<size_t>(dnalen + 2), 0);
  for (int i = 0; i < seg_num; ++i) sep[static_cast<size_t>(est[i].end + 1)] = 1;
  sep[0] = sep[static_cast<size_t>(dnalen + 1)] = 1;
  framelen = dnalen / 4 + 2;
  for (int f = 0; f < 4; ++f) {
    frames[f] = ckalloc_n<int16_t>(framelen + 2);
    for (int64_t k = 0; k < framelen + 2; ++k) frames[f][k] = 625;
  }
  for (int64_t e = 4; e <= dnalen; ++e) {
    int64_t s = e - 3;
    bool bad = false;
    int c = 0;
    for (int64_t x = s; x <= e; ++x) {
      if (sep[static_cast<size_t>(x)]) bad = true;
      c = c * 5 + DN[x];
    }
    frame_of(s)[block_index(s)] = static_cast<int16_t>(bad ? 625 : c);
  }
  (void)dnals2;
  (void)dnals3;
  (void)dnals4;
  (void)lgaplen;
  (void)lpay;
  table = ckalloc_n<int64_t>(tsize + 1);
  auto code_at = [&](int64_t x) -> int32_t { return (x < 1 || x > dnalen || DN[x] > nncode) ? nncode : DN[x]; };
  auto word_code = [&](int64_t s) {
    return 625 * frame_of(s)[block_index(s)] + frame_of(s + 4)[block_index(s + 4)];
  };
  // count, then fill each bucket from its end so that positions run downwards
  int64_t nidx = 0;
  {
    int run = 0;
    for (int64_t e = 1; e <= dnalen; ++e) {
      run = DN[e] < 4 ? run + 1 : 0;
      if (run >= 8) {
        ++table[word_code(e - 7) + 1];
        ++nidx;
      }
    }
  }
  for (int c = 0; c < tsize; ++c) table[c + 1] += table[c];
  list = ckalloc_n<IndexEntry>(nidx + 1);
  {
    std::vector<int64_t> cursor(table + 1, table + tsize + 1);
    int run = 0;
    for (int64_t e = 1; e <= dnalen; ++e) {
      run = DN[e] < 4 ? run + 1 : 0;
      if (run >= 8) {
        int64_t s = e - 7;
        int32_t fl = 0;
        for (int t = 0; t < 3; ++t) {
          fl |= code_at(s - 1 - t) << (3 * t);
          fl |= code_at(s + 8 + t) << (9 + 3 * t);
        }
        list[--cursor[static_cast<size_t>(word_code(s))]] = IndexEntry{static_cast<int32_t>(s), fl};
      }
    }
  }
  ComputeDa();
  segsize = std::max<int64_t>(aalen, 100000);
  segpair = ckalloc_n<SegPair>(segsize + 1);
  segstd = ckalloc_n<int32_t>(segsize + 1);
  tuplist = ckalloc_n<ChainTuple>(segsize + 1);
  fragpred = ckalloc_n<int32_t>(seg_num);
  for (int i = 0; i < seg_num; ++i) fragpred[i] = -1;
  lowdiag = ckalloc_n<int32_t>(seg_num);
  updiag = ckalloc_n<int32_t>(seg_num);
  diagonal = ckalloc_n<int32_t>(dnalen + aalen + 3);
}

void Filter(int query, int orientation) {
  const Fragment &f = segment[query];
  poscut = est[query].end;
  psize = f.len;
  if (psize <= 7) return;
  const char *sq = orientation ? f.seq : f.rseq;
  const int32_t *qq = orientation ? f.qual : f.rqual;
  PN.assign(static_cast<size_t>(psize + 2), 0);
  qquals.assign(static_cast<size_t>(psize + 2), 0);
  PN[0] = PN[static_cast<size_t>(psize + 1)] = 30005;
  for (int k = 1; k <= psize; ++k) {
    PN[k] = aicode[sq[k] & 127];
    qquals[k] = qq[k];
  }
  nblocks = psize / 4;
  cfm1.assign(static_cast<size_t>(nblocks + 2), 625);
  for (int k = 1; k <= nblocks; ++k)
    cfm1[k] = 125 * PN[4 * k - 3] + 25 * PN[4 * k - 2] + 5 * PN[4 * k - 1] + PN[4 * k];
  tupsize = cseglen = 0;
  Compare();
  ChainSeg();
  std::vector<int32_t> chain;
  for (int t = 1; t <= tupsize; ++t) {
    chain.clear();
    for (int p = tuplist[t].lastpair; p != 0; p = segpair[p].pred) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    int target = segpair[tuplist[t].chain].target;
    int64_t L = 0, I = 0, Sm = 0, qsum = 0;
    int lo = 1 << 30, hi = -(1 << 30);
    for (int p : chain) eval_pair(segpair[p], L, I, Sm, qsum, lo, hi);
    if (accepted(L, I, Sm, qsum)) {
      add_candidate(target, lo, hi);
      for (int p : chain) segpair[p].open = 0;
    }
  }
  for (int p = 1; p <= cseglen; ++p) {
    SegPair &sp = segpair[p];
    if (!sp.open || sp.score < fcutoff) continue;
    int64_t L = 0, I = 0, Sm = 0, qsum = 0;
    int lo = 1 << 30, hi = -(1 << 30);
    eval_pair(sp, L, I, Sm, qsum, lo, hi);
    if (accepted(L, I, Sm, qsum)) add_candidate(sp.target, lo, hi);
  }
}

void FreeSpace() {
  std::free(DN);
  DN = nullptr;
  for (auto &fr : frames) {
    std::free(fr);
    fr = nullptr;
  }
  std::free(table);
  std::free(list);
  std::free(diagonal);
  std::free(segpair);
  std::free(segstd);
  std::free(tuplist);
  std::free(est);
  std::free(fragpred);
  std::free(w);
  diagonal = segstd = fragpred = nullptr;
  table = nullptr;
  list = nullptr;
  segpair = nullptr;
  tuplist = nullptr;
  est = nullptr;
  w = nullptr;
  PN.clear();
  PN.shrink_to_fit();
  cfm1.clear();
  cfm1.shrink_to_fit();
  qquals.clear();
  qquals.shrink_to_fit();
}

}  // namespace vesk
