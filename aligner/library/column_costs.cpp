// Column costs.
#include "library/column_costs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/column_counts.h"
#include "alnutil/idscore.h"
#include "alnutil/profiles.h"
#include "alphabet/dna_codons.h"
#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "library/profile_scores.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "records/small_records.h"

namespace {

// Stores the fallback in CL itself, so the warning isn't repeated for the same list. It has to run
// before the pair loops, which call through the pointer without a test.
void ensure_scorer(Constraint_list *CL)
{
  if (CL->evaluate_residue_pair) return;
  fprintf(stderr, "\nWARNING: CL->evaluate_residue_pair Not set\nSet to: extend_residue_pair\n");
  CL->evaluate_residue_pair = extend_residue_pair;
}

// Calls f(s1, r1, s2, r2) for every row pair with residue numbers not
// negative and not both 0, lower sequence first; stops when f returns false.
template <class F>
void scored_pairs(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                  F f)
{
  for (int a = 0; a < ns1; a++)
    for (int b = 0; b < ns2; b++) {
      int i = list1[a], j = list2[b];
      int s1 = A->order[i][0], r1 = pos1[i][col1], s2 = A->order[j][0], r2 = pos2[j][col2];
      // Residue numbers move with their sequences: residue 7 of sequence 5 against residue 9 of
      // sequence 2 is passed on as (2, 9, 5, 7).
      if (s1 > s2) std::swap(s1, s2), std::swap(r1, r2);
      if (r1 < 0 || r2 < 0 || (r1 == 0 && r2 == 0)) continue;
      if (!f(s1, r1, s2, r2)) return;
    }
}

}  // namespace

// Averages the scorer's values over the scored row pairs and takes off ten times nomatch. Values
// 300 and 100 with nomatch 5 give 400 / 2 - 50 = 150. A single UNDEFINED value makes the whole
// column pair UNDEFINED, and a negative column number gives 0.
int slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL)
{
  if (col1 < 0 || col2 < 0) return 0;
  ensure_scorer(CL);
  double sum = 0;
  int count = 0;
  bool undefined = false;
  scored_pairs(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, [&](int s1, int r1, int s2, int r2) {
    const int v = CL->evaluate_residue_pair(CL, s1, r1, s2, r2);
    // Returning false at the first undefined value ends the walk, so a later pair can't reset the
    // flag.
    undefined = v == UNDEFINED;
    sum += undefined ? 0 : v;
    count++;
    return !undefined;
  });
  if (undefined) return UNDEFINED;
  // A column pair without a scored residue pair costs the mismatch alone.
  return count ? (int)(sum / count - CL->nomatch * 10) : -CL->nomatch * 10;
}

int get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL)
{
  if (!A) return 0;
  int v = slow_get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
  // UNDEFINED is passed on unchanged; subtracting from it would turn the marker into an ordinary
  // cost.
  return v == UNDEFINED ? UNDEFINED : v - CL->nomatch * 10;
}

namespace {

// The row pairs in scoring order, kept between calls so that the sort isn't repeated for each
// column. The key holds the size and the first row of both groups; the starting sizes of -1 match
// no real group, so the first call builds the list.
struct Pair_list {
  int key[4] = {-1, -1, -1, -1};
  std::vector<int> i, j;
} pair_list;

void make_pairs(Alignment *A, int ns1, int *list1, int ns2, int *list2, Constraint_list *CL)
{
  int key[4] = {ns1, ns1 ? list1[0] : -1, ns2, ns2 ? list2[0] : -1};
  if (std::equal(key, key + 4, pair_list.key)) return;
  std::copy(key, key + 4, pair_list.key);
  // Without a distance matrix the similarities are all 0, and the stable sort leaves the pairs in
  // row order.
  int **sim = CL->distance_matrix ? CL->distance_matrix->similarity_matrix : nullptr;
  struct T {
    int i, j, sim;
  };
  std::vector<T> t;
  for (int a = 0; a < ns1; a++)
    for (int b = 0; b < ns2; b++) {
      int i = list1[a], j = list2[b];
      t.push_back({i, j, sim ? sim[A->order[i][0]][A->order[j][0]] : 0});
    }
  // Most similar first; equal similarities keep their row order.
  std::stable_sort(t.begin(), t.end(), [](const T &x, const T &y) { return x.sim > y.sim; });
  pair_list.i.clear();
  pair_list.j.clear();
  for (const T &x : t) {
    pair_list.i.push_back(x.i);
    pair_list.j.push_back(x.j);
  }
}

}  // namespace

