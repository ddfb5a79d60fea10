/*
 * Rates the diagonals of a comparison between two row groups and picks the ones to align around.
 * An evaluator fills a table indexed by diagonal, from words shared by the consensus strings or
 * from library entries, and sorts it by score as its last step; extract_N_diag and flag_diagonals
 * then read it from the top score down, so they need it sorted. Diagonal numbers index the rows
 * only until that sort, after which column 0 alone identifies a row. The hash-based scorer draws
 * its word records from a shared pool, while the others that use words go through the chained
 * arrays of hasch_seq.
 */
#include "pairwise/diagonals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/column_counts.h"
#include "alnutil/residue_groups.h"
#include "alphabet/matrices.h"
#include "alphabet/seq_type.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/int_lists.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "base/strings.h"

namespace {

// Records waiting for reuse, and the number ever allocated. A record in use by a table is in
// neither place, so the gap between made and free.size() is the number currently lent out.
struct Pool {
  std::vector<Hasch_data *> free;
  int made = 0;
};
Pool &pool() {
  static Pool *p = new Pool;  // never destroyed: its records stay reachable
  return *p;
}

// Column 0 gets the row's own number, so a diagonal can still be named once sorting has moved its
// row.
int **new_diagonal_table(int l1, int l2) {
  int **diag = declare_int(l1 + l2 + 1, 3);
  for (int r = 0; r <= l1 + l2; r++) diag[r][0] = r;
  return diag;
}

// Rows 0 and l1 + l2 stay where they are, because no cell lies on those diagonals; the best one
// ends up at row l1 + l2 - 1.
int **sort_diagonals(int **diag, int l1, int l2) { return sort_int(diag, 3, 1, 1, l1 + l2 - 1); }

int first_len(Alignment *A, int **ls, int g) { return (int)strlen(A->seq_al[ls[g][0]]); }

// Cost of pairing column c1 of group 1 with column c2 of group 2.
int cost(Alignment *A, int **pos, int *ns, int **ls, int c1, int c2, Constraint_list *CL) {
  Dp_cost_func f = CL->get_dp_cost ? CL->get_dp_cost : get_dp_cost;
  return f(A, pos, ns[0], ls[0], c1, pos, ns[1], ls[1], c2, CL);
}

// The capacity in l[0] counts the two header slots. A fresh list of 10 ints holds 8 starts, and
// the ninth call sees 8 + 2 >= 10 and doubles it to 20 before writing.
void add_occurrence(Hasch_data *d, int start) {
  // A reference, so that the address returned by vrealloc lands in the record itself.
  int *&l = d->list;
  if (l[1] + 2 >= l[0]) {
    const int cap = l[0] * 2;
    l = (int *)vrealloc(l, (size_t)cap * sizeof(int));
    l[0] = cap;
  }
  l[2 + l[1]] = start;
  l[1]++;
}

int word_key(const std::string &s, int from, int k) { return string2key(s.substr((size_t)from, (size_t)k).c_str(), nullptr); }

// Clips the band to 1 .. last, so diagonals near a corner get a narrower band instead of an index
// outside the table.
void mark_band(std::vector<char> &marked, int d, int band, int last) {
  for (int x = std::max(1, d - band); x <= std::min(last, d + band); x++) marked[(size_t)x] = 1;
}

// Reading the marks in index order gives an ascending list without duplicates, however much the
// bands overlap. The count in list[0] grows along with the entries.
int *marked_list(const std::vector<char> &marked, int l1, int l2) {
  int *list = (int *)vcalloc((size_t)(l1 + l2 + 1), sizeof(int));
  for (size_t d = 1; d < marked.size(); d++)
    if (marked[d]) list[++list[0]] = (int)d;
  return list;
}

}  // namespace

Hasch_data *allocate_ktup_hasch_data(Hasch_data *d, int mode) {
  Pool &p = pool();
  if (mode == 1) {
    if (p.free.empty()) {
      // Records are made a hundred at a time, each with its own list of 10 ints and a count of
      // zero.
      for (int i = 0; i < 100; i++) {
        Hasch_data *x = (Hasch_data *)vcalloc(1, sizeof(Hasch_data));
        x->list = (int *)vcalloc(10, sizeof(int));
        x->list[0] = 10;
        p.free.push_back(x);
      }
      p.made += 100;
    }
    Hasch_data *x = p.free.back();
    p.free.pop_back();
    return x;
  }
  if (mode == 2) {
    if (d) {
      // Only the count is reset. The list keeps the capacity it has grown to, and the next user
      // overwrites the old starts.
      d->list[1] = 0;
      p.free.push_back(d);
    }
    return nullptr;
  }
  fprintf(stderr, "\nHeap size: %d, Free Heap: %d", p.made, (int)p.free.size());
  return nullptr;
}

