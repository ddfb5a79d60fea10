// Library relaxation and extension.
#include "library/relaxation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/compact_rows.h"
#include "library/constraint_list.h"
#include "library/lib_dump.h"
#include "library/packed_library.h"
#include "library/lib_jobs.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/locks.h"
#include "base/memory.h"
#include "system/processes.h"
#include "system/threads.h"
#include "base/timing.h"
#include "system/tmp_files.h"

namespace {

// nseq x (longest length + 1) ints, zero between uses: the marks of the
// plain loop and of the transitive extension.
struct Scratch {
  int nseq = -1, width = -1;
  std::vector<int> cell;
  void fit(const Sequence *S)
  {
    if (refit_residue_slots(S, &nseq, &width)) cell.assign((size_t)nseq * width, 0);
  }
  int &at(int s, int r) { return cell[(size_t)s * width + r]; }
};

// The relaxed weight of every entry of (s, r), in row order: the plain loop.
int *relax_row_plain(const Constraint_list *CL, Scratch &scratch, int s, int r, int *out)
{
  const int *row = CL->residue_index[s][r];
  int c = (row[0] - 1) / ENTRY_FIELDS;
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) scratch.at(row[g + SEQ2], row[g + R2]) = row[g + WE];
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    const int *row2 = CL->residue_index[row[g + SEQ2]][row[g + R2]];
    int m = (row2[0] - 1) / ENTRY_FIELDS;
    double sum = 0;
    for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) {
      int s3 = row2[h + SEQ2], r3 = row2[h + R2];
      float w3 = (float)row2[h + WE];
      if (s3 == s && r3 == r)
        sum += w3;
      else if (int t = scratch.at(s3, r3))
        sum += std::min((float)t, w3);
    }
    int d = std::min(c, m);
    *out++ = d ? (int)(sum / d) : 0;
  }
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) scratch.at(row[g + SEQ2], row[g + R2]) = 0;
  return out;
}

// The same for a packed library, whose weights (0 to 65535) are exact as
// floats and whose sums of them are exact as doubles, so that an integer sum
// gives the same bits. Sixteen residues of a sequence go together, one per
// lane: each slot's marks hold, lane by lane, the weight of that slot in the
// row of the lane's residue (0 when absent; 65535, which no weight exceeds,
// for the residue itself, so that its partner's own weight is the smaller
// one), and the rows of the partners of the sixteen (their union) are read
// once for all of them (packed_lane_sums).
constexpr int LANES = PACKED_LANES;

// The scratch of one thread.
struct Block_work {
  std::vector<Lane_marks> marks;   // one per slot, zero between uses
  std::vector<uint32_t> partners;  // the union of the block's partners, sorted
  std::vector<long long> sums;     // LANES per partner
  std::vector<size_t> mirror;      // per partner, where the block's slots start in its row
  std::vector<uint32_t> bases;     // a compact row: the first slot of each entry's sequence
};

// The packed arrays as the relaxation reads them: the partner slot is the
// partner word under `mask`; the bits above it hold new weights as they are
// found when these are kept in place (relax_in_place), written meanwhile by
// other threads.
struct Packed_rows {
  const Packed_library &P;
  uint32_t *partner;
  const uint16_t *weight;
  uint32_t mask;
  size_t run;
  uint32_t slot(size_t k) const { return __atomic_load_n(partner + k, __ATOMIC_RELAXED) & mask; }
};

// The first position q of q0..q0 + n whose slot is not below x (a row's
// slots are sorted).
size_t first_not_below(const Packed_rows &R, size_t q0, size_t n, uint32_t x)
{
  size_t q = q0;
  while (n > 1) {
    const size_t half = n / 2;
    q = R.slot(q + half - 1) < x ? q + half : q;
    n -= half;
  }
  return q + (n == 1 && R.slot(q) < x);
}

