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

bool is_leaf(const tnode *n) { return n->leaf || (!n->left && !n->right && !n->bottom); }

void leaf_names(tnode *n, std::vector<std::string> &names) {
  if (!n) return;
  if (is_leaf(n)) {
    names.push_back(n->name);
    return;
  }
  leaf_names(n->left, names);
  leaf_names(n->right, names);
  leaf_names(n->bottom, names);
}

bool has_repeats(const std::vector<std::string> &names) {
  for (size_t i = 0; i < names.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (names[i] == names[j]) return true;
  return false;
}

bool contains(const std::vector<std::string> &v, const std::string &s) {
  for (const std::string &x : v)
    if (x == s) return true;
  return false;
}

// Equal splits: same 0/1 lists or exact complements (n 0: always).
bool same_split(const tnode *a, const tnode *b, int n) {
  if (n == 0) return true;
  bool equal = true, complement = true;
  for (int i = 0; i < n && (equal || complement); i++) {
    equal = equal && a->lseq2[i] == b->lseq2[i];
    complement = complement && a->lseq2[i] != b->lseq2[i];
  }
  return equal || complement;
}

tnode *search_split(const tnode *node, tnode *t, int n) {
  if (!t) return nullptr;
  if (same_split(node, t, n)) return t;
  if (tnode *r = search_split(node, t->right, n)) return r;
  return search_split(node, t->left, n);
}

// One direction: every node of t1 looked up in t2.
int compare_trees(tnode *t1, tnode *t2, int n, treesim *sim) {
  if (!t1 || !t2) return 0;
  int count = compare_trees(t1->left, t2, n, sim) + compare_trees(t1->right, t2, n, sim);
  if (!t1->parent && t1->dist == 0) return count + 1;
  tnode *match = same_split(t1, t2, n) ? t2 : search_split(t1, t2->right, n);
  if (!match) match = search_split(t1, t2->left, n);
  const float d1 = fabsf(t1->dist), d2 = match ? fabsf(match->dist) : 0;
  sim->len_max += d1 > d2 ? d1 : d2;
  if (!match) sim->n_missing++;
  if (t1->nseq < 2) {
    sim->len_sim += d1 < d2 ? d1 : d2;
  } else {
    const int m = t1->nseq < n - t1->nseq ? t1->nseq : n - t1->nseq;
    sim->n_internal += 1;
    sim->w_total += (float)m;
    if (match) {
      sim->n_found += 1;
      sim->w_found += (float)m;
      sim->len_sim += d1 < d2 ? d1 : d2;
      t1->bootstrap += 1;
    }
  }
  return count + 1;
}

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
  std::vector<std::vector<int>> d((size_t)n, std::vector<int>((size_t)n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) d[(size_t)i][(size_t)j] = distances[i][j];
  std::vector<tnode *> node((size_t)n);
  std::vector<char> retired((size_t)n, 0);
  for (int i = 0; i < n; i++) {
    node[(size_t)i] = new_declare_tree_node();
    snprintf(node[(size_t)i]->name, 101, "%s", A->name[i]);
    node[(size_t)i]->leaf = node[(size_t)i]->nleaf = 1;
  }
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
      const int m = (d[(size_t)b][(size_t)c] + d[(size_t)a][(size_t)c]) / 2;
      d[(size_t)a][(size_t)c] = d[(size_t)c][(size_t)a] = m;
    }
    retired[(size_t)b] = 1;
    node[(size_t)a] = up;
  }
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

