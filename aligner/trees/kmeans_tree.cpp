// K-means guide trees.
#include "trees/kmeans_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/composition.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/pair_services.h"
#include "kmeans/kmeans.h"
#include "trees/guide_tree.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// Progress counters of the builder, kept for the process.
int node_counter = 0;
int tested_nodes = 0;
double summed_support = 0;
int print_pairs = 0;  // the print switch
int n_pairs = 0;
double summed_id = 0;
// Set only while aln2km_tree runs, so that rec_km_tree, which sees just vectors, can reach the
// sequences of a pair through their row indices.
Alignment *km_aln = nullptr;  // the alignment being treed

// The sequence index travels in the row as a double, in column dim + 2, and is cast back here to
// pick the name. Names are cut at 100 characters.
tnode *km_leaf(char **names, double *row, int dim, float dist) {
  tnode *leaf = new_declare_tree_node();
  leaf->leaf = 1;
  leaf->nseq = 1;
  leaf->nleaf = 1;
  snprintf(leaf->name, 101, "%s", names[(int)row[dim + 2]]);
  leaf->dist = dist;
  return leaf;
}

void hang(tnode *parent, tnode *left, tnode *right) {
  parent->left = left;
  parent->right = right;
  if (left) left->parent = parent;
  if (right) right->parent = parent;
}

}  // namespace

// Builds the ladder without recursion, reusing node as its top: four rows give (r0,(r1,(r2,r3)))
// with two new inner nodes. It needs n of at least 2, since with one row the loop never runs and
// node stays childless.
tnode *expand_km_node(tnode *node, int n, char **names, int dim, double **rows) {
  fprintf(stderr, "\t**Expand  Node %5d into %5d nodes\n", node_counter, n);
  node_counter += n;
  tnode *current = node;
  for (int i = 0; i + 1 < n; i++) {
    // The last round hangs the final row itself, so no inner node is left with a single child.
    tnode *inner = i + 2 < n ? new_declare_tree_node() : km_leaf(names, rows[n - 1], dim, 0);
    hang(current, km_leaf(names, rows[i], dim, 0), inner);
    current = inner;
  }
  return node;
}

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
  // Column dim + 1 is read as the group number. Both sides must be filled before recursing,
  // because the deeper calls work on the same rows and cluster them again.
  for (int i = 0; i < n; i++) side[rows[i][dim + 1] == 0 ? 0 : 1].push_back(rows[i]);
  const int a = (int)side[0].size(), b = (int)side[1].size();
  fprintf(stderr, "\t--Resolve Node %5d: (%5d .. %5d) -- %5d Support: %3d\n", node_counter, a, b, std::min(a, b),
          (int)support);
  summed_support += support;
  // A zero support makes rec_print_tree leave the label out of the Newick text.
  if (replicates == 1) node->bootstrap = 0;
  tested_nodes++;
  // With one side empty, the other holds all n rows and recursing on it would never shrink the
  // set.
  if (a == 0 || b == 0) return expand_km_node(node, n, names, dim, rows);
  hang(node, rec_km_tree(names, a, dim, side[0].data(), replicates),
       rec_km_tree(names, b, dim, side[1].data(), replicates));
  return node;
}

tnode *aln2km_tree(Alignment *A, const char *mode, int replicates) {
  km_aln = A;
  fprintf(stderr, "\n-- Compute vectors\n");
  // Passed by address: the value held after the call places the group and index columns for
  // everything below.
  int dim = 100;
  double **rows = aln2km_vector(A, mode, &dim);
  const int r = replicates ? replicates : 1;
  fprintf(stderr, "\n-- Estimate Tree (%d boostrap replicates)\n", r);
  tnode *root = rec_km_tree(A->name, A->nseq, dim, rows, r);
  if (print_pairs) fprintf(stderr, "\n---NPAIRS: %d avg id: %.2f %%\n", n_pairs, n_pairs ? summed_id / n_pairs : 0);
  if (r > 1)
    fprintf(stderr, "\n-- %5d tested Nodes -- Average bootstrap: %.2f -- %d Replicates\n", tested_nodes,
            tested_nodes ? summed_support / tested_nodes : 0, r);
  free_double(rows, -1);
  km_aln = nullptr;
  return root;
}

Tree_node_lists seq2km_tree(Sequence *S, const char *tree_file) {
  Alignment *A = seq2aln(S, nullptr, 1);
  tnode *root = aln2km_tree(A, "triaa", 1);
  const char *fname = guide_tree_file(tree_file);
  // The file carries the whole result, so the nodes can be freed before reading. read_tree finds
  // each leaf's index by its name in S and ends the run when names or counts differ; a null root
  // is written as a bare ';', which it also refuses.
  print_newick_tree(root, fname);
  free_tree(root);
  free_aln(A);
  int n_internal = 0;
  return read_tree(fname, &n_internal, S->nseq, S->name);
}