Hasch_data *declare_ktup_hasch_data(Hasch_entry *) { return allocate_ktup_hasch_data(nullptr, 1); }
Hasch_data *free_ktup_hasch_data(Hasch_data *d) { return allocate_ktup_hasch_data(d, 2); }

HaschT *hasch_sequence(const char *seq, int k) {
  const std::string s(seq);
  const int n = (int)s.size();
  HaschT *T = hcreate(n, declare_ktup_hasch_data, free_ktup_hasch_data);
  // Starts are 0-based and visited in ascending order, which keeps each payload list sorted. A
  // string shorter than k leaves the table empty.
  for (int p = 0; p + k <= n; p++) {
    Hasch_entry *e = hsearch(T, word_key(s, p, k), HASCH_ADD, declare_ktup_hasch_data, free_ktup_hasch_data);
    add_occurrence(e->data, p);
  }
  return T;
}

// Scores each pair of equal words in the two majority consensus strings by the column costs under
// the word. Overlapping words on one diagonal each add their full cost, so a column pair can count
// up to k times.
int **evaluate_diagonals_with_ktup(Alignment *A, int *ns, int **ls, Constraint_list *CL, int, int, char **, int k) {
  char *c1 = aln2cons_maj(A, ns[0], ls[0], 0, nullptr), *c2 = aln2cons_maj(A, ns[1], ls[1], 0, nullptr);
  const int l1 = (int)strlen(c1), l2 = (int)strlen(c2);
  int **diag = new_diagonal_table(l1, l2);
  int **pos = aln2pos_simple(A, -1, ns, ls);
  HaschT *T1 = hasch_sequence(c1, k), *T2 = hasch_sequence(c2, k);
  // Running over the joined strings visits every word of both. Words that straddle the junction
  // are harmless, as a key counts only when both tables hold it.
  const std::string both = std::string(c1) + c2;
  for (int s = 0; s + k <= l1 + l2; s++) {
    const int key = word_key(both, s, k);
    Hasch_entry *e1 = hsearch(T1, key, HASCH_FIND, declare_ktup_hasch_data, free_ktup_hasch_data);
    Hasch_entry *e2 = hsearch(T2, key, HASCH_FIND, declare_ktup_hasch_data, free_ktup_hasch_data);
    if (!e1 || !e2) continue;
    int *o1 = e1->data->list, *o2 = e2->data->list;
    for (int a = 0; a < o1[1]; a++)
      for (int b = 0; b < o2[1]; b++) {
        // With 0-based starts the offset is the same as with 1-based columns: l1 = 10, i = 2, j =
        // 5 gives diagonal 13. The k cells of the word all share it.
        const int i = o1[2 + a], j = o2[2 + b], d = l1 - i + j;
        diag[d][2]++;
        for (int t = 0; t < k; t++) diag[d][1] += cost(A, pos, ns, ls, i + t, j + t, CL);
      }
    // Emptying both lists marks the word as done. Without this, a word met again later in the
    // joined string would add all its pairs a second time.
    o1[1] = o2[1] = 0;
  }
  sort_diagonals(diag, l1, l2);
  hdestroy(T1, declare_ktup_hasch_data, free_ktup_hasch_data);
  hdestroy(T2, declare_ktup_hasch_data, free_ktup_hasch_data);
  free_int(pos, -1);
  vfree(c1);
  vfree(c2);
  return diag;
}

