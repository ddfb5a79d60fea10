#include "pairwise/linked_pair.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "library/packed_library.h"
#include "pairwise/myers_miller.h"
#include "pairwise/sparse_dp.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "system/threads.h"

namespace {

int **kept_list = nullptr;  // the list of linked_pair_wise
int kept_n = 0;
int **caps = nullptr;       // run ends and starts of cl2diag_cap
long caps_size = 0;

// Appends (i, j, score, diagonal), growing the slot array by 1000.
void add_pair(int ***list, int *n, int i, int j, int score, int diagonal) {
  long slots = *list ? read_array_size(*list, sizeof(int *)) : 0;
  if (*n >= slots) *list = static_cast<int **>(vrealloc(*list, (size_t)(slots + 1000) * sizeof(int *)));
  int *&e = (*list)[*n];
  if (!e) e = static_cast<int *>(vcalloc(7, sizeof(int)));
  e[0] = i;
  e[1] = j;
  e[2] = score;
  e[3] = diagonal;
  e[4] = e[5] = e[6] = 0;
  (*n)++;
}

int first_len(Alignment *A, int **ls, int g) { return (int)strlen(A->seq_al[ls[g][0]]); }

// Ranges [start, end) over n items, k of them, n / k items each, the last
// one reaching n.
std::vector<std::pair<int, int>> ranges(int k, int n) {
  std::vector<std::pair<int, int>> r;
  if (k <= 0 || n <= 0) return r;
  const int step = n / k;
  int start = 0;
  for (int i = 0; i < k; i++, start += step) r.push_back({std::min(start, n), std::min(start + step, n)});
  r.back().second = n;
  if (step == 0)
    for (auto &x : r) x.first = 0;
  return r;
}

bool by_ij(const int *a, const int *b) { return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1]; }

// The library's entries as the walk reads them: those of residue (s, r)
// as (sequence, residue, weight) in row order, from the residue index or
// from the library held packed (its entries in the same order).
struct Library_view {
  int nseq;
  int ***index;
  const int *len;
  const Packed_library *P;
  std::vector<int> seq_of;  // the sequence of each slot of P

  explicit Library_view(Constraint_list *CL)
      : nseq(CL->S->nseq), index(CL->residue_index), len(CL->S->len), P(CL->packed) {
    if (!P) return;
    seq_of.resize(P->base.back());
    for (int s = 0; s < nseq; s++)
      std::fill(seq_of.begin() + (long)P->base[(size_t)s], seq_of.begin() + (long)P->base[(size_t)s + 1], s);
  }
  // whether (s, r) has a library row (empty or not)
  bool has_row(int s, int r) const {
    if (s < 0 || s >= nseq || r < 0 || r > len[s]) return false;
    return P || (index[s] && index[s][r]);
  }
  static int used(const int *e) { return (int)std::min<long>(e[0], read_array_size(e, sizeof(int))); }
  // f(s2, r2, weight) for every entry of (s, r), which has a row
  template <class F>
  void each(int s, int r, F f) const {
    if (P) {
      const size_t x = P->base[(size_t)s] + (size_t)r;
      for (size_t k = P->first[x]; k < P->first[x + 1]; k++) {
        const uint32_t y = P->partner[k];
        const int s2 = seq_of[y];
        f(s2, (int)(y - P->base[(size_t)s2]), (int)P->weight[k]);
      }
      return;
    }
    const int *e = index[s][r];
    const int n = used(e);
    for (int a = 1; a + 4 < n; a += 5) f(e[a], e[a + 1], e[a + 2]);
  }
};

// The library rows a column pair walks, gathered once for the whole walk:
// for every residue reached in one step from a residue of group 1, its
// partners that fall in group 2, in library order, as (column, weight).
// The walk reads this compact table instead of the library rows, and the
// sums see the same values in the same order as a walk of the rows.
// Columns and weights are kept in 16 bits while they fit, else as int and
// weight / 1000.
struct Narrow_partner {
  uint16_t column, weight;
};
struct Partner {
  int column;
  float weight;
};

