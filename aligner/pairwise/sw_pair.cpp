/*
 * Finds the best local alignment of two groups with affine gaps, and can repeat the search to
 * report several in turn. The forward sweep keeps one row of scores but stores a trace code per
 * cell; the path is walked back from the best cell and the rows are cut to that segment. After
 * each report the residue pairs used are flagged in a mask on the constraint list, which the
 * column cost has to consult for the next round to differ. The in-memory trace table and the
 * report function are shared by all calls, so calls must not overlap.
 */
#include "pairwise/sw_pair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "formats/aln_writers.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "system/tmp_files.h"
#include "base/variadic_select.h"

namespace {

// Outlives the call and only grows until released. It needs no clearing, because a call writes the
// rows it later reads.
int **kept = nullptr;  // in-memory traces, kept_side x kept_side
int kept_side = 0;

void release_kept() {
  free_int(kept, -1);
  kept = nullptr;
  kept_side = 0;
}

// One int per cell (rows 0..l1, columns 0..l2): the kept table below 600,
// an anonymous temporary file from 600 on. A row is filled in `row` and
// stored whole.
class Trace_store {
 public:
  // n is the longer length plus 1, so a square table covers both directions. Growing drops the old
  // contents, which belong to a finished call.
  Trace_store(int n, int l2) : width_(l2 + 1), row((size_t)l2 + 1) {
    if (n < 600) {
      if (n > kept_side) {
        release_kept();
        kept = declare_int(n, n);
        kept_side = n;
      }
    } else {
      fp_ = vtmpfile();
      if (!fp_) printf_exit(1, stderr, "\nERROR: could not open a temporary file for the local traces [FATAL:%s]\n",
                            "ZORVAK");
    }
  }
  ~Trace_store() {
    if (fp_) fclose(fp_);
  }
  // The file form appends, so rows must be stored in the order 0, 1, 2, ... for at() to find them.
  void store(int i) {
    if (!fp_) {
      memcpy(kept[i], row.data(), sizeof(int) * (size_t)width_);
    } else if (fwrite(row.data(), sizeof(int), (size_t)width_, fp_) != (size_t)width_) {
      printf_exit(1, stderr, "\nERROR: could not write the local traces [FATAL:%s]\n", "ZORVAK");
    }
  }
  int at(int i, int j) {
    if (!fp_) return kept[i][j];
    int v = UNDEFINED;
    // With l2 = 9 a row is 10 ints wide, and cell (3, 4) is int number 34. The seek is also what
    // allows a stdio stream to switch from writing to reading.
    if (fseek(fp_, (long)sizeof(int) * ((long)i * width_ + j), SEEK_SET) != 0 || fread(&v, sizeof(int), 1, fp_) != 1)
      printf_exit(1, stderr, "\nERROR: could not read the local traces [FATAL:%s]\n", "ZORVAK");
    return v;
  }

 private:
  int width_;
  FILE *fp_ = nullptr;

 public:
  std::vector<int> row;
};

void empty_rows(Alignment *A, int *ns, int **ls) {
  A->len_aln = 0;
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][0] = '\0';
}

void write_clustal(Alignment *A, Constraint_list *) { output_clustal_aln("stdout", A); }
Lalign_report_func lalign_report = write_clustal;

// r may equal the length because residues count from 1; the mask tables have len + 1 entries to
// match.
bool in_set(const Sequence *S, int s, int r) { return S && s >= 0 && s < S->nseq && r >= 0 && r <= S->len[s]; }

// Tables are indexed [s1][s2][r1][r2] and made on first use, so memory follows the pairs really
// masked. Flag 1 forbids a pair, 0 allows it.
void mask_one(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  const Sequence *S = CL->S;
  if (!CL->sw_defined_pairs)
    CL->sw_defined_pairs = static_cast<int ****>(vcalloc((size_t)S->nseq, sizeof(int ***)));
  int ****d = CL->sw_defined_pairs;
  if (!d[s1]) d[s1] = static_cast<int ***>(vcalloc((size_t)S->nseq, sizeof(int **)));
  if (!d[s1][s2]) d[s1][s2] = static_cast<int **>(vcalloc((size_t)S->len[s1] + 1, sizeof(int *)));
  if (!d[s1][s2][r1]) d[s1][s2][r1] = static_cast<int *>(vcalloc((size_t)S->len[s2] + 1, sizeof(int)));
  d[s1][s2][r1][r2] = 1;
}

}  // namespace