// Partners below slot `from` are left out: their entries get no weight
// (emit is not called for them), their rows are not read. emit(k, own, w,
// m): entry k of the row of slot own gets the new weight w; with MIRROR, m
// is the position of own in the partner's row (its mirror entry), which
// must be there.
template <bool MIRROR, class Emit>
void relax_block(const Packed_rows &R, size_t slot0, int n, size_t from, Block_work &B, Emit &emit)
{
  const Packed_library &P = R.P;
  const Lane_marks zero{};
  B.partners.clear();
  for (int l = 0; l < n; l++)
    for (size_t k = P.first[slot0 + l]; k < P.first[slot0 + l + 1]; k++) {
      const uint32_t y = R.slot(k);
      Lane_marks &m = B.marks[y];
      if (y >= from && !memcmp(&m, &zero, sizeof m)) B.partners.push_back(y);
      m.lane[l] = R.weight[k];
    }
  for (int l = 0; l < n; l++) B.marks[slot0 + l].lane[l] = 0xFFFF;
  std::sort(B.partners.begin(), B.partners.end());
  // a weight of 0 leaves no mark: its partner may come twice
  B.partners.erase(std::unique(B.partners.begin(), B.partners.end()), B.partners.end());
  B.sums.resize(LANES * B.partners.size());
  if (MIRROR) B.mirror.resize(B.partners.size());
  for (size_t u = 0; u < B.partners.size(); u++) {
    const size_t q0 = P.first[B.partners[u]], q1 = P.first[B.partners[u] + 1];
    packed_lane_sums(B.marks.data(), R.partner, R.weight, R.mask, q0, q1, R.run, &B.sums[LANES * u]);
    if (MIRROR) B.mirror[u] = first_not_below(R, q0, q1 - q0, (uint32_t)slot0);
  }
  for (int l = 0; l < n; l++) {
    const size_t own = P.first[slot0 + l], own_end = P.first[slot0 + l + 1];
    const int c = (int)(own_end - own);
    size_t u = 0;
    for (size_t k = own; k < own_end; k++) {
      const uint32_t y = R.slot(k);
      if (y < from) continue;
      while (B.partners[u] != y) u++;
      const int d = std::min(c, (int)(P.first[y + 1] - P.first[y]));
      size_t m = 0;
      if (MIRROR)
        for (m = B.mirror[u]; R.slot(m) != slot0 + l;) m++;
      emit(k, slot0 + l, d ? (int)((double)B.sums[LANES * u + l] / d) : 0, m);
    }
  }
  for (int l = 0; l < n; l++)
    for (size_t k = P.first[slot0 + l]; k < P.first[slot0 + l + 1]; k++) B.marks[R.slot(k)] = zero;
  for (int l = 0; l < n; l++) B.marks[slot0 + l] = zero;
}

// The entries of residues 1..len of sequence s whose partner lies at slot
// `from` or beyond, sixteen residues at a time, emitted as relax_block
// does (with the mirror positions when `from` is not 0).
template <class Emit>
void relax_sequence(const Packed_rows &R, int s, int len, size_t from, Block_work &B, Emit emit)
{
  if (B.marks.empty()) B.marks.assign(R.P.base.back() + 1, Lane_marks{});
  for (int r = 1; r <= len; r += LANES) {
    const size_t slot0 = packed_slot(&R.P, s, r);
    const int n = std::min(LANES, len - r + 1);
    if (from)
      relax_block<true>(R, slot0, n, from, B, emit);
    else
      relax_block<false>(R, slot0, n, from, B, emit);
  }
}

// The packed arrays of P read as they are.
Packed_rows rows_of(const Packed_library &P)
{
  return Packed_rows{P, const_cast<uint32_t *>(P.partner.data()), P.weight.data(), ~0u, packed_run_length(&P)};
}

// Number of entries in the rows of residues 1..len of sequence s.
size_t count_entries(const Constraint_list *CL, int s)
{
  size_t n = 0;
  for (int r = 1; r <= CL->S->len[s]; r++) n += (size_t)(CL->residue_index[s][r][0] - 1) / ENTRY_FIELDS;
  return n;
}

// Keeps, in every row, the entries whose weight is above limit.
void filter_rows(Constraint_list *CL, int limit)
{
  for (int s = 0; s < CL->S->nseq; s++)
    for (int r = 0; r <= CL->S->len[s]; r++) {
      int *&row = CL->residue_index[s][r];
      int out = 1;
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS)
        if (row[g + WE] > limit) {
          if (out != g) memmove(row + out, row + g, ENTRY_FIELDS * sizeof(int));
          out += ENTRY_FIELDS;
        }
      row[0] = out;
      long cap = read_array_size(row, sizeof(int));
      if ((long)out * 4 < cap) row = (int *)vrealloc(row, (size_t)std::max(out * 2, 1) * sizeof(int));
    }
  CL->ne = constraint_list2ne(CL);
}

bool usable(Constraint_list *CL) { return CL && CL->S && (CL->residue_index || CL->packed); }

