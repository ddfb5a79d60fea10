// K-means guide trees.
#include "msa/kmeans_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/pair_services.h"
#include "driver/kmeans/kmeans.h"
#include "msa/tree/tree_nodes.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/program_info.h"
#include "runtime/residues.h"
#include "runtime/sequence.h"
#include "runtime/tmp_files.h"

namespace {

// Progress counters of the builder, kept for the process.
int node_counter = 0;
// These totals are not reset between trees, so the averages printed by aln2km_tree cover the trees
// built so far in the process.
int tested_nodes = 0;
double summed_support = 0;
int print_pairs = 0;  // the print switch
int n_pairs = 0;
double summed_id = 0;
// Set only while aln2km_tree runs; rec_km_tree finds a sequence's row in it through the index
// stored behind the vector.
Alignment *km_aln = nullptr;  // the alignment being treed

enum Vector_mode { DIAA, TRIAA, TETRAA, MSAR, MSA1, MSA2, MSA3, MSA4 };

// The mode is searched for each word in table order and the first hit wins; a null mode or one
// without a known word gives TRIAA.
Vector_mode vector_mode(const char *mode) {
  static const struct {
    const char *word;
    Vector_mode kind;
  } table[] = {{"diaa", DIAA}, {"triaa", TRIAA}, {"tetraa", TETRAA}, {"msar", MSAR},
               {"msa1", MSA1}, {"msa2", MSA2},   {"msa3", MSA3},     {"msa4", MSA4}};
  for (const auto &t : table)
    if (mode && strstr(mode, t.word)) return t.kind;
  return TRIAA;
}

int word_length(Vector_mode m) { return m == DIAA ? 2 : m == TETRAA ? 4 : 3; }

// Counts of the words of w letters (a..z, case folded) of a row.
std::vector<double> word_counts(const char *row, int w) {
  // The vector has 26 to the power w entries: 676 for two letters, 17576 for three and 456976 for
  // four, for each row.
  long size = 1;
  for (int a = 0; a < w; a++) size *= 26;
  std::vector<double> f((size_t)size, 0);
  std::string letters;
  // Gaps are dropped before words are cut, so words span them: "A-CD" with w = 2 yields "ac" and
  // "cd".
  for (const char *p = row; *p; p++)
    if (!is_gap(*p)) letters += (char)tolower((unsigned char)*p);
  for (size_t i = 0; i + (size_t)w <= letters.size(); i++) {
    // The word is read as a base-26 number with a = 0: "acd" gives (0 * 26 + 2) * 26 + 3 = 55. A
    // character outside a..z discards the whole word, so its code never becomes an index.
    long code = 0;
    bool ok = true;
    for (int a = 0; a < w && ok; a++) {
      const char c = letters[i + (size_t)a];
      ok = c >= 'a' && c <= 'z';
      code = code * 26 + (c - 'a');
    }
    if (ok) f[(size_t)code]++;
  }
  return f;
}

int residue_count(const char *row) {
  int n = 0;
  for (const char *p = row; *p; p++) n += !is_gap(*p);
  return n;
}

// Slot dim + 2 of a vector holds the sequence's index, which is how a leaf regains its name after
// the rows have been regrouped.
tnode *km_leaf(char **names, double *row, int dim, float dist) {
  tnode *leaf = new_declare_tree_node();
  leaf->leaf = 1;
  leaf->nseq = 1;
  leaf->nleaf = 1;
  snprintf(leaf->name, 101, "%s", names[(int)row[dim + 2]]);
  leaf->dist = dist;
  return leaf;
}

// Null children are accepted because rec_km_tree returns null for an empty group.
void hang(tnode *parent, tnode *left, tnode *right) {
  parent->left = left;
  parent->right = right;
  if (left) left->parent = parent;
  if (right) right->parent = parent;
}

}  // namespace

