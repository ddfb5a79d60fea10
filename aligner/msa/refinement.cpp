// Refinement operations: parts of a finished alignment realigned against the rest.
#include "msa/refinement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/composition.h"
#include "formats/aln_writers.h"
#include "library/constraint_list.h"
#include "msa/child_aln.h"
#include "msa/master_pair.h"
#include "msa/pair_dispatch.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "trees/upgma_tree.h"
#include "msa/tree_aln.h"
#include "pairwise/linked_pair.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

FILE *log_of(Constraint_list *CL) { return CL && CL->log_stream ? CL->log_stream : stderr; }

// How the two groups of a realignment meet: plainly, through two given
// master rows, or through masters that set_profile_master may choose (the
// first row of each group otherwise).
enum class Masters { none, given, chosen };

// Realigns group g1 against g2 (gap-only columns of each removed first);
// returns the score, also kept in A->score_aln. Empty groups change nothing.
int realign(Alignment *A, Constraint_list *CL, const std::vector<int> &g1, const std::vector<int> &g2,
            Masters masters = Masters::none, int m1 = -1, int m2 = -1) {
  // An empty side is an ordinary outcome of a random or clustered split, so callers pass their
  // groups on untested.
  if (g1.empty() || g2.empty()) return 0;
  Pair_call c(A->nseq, 3);
  const std::vector<int> *g[2] = {&g1, &g2};
  for (int k = 0; k < 2; k++) {
    c.ns[k] = (int)g[k]->size();
    std::copy(g[k]->begin(), g[k]->end(), c.ls[k]);
    ungap_sub_aln(A, c.ns[k], c.ls[k]);
  }
  // The record has three entries, and pair_wise reads any third value but -1 as a master call, so
  // the plain case must overwrite the zero.
  c.ns[2] = -1;
  if (masters == Masters::given) {
    // A master row stands just after the members, at index ns[k]; Pair_call allots one int more
    // than the rows for it.
    c.ns[2] = 1;
    c.ls[0][c.ns[0]] = m1;
    c.ls[1][c.ns[1]] = m2;
  } else if (masters == Masters::chosen) {
    // The first row of each group is entered as master before set_profile_master may pick another.
    // c.ns takes the returned pointer, and the Pair_call destructor frees that one.
    c.ns[2] = 0;
    for (int k = 0; k < 2; k++) c.ls[k][c.ns[k]] = c.ls[k][0];
    c.ns = set_profile_master(A, c.ns, c.ls, CL);
  }
  // The row count is put back after the call, so the alignment keeps all its rows whatever the
  // call leaves there.
  const int kept = A->nseq;
  const int score = pair_wise(A, c.ns, c.ls, CL);
  A->nseq = kept;
  A->score_aln = score;
  // The length is read from one row, which holds for the whole alignment only if the two groups
  // together cover every row.
  A->len_aln = (int)strlen(A->seq_al[g1[0]]);
  return score;
}

// Ascending order is kept, so the first row of the result is the lowest one left.
std::vector<int> all_but(int n, const std::vector<int> &out) {
  std::vector<int> v;
  for (int r = 0; r < n; r++)
    if (std::find(out.begin(), out.end(), r) == out.end()) v.push_back(r);
  return v;
}

// Identity of two rows over the columns where both hold a residue (0 when
// there is none).
int shared_identity(const char *a, const char *b) {
  // Columns with a gap in either row count for nothing, and the percentage is cut to an integer:
  // AC-G against AT-G shares three columns, two of them equal, and gives 66.
  int both = 0, same = 0;
  for (int c = 0; a[c] && b[c]; c++)
    if (!is_gap(a[c]) && !is_gap(b[c])) {
      both++;
      same += tolower((unsigned char)a[c]) == tolower((unsigned char)b[c]);
    }
  return both ? same * 100 / both : 0;
}

int **reference = nullptr;  // seq2ecl_mat of the list realign_aln_clust serves

}  // namespace

