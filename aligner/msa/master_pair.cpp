/*
 * Aligns two groups of rows through one representative row of each, then rebuilds the other
 * members around the result. set_profile_master widens the size array to three entries and stores
 * each group's master row number just past its members; pair_wise_ms reads that layout, so the
 * choice must come first. The remaining functions hand the master pair out as one-row groups, or
 * tidy and print the rows of both groups in place.
 */
#include "msa/master_pair.h"

#include <cstring>
#include <string>
#include <vector>

#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "msa/pair_dispatch.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

// A two-entry array, or a third entry of -1, means a plain group alignment. The size is tested
// first, so ns[2] is read only when it exists.
bool has_master(const int *ns) { return ns && read_size_int(ns, sizeof(int)) == 3 && ns[2] != -1; }

// The two one-row groups of the master rows (the entries after the groups'
// rows in ls), in the caller's buffers (made on first use).
void master_groups(const int *ns, int **ls, int *&mns, int **&mls) {
  // The buffers belong to the caller's static pointers and are refilled on each call, so an
  // earlier result changes with the next one.
  if (!mns) {
    mns = (int *)vcalloc(2, sizeof(int));
    mls = declare_int(2, 1);
  }
  mns[0] = mns[1] = 1;
  mls[0][0] = ls[0][ns[0]];
  mls[1][0] = ls[1][ns[1]];
}

// Residue positions (1-based columns) of a row and the gap columns after
// each residue; entry 0 counts the leading gaps.
struct Master_map {
  std::vector<int> column;  // column[k], k = 1..n
  std::vector<int> gaps;    // gaps[k], k = 0..n
};

// Entry 0 of both vectors stands for the part before the first residue, which keeps the two
// indexed alike. For "-AC--G", column becomes {0, 2, 3, 6} and gaps becomes {1, 0, 2, 0}.
Master_map map_master(const char *row) {
  Master_map m;
  m.column.push_back(0);
  m.gaps.push_back(0);
  for (int c = 0; row[c]; c++) {
    if (is_gap(row[c])) {
      m.gaps.back()++;
    } else {
      m.column.push_back(c + 1);
      m.gaps.push_back(0);
    }
  }
  return m;
}

// Brings the rows of both groups to one common length, the longest found in either, by adding '-'
// at the end.
void pad_groups(std::vector<std::string> out[2]) {
  size_t l = 0;
  for (int g = 0; g < 2; g++)
    for (const std::string &s : out[g]) l = std::max(l, s.size());
  for (int g = 0; g < 2; g++)
    for (std::string &s : out[g]) s.resize(l, '-');
}

}  // namespace

int pair_wise_ms(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!has_master(ns)) return pair_wise(A, ns, ls, CL);
  static int *ms = nullptr;
  static int **ml = nullptr;
  master_groups(ns, ls, ms, ml);
  const int m[2] = {ml[0][0], ml[1][0]};

  // The full rows must be copied before the loop below, because ungap strips the master rows
  // inside A itself.
  std::vector<std::string> kept[2];
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) kept[g].emplace_back(A->seq_al[ls[g][k]]);
  Master_map map[2];
  for (int g = 0; g < 2; g++) {
    map[g] = map_master(A->seq_al[m[g]]);
    ungap(A->seq_al[m[g]]);
  }

  // Only the two ungapped masters are aligned here, so the returned score is theirs and not that
  // of the whole groups.
  const int score = pair_wise(A, ms, ml, CL);

  std::vector<std::string> out[2];
  // Columns ahead of a master's first residue have no residue to follow, so they are laid down
  // first.
  for (int g = 0; g < 2; g++)
    for (const std::string &row : kept[g]) out[g].push_back(row.substr(0, (size_t)map[g].gaps[0]));
  pad_groups(out);
  size_t next[2] = {1, 1};
  for (int c = 0; c < A->len_aln; c++) {
    for (int g = 0; g < 2; g++) {
      const char ch = A->seq_al[m[g]][c];
      // This master has no residue in the column, so its whole group receives a gap.
      if (ch == '\0' || is_gap(ch) || next[g] >= map[g].column.size()) {
        for (std::string &s : out[g]) s += '-';
        continue;
      }
      const size_t k = next[g]++;
      // A residue brings its own column and the gap columns after it. In "-AC--G" residue 2 has
      // column 3 and 2 gaps, so from is 2 and n is 3, and each member contributes its characters
      // at indexes 2 to 4.
      const size_t from = (size_t)map[g].column[k] - 1, n = 1 + (size_t)map[g].gaps[k];
      for (size_t r = 0; r < out[g].size(); r++) {
        std::string cols = kept[g][r].substr(std::min(from, kept[g][r].size()), n);
        cols.resize(n, '-');
        out[g][r] += cols;
      }
    }
    // The groups may have grown by different amounts; levelling them here makes the next pair of
    // master residues start in the same column.
    pad_groups(out);
  }

  const int len = out[0].empty() ? (out[1].empty() ? 0 : (int)out[1][0].size()) : (int)out[0][0].size();
  if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, len + 1);
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) memcpy(A->seq_al[ls[g][k]], out[g][(size_t)k].c_str(), (size_t)len + 1);
  A->len_aln = len;
  A->nseq = ns[0] + ns[1];
  // Kept gap columns and padding can leave columns of '-' in both groups, which are removed last.
  mpw_compact_aln(A, ns, ls);
  return score;
}