// Estimates the column cost from the most similar row pairs instead of scoring them all. Groups of
// 100 and 100 rows make 10000 pairs, but with max_n_pair at 10 the loop ends at the tenth pair in
// which both rows have a residue.
int fast_get_dp_cost_2(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL)
{
  make_pairs(A, ns1, list1, ns2, list2, CL);
  ensure_scorer(CL);
  double sum = 0;
  int informative = 0;
  for (size_t k = 0; k < pair_list.i.size(); k++) {
    int i = pair_list.i[k], j = pair_list.j[k];
    int s1 = A->order[i][0], r1 = pos1[i][col1], s2 = A->order[j][0], r2 = pos2[j][col2];
    if (s1 > s2) std::swap(s1, s2), std::swap(r1, r2);
    int v = CL->evaluate_residue_pair(CL, s1, r1, s2, r2);
    if (v == UNDEFINED) return UNDEFINED;
    sum += v;
    // Pairs with a gap go to the scorer too and their value enters the sum, but they count neither
    // in the divisor nor towards the limit.
    if (r1 > 0 && r2 > 0) informative++;
    // A max_n_pair of 0 means no limit.
    if (CL->max_n_pair && informative == CL->max_n_pair) break;
  }
  return informative ? (int)(sum / informative - CL->nomatch * 10) : -CL->nomatch * 10;
}

namespace {

// The six tables of the library-table costs.
struct Side_tables {
  // One slot for each residue of each sequence, in one set of tables per side: W sums the weights
  // that reach the residue, N counts the arrivals, and C marks residues standing in the column
  // itself. All slots must be 0 between calls, because the tables are cleared as a whole only when
  // they are refitted.
  int nseq = -1, width = -1;
  std::vector<int> W[2], N[2], C[2];
  void fit(const Sequence *S)
  {
    // A false result means the tables still fit and are left untouched, so what the last cost
    // wrote must already have been cleared.
    if (!refit_residue_slots(S, &nseq, &width)) return;
    for (int x = 0; x < 2; x++) {
      W[x].assign((size_t)nseq * width, 0);
      N[x].assign((size_t)nseq * width, 0);
      C[x].assign((size_t)nseq * width, 0);
    }
  }
  // With a width of 301, residue 5 of sequence 2 has slot 2 * 301 + 5 = 607.
  size_t at(int s, int r) const { return (size_t)s * width + r; }
};

// Shared by the one-step and two-step costs, which can take turns because both leave it zeroed.
Side_tables side_tables;

// Guards the look-ups in residue_index and the slots. Residue numbers run up to the length
// inclusive, and 0 passes as well.
bool in_set(const Sequence *S, int s, int r) { return s >= 0 && s < S->nseq && r >= 0 && r <= S->len[s]; }

// Calls f(s', r', w) for every partner of (s, r): the entries of its row, or
// with two steps every partner of a partner with the smaller of the weights.
template <class F> void partners(Constraint_list *CL, int s, int r, bool two_steps, F f)
{
  const int *row = CL->residue_index[s][r];
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int a = row[g + SEQ2], ra = row[g + R2], w1 = row[g + WE];
    if (!two_steps) {
      f(a, ra, w1);
      continue;
    }
    // A path is as strong as its weaker link: weights 900 and 400 give 400. Paths that lead back
    // to the starting residue are not filtered out.
    const int *row2 = CL->residue_index[a][ra];
    for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) f(row2[h + SEQ2], row2[h + R2], std::min(w1, row2[h + WE]));
  }
}