// Builds the word index as linked lists inside two arrays. Each start is put in front of the list
// of its code, so a walk from head through chain meets the starts in descending order and stops at
// 0, which is why starts are 1-based.
void hasch_seq(const char *seq, int **chain, int **head, int k, const char *alphabet) {
  const int n = (int)strlen(seq);
  if (n == 0) printf_exit(1, stderr, "\nhasch_seq: no words in an empty string [FATAL:%s]\n", PROGRAM);
  const int q = (unsigned char)alphabet[0], base = q + 1;
  long long size = 1;
  // Stops multiplying once the limit is passed, so the product cannot overflow 64 bits before the
  // check below rejects it.
  for (int t = 0; t < k && size <= (1LL << 30); t++) size *= base;
  if (k < 1 || k > 9 || size > (1LL << 30))
    printf_exit(1, stderr, "\nhasch_seq: words of length %d over %d letters do not fit in a table [FATAL:%s]\n", k, q,
                PROGRAM);
  int index[256];
  for (int &x : index) x = -1;
  // Letters are matched by exact byte value, so upper and lower case are different letters here.
  for (int a = 0; a < q; a++) index[(unsigned char)alphabet[1 + a]] = a;
  *head = (int *)vcalloc((size_t)size + 1, sizeof(int));
  *chain = (int *)vcalloc((size_t)n + 1, sizeof(int));
  int power[10];
  power[0] = 1;
  for (int t = 1; t < 10 && t < k; t++) power[t] = power[t - 1] * base;
  for (int p = 1; p + k - 1 <= n; p++) {
    // The first letter is the lowest digit. With 4 letters the base is 5, and a word of letter
    // indices 1 and 3 has code 1 + 3 * 5 = 16, stored in head[17].
    long long c = 0;
    bool ok = true;
    for (int t = 0; t < k && ok; t++) {
      const char ch = seq[p - 1 + t];
      const int x = index[(unsigned char)ch];
      // A gap or a letter outside the alphabet disqualifies the whole word; its start stays out of
      // every list.
      ok = !is_gap(ch) && x >= 0;
      c += (long long)(ok ? x : 0) * power[t];
    }
    if (!ok) continue;
    (*chain)[p] = (*head)[c + 1];
    (*head)[c + 1] = p;
  }
}

namespace {

// The consensus strings of the two groups, the letters they use and the
// residue positions of the k-tuple engines; returns the new diagonal table.
int **ktup_inputs(Alignment *A, int *ns, int **ls, int n_groups, char **group_list, char **s1, char **s2,
                  char **alphabet, int ***pos) {
  *s1 = aln2cons_seq(A, ns[0], ls[0], n_groups, group_list);
  *s2 = aln2cons_seq(A, ns[1], ls[1], n_groups, group_list);
  int **diag = new_diagonal_table((int)strlen(*s1), (int)strlen(*s2));
  *alphabet = get_alphabet(*s1, nullptr);
  // Both strings must be coded over one common alphabet, otherwise equal codes would not mean
  // equal words.
  get_alphabet(*s2, *alphabet);
  *pos = aln2pos_simple(A, -1, ns, ls);
  return diag;
}

void free_ktup_inputs(char *s1, char *s2, char *alphabet, int **pos) {
  free_int(pos, -1);
  vfree(alphabet);
  vfree(s1);
  vfree(s2);
}

}  // namespace

// Rates a diagonal by its best run of nearby word hits instead of the sum of all hits. Column 2
// serves as the running score of the open segment and is back at zero on return, so it holds no
// hit count here.
int **evaluate_segments_with_ktup(Alignment *A, int *ns, int **ls, Constraint_list *CL, int, int n_groups,
                                  char **group_list, int k) {
  char *s1, *s2, *alphabet;
  int **pos;
  int **diag = ktup_inputs(A, ns, ls, n_groups, group_list, &s1, &s2, &alphabet, &pos);
  const int l1 = (int)strlen(s1), l2 = (int)strlen(s2);
  std::vector<std::vector<int>> hits;
  // Shorter words are tried until some word is shared. If even single letters give no hit, the
  // table is returned with all scores zero.
  for (; k >= 1 && hits.empty(); k--) {
    int *chain1, *head1, *chain2, *head2;
    hasch_seq(s1, &chain1, &head1, k, alphabet);
    hasch_seq(s2, &chain2, &head2, k, alphabet);
    // head has one slot more than there are codes, and both heads have the same size because they
    // share k and the alphabet.
    const long codes = read_size_int(head1, sizeof(int)) - 1;
    for (long c = 0; c < codes; c++)
      for (int p1 = head1[c + 1]; p1; p1 = chain1[p1])
        for (int p2 = head2[c + 1]; p2; p2 = chain2[p2]) hits.push_back({l1 + p2 - p1, p1, p2});
    for (int *x : {chain1, head1, chain2, head2}) vfree(x);
    // Leaves before the loop's k--, since k must still be the length of the words that hit when
    // the segments are scored.
    if (!hits.empty()) break;
  }
  if (!hits.empty()) {
    // Orders hits by diagonal, then by start in the first string, so the hits of one segment
    // become neighbours.
    std::sort(hits.begin(), hits.end());
    const std::vector<int> &f = hits[0];
    for (int t = 0; t < k; t++) diag[f[0]][2] += cost(A, pos, ns, ls, f[1] - 1 + t, f[2] - 1 + t, CL);
    // Ends a segment: the best score so far is kept in column 1, and the running score is cleared
    // for the next segment on the same diagonal.
    auto close = [&](int d) {
      diag[d][1] = std::max(diag[d][1], diag[d][2]);
      diag[d][2] = 0;
    };
    for (size_t h = 1; h < hits.size(); h++) {
      const std::vector<int> &p = hits[h - 1], &x = hits[h];
      // Starts more than 5 apart belong to different segments: with starts 3, 7 and 15 on one
      // diagonal, 3 and 7 stay together and 15 opens a new one.
      if (x[0] != p[0] || x[1] - p[1] > 5) close(p[0]);
      diag[x[0]][2] += k;
    }
    // The loop closes a segment only when the next one begins, so the last one has to be closed
    // here.
    close(hits.back()[0]);
  }
  sort_diagonals(diag, l1, l2);
  free_ktup_inputs(s1, s2, alphabet, pos);
  return diag;
}

