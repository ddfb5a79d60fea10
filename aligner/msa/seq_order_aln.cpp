// Alignment strategies that follow an order of sequences or groups.
#include "msa/seq_order_aln.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/column_counts.h"
#include "alnutil/idscore.h"
#include "alphabet/matrices.h"
#include "formats/aln_writers.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "msa/master_pair.h"
#include "msa/pair_dispatch.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

// The library's distance matrix computed anew (for A when given) and kept
// in the library in place of an older one.
Distance_matrix *library_distance_matrix(Constraint_list *CL, Alignment *A) {
  // cl2distance_matrix may hand back the matrix the library already holds. The pointer test keeps
  // that one from being freed while still in use.
  Distance_matrix *D = cl2distance_matrix(CL, A, nullptr, nullptr, 0);
  if (D != CL->distance_matrix) {
    free_distance_matrix(CL->distance_matrix);
    CL->distance_matrix = D;
  }
  return D;
}

int set_size(Constraint_list *CL) { return CL->S ? CL->S->nseq : 0; }

// Row indices of a group's members.
int *members(int **groups, int g) { return groups[g] + 2; }

// Average similarity of two groups (integer division by the pair count).
int group_similarity(int **groups, int a, int b, int **sim) {
  // Counts come from slot 1 of each group row. An absorbed group has count 0 and yields 0 here,
  // which also avoids a division by zero.
  const int na = groups[a][1], nb = groups[b][1];
  if (na == 0 || nb == 0) return 0;
  long sum = 0;
  for (int x = 0; x < na; x++)
    for (int y = 0; y < nb; y++) sum += sim[members(groups, a)[x]][members(groups, b)[y]];
  return (int)(sum / ((long)na * nb));
}

}  // namespace

// The seed: the group with the strictly largest summed similarity to the
// other groups still in play; the first group with members when no sum is
// above 0 (an absorbed group would give an empty side to the pairwise call).
int get_best_group(int **groups, Constraint_list *CL) {
  const int n = set_size(CL);
  int **sim = CL->distance_matrix->similarity_matrix;
  int seed = -1, best = 0;
  for (int i = 0; i < n; i++) {
    if (groups[i][0] == -1) continue;
    int sum = 0;
    for (int j = 0; j < n; j++)
      if (j != i && groups[j][0] != -1) sum += group_similarity(groups, i, j, sim);
    if (sum > best) {
      best = sum;
      seed = i;
    }
  }
  if (seed >= 0) return seed;
  for (int i = 0; i < n; i++)
    if (groups[i][1] > 0) return i;
  return 0;
}

/* Threshold clustering */

Alignment *seq_aln(Alignment *A, int, Constraint_list *CL) {
  const int n = set_size(CL);
  if (n < 1) return A;
  if (!CL->distance_matrix) library_distance_matrix(CL, nullptr);
  // Each row holds status, count and up to n members, so one group can take in the whole set. The
  // statuses are not set here: the code relies on declare_int returning zeros, and 0 means free.
  int **groups = declare_int(n, n + 3);
  for (int i = 0; i < n; i++) {
    groups[i][1] = 1;
    groups[i][2] = i;
  }
  // Groups survive from one threshold to the next, so close sequences are joined first and looser
  // ones later. At threshold 0 a mean identity of 0 is already enough to join.
  if (n >= 2)
    for (int thr = 50; thr >= 0; thr -= 5)
      if (seq_aln_thr1(A, groups, thr, CL) <= 1) break;
  free_int(groups, -1);
  return A;
}

// The loop ends because each repeated pass has emptied at least one group. A seed that absorbed
// something is set to -1 and sits out the rest of this threshold; it becomes free again only in
// the final sweep, which resets the status of the groups that still have members.
int seq_aln_thr1(Alignment *A, int **groups, int thr, Constraint_list *CL) {
  const int n = set_size(CL);
  for (;;) {
    const int seed = get_best_group(groups, CL);
    groups[seed][0] = 1;
    if (seq_aln_thr2(A, groups, thr, seed, CL) > 0) continue;
    int left = 0;
    for (int i = 0; i < n; i++)
      if (groups[i][1] > 0) {
        groups[i][0] = 0;
        left++;
      }
    return left;
  }
}

