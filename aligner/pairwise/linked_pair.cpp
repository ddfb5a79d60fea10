#include "pairwise/linked_pair.h"

#include <algorithm>
#include <climits>
#include <cstddef>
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

// Ranges [start, end) over n items, k of them, in order, their sizes
// differing by one at most (some empty when n < k).
std::vector<std::pair<int, int>> ranges(int k, int n) {
  std::vector<std::pair<int, int>> r;
  if (k <= 0 || n <= 0) return r;
  for (long i = 0; i < k; i++) r.push_back({(int)(i * n / k), (int)((i + 1) * n / k)});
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
        const uint32_t y = packed_partner(*P, k);
        const int s2 = seq_of[y];
        f(s2, (int)(y - P->base[(size_t)s2]), packed_weight(*P, k));
      }
      return;
    }
    const int *e = index[s][r];
    const int n = used(e);
    for (int a = 1; a + 4 < n; a += 5) f(e[a], e[a + 1], e[a + 2]);
  }
};

// The library rows a column pair walks, gathered for a run of group-1
// columns at a time: for every residue reached in one step from a residue
// of those columns, its partners that fall in group 2, in library order,
// as (column, weight). The walk reads this table instead of the library
// rows, and the sums see the same values in the same order as a walk of the
// rows. The runs are cut so that a table holds at most `limit` partners
// where one column allows it; a residue met from two runs is gathered for
// each (when that would gather most of them many times over, the walk reads
// the rows held packed, else takes one table). Columns and weights are kept
// in 16 bits while all fit, else as int and weight / 1000. A library held
// packed both ways is read from the rows of group 2, far fewer than the rows
// of the residues met when group 2 is small.
struct Narrow_partner {
  uint16_t column, weight;
};
struct Partner {
  int column;
  float weight;
};

// A run of group-1 columns [first, last) and the partners its table holds.
struct Column_run {
  int first, last;
  size_t partners;
};

struct Step_tables {
  const Library_view &lib;
  int nseq, l2;
  const int *len;
  const std::vector<int> &group;                  // 1 or 2 per sequence in a group, else 0
  const std::vector<std::vector<int>> &inv;       // column of each residue, per row of group 2
  const std::vector<int> &row_of;                 // that row, per sequence of group 2
  std::vector<size_t> start;                      // first slot of each sequence's residues
  std::vector<std::pair<int, int>> met;           // the residues met from group 1, in slot order
  std::vector<int> first_met, last_met;           // the first and last group-1 column meeting each
  std::vector<long> count;                        // and its partners in group 2
  size_t total = 0;                               // the partners in group 2 of them all
  std::vector<std::pair<long, long>> slot;        // (first partner, count) of a slot in the table; first -1: none
  std::vector<size_t> in_run;                     // the met residues of the run gathered
  std::vector<int> met_at;                        // per slot: its place in met, -1: not met
  std::vector<int> group2;                        // the sequences of group 2, in order
  std::vector<std::vector<uint32_t>> part_count;  // per part of them: the partners of each met residue
  bool narrow = true;                             // which of the two tables holds the partners
  std::vector<int> column_at;                     // the library held flat: each slot's column, -1 outside
  // left uninitialised until the threads fill them (a zeroing pass costs more
  // than the fill)
  std::unique_ptr<Narrow_partner[]> narrow_partners;
  std::unique_ptr<Partner[]> partners;
  size_t table_size = 0;