// Builds one feature vector per row, picks the components to keep, then packs them into new rows.
// *n_components is a request on entry: 0 or at least the feature count keeps all, 1 to 100 is a
// percentage of the summed standard deviations, and more is a plain count. On return it holds the
// final dimension, which callers need to find the slots behind the coordinates.
double **aln2km_vector(Alignment *A, const char *mode, int *n_components) {
  const int n = A->nseq;
  const Vector_mode kind = vector_mode(mode);
  const bool words = kind == DIAA || kind == TRIAA || kind == TETRAA;
  std::vector<std::vector<double>> feature((size_t)n);
  if (words) {
    for (int i = 0; i < n; i++) feature[i] = word_counts(A->seq_al[i], word_length(kind));
  } else if (kind == MSAR) {
    if (A->len_aln <= 110)
      printf_exit(1, stderr,
                  "\nERROR: the vector mode msar needs an alignment of more than 110 columns (this one has %d) "
                  "[FATAL:%s]\n",
                  A->len_aln, PROGRAM);
    // The start lies below len_aln - 110, so the 100 columns read stay inside the row; with 111
    // columns it can only be 0.
    const int start = rand() % (A->len_aln - 110);
    for (int i = 0; i < n; i++) {
      feature[i].assign(101, 0);
      for (int c = 0; c < 100; c++) feature[i][c] = is_gap(A->seq_al[i][start + c]) ? 1 : 0;
    }
  } else {
    int gaps = 0;  // msa4: runs on from one row into the next
    for (int i = 0; i < n; i++) {
      feature[i].assign((size_t)A->len_aln, 0);
      for (int c = 0; c < A->len_aln; c++) {
        const char x = A->seq_al[i][c];
        const bool gap = is_gap(x);
        // msa1 marks gaps with 1, msa2 keeps the character code, and msa3 marks gaps with 10
        // except in the last ten columns. msa4 stores at each residue the length of the gap run
        // before it, so "A--C" gives 0, 0, 0, 2.
        if (kind == MSA1) feature[i][c] = gap ? 1 : 0;
        else if (kind == MSA2) feature[i][c] = (unsigned char)x;
        else if (kind == MSA3) feature[i][c] = c < A->len_aln - 10 && gap ? 10 : 0;
        else if (gap) gaps++;
        else {
          feature[i][c] = gaps;
          gaps = 0;
        }
      }
    }
  }
  const int F = n ? (int)feature[0].size() : 0;
  int c = *n_components;
  std::vector<int> kept;
  if (c == 0 || c >= F) {
    c = F;
    if (F == 0) fprintf(stderr, "\n\t-- 1-Keep %d components out of %d [mode=%s]\n", c, F, mode);
    for (int f = 0; f < F; f++) kept.push_back(f);
  } else {
    std::vector<double> sd((size_t)F, 0);
    for (int f = 0; f < F; f++) {
      double s = 0, s2 = 0;
      for (int i = 0; i < n; i++) {
        s += feature[i][f];
        s2 += feature[i][f] * feature[i][f];
      }
      // Mean of squares minus square of the mean: values 1 and 3 give 5 - 4 = 1. Rounding can push
      // a constant column slightly below zero, hence the test before sqrt.
      const double var = s2 / n - (s / n) * (s / n);
      sd[f] = var > 0 ? sqrt(var) : 0;
    }
    if (c <= 100) {
      std::vector<int> order((size_t)F);
      for (int f = 0; f < F; f++) order[f] = f;
      // A stable sort keeps equal deviations in column order, so the selection is repeatable.
      std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return sd[x] > sd[y]; });
      double total = 0;
      for (int f : order) total += sd[f];
      // Deviations 5, 3 and 2 with c = 80 give a limit of 8: the first two are kept and the third
      // would exceed it. If the largest alone passes the limit, nothing is kept.
      const double limit = c * total / 100;
      double running = 0;
      for (int f : order) {
        if (running + sd[f] > limit) break;
        running += sd[f];
        kept.push_back(f);
      }
      c = (int)kept.size();
      if (c == 0) fprintf(stderr, "\n\t-- 2-Keep %d components out of %d [mode=%s]\n", c, F, mode);
    } else {
      for (int f = 0; f < c; f++) kept.push_back(f);
    }
  }
  int dim = (int)kept.size();
  const int extra = words ? 1 : 0;
  // Behind the coordinates come three service slots; the split is read from dim + 1 and the
  // sequence index from dim + 2. Word modes need one more coordinate for the length.
  double **rows = declare_double(n > 0 ? n : 1, dim + extra + 3);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < dim; k++) rows[i][k] = feature[i][(size_t)kept[k]];
  if (words) {
    double values = 0, length = 0;
    for (int i = 0; i < n; i++) {
      for (int k = 0; k < dim; k++) values += rows[i][k];
      length += residue_count(A->seq_al[i]);
    }
    // The length coordinate is scaled to the size of an average word count. With a mean count of
    // 0.5 and a mean length of 200, a row of 300 residues gets 0.75.
    const double mean_value = n && dim ? values / ((double)n * dim) : 0;
    const double mean_length = n ? length / n : 0;
    const double scale = mean_length > 0 ? mean_value / mean_length : 0;
    for (int i = 0; i < n; i++) rows[i][dim] = residue_count(A->seq_al[i]) * scale;
    dim++;
  }
  // Written after dim has grown, because the readers count the slot from the final dimension.
  for (int i = 0; i < n; i++) rows[i][dim + 2] = i;
  *n_components = dim;
  return rows;
}