// Walks the library entries of each sequence of group 1 and adds the column cost of those that
// point to a sequence of group 2. Only column 1 is filled; the hit column stays zero.
int **evaluate_diagonals_with_clist(Alignment *A, int *ns, int **ls, Constraint_list *CL, int, int, char **, int) {
  A->S = CL->S;
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1);
  int **diag = new_diagonal_table(l1, l2);
  int **pos = aln2pos_simple(A, -1, ns, ls);
  for (int a = 0; a < ns[0]; a++) {
    const int s1 = A->order[ls[0][a]][0];
    for (int b = 0; b < ns[1]; b++) {
      const int s2 = A->order[ls[1][b]][0];
      for (int r1 = 1; r1 <= CL->S->len[s1]; r1++) {
        const int *row = CL->residue_index[s1][r1];
        // row[0] is the used length including itself, so a residue with one entry has row[0] = 1 +
        // ENTRY_FIELDS. A null row has no entries.
        for (int e = 1; row && e + ENTRY_FIELDS <= row[0]; e += ENTRY_FIELDS) {
          if (row[e] != s2) continue;
          const int r2 = row[e + 1], d = l1 + r2 - r1;
          // Keeps the index inside the rows that are sorted and returned.
          if (d < 1 || d >= l1 + l2) continue;
          diag[d][1] += cost(A, pos, ns, ls, r1 - 1, r2 - 1, CL);
        }
      }
    }
  }
  sort_diagonals(diag, l1, l2);
  free_int(pos, -1);
  return diag;
}

int **evaluate_diagonals(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise, int n_groups,
                         char **group_list, int k) {
  if (CL->residue_index) return evaluate_diagonals_with_clist(A, ns, ls, CL, maximise, n_groups, group_list, k);
  if (CL->diag_mode) return evaluate_segments_with_ktup(A, ns, ls, CL, maximise, n_groups, group_list, k);
  return evaluate_diagonals_with_ktup(A, ns, ls, CL, maximise, n_groups, group_list, k);
}

// Like the hash scorer, but over consensus strings built with the residue groups, and with a
// second attempt when nothing matches. evaluate_diagonals does not select it.
int **evaluate_diagonals_with_ktup_1(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise,
                                     int n_groups, char **group_list, int k) {
  char *s1, *s2, *alphabet;
  int **pos;
  int **diag = ktup_inputs(A, ns, ls, n_groups, group_list, &s1, &s2, &alphabet, &pos);
  const int l1 = (int)strlen(s1), l2 = (int)strlen(s2);
  int *chain1, *head1, *chain2, *head2;
  hasch_seq(s1, &chain1, &head1, k, alphabet);
  hasch_seq(s2, &chain2, &head2, k, alphabet);
  const long codes = read_size_int(head1, sizeof(int)) - 1;
  // A flag is needed because the costs of real hits may add up to zero.
  bool scored = false;
  for (long c = 0; c < codes; c++)
    for (int p1 = head1[c + 1]; p1; p1 = chain1[p1])
      for (int p2 = head2[c + 1]; p2; p2 = chain2[p2]) {
        const int d = l1 - p1 + p2;
        for (int t = 0; t < k; t++) diag[d][1] += cost(A, pos, ns, ls, p1 - 1 + t, p2 - 1 + t, CL);
        diag[d][2]++;
        scored = true;
      }
  for (int *x : {chain1, head1, chain2, head2}) vfree(x);
  free_ktup_inputs(s1, s2, alphabet, pos);
  if (!scored) {
    // The fallback builds its own table from the majority consensus with words of length 1, so
    // this one is released first.
    free_int(diag, -1);
    char *single[] = {(char *)"abcdefghijklmnopqrstuvwxyz"};
    return evaluate_diagonals_with_ktup(A, ns, ls, CL, maximise, 1, single, 1);
  }
  return sort_diagonals(diag, l1, l2);
}

