// Residue pair lists and packed libraries held compact.
#include "library/compact_rows.h"

#include <algorithm>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "records/sequence.h"
#include "system/threads.h"

// Packs sorted residue pair rows and whole packed libraries into three-byte entries, expands a
// library back to the flat form, and sums lane minima straight from the packed bytes. Packing a
// library counts first, turns the counts into offsets, then writes the codes. An entry stores only
// the partner's residue; its sequence follows from the entry's place among the slot's group
// counts, which ties the readers to the writing order. The lane sums rebuild those sequences once
// a row, then run plain, vector or AVX2 code over the entries.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "entry codes are read as little-endian words");

namespace {

// Writes exactly three bytes, so a neighbouring entry is never touched; both values must already
// be known to fit. Residue 5 with weight 100 gives 100 x 16384 + 5 = 0x190005, stored as the bytes
// 05 00 19.
void put_code(uint8_t *code, size_t k, int residue, int weight) {
  const uint32_t e = (uint32_t)residue | (uint32_t)weight << CODE_RESIDUE_BITS;
  memcpy(code + 3 * k, &e, 3);
}

// Whether the n sorted rows fit the code of a list whose first sequence
// has len1 residues; count gets each r1's number of rows.
bool rows_fit_code(const int *rows, int n, int len1, std::vector<uint8_t> &count) {
  if (len1 < 0) return false;
  count.assign((size_t)len1 + 1, 0);
  for (int k = 0; k < n; k++) {
    const int r1 = rows[3 * k], r2 = rows[3 * k + 1], w = rows[3 * k + 2];
    if (r1 < 0 || r1 > len1 || r2 < 0 || r2 > (int)CODE_RESIDUE_MASK || w < 0 || w >= CODE_WEIGHT_LIMIT) return false;
    // A 256th row of one residue would wrap its byte. The code does not store r1, which is implied
    // by the counts, so rows whose r1 steps back are refused too.
    if (count[(size_t)r1] == UINT8_MAX || (k > 0 && r1 < rows[3 * k - 3])) return false;
    count[(size_t)r1]++;
  }
  return true;
}

}  // namespace

void set_residue_pairs(Residue_pair_list &L, const int *rows, int n, int len1) {
  release_residue_pairs(L);
  std::vector<uint8_t> count;
  if (!rows_fit_code(rows, n, len1, count)) {
    L.rows.assign(rows, rows + (size_t)3 * n);
    return;
  }
  L.count = std::move(count);
  // The extra byte lets entry_code read four bytes at the last entry. It also keeps code non-empty
  // when n is 0, which is how readers tell a coded list from plain rows.
  L.code.assign((size_t)3 * n + 1, 0);
  for (int k = 0; k < n; k++) put_code(L.code.data(), (size_t)k, rows[3 * k + 1], rows[3 * k + 2]);
}

size_t residue_pair_count(const Residue_pair_list &L) {
  // Discounts the padding byte: 7 bytes of code are (7 - 1) / 3 = 2 rows.
  return L.rows.size() / 3 + (L.code.empty() ? 0 : (L.code.size() - 1) / 3);
}

