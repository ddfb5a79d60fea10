// Library relaxation and extension.
#include "library/relaxation.h"

#include <sys/mman.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/constraint_list.h"
#include "library/lib_dump.h"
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
#include "base/timing.h"
#include "system/tmp_files.h"

namespace {

// nseq x (longest length + 1) ints, zero between uses.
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
} scratch;

// The relaxed weight of every entry of (s, r), in row order: the plain loop.
int *relax_row_plain(const Constraint_list *CL, int s, int r, int *out)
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

// Weights up to this are exact as floats, and sums of them exact as doubles.
constexpr int exact_weight = 1 << 24;

// Every row as (scratch cell, weight) pairs, the rows of one sequence after
// another: what the fast loop reads (8 bytes an entry instead of 20, and the
// rows of neighbouring residues side by side).
struct Packed {
  struct Cell {
    unsigned cell;
    int w;
  };
  std::vector<size_t> base;   // first slot of each sequence (slot = base + residue)
  std::vector<size_t> first;  // first cell of each slot, and the end
  std::vector<Cell> cells;
  // False when a weight lies outside [0, exact_weight] or the scratch table
  // is too large for the cell numbers: the plain loop must run.
  bool build(const Constraint_list *CL)
  {
    const Sequence *S = CL->S;
    if ((size_t)scratch.nseq * (size_t)scratch.width > UINT_MAX) return false;
    base.assign((size_t)S->nseq + 1, 0);
    for (int s = 0; s < S->nseq; s++) base[(size_t)s + 1] = base[(size_t)s] + (size_t)S->len[s] + 1;
    first.assign(base.back() + 1, 0);
    cells.reserve((size_t)std::max(CL->ne, 0));
    for (int s = 0; s < S->nseq; s++)
      for (int r = 0; r <= S->len[s]; r++) {
        first[base[(size_t)s] + (size_t)r] = cells.size();
        const int *row = CL->residue_index[s][r];
        for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
          const int w = row[g + WE];
          if (w < 0 || w > exact_weight) return false;
          cells.push_back({(unsigned)((size_t)row[g + SEQ2] * (size_t)scratch.width + (size_t)row[g + R2]), w});
        }
      }
    first.back() = cells.size();
    return true;
  }
  const Cell *begin(int s, int r) const { return cells.data() + first[base[(size_t)s] + (size_t)r]; }
  const Cell *end(int s, int r) const { return cells.data() + first[base[(size_t)s] + (size_t)r + 1]; }
};

// The same as relax_row_plain when every weight is in [0, exact_weight]:
// the floats then hold the integers exactly and the double sum is an exact
// integer, so an integer sum gives the same bits. The residue itself is
// marked with INT_MAX, so its partner's own weight is the smaller one, and an
// unmarked cell (0) adds min(0, w3) = 0, without a branch.
// With out null, the new weights go straight into the row: the loop reads
// the weights of the packed copy only.
int *relax_row(const Constraint_list *CL, const Packed &P, int s, int r, int *out)
{
  int *row = CL->residue_index[s][r];
  const int c = (row[0] - 1) / ENTRY_FIELDS;
  int *marks = scratch.cell.data();
  const Packed::Cell *own = P.begin(s, r), *own_end = P.end(s, r);
  for (const Packed::Cell *q = own; q < own_end; q++) marks[q->cell] = q->w;
  const size_t self = (size_t)s * (size_t)scratch.width + (size_t)r;
  marks[self] = INT_MAX;
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    const Packed::Cell *q = P.begin(row[g + SEQ2], row[g + R2]), *q_end = P.end(row[g + SEQ2], row[g + R2]);
    const int m = (int)(q_end - q);
    long long sum = 0;
    for (; q < q_end; q++) sum += std::min(marks[q->cell], q->w);
    const int d = std::min(c, m);
    const int w = d ? (int)((double)sum / d) : 0;
    if (out)
      *out++ = w;
    else
      row[g + WE] = w;
  }
  for (const Packed::Cell *q = own; q < own_end; q++) marks[q->cell] = 0;
  marks[self] = 0;
  return out;
}

// Number of entries in the rows of residues 1..len of sequences [first, last).
size_t count_entries(const Constraint_list *CL, int first, int last)
{
  size_t n = 0;
  for (int s = first; s < last; s++)
    for (int r = 1; r <= CL->S->len[s]; r++) n += (size_t)(CL->residue_index[s][r][0] - 1) / ENTRY_FIELDS;
  return n;
}

