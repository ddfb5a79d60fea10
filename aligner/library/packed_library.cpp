// A library held packed.
#include "library/packed_library.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "library/compact_rows.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "base/cpu_features.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "system/threads.h"

// Residue 0 gets a slot too, so a sequence of length n takes n + 1 slots. Lengths 3 and 5 give
// base {0, 4, 10}, the last value being the slot count. The row starts in first stay empty for the
// caller to build.
Packed_library *empty_packed_library(const Sequence *S) {
  Packed_library *P = new Packed_library;
  P->nseq = S->nseq;
  P->base.assign((size_t)S->nseq + 1, 0);
  for (int s = 0; s < S->nseq; s++) P->base[(size_t)s + 1] = P->base[(size_t)s] + (size_t)S->len[s] + 1;
  return P;
}

namespace {

// Partner slots are stored in 32-bit words; beyond this count the casts to uint32_t would cut
// them.
bool slots_fit(const Packed_library *P) { return P->base.back() <= UINT32_MAX; }

}  // namespace

// A list is entered under both of its sequences, which is why fill_releasing_lists starts its use
// counts at 2. With lists sorted by (s1, s2), sequence s meets its partners in increasing order:
// first the lists where it is second, then those where it is first.
Pair_lists_by_sequence pair_lists_by_sequence(const std::vector<Residue_pair_list> &lists, int nseq) {
  Pair_lists_by_sequence of((size_t)nseq);
  for (size_t k = 0; k < lists.size(); k++) {
    of[(size_t)lists[k].s1].push_back(k);
    of[(size_t)lists[k].s2].push_back(k);
  }
  return of;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// sequence numbers s1 and s2 stay readable.
void release_residue_pairs(Residue_pair_list &L) {
  std::vector<uint16_t>().swap(L.rows);
  std::vector<uint8_t>().swap(L.count);
  std::vector<uint8_t>().swap(L.code);
}

void fill_releasing_lists(std::vector<Residue_pair_list> &lists, const Pair_lists_by_sequence &of, int workers,
                          const std::function<void(int)> &fill) {
  // A list is released once the slots of both its sequences are filled,
  // and the released memory is handed back to the system as the filling
  // goes.
  std::vector<std::atomic<int>> uses(lists.size());
  for (auto &u : uses) u.store(2, std::memory_order_relaxed);
  // Gives about sixteen trims over the run, for instance one per 6 sequences out of 100. The
  // minimum of 1 keeps the modulo below from dividing by zero when there are few sequences.
  const size_t trim_every = std::max(of.size() / 16, (size_t)1);
  run_threads(workers, of.size(), [&](size_t s, int) {
    fill((int)s);
    // The thread that takes the count from 1 to 0 frees the list. The acquire-release order makes
    // the other sequence's reads of the list finish before that.
    for (size_t k : of[s])
      if (uses[k].fetch_sub(1, std::memory_order_acq_rel) == 1) release_residue_pairs(lists[k]);
  }, [&](size_t done) {
    if (done % trim_every == 0) release_free_memory();
  });
  for (Residue_pair_list &L : lists) release_residue_pairs(L);
  release_free_memory();
}

// Checks everything before building, so a refusal leaves the lists as they came. The flat form
// then takes two passes over the lists: one counts the entries of each slot, the other writes them
// at the places the counts give.
Packed_library *pack_residue_pairs(const Sequence *S, std::vector<Residue_pair_list> &lists, int workers,
                                   bool compact) {
  // order, pairs and residues first
  for (size_t k = 0; k < lists.size(); k++) {
    const Residue_pair_list &L = lists[k];
    if (L.s1 < 0 || L.s1 >= L.s2 || L.s2 >= S->nseq) return nullptr;
    if (k > 0 && !(lists[k - 1].s1 < L.s1 || (lists[k - 1].s1 == L.s1 && lists[k - 1].s2 < L.s2))) return nullptr;
  }
  // Held as char, not bool: threads write neighbouring elements at once, and vector<bool> would
  // put them in shared words.
  std::vector<char> sound(lists.size(), 1);
  run_threads(workers, lists.size(), [&](size_t k, int) {
    const Residue_pair_list &L = lists[k];
    // Starting below any residue number lets the first pair pass the order test, even (0, 0).
    int p1 = -1, p2 = -1;
    for_each_residue_pair(L, [&](int r1, int r2, int) {
      if (r1 > S->len[L.s1] || r2 > S->len[L.s2]) sound[k] = 0;
      if (p1 > r1 || (p1 == r1 && p2 >= r2)) sound[k] = 0;
      p1 = r1;
      p2 = r2;
    });
  });
  if (std::find(sound.begin(), sound.end(), 0) != sound.end()) return nullptr;
  // When the compact form is refused, the flat form below is built instead.
  if (compact)
    if (Packed_library *C = pack_compact_rows(S, lists, workers)) return C;
  Packed_library *P = empty_packed_library(S);
  if (!slots_fit(P)) return free_packed_library(P);
  const size_t slots = P->base.back();
  const Pair_lists_by_sequence of = pair_lists_by_sequence(lists, S->nseq);
  // entries per slot, then where each slot's entries start
  std::vector<size_t> next(slots + 1, 0);
  run_threads(workers, (size_t)S->nseq, [&](size_t s, int) {
    visit_sequence_entries(*P, lists, of, (int)s, [&](size_t x, size_t, int, int) { next[x]++; });
  });
  P->first.assign(slots + 1, 0);
  // Running sum: counts 2, 0, 3 give starts 0, 2, 2, 5. An empty slot has the same start as the
  // slot after it.
  for (size_t s = 0; s < slots; s++) P->first[s + 1] = P->first[s] + next[s];
  P->partner.resize(P->first.back());
  P->weight.resize(P->first.back());
  // The counts are no longer needed, so next now takes the row starts and can advance while first
  // stays fixed.
  std::copy(P->first.begin(), P->first.end() - 1, next.begin());
  fill_releasing_lists(lists, of, workers, [&](int s) {
    visit_sequence_entries(*P, lists, of, s, [&](size_t x, size_t y, int, int w) {
      const size_t a = next[x]++;
      P->partner[a] = (uint32_t)y;
      P->weight[a] = (uint16_t)w;
    });
  });
  P->mirrored = true;
  return P;
}

// Entry counts come from the row headers, then the rows are copied in parallel. The result is not
// marked mirrored, since nothing here checks that the rows hold both directions.
Packed_library *pack_constraint_list(const Constraint_list *CL, int workers) {
  const Sequence *S = CL->S;
  Packed_library *P = empty_packed_library(S);
  if (!slots_fit(P)) return free_packed_library(P);
  const size_t slots = P->base.back();
  P->first.assign(slots + 1, 0);
  for (int s = 0; s < S->nseq; s++)
    for (int r = 0; r <= S->len[s]; r++) {
      const size_t x = packed_slot(P, s, r);
      // row[0] counts the used ints including itself, so n entries make it 1 + n * ENTRY_FIELDS. A
      // header of 0 gives -1 here and counts as empty. Rounding up matches the copy loop below,
      // which also takes a last partial entry.
      const int used = CL->residue_index[s][r][0] - 1;
      P->first[x + 1] = P->first[x] + (size_t)(used > 0 ? (used + ENTRY_FIELDS - 1) / ENTRY_FIELDS : 0);
    }
  P->partner.resize(P->first.back());
  P->weight.resize(P->first.back());
  // each sequence's slots written by one thread
  std::vector<char> fits((size_t)S->nseq, 1);
  run_threads(workers, (size_t)S->nseq, [&](size_t s, int) {
    for (int r = 0; r <= S->len[s]; r++) {
      size_t k = P->first[packed_slot(P, (int)s, r)];
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS, k++) {
        const int w = row[g + WE];
        // The return ends the work for this sequence alone; the others carry on, and the
        // half-filled record is dropped after the threads finish.
        if (w < 0 || w > UINT16_MAX) {
          fits[s] = 0;
          return;
        }
        P->partner[k] = (uint32_t)packed_slot(P, row[g + SEQ2], row[g + R2]);
        P->weight[k] = (uint16_t)w;
      }
    }
  });
  if (std::find(fits.begin(), fits.end(), 0) != fits.end()) return free_packed_library(P);
  return P;
}