// The seed grows while the loop runs, so a later candidate is aligned with, and averaged over, the
// members that joined before it. The result therefore depends on the index order of the groups.
int seq_aln_thr2(Alignment *A, int **groups, int thr, int seed, Constraint_list *CL) {
  const int n = set_size(CL);
  Pair_call call(n, 2);
  int absorbed = 0;
  for (int j = 0; j < n; j++) {
    if (groups[j][0] != 0 || j == seed) continue;
    // Read again for each candidate, since an earlier one may have enlarged the seed.
    const int ns = groups[seed][1], nj = groups[j][1];
    // A rejected candidate leaves gap columns from its trial alignment in both groups. They are
    // removed here, before the next trial.
    ungap_sub_aln(A, ns, members(groups, seed));
    ungap_sub_aln(A, nj, members(groups, j));
    call.ns[0] = ns;
    call.ns[1] = nj;
    std::copy(members(groups, seed), members(groups, seed) + ns, call.ls[0]);
    std::copy(members(groups, j), members(groups, j) + nj, call.ls[1]);
    A->score_aln = pair_wise(A, call.ns, call.ls, CL);
    double sum = 0;
    for (int a = 0; a < ns; a++)
      for (int b = 0; b < nj; b++)
        sum += generic_get_seq_sim(A->seq_al[call.ls[0][a]], A->seq_al[call.ls[1][b]], nullptr, "idmat_sim2");
    // Mean over all cross pairs as now aligned: a seed of 2 rows against a candidate of 3 averages
    // 6 identities.
    const double avg = ns && nj ? sum / ((double)ns * nj) : 0;
    if (avg >= thr) {
      for (int b = 0; b < nj; b++) members(groups, seed)[groups[seed][1]++] = members(groups, j)[b];
      // Status -1 with count 0 marks an absorbed group, while a finished seed has -1 with its
      // members still counted. The count is what tells them apart.
      groups[j][0] = -1;
      groups[j][1] = 0;
      absorbed++;
    }
  }
  if (absorbed) groups[seed][0] = -1;
  return absorbed;
}

/* Groups merged by decreasing pair identity */

Alignment *sorted_aln(Alignment *A, Constraint_list *CL) {
  library_distance_matrix(CL, A);
  HERE("2");
  return sorted_aln_prog(A, CL);
}

