// Quality clipping: poly-base masking, clip vectors fed by the local hits of
// candidate pairs, and the final clip positions.
#include "clipping.h"

#include "common.h"
#include "filter.h"
#include "localalign.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vesk {

namespace {
// Reads one line of at most 299 characters; false at the end of the file.
bool read_line(FILE *fp, char *line, int size) { return std::fgets(line, size, fp) != nullptr; }

// Every string field read_line can hand over fits here: name has room for the 299 characters that
// %299s may store plus the closing NUL.
struct ClipLine {
  char name[300];
  int lrange, ldepth, rrange, rdepth;
};

void parse_clip_line(const char *line, ClipLine &cl) {
  // All five fields must convert, so a blank or short line ends the run instead of leaving old
  // values from the line before in cl.
  if (std::sscanf(line, "%299s %d %d %d %d", cl.name, &cl.lrange, &cl.ldepth, &cl.rrange, &cl.rdepth) != 5)
    fatal("File for clipping information: format is wrong");
  // A depth of at least 1 guarantees one real slot ahead of the negative end mark in each vector,
  // which the Update functions rely on when they start from slot 0.
  if (cl.lrange <= 5 || cl.ldepth <= 0 || cl.rrange <= 5 || cl.rdepth <= 0)
    fatal("File for clipping information: values are out of range");
}

unsigned hash_key(const std::string &key, unsigned buckets) {
  unsigned long h = 0;
  // Reducing at every character keeps h below buckets, so long names cannot overflow. With 14
  // buckets, "AB" gives 65 % 14 = 9, then (9 * 128 + 66) % 14 = 0.
  for (unsigned char c : key) h = (h * 128 + c) % buckets;
  return static_cast<unsigned>(h);
}

// min(len, left + range) without overflow for any range.
int32_t range_limit(int32_t len, int32_t left, int32_t range) {
  return static_cast<int32_t>(std::min<int64_t>(len, static_cast<int64_t>(left) + range));
}

}  // namespace

// Scores each prefix of s[1..n] for each of the four bases, +3 for a match or an N and -7
// otherwise, and returns the end of the best one. AAATAAAA scores 9 for A at position 3, drops to
// 2 at the T and reaches 14 at position 8, so the result is 8. An n of zero or less gives 0.
int FindPolyBase(const char *s, int n) {
  int cnt[4] = {0, 0, 0, 0};
  int best = 0, result = 0;
  for (int i = 1; i <= n; ++i) {
    int c = code_of(s[i]);
    for (int b = 0; b < 4; ++b) {
      if (c == b || c > 3) cnt[b] += 3;
      else cnt[b] -= 7;
      // The best score is shared by the four bases, and the strict comparison keeps the shorter
      // prefix on a tie.
      if (cnt[b] > best) {
        best = cnt[b];
        result = i;
      }
    }
  }
  return result;
}

void TagPolyBase(Assembly &a) {
  const int seg_num = a.reads.seg_num, over_len = a.opt.over_len;
  Fragment *const segment = a.reads.segment;
  std::vector<int32_t> left(static_cast<size_t>(seg_num)), right(static_cast<size_t>(seg_num));
  // The reads without quality values get left 1 and right f.len here, so both searches below cover
  // zero bases and nothing is masked. A read with no good region gets left f.len + 1 and right 0,
  // so it is searched over its whole length from both ends.
  CalClipWithQual(a, left.data(), right.data(), midqual, 0);
  for (int i = 0; i < seg_num; ++i) {
    Fragment &f = segment[i];
    int p = FindPolyBase(f.seq, left[i] - 1);
    if (p > over_len) {
      for (int k = 1; k <= p; ++k) f.seq[k] = 'N';
      // Position k of one strand is position f.len - k + 1 of the other, so both strands must be
      // masked together. With f.len 100 and p 20, rseq loses positions 81 to 100.
      for (int k = f.len; k >= f.len - p + 1; --k) f.rseq[k] = 'N';
    }
    // The 3' end is searched from the start of the reverse strand, after the first mask; an N
    // already written there counts as a match for any base.
    p = FindPolyBase(f.rseq, f.len - right[i]);
    if (p > over_len) {
      for (int k = 1; k <= p; ++k) f.rseq[k] = 'N';
      for (int k = f.len; k >= f.len - p + 1; --k) f.seq[k] = 'N';
    }
  }
}