// Finds the first base above the slot and steps back one. With base {0, 4, 10}, slot 3 gives
// sequence 0 and slot 4 gives sequence 1.
int packed_slot_sequence(const Packed_library *P, size_t slot) {
  return (int)(std::upper_bound(P->base.begin(), P->base.end(), slot) - P->base.begin()) - 1;
}

Packed_library *free_packed_library(Packed_library *P) {
  delete P;
  return nullptr;
}

bool join_packed_weights(Packed_library *P) {
  if (P->joined) return true;
  // The largest slot is one less than the count, so exactly 2^22 slots still fit.
  if (P->compact || P->base.back() > (size_t)JOINED_SLOT_MASK + 1) return false;
  // All weights are tested before any word is changed, so a refusal leaves the library flat and
  // intact.
  for (uint16_t w : P->weight)
    if (w >= JOINED_WEIGHT_LIMIT) return false;
  // Slot 5 with weight 3 becomes (3 << 22) | 5 = 12582917.
  for (size_t k = 0; k < P->partner.size(); k++) P->partner[k] |= (uint32_t)P->weight[k] << JOINED_SLOT_BITS;
  decltype(P->weight)().swap(P->weight);
  P->joined = true;
  return true;
}

void split_packed_weights(Packed_library *P) {
  if (!P->joined) return;
  P->weight.resize(P->partner.size());
  for (size_t k = 0; k < P->partner.size(); k++) {
    // The weight must be taken out before the mask on the next line clears it.
    P->weight[k] = (uint16_t)(P->partner[k] >> JOINED_SLOT_BITS);
    P->partner[k] &= JOINED_SLOT_MASK;
  }
  P->joined = false;
}