// Works like single linkage: pairs are taken from the most to the least similar, and a pair whose
// sequences are in different groups merges those groups whatever its score. Here A->nseq counts
// the rows of the latest merge, so the loop stops once a merge covers all n sequences.
Alignment *sorted_aln_prog(Alignment *A, Constraint_list *CL) {
  const int n = set_size(CL);
  int **matrix = read_matrice("blosum62mt");
  struct Pair {
    int i, j, score;
  };
  std::vector<Pair> pairs;
  std::vector<std::string> seq;
  for (int i = 0; i < n; i++) seq.emplace_back(CL->S->seq[i]);
  for (int i = 0; i < n - 1; i++) {
    fprintf(stderr, "\r %d", i * 100 / n);
    for (int j = i + 1; j < n; j++) {
      // Fresh copies for each pair, as idscore_pairseq is given writable buffers and the stored
      // sequences must stay as they are for later pairs.
      std::string a = seq[i], b = seq[j];
      pairs.push_back({i, j, idscore_pairseq(&a[0], &b[0], -12, -1, matrix, "sim3")});
    }
  }
  free_int(matrix, -1);
  // Stable, so pairs of equal score are merged in the order of their indices.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &x, const Pair &y) { return x.score > y.score; });

  std::vector<int> group((size_t)n);
  std::vector<std::vector<int>> list((size_t)n);
  for (int i = 0; i < n; i++) {
    group[i] = i;
    list[i] = {i};
  }
  Pair_call call(n, 3);
  A->nseq = 0;
  for (const Pair &p : pairs) {
    if (A->nseq >= n) break;
    const int gi = group[p.i], gj = group[p.j];
    if (gi == gj) continue;
    // The third count carries a flag for the pairwise call: 1 when the pair scores 30 or more, -1
    // below that.
    call.ns[2] = p.score >= 30 ? 1 : -1;
    if (p.score < 30) HERE("Profile for %s %s - %d", CL->S->name[p.i], CL->S->name[p.j], p.score);
    const int g[2] = {gi, gj}, master[2] = {p.i, p.j};
    for (int k = 0; k < 2; k++) {
      call.ns[k] = (int)list[g[k]].size();
      std::copy(list[g[k]].begin(), list[g[k]].end(), call.ls[k]);
      // The master, the row through which the pair was chosen, sits one slot behind the members
      // and is not included in ns[k].
      call.ls[k][call.ns[k]] = master[k];
    }
    pair_wise(A, call.ns, call.ls, CL);
    // Group gj is relabelled and emptied, so each sequence stays in exactly one list and later
    // pairs inside the merged group are skipped.
    for (int s : list[gj]) {
      group[s] = gi;
      list[gi].push_back(s);
    }
    list[gj].clear();
    A->nseq = call.ns[0] + call.ns[1];
  }
  return A;
}

/* Nearest-neighbour chains */

Alignment *sorted_aln_seq(int start, Alignment *A, Constraint_list *CL) {
  const int n = set_size(CL);
  if (!CL->distance_matrix) library_distance_matrix(CL, nullptr);
  int **M = CL->distance_matrix->score_matrix;
  if (start == -1) {
    std::vector<long> sum((size_t)n, 0);
    std::vector<int> order((size_t)n);
    for (int i = 0; i < n; i++) {
      order[i] = i;
      for (int j = 0; j < n; j++) sum[i] += M[i][j];
    }
    // Ascending order with the last entry taken: the largest sum wins, and among equal sums the
    // highest index.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return sum[x] < sum[y]; });
    start = n ? order.back() : 0;
  }
  std::vector<int> used((size_t)n, 0);
  Pair_call call(n, 2);
  call.ns[1] = 1;
  // Each step adds the current sequence to the first group and aligns its nearest unused neighbour
  // against that group. The neighbour is chosen by its score to the latest sequence alone, not to
  // the whole group. After n - 1 steps the last neighbour has been aligned, so it need not be
  // added.
  for (int step = 0; step < n - 1; step++) {
    used[start] = 1;
    call.ls[0][call.ns[0]++] = start;
    const int next = get_next_best(start, n, used.data(), M);
    call.ls[1][0] = next;
    A->score_aln = pair_wise(A, call.ns, call.ls, CL);
    start = next;
  }
  return A;
}

int get_next_best(int seed, int n, const int *used, int **M) {
  int next = -1;
  for (int j = 0; j < n; j++)
    if (!used[j] && j != seed && (next == -1 || M[seed][j] > M[seed][next])) next = j;
  return next;
}

Alignment *full_sorted_aln(Alignment *A, Constraint_list *CL) {
  Alignment *cur = A;
  const int n = A->nseq;
  for (int start = 0; start < n; start++) {
    sorted_aln_seq(start, cur, CL);
    print_aln(cur);
    if (start + 1 < n) {
      // The copy is taken from the finished alignment and then stripped of gaps, so the next start
      // begins from plain sequences while cur keeps its result. No copy follows the last start,
      // which leaves n alignments in the chain.
      Alignment *copy = copy_aln(cur, nullptr);
      cur->next = copy;
      ungap_array(copy->seq_al, copy->nseq);
      cur = copy;
    }
  }
  return A;
}