// A read is offered at most two positions per other read, so deeper clip
// vectors than that keep entries that never change: they act alike.
static int depth_cap(int seg_num, int depth) {
  // The product is formed in 64 bits so that a large read count cannot overflow. Three reads cap a
  // depth of 50 at 7.
  return static_cast<int>(std::min<int64_t>(depth, 2 * static_cast<int64_t>(seg_num) + 1));
}

// Gives each read two vectors of positive slots closed by a negative number. That last entry is
// both the end mark of every scan and, negated, the limit that FinalizeClipping compares the clips
// with. The slots start at the worst value, f.len on the left and 1 on the right, so that any
// better hit position displaces them.
void InitializeClipping(Assembly &a, ClipVectors &cv, int32_t *left, int32_t *right) {
  const int seg_num = a.reads.seg_num, cliplength = a.opt.cliplength;
  Fragment *const segment = a.reads.segment;
  const int depth = depth_cap(seg_num, a.opt.clipdepth);
  // One entry more than the depth, for the negative end mark.
  int64_t vlen = static_cast<int64_t>(depth) + 1;
  int32_t *const cbuffer = cv.cbuffer = ckalloc_n<int32_t>(a, (2 * static_cast<int64_t>(seg_num) + 2) * vlen);
  int32_t **const leftcvec = cv.leftcvec = ckalloc_n<int32_t *>(a, seg_num);
  int32_t **const rightcvec = cv.rightcvec = ckalloc_n<int32_t *>(a, seg_num);
  for (int i = 0; i < seg_num; ++i) {
    Fragment &f = segment[i];
    // keep_local_hit later puts its overlaps at the front of blist, so the list has to start out
    // empty.
    f.alist = f.blist = nullptr;
    int32_t *lv = cbuffer + 2 * i * vlen;
    int32_t *rv = lv + vlen;
    for (int k = 0; k < depth; ++k) lv[k] = f.len;
    // With f.len 500, left 21 and cliplength 50 the mark is -71: a left clip is accepted only
    // below position 71.
    lv[depth] = -range_limit(f.len, left[i], cliplength);
    f.lclip = f.len;
    for (int k = 0; k < depth; ++k) rv[k] = 1;
    // The limit is held at 1 or more, since a mark of zero or above would lose its sign. A right
    // of 480 with cliplength 50 gives -430, and a right of 30 gives -1.
    rv[depth] = right[i] - cliplength > 0 ? -(right[i] - cliplength) : -1;
    f.rclip = 1;
    leftcvec[i] = lv;
    rightcvec[i] = rv;
  }
  FILE *const fp = a.inputs.clip;
  if (!fp) return;
  // The stream is closed in this function, so the record must not keep a pointer to it.
  a.inputs.clip = nullptr;
  const char *const file = a.opt.clipfilename;
  char line[300];
  ClipLine cl;
  int64_t need = 4;
  // The first pass only checks the lines and adds up the slots needed, so that one block can hold
  // all the vectors of the file. The second pass caps the depths in the same way, which keeps its
  // use within that sum.
  while (read_line(fp, line, sizeof line)) {
    parse_clip_line(line, cl);
    need += static_cast<int64_t>(depth_cap(seg_num, cl.ldepth)) + depth_cap(seg_num, cl.rdepth) + 2;
  }
  if (std::ferror(fp)) fatalf("Cannot open %s.", file);  // a read error
  int32_t *const cbugger = cv.cbugger = ckalloc_n<int32_t>(a, need);
  unsigned buckets = static_cast<unsigned>(seg_num) + 11;
  // A chained hash table held in indexes: head gives the newest read of a bucket, next the one put
  // there before it, and -1 ends the chain.
  std::vector<int> head(buckets, -1), next(static_cast<size_t>(seg_num), -1);
  std::vector<std::string> keys(static_cast<size_t>(seg_num));
  for (int i = 0; i < seg_num; ++i) {
    keys[i] = read_key(a, i);
    unsigned h = hash_key(keys[i], buckets);
    next[i] = head[h];
    // Later reads go to the front of the chain, so when two reads share a name the search finds
    // the one with the higher index.
    head[h] = i;
  }
  std::rewind(fp);
  int64_t used = 0;
  while (read_line(fp, line, sizeof line)) {
    parse_clip_line(line, cl);
    std::string key(cl.name);
    int r = head[hash_key(key, buckets)];
    while (r >= 0 && keys[r] != key) r = next[r];
    if (r < 0) fatalf("Clipping file: no read has name %s", cl.name);
    Fragment &f = segment[r];
    cl.ldepth = depth_cap(seg_num, cl.ldepth);
    cl.rdepth = depth_cap(seg_num, cl.rdepth);
    // A read named on several lines gets fresh space for each, and the pointers stored last are
    // the ones that count. Its default vectors stay unused in cbuffer.
    int32_t *lv = cbugger + used;
    used += static_cast<int64_t>(cl.ldepth) + 1;
    for (int k = 0; k < cl.ldepth; ++k) lv[k] = f.len;
    lv[cl.ldepth] = -range_limit(f.len, left[r], cl.lrange);
    f.lclip = f.len;
    int32_t *rv = cbugger + used;
    used += static_cast<int64_t>(cl.rdepth) + 1;
    for (int k = 0; k < cl.rdepth; ++k) rv[k] = 1;
    rv[cl.rdepth] = right[r] - cl.rrange > 0 ? -(right[r] - cl.rrange) : -1;
    f.rclip = 1;
    leftcvec[r] = lv;
    rightcvec[r] = rv;
  }
  std::fclose(fp);
}