void unpack_packed_library(Constraint_list *CL) {
  Packed_library *P = CL->packed;
  if (!P) return;
  const Sequence *S = CL->S;
  // A table from slot to sequence, so that finding an entry's partner sequence is one lookup
  // rather than a binary search per entry.
  std::vector<int> seq_of(P->base.back());
  for (int s = 0; s < S->nseq; s++)
    std::fill(seq_of.begin() + (long)P->base[(size_t)s], seq_of.begin() + (long)P->base[(size_t)s + 1], s);
  long ne = 0;
  for (int s = 0; s < S->nseq; s++)
    for (int r = 0; r <= S->len[s]; r++) {
      const size_t slot = packed_slot(P, s, r), a = P->first[slot], b = P->first[slot + 1];
      // A reference, so that the pointer vrealloc returns lands in the residue index itself.
      int *&row = CL->residue_index[s][r];
      row = (int *)vrealloc(row, (1 + ENTRY_FIELDS * (b - a)) * sizeof(int));
      row[0] = 1 + ENTRY_FIELDS * (int)(b - a);
      int *e = row + 1;
      for_each_packed_entry(*P, slot, [&](size_t y, int w) {
        const int s2 = seq_of[y];
        e[SEQ2] = s2;
        e[R2] = (int)(y - P->base[(size_t)s2]);
        e[WE] = w;
        // The packed form carries neither consistency nor misc, so the rows get these fixed values
        // whatever an earlier row held.
        e[CONS] = 1;
        e[MISC] = 0;
        e += ENTRY_FIELDS;
      });
      ne += (long)(b - a);
    }
  CL->ne = (int)ne;
  CL->packed = free_packed_library(P);
}