Packed_library *pack_compact_rows(const Sequence *S, std::vector<Residue_pair_list> &lists, int workers) {
  const size_t nseq = (size_t)S->nseq;
  for (size_t s = 0; s < nseq; s++)
    if (S->len[s] > (int)CODE_RESIDUE_MASK) return nullptr;
  Packed_library *P = empty_packed_library(S);
  const size_t slots = P->base.back();
  size_t entries = 0;
  // Each row makes an entry in both of its sequences. With 10 sequences and 1000 slots the groups
  // take 10000 bytes, so the test below wants more than 3333 entries.
  for (const Residue_pair_list &L : lists) entries += 2 * residue_pair_count(L);
  // the relaxation keeps its slots in 22 bits; the groups must cost less
  // than the 3 bytes an entry saved
  if (slots > COMPACT_SLOT_LIMIT || nseq * slots >= 3 * entries) return free_packed_library(P);
  P->group.assign(slots * nseq, 0);
  const Pair_lists_by_sequence of = pair_lists_by_sequence(lists, S->nseq);
  // One char a sequence, not vector<bool>, whose packed bits would make threads write to the same
  // byte.
  std::vector<char> fits(nseq, 1);
  // Each thread counts only into the group rows of its own sequence's slots, so no lock is needed.
  run_threads(workers, nseq, [&](size_t s, int) {
    visit_sequence_entries(*P, lists, of, (int)s, [&](size_t x, size_t y, int t, int w) {
      uint8_t &g = P->group[x * nseq + (size_t)t];
      // residue 0 has no entry in a library relaxed both ways
      if (g == UINT8_MAX || w >= CODE_WEIGHT_LIMIT || x == P->base[s] || y == P->base[(size_t)t])
        fits[s] = 0;
      else
        g++;
    });
  });
  // The lists have only been read up to here, so the caller can still pack them another way.
  if (std::find(fits.begin(), fits.end(), 0) != fits.end()) return free_packed_library(P);
  P->first.assign(slots + 1, 0);
  // Running totals give each slot its range of entries: slots with 2, 0 and 3 entries get first =
  // 0, 2, 2, 5.
  for (size_t x = 0; x < slots; x++) {
    size_t n = 0;
    for (size_t t = 0; t < nseq; t++) n += P->group[x * nseq + t];
    P->first[x + 1] = P->first[x] + n;
  }
  P->code.resize(3 * P->first.back() + 1);
  P->code.back() = 0;
  // Write positions, one a slot. The second visit must meet the entries in increasing partner
  // sequence, since the group counts are read back in that order.
  std::vector<size_t> next(P->first.begin(), P->first.end() - 1);
  fill_releasing_lists(lists, of, workers, [&](int s) {
    visit_sequence_entries(*P, lists, of, s, [&](size_t x, size_t y, int t, int w) {
      put_code(P->code.data(), next[x]++, (int)(y - P->base[(size_t)t]), w);
    });
  });
  P->mirrored = true;
  P->compact = true;
  return P;
}

void flatten_packed_library(Packed_library *P) {
  // The compact flag must stay set until the loop is done, because for_each_packed_entry chooses
  // its decoding by it. The offsets in first serve both forms and are kept.
  if (!P || !P->compact) return;
  P->partner.resize(P->first.back());
  P->weight.resize(P->first.back());
  size_t k = 0;
  for (size_t x = 0; x + 1 < P->first.size(); x++)
    for_each_packed_entry(*P, x, [&](size_t y, int w) {
      P->partner[k] = (uint32_t)y;
      P->weight[k++] = (uint16_t)w;
    });
  P->compact = false;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(P->group);
  decltype(P->code)().swap(P->code);
}

