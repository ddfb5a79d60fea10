// Node support over replicate trees and clade shares of groups.
#include "trees/node_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "trees/newick_trees.h"
#include "trees/tree_builders.h"
#include "trees/tree_edit.h"
#include "trees/tree_values.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/timing.h"

namespace {

// The last alignment in the tree_list chain is the one whose rows the callers read and rewrite. A
// null argument comes back as null, which the callers test for.
Alignment *last_of_chain(Alignment *A) {
  while (A && A->tree_list) A = A->tree_list;
  return A;
}

// Parses a replicate, prunes it to S, recodes it and adds its support to T.
float add_replicate(tnode *T, const char *newick, Sequence *S) {
  // Pruning comes before recoding because the leaf codes index into S, and both trees must be
  // coded against the same S before their splits can be compared. The pruned result is the tree
  // used and freed from here on.
  tnode *R = prune_own_tree(newick_string2tree(newick), S);
  recode_tree(R, S);
  const float v = update_node_support(T, R, S->nseq);
  free_tree(R);
  return v;
}

void set_row(Alignment *A, int row, const std::string &text) {
  if ((int)text.size() + 1 > A->declared_len) A = realloc_aln(A, (int)text.size() + 1);
  snprintf(A->seq_al[row], text.size() + 1, "%s", text.c_str());
  A->len[row] = (int)text.size();
}

// Row 0 of A becomes the tree with its support summary; A keeps one row.
void write_summary(Alignment *A, tnode *T, float sum) {
  // The row count is taken before nseq is set to 1 below, because the average and the comment
  // still need the number of input trees.
  const int rows = A->nseq;
  char *text = tree2string(T);
  // An alignment row holds a single line, so the tree text is cut at its first newline.
  text[strcspn(text, "\n")] = 0;
  const float avg = rows > 1 ? sum / (float)(rows - 1) * 100 : 0;
  set_row(A, 0, text);
  vfree(text);
  snprintf(A->name[0], 101, "OriginalDistanceTree");
  char comment[1000];
  snprintf(comment, sizeof comment, "Replicates: %d AverageNodeSupport: %.2f %% Source: seq_reformat", rows, avg);
  set_text_row(A->seq_comment, 0, comment);
  // The score is the percentage times 100, cut to an integer: an average of 87.25 % is stored as
  // 8725.
  A->score_aln = A->score = (int)(100 * avg);
  A->nseq = 1;
}

// Tells whether a node splits the N leaves into two sides of at least two each. With N = 5, nodes
// of 2 or 3 leaves pass, while a single leaf, a node of 4 and the root hold in any tree and are
// left out of the report.
bool informative(const tnode *n, int N) { return n->nseq > 1 && n->nseq < N - 1; }

}  // namespace