namespace {

typedef uint16_t v16w __attribute__((vector_size(32)));
#pragma GCC diagnostic ignored "-Wpsabi"

// Another thread may be changing the bits above the slot, so the word is read atomically. Relaxed
// order is enough because the caller masks those bits off or, when joined, takes the weight from
// this same word.
inline uint32_t word_at(const uint32_t *partner, size_t q) { return __atomic_load_n(partner + q, __ATOMIC_RELAXED); }

// The weight of entry q whose partner word is `word`: from `weight`, or
// above the slot when the library is joined.
template <bool Joined>
inline uint16_t weight_at(const uint16_t *weight, uint32_t word, size_t q) {
  return Joined ? (uint16_t)(word >> JOINED_SLOT_BITS) : weight[q];
}

// Adds straight into the 64-bit sums, so it needs no run length.
void lane_sums_plain(const Lane_marks *marks, const uint32_t *partner, const uint16_t *weight, uint32_t mask,
                     size_t q0, size_t q1, long long *sum) {
  for (int l = 0; l < PACKED_LANES; l++) sum[l] = 0;
  for (size_t q = q0; q < q1; q++) {
    const uint32_t word = word_at(partner, q);
    const uint16_t x = weight ? weight_at<false>(weight, word, q) : weight_at<true>(weight, word, q);
    for (int l = 0; l < PACKED_LANES; l++) sum[l] += std::min(marks[word & mask].lane[l], x);
  }
}

template <bool Joined>
void lane_sums_vectors(const Lane_marks *marks, const uint32_t *partner, const uint16_t *weight, uint32_t mask,
                       size_t q0, size_t q1, size_t run, long long *sum) {
  for (int l = 0; l < PACKED_LANES; l++) sum[l] = 0;
  for (size_t a = q0; a < q1; a += run) {
    const size_t b = std::min(q1, a + run);
    // Sixteen-bit lanes would wrap if more than run entries were added, hence a fresh accumulator
    // per block.
    v16w acc = {0};
    for (size_t q = a; q < b; q++) {
      const uint32_t word = word_at(partner, q);
      v16w m;
      // Lane_marks is aligned for uint16_t alone, so the vector is copied in rather than read
      // through a cast pointer.
      memcpy(&m, &marks[word & mask], sizeof m);
      const uint16_t x = weight_at<Joined>(weight, word, q);
      const v16w w = {x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x};
      // The comparison gives a mask per lane, and the selection takes the smaller value in each
      // lane.
      acc += m < w ? m : w;
    }
    for (int l = 0; l < PACKED_LANES; l++) sum[l] += acc[l];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// acc + min(marks of entry q's slot, its weight), sixteen lanes.
template <bool Joined>
__attribute__((target("avx2"))) inline __m256i add_entry_avx2(__m256i acc, const Lane_marks *marks,
                                                               const uint32_t *partner, const uint16_t *weight,
                                                               uint32_t mask, size_t q) {
  const uint32_t word = word_at(partner, q);
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(marks + (word & mask)));
  return _mm256_add_epi16(acc, _mm256_min_epu16(m, _mm256_set1_epi16((short)weight_at<Joined>(weight, word, q))));
}

// Two entries at a time.
template <bool Joined>
__attribute__((target("avx2"))) void lane_sums_avx2(const Lane_marks *marks, const uint32_t *partner,
                                                    const uint16_t *weight, uint32_t mask, size_t q0, size_t q1,
                                                    size_t run, long long *sum) {
  for (int l = 0; l < PACKED_LANES; l++) sum[l] = 0;
  for (size_t a = q0; a < q1; a += run) {
    const size_t b = std::min(q1, a + run);
    // Two accumulators let neighbouring entries be added without waiting for each other's result.
    __m256i acc = _mm256_setzero_si256(), acc2 = _mm256_setzero_si256();
    size_t q = a;
    for (; q + 2 <= b; q += 2) {
      acc = add_entry_avx2<Joined>(acc, marks, partner, weight, mask, q);
      acc2 = add_entry_avx2<Joined>(acc2, marks, partner, weight, mask, q + 1);
    }
    // The entry left over when the block holds an odd number.
    if (q < b) acc = add_entry_avx2<Joined>(acc, marks, partner, weight, mask, q);
    alignas(32) uint16_t v[PACKED_LANES];
    // Joining the two halves cannot wrap: together they hold at most run entries.
    _mm256_store_si256(reinterpret_cast<__m256i *>(v), _mm256_add_epi16(acc, acc2));
    for (int l = 0; l < PACKED_LANES; l++) sum[l] += v[l];
  }
}
#endif

}  // namespace

// Joined weights go up to 1023, giving 65535 / 1023 = 64 entries, whose sum is at most 65472. A
// flat library is scanned for its largest weight, which costs a pass over all entries. If that
// weight is 0, no sum can grow and the division is avoided.
size_t packed_run_length(const Packed_library *P) {
  if (P->compact) return UINT16_MAX / (CODE_WEIGHT_LIMIT - 1);
  if (P->joined) return UINT16_MAX / (JOINED_WEIGHT_LIMIT - 1);
  const uint16_t top = P->weight.empty() ? 0 : *std::max_element(P->weight.begin(), P->weight.end());
  return top ? UINT16_MAX / top : UINT16_MAX;
}

int lane_sums_way(int way) {
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = cpu_has_avx2();
#else
  const bool avx2 = false;
#endif
  // Other values pass through unchanged, so a number that names no way is left for
  // packed_lane_sums to refuse.
  if (way == -1) return avx2 ? 2 : 1;
  return way == 2 && !avx2 ? -1 : way;
}

bool packed_lane_sums(const Lane_marks *marks, const uint32_t *partner, const uint16_t *weight, uint32_t mask,
                      size_t q0, size_t q1, size_t run, long long *sum, int way) {
  // A run of 0 would keep the block loops from ever advancing.
  run = std::max(run, (size_t)1);
  switch (lane_sums_way(way)) {
    case 0:
      lane_sums_plain(marks, partner, weight, mask, q0, q1, sum);
      return true;
    case 1:
      if (weight)
        lane_sums_vectors<false>(marks, partner, weight, mask, q0, q1, run, sum);
      else
        lane_sums_vectors<true>(marks, partner, weight, mask, q0, q1, run, sum);
      return true;
#if defined(__x86_64__) || defined(__i386__)
    case 2:
      if (weight)
        lane_sums_avx2<false>(marks, partner, weight, mask, q0, q1, run, sum);
      else
        lane_sums_avx2<true>(marks, partner, weight, mask, q0, q1, run, sum);
      return true;
#endif
  }
  // Reached when the way is unavailable or unknown; sum has not been written.
  return false;
}