namespace {

typedef uint16_t v16w __attribute__((vector_size(32)));
#pragma GCC diagnostic ignored "-Wpsabi"

// Widens the sixteen 16-bit lanes into the totals. A lane gains at most 1023 an entry, so a run of
// 64 reaches at most 65472 and fits, while 65 full weights would wrap.
void flush(const uint16_t *acc, long long *sum) {
  for (int l = 0; l < PACKED_LANES; l++) sum[l] += acc[l];
}

// The first slot of the partner's sequence of every entry of slot y, into
// `bases`; their number. Each group's start is stored eight times whatever
// its size (a longer group is finished apart), so that the rows' short
// groups cost no branch.
inline __attribute__((always_inline)) size_t row_bases(const Packed_library &P, size_t y,
                                                       std::vector<uint32_t> &bases) {
  const size_t n = P.first[y + 1] - P.first[y];
  // Eight spare places, because an empty last group still stores eight values starting at index n.
  if (bases.size() < n + 8) bases.resize(n + 8);
  uint32_t *o = bases.data();
  const uint8_t *g = P.group.data() + y * (size_t)P.nseq;
  const size_t *base = P.base.data();
  size_t k = 0;
  // Each group overwrites the surplus of the one before. Counts 2, 0, 3 with bases 0, 50, 90 leave
  // 0, 0, 90, 90, 90 in the first five places.
  for (int t = 0; t < P.nseq; t++) {
    const uint32_t b = (uint32_t)base[t];
    const int c = g[t];
    for (int i = 0; i < 8; i++) o[k + (size_t)i] = b;
    for (int i = 8; i < c; i++) o[k + (size_t)i] = b;
    k += (size_t)c;
  }
  return n;
}

inline size_t slot_at(const uint32_t *bases, const uint8_t *code, size_t k) {
  return bases[k] + (entry_code(code, k) & CODE_RESIDUE_MASK);
}
inline uint16_t weight_at(const uint8_t *code, size_t k) {
  return (uint16_t)(entry_code(code, k) >> CODE_RESIDUE_BITS);
}

void compact_sums_plain(const Lane_marks *marks, const Packed_library &P, size_t y, long long *sum,
                        std::vector<uint32_t> &bases) {
  // Adds straight into the wide totals, so this way needs no run length.
  for (int l = 0; l < PACKED_LANES; l++) sum[l] = 0;
  const size_t n = row_bases(P, y, bases);
  const uint8_t *code = P.code.data() + 3 * P.first[y];
  for (size_t k = 0; k < n; k++) {
    const Lane_marks &m = marks[slot_at(bases.data(), code, k)];
    for (int l = 0; l < PACKED_LANES; l++) sum[l] += std::min(m.lane[l], weight_at(code, k));
  }
}

void compact_sums_vectors(const Lane_marks *marks, const Packed_library &P, size_t y, size_t run, long long *sum,
                          std::vector<uint32_t> &bases) {
  for (int l = 0; l < PACKED_LANES; l++) sum[l] = 0;
  const size_t n = row_bases(P, y, bases);
  const uint8_t *code = P.code.data() + 3 * P.first[y];
  for (size_t a = 0; a < n; a += run) {
    const size_t b = std::min(n, a + run);
    v16w acc = {0};
    for (size_t k = a; k < b; k++) {
      v16w m;
      // Copying the lanes out avoids assuming that the marks are aligned to 32 bytes.
      memcpy(&m, &marks[slot_at(bases.data(), code, k)], sizeof m);
      const uint16_t x = weight_at(code, k);
      const v16w w = {x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x};
      // The comparison yields a mask for each lane, so this picks the smaller value lane by lane.
      acc += m < w ? m : w;
    }
    flush(reinterpret_cast<const uint16_t *>(&acc), sum);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Two entries at a time.
__attribute__((target("avx2"))) void compact_sums_avx2(const Lane_marks *marks, const Packed_library &P, size_t y,
                                                       size_t run, long long *sum, std::vector<uint32_t> &bases) {
  for (int l = 0; l < PACKED_LANES; l++) sum[l] = 0;
  const size_t n = row_bases(P, y, bases);
  const uint32_t *o = bases.data();
  const uint8_t *code = P.code.data() + 3 * P.first[y];
  // The aligned store below requires 32-byte alignment; the marks are read with unaligned loads.
  alignas(32) uint16_t v[PACKED_LANES];
  for (size_t a = 0; a < n; a += run) {
    const size_t b = std::min(n, a + run);
    // Two sums keep the paired additions independent of each other. They are joined before the
    // flush, so the limit on run covers both together.
    __m256i acc = _mm256_setzero_si256(), acc2 = _mm256_setzero_si256();
    size_t k = a;
    for (; k + 2 <= b; k += 2) {
      const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(marks + slot_at(o, code, k)));
      const __m256i m2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(marks + slot_at(o, code, k + 1)));
      acc = _mm256_add_epi16(acc, _mm256_min_epu16(m, _mm256_set1_epi16((short)weight_at(code, k))));
      acc2 = _mm256_add_epi16(acc2, _mm256_min_epu16(m2, _mm256_set1_epi16((short)weight_at(code, k + 1))));
    }
    // The last entry of a run with an odd number of entries.
    if (k < b) {
      const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(marks + slot_at(o, code, k)));
      acc = _mm256_add_epi16(acc, _mm256_min_epu16(m, _mm256_set1_epi16((short)weight_at(code, k))));
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(v), _mm256_add_epi16(acc, acc2));
    flush(v, sum);
  }
}
#endif

}  // namespace

bool compact_lane_sums(const Lane_marks *marks, const Packed_library &P, size_t y, size_t run, long long *sum,
                       std::vector<uint32_t> &bases, int way) {
  // A run of 0 would never advance the loops.
  run = std::max(run, (size_t)1);
  switch (lane_sums_way(way)) {
    case 0:
      compact_sums_plain(marks, P, y, sum, bases);
      return true;
    case 1:
      compact_sums_vectors(marks, P, y, run, sum, bases);
      return true;
#if defined(__x86_64__) || defined(__i386__)
    case 2:
      compact_sums_avx2(marks, P, y, run, sum, bases);
      return true;
#endif
  }
  // The chosen way has no code in this build; sum is left untouched.
  return false;
}