// Weights above this survive the relaxation.
constexpr int KEPT_ABOVE = 10;

// New weights of the rows of residues 1..len of every sequence, sequence by
// sequence on `workers` threads: the packed loop when P is given, else the
// plain one. w[s] gets sequence s's weights in row order.
std::vector<std::vector<int>> relaxed_row_weights(const Constraint_list *CL, const Packed_library *P, int workers,
                                                  FILE *log)
{
  const Sequence *S = CL->S;
  std::vector<std::vector<int>> w((size_t)S->nseq);
  std::vector<Scratch> scratch((size_t)std::max(workers, 1));
  std::vector<Block_work> blocks((size_t)std::max(workers, 1));
  run_threads_reporting(workers, (size_t)S->nseq, [&](size_t item, int worker) {
    const int s = (int)item;
    std::vector<int> &out = w[item];
    out.resize(count_entries(CL, s));
    int *o = out.data();
    if (P) {
      relax_sequence(rows_of(*P), s, S->len[s], 0, blocks[(size_t)worker],
                     [&](size_t, size_t, int x, size_t) { *o++ = x; });
    } else {
      Scratch &sc = scratch[(size_t)worker];
      sc.fit(S);
      for (int r = 1; r <= S->len[s]; r++) o = relax_row_plain(CL, sc, s, r, o);
    }
  }, log, "Relax Library");
  return w;
}

// The library of the entries of P whose weight_of(k) is above KEPT_ABOVE,
// with that weight (in the same order), built sequence by sequence on
// `workers` threads; null when it does not fit in 16 bits.
template <class Weight_of>
Packed_library *kept_entries(const Packed_library &P, int nseq, int workers, Weight_of weight_of)
{
  Packed_library *R = new Packed_library;
  R->nseq = P.nseq;
  R->base = P.base;
  const size_t slots = P.base.back();
  R->first.assign(slots + 1, 0);
  std::vector<char> fits((size_t)nseq, 1);
  run_threads(workers, (size_t)nseq, [&](size_t s, int) {
    for (size_t x = P.base[s]; x < P.base[s + 1]; x++)
      for (size_t k = P.first[x]; k < P.first[x + 1]; k++) {
        const int w = weight_of(k);
        if (w > UINT16_MAX) fits[s] = 0;
        R->first[x + 1] += w > KEPT_ABOVE;
      }
  });
  if (std::find(fits.begin(), fits.end(), 0) != fits.end()) return free_packed_library(R);
  for (size_t x = 0; x < slots; x++) R->first[x + 1] += R->first[x];
  R->partner.resize(R->first.back());
  R->weight.resize(R->first.back());
  run_threads(workers, (size_t)nseq, [&](size_t s, int) {
    size_t at = R->first[P.base[s]];
    for (size_t k = P.first[P.base[s]]; k < P.first[P.base[s + 1]]; k++) {
      const int w = weight_of(k);
      if (w <= KEPT_ABOVE) continue;
      R->partner[at] = P.partner[k];
      R->weight[at++] = (uint16_t)w;
    }
  });
  return R;
}

// Whether every pair's relaxed weight is the same both ways: each entry
// (A, B) has its mirror (B, A) of the same weight (both sums then add the
// same terms, both divisors are the same) and no residue 0 has an entry
// (those keep their own weight).
bool relaxes_both_ways(const Packed_library &P, int nseq)
{
  if (!P.mirrored) return false;
  for (int s = 0; s < nseq; s++) {
    const size_t z = P.base[(size_t)s];
    if (P.first[z + 1] != P.first[z]) return false;
  }
  return true;
}

// The relaxed weight of every entry of a library that relaxes both ways:
// each pair's once, from the residue of the lower sequence, written at both
// of its entries. No sum has more than min(c, m) terms, none above the
// largest weight, so 16 bits hold every new weight.
std::vector<uint16_t, Unset_allocator<uint16_t>> weights_both_ways(const Packed_library &P, const Sequence *S,
                                                                   int workers, FILE *log)
{
  std::vector<uint16_t, Unset_allocator<uint16_t>> w(P.partner.size());
  std::vector<Block_work> blocks((size_t)std::max(workers, 1));
  const Packed_rows R = rows_of(P);
  run_threads_reporting(workers, (size_t)S->nseq, [&](size_t item, int worker) {
    relax_sequence(R, (int)item, S->len[item], P.base[item + 1], blocks[(size_t)worker],
                   [&](size_t k, size_t, int x, size_t mirror) { w[k] = w[mirror] = (uint16_t)x; });
  }, log, "Relax Library");
  return w;
}