// Counts, file by file, how often each node of T recurs, then prints the table and averages to
// stdout. T's own leaves set the taxa, so reference and replicates are pruned to them. The call
// does not return: it ends the run with status 0, or 1 when a replicate file is not valid.
void treelist2ns(tnode *T, Sequence *replicates, const char *ref_file) {
  Sequence *S = tree2seq(T, nullptr);
  const int N = S->nseq;
  recode_tree(T, S);
  tnode **nodes = tree2node_list(T, nullptr);
  int nn = 0;
  while (nodes[nn]) nn++;
  const int nf = replicates ? replicates->nseq : 0;
  // One row per node, in the order of nodes. Column 0 holds the reference tree's result and stays
  // 0 without one; column j + 1 holds replicate file j.
  std::vector<std::vector<float>> count((size_t)nn, std::vector<float>((size_t)nf + 1, 0));
  std::vector<int> ntrees((size_t)nf, 0);
  reset_boot_tree(T, 0);
  if (ref_file) {
    tnode *R = prune_own_tree(main_read_tree(ref_file), S);
    recode_tree(R, S);
    update_node_support(T, R, N);
    free_tree(R);
    for (int k = 0; k < nn; k++) count[(size_t)k][0] = nodes[k]->bootstrap;
    // Support adds up in the bootstrap fields of T, so they are cleared after being copied out;
    // otherwise the reference would count towards the first replicate file.
    reset_boot_tree(T, 0);
  }
  for (int j = 0; j < nf; j++) {
    const char *file = replicates->name[j];
    if (!check_file_exists(file)) {
      fprintf(stderr, "%s is not a valid file. treelist2ns takes as input a fasta-like list of files containing trees",
              file);
      myexit(1);
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      // Each line that is not blank is parsed as one whole tree. Blank ones, including a lone
      // carriage return, are skipped and stay out of ntrees, the divisor of the support values.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      add_replicate(T, line.c_str(), S);
      ntrees[(size_t)j]++;
    }
    for (int k = 0; k < nn; k++) count[(size_t)k][(size_t)j + 1] = nodes[k]->bootstrap;
    reset_boot_tree(T, 0);
  }
  fprintf(stdout, "#NodeSupport_01\n#TaxonList:");
  for (int i = 0; i < N; i++) fprintf(stdout, "%s ", S->name[i]);
  fprintf(stdout, "\n#REF: %s\n", ref_file ? ref_file : "none");
  fprintf(stdout, "#N_REPLICATE: %d\n", nf);
  for (int j = 0; j < nf; j++) fprintf(stdout, "#REPLICATE: %3d %s %4d\n", j + 1, replicates->name[j], ntrees[(size_t)j]);
  fprintf(stdout, "#NODE: <list> <depth> <correct> <support from replicate X..>\n");
  int ninf = 0;
  for (int k = 0; k < nn; k++) {
    tnode *x = nodes[k];
    if (!informative(x, N)) continue;
    ninf++;
    // One digit per sequence in #TaxonList order: with five taxa, a node over the first and third
    // prints 10100.
    for (int i = 0; i < N; i++) fputc(x->lseq2[i] ? '1' : '0', stdout);
    // The depth is the size of the smaller side of the split: a node of 7 leaves out of 10 prints
    // 3.
    fprintf(stdout, " %2d %3d ", std::min(x->nseq, N - x->nseq), (int)count[(size_t)k][0]);
    for (int j = 0; j < nf; j++)
      fprintf(stdout, "%6.4f ", ntrees[(size_t)j] ? count[(size_t)k][(size_t)j + 1] / (float)ntrees[(size_t)j] : 0);
    fprintf(stdout, "\n");
  }
  fprintf(stdout, "#AVG: ");
  for (int j = 0; j < nf; j++) {
    float sum = 0;
    for (int k = 0; k < nn; k++)
      if (informative(nodes[k], N)) sum += count[(size_t)k][(size_t)j + 1];
    // The mean over informative nodes and trees: two nodes found 8 and 4 times in 10 trees give 12
    // / 2 / 10 = 0.6. With no such node or no tree it prints 0 instead of dividing by zero.
    fprintf(stdout, "%6.4f ", ninf && ntrees[(size_t)j] ? sum / (float)ninf / (float)ntrees[(size_t)j] : 0);
  }
  fprintf(stdout, "\n");
  if (ref_file) {
    // The first pass takes the informative nodes missing from the reference tree (N), the second
    // those found in it (Y). Each line starts with that kind's share of the informative nodes;
    // dashes mark a mean with nothing to average.
    for (int held = 0; held < 2; held++) {
      int kind = 0;
      for (int k = 0; k < nn; k++)
        if (informative(nodes[k], N) && (count[(size_t)k][0] > 0) == (held == 1)) kind++;
      fprintf(stdout, "#AVG_NODE_SUPPORT: Correct: %s %6.4f ", held ? "Y" : "N",
              ninf ? (float)kind / (float)ninf : 0);
      for (int j = 0; j < nf; j++) {
        float sum = 0;
        for (int k = 0; k < nn; k++)
          if (informative(nodes[k], N) && (count[(size_t)k][0] > 0) == (held == 1)) sum += count[(size_t)k][(size_t)j + 1];
        if (kind && ntrees[(size_t)j])
          fprintf(stdout, "%6.4f ", sum / ((float)ntrees[(size_t)j] * (float)kind));
        else
          fprintf(stdout, "------ ");
      }
      fprintf(stdout, "\n");
    }
  }
  fprintf(stdout, "#END\n");
  vfree(nodes);
  free_sequence(S, -1);
  myexit(0);
}

Alignment *tree2node_support(const char *newick, Alignment *A) {
  tnode *T = newick_string2tree(newick);
  Sequence *S = tree2seq(T, nullptr);
  recode_tree(T, S);
  float sum = 0;
  for (int i = 0; i < A->nseq; i++) sum += add_replicate(T, A->seq_al[i], S);
  write_summary(A, T, sum);
  free_tree(T);
  free_sequence(S, -1);
  return A;
}

Alignment *treelist2node_support(Alignment *A) {
  A = last_of_chain(A);
  if (!A || A->nseq == 0) return A;
  // The text is copied because row 0, where it comes from, is overwritten with the summary before
  // the call returns.
  std::string first = A->seq_al[0];
  return tree2node_support(first.c_str(), A);
}

// Scores each tree against the whole list, so the work grows with the square of the number of
// trees. The first tree fixes the taxa to which the others are pruned.
Alignment *treelist2node_support_best(Alignment *A) {
  A = last_of_chain(A);
  if (!A || A->nseq == 0) return A;
  const int n = A->nseq;
  std::vector<tnode *> trees((size_t)n);
  for (int i = 0; i < n; i++) {
    output_completion(stderr, i, n, 1, "Input Replicate Trees");
    trees[(size_t)i] = newick_string2tree(A->seq_al[i]);
  }
  Sequence *S = tree2seq(trees[0], nullptr);
  // The loop variable is a reference so that the pruned tree replaces the parsed one in the
  // vector. All trees are recoded before scoring starts, since each serves both as target and as
  // replicate.
  for (tnode *&t : trees) {
    t = prune_own_tree(t, S);
    recode_tree(t, S);
  }
  int best = 0;
  // Starting below zero lets the first tree win even with a sum of 0; the strict comparison below
  // keeps the earliest tree on a tie.
  float best_sum = -1;
  for (int i = 0; i < n; i++) {
    output_completion(stderr, i, n, 1, "Scan for the best Supported Tree");
    float sum = 0;
    for (int j = 0; j < n; j++) sum += update_node_support(trees[(size_t)i], trees[(size_t)j], S->nseq);
    if (sum > best_sum) {
      best_sum = sum;
      best = i;
    }
  }
  write_summary(A, trees[(size_t)best], best_sum);
  for (tnode *t : trees) free_tree(t);
  free_sequence(S, -1);
  return A;
}