int *set_profile_master(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!atoigetenv("MASTER_PROFILE")) return ns;
  if (read_size_int(ns, sizeof(int)) == 3) {
    if (ns[2] == 1 || ns[2] == -1) return ns;
  } else {
    ns = (int *)vrealloc(ns, 3 * sizeof(int));
    ns[2] = 1;
  }
  // Each list needs one slot beyond its members for the master. vrealloc may move a list, so the
  // new pointer is stored back in ls.
  for (int g = 0; g < 2; g++)
    if (read_size_int(ls[g], sizeof(int)) < ns[g] + 1) ls[g] = (int *)vrealloc(ls[g], (size_t)(ns[g] + 1) * sizeof(int));
  // The matrix is stored in CL, so later calls with the same list reuse it.
  if (!CL->distance_matrix) CL->distance_matrix = cl2distance_matrix(CL, A, nullptr, nullptr, 1);
  int **score = CL->distance_matrix ? CL->distance_matrix->score_matrix : nullptr;
  // Without a positive score the first members stand as masters.
  ls[0][ns[0]] = ls[0][0];
  ls[1][ns[1]] = ls[1][0];
  int best = 0;
  for (int a = 0; score && a < ns[0]; a++)
    for (int b = 0; b < ns[1]; b++) {
      const int i = ls[0][a], j = ls[1][b];
      // The strict comparison keeps the first pair on a tie: scores 40, 70, 70 select the second
      // pair.
      if (score[i][j] > best) {
        ls[0][ns[0]] = i;
        ls[1][ns[1]] = j;
        best = score[i][j];
      }
    }
  return ns;
}

int *unset_profile_master(Alignment *, int *ns) {
  // The array keeps its three entries; 0 makes the next set_profile_master call choose again,
  // where 1 would make it return at once.
  if (atoigetenv("MASTER_PROFILE") && read_size_int(ns, sizeof(int)) == 3) ns[2] = 0;
  return ns;
}

void ns2master_ns(int *ns, int **ls, int **out_ns, int ***out_ls) {
  static int *mns = nullptr;
  static int **mls = nullptr;
  if (read_size_int(ns, sizeof(int)) != 3) {
    *out_ns = ns;
    *out_ls = ls;
    return;
  }
  // These arrays are shared by all callers, so a later call with a three-entry ns overwrites what
  // an earlier caller still holds.
  master_groups(ns, ls, mns, mls);
  *out_ns = mns;
  *out_ls = mls;
}

// Works in place: kept never passes c, so no column is overwritten before it is read. Rows "A-C"
// and "G-T" become "AC" and "GT" with len_aln 2.
Alignment *mpw_compact_aln(Alignment *A, int *ns, int **ls) {
  int kept = 0;
  for (int c = 0; c < A->len_aln; c++) {
    bool keep = false;
    for (int g = 0; g < 2 && !keep; g++)
      for (int k = 0; k < ns[g] && !keep; k++) keep = A->seq_al[ls[g][k]][c] != '-';
    if (!keep) continue;
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][kept] = A->seq_al[ls[g][k]][c];
    kept++;
  }
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][kept] = '\0';
  A->len_aln = kept;
  return A;
}

Alignment *mpw_gap_padd(Alignment *A, int *ns, int **ls) {
  int l = 0;
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) l = std::max(l, (int)strlen(A->seq_al[ls[g][k]]));
  // One place more than the longest row is needed for the closing null character.
  if (A->declared_len <= l) realloc_aln2(A, A->max_n_seq, l + 1);
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) {
      char *row = A->seq_al[ls[g][k]];
      for (int c = (int)strlen(row); c < l; c++) row[c] = '-';
      row[l] = '\0';
    }
  return A;
}

void mpw_display_groups(Alignment *A, int *ns, int **ls) {
  fprintf(stdout, "************* DISPLAY **************\n");
  for (int g = 0; g < 2; g++) {
    fprintf(stdout, "GROUP %d\n", g);
    for (int k = 0; k < ns[g]; k++) fprintf(stdout, "%-15.15s\n%s\n", A->name[ls[g][k]], A->seq_al[ls[g][k]]);
  }
  fprintf(stdout, "************* DONE **************\n");
}