// Slots and weights that leave room in the partner words for the new
// weights: the slots in 22 bits, the weights (and so the new ones) in 10;
// the kept pairs of a compact library and the joined form are coded the
// same way.
constexpr int SLOT_BITS = JOINED_SLOT_BITS;
constexpr uint32_t SLOT_MASK = JOINED_SLOT_MASK;
static_assert(COMPACT_SLOT_LIMIT == (size_t)SLOT_MASK + 1 && CODE_WEIGHT_LIMIT == JOINED_WEIGHT_LIMIT,
              "kept pairs fit a word");
bool room_in_partner_words(const Packed_library &P)
{
  return P.base.back() <= SLOT_MASK + 1 &&
         (P.weight.empty() || *std::max_element(P.weight.begin(), P.weight.end()) < (1 << (32 - SLOT_BITS)));
}

// The relaxation of a library that relaxes both ways and leaves room in its
// partner words, done in place: the new weights as weights_both_ways finds
// them, each kept above the entry's slot as it is found, then the entries
// kept moved to the front, held joined, and the rest handed back.
void relax_in_place(Packed_library &P, const Sequence *S, int workers, FILE *log)
{
  std::vector<Block_work> blocks((size_t)std::max(workers, 1));
  const Packed_rows R{P, P.partner.data(), P.weight.data(), SLOT_MASK, packed_run_length(&P)};
  run_threads_reporting(workers, (size_t)S->nseq, [&](size_t item, int worker) {
    relax_sequence(R, (int)item, S->len[item], P.base[item + 1], blocks[(size_t)worker],
                   [&](size_t k, size_t own, int x, size_t mirror) {
                     const uint32_t high = (uint32_t)x << SLOT_BITS;
                     __atomic_store_n(&P.partner[k], R.slot(k) | high, __ATOMIC_RELAXED);
                     __atomic_store_n(&P.partner[mirror], (uint32_t)own | high, __ATOMIC_RELAXED);
                   });
  }, log, "Relax Library");
  blocks.clear();
  size_t out = 0;
  const size_t slots = P.base.back();
  for (size_t x = 0; x < slots; x++) {
    const size_t a = P.first[x], b = P.first[x + 1];
    P.first[x] = out;
    for (size_t k = a; k < b; k++) {
      const uint32_t w = P.partner[k] >> SLOT_BITS;
      if ((int)w <= KEPT_ABOVE) continue;
      P.partner[out++] = P.partner[k];
    }
  }
  P.first[slots] = out;
  P.partner.resize(out);
  release_pages(P.partner.data() + out, (P.partner.capacity() - out) * sizeof(uint32_t));
  decltype(P.weight)().swap(P.weight);
  P.joined = true;
}

// The relaxed weights of the pairs of residues 1..n of slot0 on of sequence
// s (a block of at most sixteen) with the residues of the later sequences,
// of a library held compact: as relax_block finds them.
// emit(x, y, w): entry (x, y) gets the new weight w, x of the block and y
// in a later sequence, x then y ascending.
template <class Emit>
void relax_compact_block(const Packed_library &P, int s, size_t slot0, int n, size_t run, Block_work &B, Emit &emit)
{
  const size_t from = P.base[(size_t)s + 1];
  const Lane_marks zero{};
  B.partners.clear();
  for (int l = 0; l < n; l++)
    for_each_packed_entry(P, slot0 + l, [&](size_t y, int w) {
      Lane_marks &m = B.marks[y];
      if (y >= from && !memcmp(&m, &zero, sizeof m)) B.partners.push_back((uint32_t)y);
      m.lane[l] = (uint16_t)w;
    });
  for (int l = 0; l < n; l++) B.marks[slot0 + l].lane[l] = 0xFFFF;
  std::sort(B.partners.begin(), B.partners.end());
  B.partners.erase(std::unique(B.partners.begin(), B.partners.end()), B.partners.end());
  B.sums.resize(LANES * B.partners.size());
  for (size_t u = 0; u < B.partners.size(); u++)
    compact_lane_sums(B.marks.data(), P, B.partners[u], run, &B.sums[LANES * u], B.bases);
  for (int l = 0; l < n; l++) {
    const size_t x = slot0 + l;
    const int c = (int)(P.first[x + 1] - P.first[x]);
    size_t u = 0;
    for_each_packed_entry(P, x, [&](size_t y, int) {
      if (y < from) return;
      while (B.partners[u] != y) u++;
      const int d = std::min(c, (int)(P.first[y + 1] - P.first[y]));
      emit(x, y, d ? (int)((double)B.sums[LANES * u + l] / d) : 0);
    });
  }
  for (int l = 0; l < n; l++) {
    for_each_packed_entry(P, slot0 + l, [&](size_t y, int) { B.marks[y] = zero; });
    B.marks[slot0 + l] = zero;
  }
}