struct Step_tables {
  const Library_view &lib;
  int nseq, l2;
  const int *len;
  const std::vector<int> &group;                  // 1 or 2 per sequence in a group, else 0
  const std::vector<std::vector<int>> &inv;       // column of each residue, per row of group 2
  const std::vector<int> &row_of;                 // that row, per sequence of group 2
  std::vector<size_t> start;                      // first slot of each sequence's residues
  std::vector<std::pair<long, long>> slot;        // (first partner, count) of a slot; first -1: none
  bool narrow = true;                             // which of the two tables holds the partners
  // left uninitialised until the threads fill them (a zeroing pass costs more
  // than the fill)
  std::unique_ptr<Narrow_partner[]> narrow_partners;
  std::unique_ptr<Partner[]> partners;

  Step_tables(const Library_view &L, int l2_, const std::vector<int> &g, const std::vector<std::vector<int>> &iv,
              const std::vector<int> &ro)
      : lib(L), nseq(L.nseq), l2(l2_), len(L.len), group(g), inv(iv), row_of(ro) {
    start.assign((size_t)nseq + 1, 0);
    for (int s = 0; s < nseq; s++) start[(size_t)s + 1] = start[(size_t)s] + (size_t)std::max(len[s], 0) + 1;
    slot.assign(start[(size_t)nseq], {-1, 0});
  }
  // column of residue r of sequence s when s is in group 2, else -1
  int column_of(int s, int r) const {
    if (s < 0 || s >= nseq || group[(size_t)s] != 2) return -1;
    const std::vector<int> &t = inv[(size_t)row_of[(size_t)s]];
    return r >= 1 && r < (int)t.size() ? t[(size_t)r] : -1;
  }
  // every second-step residue of the residues of the group-1 sequences, in
  // the order first met, then the group-2 partners of each (rows read on
  // jobs threads, put in the table in that order)
  void gather_step(Alignment *A, int *ns, int **ls, int jobs) {
    // the residues each group-1 sequence meets, once each, in the order first
    // met (on jobs threads), then all of them in that order over the sequences
    std::vector<std::vector<std::pair<int, int>>> met_by((size_t)ns[0]);
    std::vector<std::vector<char>> marks((size_t)std::max(jobs, 1));
    run_threads(jobs, (size_t)ns[0], [&](size_t k, int w) {
      const int s = A->order[ls[0][k]][0];
      if (s < 0 || s >= nseq) return;
      std::vector<char> &mark = marks[(size_t)w];
      if (mark.empty()) mark.assign(slot.size(), 0);
      std::vector<std::pair<int, int>> &out = met_by[k];
      for (int p = 1; p <= len[s]; p++) {
        if (!lib.has_row(s, p)) continue;
        lib.each(s, p, [&](int s2, int r2, int) {
          if (s2 >= 0 && s2 < nseq && group[(size_t)s2] == 1) return;
          if (!lib.has_row(s2, r2)) return;
          char &m = mark[start[(size_t)s2] + (size_t)r2];
          if (m) return;
          m = 1;
          out.push_back({s2, r2});
        });
      }
      for (const std::pair<int, int> &x : out) mark[start[(size_t)x.first] + (size_t)x.second] = 0;
    });
    std::vector<std::pair<int, int>> met;
    for (const auto &from : met_by)
      for (const std::pair<int, int> &x : from) {
        std::pair<long, long> &at = slot[start[(size_t)x.first] + (size_t)x.second];
        if (at.first != -1) continue;
        at.first = -2;
        met.push_back(x);
      }
    // the partners of blocks of met residues: (column, weight) and the count
    // of each; a block holds them in 16 bits until one does not fit
    const size_t block = 256, blocks = (met.size() + block - 1) / block;
    std::vector<std::vector<Narrow_partner>> found_narrow(blocks);
    std::vector<std::vector<std::pair<int, int>>> found(blocks);
    std::vector<std::vector<int>> counts(blocks);
    std::vector<char> fits(blocks, 1);
    run_threads(jobs, blocks, [&](size_t b, int) {
      size_t total = 0;
      for (size_t m = b * block; m < std::min(met.size(), (b + 1) * block); m++) {
        const size_t before = total;
        lib.each(met[m].first, met[m].second, [&](int s2, int r2, int w) {
          const int j = column_of(s2, r2);
          if (j < 0 || j > l2) return;
          if (fits[b] && (j > UINT16_MAX || w < 0 || w > UINT16_MAX)) {
            fits[b] = 0;
            for (const Narrow_partner &x : found_narrow[b]) found[b].push_back({x.column, x.weight});
            std::vector<Narrow_partner>().swap(found_narrow[b]);
          }
          if (fits[b])
            found_narrow[b].push_back({(uint16_t)j, (uint16_t)w});
          else
            found[b].push_back({j, w});
          total++;
        });
        counts[b].push_back((int)(total - before));
      }
    });
    // each block's partners go to the table from where the blocks before end
    std::vector<size_t> at_block(blocks + 1, 0);
    for (size_t b = 0; b < blocks; b++) {
      at_block[b + 1] = at_block[b] + (fits[b] ? found_narrow[b].size() : found[b].size());
      narrow = narrow && fits[b];
    }
    if (narrow)
      narrow_partners.reset(new Narrow_partner[at_block[blocks]]);
    else
      partners.reset(new Partner[at_block[blocks]]);
    run_threads(jobs, blocks, [&](size_t b, int) {
      size_t f = 0, to = at_block[b];
      for (size_t m = b * block, c = 0; m < std::min(met.size(), (b + 1) * block); m++, c++) {
        std::pair<long, long> &at = slot[start[(size_t)met[m].first] + (size_t)met[m].second];
        at.first = (long)to;
        at.second = counts[b][c];
        for (int k = 0; k < counts[b][c]; k++, f++, to++) {
          const std::pair<int, int> x =
              fits[b] ? std::pair<int, int>{found_narrow[b][f].column, found_narrow[b][f].weight} : found[b][f];
          if (narrow)
            narrow_partners[to] = {(uint16_t)x.first, (uint16_t)x.second};
          else
            partners[to] = {x.first, (float)x.second / 1000};
        }
      }
      std::vector<Narrow_partner>().swap(found_narrow[b]);
      std::vector<std::pair<int, int>>().swap(found[b]);
    });
    // hand a large walk's scratch back to the system before the next one
    if (at_block[blocks] * sizeof(Narrow_partner) > ((size_t)16 << 20)) release_free_memory();
  }
  // where the gathered partners of (s, r) start in their table, and how many
  // they are (none when it has no library row)
  long partners_of(int s, int r, long *count) const {
    *count = 0;
    if (!lib.has_row(s, r)) return 0;
    const std::pair<long, long> &at = slot[start[(size_t)s] + (size_t)r];
    if (at.first < 0) return 0;
    *count = at.second;
    return at.first;
  }
};