// Scores two columns through the library residues they share, without visiting every row pair. A
// first pass spreads each row's partners into the tables of its side; a second walks one side and
// adds up the slots where both sides meet; the rest clears what was written. If a residue of each
// side has the same partner, with weights 8 and 5, that slot adds min(8 * 1, 5 * 1) = 5.
int table_cost(Alignment *A, int **pos[2], int ns[2], int *list[2], int col[2], Constraint_list *CL, bool two_steps)
{
  Side_tables &T = side_tables;
  T.fit(CL->S);
  int gaps[2] = {0, 0};
  for (int x = 0; x < 2; x++)
    for (int a = 0; a < ns[x]; a++) {
      int i = list[x][a], s = A->order[i][0], r = pos[x][i][col[x]];
      if (r < 0 || !in_set(CL->S, s, r)) {
        gaps[x]++;
        continue;
      }
      T.C[x][T.at(s, r)] = 1;
      partners(CL, s, r, two_steps, [&](int s2, int r2, int w) {
        T.W[x][T.at(s2, r2)] += w;
        T.N[x][T.at(s2, r2)] += 1;
      });
    }
  // The smaller group is walked. On equal sizes the one-step cost walks the first group and the
  // two-step cost the second.
  int I = two_steps ? (ns[0] >= ns[1] ? 1 : 0) : (ns[0] > ns[1] ? 1 : 0), O = 1 - I;
  double sum = 0;
  for (int a = 0; a < ns[I]; a++) {
    int i = list[I][a], s = A->order[i][0], r = pos[I][i][col[I]];
    if (r < 0 || !in_set(CL->S, s, r)) continue;
    partners(CL, s, r, two_steps, [&](int s2, int r2, int) {
      size_t p = T.at(s2, r2);
      int g = T.W[I][p], u = T.W[O][p];
      if (g && u) {
        // The partner stands in the other column itself, a direct link, so its own presence adds
        // one to the arrivals. A weight of 8 with no other arrival gives 8 * (0 + 1) = 8.
        if (T.C[O][p])
          sum += g * (T.N[O][p] + 1);
        else if (T.C[I][p])
          sum += u * (T.N[I][p] + 1);
        else
          sum += std::min(g * T.N[O][p], u * T.N[I][p]);
      } else if (g) {
        if (T.C[O][p]) sum += g * (T.N[O][p] + 1);
      } else if (u && T.C[I][p]) {
        sum += u * (T.N[I][p] + 1);
      }
      // Cleared on the spot, so another row that reaches the slot finds g at 0 and does not add
      // the joint weight again.
      T.W[I][p] = T.N[I][p] = 0;
    });
    T.W[I][T.at(s, r)] = T.C[I][T.at(s, r)] = 0;
  }
  for (int a = 0; a < ns[O]; a++) {
    int i = list[O][a], s = A->order[i][0], r = pos[O][i][col[O]];
    if (r < 0 || !in_set(CL->S, s, r)) continue;
    T.C[O][T.at(s, r)] = 0;
    // Walking the same partners again reaches every slot the first pass filled for this side,
    // which costs less than wiping the whole tables.
    partners(CL, s, r, two_steps, [&](int s2, int r2, int) { T.W[O][T.at(s2, r2)] = T.N[O][T.at(s2, r2)] = 0; });
  }
  // Rows of the walked side whose residue was a partner of another of its rows.
  for (int a = 0; a < ns[I]; a++) {
    int i = list[I][a], s = A->order[i][0], r = pos[I][i][col[I]];
    if (r >= 0 && in_set(CL->S, s, r)) T.C[I][T.at(s, r)] = 0;
  }
  // The divisor is the number of row pairs with two residues: 3 rows with one gap against 4 full
  // rows give 2 * 4 = 8. The test for an empty column comes after the clearing, so that return
  // leaves the tables zeroed too.
  long residues = (long)(ns[0] - gaps[0]) * (ns[1] - gaps[1]);
  if (residues <= 0) return -CL->nomatch * 10;  // a column without residue
  double score = sum * 10 / residues;
  // Rescales against the largest extended value: a score of 50 with normalise 1000 and a maximum
  // of 500 becomes 100. A maximum that isn't positive is replaced by 1, which avoids a division by
  // zero.
  if (CL->normalise) score = score * CL->normalise / (CL->max_ext_value > 0 ? CL->max_ext_value : 1);
  return (int)(score - CL->nomatch * 10);
}

}  // namespace