// Replaces the largest slot by pos and sets lclip to the largest slot left, so the vector keeps
// the smallest starts offered. With two slots and f.len 500, offers of 30, 10 and 20 make lclip
// 500, then 30, then 20.
void UpdateLeftCV(Assembly &a, ClipVectors &cv, int pos, int read) {
  // A value of zero or below stored in a slot would be taken for the end mark and cut the vector
  // short.
  if (pos <= 0) fatal("UpdateLeftCV: nonpositive value");
  int32_t *lv = cv.leftcvec[read];
  int at = 0;
  for (int k = 1; lv[k] > 0; ++k)
    if (lv[k] > lv[at]) at = k;
  lv[at] = pos;
  int mx = lv[0];
  for (int k = 1; lv[k] > 0; ++k) mx = std::max(mx, lv[k]);
  a.reads.segment[read].lclip = mx;
}

// Mirror of UpdateLeftCV: the smallest slot gives way, so the vector keeps the largest ends
// offered and rclip is the smallest of them. Callers offer pos only when it exceeds rclip, as
// otherwise a better entry would be lost.
void UpdateRightCV(Assembly &a, ClipVectors &cv, int pos, int read) {
  if (pos <= 0) fatal("UpdateRightCV: nonpositive value");
  int32_t *rv = cv.rightcvec[read];
  int at = 0;
  for (int k = 1; rv[k] > 0; ++k)
    if (rv[k] < rv[at]) at = k;
  rv[at] = pos;
  int mn = rv[0];
  for (int k = 1; rv[k] > 0; ++k) mn = std::min(mn, rv[k]);
  a.reads.segment[read].rclip = mn;
}