// The entries kept by the relaxation of a compact library, sequence by
// sequence: for each slot of the sequence (kept_n of them), its partners
// in later sequences, slot | new weight << SLOT_BITS.
struct Kept_pairs {
  std::vector<std::vector<uint32_t>> of_sequence;
  std::vector<uint32_t> kept_n;
};

// The rows of a compact library no longer read: a sequence's pairs reach
// only later sequences, so once every sequence below `low` is relaxed their
// rows are read no more, and their pages are handed back as the relaxation
// goes.
struct Rows_read {
  std::mutex lock;
  std::vector<char> done;
  size_t low = 0;
  void finished(const Packed_library &P, size_t s)
  {
    std::lock_guard<std::mutex> hold(lock);
    done[s] = 1;
    const size_t was = low;
    while (low < done.size() && done[low]) low++;
    if (low == was) return;
    const size_t slot = P.base[low];
    release_pages((void *)P.code.data(), 3 * P.first[slot]);
    release_pages((void *)P.group.data(), slot * (size_t)P.nseq);
  }
};

// The relaxation of a library held compact (mirrored, no residue 0
// entry): each pair's new weight found once, from the residue of the lower
// sequence, and kept when above KEPT_ABOVE. The rows of P are handed back
// to the system as they are read for the last time (P is then to be freed
// unread).
Kept_pairs relax_compact(const Packed_library &P, const Sequence *S, int workers, FILE *log)
{
  Kept_pairs K;
  K.of_sequence.resize((size_t)S->nseq);
  K.kept_n.assign(P.base.back(), 0);
  std::vector<Block_work> blocks((size_t)std::max(workers, 1));
  const size_t run = packed_run_length(&P);
  Rows_read read;
  read.done.assign((size_t)S->nseq, 0);
  run_threads_reporting(workers, (size_t)S->nseq, [&](size_t s, int worker) {
    Block_work &B = blocks[(size_t)worker];
    if (B.marks.empty()) B.marks.assign(P.base.back() + 1, Lane_marks{});
    std::vector<uint32_t> &kept = K.of_sequence[s];
    auto emit = [&](size_t x, size_t y, int w) {
      if (w <= KEPT_ABOVE) return;
      kept.push_back((uint32_t)y | (uint32_t)w << SLOT_BITS);
      K.kept_n[x]++;
    };
    for (int r = 1; r <= S->len[s]; r += LANES)
      relax_compact_block(P, (int)s, packed_slot(&P, (int)s, r), std::min(LANES, S->len[s] - r + 1), run, B, emit);
    kept.shrink_to_fit();
    read.finished(P, s);
  }, log, "Relax Library");
  return K;
}