int seq_aln_thrX(Alignment *A, int **groups, int thr, Constraint_list *CL) {
  seq_aln_thr1(A, groups, thr, CL);
  int n = 0;
  for (int i = 0; i < set_size(CL); i++) n += groups[i][1] > 0;
  return n;
}

int sa2sc(const char *row1, const char *row2, int *id, int *cov) {
  int same = 0, both = 0, either = 0;
  // Stops at the end of the shorter row. Residues are compared as characters, so case matters. For
  // "AC-GT" and "ACT-A", 3 columns have both residues, 5 have at least one and 2 are identical:
  // identity 200 / 3 = 66, coverage 300 / 5 = 60.
  for (size_t c = 0; row1[c] && row2[c]; c++) {
    const bool r1 = !is_gap(row1[c]), r2 = !is_gap(row2[c]);
    both += r1 && r2;
    either += r1 || r2;
    same += r1 && r2 && row1[c] == row2[c];
  }
  const int i = 100 * same / (both ? both : 1), v = 100 * both / (either ? either : 1);
  if (id) *id = i;
  if (cov) *cov = v;
  return i;
}

/* Rows stacked one by one */

Alignment *stack_progressive_aln(Alignment *A, Constraint_list *CL) {
  // The mode is switched in the shared library, so it is saved here and put back after the loop
  // for later users of CL.
  const std::string kept = CL->dp_mode;
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "gotoh_pair_wise");
  const int n = A->nseq;  // the engines set nseq to the rows of each call
  ungap_array(A->seq_al, n);
  Pair_call call(n, 2);
  call.ns[1] = 1;
  for (int i = 1; i < n; i++) {
    call.ls[0][call.ns[0]++] = i - 1;
    call.ls[1][0] = i;
    pair_wise(A, call.ns, call.ls, CL);
    fprintf(stderr, "\n\t[%d]->[%d]", i, (int)strlen(A->seq_al[0]));
  }
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "%s", kept.c_str());
  A->nseq = n;
  return A;
}

/* Sequences realigned against an alignment */

Alignment *profile_aln(Alignment *A, Constraint_list *CL) {
  const int n = A->nseq;
  Sequence *S = CL->S;
  int longest = 0;
  for (int j = 0; j < n; j++) longest = std::max(longest, (int)strlen(S->seq[j]));
  // Room for the first alignment in rows 0 to n-1 and the raw sequences in rows n to 2n-1. The
  // width must hold both the present alignment and the longest sequence with its terminator.
  A = realloc_aln2(A, 2 * n, std::max(A->len_aln, longest) + 1);
  for (int j = 0; j < n; j++) {
    snprintf(A->seq_al[n + j], (size_t)A->declared_len, "%s", S->seq[j]);
    snprintf(A->name[n + j], 101, "%s", S->name[j]);
    A->len[n + j] = (int)strlen(S->seq[j]);
    A->order[n + j][0] = j;
    A->order[n + j][1] = 0;
  }
  Pair_call call(2 * n, 2);
  for (int i = 0; i < n; i++) call.ls[0][i] = i;
  call.ns[0] = n;
  call.ns[1] = 1;
  // The first alignment serves as a fixed starting profile. Each realigned sequence joins it, so
  // sequence j is aligned against n + j rows.
  for (int j = 0; j < n; j++) {
    call.ls[1][0] = n + j;
    A->score_aln = pair_wise(A, call.ns, call.ls, CL);
    call.ls[0][call.ns[0]++] = n + j;
  }
  // Only the realigned copies are kept: they replace the starting rows, and setting nseq back to n
  // drops the upper half.
  for (int j = 0; j < n; j++) {
    snprintf(A->seq_al[j], (size_t)A->declared_len, "%s", A->seq_al[n + j]);
    snprintf(A->name[j], 101, "%s", A->name[n + j]);
    A->len[j] = A->len[n + j];
    for (int k = 0; k < 5; k++) A->order[j][k] = A->order[n + j][k];
  }
  A->nseq = n;
  return A;
}

/* Sequences added by decreasing total score */