// A candidate pair of columns (i, j) and its score, as the library walk
// gives it.
struct Column_pair {
  int i, j, score;
};

// The score a record carries: the value as "%f" writes it and "%f" reads it
// back, truncated (the form in which parts of the walk were once handed
// over; the same integers whatever the number of parts).
int record_score(float value) {
  char text[64];
  snprintf(text, sizeof text, "%f", (double)value);
  return (int)strtof(text, nullptr);
}

// Library pairs of columns [first, last) of group 1 appended to out.
void column_pairs(Alignment *A, int *ns, int **ls, const Step_tables &T, int **pos, int first, int last, int l1,
                  int l2, std::vector<Column_pair> &out) {
  std::vector<float> acc((size_t)l2 + 2, 0);
  std::vector<char> seen((size_t)l2 + 2, 0);
  std::vector<int> touched;
  for (int i = std::max(first, 1); i < last; i++) {
    float total = 0;
    int norm = 0;
    auto add = [&](int j, float v) {
      if (!seen[(size_t)j]) seen[(size_t)j] = 1, touched.push_back(j);
      acc[(size_t)j] += v;
      total += v;
    };
    for (int k = 0; k < ns[0]; k++) {
      const int row = ls[0][k], s = A->order[row][0], p = pos[row][i - 1];
      if (p <= 0 || !T.lib.has_row(s, p)) continue;
      T.lib.each(s, p, [&](int s2, int r2, int w) {
        if (s2 >= 0 && s2 < T.nseq && T.group[(size_t)s2] == 1) return;
        norm++;
        const float w1 = (float)w / 1000;
        const int j1 = T.column_of(s2, r2);
        if (j1 >= 0 && j1 <= l2) add(j1, w1);
        long n2 = 0;
        const long first2 = T.partners_of(s2, r2, &n2);
        if (T.narrow) {
          const Narrow_partner *q = T.narrow_partners.get() + first2;
          for (long b = 0; b < n2; b++) add(q[b].column, std::min(w1, (float)q[b].weight / 1000));
        } else {
          const Partner *q = T.partners.get() + first2;
          for (long b = 0; b < n2; b++) add(q[b].column, std::min(w1, q[b].weight));
        }
      });
    }
    for (int j : touched) {
      const float s = acc[(size_t)j];
      acc[(size_t)j] = 0;
      seen[(size_t)j] = 0;
      if (total > 0 && s / total > 0.01 && i != 0 && j != 0 && i != l1 && j != l2)
        out.push_back({i, j, record_score(norm > 0 ? s / norm * 1000 : 0.0f)});
    }
    touched.clear();
  }
}