// The library of the kept pairs, each both ways, held joined (base: the
// slots of the relaxed library). Rows are written from the last sequence
// down: a row takes its lower partners from the back of the kept pairs of
// the earlier slots (whose pairs with later sequences are taken first),
// then its own kept pairs. A sequence's kept pairs are released once its
// rows are written, every later row having taken its mirrors by then, so
// that K and the rows are never held whole at once.
Packed_library *kept_pairs_both_ways(Kept_pairs &K, const std::vector<size_t> &base)
{
  Packed_library *R = new Packed_library;
  const size_t nseq = base.size() - 1, slots = base.back();
  R->nseq = (int)nseq;
  R->base = base;
  R->mirrored = R->joined = true;
  R->first.assign(slots + 1, 0);
  std::vector<int> seq_of(slots);
  // each slot's kept pairs: from[x] on in its sequence's list; the ones not
  // yet taken as mirrors end at to[x], the last of them in sequence tail[x]
  std::vector<size_t> from(slots), to(slots);
  std::vector<int> tail(slots, -1);
  for (size_t s = 0, x = 0; s < nseq; s++) {
    size_t i = 0;
    for (; x < base[s + 1]; x++) {
      seq_of[x] = (int)s;
      from[x] = i;
      for (uint32_t c = 0; c < K.kept_n[x]; c++, i++) {
        R->first[x + 1]++;
        R->first[(K.of_sequence[s][i] & SLOT_MASK) + 1]++;
      }
      to[x] = i;
    }
  }
  for (size_t x = 0; x < slots; x++) R->first[x + 1] += R->first[x];
  for (size_t x = 0; x < slots; x++)
    if (to[x] > from[x]) tail[x] = seq_of[K.of_sequence[(size_t)seq_of[x]][to[x] - 1] & SLOT_MASK];
  R->partner.resize(R->first.back());
  std::vector<size_t> next;
  size_t freed = 0;
  for (size_t t = nseq; t-- > 0;) {
    next.assign(R->first.begin() + (long)base[t], R->first.begin() + (long)base[t + 1]);
    for (size_t x = 0; x < base[t]; x++) {
      if (tail[x] != (int)t) continue;
      const std::vector<uint32_t> &L = K.of_sequence[(size_t)seq_of[x]];
      size_t y = 0;
      while (to[x] > from[x] && (y = L[to[x] - 1] & SLOT_MASK) >= base[t])
        R->partner[next[y - base[t]]++] = (uint32_t)x | (L[--to[x]] & ~SLOT_MASK);
      tail[x] = to[x] > from[x] ? seq_of[y] : -1;
    }
    const std::vector<uint32_t> &own = K.of_sequence[t];
    for (size_t y = base[t]; y < base[t + 1]; y++) {
      const size_t end = y + 1 < base[t + 1] ? from[y + 1] : own.size();
      std::copy(own.begin() + (long)from[y], own.begin() + (long)end, R->partner.begin() + (long)next[y - base[t]]);
    }
    freed += own.capacity() * sizeof(uint32_t);
    std::vector<uint32_t>().swap(K.of_sequence[t]);
    if (freed > ((size_t)8 << 20)) {
      release_free_memory();
      freed = 0;
    }
  }
  return R;
}

// Writes the rows of the entries of P whose weight_of(k) is above
// KEPT_ABOVE, as (s2, r2, weight, 1, 0), exactly sized.
template <class Weight_of>
void write_kept_rows(Constraint_list *CL, const Packed_library &P, Weight_of weight_of)
{
  const Sequence *S = CL->S;
  std::vector<int> seq_of(P.base.back());
  for (int s = 0; s < S->nseq; s++)
    std::fill(seq_of.begin() + (long)P.base[(size_t)s], seq_of.begin() + (long)P.base[(size_t)s + 1], s);
  long ne = 0;
  for (int s = 0; s < S->nseq; s++)
    for (int r = 0; r <= S->len[s]; r++) {
      const size_t x = packed_slot(&P, s, r);
      int n = 0;
      for (size_t k = P.first[x]; k < P.first[x + 1]; k++) n += weight_of(k) > KEPT_ABOVE;
      int *&row = CL->residue_index[s][r];
      row = (int *)vrealloc(row, (size_t)(1 + ENTRY_FIELDS * n) * sizeof(int));
      row[0] = 1 + ENTRY_FIELDS * n;
      int *e = row + 1;
      for (size_t k = P.first[x]; k < P.first[x + 1]; k++) {
        const int w = weight_of(k);
        if (w <= KEPT_ABOVE) continue;
        e[SEQ2] = seq_of[P.partner[k]];
        e[R2] = (int)(P.partner[k] - P.base[(size_t)e[SEQ2]]);
        e[WE] = w;
        e[CONS] = 1;
        e[MISC] = 0;
        e += ENTRY_FIELDS;
      }
      ne += n;
    }
  CL->ne = (int)ne;
}