Alignment *tsp_aln(Alignment *A, Constraint_list *CL, Sequence *S) {
  // Row i must hold sequence i of the library, because the same index is used below for the score
  // matrix and for the rows of A.
  reorder_aln(A, CL->S->name, CL->S->nseq);
  Distance_matrix *D = library_distance_matrix(CL, nullptr);
  const int n = S->nseq;
  std::vector<long> total((size_t)n, 0);
  std::vector<int> order((size_t)n);
  for (int i = 0; i < n; i++) {
    order[i] = i;
    // The sum includes the sequence's score with itself.
    for (int j = 0; j < n; j++) total[i] += D->score_matrix[i][j];
  }
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return total[x] > total[y]; });
  Pair_call call(n, 2);
  if (n > 0) call.ls[0][call.ns[0]++] = order[0];
  call.ns[1] = 1;
  for (int k = 1; k < n; k++) {
    const int s = order[k];
    fprintf(stderr, "\n%s %ld", S->name[s], total[s]);
    call.ls[1][0] = s;
    pair_wise(A, call.ns, call.ls, CL);
    call.ls[0][call.ns[0]++] = s;
  }
  A->nseq = n;
  return A;
}

/* Groups merged through master rows */

namespace {

// The library's score matrix, computed when the list has none.
int **score_matrix(Constraint_list *CL) {
  if (!CL->distance_matrix) library_distance_matrix(CL, nullptr);
  return CL->distance_matrix->score_matrix;
}

// Returns a list of its own in ascending order, so callers may relabel the groups table afterwards
// without changing it.
std::vector<int> group_members(int **groups, int n, int g) {
  std::vector<int> v;
  for (int s = 0; s < n; s++)
    if (groups[s][0] == g) v.push_back(s);
  return v;
}

// Aligns two groups of rows through their master rows (set_profile_master
// may choose others) and measures the two masters with sa2sc; the masters
// used are left in *m1, *m2.
void master_merge(Alignment *A, Constraint_list *CL, const std::vector<int> &g1, int *m1, const std::vector<int> &g2,
                  int *m2, int *id, int *cov) {
  // The row count is saved because the pairwise call changes A->nseq, and A must go on describing
  // the whole set.
  const int n = set_size(CL), kept_nseq = A->nseq;
  Pair_call call(n, 3);
  const std::vector<int> *g[2] = {&g1, &g2};
  const int master[2] = {*m1, *m2};
  for (int k = 0; k < 2; k++) {
    call.ns[k] = (int)g[k]->size();
    std::copy(g[k]->begin(), g[k]->end(), call.ls[k]);
    call.ls[k][call.ns[k]] = master[k];
    // Clears columns left by an earlier trial, including one that was rejected.
    ungap_sub_aln(A, call.ns[k], call.ls[k]);
  }
  call.ns[2] = 0;
  // The counts are taken from the returned pointer and the masters are read back from the slot
  // behind each group, since both may differ from what was passed in.
  call.ns = set_profile_master(A, call.ns, call.ls, CL);
  *m1 = call.ls[0][call.ns[0]];
  *m2 = call.ls[1][call.ns[1]];
  A->score_aln = pair_wise(A, call.ns, call.ls, CL);
  A->nseq = kept_nseq;
  sa2sc(A->seq_al[*m1], A->seq_al[*m2], id, cov);
}

}  // namespace

int sa_get_next_group(int **groups, int n, int **M, int *s1, int *s2) {
  bool found = false;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // Only the half with i < j is read here. Setting *s1 and *s2 before they are used as indices
      // depends on the found test coming first.
      if (groups[i][0] == groups[j][0] || groups[i][1 + j]) continue;
      if (!found || M[i][j] > M[*s1][*s2]) {
        *s1 = i;
        *s2 = j;
        found = true;
      }
    }
  return found;
}