// Every cycle's result is kept, whether or not the score got better. A cycle in which
// realign_twoseq draws the same row twice changes nothing, so n is an upper bound on the
// realignments. With n = -1, five rows give ten cycles.
Alignment *iterate_aln(Alignment *A, int n, Constraint_list *CL) {
  FILE *log = log_of(CL);
  if (n == -1) n = 2 * A->nseq;
  if (A->len_aln == 0) very_fast_aln(A, 0, CL);
  reorder_aln(A, CL->S->name, CL->S->nseq);
  const int start = aln2sim2(A);
  fprintf(log, "Iterated Refinement: %d cycles START: score= %d\n", n, start);
  int score = start;
  for (int cycle = 0; cycle < n; cycle++) {
    realign_twoseq(A, CL);
    score = aln2sim2(A);
    fprintf(log, "\n\tIteration Cycle: %d Score=%d Improvement= %d", cycle, score, start - score);
  }
  fprintf(log, "\nIterated Refinement: Completed Improvement=%d\n", start - score);
  return A;
}

Alignment *realign_twoseq(Alignment *A, Constraint_list *CL) {
  if (A->nseq < 2) return A;
  const int b = rand() % A->nseq, d = rand() % A->nseq;
  if (b == d) return A;
  HERE("S1=%d S2=%d LEN=%d", b, d, A->len_aln);
  // d differs from b, so it is sure to be a member of the second group, as its master must be.
  realign(A, CL, {b}, all_but(A->nseq, {b}), Masters::given, b, d);
  return A;
}

Alignment *realign_aln(Alignment *A, Constraint_list *CL) {
  reorder_aln(A, CL->S->name, CL->S->nseq);
  // Each turn works on the alignment left by the turn before, so the row order set above
  // influences the result.
  for (int j = 0; j < A->nseq && A->nseq > 1; j++) realign(A, CL, all_but(A->nseq, {j}), {j});
  return A;
}

Alignment *realign_aln_random_bipart(Alignment *A, Constraint_list *CL) {
  if (A->len_aln <= 0 || A->nseq < 2) return A;
  // A column filled in every row, or in none, leaves one group empty, and realign then does
  // nothing.
  const int col = rand() % A->len_aln;
  std::vector<int> with, without;
  for (int r = 0; r < A->nseq; r++) (is_gap(A->seq_al[r][col]) ? without : with).push_back(r);
  HERE("G+: %d G2:%d", (int)with.size(), (int)without.size());
  realign(A, CL, with, without, Masters::chosen);
  HERE("BIPART: LEN=%d", A->len_aln);
  return A;
}

Alignment *realign_aln_random_bipart_n(Alignment *A, Constraint_list *CL, int n) {
  // At most half of the rows are taken: n = 5 with seven rows gives k = 3. A zero or negative n
  // returns at once.
  const int k = std::min(n, A->nseq / 2);
  if (k <= 0) return A;
  std::vector<int> rows;
  for (int r = 0; r < A->nseq; r++) rows.push_back(r);
  // A partial shuffle: step i swaps in one of the rows not yet drawn, so no row is picked twice.
  // With five rows and k = 2, offsets 3 and then 2 turn 0 1 2 3 4 into 3 0 2 1 4, and rows 0 and 3
  // are picked.
  for (int i = 0; i < k; i++) std::swap(rows[(size_t)i], rows[(size_t)(i + rand() % (A->nseq - i))]);
  std::vector<int> picked(rows.begin(), rows.begin() + k);
  std::sort(picked.begin(), picked.end());
  realign(A, CL, picked, all_but(A->nseq, picked));
  return A;
}