void FinalizeClipping(Assembly &a, ClipVectors &cv, int32_t *left, int32_t *right) {
  const int seg_num = a.reads.seg_num;
  Fragment *const segment = a.reads.segment;
  FILE *const infop = a.log.infop;
  for (int i = 0; i < seg_num; ++i) {
    Fragment &f = segment[i];
    // With end clipping off the clips span the whole read, and apply_clips then leaves its
    // sequence as it is.
    if (!a.opt.endclipflag) {
      f.lclip = 1;
      f.rclip = f.len;
      continue;
    }
    // No usable quality region: these values make the clipped span fail the length test in
    // apply_clips, which then keeps the read whole and gives it status 4.
    if (f.len <= left[i] || right[i] <= 1) {
      f.lclip = f.len;
      f.rclip = 0;
      continue;
    }
    int32_t *lv = cv.leftcvec[i];
    int n = 0;
    while (lv[n] > 0) ++n;
    int lim = -lv[n];
    // The clip reached by the full depth of hits stands when it lies below the limit. Otherwise
    // the largest slot below the limit is taken, though fewer hits support it: slots 30 and 200
    // with limit 71 give 30.
    if (!(f.lclip < lim)) {
      int bestv = -1;
      for (int k = 0; k < n; ++k)
        if (lv[k] < lim && lv[k] > bestv) bestv = lv[k];
      if (bestv >= 0) {
        f.lclip = bestv;
      } else {
        // No slot lies within the range, so the start of the quality region serves as the clip.
        f.lclip = left[i];
        bool any = false;
        // A slot below f.len was offered by a hit, while untouched slots still hold f.len. The
        // report and status 4 are therefore for reads whose hits all start too far in, not for
        // reads without hits.
        for (int k = 0; k < n; ++k) any = any || lv[k] < f.len;
        if (any) {
          std::fprintf(infop, "No overlap is found in the given 5' clipping range for read %s\n",
                       log_name(a, i).c_str());
          std::fprintf(infop, "  5' clipping ranges for overlaps: ");
          for (int k = 0; k < n; ++k)
            if (lv[k] < f.len) std::fprintf(infop, "%d  ", lv[k] - left[i] + 1);
          std::fprintf(infop, "\n");
          f.status = 4;
        }
      }
    }
    int32_t *rv = cv.rightcvec[i];
    n = 0;
    while (rv[n] > 0) ++n;
    int rim = -rv[n];
    // The same choice at the 3' end with the order reversed: the clip must lie above rim, and the
    // fallback is the smallest slot above it, then the end of the quality region.
    if (!(rim < f.rclip)) {
      int bestv = -1;
      for (int k = 0; k < n; ++k)
        if (rv[k] > rim && (bestv < 0 || rv[k] < bestv)) bestv = rv[k];
      if (bestv >= 0) {
        f.rclip = bestv;
      } else {
        f.rclip = right[i];
        bool any = false;
        for (int k = 0; k < n; ++k) any = any || rv[k] >= 2;
        if (any) {
          std::fprintf(infop, "No overlap is found in the given 3' clipping range for read %s\n",
                       log_name(a, i).c_str());
          std::fprintf(infop, "  3' clipping ranges for overlaps: ");
          for (int k = 0; k < n; ++k)
            if (rv[k] > 1) std::fprintf(infop, "%d  ", right[i] - rv[k] + 1);
          std::fprintf(infop, "\n");
          f.status = 4;
        }
      }
    }
  }
  std::free(cv.cbuffer);
  std::free(cv.cbugger);
  std::free(cv.leftcvec);
  std::free(cv.rightcvec);
  // The destructor of cv frees the same pointers, so they are cleared to keep it from freeing them
  // twice.
  cv.cbuffer = cv.cbugger = nullptr;
  cv.leftcvec = cv.rightcvec = nullptr;
}

ClipVectors::~ClipVectors() {
  std::free(cbuffer);
  std::free(cbugger);
  std::free(leftcvec);
  std::free(rightcvec);
}