int sa_get_next(int **groups, int n, int g, int **M, int *master) {
  int next = -1;
  for (int s = 0; s < n; s++) {
    // Only sequences still in group 0 are candidates. *master is written together with next, so it
    // keeps its old value when -1 is returned.
    if (groups[s][0] != 0) continue;
    for (int m = 0; m < n; m++)
      if (groups[m][0] == g && (next == -1 || M[m][s] >= M[*master][next])) {
        next = s;
        *master = m;
      }
  }
  return next;
}

int sa_align_groups(Alignment *A, Constraint_list *CL, int **groups, int min_id, int min_cov) {
  const int n = set_size(CL);
  int **M = score_matrix(CL);
  int s1 = 0, s2 = 0;
  if (!sa_get_next_group(groups, n, M, &s1, &s2)) return -1;
  const int a = groups[s1][0], b = groups[s2][0];
  int id = 0, cov = 0, m1 = s1, m2 = s2;
  master_merge(A, CL, group_members(groups, n, a), &m1, group_members(groups, n, b), &m2, &id, &cov);
  // Both limits are strict: at 50 / 50, an identity of exactly 50 is rejected.
  if (cov > min_cov && id > min_id) {
    int size = 0;
    for (int s = 0; s < n; s++) {
      if (groups[s][0] == b) groups[s][0] = a;
      size += groups[s][0] == a;
    }
    return size;
  }
  fprintf(stderr, "***** Rejected ****");
  // The rejection is recorded for the pair that was picked, even if other masters were used. The
  // two groups can still meet through another pair of their members. As each call either merges
  // two groups or marks a pair, repeated calls end.
  groups[s1][1 + s2] = groups[s2][1 + s1] = 1;
  return 0;
}

Alignment *sorted_aln_new(Alignment *A, Constraint_list *CL) {
  const int n = set_size(CL);
  int **groups = declare_int(n > 0 ? n : 1, n + 1);
  // Groups are numbered from 1 because 0 stands for a sequence not yet placed.
  for (int s = 0; s < n; s++) groups[s][0] = s + 1;
  for (int size; (size = sa_align_groups(A, CL, groups, 50, 50)) != -1;)
    fprintf(stderr, "Group Aligned: %d seq", size);
  free_int(groups, -1);
  myexit(0);
  return A;
}

int add_group2sorted_aln(Alignment *A, Constraint_list *CL, int **groups, int g, int min_id, int min_cov) {
  const int n = set_size(CL);
  int **M = score_matrix(CL);
  int first = 0;
  while (first < n && groups[first][0] != 0) first++;
  if (first == n) return 0;
  groups[first][0] = g;
  int size = 1;
  // The candidate and its master are chosen anew after each success, since the sequence just added
  // may be closer to another unplaced one. The first rejection ends the group, even if less
  // similar candidates remain.
  for (int master = first, next; (next = sa_get_next(groups, n, g, M, &master)) != -1;) {
    std::vector<int> members = group_members(groups, n, g);
    int id = 0, cov = 0, m2 = next;
    master_merge(A, CL, members, &master, {next}, &m2, &id, &cov);
    if (id > min_id && cov > min_cov) {
      groups[next][0] = g;
      size++;
      fprintf(stderr, "\tID: %d COV: %d ***", id, cov);
      continue;
    }
    fprintf(stderr, "\tID: %d COV: %d", id, cov);
    ungap_sub_aln(A, (int)members.size(), members.data());  // the rejected row's columns go
    ungap_sub_aln(A, 1, &next);
    break;
  }
  return size;
}

Alignment *sorted_aln_old(Alignment *A, Constraint_list *CL) {
  const int n = set_size(CL);
  int **groups = declare_int(n > 0 ? n : 1, n + 1);
  // While sequences are unplaced, each call places at least the first of them, so the loop ends. A
  // sequence that attracts no other forms a group of one.
  for (int g = 1, placed = 0; placed < n; g++) {
    const int size = add_group2sorted_aln(A, CL, groups, g, 60, 0);
    placed += size;
    fprintf(stderr, "Group %d: %d seq (tot:%d)", g, size, placed);
  }
  free_int(groups, -1);
  myexit(0);
  return A;
}

