/*
 * Builds trees from distances and consensus trees from tree lists, mostly by passing Newick text
 * through temporary files. The distance tree is clustered in memory, written out and read back, so
 * callers get a tree made by the usual reader. A list consensus goes through a script whose branch
 * values are then turned into support percentages, after an optional choice of the best ranked
 * trees. The consensus of a tree file is left to consense, run in a folder of its own.
 */
#include "analyses/tree_consensus_tools.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "analyses/program_io.h"
#include "msa/tree/newick_trees.h"
#include "msa/tree/tree_nodes.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/environment.h"
#include "runtime/errors.h"
#include "runtime/file_access.h"
#include "runtime/file_utils.h"
#include "runtime/memory.h"
#include "runtime/processes.h"
#include "runtime/program_info.h"
#include "runtime/sequence.h"
#include "runtime/sorting.h"
#include "runtime/timing.h"
#include "runtime/tmp_files.h"

namespace {

void not_built(const char *what) {
  printf_exit(1, stderr, "\n%s is not available in this build [FATAL:%s]\n", what, PROGRAM);
}

// Turns the count of trees carried in dist into a whole percentage, cut rather than rounded: 7 of
// 9 trees gives 77. The recursion covers all three links of a node; dist itself is left as read.
void set_support(tnode *n, float trees) {
  if (!n) return;
  n->bootstrap = (float)(int)(100 * n->dist / trees);
  set_support(n->left, trees);
  set_support(n->right, trees);
  set_support(n->bottom, trees);
}

// The consensus through the embedded script; null when it made none.
tnode *bootstrap_consensus(tnode **trees) {
  int n = treelist2n(trees);
  if (n == 0) return nullptr;
  const std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
  FILE *fp = vfopen(in.c_str(), "w");
  for (int i = 0; i < n; i++) print_tree(trees[i], "newick", fp);
  vfclose(fp);
  const int status = run_program_io("msa2bootstrap.pl", {"-i", in, "-o", out, "-input", "tree_list"}, nullptr,
                                    "/dev/null", true, nullptr);
  char *text = file2string(out.c_str());
  // A zero status is not enough: the output must also hold a semicolon, the end mark of a Newick
  // tree, before it is handed to the tree reader.
  const bool made = status == 0 && text && strchr(text, ';');
  vfree(text);
  if (!made) {
    add_warning(stderr, "The consensus of %d trees could not be made (msa2bootstrap.pl status %d)", n, status);
    return nullptr;
  }
  tnode *T = main_read_tree(out.c_str());
  vremove(in.c_str());
  vremove(out.c_str());
  set_support(T->left, (float)n);
  set_support(T->right, (float)n);
  set_support(T->bottom, (float)n);
  T->bootstrap = (float)(int)(100 * T->dist / (float)n);
  return T;
}

}  // namespace

