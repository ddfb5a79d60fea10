// Library relaxation and extension.
#include "library/relaxation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <memory>
#include <string>
#include <vector>

#include "library/constraint_list.h"
#include "library/lib_dump.h"
#include "library/packed_library.h"
#include "library/lib_jobs.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "base/arrays.h"
#include "base/cpu_features.h"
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
    int w = 1;
    for (int i = 0; i < S->nseq; i++) w = std::max(w, S->len[i] + 1);
    if (S->nseq == nseq && w == width) return;
    nseq = S->nseq;
    width = w;
    cell.assign((size_t)nseq * width, 0);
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
// gives the same bits. Eight residues of a sequence go together, one per
// lane: each slot's marks hold, lane by lane, the weight of that slot in the
// row of the lane's residue (0 when absent; 65535, which no weight exceeds,
// for the residue itself, so that its partner's own weight is the smaller
// one), and the rows of the partners of the eight (their union) are read
// once for all of them. emit(k, w) gets the new weight of entry k, residue
// by residue in row order.
typedef uint16_t v8w __attribute__((vector_size(16)));
typedef int v8s __attribute__((vector_size(32)));

// The scratch of one thread.
struct Block_work {
  std::vector<v8w> marks;          // one per slot, zero between uses
  std::vector<uint32_t> partners;  // the union of the block's partners, sorted
  std::vector<long long> sums;     // 8 per partner
};

// Lane sums in 32 bits: rows shorter than this cannot overflow them.
constexpr size_t LANE_SUM_ROWS = 32768;

#define RELAX_INLINE inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

// The lane sums of one partner's row q0..q1 (shorter than LANE_SUM_ROWS).
RELAX_INLINE void lane_sums(const v8w *marks, const uint32_t *partner, const uint16_t *weight, size_t q0, size_t q1,
                            long long *sum)
{
  v8s acc = {0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t q = q0; q < q1; q++) {
    const v8w m = marks[partner[q]];
    const uint16_t x = weight[q];
    const v8w w = {x, x, x, x, x, x, x, x};
    acc += __builtin_convertvector(m < w ? m : w, v8s);
  }
  for (int l = 0; l < 8; l++) sum[l] = acc[l];
}
#if defined(__x86_64__) || defined(__i386__)
// The same on AVX2, each minimum widened in one instruction.
__attribute__((target("avx2"))) void lane_sums_avx2(const v8w *marks, const uint32_t *partner, const uint16_t *weight,
                                                    size_t q0, size_t q1, long long *sum)
{
  __m256i acc = _mm256_setzero_si256();
  for (size_t q = q0; q < q1; q++) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(marks + partner[q]));
    const __m128i w = _mm_set1_epi16((short)weight[q]);
    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_min_epu16(m, w)));
  }
  alignas(32) int v[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(v), acc);
  for (int l = 0; l < 8; l++) sum[l] = v[l];
}
#endif

template <bool AVX2, class Emit>
RELAX_INLINE void relax_block(const Packed_library &P, size_t slot0, int n, Block_work &B, Emit &emit)
{
  const uint32_t *partner = P.partner.data();
  const uint16_t *weight = P.weight.data();
  B.partners.clear();
  for (int l = 0; l < n; l++)
    for (size_t k = P.first[slot0 + l]; k < P.first[slot0 + l + 1]; k++) {
      B.marks[partner[k]][l] = weight[k];
      B.partners.push_back(partner[k]);
    }
  for (int l = 0; l < n; l++) B.marks[slot0 + l][l] = 0xFFFF;
  std::sort(B.partners.begin(), B.partners.end());
  B.partners.erase(std::unique(B.partners.begin(), B.partners.end()), B.partners.end());
  B.sums.resize(8 * B.partners.size());
  for (size_t u = 0; u < B.partners.size(); u++) {
    const size_t q0 = P.first[B.partners[u]], q1 = P.first[B.partners[u] + 1];
    long long *sum = &B.sums[8 * u];
    if (q1 - q0 < LANE_SUM_ROWS) {
#if defined(__x86_64__) || defined(__i386__)
      if (AVX2)
        lane_sums_avx2(B.marks.data(), partner, weight, q0, q1, sum);
      else
#endif
        lane_sums(B.marks.data(), partner, weight, q0, q1, sum);
    } else {
      for (int l = 0; l < 8; l++) sum[l] = 0;
      for (size_t q = q0; q < q1; q++)
        for (int l = 0; l < 8; l++) sum[l] += std::min(B.marks[partner[q]][l], weight[q]);
    }
  }
  for (int l = 0; l < n; l++) {
    const size_t own = P.first[slot0 + l], own_end = P.first[slot0 + l + 1];
    const int c = (int)(own_end - own);
    size_t u = 0;
    for (size_t k = own; k < own_end; k++) {
      while (B.partners[u] != partner[k]) u++;
      const int d = std::min(c, (int)(P.first[partner[k] + 1] - P.first[partner[k]]));
      emit(k, d ? (int)((double)B.sums[8 * u + l] / d) : 0);
    }
  }
  const v8w zero = {0, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t y : B.partners) B.marks[y] = zero;
  for (int l = 0; l < n; l++) B.marks[slot0 + l] = zero;
}