// The relaxation of a packed library: the entries whose new weight is above
// KEPT_ABOVE, residue 0's entries kept on their own weight, held packed
// (joined where they fit) while CL->keep_packed asks for it, else written as
// rows (s2, r2, weight, 1, 0). A compact library is freed before the kept
// entries are written out, so that the two are never held at once.
void relax_packed(Constraint_list *CL, int workers, FILE *log)
{
  const Sequence *S = CL->S;
  Packed_library *P = CL->packed;
  Packed_library *R = nullptr;
  split_packed_weights(P);
  if (P->compact) {
    Kept_pairs K = relax_compact(*P, S, workers, log);
    const std::vector<size_t> base = P->base;
    CL->packed = free_packed_library(CL->packed);
    R = kept_pairs_both_ways(K, base);
    release_free_memory();
    CL->packed = R;
    CL->ne = (int)R->partner.size();
    if (!CL->keep_packed) unpack_packed_library(CL);
    return;
  }
  if (relaxes_both_ways(*P, S->nseq) && room_in_partner_words(*P)) {
    relax_in_place(*P, S, workers, log);
    CL->ne = (int)P->partner.size();
    if (!CL->keep_packed) unpack_packed_library(CL);
    return;
  }
  if (relaxes_both_ways(*P, S->nseq)) {
    const auto w = weights_both_ways(*P, S, workers, log);
    R = kept_entries(*P, S->nseq, workers, [&](size_t k) { return (int)w[k]; });
    // a pair's new weight is the same both ways: it is kept both ways
    R->mirrored = true;
    join_packed_weights(R);
  } else {
    std::vector<int> w(P->weight.begin(), P->weight.end());
    std::vector<Block_work> blocks((size_t)std::max(workers, 1));
    const Packed_rows rows = rows_of(*P);
    run_threads_reporting(workers, (size_t)S->nseq, [&](size_t item, int worker) {
      relax_sequence(rows, (int)item, S->len[item], 0, blocks[(size_t)worker],
                     [&](size_t k, size_t, int x, size_t) { w[k] = x; });
    }, log, "Relax Library");
    R = kept_entries(*P, S->nseq, workers, [&](size_t k) { return w[k]; });
    // a weight beyond 16 bits: the rows straight away
    if (!R) write_kept_rows(CL, *P, [&](size_t k) { return w[k]; });
    if (R) join_packed_weights(R);
  }
  CL->packed = free_packed_library(CL->packed);
  if (R) {
    CL->packed = R;
    CL->ne = (int)R->partner.size();
    if (!CL->keep_packed) unpack_packed_library(CL);
  }
}

}  // namespace

Constraint_list *relax_constraint_list(Constraint_list *CL)
{
  if (!usable(CL)) return CL;
  int n = strstr(CL->multi_core, "relax") ? get_nproc() : 1;
  return fork_relax_constraint_list(CL, n, n);
}

Constraint_list *fork_relax_constraint_list(Constraint_list *CL, int k, int n)
{
  if (!usable(CL)) return CL;
  k = std::max(k, 1);
  FILE *log = CL->log_stream;
  if (log) fprintf(log, "\nLibrary Relaxation: Multi_proc [%d]\n ", n);
  const int old_ne = CL->ne;
  if (CL->packed) {
    relax_packed(CL, k, log);
  } else {
    Packed_library *P = pack_constraint_list(CL, k);
    const std::vector<std::vector<int>> w = relaxed_row_weights(CL, P, k, log);
    free_packed_library(P);
    for (int s = 0; s < CL->S->nseq; s++) {
      const int *next = w[(size_t)s].data();
      for (int r = 1; r <= CL->S->len[s]; r++) {
        int *row = CL->residue_index[s][r];
        for (int g = 1; g < row[0]; g += ENTRY_FIELDS) row[g + WE] = *next++;
      }
    }
    filter_rows(CL, KEPT_ABOVE);
  }
  if (log) fprintf(log, "\nRelaxation Summary: [%d]--->[%d]\n", old_ne, CL->ne);
  return CL;
}

int *relax_weights(Constraint_list *CL, int plain)
{
  if (!usable(CL)) return nullptr;
  unpack_packed_library(CL);
  Packed_library *P = plain ? nullptr : pack_constraint_list(CL);
  const std::vector<std::vector<int>> w = relaxed_row_weights(CL, P, 1, nullptr);
  free_packed_library(P);
  size_t n = 0;
  for (const auto &v : w) n += v.size();
  int *out = static_cast<int *>(vcalloc(std::max(n, (size_t)1), sizeof(int)));
  size_t at = 0;
  for (const auto &v : w) {
    std::copy(v.begin(), v.end(), out + at);
    at += v.size();
  }
  return out;
}