namespace {

// The accepted local hit of query (in orientation orient, sequence A of
// length M) with read c: a new overlap at the front of the query's blist,
// and its ends offered to the clip vectors of both reads.
void keep_local_hit(Assembly &a, ClipVectors &cv, int query, int orient, const char *A, int M, int c) {
  AlignHit &h = a.hit;
  Fragment &qf = a.reads.segment[query];
  const Fragment &cf = a.reads.segment[c];
  const int N = cf.len;
  // The starts come from the alignment one below the first aligned base; after this step both ends
  // are inclusive and count from 1. It must run once per hit, and after the length tests in
  // DoClipping, which use the old values.
  ++h.STARI;
  ++h.STARJ;
  Overlap *o = new Overlap;
  a.log.allmem += static_cast<int64_t>(sizeof(Overlap));
  o->b = c;
  o->a = query;
  // Positions refer to the whole, unclipped reads, and for the query to the strand given by
  // orient; apply_clips does not shift them.
  o->astart = h.STARI;
  o->aend = h.ENDI;
  o->bstart = h.STARJ;
  o->bend = h.ENDJ;
  o->aorient = static_cast<int16_t>(orient);
  o->borient = 1;
  o->score = h.SCORE;
  o->alen = h.SBAND;
  o->dovetail = 1;
  o->bnext = qf.blist;
  qf.blist = o;
  if (orient && h.STARI == 1 && h.STARJ == 1 && h.ENDI == M && h.ENDJ == N && M == N &&
      std::memcmp(A + 1, cf.seq + 1, static_cast<size_t>(M)) == 0) {
    std::fprintf(a.log.infop, "Pair of identical reads: %s and %s\n", log_name(a, query).c_str(),
                 log_name(a, c).c_str());
  }
  // Compares how far the hit starts past the start of each read's quality region. If it starts 3
  // bases in on the query and 20 on c, d5 is -17 and only the query's start is offered; within 7
  // bases of each other both are.
  int d5 = (h.STARI - h.topi) - (h.STARJ - h.topj);
  int d3 = (h.boti - h.ENDI) - (h.botj - h.ENDJ);
  bool qs = d5 <= 7, ts = d5 >= -7, qe = d3 <= 7, te = d3 >= -7;
  int start = h.STARI, end = h.ENDI;
  if (!orient) {
    // The hit lies on the reverse strand, so its ends are mapped to forward positions and change
    // places. With M 500, a hit from 11 to 200 becomes 301 to 490, and the two query flags swap
    // along with it.
    start = M - h.ENDI + 1;
    end = M - h.STARI + 1;
    std::swap(qs, qe);
  }
  if (qs && start < qf.lclip) UpdateLeftCV(a, cv, start, query);
  if (qe && end > qf.rclip) UpdateRightCV(a, cv, end, query);
  if (ts && h.STARJ < cf.lclip) UpdateLeftCV(a, cv, h.STARJ, c);
  if (te && h.ENDJ > cf.rclip) UpdateRightCV(a, cv, h.ENDJ, c);
}

// Every read's working sequence becomes its clipped part (the whole read
// saved); a read whose clips leave too little is kept whole and marked.
void apply_clips(Assembly &a) {
  const int over_len = a.opt.over_len;
  for (int i = 0; i < a.reads.seg_num; ++i) {
    Fragment &f = a.reads.segment[i];
    f.fulllen = f.len;
    f.fullseq = f.seq;
    f.fullrseq = f.rseq;
    f.fullqual = f.qual;
    f.fullrqual = f.rqual;
    // Widened to 64 bits so that the sum cannot overflow.
    if (a.opt.endclipflag && f.rclip <= static_cast<int64_t>(f.lclip) + over_len) {
      f.lclip = 1;
      f.rclip = f.fulllen;
      f.status = 4;
    } else {
      f.len = f.rclip - f.lclip + 1;
      // The pointers move into the saved arrays, so index 1 is again the first base. The reverse
      // strand begins at the 3' end and skips what was cut there: with fulllen 500 and clips 21
      // and 470, seq moves by 20, rseq by 30 and len becomes 450.
      f.seq += f.lclip - 1;
      f.qual += f.lclip - 1;
      f.rseq += f.fulllen - f.rclip;
      f.rqual += f.fulllen - f.rclip;
    }
  }
}

// The quality regions of the reads during the clipping stage, freed however
// the stage ends.
struct QualityRegions {
  int32_t *left = nullptr, *right = nullptr;
  QualityRegions(Assembly &a, int n) : left(ckalloc_n<int32_t>(a, n)), right(ckalloc_n<int32_t>(a, n)) {}
  ~QualityRegions() {
    std::free(left);
    std::free(right);
  }
  // A copy would free the same two arrays a second time.
  QualityRegions(const QualityRegions &) = delete;
  QualityRegions &operator=(const QualityRegions &) = delete;
};

}  // namespace