int gotoh_pair_wise_sw(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    release_kept();
    return 0;
  }
  const int F0 = CL->fennic ? CL->fennic->scale : -CL->nomatch;
  // Both costs get the same offset and are then scaled by 10: a gop of -10 with nomatch 2 and no
  // fennic gives 10 * (-10 - 2) = -120.
  const int gop = 10 * (CL->gop + F0), gep = 10 * (CL->gep + F0);
  fprintf(stderr, "\n%d %d", gop, gep);

  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int n = (l1 > l2 ? l1 : l2) + 1;
  const int maximise = CL->maximise;
  // Per column: CC is the best score of the row above until overwritten, DD the best score ending
  // in a vertical gap, DG the length of that gap.
  std::vector<int> CC((size_t)n), DD((size_t)n), DG((size_t)n);
  int **pos = aln2pos_simple(A, -1, ns, ls);
  Trace_store trace(n, l2);
  auto better = [maximise](int a, int b) { return maximise ? a > b : a < b; };
  auto best = [&](int a, int b) { return better(b, a) ? b : a; };

  // The borders hold the local floor 0, so that a segment may start at the
  // first residue of either group.
  CC[0] = 0;
  trace.row[0] = UNDEFINED;
  for (int j = 1; j <= l2; j++) {
    CC[(size_t)j] = 0;
    DD[(size_t)j] = CC[(size_t)j] + gop;
    trace.row[(size_t)j] = UNDEFINED;
  }
  trace.store(0);

  int best_score = 0, bi = 0, bj = 0;
  for (int i = 1; i <= l1; i++) {
    // S carries the diagonal neighbour: the old CC value is saved before the new one replaces it.
    int S = CC[0];
    CC[0] = 0;
    trace.row[0] = UNDEFINED;
    int F = CC[0];
    int E = F + gop, EG = 0;
    for (int j = 1; j <= l2; j++) {
      const int sub = CL->get_dp_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
      // The length must be updated before E, since both use the same comparison. On a tie a new
      // gap of length 1 wins. A gap of k costs gop + k * gep, so -100 and -10 give -130 for k = 3.
      EG = better(E, F + gop) ? EG + 1 : 1;
      E = best(E, F + gop) + gep;
      int &dd = DD[(size_t)j], &dg = DG[(size_t)j];
      dg = better(dd, CC[(size_t)j] + gop) ? dg + 1 : 1;
      dd = best(dd, CC[(size_t)j] + gop) + gep;
      int t;
      // A forbidden pair resets the gap states too; otherwise a gap could carry an earlier score
      // across this cell.
      if (sub == UNDEFINED) {
        dd = dg = E = EG = F = 0;
        t = UNDEFINED;
      } else {
        int choice = 0;
        F = best_int(4, maximise, &choice, E, S + sub, dd, 0);
        // Trace codes: -n is a gap of n in the first group, 0 a pair, n a gap of n in the second
        // group, UNDEFINED the start of a segment.
        t = choice == 0 ? -EG : choice == 1 ? 0 : choice == 2 ? dg : UNDEFINED;
      }
      trace.row[(size_t)j] = t;
      S = CC[(size_t)j];
      CC[(size_t)j] = F;
      // The strict test keeps the first of equal cells in row order, and leaves bi and bj at 0
      // when no cell scores above 0.
      if (F > best_score) best_score = F, bi = i, bj = j;
    }
    trace.store(i);
  }

  if (bi == 0 || bj == 0) {
    empty_rows(A, ns, ls);
    free_int(pos, -1);
    return UNDEFINED;
  }

  std::vector<char> p1, p2;  // built backwards
  int i = bi, j = bj;
  while (i > 0 && j > 0) {
    const int t = trace.at(i, j);
    if (t == UNDEFINED) break;
    if (t == 0) {
      p1.push_back(1), p2.push_back(1), i--, j--;
    } else if (t > 0) {
      // The whole gap is taken in one step, because only the cell where it ends holds its length;
      // the codes of the cells passed over belong to other paths.
      for (int k = 0; k < t && i > 0; k++) p1.push_back(1), p2.push_back(0), i--;
    } else {
      for (int k = 0; k < -t && j > 0; k++) p1.push_back(0), p2.push_back(1), j--;
    }
  }
  const int i0 = i, j0 = j, len = (int)p1.size();
  std::reverse(p1.begin(), p1.end());
  std::reverse(p2.begin(), p2.end());
  // The rows need len characters plus the terminator. Row pointers are fetched only afterwards, as
  // reallocation may move them.
  if (A->declared_len <= len) realloc_alignment(A, 2 * len);

  std::string row;
  for (int g = 0; g < 2; g++) {
    const std::vector<char> &p = g ? p2 : p1;
    const int start = g ? j0 : i0, end = g ? bj : bi;
    for (int k = 0; k < ns[g]; k++) {
      const int r = ls[g][k];
      char *old = A->seq_al[r];
      const int have = (int)strlen(old);
      int before = 0;
      // Counts residues, not columns: for "A-CDE" and start 2 only the A is skipped, so the offset
      // grows by 1.
      for (int c = 0; c < start && c < have; c++) before += old[c] != '-';
      A->order[r][1] += before;
      A->order[r][2] = start;
      A->order[r][3] = end;
      // Built aside because the old row is still being read; a row that ends early is filled up
      // with gaps.
      row.assign((size_t)len, '-');
      int next = start;
      for (int c = 0; c < len; c++)
        if (p[(size_t)c]) row[(size_t)c] = next < have ? old[next++] : '-';
      memcpy(old, row.c_str(), (size_t)len + 1);
    }
  }
  A->len_aln = len;
  free_int(pos, -1);
  return best_score;
}

