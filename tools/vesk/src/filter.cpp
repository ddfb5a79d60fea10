// Candidate-pair filter of the clipping stage: all reads are indexed once as a
// database of base codes with an 8-mer index; per query, word hits are
// extended over 4-base blocks, chained per target read and evaluated.
#include "filter.h"

#include "common.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vesk {

// The place of one read in the database, where all reads stand one after another with a separator
// behind each. Base k is at start + k and end is the last base, so start itself is the position
// before the read. Reads of 10 and 6 bases get 0..10 and 11..17, with separators at 11 and 18.
struct EstSpan {
  int32_t start, end;
};

// An ungapped match of the query with one read. Pairs are numbered from 1, so that 0 in pred or in
// the diagonal table means none. startkey and endkey add the query and database positions, which
// gives chaining a single order along both. open stays 1 until an accepted chain uses the pair.
struct SegPair {
  int32_t dbstart, dbend, qstart, qend;
  int32_t open, score, chainscore, pred, chain, startkey, endkey, diag, phase, target;
  int32_t qblock, dbblock, frame;
  int32_t nmatch, nsim;
};

// The best state of one chain: the number of its first pair, the pair where its best score is
// reached, that score, and the endkey there.
struct ChainTuple {
  int32_t chain, lastpair, score, endkey;
};

// An entry of the 8-mer index: one database position of the word (for each
// 8-mer code the positions run from the highest down, stored together) and
// the three codes on each side of the word (3 bits each), so that the seed
// test needs no access to the database itself.
struct IndexEntry {
  int32_t pos;
  int32_t flank;
};

