#pragma once
// A library held packed: the entries of every residue as (partner slot,
// weight), 6 bytes an entry instead of the 20 of a residue-index row. The
// residues of sequence s are slots base[s] + r (r = 0..len); a slot's
// entries are sorted by partner, each partner once. In a library made from
// residue pair lists every entry stands for (s2, r2, weight, 1, 0): a
// consistency of 1 and misc 0.
// Library production makes one from residue pair lists when the library is
// still empty (pack_residue_pairs); the relaxation reads one and writes the
// relaxed rows (relaxation.h), and unpack_packed_library writes the rows as
// they are.
//
// Between the pair-HMM passes and the relaxation a library may be held
// compact instead, 3 bytes an entry (compact_rows.h): then partner and
// weight are empty, and only the relaxation, the unpacking and
// for_each_packed_entry read it.
//
// The relaxed library is held joined, 4 bytes an entry: each weight in the
// bits of its partner word above the slot (partner[k] = slot | weight <<
// JOINED_SLOT_BITS) and `weight` empty; packed_partner and packed_weight
// read an entry of either form.
//
// Ownership: pack_residue_pairs and pack_constraint_list return a new
// record (free_packed_library). A Constraint_list holding one in
// Constraint_list.packed owns it; its residue-index rows stay empty until
// unpack_packed_library or the relaxation turns it into rows and frees it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/memory.h"

struct Constraint_list;
struct Sequence;

// An allocator whose resize leaves the new elements unset: the pack writes
// every entry itself, on the threads that then touch the pages first; a
// large array asks for huge pages.
template <class T>
struct Unset_allocator : std::allocator<T> {
  T *allocate(size_t n) {
    T *p = std::allocator<T>::allocate(n);
    advise_huge_pages(p, n * sizeof(T));
    return p;
  }
  template <class U>
  struct rebind {
    using other = Unset_allocator<U>;
  };
  Unset_allocator() = default;
  template <class U>
  Unset_allocator(const Unset_allocator<U> &) {}
  template <class U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... A>
  void construct(U *p, A &&...a) {
    ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
  }
};

struct Packed_library {
  int nseq;
  bool mirrored = false;      // each entry (A, B) has its mirror (B, A) of the same weight
  bool joined = false;        // weights held in the partner words, `weight` empty
  std::vector<size_t> base;   // first slot of each sequence, and the slot count
  std::vector<size_t> first;  // first entry of each slot, and the entry count
  std::vector<uint32_t, Unset_allocator<uint32_t>> partner;
  std::vector<uint16_t, Unset_allocator<uint16_t>> weight;
  // held compact: group[slot * nseq + t] entries of the slot's row have
  // their partner in sequence t, coded in `code`
  bool compact = false;
  std::vector<uint8_t> group;
  std::vector<uint8_t, Unset_allocator<uint8_t>> code;
};

// The residue pairs of one sequence pair s1 < s2: rows (r1, r2, weight),
// sorted by (r1, r2), each residue pair once; held plain in `rows`, or coded
// in `count` and `code` (compact_rows.h).
struct Residue_pair_list {
  int s1, s2;
  std::vector<uint16_t> rows;
  std::vector<uint8_t> count;
  std::vector<uint8_t> code;
};

// The lists of each sequence (as first or second sequence), in list order.
using Pair_lists_by_sequence = std::vector<std::vector<size_t>>;
Pair_lists_by_sequence pair_lists_by_sequence(const std::vector<Residue_pair_list> &lists, int nseq);

// fill(s) for every sequence s on `workers` threads (a sequence's slots
// are filled by one thread, from its lists only); each list is released
// once both its sequences are filled.
void fill_releasing_lists(std::vector<Residue_pair_list> &lists, const Pair_lists_by_sequence &of, int workers,
                          const std::function<void(int)> &fill);
void release_residue_pairs(Residue_pair_list &L);

// The entries the lists give a library with nothing in it, both ways
// (r1 of s1 with r2 of s2 and back): the lists must come by increasing
// (s1, s2), each sequence pair once, residues within S. Each list is
// released once read. Null (lists untouched) when they do not come so.
// The work is shared among `workers` threads; the record is the same for
// any number of them. `compact`: held compact where the entries fit (for a
// library relaxed before anything else reads it).
Packed_library *pack_residue_pairs(const Sequence *S, std::vector<Residue_pair_list> &lists, int workers = 1,
                                   bool compact = false);
// The partners and weights of the rows of CL (their consistency and misc
// left out), or null when a weight lies outside 0..65535 or the slots do not
// fit in 32 bits. Shared among `workers` threads as pack_residue_pairs.
Packed_library *pack_constraint_list(const Constraint_list *CL, int workers = 1);
Packed_library *free_packed_library(Packed_library *P);  // null is accepted; returns null
// The slots of S (base), with no entry and no row start yet.
Packed_library *empty_packed_library(const Sequence *S);

// The joined form: slots in 22 bits, weights below 1024 in the 10 above.
constexpr int JOINED_SLOT_BITS = 22;
constexpr uint32_t JOINED_SLOT_MASK = (1u << JOINED_SLOT_BITS) - 1;
constexpr int JOINED_WEIGHT_LIMIT = 1 << (32 - JOINED_SLOT_BITS);

// Entry k of a library held flat or joined: its partner slot and weight.
inline uint32_t packed_partner(const Packed_library &P, size_t k) {
  return P.joined ? P.partner[k] & JOINED_SLOT_MASK : P.partner[k];
}
inline int packed_weight(const Packed_library &P, size_t k) {
  return P.joined ? (int)(P.partner[k] >> JOINED_SLOT_BITS) : (int)P.weight[k];
}
// A flat library joined (false, unchanged, when a slot or a weight does not
// fit), and a joined one made flat again.
bool join_packed_weights(Packed_library *P);
void split_packed_weights(Packed_library *P);

// The slot of residue r of sequence s, and the sequence of a slot.
inline size_t packed_slot(const Packed_library *P, int s, int r) { return P->base[(size_t)s] + (size_t)r; }
int packed_slot_sequence(const Packed_library *P, size_t slot);

// Writes the rows of CL->packed into CL's empty residue index, exactly
// sized, and frees it; CL->ne becomes the entry count.
void unpack_packed_library(Constraint_list *CL);

// Sixteen-lane sums over entries of the packed arrays, for the relaxation
// and the triplet evaluation. Every slot has its marks, one weight per lane
// (0 for none); lane l of the sum over entries q0..q1 adds
// min(marks[slot].lane[l], weight of the entry), the slot being the
// entry's partner word under `mask` (the bits above it may hold something
// else, and may change on another thread meanwhile). The minima are added
// in 16 bits `run` entries at a time, run x the largest weight fitting in
// 16 bits (packed_run_length), then to the 64-bit sums: the same integers
// in every way. A null `weight`: the weights are those of a joined library,
// above JOINED_SLOT_BITS in the partner words (mask then JOINED_SLOT_MASK).
constexpr int PACKED_LANES = 16;
struct Lane_marks {
  uint16_t lane[PACKED_LANES];
};
size_t packed_run_length(const Packed_library *P);
// Ways: 0 the plain loop, 1 the vectors of any build, 2 AVX2 (false, with
// nothing done, when the processor lacks it); -1 the fastest the processor
// has. lane_sums_way gives the way taken for `way`, or -1 when the
// processor lacks it.
int lane_sums_way(int way);
bool packed_lane_sums(const Lane_marks *marks, const uint32_t *partner, const uint16_t *weight, uint32_t mask,
                      size_t q0, size_t q1, size_t run, long long *sum, int way = -1);