// The threads of a walk: the process's cores when "pairwise" or "msa" is
// among the multi-core words, else one.
int walk_jobs(const Constraint_list *CL) {
  return CL && (strstr(CL->multi_core, "pairwise") || strstr(CL->multi_core, "msa")) ? std::max(get_nproc(), 1) : 1;
}

void release_caps() {
  vfree(caps);
  caps = nullptr;
  caps_size = 0;
}

void push_cap(int *e, int &count) {
  if (count >= caps_size) {
    const long grown = caps_size ? caps_size + 1000 : 100;
    caps = static_cast<int **>(vrealloc(caps, (size_t)grown * sizeof(int *)));
    caps_size = grown;
  }
  caps[count++] = e;
}

}  // namespace

void free_pair_list(int **list) {
  if (!list) return;
  const long slots = read_array_size(list, sizeof(int *));
  for (long k = 0; k < slots; k++) vfree(list[k]);
  vfree(list);
}

int cl2list_borders(Alignment *A, int *, int **ls, Constraint_list *CL, int ***list, int *n) {
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1), gep = CL->gep;
  for (int i : {0, l1})
    for (int j = 0; j <= l2; j++) add_pair(list, n, i, j, 10 * gep * j, l1 - i + j);
  for (int i = 1; i < l1; i++) {
    add_pair(list, n, i, 0, 10 * gep * i, l1 - i);
    add_pair(list, n, i, l2, 10 * gep * i, l1 - i + l2);
  }
  return *n;
}

int cl2pair_list_ext(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n) {
  if (!CL || !CL->S || !CL->residue_index) return 0;
  const int jobs = walk_jobs(CL);
  if (read_size_int(ns, sizeof(int)) == 3 && ns[2] != -1) {
    int *ms = static_cast<int *>(vcalloc(2, sizeof(int)));
    int **ml = declare_int(2, 1);
    ms[0] = ms[1] = 1;
    ml[0][0] = ls[0][ns[0]];
    ml[1][0] = ls[1][ns[1]];
    fork_cl2pair_list_ext(A, ms, ml, CL, list, n, jobs);
    vfree(ms);
    free_int(ml, -1);
    return *n;
  }
  return fork_cl2pair_list_ext(A, ns, ls, CL, list, n, jobs);
}

int fork_cl2pair_list_ext(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n, int jobs) {
  if (!CL || !CL->S || !CL->residue_index) return 0;
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1), nseq = CL->S->nseq;
  int **pos = aln2pos_simple(A, -1, ns, ls);
  std::vector<int> group((size_t)nseq, 0), row_of((size_t)nseq, 0);
  std::vector<std::vector<int>> inv((size_t)ns[1]);
  for (int k = 0; k < ns[0]; k++) {
    const int s = A->order[ls[0][k]][0];
    if (s >= 0 && s < nseq) group[(size_t)s] = 1;
  }
  for (int k = 0; k < ns[1]; k++) {
    const int s = A->order[ls[1][k]][0];
    int *t = seq2inv_pos(A->seq_al[ls[1][k]]);
    inv[(size_t)k].assign(t, t + read_array_size(t, sizeof(int)));
    vfree(t);
    if (s >= 0 && s < nseq) group[(size_t)s] = 2, row_of[(size_t)s] = k;
  }

  const Library_view lib(CL);
  Step_tables tables(lib, l2, group, inv, row_of);
  tables.gather_step(A, ns, ls, jobs);
  // the column ranges (eight a thread, for balance), each walked by one thread, their pairs added in order
  const auto parts = ranges(jobs > 1 ? 8 * jobs : 1, l1 + 1);
  std::vector<std::vector<Column_pair>> found(parts.size());
  run_threads(jobs, parts.size(), [&](size_t k, int) {
    column_pairs(A, ns, ls, tables, pos, parts[k].first, parts[k].second, l1, l2, found[k]);
  });
  for (const auto &part : found)
    for (const Column_pair &p : part) add_pair(list, n, p.i, p.j, p.score, l1 + p.j - p.i);
  free_int(pos, -1);
  return *n;
}

