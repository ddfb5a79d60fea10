#pragma once
// Three bytes an entry: residue pair lists and packed libraries held
// compact between the pair-HMM passes and the relaxation, where every entry
// of every pair is held at once.
//
// An entry is coded in 24 bits: the partner's residue in the low 14, the
// weight in the 10 above. A residue pair list so coded keeps, for each
// residue r1 of its first sequence, the number of its rows (`count`); a
// packed library so coded keeps, for each slot and each other sequence, the
// number of the slot's entries whose partner lies in that sequence
// (`group`, one byte), the entries of a slot coming in the order of the
// flat form. Only what fits is coded so: residues below 16384, weights
// below 1024, at most 255 rows of a residue or entries of a group.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/packed_library.h"

constexpr int CODE_RESIDUE_BITS = 14;
constexpr uint32_t CODE_RESIDUE_MASK = (1u << CODE_RESIDUE_BITS) - 1;
constexpr int CODE_WEIGHT_LIMIT = 1024;
// Slots a compact library may have: the relaxation codes its kept entries'
// slots in 22 bits.
constexpr size_t COMPACT_SLOT_LIMIT = (size_t)1 << 22;

// The 24-bit code at entry k of `code` (which holds one byte beyond its
// last entry).
inline uint32_t entry_code(const uint8_t *code, size_t k) {
  uint32_t e;
  memcpy(&e, code + 3 * k, sizeof e);
  return e & 0xFFFFFF;
}

// Sets L's rows to the n triples (r1, r2, weight) of `rows`, sorted by (r1,
// r2): coded when they fit, else as plain rows. len1 is the length of L's
// first sequence.
void set_residue_pairs(Residue_pair_list &L, const int *rows, int n, int len1);
size_t residue_pair_count(const Residue_pair_list &L);

// f(r1, r2, weight) for every row of L, in order.
template <class F>
void for_each_residue_pair(const Residue_pair_list &L, F f) {
  if (L.code.empty()) {
    for (size_t e = 0; e < L.rows.size(); e += 3) f((int)L.rows[e], (int)L.rows[e + 1], (int)L.rows[e + 2]);
    return;
  }
  size_t k = 0;
  for (size_t r1 = 0; r1 < L.count.size(); r1++)
    for (int c = L.count[r1]; c > 0; c--, k++) {
      const uint32_t e = entry_code(L.code.data(), k);
      f((int)r1, (int)(e & CODE_RESIDUE_MASK), (int)(e >> CODE_RESIDUE_BITS));
    }
}

// f(slot of s, partner slot, partner sequence, weight) for every entry the
// lists give the slots of sequence s (P gives the slots): the lists (c, s),
// c < s, before the lists (s, c), c > s, each by increasing c and residue,
// so that each slot's partners come sorted.
template <class F>
void visit_sequence_entries(const Packed_library &P, const std::vector<Residue_pair_list> &lists,
                            const Pair_lists_by_sequence &of, int s, F f) {
  for (size_t k : of[(size_t)s]) {
    const Residue_pair_list &L = lists[k];
    const bool first = L.s1 == s;
    const size_t b1 = P.base[(size_t)L.s1], b2 = P.base[(size_t)L.s2];
    for_each_residue_pair(L, [&](int r1, int r2, int w) {
      if (first)
        f(b1 + (size_t)r1, b2 + (size_t)r2, L.s2, w);
      else
        f(b2 + (size_t)r2, b1 + (size_t)r1, L.s1, w);
    });
  }
}

// The packed library of the lists held compact (P->compact), or null, with
// the lists untouched, when they do not fit the code or the compact form
// would not be the smaller. The lists are checked and ordered as
// pack_residue_pairs asks, and released as it releases them.
Packed_library *pack_compact_rows(const Sequence *S, std::vector<Residue_pair_list> &lists, int workers);

// f(partner slot, weight) for every entry of slot x, in row order, of a
// packed library held flat, joined or compact.
template <class F>
void for_each_packed_entry(const Packed_library &P, size_t x, F f) {
  if (!P.compact) {
    for (size_t k = P.first[x]; k < P.first[x + 1]; k++) f((size_t)packed_partner(P, k), packed_weight(P, k));
    return;
  }
  size_t k = P.first[x];
  const uint8_t *g = P.group.data() + x * (size_t)P.nseq;
  for (int t = 0; t < P.nseq; t++)
    for (int c = g[t]; c > 0; c--, k++) {
      const uint32_t e = entry_code(P.code.data(), k);
      f(P.base[(size_t)t] + (e & CODE_RESIDUE_MASK), (int)(e >> CODE_RESIDUE_BITS));
    }
}

// Turns a compact library into the flat form (partner and weight); a flat
// one is left as it is.
void flatten_packed_library(Packed_library *P);

// The sixteen-lane sums of packed_lane_sums over the entries of slot y of a
// compact library: lane l adds min(marks[partner].lane[l], weight).
// `bases` is the caller's scratch (the first slot of each entry's
// sequence). Ways as packed_lane_sums.
bool compact_lane_sums(const Lane_marks *marks, const Packed_library &P, size_t y, size_t run, long long *sum,
                       std::vector<uint32_t> &bases, int way = -1);