int fast_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL)
{
  // The two sides become arrays so that table_cost can swap their roles by index.
  int **pos[2] = {pos1, pos2}, ns[2] = {ns1, ns2}, *list[2] = {list1, list2}, col[2] = {col1, col2};
  return table_cost(A, pos, ns, list, col, CL, false);
}

int fast_get_dp_cost_quadruplet(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                                int *list2, int col2, Constraint_list *CL)
{
  int **pos[2] = {pos1, pos2}, ns[2] = {ns1, ns2}, *list[2] = {list1, list2}, col[2] = {col1, col2};
  return table_cost(A, pos, ns, list, col, CL, true);
}

int get_dp_cost_quadruplet(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                           int col2, Constraint_list *CL)
{
  // A group of exactly one row is scored pair by pair with the list's scorer; the two-step tables
  // serve the other cases.
  int v = ns1 == 1 || ns2 == 1 ? slow_get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL)
                               : fast_get_dp_cost_quadruplet(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
  return v == UNDEFINED ? UNDEFINED : v - CL->nomatch * 10;
}

int slow_get_dp_cost_test(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                          int col2, Constraint_list *CL)
{
  if (col1 < 0 || col2 < 0) return 0;
  double sum = 0;
  scored_pairs(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, [&](int s1, int r1, int s2, int r2) {
    sum += residue_pair_extended_list_raw(CL, s1, r1, s2, r2);
    return true;
  });
  // Divides by all row pairs, gaps included, so gaps pull the result down. A sum of 25 over 2 x 2
  // rows gives 250 / 4 = 62 in integer division. No nomatch is taken off.
  int n = ns1 * ns2;
  return n ? (int)(sum * 10) / n : 0;
}

// Averages the extended pair values over the scored pairs only, and without the nomatch term.
int slow_get_dp_cost_pc(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                        int col2, Constraint_list *CL)
{
  if (col1 < 0 || col2 < 0) return 0;
  ensure_scorer(CL);
  double sum = 0;
  int n = 0;
  scored_pairs(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, [&](int s1, int r1, int s2, int r2) {
    sum += residue_pair_extended_list_pc(CL, s1, r1, s2, r2);
    n++;
    return true;
  });
  return n ? (int)(sum / n) : 0;
}

// Returns UNDEFINED as soon as one residue pair of the two columns is marked in sw_defined_pairs;
// otherwise the cost is that of slow_get_dp_cost.
int sw_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                   int col2, Constraint_list *CL)
{
  if (col1 < 0 || col2 < 0) return 0;
  bool masked = false;
  if (int ****d = CL->sw_defined_pairs)
    scored_pairs(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, [&](int s1, int r1, int s2, int r2) {
      // Levels of the table may be null, so each is tested before the next is read. Lower
      // sequences come first here, so marks have to be stored in that order.
      if (r1 > 0 && r2 > 0 && d[s1] && d[s1][s2] && d[s1][s2][r1] && d[s1][s2][r1][r2]) masked = true;
      return !masked;
    });
  if (masked) return UNDEFINED;
  return slow_get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
}

// Sums library weights over the row pairs without averaging, so the result grows with the group
// sizes.
int get_domain_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL, int offset, int, int)
{
  if (ns1 <= 0) return 0;
  int sum = 0;
  for (int a = 0; a < ns1; a++)
    for (int b = 0; b < ns2; b++) {
      int i = list1[a], j = list2[b];
      int s1 = A->order[i][0], r1 = pos1[i][col1], s2 = A->order[j][0], r2 = pos2[j][col2];
      // A residue may not be aligned with itself, which matters when both groups hold the same
      // sequence.
      if (s1 == s2 && r1 == r2) return UNDEFINED;
      if (r1 <= 0 || r2 <= 0) continue;
      int entry[INDEX + 1] = {0};
      entry[SEQ1] = s1;
      entry[R1] = r1;
      entry[SEQ2] = s2;
      entry[R2] = r2;
      int *found = main_search_in_list_constraint(entry, nullptr, 0, CL);
      // A pair absent from the library adds nothing, not even the offset.
      if (!found) continue;
      if (found[WE] == UNDEFINED) {
        fprintf(stderr, "**");
        return UNDEFINED;
      }
      // With an offset of -30, a weight of 8 adds -30 + 80 = 50.
      sum += offset + found[WE] * 10;
    }
  return sum;
}