int cl2diag_cap(Alignment *A, int *, int **ls, Constraint_list *CL, int ***list, int *n) {
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1);
  int **L = *list;
  std::sort(L, L + *n, [](const int *a, const int *b) { return a[3] != b[3] ? a[3] < b[3] : a[0] < b[0]; });
  int count = 0;
  for (int k = 0; k < *n; k++) {
    int *e = L[k];
    if (e[2] == 0) continue;
    const int i = e[0], j = e[1];
    const int g = k > 0 ? L[k - 1][0] : -10, o = k > 0 ? L[k - 1][1] : -10;
    const int nx = k + 1 < *n ? L[k + 1][0] : -10, d = k + 1 < *n ? L[k + 1][1] : -10;
    const bool start = i != 0 && j != 0 && i != g && j != o && !(i - g == 1 && j - o == 1);
    const bool end = i != l1 && j != l2 && i != nx && j != d && !(nx - i == 1 && d - j == 1);
    if (start) {
      e[6] = 64;
      push_cap(e, count);
    }
    if (end) {
      e[6] = 65;
      push_cap(e, count);
    }
  }
  std::sort(caps, caps + count, by_ij);
  const int ends_count = count;
  // the start each end bridges to (searched on threads, bridges added in order)
  std::vector<int *> bridge_to((size_t)ends_count, nullptr);
  const int block = 256, blocks = (ends_count + block - 1) / block;
  run_threads(walk_jobs(CL), (size_t)blocks, [&](size_t b, int) {
    for (int k = (int)b * block; k < std::min(ends_count, ((int)b + 1) * block); k++) {
      const int *end = caps[k];
      if (end[6] != 65) continue;
      const int c = end[0], e = end[1];
      int *kept = nullptr, best = 0, rows_met = 0, last_row = -1;
      for (int m = k + 1; m < ends_count && rows_met < 100; m++) {
        int *s = caps[m];
        if (s[6] != 64) continue;
        if (s[0] != last_row) rows_met++, last_row = s[0];
        const int dist = std::min(s[0] - c, s[1] - e);
        if (dist > 0 && (!kept || dist < best)) kept = s, best = dist;
      }
      bridge_to[(size_t)k] = kept;
    }
  });
  for (int k = 0; k < ends_count; k++) {
    const int *kept = bridge_to[(size_t)k];
    if (!kept) continue;
    const int c = caps[k][0], b = caps[k][1];
    const int si = kept[0], ti = kept[1];
    if (si < c || ti < b) continue;
    for (int x = 0; c + x <= si && b + x <= ti; x++) add_pair(list, n, c + x, b + x, 0, l1 - (c + x) + b + x);
    for (int x = 0; si - x >= c && ti - x >= b; x++) add_pair(list, n, si - x, ti - x, 0, l1 - (si - x) + ti - x);
  }
  for (int k = 0; k < ends_count; k++) caps[k][6] = 0;
  return *n;
}

int cl2diag_cap390(Alignment *A, int *, int **ls, Constraint_list *, int ***list, int *n) {
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1);
  std::sort(*list, *list + *n, [](const int *a, const int *b) { return a[3] != b[3] ? a[3] < b[3] : a[1] < b[1]; });
  const int count = *n;
  for (int k = 0; k < count; k++) {
    int **L = *list;
    const int i = L[k][0], j = L[k][1], diagonal = L[k][3];
    if (L[k][2] == 0) continue;
    const int g = k > 0 ? L[k - 1][0] : -10, o = k > 0 ? L[k - 1][1] : -10;
    const int e = k + 1 < count ? L[k + 1][0] : -10, d = k + 1 < count ? L[k + 1][1] : -10;
    if (i != 0 && j != 0 && i != g && j != o && !(i - g == 1 && j - o == 1)) {
      const int m = std::max(i - g, j - o);
      for (int x = 1; x <= m; x++)
        if (i - x > 1 && j - x > 1) add_pair(list, n, i - x, j - x, 0, diagonal);
    }
    if (i != l1 && j != l2 && i != e && j != d && !(e - i == 1 && d - j == 1)) {
      const int m = std::max(e - i, d - j);
      for (int x = 1; x <= m; x++)
        if (i + x < l1 && j + x < l2) add_pair(list, n, i + x, j + x, 0, diagonal);
    }
  }
  return *n;
}