Alignment *realign_aln_best(Alignment *A, Constraint_list *CL) {
  // The redraw below ends only if there is a second row to find.
  if (A->nseq < 2) return A;
  const int b = rand() % A->nseq;
  int d = rand() % A->nseq;
  while (d == b) d = rand() % A->nseq;
  std::vector<int> g1, g2;
  // b and d are forced into their own groups, because they serve as the masters there. A tie goes
  // to the group of b, which includes rows that share no column with either.
  for (int r = 0; r < A->nseq; r++) {
    const bool first = r == b || (r != d && shared_identity(A->seq_al[r], A->seq_al[b]) >=
                                                shared_identity(A->seq_al[r], A->seq_al[d]));
    (first ? g1 : g2).push_back(r);
  }
  // the grouping is shown under group names; the rows keep their own
  std::vector<std::string> names(A->name, A->name + A->nseq);
  for (int r = 0; r < A->nseq; r++) {
    const int group = std::find(g1.begin(), g1.end(), r) != g1.end() ? 1 : 2;
    if (r == b || r == d) snprintf(A->name[r], 101, "%d::G%d", group, group);
    else snprintf(A->name[r], 101, "%d", group);
  }
  output_aln(A, stderr);
  // The real names return before realign, so the group labels appear in the printout only.
  for (int r = 0; r < A->nseq; r++) snprintf(A->name[r], 101, "%s", names[(size_t)r].c_str());
  realign(A, CL, g1, g2, Masters::given, b, d);
  return A;
}

Alignment *realign_kmeans(Alignment *A, Constraint_list *CL) {
  if (A->nseq < 2) return A;
  int *cls = seq2kmeans_class(A, 2, "msar");
  std::vector<int> g[2];
  // The class numbers are reduced to two groups, 0 against anything else.
  for (int r = 0; r < A->nseq; r++) g[cls[r] == 0 ? 0 : 1].push_back(r);
  vfree(cls);
  HERE("%d %d", (int)g[0].size(), (int)g[1].size());
  realign(A, CL, g[0], g[1], Masters::chosen);
  HERE("LEN=%d", A->len_aln);
  return A;
}

// Calls linked_pair_wise directly, so the scores do not depend on CL->dp_mode. The cost is
// n(n-1)/2 alignments: 4950 for 100 sequences. An empty set still returns a 1 x 1 matrix that can
// be freed.
int **seq2ecl_mat(Constraint_list *CL) {
  Sequence *S = CL->S;
  const int n = S->nseq;
  int **mat = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, 1);
  ns[0] = ns[1] = 1;
  ls[0][0] = 0;
  ls[1][0] = 1;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // Two sequences that never face each other need the sum of their lengths: 5 and 3 residues
      // fill up to 8 columns, plus the terminator.
      Alignment *B = declare_aln2(2, S->len[i] + S->len[j] + 1);
      for (int k = 0; k < 2; k++) {
        const int s = k ? j : i;
        snprintf(B->name[k], 101, "%s", S->name[s]);
        strcpy(B->seq_al[k], S->seq[s]);
        B->order[k][0] = s;
        B->len[k] = S->len[s];
      }
      B->nseq = 2;
      B->S = S;
      B->len_aln = std::max(S->len[i], S->len[j]);
      mat[i][j] = mat[j][i] = linked_pair_wise(B, ns, ls, CL);
      free_aln(B);
    }
  vfree(ns);
  free_int(ls, -1);
  return mat;
}