/* Segments stacked one by one */

Alignment *stack_progressive_aln_with_seq_coor(Constraint_list *CL, int **coor, int n) {
  Sequence *S = CL->S;
  struct Segment {
    int seq, start, len;
  };
  std::vector<Segment> segments;
  for (int k = 0; k < n; k++) {
    const int s = coor[k][0];
    if (s < 0 || s >= S->nseq) continue;
    const int L = (int)strlen(S->seq[s]);
    const int start = std::max(0, coor[k][1]);
    // For a sequence of 100 residues, start 90 and length 30 leave 10. A start past the end gives
    // a length below 1, and the segment is dropped.
    const int len = std::min(coor[k][2], L - start);
    if (len > 0) segments.push_back({s, start, len});
  }
  int longest = 1;
  for (const Segment &g : segments) longest = std::max(longest, g.len);
  const int rows = (int)segments.size();
  Alignment *A = declare_aln2(rows > 0 ? rows : 1, longest + 1);
  // The alignment points to the library's sequences rather than to a copy, so CL->S has to outlive
  // it.
  A->S = S;
  for (int k = 0; k < rows; k++) {
    const Segment &g = segments[(size_t)k];
    // The size limit of len + 1 cuts the copy at the end of the segment.
    snprintf(A->seq_al[k], (size_t)g.len + 1, "%s", S->seq[g.seq] + g.start);
    snprintf(A->name[k], 101, "%s", S->name[g.seq]);
    // The order record ties the row to its sequence and to the number of residues before it;
    // recompute_local_aln reads these two fields back.
    A->order[k][0] = g.seq;
    A->order[k][1] = g.start;
    A->len[k] = g.len;
  }
  A->nseq = rows;
  A->len_aln = rows > 0 ? (int)strlen(A->seq_al[0]) : 0;
  // A single row has nothing to be aligned with and is returned as it is.
  return rows > 1 ? stack_progressive_aln(A, CL) : A;
}

Alignment *stack_progressive_nol_aln_with_seq_coor(Constraint_list *CL, int **coor, int n) {
  std::vector<int> order((size_t)(n > 0 ? n : 0));
  std::iota(order.begin(), order.end(), 0);
  // Sorting by sequence and then by start lets one running end detect overlaps. The rows of the
  // result follow this order, not that of coor.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return coor[a][0] != coor[b][0] ? coor[a][0] < coor[b][0] : coor[a][1] < coor[b][1];
  });
  int **kept = declare_int(n > 0 ? n : 1, 3);
  int m = 0, seq = -1, end = 0;
  for (int k : order) {
    if (coor[k][0] != seq) {
      seq = coor[k][0];
      end = 0;
    }
    // With segments 0-9 and 5-14 of one sequence, the second has stop 15 and starts at 10, so 5
    // residues are kept. One at 2-4 has stop 5, lies wholly inside the first and is dropped
    // without moving end.
    const int start = std::max(coor[k][1], end), stop = coor[k][1] + coor[k][2];
    if (stop <= start) continue;
    kept[m][0] = seq;
    kept[m][1] = start;
    kept[m][2] = stop - start;
    end = stop;
    m++;
  }
  Alignment *A = stack_progressive_aln_with_seq_coor(CL, kept, m);
  free_int(kept, -1);
  return A;
}

Alignment *recompute_local_aln(Alignment *A, Constraint_list *CL) {
  int **coor = declare_int(A->nseq > 0 ? A->nseq : 1, 3);
  for (int i = 0; i < A->nseq; i++) {
    coor[i][0] = A->order[i][0];
    coor[i][1] = A->order[i][1];
    // Gaps are left out, so the count is the segment's length in the ungapped sequence.
    int residues = 0;
    for (const char *c = A->seq_al[i]; *c; c++) residues += !is_gap(*c);
    coor[i][2] = residues;
  }
  Alignment *R = stack_progressive_aln_with_seq_coor(CL, coor, A->nseq);
  free_int(coor, -1);
  return R;
}