// New weights of sequences [first, last) into out, by the plain loop when P
// is null (with P and out null, into the rows); progress on log over
// first..end when log is set. The scratch table fits CL's set.
void relax_range(const Constraint_list *CL, int first, int last, int *out, const Packed *P, FILE *log, int end)
{
  for (int s = first; s < last; s++) {
    if (log) output_completion(log, s, end, 1, "Relax Library");
    for (int r = 1; r <= CL->S->len[s]; r++) out = P ? relax_row(CL, *P, s, r, out) : relax_row_plain(CL, s, r, out);
  }
}

// The packed rows of the fast loop, or null when the plain loop must run
// (a weight outside [0, exact_weight], or too many scratch cells).
std::unique_ptr<Packed> pack_for_fast_loop(const Constraint_list *CL, bool plain)
{
  scratch.fit(CL->S);
  if (plain) return nullptr;
  auto P = std::make_unique<Packed>();
  if (!P->build(CL)) return nullptr;
  return P;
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

bool usable(Constraint_list *CL) { return CL && CL->S && CL->residue_index; }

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
  int old_ne = CL->ne;
  // The sequence ranges that hold sequences, and where their weights start
  // in the table of new weights (residue-index order).
  struct Part {
    int index, first, last;
    size_t at;
  };
  std::vector<Part> parts;
  size_t total = 0;
  int progress_end = 0;
  if (int **range = n2splits(k, CL->S->nseq)) {
    progress_end = range[0][1];
    for (int p = 0; p < k; p++)
      if (range[p][0] < range[p][1]) {
        parts.push_back({p, range[p][0], range[p][1], total});
        total += count_entries(CL, range[p][0], range[p][1]);
      }
    free_int(range, -1);
  }
  const std::unique_ptr<Packed> packed = pack_for_fast_loop(CL, false);
  auto run = [&](const Part &p, int *w) {
    relax_range(CL, p.first, p.last, w ? w + p.at : nullptr, packed.get(), p.index == 0 ? log : nullptr,
                progress_end);
  };

  // Several parts: one child each, writing into a shared table; one part (or
  // no shared table): here, the fast loop writing straight into the rows.
  const size_t bytes = std::max(total, (size_t)1) * sizeof(int);
  void *shared = parts.size() > 1 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                                  : MAP_FAILED;
  std::vector<int> local;
  int *w = nullptr;
  if (shared == MAP_FAILED) {
    if (!packed) {
      local.resize(total);
      w = local.data();
    }
    for (const Part &p : parts) run(p, w);
  } else {
    w = static_cast<int *>(shared);
    std::vector<int> pids;
    for (const Part &p : parts) {
      int pid = vvfork(nullptr);
      if (pid == 0) {
        run(p, w);
        myexit(EXIT_SUCCESS);
      }
      pids.push_back(pid);
    }
    bool failed = false;
    for (int pid : pids) {
      int status = 0;
      const int r = vwaitpid(pid, &status, 0);
      const bool bad = r != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      check_process("forked::Zorvak", pid, bad, RETURN_ON_FAILURE);
      failed = failed || bad;
    }
    if (failed) {
      munmap(shared, bytes);
      printf_exit(EXIT_FAILURE, stderr, "Could not complete relaxation cycle");
    }
  }
  // the table's weights (when not written straight into the rows)
  const int *next = w;
  for (size_t k = 0; next && k < parts.size(); k++)
    for (int s = parts[k].first; s < parts[k].last; s++)
      for (int r = 1; r <= CL->S->len[s]; r++) {
        int *row = CL->residue_index[s][r];
        for (int g = 1; g < row[0]; g += ENTRY_FIELDS) row[g + WE] = *next++;
      }
  if (shared != MAP_FAILED) munmap(shared, bytes);
  filter_rows(CL, 10);
  if (log) fprintf(log, "\nRelaxation Summary: [%d]--->[%d]\n", old_ne, CL->ne);
  return CL;
}

int *relax_weights(Constraint_list *CL, int plain)
{
  if (!usable(CL)) return nullptr;
  int *w = static_cast<int *>(vcalloc(std::max(count_entries(CL, 0, CL->S->nseq), (size_t)1), sizeof(int)));
  const std::unique_ptr<Packed> packed = pack_for_fast_loop(CL, plain);
  relax_range(CL, 0, CL->S->nseq, w, packed.get(), nullptr, 0);
  return w;
}

Constraint_list *extend_constraint_list(Constraint_list *CL)
{
  if (!usable(CL)) return CL;
  std::string dump = vtmpnam(nullptr);
  FILE *fp = vfopen(dump.c_str(), "w");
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
