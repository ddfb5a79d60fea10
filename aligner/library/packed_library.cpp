// A library held packed.
#include "library/packed_library.h"

#include <algorithm>
#include <cstring>

#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

// The slots of a sequence set.
Packed_library *empty_packed(const Sequence *S) {
  Packed_library *P = new Packed_library;
  P->nseq = S->nseq;
  P->base.assign((size_t)S->nseq + 1, 0);
  for (int s = 0; s < S->nseq; s++) P->base[(size_t)s + 1] = P->base[(size_t)s] + (size_t)S->len[s] + 1;
  return P;
}

bool slots_fit(const Packed_library *P) { return P->base.back() <= UINT32_MAX; }

}  // namespace

Packed_library *pack_residue_pairs(const Sequence *S, std::vector<Residue_pair_list> &lists) {
  // order, pairs and residues first
  for (size_t k = 0; k < lists.size(); k++) {
    const Residue_pair_list &L = lists[k];
    if (L.s1 < 0 || L.s1 >= L.s2 || L.s2 >= S->nseq) return nullptr;
    if (k > 0 && !(lists[k - 1].s1 < L.s1 || (lists[k - 1].s1 == L.s1 && lists[k - 1].s2 < L.s2))) return nullptr;
    for (size_t e = 0; e < L.rows.size(); e += 3) {
      if (L.rows[e] > S->len[L.s1] || L.rows[e + 1] > S->len[L.s2]) return nullptr;
      if (e > 0 && !(L.rows[e - 3] < L.rows[e] || (L.rows[e - 3] == L.rows[e] && L.rows[e - 2] < L.rows[e + 1])))
        return nullptr;
    }
  }
  Packed_library *P = empty_packed(S);
  if (!slots_fit(P)) return free_packed_library(P);
  const size_t slots = P->base.back();
  // entries per slot, then where each slot's entries start
  std::vector<size_t> next(slots + 1, 0);
  for (const Residue_pair_list &L : lists)
    for (size_t e = 0; e < L.rows.size(); e += 3) {
      next[packed_slot(P, L.s1, L.rows[e])]++;
      next[packed_slot(P, L.s2, L.rows[e + 1])]++;
    }
  P->first.assign(slots + 1, 0);
  for (size_t s = 0; s < slots; s++) P->first[s + 1] = P->first[s] + next[s];
  P->partner.resize(P->first.back());
  P->weight.resize(P->first.back());
  std::copy(P->first.begin(), P->first.end() - 1, next.begin());
  // A slot of s gets the lists (c, s), c < s, before the lists (s, c), c >
  // s, each by increasing c and residue: its partners come sorted.
  for (Residue_pair_list &L : lists) {
    for (size_t e = 0; e < L.rows.size(); e += 3) {
      const size_t x = packed_slot(P, L.s1, L.rows[e]), y = packed_slot(P, L.s2, L.rows[e + 1]);
      const size_t a = next[x]++, b = next[y]++;
      P->partner[a] = (uint32_t)y;
      P->weight[a] = L.rows[e + 2];
      P->partner[b] = (uint32_t)x;
      P->weight[b] = L.rows[e + 2];
    }
    std::vector<uint16_t>().swap(L.rows);
  }
  return P;
}

Packed_library *pack_constraint_list(const Constraint_list *CL) {
  const Sequence *S = CL->S;
  Packed_library *P = empty_packed(S);
  if (!slots_fit(P)) return free_packed_library(P);
  const size_t slots = P->base.back();
  P->first.assign(slots + 1, 0);
  size_t n = 0;
  for (int s = 0; s < S->nseq; s++)
    for (int r = 0; r <= S->len[s]; r++) n += (size_t)(CL->residue_index[s][r][0] - 1) / ENTRY_FIELDS;
  P->partner.reserve(n);
  P->weight.reserve(n);
  for (int s = 0; s < S->nseq; s++)
    for (int r = 0; r <= S->len[s]; r++) {
      P->first[packed_slot(P, s, r)] = P->partner.size();
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        const int w = row[g + WE];
        if (w < 0 || w > UINT16_MAX) return free_packed_library(P);
        P->partner.push_back((uint32_t)packed_slot(P, row[g + SEQ2], row[g + R2]));
        P->weight.push_back((uint16_t)w);
      }
    }
  P->first.back() = P->partner.size();
  return P;
}

int packed_slot_sequence(const Packed_library *P, size_t slot) {
  return (int)(std::upper_bound(P->base.begin(), P->base.end(), slot) - P->base.begin()) - 1;
}

Packed_library *free_packed_library(Packed_library *P) {
  delete P;
  return nullptr;
}

void unpack_packed_library(Constraint_list *CL) {
  Packed_library *P = CL->packed;
  if (!P) return;
  const Sequence *S = CL->S;
  std::vector<int> seq_of(P->base.back());
  for (int s = 0; s < S->nseq; s++)
    std::fill(seq_of.begin() + (long)P->base[(size_t)s], seq_of.begin() + (long)P->base[(size_t)s + 1], s);
  long ne = 0;
  for (int s = 0; s < S->nseq; s++)
    for (int r = 0; r <= S->len[s]; r++) {
      const size_t slot = packed_slot(P, s, r), a = P->first[slot], b = P->first[slot + 1];
      int *&row = CL->residue_index[s][r];
      row = (int *)vrealloc(row, (1 + ENTRY_FIELDS * (b - a)) * sizeof(int));
      row[0] = 1 + ENTRY_FIELDS * (int)(b - a);
      int *e = row + 1;
      for (size_t k = a; k < b; k++, e += ENTRY_FIELDS) {
        const int s2 = seq_of[P->partner[k]];
        e[SEQ2] = s2;
        e[R2] = (int)(P->partner[k] - P->base[(size_t)s2]);
        e[WE] = P->weight[k];
        e[CONS] = 1;
        e[MISC] = 0;
      }
      ne += (long)(b - a);
    }
  CL->ne = (int)ne;
  CL->packed = free_packed_library(P);
}