// Hangs n leaves as a ladder with zero leaf lengths: four rows give (0,(1,(2,3))). It needs at
// least two rows, or node would be left without children.
tnode *expand_km_node(tnode *node, int n, char **names, int dim, double **rows) {
  fprintf(stderr, "\t**Expand  Node %5d into %5d nodes\n", node_counter, n);
  node_counter += n;
  tnode *current = node;
  for (int i = 0; i + 1 < n; i++) {
    tnode *inner = i + 2 < n ? new_declare_tree_node() : km_leaf(names, rows[n - 1], dim, 0);
    hang(current, km_leaf(names, rows[i], dim, 0), inner);
    current = inner;
  }
  return node;
}

// Splits the rows in two by k-means and recurses on each half. Only row pointers are regrouped, so
// the vectors must outlive the whole recursion.
tnode *rec_km_tree(char **names, int n, int dim, double **rows, int replicates) {
  if (n <= 0) return nullptr;
  if (n == 1) return km_leaf(names, rows[0], dim, 1);
  tnode *node = new_declare_tree_node();
  node->dist = 1;
  if (n == 2) {
    hang(node, km_leaf(names, rows[0], dim, 1), km_leaf(names, rows[1], dim, 1));
    if (print_pairs && km_aln) {
      const int a = (int)rows[0][dim + 2], b = (int)rows[1][dim + 2];
      Alignment *P = align_two_sequences(km_aln->seq_al[a], km_aln->seq_al[b], "pam250mt", -10, -2,
                                         "myers_miller_pair_wise");
      const int id = generic_get_seq_sim(P->seq_al[0], P->seq_al[1], nullptr, "idmat");
      summed_id += id;
      n_pairs++;
      fprintf(stderr, "\nID=%4d L=%5d (%d)", id, P->len_aln, n_pairs);
      free_aln(P);
    }
    return node;
  }
  node_counter++;
  const double support = km_kmeans_bs(rows, n, dim, 2, 0.001, nullptr, replicates);
  node->bootstrap = (float)support;
  std::vector<double *> side[2];
  // The cluster numbers are read before recursing, because deeper calls cluster the same rows and
  // reuse slot dim + 1.
  for (int i = 0; i < n; i++) side[rows[i][dim + 1] == 0 ? 0 : 1].push_back(rows[i]);
  const int a = (int)side[0].size(), b = (int)side[1].size();
  fprintf(stderr, "\t--Resolve Node %5d: (%5d .. %5d) -- %5d Support: %3d\n", node_counter, a, b, std::min(a, b),
          (int)support);
  summed_support += support;
  if (replicates == 1) node->bootstrap = 0;
  tested_nodes++;
  // When all rows fall on one side, recursing would meet the same group again without end, so the
  // group is expanded as it stands.
  if (a == 0 || b == 0) return expand_km_node(node, n, names, dim, rows);
  hang(node, rec_km_tree(names, a, dim, side[0].data(), replicates),
       rec_km_tree(names, b, dim, side[1].data(), replicates));
  return node;
}

tnode *aln2km_tree(Alignment *A, const char *mode, int replicates) {
  km_aln = A;
  fprintf(stderr, "\n-- Compute vectors\n");
  // Asks for 100 percent of the summed deviations; aln2km_vector replaces it with the dimension
  // that the tree builder must use.
  int dim = 100;
  double **rows = aln2km_vector(A, mode, &dim);
  const int r = replicates ? replicates : 1;
  fprintf(stderr, "\n-- Estimate Tree (%d boostrap replicates)\n", r);
  tnode *root = rec_km_tree(A->name, A->nseq, dim, rows, r);
  if (print_pairs) fprintf(stderr, "\n---NPAIRS: %d avg id: %.2f %%\n", n_pairs, n_pairs ? summed_id / n_pairs : 0);
  if (r > 1)
    fprintf(stderr, "\n-- %5d tested Nodes -- Average bootstrap: %.2f -- %d Replicates\n", tested_nodes,
            tested_nodes ? summed_support / tested_nodes : 0, r);
  // Leaves hold copies of the names and no pointer into the vectors, so the rows can go before the
  // tree is returned.
  free_double(rows, -1);
  km_aln = nullptr;
  return root;
}

Tree_node_lists seq2km_tree(Sequence *S, const char *tree_file) {
  Alignment *A = seq2aln(S, nullptr, 1);
  tnode *root = aln2km_tree(A, "triaa", 1);
  const char *fname = tree_file ? tree_file : vtmpnam(nullptr);
  // The tree goes through a Newick file because callers want the node lists that read_tree builds;
  // the pointer tree is freed once written.
  print_newick_tree(root, fname);
  free_tree(root);
  free_aln(A);
  int n_internal = 0;
  return read_tree(fname, &n_internal, S->nseq, S->name);
}