void DoClipping(Assembly &a, int (*matrix)[128], int gapopen) {
  const Options &opt = a.opt;
  const int seg_num = a.reads.seg_num, over_len = opt.over_len;
  Fragment *const segment = a.reads.segment;
  FILE *const infop = a.log.infop;
  AlignHit &h = a.hit;
  a.scoring.v = matrix;
  a.scoring.q = gapopen;
  QualityRegions regions(a, seg_num);
  int32_t *const left = regions.left, *const right = regions.right;
  CalClipWithQual(a, left, right, opt.clipqual, 1);
  ClipVectors cv;
  InitializeClipping(a, cv, left, right);
  FilterIndex fx;
  SetUpFilter(a, fx);
  int64_t taken = 0, since = 0;
  // Even j takes a query forward, odd j its reverse strand. The last read is never a query: three
  // reads give j from 0 to 3 and queries 0 and 1, and a single read gives no rounds.
  for (int64_t j = 0; j <= 2 * static_cast<int64_t>(seg_num) - 3; ++j) {
    int query = static_cast<int>(j / 2);
    int orient = (j % 2 == 0) ? 1 : 0;
    if (!orient && opt.revortoo == 0) continue;
    Fragment &qf = segment[query];
    const char *A = orient ? qf.seq : qf.rseq;
    const int32_t *QA = orient ? qf.qual : qf.rqual;
    int M = qf.len;
    if (orient) {
      h.topi = left[query];
      h.boti = right[query];
    } else {
      // Region bounds mirrored to the reverse strand: with M 500, left 21 and right 450 become 51
      // to 480.
      h.topi = M - right[query] + 1;
      h.boti = M - left[query] + 1;
    }
    // The candidates form a chain through fragpred that starts at fragtail, with -2 as its end.
    fx.fragtail = -2;
    Filter(a, fx, query, orient);
    while (fx.fragtail != -2) {
      int c = fx.fragtail;
      // The link is taken out and reset before any test can skip the pair, so no skipped candidate
      // leaves an old link behind.
      fx.fragtail = fx.fragpred[c];
      fx.fragpred[c] = -1;
      ++taken;
      if (++since > 10000) {
        std::fprintf(infop, "The number of similar pairs of reads processed: %ld\n", static_cast<long>(taken));
        std::fprintf(infop, "The amount of space requested : %ld\n", static_cast<long>(a.log.allmem));
        check_info(a);
        since = 0;
      }
      Fragment &cf = segment[c];
      h.topj = left[c];
      h.botj = right[c];
      int N = cf.len;
      // A band this wide against the query is replaced by the unbanded alignment; otherwise the
      // diagonals found for c bound the search.
      if (opt.halfbdwidth > M / 2) LocalAlign(a, A, cf.seq, QA, cf.qual, M, N);
      else BandedLocalAlign(a, A, cf.seq, QA, cf.qual, M, N, fx.lowdiag[c], fx.updiag[c]);
      if (h.SCORE < opt.cutoffscore) continue;
      // A hit must start more than over_len before the end of the quality region in at least one
      // read, and by the next test end at least over_len past the start of one.
      if (!(h.STARI + over_len < h.boti || h.STARJ + over_len < h.botj)) continue;
      if (!(h.ENDI - over_len >= h.topi || h.ENDJ - over_len >= h.topj)) continue;
      if (!(h.ENDI - h.STARI > over_len) || !(h.ENDJ - h.STARJ > over_len)) continue;
      keep_local_hit(a, cv, query, orient, A, M, c);
    }
  }
  a.results.filter_pairs_total = taken;
  // Must come before apply_clips, which needs the final lclip and rclip and replaces the full
  // length in f.len that the choice uses.
  FinalizeClipping(a, cv, left, right);
  FreeSpace(fx);
  std::printf("Number of segment pairs = %ld; number of pairwise comparisons = %ld\n",
              static_cast<long>(static_cast<int64_t>(seg_num) * (seg_num - 1)), static_cast<long>(taken));
  std::printf("'+' means given segment; '-' means reverse complement\n");
  std::fflush(stdout);
  apply_clips(a);
}

}  // namespace vesk