Alignment *realign_aln_clust(Alignment *A, Constraint_list *CL) {
  if (!A) {
    free_int(reference, -1);
    reference = nullptr;
    return nullptr;
  }
  reorder_aln(A, CL->S->name, CL->S->nseq);
  // Built once and then reused whatever CL is passed, so a caller that changes to another list
  // must first call with a null A.
  if (!reference) reference = seq2ecl_mat(CL);
  const int n = A->nseq;
  // the library support of the residue pairs each pair of rows makes
  std::vector<std::vector<long>> support((size_t)n, std::vector<long>((size_t)n, 0));
  std::vector<int> res((size_t)n, 0);
  for (int c = 0; c < A->len_aln; c++) {
    // Counting comes before use, so residue numbers start at 1: in A-C the C of the third column
    // is number 2.
    for (int r = 0; r < n; r++) res[(size_t)r] += !is_gap(A->seq_al[r][c]);
    for (int i = 0; i < n && CL->evaluate_residue_pair; i++)
      for (int j = i + 1; j < n; j++)
        if (!is_gap(A->seq_al[i][c]) && !is_gap(A->seq_al[j][c]))
          support[(size_t)i][(size_t)j] += CL->evaluate_residue_pair(CL, A->order[i][0], res[(size_t)i],
                                                                     A->order[j][0], res[(size_t)j]);
  }
  struct Pair {
    int i, j;
    long deficit;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // The matrix is indexed by sequence and support by row, hence the step through A->order. A
      // reference of 500 against a support of 320 leaves a deficit of 180; pairs with full support
      // are dropped.
      const long d = reference[A->order[i][0]][A->order[j][0]] - support[(size_t)i][(size_t)j];
      if (d > 0) pairs.push_back({i, j, d});
    }
  // Equal deficits keep their row order. The list is fixed here and not recomputed as the
  // realignments below change A.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.deficit > b.deficit; });
  FILE *log = log_of(CL);
  for (const Pair &p : pairs) {
    // each of the two rows against all the others
    realign(A, CL, {p.i}, all_but(n, {p.i}));
    const int score = realign(A, CL, {p.j}, all_but(n, {p.j}));
    fprintf(log, "\nSEQ: %d %d SCORE=%d\n", p.i, p.j, score);
  }
  return A;
}

Alignment *tree_realn(tnode *P, tnode *S, Alignment *A, int n, Constraint_list *CL) {
  FILE *log = log_of(CL);
  // Two rows need no tree, so P and S may be null here.
  if (n == 2) {
    fprintf(log, "\nPAIRWISE_ALIGNMENT [No Tree]\n");
    realign(A, CL, {0}, {1});
    return A;
  }
  fprintf(log, "\nPROGRESSIVE_ALIGNMENT [Tree Based]\n");
  tnode *root = P ? P->parent : S ? S->parent : nullptr;
  if (!root) return A;
  // lseq is used below as row numbers, so the rows must stand in the order of CL->S and the leaves
  // be recoded against the same set.
  reorder_aln(A, CL->S->name, CL->S->nseq);
  A->nseq = n;
  recode_tree_leaves(root, CL->S);
  // post-order: every subtree below the root against the rest
  std::vector<tnode *> stack = {root}, order;
  while (!stack.empty()) {
    tnode *x = stack.back();
    stack.pop_back();
    order.push_back(x);
    for (tnode *c : {x->left, x->right})
      if (c) stack.push_back(c);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // The root holds every row, so nothing would be left to align it against.
    if (*it == root) continue;
    std::vector<int> below((*it)->lseq, (*it)->lseq + (*it)->nseq);
    std::sort(below.begin(), below.end());
    realign(A, CL, below, all_but(n, below));
  }
  return A;
}

Alignment *tree_realign(Alignment *A, Constraint_list *CL) {
  // The tree must be made before degap_aln, while the rows are still aligned. Its nodes belong to
  // T, so T is freed only after tree_aln has used them.
  Tree_node_lists T = make_upgma_tree(A, nullptr, CL->gop, CL->gep, nullptr, nullptr, A->nseq, nullptr);
  tnode *root = T && T[3] ? T[3][0] : nullptr;
  if (root && root->left && root->right) {
    degap_aln(A);
    tree_aln(root->left, root->right, A, CL->S->nseq, CL);
    A->nseq = CL->S->nseq;
  }
  free_read_tree(T);
  return A;
}

// The columns are taken out of a copy, so A keeps its own.
Alignment *ungap_aln4tree(Alignment *A) { return ungap_aln_n(copy_aln(A, nullptr), 35); }