// Wraps the two strings in a temporary two-row alignment, each row a group of its own, and hands
// it to evaluate_diagonals. The residue groups and the row index arrays are made on the first call
// and kept for the life of the process.
int **evaluate_diagonals_for_two_sequences(const char *s1, const char *s2, int maximise, Constraint_list *CL, int k) {
  static char **groups = nullptr;
  static int n_groups = 0;
  static int *ns = nullptr;
  static int **ls = nullptr;
  Alignment *A = strings2aln(2, "A", s1, "B", s2);
  ungap(A->seq_al[0]);
  ungap(A->seq_al[1]);
  Constraint_list *own = nullptr;
  if (!CL) {
    own = CL = declare_constraint_list(A->S, nullptr, nullptr, 0, nullptr, read_matrice("blosum62mt"));
    CL->maximise = 1;
    snprintf(CL->sim_matrix, sizeof CL->sim_matrix, "torvanel");
    CL->get_dp_cost = slow_get_dp_cost;
    // Every sequence type is scored with the matrix.
    CL->evaluate_residue_pair = evaluate_matrix_score;
    free_arrayN(CL->residue_index, 3);  // no library: words rate the diagonals
    // A null index also steers evaluate_diagonals away from the library scorer.
    CL->residue_index = nullptr;
  }
  if (!groups) {
    groups = make_group_aa(&n_groups, CL->sim_matrix);
    ns = (int *)vcalloc(2, sizeof(int));
    ns[0] = ns[1] = 1;
    ls = declare_int(2, 1);
    ls[1][0] = 1;
  }
  // The list must describe the temporary sequences while scoring. A caller's list gets its own
  // sequences back before the temporary ones are freed.
  Sequence *kept = CL->S;
  CL->S = A->S;
  int **diag = evaluate_diagonals(A, ns, ls, CL, maximise, n_groups, groups, k);
  if (own) free_constraint_list(own);
  else CL->S = kept;
  free_sequence(free_aln(A), -1);
  return diag;
}

// Takes the n best rows, each widened by band, plus four fixed diagonals. With l1 = 10, l2 = 8, n
// = 1, band = 1 and best diagonal 14, the list is 1, 2, 7 to 11 and 13 to 17.
int *extract_N_diag(int l1, int l2, int **diag, int n, int band) {
  const int last = l1 + l2 - 1;
  std::vector<char> marked((size_t)(l1 + l2 + 1), 0);
  for (int r = last; r > last - n && r >= 1; r--) mark_band(marked, diag[r][0], band, last);
  // Diagonals 1 and last are the two far corners; l1 passes through the first cell (1, 1) and l2
  // through the last cell (l1, l2), so both ends of an alignment stay reachable.
  for (int d : {1, last, l1, l2}) mark_band(marked, d, band, last);
  return marked_list(marked, l1, l2);
}

// Picks diagonals by their distance from the mean score in standard deviations, so the number
// chosen depends on the data.
int *flag_diagonals(int l1, int l2, int **diag, float threshold, int band) {
  const int total = l1 + l2, last = total - 1;
  const double m = return_mean_int(diag, total, 1);
  const int s = return_sd_int(diag, total, 1, (int)m);
  // A threshold of 0 asks for a relative one, a 25th of the best diagonal's distance: a top score
  // 5 deviations above the mean gives 0.2.
  if (threshold == 0) threshold = (float)((diag[last][1] - m) / s / 25);
  std::vector<char> marked((size_t)(total + 1), 0);
  // Scores ascend with r, so the first row that fails ends the search.
  for (int r = last; r >= 1 && (diag[r][1] - m) / s > threshold; r--) mark_band(marked, diag[r][0], band, last);
  // Added without a band, so the corners and the diagonal of the last cell are listed even when no
  // score stands out.
  for (int d : {1, last, l2}) mark_band(marked, d, 0, last);
  return marked_list(marked, l1, l2);
}