  Step_tables(const Library_view &L, int l2_, const std::vector<int> &g, const std::vector<std::vector<int>> &iv,
              const std::vector<int> &ro)
      : lib(L), nseq(L.nseq), l2(l2_), len(L.len), group(g), inv(iv), row_of(ro) {
    start.assign((size_t)nseq + 1, 0);
    for (int s = 0; s < nseq; s++) start[(size_t)s + 1] = start[(size_t)s] + (size_t)std::max(len[s], 0) + 1;
    slot.assign(start[(size_t)nseq], {-1, 0});
    if (!lib.P || lib.P->compact || lib.P->base != start) return;
    column_at.assign(start[(size_t)nseq], -1);
    for (int s = 0; s < nseq; s++)
      for (int r = 0; r <= std::max(len[s], 0); r++) {
        const int j = column_of(s, r);
        if (j >= 0 && j <= l2) column_at[start[(size_t)s] + (size_t)r] = j;
      }
  }
  ~Step_tables() {
    // hand a large walk's scratch back to the system before the next one
    if (table_size * (narrow ? sizeof(Narrow_partner) : sizeof(Partner)) > ((size_t)16 << 20)) {
      narrow_partners.reset();
      partners.reset();
      release_free_memory();
    }
  }
  // column of residue r of sequence s when s is in group 2, else -1
  int column_of(int s, int r) const {
    if (s < 0 || s >= nseq || group[(size_t)s] != 2) return -1;
    const std::vector<int> &t = inv[(size_t)row_of[(size_t)s]];
    return r >= 1 && r < (int)t.size() ? t[(size_t)r] : -1;
  }
  // f(j, w) for every partner of (s, r) in group 2 within the columns, in
  // row order
  template <class F>
  void each_partner(int s, int r, F f) const {
    if (!column_at.empty()) {
      const Packed_library &P = *lib.P;
      const size_t x = P.base[(size_t)s] + (size_t)r, k1 = P.first[x + 1];
      const uint32_t *word = P.partner.data();
      const int *column = column_at.data();
      if (P.joined) {
        for (size_t k = P.first[x]; k < k1; k++) {
          const uint32_t e = word[k];
          const int j = column[e & JOINED_SLOT_MASK];
          if (j >= 0) f(j, (int)(e >> JOINED_SLOT_BITS));
        }
        return;
      }
      for (size_t k = P.first[x]; k < k1; k++) {
        const int j = column[word[k]];
        if (j >= 0) f(j, (int)P.weight[k]);
      }
      return;
    }
    lib.each(s, r, [&](int s2, int r2, int w) {
      const int j = column_of(s2, r2);
      if (j >= 0 && j <= l2) f(j, w);
    });
  }
  // the library held flat both ways: the walk's partners can be read from
  // the rows of group 2
  bool mirrored() const { return !column_at.empty() && lib.P->mirrored; }
  // f(j, m, w) for every entry (y, x) of the rows of the group-2 sequences
  // of part p (parts of consecutive sequences), in slot order: y in column j,
  // x the met residue m
  template <class F>
  void each_group2_entry(size_t p, F f) const {
    const Packed_library &P = *lib.P;
    const size_t n = group2.size(), parts = part_count.size();
    for (size_t g = p * n / parts; g < (p + 1) * n / parts; g++) {
      const int s = group2[g];
      for (size_t y = P.base[(size_t)s]; y < P.base[(size_t)s + 1]; y++) {
        const int j = column_at[y];
        if (j < 0) continue;
        for (size_t k = P.first[y]; k < P.first[y + 1]; k++) {
          const int m = met_at[packed_partner(P, k)];
          if (m >= 0) f(j, (size_t)m, packed_weight(P, k));
        }
      }
    }
  }
  // every residue outside group 1 that the library rows of the residues in
  // columns 1..l1 of group 1 reach, with the first and last of those columns
  // (group-1 rows read on jobs threads), then its partners in group 2 counted
  void find_met(Alignment *A, int *ns, int **ls, int **pos, int l1, int jobs) {
    const size_t slots = start[(size_t)nseq];
    const int workers = std::max(jobs, 1);
    std::vector<std::vector<int>> lo((size_t)workers), hi((size_t)workers);
    run_threads(workers, (size_t)ns[0], [&](size_t k, int w) {
      const int row = ls[0][k], s = A->order[row][0];
      if (s < 0 || s >= nseq) return;
      std::vector<int> &f = lo[(size_t)w], &l = hi[(size_t)w];
      if (f.empty()) f.assign(slots, INT_MAX), l.assign(slots, -1);
      for (int i = 1; i <= l1; i++) {
        const int p = pos[row][i - 1];
        if (p <= 0 || !lib.has_row(s, p)) continue;
        lib.each(s, p, [&](int s2, int r2, int) {
          if (s2 >= 0 && s2 < nseq && group[(size_t)s2] == 1) return;
          if (!lib.has_row(s2, r2)) return;
          const size_t x = start[(size_t)s2] + (size_t)r2;
          f[x] = std::min(f[x], i);
          l[x] = std::max(l[x], i);
        });
      }
    });
    for (int s = 0; s < nseq; s++)
      for (int r = 0; r <= std::max(len[s], 0); r++) {
        const size_t x = start[(size_t)s] + (size_t)r;
        int f = INT_MAX, l = -1;
        for (int w = 0; w < workers; w++)
          if (!lo[(size_t)w].empty()) f = std::min(f, lo[(size_t)w][x]), l = std::max(l, hi[(size_t)w][x]);
        if (l < 0) continue;
        met.push_back({s, r});
        first_met.push_back(f);
        last_met.push_back(l);
      }
    count.assign(met.size(), 0);
    std::vector<char> fits;  // per part or block: every column and weight fits in 16 bits
    if (mirrored()) {
      // each partner y of a met residue in group 2 has the residue in its own
      // row, with the same weight: read the rows of group 2 (far fewer)
      met_at.assign(slots, -1);
      for (size_t m = 0; m < met.size(); m++) met_at[start[(size_t)met[m].first] + (size_t)met[m].second] = (int)m;
      for (int t = 0; t < nseq; t++)
        if (group[(size_t)t] == 2) group2.push_back(t);
      part_count.resize(std::max<size_t>(1, std::min(group2.size(), (size_t)workers)));
      fits.assign(part_count.size(), 1);
      run_threads(jobs, part_count.size(), [&](size_t p, int) {
        part_count[p].assign(met.size(), 0);
        each_group2_entry(p, [&](int j, size_t m, int) {
          part_count[p][m]++;
          if (j > UINT16_MAX) fits[p] = 0;
        });
      });
      for (const std::vector<uint32_t> &c : part_count)
        for (size_t m = 0; m < met.size(); m++) count[m] += c[m];
    } else {
      const size_t block = 256, blocks = (met.size() + block - 1) / block;
      fits.assign(blocks, 1);
      run_threads(jobs, blocks, [&](size_t b, int) {
        for (size_t m = b * block; m < std::min(met.size(), (b + 1) * block); m++)
          each_partner(met[m].first, met[m].second, [&](int j, int w) {
            if (j > UINT16_MAX || w < 0 || w > UINT16_MAX) fits[b] = 0;
            count[m]++;
          });
      });
    }
    for (char f : fits) narrow = narrow && f;
    for (long c : count) total += (size_t)c;
  }
  // runs of columns 1..l1, each as long as its table stays within limit
  // partners (one column at least)
  std::vector<Column_run> plan_runs(int l1, size_t limit) const {
    std::vector<size_t> opened((size_t)l1 + 2, 0), closed((size_t)l1 + 2, 0), active((size_t)l1 + 2, 0);
    for (size_t m = 0; m < met.size(); m++) {
      opened[(size_t)first_met[m]] += (size_t)count[m];
      closed[(size_t)last_met[m] + 1] += (size_t)count[m];
    }
    for (int c = 1; c <= l1; c++) active[(size_t)c] = active[(size_t)c - 1] + opened[(size_t)c] - closed[(size_t)c];
    std::vector<Column_run> runs;
    for (int c0 = 1; c0 <= l1;) {
      size_t size = active[(size_t)c0];
      int c1 = c0 + 1;
      while (c1 <= l1 && size + opened[(size_t)c1] <= limit) size += opened[(size_t)c1++];
      runs.push_back({c0, c1, size});
      c0 = c1;
    }
    return runs;
  }
  // the table of the residues met from the run's columns (filled on jobs
  // threads)
  void gather_run(const Column_run &run, size_t largest, int jobs) {
    if (table_size < largest) {
      table_size = largest;
      if (narrow)
        narrow_partners.reset(new Narrow_partner[largest]);
      else
        partners.reset(new Partner[largest]);
    }
    in_run.clear();
    std::vector<long> from;
    long to = 0;
    for (size_t m = 0; m < met.size(); m++)
      if (first_met[m] < run.last && last_met[m] >= run.first) {
        in_run.push_back(m);
        from.push_back(to);
        to += count[m];
      }
    if (mirrored()) {
      for (size_t k = 0; k < in_run.size(); k++) {
        const std::pair<int, int> &x = met[in_run[k]];
        slot[start[(size_t)x.first] + (size_t)x.second] = {from[k], count[in_run[k]]};
      }
      // each part writes its partners of a residue after those of the parts
      // before
      run_threads(jobs, part_count.size(), [&](size_t p, int) {
        std::vector<long> cursor(met.size(), -1);
        for (size_t k = 0; k < in_run.size(); k++) {
          long q = from[k];
          for (size_t e = 0; e < p; e++) q += part_count[e][in_run[k]];
          cursor[in_run[k]] = q;
        }
        each_group2_entry(p, [&](int j, size_t m, int w) {
          long &q = cursor[m];
          if (q < 0) return;
          if (narrow)
            narrow_partners[(size_t)q++] = {(uint16_t)j, (uint16_t)w};
          else
            partners[(size_t)q++] = {j, (float)w / 1000};
        });
      });
      return;
    }
    const size_t block = 256, blocks = (in_run.size() + block - 1) / block;
    run_threads(jobs, blocks, [&](size_t b, int) {
      for (size_t k = b * block; k < std::min(in_run.size(), (b + 1) * block); k++) {
        const std::pair<int, int> &x = met[in_run[k]];
        long q = from[k];
        slot[start[(size_t)x.first] + (size_t)x.second] = {q, count[in_run[k]]};
        each_partner(x.first, x.second, [&](int j, int w) {
          if (narrow)
            narrow_partners[(size_t)q++] = {(uint16_t)j, (uint16_t)w};
          else
            partners[(size_t)q++] = {j, (float)w / 1000};
        });
      }
    });
  }
  void clear_run() {
    for (size_t m : in_run) slot[start[(size_t)met[m].first] + (size_t)met[m].second] = {-1, 0};
  }
  // where the gathered partners of (s, r) start in their table, and how many
  // they are (none when it has no library row or lies outside the run)
  long partners_of(int s, int r, long *n) const {
    *n = 0;
    if (!lib.has_row(s, r)) return 0;
    const std::pair<long, long> &at = slot[start[(size_t)s] + (size_t)r];
    if (at.first < 0) return 0;
    *n = at.second;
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

// w / 1000 as a float, from a table for the weights below 1024 (the same
// value as the division).
struct Weight_fractions {
  float of[1024];
  Weight_fractions() {
    for (int w = 0; w < 1024; w++) of[w] = (float)w / 1000;
  }
  float operator()(int w) const { return (unsigned)w < 1024 ? of[w] : (float)w / 1000; }
};

// Library pairs of columns [first, last) of group 1 appended to out. Direct:
// the partners in group 2 read from the library rows, not from the table.
template <bool Direct>
void column_pairs(Alignment *A, int *ns, int **ls, const Step_tables &T, int **pos, int first, int last, int l1,
                  int l2, std::vector<Column_pair> &out) {
  static const Weight_fractions fraction;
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
        const float w1 = fraction(w);
        const int j1 = T.column_of(s2, r2);
        if (j1 >= 0 && j1 <= l2) add(j1, w1);
        if constexpr (Direct) {
          if (T.lib.has_row(s2, r2)) T.each_partner(s2, r2, [&](int j, int w2) { add(j, std::min(w1, fraction(w2))); });
          return;
        }
        long n2 = 0;
        const long first2 = T.partners_of(s2, r2, &n2);
        if (T.narrow) {
          const Narrow_partner *q = T.narrow_partners.get() + first2;
          for (long b = 0; b < n2; b++) add(q[b].column, std::min(w1, fraction(q[b].weight)));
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

int fork_cl2pair_list_ext(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n, int jobs,
                          size_t table_limit) {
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
  tables.find_met(A, ns, ls, pos, l1, jobs);
  std::vector<Column_run> runs = tables.plan_runs(l1, table_limit);
  size_t largest = 0, gathered = 0;
  for (const Column_run &run : runs) largest = std::max(largest, run.partners), gathered += run.partners;
  // runs that would gather their residues many times over (rows reaching
  // far along the columns): no table, the walk reads the library rows (held
  // flat), else one table for all the columns
  const bool direct = gathered > 2 * tables.total && !tables.column_at.empty();
  if (gathered > 2 * tables.total) {
    largest = direct ? 0 : tables.total;
    runs = {{1, l1 + 1, largest}};
  }
  for (const Column_run &run : runs) {
    if (!direct) tables.gather_run(run, largest, jobs);
    // the run's columns in ranges (thirty-two a thread, for balance), each walked
    // by one thread, their pairs added in order
    const auto parts = ranges(jobs > 1 ? 32 * jobs : 1, run.last - run.first);
    std::vector<std::vector<Column_pair>> found(parts.size());
    run_threads(jobs, parts.size(), [&](size_t k, int) {
      const int from = run.first + parts[k].first, to = run.first + parts[k].second;
      if (direct)
        column_pairs<true>(A, ns, ls, tables, pos, from, to, l1, l2, found[k]);
      else
        column_pairs<false>(A, ns, ls, tables, pos, from, to, l1, l2, found[k]);
    });
    for (const auto &part : found)
      for (const Column_pair &p : part) add_pair(list, n, p.i, p.j, p.score, l1 + p.j - p.i);
    if (!direct) tables.clear_run();
  }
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
  // the scratch of large walks, freed in blocks the heap keeps
  release_free_memory_above((size_t)16 << 20);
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