namespace {

// Count records of the two groups and the look-up cells of the reference
// group, made again when the alignment's tag changes.
struct Profile_cache {
  int tag = -1;
  bool valid = false;
  int **counts[2] = {nullptr, nullptr};
  int ref = -1;  // -1: both groups are single sequences
  // Indexed by column and letter; the last index picks the weighted score sum (0) or the count sum
  // (1).
  int ***lu = nullptr;
  int columns = 0;
  void release()
  {
    for (int x = 0; x < 2; x++) free_int(counts[x], -1), counts[x] = nullptr;
    if (lu) free_arrayN(lu, 3);
    lu = nullptr;
    valid = false;
  }
} profile_cache;

// Counts the sequences a group stands for: a row with a template profile of 12 sequences and a
// plain row make 13. A lone row with a profile is therefore not taken for a single sequence.
int represented(Alignment *A, int n, const int *list, Constraint_list *CL)
{
  int total = 0;
  for (int a = 0; a < n; a++) {
    Alignment *P = CL->S ? seq2R_template_profile(CL->S, A->order[list[a]][0]) : nullptr;
    total += P ? P->nseq : 1;
  }
  return total;
}

// Relies on the trailer record that closes the count table; without it the loop would run past the
// end.
int count_columns(int **counts)
{
  int n = 0;
  while (counts[n][0] != ZV_COUNT_TRAILER) n++;
  return n;
}

// Hands back the stored records while the alignment's tag stays the same. The rows and groups
// aren't compared, so a caller must give the alignment a new tag when they change.
Profile_cache &profile_counts(Alignment *A, int ns1, int *list1, int ns2, int *list2, Constraint_list *CL,
                              bool with_lu)
{
  Profile_cache &P = profile_cache;
  if (P.valid && P.tag == A->random_tag) return P;
  P.release();
  P.tag = A->random_tag;
  P.valid = true;
  P.counts[0] = sub_aln2count_mat2(A, ns1, list1);
  P.counts[1] = sub_aln2count_mat2(A, ns2, list2);
  P.ref = -1;
  if (with_lu && (represented(A, ns1, list1, CL) > 1 || represented(A, ns2, list2, CL) > 1)) {
    // The larger group becomes the reference, the second on a tie. Its columns are summed in
    // advance, so a cost call loops over the records of the smaller group.
    P.ref = ns1 > ns2 ? 0 : 1;
    P.columns = count_columns(P.counts[P.ref]);
    P.lu = make_cw_lu(P.counts[P.ref], P.columns, CL);
  }
  return P;
}

}  // namespace

int ***make_cw_lu(int **counts, int n, Constraint_list *CL)
{
  int ***lu = (int ***)declare_arrayN(3, sizeof(int), n > 0 ? n : 1, 26, 2);
  for (int c = 0; c < n; c++)
    for (int k = 0; k < 26; k++) {
      const int *rec = counts[c];
      // rec[1] is the end of the record; its groups of three start at 3 with the residue and its
      // count.
      for (int e = 3; e < rec[1]; e += 3) {
        lu[c][k][0] += matrix_score(CL->matrix, 'A' + k, rec[e], 'A') * rec[e + 1];
        lu[c][k][1] += rec[e + 1];
      }
    }
  return lu;
}

int cw_profile_get_dp_cost(Alignment *A, int **, int ns1, int *list1, int col1, int **, int ns2, int *list2, int col2,
                           Constraint_list *CL)
{
  Profile_cache &P = profile_counts(A, ns1, list1, ns2, list2, CL, true);
  int nomatch = CL->nomatch * 10;
  // Two single sequences need no profile: their letters are scored straight from the matrix.
  if (P.ref < 0) {
    char a = A->seq_al[list1[0]][col1], b = A->seq_al[list2[0]][col2];
    if (a == '-' || b == '-') return -nomatch;
    return (matrix_score(CL->matrix, a, b, 'A') - CL->nomatch) * 10;
  }
  int other = 1 - P.ref, ref_col = P.ref == 0 ? col1 : col2, other_col = P.ref == 0 ? col2 : col1;
  if (ref_col < 0 || ref_col >= P.columns) return -nomatch;
  const int *rec = P.counts[other][other_col];
  float score = 0, total = 0;
  for (int e = 3; e < rec[1]; e += 3) {
    int k = toupper(rec[e]) - 'A';
    // Gaps and other symbols outside A to Z have no look-up cell and carry no weight.
    if (k < 0 || k >= 26) continue;
    score += (float)rec[e + 1] * P.lu[ref_col][k][0];
    total += (float)rec[e + 1] * P.lu[ref_col][k][1];
  }
  if (total == 0) return -nomatch;
  // The mean over all residue pairs, times ten. Two residues of a letter whose cells hold 9 and 4
  // give 18 * 10 / 8, cut to 22, before nomatch is taken off.
  return (int)(score * 10 / total) - nomatch;
}