// The entries of residues 1..len of sequence s, eight residues at a time.
template <bool AVX2, class Emit>
RELAX_INLINE void relax_residues(const Packed_library &P, int s, int len, Block_work &B, Emit &emit)
{
  if (B.marks.empty()) B.marks.assign(P.base.back() + 1, v8w{0, 0, 0, 0, 0, 0, 0, 0});
  for (int r = 1; r <= len; r += 8)
    relax_block<AVX2>(P, packed_slot(&P, s, r), std::min(8, len - r + 1), B, emit);
}
template <class Emit>
void relax_residues_base(const Packed_library &P, int s, int len, Block_work &B, Emit &emit)
{
  relax_residues<false>(P, s, len, B, emit);
}
#if defined(__x86_64__) || defined(__i386__)
// The same integer operations on AVX2.
template <class Emit>
__attribute__((target("avx2"))) void relax_residues_avx2(const Packed_library &P, int s, int len, Block_work &B,
                                                         Emit &emit)
{
  relax_residues<true>(P, s, len, B, emit);
}
template <class Emit>
void relax_sequence(const Packed_library &P, int s, int len, Block_work &B, Emit emit)
{
  if (cpu_has_avx2())
    relax_residues_avx2(P, s, len, B, emit);
  else
    relax_residues_base(P, s, len, B, emit);
}
#else
template <class Emit>
void relax_sequence(const Packed_library &P, int s, int len, Block_work &B, Emit emit)
{
  relax_residues_base(P, s, len, B, emit);
}
#endif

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
      relax_sequence(*P, s, S->len[s], blocks[(size_t)worker], [&](size_t, int x) { *o++ = x; });
    } else {
      Scratch &sc = scratch[(size_t)worker];
      sc.fit(S);
      for (int r = 1; r <= S->len[s]; r++) o = relax_row_plain(CL, sc, s, r, o);
    }
  }, log, "Relax Library");
  return w;
}

// The relaxation of a packed library: the rows of the entries whose new
// weight is above KEPT_ABOVE (as (s2, r2, weight, 1, 0)), residue 0's
// entries kept on their own weight; CL->packed is freed.
void relax_packed(Constraint_list *CL, int workers, FILE *log)
{
  const Sequence *S = CL->S;
  const Packed_library *P = CL->packed;
  // per sequence, the kept entries of residues 1..len: (partner slot, weight), and their count per residue
  struct Kept {
    std::vector<uint32_t> partner;
    std::vector<int> weight, count;
  };
  std::vector<Kept> kept((size_t)S->nseq);
  std::vector<Block_work> blocks((size_t)std::max(workers, 1));
  run_threads_reporting(workers, (size_t)S->nseq, [&](size_t item, int worker) {
    const int s = (int)item;
    Kept &K = kept[item];
    K.count.assign((size_t)S->len[s] + 1, 0);
    const size_t slot0 = packed_slot(P, s, 0);
    int r = 1;
    relax_sequence(*P, s, S->len[s], blocks[(size_t)worker], [&](size_t k, int x) {
      while (k >= P->first[slot0 + r + 1]) r++;
      if (x <= KEPT_ABOVE) return;
      K.partner.push_back(P->partner[k]);
      K.weight.push_back(x);
      K.count[(size_t)r]++;
    });
  }, log, "Relax Library");
  blocks.clear();
  std::vector<int> seq_of(P->base.back());
  for (int s = 0; s < S->nseq; s++)
    std::fill(seq_of.begin() + (long)P->base[(size_t)s], seq_of.begin() + (long)P->base[(size_t)s + 1], s);
  long ne = 0;
  auto write_row = [&](int s, int r, int n, auto entry) {
    int *&row = CL->residue_index[s][r];
    row = (int *)vrealloc(row, (size_t)(1 + ENTRY_FIELDS * n) * sizeof(int));
    row[0] = 1 + ENTRY_FIELDS * n;
    for (int k = 0; k < n; k++) {
      int *e = row + 1 + ENTRY_FIELDS * k;
      uint32_t partner;
      entry(k, &partner, &e[WE]);
      e[SEQ2] = seq_of[partner];
      e[R2] = (int)(partner - P->base[(size_t)e[SEQ2]]);
      e[CONS] = 1;
      e[MISC] = 0;
    }
    ne += n;
  };
  for (int s = 0; s < S->nseq; s++) {
    Kept &K = kept[(size_t)s];
    // residue 0 keeps the entries whose own weight is above the limit
    const size_t z = packed_slot(P, s, 0);
    std::vector<size_t> zero;
    for (size_t k = P->first[z]; k < P->first[z + 1]; k++)
      if (P->weight[k] > KEPT_ABOVE) zero.push_back(k);
    write_row(s, 0, (int)zero.size(), [&](int k, uint32_t *partner, int *w) {
      *partner = P->partner[zero[(size_t)k]];
      *w = P->weight[zero[(size_t)k]];
    });
    size_t at = 0;
    for (int r = 1; r <= S->len[s]; r++) {
      const size_t from = at;
      write_row(s, r, K.count[(size_t)r], [&](int k, uint32_t *partner, int *w) {
        *partner = K.partner[from + (size_t)k];
        *w = K.weight[from + (size_t)k];
      });
      at += (size_t)K.count[(size_t)r];
    }
    std::vector<uint32_t>().swap(K.partner);
    std::vector<int>().swap(K.weight);
  }
  CL->ne = (int)ne;
  CL->packed = free_packed_library(CL->packed);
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