int cl2diag_cap_r390(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n) {
  return cl2diag_cap390(A, ns, ls, CL, list, n);
}

int list2nodup_list(Alignment *, int *, int **, Constraint_list *, int ***list, int *n) {
  int **L = *list;
  std::sort(L, L + *n, by_ij);
  int kept = 0;
  for (int k = 0; k < *n; k++) {
    if (kept > 0 && L[kept - 1][0] == L[k][0] && L[kept - 1][1] == L[k][1]) {
      L[kept - 1][2] = std::max(L[kept - 1][2], L[k][2]);
      continue;
    }
    if (kept != k) std::swap(L[kept], L[k]);
    kept++;
  }
  *n = kept;
  return kept;
}

void debug_list(const char *tag, int n, int **list, int stop) {
  for (int k = 0; k < n; k++)
    fprintf(stdout, "\n_%s_: %d %d %d %d\n", tag ? tag : "", list[k][0], list[k][1], list[k][2], list[k][4]);
  if (stop) myexit(0);
}

int append_pair_list(int ***list, int *n, int i, int j, int score, int diagonal) {
  add_pair(list, n, i, j, score, diagonal);
  return *n;
}

void release_pair_list(int ***list, int *n) {
  free_pair_list(*list);
  *list = nullptr;
  *n = 0;
}

int fill_and_link_pairs(Alignment *A, int *ns, int **ls, Constraint_list *CL, Pair_list_fill fill, int ***list, int *n,
                        char ***path, int *len) {
  *n = 0;
  fill(A, ns, ls, CL, list, n);
  cl2diag_cap(A, ns, ls, CL, list, n);
  cl2list_borders(A, ns, ls, CL, list, n);
  list2nodup_list(A, ns, ls, CL, list, n);
  return list2linked_pair_wise(A, ns, ls, CL, *list, *n, path, len);
}

int linked_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    release_pair_list(&kept_list, &kept_n);
    release_caps();
    free_sparse_dp_tables();
    return 0;
  }
  if (!CL->residue_index) return myers_miller_pair_wise(A, ns, ls, CL);
  const bool exchange = ns[0] * first_len(A, ls, 0) > ns[1] * first_len(A, ls, 1);
  if (exchange) {
    std::swap(ns[0], ns[1]);
    std::swap(ls[0], ls[1]);
  }
  char **path = nullptr;
  int len = 0;
  const int score = fill_and_link_pairs(A, ns, ls, CL, cl2pair_list_ext, &kept_list, &kept_n, &path, &len);
  free_char(path, -1);
  if (exchange) {
    std::swap(ns[0], ns[1]);
    std::swap(ls[0], ls[1]);
  }
  return score;
}

int razurodir_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) return 0;
  if (!CL->residue_index) return myers_miller_pair_wise(A, ns, ls, CL);
  int *rs = static_cast<int *>(vcalloc(2, sizeof(int)));
  rs[0] = ns[1];
  rs[1] = ns[0];
  int *rl[2] = {ls[1], ls[0]};
  int **list = nullptr, count = 0;
  cl2list_borders(A, rs, rl, CL, &list, &count);
  cl2pair_list_ext(A, rs, rl, CL, &list, &count);
  cl2diag_cap390(A, rs, rl, CL, &list, &count);
  std::sort(list, list + count, by_ij);
  list2nodup_list(A, rs, rl, CL, &list, &count);
  char **path = nullptr;
  int len = 0;
  const int score = list2linked_pair_wise(A, rs, rl, CL, list, count, &path, &len);
  free_char(path, -1);
  free_pair_list(list);
  vfree(rs);
  return score;
}