int cw_profile_get_dp_cost_old(Alignment *A, int **, int ns1, int *list1, int col1, int **, int ns2, int *list2,
                               int col2, Constraint_list *CL)
{
  Profile_cache &P = profile_counts(A, ns1, list1, ns2, list2, CL, false);
  // Compares the two count records anew at each call, without the look-up cells.
  return cw_profile_profile(P.counts[0][col1], P.counts[1][col2], CL) - CL->nomatch * 10;
}

// Averages the profile cost over the column pair and up to four pairs before it on the same
// diagonal. Pairs before the start are left out: columns 2 and 7 use three pairs, down to 0 and 5.
int cw_profile_get_dp_cost_window(Alignment *A, int **, int ns1, int *list1, int col1, int **, int ns2, int *list2,
                                  int col2, Constraint_list *CL)
{
  Profile_cache &P = profile_counts(A, ns1, list1, ns2, list2, CL, false);
  int sum = 0, n = 0;
  for (int j = 0; j < 5; j++) {
    int a = col1 - j, b = col2 - j;
    if (a < 0 || b < 0) continue;
    if (P.counts[0][a][0] == ZV_COUNT_TRAILER || P.counts[1][b][0] == ZV_COUNT_TRAILER) continue;
    sum += cw_profile_profile(P.counts[0][a], P.counts[1][b], CL) - CL->nomatch * 10;
    n++;
  }
  return n ? sum / n : 0;
}

// Returns the highest count that one residue code reaches in the two columns together: 3 A and 1 G
// against 2 A give 5.
int id2_profile_get_dp_cost(Alignment *A, int **, int ns1, int *list1, int col1, int **, int ns2, int *list2,
                            int col2, Constraint_list *CL)
{
  static int counters[100];
  Profile_cache &P = profile_counts(A, ns1, list1, ns2, list2, CL, false);
  int best = 0;
  const int *rec[2] = {P.counts[0][col1], P.counts[1][col2]};
  for (const int *r : rec)
    for (int e = 3; e < r[1]; e += 3) {
      int k = r[e] % 100;
      if (k < 0) continue;
      counters[k] += r[e + 1];
      best = std::max(best, counters[k]);
    }
  // The counters outlive the call, so the cells just used are set back to 0; otherwise the next
  // column would start from these counts.
  for (const int *r : rec)
    for (int e = 3; e < r[1]; e += 3)
      if (r[e] % 100 >= 0) counters[r[e] % 100] = 0;
  return best;
}

int consensus_get_dp_cost(Alignment *A, int **, int ns1, int *list1, int col1, int **, int ns2, int *list2, int col2,
                          Constraint_list *CL)
{
  static int tag = -1;
  static std::string cons[2];
  if (tag != A->random_tag) {
    // The consensus of both groups is made once per tag and then read by column.
    tag = A->random_tag;
    for (int x = 0; x < 2; x++) {
      char *c = sub_aln2cons_seq_mat(A, x ? ns2 : ns1, x ? list2 : list1, "blosum62mt");
      cons[x] = c ? c : "";
      vfree(c);
    }
  }
  // Columns outside the consensus are scored as gaps.
  char a = col1 >= 0 && (size_t)col1 < cons[0].size() ? cons[0][col1] : '-';
  char b = col2 >= 0 && (size_t)col2 < cons[1].size() ? cons[1][col2] : '-';
  return (matrix_score(CL->matrix, a, b, 'A') - CL->nomatch) * 10;
}