treesim *tree_cmp(tnode *t1, tnode *t2) {
  std::vector<std::string> n1, n2;
  leaf_names(t1, n1);
  leaf_names(t2, n2);
  if (has_repeats(n1))
    printf_exit(1, stderr, "\nFirst Tree Contains Duplicated Sequences [main_compare_trees][FATAL:%s]", PROGRAM);
  if (has_repeats(n2))
    printf_exit(1, stderr, "\nSecond Tree Contains Duplicated Sequences [main_compare_trees]");
  const std::vector<std::string> &order = n2.size() < n1.size() ? n2 : n1;
  const std::vector<std::string> &other = n2.size() < n1.size() ? n1 : n2;
  std::vector<std::string> common;
  for (const std::string &s : order)
    if (contains(other, s)) common.push_back(s);
  if (common.size() < 3) {
    fprintf(stderr, "\nERROR: Your two do not have enough common leaf to be compared [FATAL:PROGRAM]");
    myexit(1);
    return nullptr;
  }
  if (common.size() != n1.size() || common.size() != n2.size())
    not_built("the comparison of trees with different leaves (pruning)");
  std::vector<char *> names;
  for (std::string &s : common) names.push_back(&s[0]);
  Sequence *S = fill_sequence_struc((int)names.size(), nullptr, names.data(), nullptr);
  recode_tree(t1, S);
  recode_tree(t2, S);
  const int n = S->nseq;
  free_sequence(S, -1);
  treesim *A = static_cast<treesim *>(vcalloc(1, sizeof(treesim)));
  treesim B = treesim();
  compare_trees(t1, t2, n, A);
  compare_trees(t2, t1, n, &B);
  A->n_nodes = tree2nnode(t1);
  A->n_seq = n;
  const float internal = A->n_internal + B.n_internal, total = A->w_total + B.w_total,
              lmax = A->len_max + B.len_max;
  // nothing to compare (no inner node, no branch length): nothing differs
  A->n_found = internal > 0 ? (A->n_found + B.n_found) * 100 / internal : 100;
  A->w_found = total > 0 ? (A->w_found + B.w_found) * 100 / total : 100;
  A->len_sim = lmax > 0 ? (A->len_sim + B.len_sim) * 100 / lmax : 100;
  A->n_missing = (A->n_missing + B.n_missing) / 2;
  return A;
}

int **treelist2avg_treecmp(tnode **trees, const char *file) {
  if (file) not_built("ranking a file of trees");
  const int n = treelist2n(trees);
  int **rows = declare_int(n > 0 ? n : 1, 2);
  for (int i = 0; i < n; i++) rows[i][0] = i;
  for (int i = 0; i < n; i++) {
    output_completion(stderr, i, n, 1, "Tree Cmp");
    for (int j = i + 1; j < n; j++) {
      treesim *s = tree_cmp(trees[i], trees[j]);
      rows[i][1] += (int)s->n_found;
      rows[j][1] += (int)s->n_found;
      vfree(s);
    }
  }
  if (n > 0) sort_int_inv(rows, 2, 1, 0, n - 1);
  return rows;
}

tnode *treelist2filtered_bootstrap(tnode **trees, const char *file, int **ranking, float f) {
  if (file) not_built("the consensus of a file of trees");
  if (f == 1 || f == 0 || !ranking) return bootstrap_consensus(trees);
  const int n = treelist2n(trees), k = (int)((float)n * f);
  if (k == 0) return nullptr;
  std::vector<tnode *> best;
  for (int i = 0; i < k && i < n; i++) best.push_back(trees[ranking[i][0]]);
  best.push_back(nullptr);
  return bootstrap_consensus(best.data());
}

int treelist_file2consense(const char *treefile, const char *outtree, const char *outfile) {
  if (!check_program_is_installed("consense", nullptr, nullptr, nullptr, 2)) return 0;
  // consense writes "outtree" and "outfile" into its working folder: a
  // private folder keeps the user's files of those names untouched
  std::string dir = std::string(get_tmp_4_zorvak()) + "consense.XXXXXX";
  if (!mkdtemp(&dir[0])) return 0;
  const std::string intree = dir + "/intree", menu = dir + "/menu";
  util_copy(treefile, intree.c_str());
  string2file(menu.c_str(), "w", "Y\n");
  const int status = run_program_io("consense", {}, menu.c_str(), "/dev/null", true, dir.c_str());
  if (status != 0) add_warning(stderr, "consense ended with status %d on %s", status, treefile);
  if (outtree) util_rename((dir + "/outtree").c_str(), outtree);
  if (outfile) util_rename((dir + "/outfile").c_str(), outfile);
  rrmdir(dir.c_str());
  return 1;
}