namespace {

// Code 4 covers every letter other than A, C, G and T, and also the separators between reads. It
// never counts as a match.
const int nncode = 4;
const int dnals2 = 25, dnals3 = 125, dnals4 = 625;
const int tsize = 625 * 625;
// A seed is 8 indexed bases and 3 more (diff8). aaover bounds the overlap of chained pairs to
// fewer than 40 blocks, which the array pre in ChainSeg relies on.
const int wordsize = 11, diff8 = wordsize - 8, distance = 50, antidis = 300, aaover = -40;
const int qgaplen = 1000, lgaplen = 1000, qpay = 5009, lpay = 5009, inits = 16;
const int simcutoff = 85, idncutoff = 83;

// The table has 128 entries, so letters are masked with 127 before the lookup.
void ComputeAiDi(FilterIndex &fx) {
  int *aicode = fx.aicode;
  for (int i = 0; i < 128; ++i) aicode[i] = nncode;
  aicode['A'] = aicode['a'] = 0;
  aicode['C'] = aicode['c'] = 1;
  aicode['G'] = aicode['g'] = 2;
  aicode['T'] = aicode['t'] = 3;
}

// Scores two 4-base blocks in one lookup: 2 for each equal base, -5 for any other position. Equal
// blocks give 8, and one mismatch gives 6 - 5 = 1. A block is a number in base 5 from 0 to 624.
void ComputeDa(Assembly &a, FilterIndex &fx) {
  int32_t(*w)[626] = fx.w = static_cast<int32_t(*)[626]>(ckalloc(a, static_cast<int64_t>(sizeof(int32_t)) * 626 * 626));
  for (int x = 0; x < 626; ++x) {
    for (int y = 0; y < 626; ++y) {
      if (x == 625 || y == 625) {
        // 625 marks a block outside a read. Its score is so low that an extension always ends
        // there.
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

inline int16_t *frame_of(const FilterIndex &fx, int64_t s) { return fx.frames[s % 4]; }
// The block that starts at s is kept in frame s % 4, so the block at s + 4 is the next entry of
// the same frame. For s = 6 that is frame 2, entry 2, and for s = 10 entry 3.
inline int64_t block_index(int64_t s) { return (s - 1) / 4 + 1; }

// Doubles the room for pairs while Compare runs. The block moves, so a pointer or reference to a
// pair taken before the call must not be used after it.
void DoubleSegSpace(Assembly &a, FilterIndex &fx) {
  int64_t ns = fx.segsize * 2;
  SegPair *np = ckalloc_n<SegPair>(a, ns + 1);
  std::copy(fx.segpair, fx.segpair + fx.segsize + 1, np);
  std::free(fx.segpair);
  fx.segpair = np;
  // These two are not copied, because ChainSeg fills them only after Compare has finished.
  std::free(fx.segstd);
  std::free(fx.tuplist);
  fx.segstd = ckalloc_n<int32_t>(a, ns + 1);
  fx.tuplist = ckalloc_n<ChainTuple>(a, ns + 1);
  fx.segsize = ns;
}

// Binary search for the first read whose end is not before dbpos. The position must be that of a
// base, since a separator would be given to the read after it.
int find_target(const FilterIndex &fx, int64_t dbpos) {
  int lo = 0, hi = fx.numest - 1;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (fx.est[mid].end < dbpos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Seed: 11 equal codes in one run around the 8-mer at query position p,
// whose three codes on each side in the database are packed in fl.
bool seed_holds(const std::vector<int32_t> &PN, int p, int32_t fl) {
  int cnt = 0;
  while (cnt < diff8 && PN[p - 1 - cnt] < nncode && PN[p - 1 - cnt] == ((fl >> (3 * cnt)) & 7)) ++cnt;
  if (cnt < diff8) {
    // The count goes on from the left side, so 2 equal codes to the left and 1 to the right are
    // enough. The right-hand codes start at bit 9.
    for (int t = 0; cnt < diff8 && PN[p + 8 + t] < nncode && PN[p + 8 + t] == ((fl >> (9 + 3 * t)) & 7); ++t)
      ++cnt;
  }
  return cnt >= diff8;
}

// A word hit extended over whole 4-base blocks: its best score and the
// query blocks where it starts and ends.
struct BlockHit {
  int best, left, right;
};

// Extends the hit of query block k at database position s to both sides,
// each side until its score falls `distance` below the best.
BlockHit extend_by_blocks(const FilterIndex &fx, int k, int64_t s) {
  const int nblocks = fx.nblocks;
  const int64_t framelen = fx.framelen;
  const std::vector<int32_t> &cfm1 = fx.cfm1;
  int32_t(*const w)[626] = fx.w;
  const int16_t *fr = frame_of(fx, s);
  const int64_t bidx = block_index(s);
  // The word itself fills blocks k - 1 and k, worth 8 each, which is the starting score of 16.
  int score = inits, best = inits, bestR = k, bestL = k - 1;
  for (int t = 1;; ++t) {
    int qb = k + t;
    int64_t db = bidx + 1 + t;
    // The entries just past both ends hold 625, so the bounds let the loop reach them but not go
    // beyond.
    if (qb > nblocks + 1 || db > framelen + 1) break;
    score += w[cfm1[qb]][fr[db]];
    if (score > best) { best = score; bestR = qb; }
    if (score <= best - distance) break;
  }
  // The left side starts from the best score of the right side, so that blocks tried and given up
  // on the right do not count.
  score = best;
  for (int t = 1;; ++t) {
    int qb = k - 1 - t;
    int64_t db = bidx - t;
    if (qb < 0 || db < 0) break;
    score += w[cfm1[qb]][fr[db]];
    if (score > best) { best = score; bestL = qb; }
    if (score <= best - distance) break;
  }
  return {best, bestL, bestR};
}

// A segment pair: query qs..qe against database ds..de, and its score.
struct SegEnds {
  int qs, qe;
  int64_t ds, de;
  int sc;
};

// Moves block ends to base ends: out over equal bases past an end, or, where
// none is equal, in over unequal bases inside it.
void ends_to_bases(const std::vector<int32_t> &PN, const int16_t *DN, SegEnds &e) {
  int64_t x = e.qs - 1, y = e.ds - 1;
  // The end marks 30005 in the query and 1005 in the database differ from each other and from
  // every code, so these loops stop at the ends without a test of bounds.
  while (PN[x] == DN[y] && PN[x] < nncode) { e.sc += 2; --x; --y; }
  if (x + 1 == e.qs) {
    // Each unequal base dropped gives back the 5 it had cost.
    while (e.qs < e.qe && PN[e.qs] != DN[e.ds]) { ++e.qs; ++e.ds; e.sc += 5; }
  } else {
    e.qs = static_cast<int>(x + 1);
    e.ds = y + 1;
  }
  x = e.qe + 1;
  y = e.de + 1;
  while (PN[x] == DN[y] && PN[x] < nncode) { e.sc += 2; ++x; ++y; }
  if (x - 1 == e.qe) {
    while (e.qe > e.qs && PN[e.qe] != DN[e.de]) { --e.qe; --e.de; e.sc += 5; }
  } else {
    e.qe = static_cast<int>(x - 1);
    e.de = y - 1;
  }
}

// Turns the word hits of one query into segment pairs. Words are taken at every fourth query
// position only, while the index holds every database position, so no alignment of the two is
// missed for being out of step.
void Compare(Assembly &a, FilterIndex &fx) {
  const int nblocks = fx.nblocks, aalen = fx.aalen, icutoff = fx.icutoff, wordcountoff = a.opt.wordcountoff;
  const int64_t poscut = fx.poscut;
  const std::vector<int32_t> &PN = fx.PN, &cfm1 = fx.cfm1;
  const int16_t *const DN = fx.DN;
  const int64_t *const table = fx.table;
  const IndexEntry *const list = fx.list;
  int32_t *const diagonal = fx.diagonal;
  SegPair *&segpair = fx.segpair;
  int &cseglen = fx.cseglen;
  for (int k = 2; k <= nblocks; ++k) {
    int p = 4 * k - 7;
    // A word with code 4 in it finds an empty bucket, because SetUpFilter indexes only runs of
    // eight real bases.
    int code8 = 625 * cfm1[k - 1] + cfm1[k];
    if (code8 >= tsize) continue;
    int count = 0;
    // At most wordcountoff positions of a word are looked at, including those that fail the seed
    // test. This bounds the work for words that are frequent.
    for (int64_t at = table[code8]; at < table[code8 + 1] && count < wordcountoff; ++at, ++count) {
      const int32_t s = list[at].pos;
      // positions come from the highest down: the rest lie in this or earlier reads
      if (s <= poscut) break;
      if (!seed_holds(PN, p, list[at].flank)) continue;
      // The diagonal is the database position less the query position, raised by aalen, which
      // exceeds the longest read, so that the index is never negative.
      int64_t d = static_cast<int64_t>(s) - p + aalen;
      // The last pair on this diagonal already covers the word, whose last base is 4 * k, so
      // extending it again would give nothing new.
      if (diagonal[d] != 0 && segpair[diagonal[d]].qend >= 4 * k) continue;
      const BlockHit b = extend_by_blocks(fx, k, s);
      if (b.best < icutoff) continue;
      // Block b covers query bases 4b - 3 to 4b, and s belongs to block k - 1. For k = 5 the word
      // starts at 13, and a hit reaching left to block 3 starts at query base 9 and database
      // position s - 4.
      SegEnds e{4 * b.left - 3, 4 * b.right, s + 4 * static_cast<int64_t>(b.left - (k - 1)),
                s + 4 * static_cast<int64_t>(b.right - (k - 1)) + 3, b.best};
      int idx;
      // A longer match that starts before the stored one takes its place, so the same stretch is
      // not kept twice.
      if (diagonal[d] != 0 && segpair[diagonal[d]].qstart > e.qs) {
        idx = diagonal[d];
      } else {
        if (cseglen + 1 > fx.segsize) DoubleSegSpace(a, fx);
        idx = ++cseglen;
      }
      ends_to_bases(PN, DN, e);
      SegPair &sp = segpair[idx];
      sp.qstart = e.qs;
      sp.qend = e.qe;
      sp.dbstart = static_cast<int32_t>(e.ds);
      sp.dbend = static_cast<int32_t>(e.de);
      sp.score = sp.chainscore = e.sc;
      sp.open = 1;
      sp.pred = 0;
      sp.chain = idx;
      sp.startkey = sp.qstart + sp.dbstart;
      sp.endkey = sp.qend + sp.dbend;
      sp.diag = static_cast<int32_t>(d);
      sp.phase = s % 4 == 0 ? 4 : s % 4;
      sp.target = find_target(fx, e.ds);
      sp.qblock = b.left;
      sp.dbblock = static_cast<int32_t>(block_index(s) + (b.left - (k - 1)));
      sp.frame = s % 4;
      sp.nmatch = sp.nsim = 0;
      diagonal[d] = idx;
    }
  }
  // Only the entries in use are cleared, so the work follows the number of pairs and not the size
  // of the database.
  for (int i = 1; i <= cseglen; ++i) diagonal[segpair[i].diag] = 0;
}

// Sorts the pair numbers in segstd by endkey and leaves the pairs in place, because diagonal, pred
// and chain refer to them by number.
void QuickSort(FilterIndex &fx, int lo, int hi) {
  const SegPair *const segpair = fx.segpair;
  int32_t *const segstd = fx.segstd;
  while (lo < hi) {
    // Short ranges are sorted by passes that carry the smallest remaining key to the front, ending
    // early when a pass swaps nothing.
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
    // Only the left part recurses, and the loop goes on with the right part. Pairs with equal keys
    // may change order.
    QuickSort(fx, lo, j);
    lo = j + 1;
  }
}

// A gap of n bases costs 9 + 5n, so 10 bases cost 59. From 1000 bases on it stays at 5009, and
// touching or overlapping pairs still pay 9.
int gap_cost(int n) {
  if (n <= 0) return 9;
  if (n <= qgaplen) return 9 + 5 * n;
  return qpay;
}

// Gives each pair its best chain score by looking back over pairs that end shortly before it, and
// keeps one tuple for each chain that reaches fcutoff. The sort by endkey makes it certain that
// earlier pairs have their final scores.
void ChainSeg(FilterIndex &fx) {
  const int cseglen = fx.cseglen, nblocks = fx.nblocks, icutoff = fx.icutoff, fcutoff = fx.fcutoff;
  const int64_t framelen = fx.framelen;
  SegPair *const segpair = fx.segpair;
  int32_t *const segstd = fx.segstd;
  ChainTuple *const tuplist = fx.tuplist;
  const std::vector<int32_t> &cfm1 = fx.cfm1;
  int32_t(*const w)[626] = fx.w;
  int &tupsize = fx.tupsize;
  for (int i = 1; i <= cseglen; ++i) segstd[i] = i;
  QuickSort(fx, 1, cseglen);
  int lastused = 0;
  int pre[40];
  for (int i = 1; i <= cseglen; ++i) {
    SegPair &p = segpair[segstd[i]];
    // The pair just before has the highest endkey so far. If even that one is antidis or more
    // away, no other is closer and the search is skipped.
    if (i > 1 && p.startkey - segpair[segstd[i - 1]].endkey < antidis) {
      int nb = (p.qend - p.qstart - 6) / 4;
      if (nb < 0) nb = 0;
      int16_t *fr = fx.frames[p.frame];
      int sum = 0;
      for (int m = 0; m < 40; ++m) {
        int qb = p.qblock + m;
        int64_t db = p.dbblock + m;
        if (m <= nb && qb >= 0 && qb <= nblocks && db >= 0 && db <= framelen) sum += w[cfm1[qb]][fr[db]];
        // pre[m] is the score of the first m + 1 blocks of the pair. Past its last block the sum
        // stays the same.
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
          // Where the pairs overlap, the shared blocks are taken off the later one so that they do
          // not count twice. With mn = -2 these are its first three blocks. mn is above -40, so
          // the index stays within pre.
          sc -= pre[-mn];
          if (sc < icutoff) continue;
        }
        // A chain of 200 and a pair of 120 with 10 bases between them on both sides give 200 + 120
        // - 59 - 59 = 202. That is more than 120, so the pair joins the chain.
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
      // Neighbours in the order often share a chain, so the newest and the last used tuple are
      // tried before the search.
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
          // Later tuples are raised too, which keeps endkey from falling along the list. The early
          // stop of the search above depends on this order.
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

// Listed targets are linked through fragpred from fragtail backwards, and -1 means not listed. A
// target found again only widens its range of diagonals.
void add_candidate(FilterIndex &fx, int t, int lo, int hi) {
  if (fx.fragpred[t] == -1) {
    fx.fragpred[t] = fx.fragtail;
    fx.fragtail = t;
    fx.lowdiag[t] = lo;
    fx.updiag[t] = hi;
  } else {
    fx.lowdiag[t] = std::min(fx.lowdiag[t], lo);
    fx.updiag[t] = std::max(fx.updiag[t], hi);
  }
}

// Evaluates one pair against its target; adds to the running totals.
void eval_pair(const Assembly &a, const FilterIndex &fx, SegPair &sp, int64_t &L, int64_t &I, int64_t &Sm,
               int64_t &qsum, int &lo, int &hi) {
  const std::vector<int32_t> &PN = fx.PN, &qquals = fx.qquals;
  const int16_t *const DN = fx.DN;
  const int *const weighttable = a.scoring.weighttable;
  const Fragment &t = a.reads.segment[sp.target];
  int32_t tstart = fx.est[sp.target].start;
  int nm = 0, ns = 0;
  for (int a = sp.qstart; a <= sp.qend; ++a) {
    int64_t b = sp.dbstart + (a - sp.qstart);
    int ca = PN[a], cb = DN[b];
    if (ca == cb && ca != nncode) { ++nm; ++ns; }
    else if (ca == nncode || cb == nncode) ++ns;
    if (ca != cb) {
      int tq = t.qual[b - tstart];
      int qq = qquals[a];
      // A difference counts by the lower of the two qualities, held within 0..99 to fit the table.
      qsum += weighttable[std::min(std::max(std::min(qq, tq), 0), 99)];
    }
  }
  sp.nmatch = nm;
  sp.nsim = ns;
  L += sp.qend - sp.qstart + 1;
  I += nm;
  Sm += ns;
  // The offset of the query in the target read. With tstart 11, dbstart 31 and qstart 5 it is 15:
  // query base 5 lies on base 20 of the read.
  int dg = static_cast<int>(sp.dbstart - tstart - sp.qstart);
  lo = std::min(lo, dg);
  hi = std::max(hi, dg);
}

bool accepted(int64_t L, int64_t I, int64_t Sm, int64_t qsum) {
  // Whole numbers avoid rounding. Over 200 bases, at least 166 must be equal and at least 170
  // similar.
  return qsum <= qscorecutoff && I * 100 >= idncutoff * L && Sm * 100 >= simcutoff * L;
}

}  // namespace

// Builds what all queries share: the coded database, its blocks in four frames, the 8-mer index
// and the work arrays. The order matters, since the frames are made from DN and the index from the
// frames. Filter can then run for any read.
void SetUpFilter(Assembly &a, FilterIndex &fx) {
  const int seg_num = a.reads.seg_num;
  const Fragment *const segment = a.reads.segment;
  a.reads.fpoint = ckalloc_n<int32_t>(a, seg_num);
  a.reads.tpoint = ckalloc_n<int32_t>(a, seg_num);
  CalClipWithQual(a, a.reads.fpoint, a.reads.tpoint, 20, 1);
  ComputeAiDi(fx);
  fx.fcutoff = a.opt.chainscorecut;
  fx.icutoff = a.opt.segprscorecut;
  fx.aalen = a.reads.maxreadlen + 5;
  fx.numest = seg_num;
  int64_t total = 0;
  for (int i = 0; i < seg_num; ++i) total += segment[i].len + 1;
  const int64_t dnalen = fx.dnalen = total;
  int16_t *const DN = fx.DN = ckalloc_n<int16_t>(a, dnalen + 2);
  EstSpan *const est = fx.est = ckalloc_n<EstSpan>(a, seg_num);
  int64_t pos = 0;
  DN[0] = 1005;
  for (int i = 0; i < seg_num; ++i) {
    est[i].start = static_cast<int32_t>(pos);
    const Fragment &f = segment[i];
    for (int k = 1; k <= f.len; ++k) DN[++pos] = static_cast<int16_t>(fx.aicode[f.seq[k] & 127]);
    est[i].end = static_cast<int32_t>(pos);
    DN[++pos] = nncode;  // separator
  }
  DN[dnalen + 1] = 1005;
  // separators are the positions est[i].end + 1
  std::vector<char> sep(static_cast<size_t>(dnalen + 2), 0);
  // Separators and unknown bases share code 4, so a separate mark is needed to tell a block that
  // crosses into another read from one that holds an unknown base.
  for (int i = 0; i < seg_num; ++i) sep[static_cast<size_t>(est[i].end + 1)] = 1;
  sep[0] = sep[static_cast<size_t>(dnalen + 1)] = 1;
  const int64_t framelen = fx.framelen = dnalen / 4 + 2;
  for (int f = 0; f < 4; ++f) {
    fx.frames[f] = ckalloc_n<int16_t>(a, framelen + 2);
    for (int64_t k = 0; k < framelen + 2; ++k) fx.frames[f][k] = 625;
  }
  for (int64_t e = 4; e <= dnalen; ++e) {
    int64_t s = e - 3;
    bool bad = false;
    int c = 0;
    for (int64_t x = s; x <= e; ++x) {
      if (sep[static_cast<size_t>(x)]) bad = true;
      c = c * 5 + DN[x];
    }
    frame_of(fx, s)[block_index(s)] = static_cast<int16_t>(bad ? 625 : c);
  }
  (void)dnals2;
  (void)dnals3;
  (void)dnals4;
  (void)lgaplen;
  (void)lpay;
  int64_t *const table = fx.table = ckalloc_n<int64_t>(a, tsize + 1);
  auto code_at = [&](int64_t x) -> int32_t { return (x < 1 || x > dnalen || DN[x] > nncode) ? nncode : DN[x]; };
  auto word_code = [&](int64_t s) {
    return 625 * frame_of(fx, s)[block_index(s)] + frame_of(fx, s + 4)[block_index(s + 4)];
  };
  // count, then fill each bucket from its end so that positions run downwards
  int64_t nidx = 0;
  {
    int run = 0;
    for (int64_t e = 1; e <= dnalen; ++e) {
      run = DN[e] < 4 ? run + 1 : 0;
      if (run >= 8) {
        // Counts are stored one entry up, so that after the running sum the bucket of code c is
        // table[c] to table[c + 1] - 1.
        ++table[word_code(e - 7) + 1];
        ++nidx;
      }
    }
  }
  for (int c = 0; c < tsize; ++c) table[c + 1] += table[c];
  IndexEntry *const list = fx.list = ckalloc_n<IndexEntry>(a, nidx + 1);
  {
    // Each cursor starts just past its bucket and moves down as s rises. Positions 40 and 900 of
    // one word are thus stored as 900, 40, the order in which Compare may stop at poscut.
    std::vector<int64_t> cursor(table + 1, table + tsize + 1);
    int run = 0;
    for (int64_t e = 1; e <= dnalen; ++e) {
      run = DN[e] < 4 ? run + 1 : 0;
      if (run >= 8) {
        int64_t s = e - 7;
        int32_t fl = 0;
        for (int t = 0; t < 3; ++t) {
          // Codes next to the word take the lowest bits: three to the left in bits 0-8, three to
          // the right in bits 9-17. Positions outside the database give code 4, which no seed
          // accepts.
          fl |= code_at(s - 1 - t) << (3 * t);
          fl |= code_at(s + 8 + t) << (9 + 3 * t);
        }
        list[--cursor[static_cast<size_t>(word_code(s))]] = IndexEntry{static_cast<int32_t>(s), fl};
      }
    }
  }
  ComputeDa(a, fx);
  fx.segsize = std::max<int64_t>(fx.aalen, 100000);
  fx.segpair = ckalloc_n<SegPair>(a, fx.segsize + 1);
  fx.segstd = ckalloc_n<int32_t>(a, fx.segsize + 1);
  fx.tuplist = ckalloc_n<ChainTuple>(a, fx.segsize + 1);
  fx.fragpred = ckalloc_n<int32_t>(a, seg_num);
  for (int i = 0; i < seg_num; ++i) fx.fragpred[i] = -1;
  fx.lowdiag = ckalloc_n<int32_t>(a, seg_num);
  fx.updiag = ckalloc_n<int32_t>(a, seg_num);
  // The highest diagonal is below dnalen + aalen. The entries must be 0 between queries, which
  // Compare sees to at its end.
  fx.diagonal = ckalloc_n<int32_t>(a, dnalen + fx.aalen + 3);
}

// Adds the reads that match the query in the given orientation to the candidate list. SetUpFilter
// must have run, and the list is not emptied here, so candidates gather over calls until the
// caller resets it.
void Filter(Assembly &a, FilterIndex &fx, int query, int orientation) {
  const Fragment &f = a.reads.segment[query];
  // Only reads after the query in the file lie beyond this position, so a pair of reads is met
  // from its earlier read alone and no read is matched with itself.
  fx.poscut = fx.est[query].end;
  const int psize = fx.psize = f.len;
  if (psize <= 7) return;
  const char *sq = orientation ? f.seq : f.rseq;
  const int32_t *qq = orientation ? f.qual : f.rqual;
  std::vector<int32_t> &PN = fx.PN, &qquals = fx.qquals, &cfm1 = fx.cfm1;
  PN.assign(static_cast<size_t>(psize + 2), 0);
  qquals.assign(static_cast<size_t>(psize + 2), 0);
  PN[0] = PN[static_cast<size_t>(psize + 1)] = 30005;
  for (int k = 1; k <= psize; ++k) {
    PN[k] = fx.aicode[sq[k] & 127];
    qquals[k] = qq[k];
  }
  // Up to three bases at the end of the query fall outside the blocks. ends_to_bases can still
  // reach them.
  const int nblocks = fx.nblocks = psize / 4;
  cfm1.assign(static_cast<size_t>(nblocks + 2), 625);
  for (int k = 1; k <= nblocks; ++k)
    cfm1[k] = 125 * PN[4 * k - 3] + 25 * PN[4 * k - 2] + 5 * PN[4 * k - 1] + PN[4 * k];
  fx.tupsize = fx.cseglen = 0;
  Compare(a, fx);
  ChainSeg(fx);
  // Fetched only now, because Compare may have moved the pairs to a larger block.
  SegPair *const segpair = fx.segpair;
  std::vector<int32_t> chain;
  for (int t = 1; t <= fx.tupsize; ++t) {
    chain.clear();
    // pred leads from the best last pair back to the first, where it is 0.
    for (int p = fx.tuplist[t].lastpair; p != 0; p = segpair[p].pred) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    int target = segpair[fx.tuplist[t].chain].target;
    int64_t L = 0, I = 0, Sm = 0, qsum = 0;
    int lo = 1 << 30, hi = -(1 << 30);
    for (int p : chain) eval_pair(a, fx, segpair[p], L, I, Sm, qsum, lo, hi);
    if (accepted(L, I, Sm, qsum)) {
      add_candidate(fx, target, lo, hi);
      // Pairs of an accepted chain are closed so that the loop below does not judge them again.
      for (int p : chain) segpair[p].open = 0;
    }
  }
  for (int p = 1; p <= fx.cseglen; ++p) {
    SegPair &sp = segpair[p];
    // A pair outside every accepted chain can still qualify alone, for instance when its chain
    // failed because of a poor neighbour. It needs the score that is asked of a whole chain.
    if (!sp.open || sp.score < fx.fcutoff) continue;
    int64_t L = 0, I = 0, Sm = 0, qsum = 0;
    int lo = 1 << 30, hi = -(1 << 30);
    eval_pair(a, fx, sp, L, I, Sm, qsum, lo, hi);
    if (accepted(L, I, Sm, qsum)) add_candidate(fx, sp.target, lo, hi);
  }
}

// Every pointer is set to nullptr after the free, so a second call, such as the one from the
// destructor, does no harm.
void FreeSpace(FilterIndex &fx) {
  std::free(fx.DN);
  fx.DN = nullptr;
  for (auto &fr : fx.frames) {
    std::free(fr);
    fr = nullptr;
  }
  std::free(fx.table);
  std::free(fx.list);
  std::free(fx.diagonal);
  std::free(fx.segpair);
  std::free(fx.segstd);
  std::free(fx.tuplist);
  std::free(fx.est);
  std::free(fx.fragpred);
  std::free(fx.lowdiag);
  std::free(fx.updiag);
  std::free(fx.w);
  fx.diagonal = fx.segstd = fx.fragpred = fx.lowdiag = fx.updiag = nullptr;
  fx.table = nullptr;
  fx.list = nullptr;
  fx.segpair = nullptr;
  fx.tuplist = nullptr;
  fx.est = nullptr;
  fx.w = nullptr;
  fx.PN.clear();
  fx.PN.shrink_to_fit();
  fx.cfm1.clear();
  fx.cfm1.shrink_to_fit();
  fx.qquals.clear();
  fx.qquals.shrink_to_fit();
}

FilterIndex::~FilterIndex() { FreeSpace(*this); }

}  // namespace vesk