/* ESTs */

Alignment *est_progressive_aln(Alignment *A, Constraint_list *CL) {
  // Rows 0 and 1 are working space: row 0 holds the consensus so far and row 1 the sequence being
  // added, so their original contents are lost. Row order matters, because each row is aligned
  // with the consensus of the rows before it.
  const int n = A->nseq;
  if (n < 2) return A;
  ungap(A->seq_al[0]);
  Pair_call call(2, 2);
  call.ns[0] = call.ns[1] = 1;
  call.ls[0][0] = 0;
  call.ls[1][0] = 1;
  for (int i = 1; i < n; i++) {
    if (i > 1) {
      snprintf(A->seq_al[1], (size_t)A->declared_len, "%s", A->seq_al[i]);
      for (int k = 0; k < 2; k++) A->order[1][k] = A->order[i][k];
    }
    ungap(A->seq_al[1]);
    pair_wise(A, call.ns, call.ls, CL);
    // The consensus must be drawn from the two working rows alone; the full count is put back
    // before the next row.
    A->nseq = 2;
    char *cons = dna_aln2cons_seq(A);
    // the consensus takes the case of the rows (the matrices score by case)
    const bool upper = std::any_of(A->seq_al[1], A->seq_al[1] + strlen(A->seq_al[1]), [](char c) { return isupper((unsigned char)c); });
    for (char *c = cons; upper && *c; c++) *c = (char)toupper((unsigned char)*c);
    snprintf(A->seq_al[0], (size_t)A->declared_len, "%s", cons);
    vfree(cons);
    A->nseq = n;
    fprintf(stderr, "\t[%30s]->[len=%5d]", A->name[i], (int)strlen(A->seq_al[0]));
  }
  A->nseq = 1;
  A->len_aln = A->len[0] = (int)strlen(A->seq_al[0]);
  return A;
}

double evaluate_est_order(Sequence *, const char *seq, Constraint_list *, int power) {
  const int L = seq ? (int)strlen(seq) : 0;
  if (power < 1 || L < power) return 0;
  // Holds the latest start of each word, so a distance runs to the nearest earlier occurrence and
  // not to the first one.
  std::unordered_map<std::string, int> last;
  double sum = 0;
  long repeats = 0;
  // Words overlap. "ABAB" with power 2 gives AB, BA, AB: one repeat at distance 2, hence 200000.
  for (int p = 0; p + power <= L; p++) {
    const std::string word(seq + p, (size_t)power);
    auto it = last.find(word);
    if (it != last.end()) {
      sum += p - it->second;
      repeats++;
      it->second = p;
    } else {
      last.emplace(word, p);
    }
  }
  return repeats ? sum / (double)repeats * 100000 : 0;
}

double analyse_seq(Alignment *A, int n) {
  const int L = A->len_aln;
  long sum = 0, run = 0, residues = 0;
  int current = -1;
  for (int c = 0; c < L; c++) {
    bool others = false;
    for (int r = 0; r < n && !others; r++) others = !is_gap(A->seq_al[r][c]);
    const bool own = !is_gap(A->seq_al[n][c]);
    // Four classes: 0 no residue, 1 row n alone, 2 the other rows alone, 3 both. A gap in row n
    // therefore ends its run, as does a change in whether the other rows are present.
    const int cls = (others ? 2 : 0) + (own ? 1 : 0);
    if (cls != current) {
      sum += run * run;
      run = 0;
      current = cls;
    }
    run += own;
    residues += own;
  }
  // The last run is not closed by a class change, so it is added here. With 4 residues in two runs
  // of 2 the score is (4 + 4) / 16 = 0.50; a single unbroken run gives 1, and a row without
  // residues 0.
  sum += run * run;
  const double score = residues ? (double)sum / ((double)residues * residues) : 0;
  fprintf(stderr, "[%.2f]", score);
  return score;
}