Constraint_list *extend_constraint_list(Constraint_list *CL)
{
  if (!usable(CL)) return CL;
  unpack_packed_library(CL);
  std::string dump = vtmpnam(nullptr);
  FILE *fp = vfopen(dump.c_str(), "w");
  Scratch scratch;
  scratch.fit(CL->S);
  for (int i = 0; i < CL->S->nseq; i++)
    for (int j = 1; j <= CL->S->len[i]; j++) {
      const int *row = CL->residue_index[i][j];
      scratch.at(i, j) = 1;
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) scratch.at(row[g + SEQ2], row[g + R2]) = row[g + WE];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        int w12 = row[g + WE];
        const int *row2 = CL->residue_index[row[g + SEQ2]][row[g + R2]];
        for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) {
          int s3 = row2[h + SEQ2], r3 = row2[h + R2];
          if (scratch.at(s3, r3) || s3 <= i) continue;
          int w = std::min(w12, row2[h + WE]);
          fprintf(fp, "%d %d %d %d %d %d %d ", s3, r3, w, 1, 0, i, j);
          fprintf(fp, "%d %d %d %d %d %d %d ", i, j, w, 1, 0, s3, r3);
        }
      }
      scratch.at(i, j) = 0;
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) scratch.at(row[g + SEQ2], row[g + R2]) = 0;
    }
  vfclose(fp);
  return undump_constraint_list(CL, dump.c_str());
}

Constraint_list *rna_lib_extension(Constraint_list *CL, Constraint_list *R)
{
  if (!usable(CL) || !R || !R->residue_index || !R->S) return CL;
  unpack_packed_library(CL);
  static std::string dump;
  if (dump.empty()) dump = vtmpnam(nullptr);
  FILE *fp = vfopen(dump.c_str(), "w");
  auto partners = [&](int s, int r) {
    std::vector<int> v;
    if (s < R->S->nseq && r <= R->S->len[s]) {
      const int *row = R->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) v.push_back(row[g + R2]);
    }
    return v;
  };
  for (int i = 0; i < CL->S->nseq; i++)
    for (int j = 1; j <= CL->S->len[i]; j++) {
      const int *row = CL->residue_index[i][j];
      std::vector<int> P = partners(i, j);
      if (P.empty()) continue;
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        int s2 = row[g + SEQ2], r2 = row[g + R2], w = row[g + WE];
        for (int q : partners(s2, r2))
          for (int p : P) fprintf(fp, "%d %d %d %d %d %d %d ", s2, q, w, 0, 0, i, p);
      }
    }
  vfclose(fp);
  return undump_constraint_list(CL, dump.c_str());
}

Constraint_list *nfork_relax_constraint_list_4gp(Constraint_list *CL)
{
  if (!usable(CL)) return CL;
  unpack_packed_library(CL);
  std::vector<int> v;
  for (int i = 0; i < CL->S->nseq; i++)
    for (int j = 1; j <= CL->S->len[i]; j++) {
      const int *row = CL->residue_index[i][j];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS)
        v.push_back(residue_pair_extended_list_pc(CL, i, j, row[g + SEQ2], row[g + R2]));
    }
  size_t k = 0;
  for (int i = 0; i < CL->S->nseq; i++)
    for (int j = 1; j <= CL->S->len[i]; j++) {
      int *row = CL->residue_index[i][j];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) row[g + WE] = v[k++];
    }
  filter_rows(CL, 0);
  return CL;
}

Constraint_list *relax_constraint_list_4gp(Constraint_list *CL) { return nfork_relax_constraint_list_4gp(CL); }
Constraint_list *fork_relax_constraint_list_4gp(Constraint_list *CL) { return nfork_relax_constraint_list_4gp(CL); }

Constraint_list *expand_constraint_list_4gp(Constraint_list *CL, int T)
{
  if (!usable(CL)) return CL;
  unpack_packed_library(CL);
  struct Pair {
    int i, j, s2, r2, e;
  };
  std::vector<Pair> add;
  for (int i = 0; i < CL->S->nseq; i++)
    for (int j = 1; j <= CL->S->len[i]; j++) {
      const int *row = CL->residue_index[i][j];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        int e = residue_pair_extended_list_4gp(CL, row[g + SEQ2], row[g + R2], i, j);
        if (e > T) add.push_back({i, j, row[g + SEQ2], row[g + R2], e});
      }
    }
  for (const Pair &p : add) {
    int e[INDEX + 1] = {p.s2, p.r2, p.e, 0, 0, p.i, p.j, 0};
    add_entry2list(e, CL);
  }
  return CL;
}