namespace {

int first_rows_matrix_cost(Alignment *A, int **pos1, int *list1, int col1, int **pos2, int *list2, int col2,
                           Constraint_list *CL, int **M)
{
  int s1 = A->order[list1[0]][0], r1 = pos1[list1[0]][col1];
  int s2 = A->order[list2[0]][0], r2 = pos2[list2[0]][col2];
  // Tested before the gap check, so the profile scorer also gets positions that hold no residue.
  if (seq_has_profile(CL, s1) || seq_has_profile(CL, s2))
    return evaluate_aln_profile_score(CL, s1, r1, s2, r2) - CL->nomatch * 10;
  if (r1 < 1 || r2 < 1) return -CL->nomatch * 10;
  // Residue numbers start at 1 and the strings at 0. A matrix score of 4 with nomatch 1 costs (4 -
  // 1) * 10 = 30.
  return (matrix_score(M, CL->S->seq[s1][r1 - 1], CL->S->seq[s2][r2 - 1], 'A') - CL->nomatch) * 10;
}

}  // namespace

int get_dp_cost_pw_matrix(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2, int col2,
                          Constraint_list *CL)
{
  return first_rows_matrix_cost(A, pos1, list1, col1, pos2, list2, col2, CL, CL->matrix);
}

int get_dp_cost_pam_matrix(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2, int col2,
                           Constraint_list *CL)
{
  // Read at the first call and kept for the life of the program.
  static int **M = read_matrice("pam250mt");
  return first_rows_matrix_cost(A, pos1, list1, col1, pos2, list2, col2, CL, M);
}

int get_dp_cost_blosum_matrix(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2,
                              int col2, Constraint_list *CL)
{
  static int **M = read_matrice("blosum62mt");
  return first_rows_matrix_cost(A, pos1, list1, col1, pos2, list2, col2, CL, M);
}

// Scores two DNA rows by the best of three reading frames around the columns. The translations are
// kept from the first call on, so a call with a null A must come before another pair of rows is
// scored.
int get_cdna_best_frame_dp_cost(Alignment *A, int **, int ns1, int *list1, int col1, int **, int ns2, int *list2,
                                int col2, Constraint_list *CL)
{
  static std::string translated[2];
  static bool made = false;
  if (!A) {
    translated[0].clear();
    translated[1].clear();
    made = false;
    return UNDEFINED;
  }
  if (!made) {
    if (ns1 + ns2 > 2) {
      fprintf(stderr, "\nERROR: get_cdna_dp_cost mode is only for pair-wise ALN [FATAL]\n");
      crash("");
    }
    for (int x = 0; x < 2; x++) {
      const char *row = A->seq_al[x ? list2[0] : list1[0]];
      int len = (int)strlen(row);
      translated[x].assign(len, 'x');
      // A codon is translated at every position, which covers all three frames. The last two
      // positions start no full codon and keep 'x': in a row of 7, positions 5 and 6.
      for (int i = 0; i + 2 < len; i++) translated[x][i] = translate_dna_codon(row + i, 'x');
    }
    made = true;
  }
  int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
  // Walks 24 positions along the diagonal, 12 before the columns and 11 after. The position in the
  // first row picks the frame, so a window fully inside the rows gives 8 positions a frame.
  for (int d = -12; d < 12; d++) {
    int a = col1 + d, b = col2 + d;
    if (a < 0 || b < 0 || a >= (int)translated[0].size() || b >= (int)translated[1].size()) continue;
    int frame = a % 3;
    char x = (char)tolower(translated[0][a]), y = (char)tolower(translated[1][b]);
    if (x != 'x' && y != 'x') sum[frame] += matrix_score(CL->matrix, x, y, 'A');
    // Positions with an 'x' count too, so untranslated codons draw the frame's mean towards 0.
    count[frame]++;
  }
  int best = INT_MIN;
  // Sums of 40, -8 and 16 over 8 positions each give 5, -1 and 2, hence a cost of 50. A frame
  // without positions counts as 0.
  for (int f = 0; f < 3; f++) best = std::max(best, count[f] ? sum[f] / count[f] : 0);
  return 10 * best;
}