int sw_pair_is_defined(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  // With sw_min_dist 10, residues 15 and 20 of one sequence are refused, 15 and 25 are not.
  if (s1 == s2 && abs(r1 - r2) < CL->sw_min_dist) return UNDEFINED;
  int ****d = CL->sw_defined_pairs;
  // A table that was never made means that nothing in it is masked. These tests must precede the
  // lookup below.
  if (!d || !in_set(CL->S, s1, r1) || !in_set(CL->S, s2, r2) || !d[s1] || !d[s1][s2] || !d[s1][s2][r1]) return 1;
  const int flag = d[s1][s2][r1][r2];
  if (flag == 1) return UNDEFINED;
  if (flag == 0) return 1;
  crash("ERROR in function: sw_pair_is_defined\n");
  return UNDEFINED;
}

Constraint_list *undefine_sw_pair(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  // pairs outside the set have no flag to set
  if (!in_set(CL->S, s1, r1) || !in_set(CL->S, s2, r2)) return CL;
  // Both orders are stored because the lookup reads only the one it is asked for.
  mask_one(CL, s1, r1, s2, r2);
  mask_one(CL, s2, r2, s1, r1);
  return CL;
}

Constraint_list *undefine_sw_aln(Alignment *A, Constraint_list *CL) {
  int **pos = aln2pos_simple(A, A->nseq);
  for (int c = 0; c < A->len_aln; c++)
    for (int a = 0; a < A->nseq; a++) {
      // Positions of 0 or less are gaps and pair with nothing.
      if (c >= (int)strlen(A->seq_al[a]) || pos[a][c] <= 0) continue;
      for (int b = a + 1; b < A->nseq; b++)
        if (c < (int)strlen(A->seq_al[b]) && pos[b][c] > 0)
          undefine_sw_pair(CL, A->order[a][0], pos[a][c], A->order[b][0], pos[b][c]);
    }
  free_int(pos, -1);
  return CL;
}

void free_sw_defined_pairs(Constraint_list *CL) {
  if (!CL || !CL->sw_defined_pairs) return;
  int ****d = CL->sw_defined_pairs;
  // Sizes come from the blocks themselves, so CL->S is not needed here. The second level has n
  // entries too, as both were allocated with nseq.
  const long n = read_size_int(d, sizeof(int ***));
  for (long s1 = 0; s1 < n; s1++) {
    if (!d[s1]) continue;
    for (long s2 = 0; s2 < n; s2++) {
      if (!d[s1][s2]) continue;
      const long m = read_size_int(d[s1][s2], sizeof(int *));
      for (long r = 0; r < m; r++) vfree(d[s1][s2][r]);
      vfree(d[s1][s2]);
    }
    vfree(d[s1]);
  }
  vfree(d);
  CL->sw_defined_pairs = nullptr;
}

int gotoh_pair_wise_lalign(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  Alignment *keep = copy_aln(A, nullptr);
  std::vector<int> rows;
  for (int g = 0; g < 2; g++) rows.insert(rows.end(), ls[g], ls[g] + ns[g]);
  for (int k = 0; k < CL->lalign_n_top; k++) {
    // The engine cuts the rows and changes the order records, so each round starts from an
    // untouched copy, for which the indices in ls still hold.
    Alignment *B = copy_aln(keep, nullptr);
    B->score_aln = gotoh_pair_wise_sw(B, ns, ls, CL);
    if (B->score_aln == UNDEFINED) {  // every pair left scores 0 or less
      free_aln(B);
      break;
    }
    // the report holds the rows of the two groups only
    shrink_aln(B, (int)rows.size(), rows.data());
    lalign_report(B, CL);
    // Comes after the shrinking, so rows outside the two groups are not masked, and before the
    // next round, which depends on it.
    undefine_sw_aln(B, CL);
    free_aln(B);
  }
  free_aln(keep);
  myexit(1);
  return 0;
}

// Null brings back the Clustal writer, so the pointer can be called without a test.
void set_lalign_report(Lalign_report_func report) { lalign_report = report ? report : write_clustal; }