// Looks for the smallest side of a split that holds every group member found in the tree, and
// returns the members' share of it. Three members whose tightest side has 4 leaves score 0.75; an
// exact clade scores 1. If no group name matches a leaf, the result is 0, distinct from the -1 for
// missing text.
float group2tree_score(Sequence *group, const char *newick) {
  if (!newick || !newick[0]) return -1;
  tnode *T = newick_string2tree(newick);
  Sequence *S = tree2seq(T, nullptr);
  recode_tree(T, S);
  std::vector<char> member((size_t)S->nseq, 0);
  int nmember = 0;
  for (int i = 0; i < S->nseq; i++)
    for (int g = 0; group && g < group->nseq; g++)
      if (strncmp(S->name[i], group->name[g], 100) == 0) {
        member[(size_t)i] = 1;
        nmember++;
        // Stopping at the first match counts a leaf once even if the group lists its name twice.
        break;
      }
  tnode **nodes = tree2node_list(T, nullptr);
  float best = 0;
  for (int k = 0; nodes[k]; k++)
    for (int side = 0; side < 2; side++) {
      int in = 0, size = 0;
      for (int i = 0; i < S->nseq; i++) {
        // Side 0 is the leaves below the node, side 1 all the others, so a group lying across the
        // root can still score as a clade.
        const bool inside = (nodes[k]->lseq2[i] != 0) != (side == 1);
        size += inside;
        in += inside && member[(size_t)i];
      }
      if (in == nmember && size > 0 && (float)in / (float)size > best) best = (float)in / (float)size;
    }
  vfree(nodes);
  free_sequence(S, -1);
  free_tree(T);
  return best;
}

namespace {

// The groups at a minimum identity written into file; their number.
int groups_at(tnode *T, Sequence *S, int identity, const char *file) {
  FILE *fp = vfopen(file, "w");
  tree2group(T, S, 0, identity, "tree2ngroup", fp);
  vfclose(fp);
  char *text = file2string(file);
  int lines = 0;
  for (const char *p = text; p && *p; p++) lines += *p == '\n';
  vfree(text);
  return lines;
}

}  // namespace

const char *tree2Ngroup(Alignment *A, tnode *T, int N, const char *file, const char *matrix) {
  const char *mat = matrix ? matrix : "idmat";
  // Set only when the tree is computed here, so that a tree passed in by the caller is not freed
  // at the end, though its leaves are recoded.
  tnode *own = nullptr;
  if (!T) {
    fprintf(stderr, "\nCompute Phylogenetic tree [Matrix=%s]", mat);
    T = own = compute_std_tree_2(A, nullptr, mat);
    if (!T) printf_exit(1, stderr, "\nERROR: no tree of the alignment under %s [FATAL:%s]\n", mat, PROGRAM);
    fprintf(stderr, "\nCompute dpa tree");
    reset_dist_tree(T, -1);
    tree2dpa_tree(T, A, mat);
  }
  if (N == 0) {
    free_tree(own);
    return nullptr;
  }
  Sequence *S = aln2seq(A);
  recode_tree(T, S);
  int identity, groups;
  if (N < 0) {
    identity = -N;
    groups = groups_at(T, S, identity, file);
  } else {
    // There cannot be more groups than leaves, so a larger N asks for one group per leaf.
    const int target = std::min(N, tree2nleaf(T));
    double low = 0, high = 100, threshold = 50;
    identity = 50;
    groups = groups_at(T, S, identity, file);
    // Bisection that takes a higher identity to give more groups: too many lowers the upper bound,
    // too few raises the lower one. The threshold stays fractional while tree2group gets whole
    // percents, so 50, 25, 12.5 is tried as 50, 25, 12. When the whole percent repeats, the search
    // stops with the last grouping in file, even if its count differs from the target.
    while (groups != target) {
      if (groups > target)
        high = threshold;
      else
        low = threshold;
      threshold = (low + high) / 2;
      if ((int)threshold == identity) break;
      identity = (int)threshold;
      groups = groups_at(T, S, identity, file);
    }
    fprintf(stderr, "\nDONE2");
  }
  fprintf(stderr, "\n#TrimZV: Split in %d Groups at a minimum of %d%% ID\n", groups, identity);
  free_sequence(S, -1);
  free_tree(own);
  return file;
}