tnode *compute_std_tree_2(Alignment *A, int **distances, const char *param) {
  if (!A || !distances || !param || !strstr(param, "_TMODE_upgma")) {
    not_built("compute_std_tree_2 without a distance table and _TMODE_upgma");
    return nullptr;
  }
  const int n = A->nseq;
  if (n < 2) return nullptr;
  // Works on a copy because the joins below overwrite distances; the caller's table stays as it
  // was.
  std::vector<std::vector<int>> d((size_t)n, std::vector<int>((size_t)n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) d[(size_t)i][(size_t)j] = distances[i][j];
  std::vector<tnode *> node((size_t)n);
  std::vector<char> retired((size_t)n, 0);
  for (int i = 0; i < n; i++) {
    node[(size_t)i] = new_declare_tree_node();
    // At most 100 characters of the name are kept, plus the closing null.
    snprintf(node[(size_t)i]->name, 101, "%s", A->name[i]);
    node[(size_t)i]->leaf = node[(size_t)i]->nleaf = 1;
  }
  // Each round joins the closest pair of live clusters, so n rows take n - 1 rounds. The strict
  // comparison leaves ties to the first pair in row order. Slot a then stands for the joined
  // cluster and slot b is retired.
  for (int active = n; active > 1; active--) {
    int a = -1, b = -1;
    for (int i = 0; i < n - 1; i++)
      for (int j = i + 1; j < n; j++)
        if (!retired[(size_t)i] && !retired[(size_t)j] && (a < 0 || d[(size_t)i][(size_t)j] < d[(size_t)a][(size_t)b]))
          a = i, b = j;
    const int dmin = d[(size_t)a][(size_t)b];
    tnode *up = new_declare_tree_node();
    up->left = node[(size_t)a];
    up->right = node[(size_t)b];
    up->nleaf = up->left->nleaf + up->right->nleaf;
    up->left->parent = up->right->parent = up;
    up->left->dist = up->right->dist = (float)dmin / 100;
    for (int c = 0; c < n; c++) {
      if (retired[(size_t)c]) continue;
      // Plain integer mean of the two old distances, whatever the number of rows in each cluster:
      // 30 and 45 give 37. Both halves of the table are written, since later rounds read either
      // one.
      const int m = (d[(size_t)b][(size_t)c] + d[(size_t)a][(size_t)c]) / 2;
      d[(size_t)a][(size_t)c] = d[(size_t)c][(size_t)a] = m;
    }
    retired[(size_t)b] = 1;
    node[(size_t)a] = up;
  }
  // The joined cluster stays in the lower slot and b is at least 1, so slot 0 is never retired and
  // ends up holding the root.
  tnode *root = node[0];
  const std::string file = vtmpnam(nullptr);
  FILE *fp = vfopen(file.c_str(), "w");
  print_tree(root, "newick", fp);
  vfclose(fp);
  free_tree(root);
  tnode *T = main_read_tree(file.c_str());
  vremove(file.c_str());
  return T;
}

tnode *treelist2filtered_bootstrap(tnode **trees, const char *file, int **ranking, float f) {
  if (file) not_built("the consensus of a file of trees");
  if (f == 1 || f == 0 || !ranking) return bootstrap_consensus(trees);
  // The number of trees kept is cut down: 10 trees with f 0.25 keep 2, and 3 trees with f 0.25
  // keep none, which returns null.
  const int n = treelist2n(trees), k = (int)((float)n * f);
  if (k == 0) return nullptr;
  std::vector<tnode *> best;
  // Column 0 of ranking is an index into trees, best first. Only pointers are gathered, so the
  // trees still belong to the caller; the null added after the loop ends the list.
  for (int i = 0; i < k && i < n; i++) best.push_back(trees[ranking[i][0]]);
  best.push_back(nullptr);
  return bootstrap_consensus(best.data());
}

int treelist_file2consense(const char *treefile, const char *outtree, const char *outfile) {
  if (!check_program_is_installed("consense", nullptr, nullptr, nullptr, 2)) return 0;
  // consense writes "outtree" and "outfile" into its working folder: a
  // private folder keeps the user's files of those names untouched
  std::string dir = std::string(get_tmp_4_zorvak()) + "consense.XXXXXX";
  // mkdtemp writes the unique name over the X characters in place, hence the writable pointer into
  // the string.
  if (!mkdtemp(&dir[0])) return 0;
  const std::string intree = dir + "/intree", menu = dir + "/menu";
  util_copy(treefile, intree.c_str());
  // consense shows a menu on standard input; Y accepts its settings, so the run needs no terminal.
  string2file(menu.c_str(), "w", "Y\n");
  const int status = run_program_io("consense", {}, menu.c_str(), "/dev/null", true, dir.c_str());
  if (status != 0) add_warning(stderr, "consense ended with status %d on %s", status, treefile);
  // The results must be moved out before the folder is deleted below. A failed run only adds a
  // warning, and the function still returns 1.
  if (outtree) util_rename((dir + "/outtree").c_str(), outtree);
  if (outfile) util_rename((dir + "/outfile").c_str(), outfile);
  rrmdir(dir.c_str());
  return 1;
}
