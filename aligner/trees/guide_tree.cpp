// Guide trees: tree-mode dispatch and neighbour joining.
#include "trees/guide_tree.h"
#include "trees/upgma_tree.h"

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "library/distance_matrix.h"
#include "trees/kmeans_tree.h"
#include "trees/newick_trees.h"
#include "trees/outside_aligners.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "library/constraint_list.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {
// Working state of one neighbour-joining computation; tables from 1.
struct Nj_state {
  int n = 0;
  int first_seq = 1;
  int last_seq = 0;
  double **tmat = nullptr;  // the caller's table
  // 1 for a node that was merged into a lower-numbered one; such a node takes no further part.
  int *tkill = nullptr;
  // Half the distance of the node's latest merge, 0 while it is a single leaf. A value above 0 is
  // also the sign that the node is a cluster.
  double *av = nullptr;
  // Branch lengths by merge row; entries n-2, n-1 and n of left_branch belong to the final
  // three-way node.
  double *left_branch = nullptr;
  double *right_branch = nullptr;
  char **names = nullptr;
} nj;

// In the slow engine a total that is lower by no more than this moves the choice to the later pair
// but leaves the minimum as it was.
const double TIE_TOLERANCE = 2.220446049250313e-13;

void free_nj_tables() {
  vfree(nj.tkill);
  vfree(nj.av);
  vfree(nj.left_branch);
  vfree(nj.right_branch);
  nj.tkill = nullptr;
  nj.av = nj.left_branch = nj.right_branch = nullptr;
}

void prepare_nj_tables() {
  free_nj_tables();
  int n = nj.n;
  nj.tkill = (int *)vcalloc((size_t)n + 1, sizeof(int));
  nj.av = (double *)vcalloc((size_t)n + 1, sizeof(double));
  nj.left_branch = (double *)vcalloc((size_t)n + 2, sizeof(double));
  nj.right_branch = (double *)vcalloc((size_t)n + 2, sizeof(double));
  // The slow engine sums whole rows with the diagonal included, so the diagonal must be 0.
  for (int i = 1; i <= n; i++) nj.tmat[i][i] = 0;
}

// Flattens tiny lengths of either sign: -0.00005 becomes 0, while -0.01 stays negative.
double small2zero(double v) { return std::fabs(v) < 0.0001 ? 0 : v; }

// Row k marks the leaves of node x: those of its latest merge row, or x.
void mark_cluster(char **td, int k, int x, int value) {
  if (nj.av[x] > 0) {
    // Going back from row k, the first row that holds x is its latest merge and so lists the whole
    // cluster.
    for (int p = k - 1; p >= 1; p--)
      if (td[p][x] == 1) {
        for (int l = 1; l <= nj.n; l++)
          if (td[p][l] == 1) td[k][l] = (char)value;
        return;
      }
  }
  td[k][x] = (char)value;
}

void record_merge(char **td, int k, int mini, int minj, double bi, double dmin) {
  // Table distances of a cluster are plain averages over its two parts, so they still contain its
  // own height, which is taken off here. Two leaves at dmin 0.4 with bi 0.15 get branches 0.15 and
  // 0.25 and height 0.2; if that cluster later merges with bi 0.5, its branch is 0.3. Both heights
  // must be read before av[mini] is overwritten below.
  nj.left_branch[k] = small2zero(bi - nj.av[mini]);
  nj.right_branch[k] = small2zero(dmin - bi - nj.av[minj]);
  for (int l = 1; l <= nj.n; l++) td[k][l] = 0;
  mark_cluster(td, k, mini, 1);
  mark_cluster(td, k, minj, 1);
  // A merge at distance 0 still needs a height above 0, or mark_cluster would take the cluster for
  // a single leaf and lose its other members.
  nj.av[mini] = dmin > 0 ? dmin / 2 : 5e-7;
  nj.tkill[minj] = 1;
}

// The last three nodes: branches n-2, n-1, n and row n-2 by branch number.
void final_trichotomy(char **td) {
  // Each merge kills one node, so n-3 merges leave exactly three; with n = 3 these are the leaves
  // themselves.
  int n = nj.n, l[3], m = 0;
  for (int i = 1; i <= n && m < 3; i++)
    if (!nj.tkill[i]) l[m++] = i;
  double **t = nj.tmat;
  double dij = t[l[0]][l[1]], dik = t[l[0]][l[2]], djk = t[l[1]][l[2]];
  // Three distances fix three branches: for leaves with dij 0.3, dik 0.5 and djk 0.6, bi is 0.1
  // and the other two are 0.2 and 0.4.
  double bi = (dij + dik - djk) / 2;
  nj.left_branch[n - 2] = small2zero(bi - nj.av[l[0]]);
  nj.left_branch[n - 1] = small2zero(dij - bi - nj.av[l[1]]);
  nj.left_branch[n] = small2zero(dik - bi - nj.av[l[2]]);
  for (int x = 1; x <= n; x++) td[n - 2][x] = 0;
  // This row holds the marks 1, 2 and 3 instead of a single 1, so print_phylip_tree can ask for
  // each of the three groups by its number.
  for (int a = 0; a < 3; a++) mark_cluster(td, n - 2, l[a], a + 1);
}

// One side of a node: the sub-tree of the lowest leaf still marked g.
void write_side(char **td, FILE *fp, int r, int g, int flag) {
  int n = nj.n, l = 0;
  for (int x = 1; x <= n && !l; x++)
    if (td[r][x] == g) l = x;
  if (!l) return;
  for (int p = r - 1; p >= 1; p--)
    if (td[p][l] == 1) {
      // Takes the written sub-tree out of row r, so that the next call on the same row finds the
      // other side. Writing therefore uses up the merge table, which can be printed only once.
      for (int x = 1; x <= n; x++)
        if (td[r][x] == 1 && td[p][x] == 1) td[r][x] = 0;
      two_way_split(td, fp, p, 1, flag);
      return;
    }
  td[r][l] = 0;
  // Leaves count from 1 and names from 0: with first_seq 1, leaf 1 reads names[0].
  fprintf(fp, "%s", newick_label(nj.names[l + nj.first_seq - 2]).c_str());
}
}  // namespace

/* Engines */

void slow_nj_tree(char **td) {
  int n = nj.n;
  double **t = nj.tmat;
  prepare_nj_tables();
  std::vector<double> colsum((size_t)n + 1);
  std::vector<int> active;
  int fnseqs = n;
  for (int k = 1; k <= n - 3; k++, fnseqs--) {
    active.clear();
    for (int i = 1; i <= n; i++)
      if (!nj.tkill[i]) active.push_back(i);
    // Killed rows and columns hold zeros: leaving them out changes no sum.
    double sumd = 0;
    for (size_t a = 0; a < active.size(); a++)
      for (size_t b = a + 1; b < active.size(); b++) {
        int i = active[a], j = active[b];
        // The merge step below updates only the upper triangle, so the lower one is refreshed
        // before the row sums read it.
        t[j][i] = t[i][j];
        sumd += t[i][j];
      }
    for (int i : active) {
      double s = 0;
      for (int r : active) s += t[i][r];  // symmetric: the column sum, in row order
      colsum[i] = s;
    }
    double f = fnseqs - 2, tmin = INFINITY;
    int mini = 0, minj = 0;
    for (size_t b = 1; b < active.size(); b++)
      for (size_t a = 0; a < b; a++) {
        int i = active[a], j = active[b];
        double diq = colsum[i], djq = colsum[j], dij = t[i][j];
        // The total tree length if i and j were joined. It reduces to (f * dij + 2 * sumd - diq -
        // djq) / (2 * f), so a pair wins by being close together and far from the rest.
        double total = (f * dij + diq + djq - 2 * dij + 2 * (sumd - dij - (diq + djq - 2 * dij))) / (2 * f);
        if (total < tmin) {
          mini = i;
          minj = j;
          if (tmin - total > TIE_TOLERANCE) tmin = total;
        }
      }
    double dmin = t[mini][minj];
    // Shares dmin between the two nodes by their mean distances to the others: with dmin 3 and
    // means 5.5 and 6.5, mini gets 1 and minj keeps 2.
    double bi = ((colsum[mini] - dmin) / f + dmin - (colsum[minj] - dmin) / f) / 2;
    record_merge(td, k, mini, minj, bi, dmin);
    // The new cluster takes over the number mini, which is below minj, so a cluster is always
    // numbered by its lowest leaf. write_side relies on this: the side it finds first is the one
    // that left_branch describes.
    for (int j : active) {
      if (j == mini || j == minj) continue;
      double v = (t[mini][j] + t[minj][j]) / 2;
      if (j < mini)
        t[j][mini] = v;
      else
        t[mini][j] = v;
    }
    for (int j = 1; j <= n; j++) t[minj][j] = t[j][minj] = 0;
  }
  final_trichotomy(td);
}

// Uses the same joining rule as slow_nj_tree, but keeps the distance sums up to date from merge to
// merge and walks a linked list of live nodes. It reads only the upper triangle of the table. The
// pair search still visits every live pair in each round.
void fast_nj_tree(char **td) {
  int n = nj.n;
  double **t = nj.tmat;
  prepare_nj_tables();
  std::vector<int> next((size_t)n + 2), prev((size_t)n + 2);
  for (int i = 0; i <= n; i++) next[i] = i + 1;  // 0 heads the list, n + 1 ends it
  for (int i = 1; i <= n + 1; i++) prev[i] = i - 1;
  std::vector<double> rs((size_t)n + 1), cs((size_t)n + 1), nd((size_t)n + 1);
  for (int i = 1; i <= n; i++)
    for (int j = i + 1; j <= n; j++) {
      // A node's distances are split in two: rs holds those to higher-numbered nodes, cs those to
      // lower ones. Their sum is the full row sum, and adding up rs alone counts each pair once.
      rs[i] += t[i][j];
      cs[j] += t[i][j];
    }
  int fnseqs = n;
  for (int k = 1; k <= n - 3; k++, fnseqs--) {
    double f = fnseqs - 2, sum_total = 0, tmin = INFINITY;
    for (int i = next[0]; i <= n; i = next[i]) sum_total += rs[i];
    int mini = 0, minj = 0;
    for (int j = next[0]; j <= n; j = next[j]) {
      double sj = rs[j] + cs[j];
      for (int i = next[0]; i < j; i = next[i]) {
        // The slow engine's total times 2 * f. As f is fixed within a round, the smallest value
        // marks the same pair, apart from near ties, where rounding and the tolerance can differ.
        double total = f * t[i][j] + 2 * sum_total - (rs[i] + cs[i]) - sj;
        if (total < tmin) {
          mini = i;
          minj = j;
          tmin = total;
        }
      }
    }
    double dmin = t[mini][minj];
    double bi = ((rs[mini] + cs[mini] - dmin) / f + dmin - (rs[minj] + cs[minj] - dmin) / f) / 2;
    record_merge(td, k, mini, minj, bi, dmin);
    // Unlinks minj before the updates, so that the loops below visit only the nodes that stay.
    next[prev[minj]] = next[minj];
    prev[next[minj]] = prev[minj];
    for (int r = next[0]; r <= n; r = next[r]) {
      if (r == mini) continue;
      double d_rj = r < minj ? t[r][minj] : t[minj][r];
      double d_ri = r < mini ? t[r][mini] : t[mini][r];
      (r < minj ? rs[r] : cs[r]) -= d_rj;
      (r < mini ? rs[r] : cs[r]) -= d_ri;
      nd[r] = (d_ri + d_rj) / 2;
    }
    double csum = 0, rsum = 0;
    for (int r = next[0]; r <= n; r = next[r]) {
      if (r == mini) continue;
      if (r < mini) {
        t[r][mini] = nd[r];
        rs[r] += nd[r];
        csum += nd[r];
      } else {
        t[mini][r] = nd[r];
        cs[r] += nd[r];
        rsum += nd[r];
      }
      nd[r] = 0;
    }
    // The cluster's own sums are built afresh from the new distances, since all its old ones are
    // gone.
    cs[mini] = csum;
    rs[mini] = rsum;
    rs[minj] = cs[minj] = 0;
    for (int j = 1; j <= n; j++) t[minj][j] = t[j][minj] = 0;
  }
  final_trichotomy(td);
}

void nj_tree(char **td, int n) {
  nj.n = n;
  nj.last_seq = n;
  if (n > 99)
    fast_nj_tree(td);
  else
    slow_nj_tree(td);
}

/* Newick output */

void two_way_split(char **td, FILE *fp, int r, int g, int flag) {
  int last = nj.n - 2;
  if (r != last) fprintf(fp, "(\n");
  write_side(td, fp, r, g, flag);
  // The last row has three groups and no bracket of its own: each call writes one group, and
  // print_phylip_tree adds the brackets and lengths.
  if (r == last) return;
  fprintf(fp, ":%7.5f,\n", nj.left_branch[r]);
  write_side(td, fp, r, g, flag);
  fprintf(fp, ":%7.5f)\n", nj.right_branch[r]);
}

void print_phylip_tree(char **td, FILE *fp, int flag) {
  int n = nj.n;
  fprintf(fp, "(\n");
  two_way_split(td, fp, n - 2, 1, flag);
  fprintf(fp, ":%7.5f,\n", nj.left_branch[n - 2]);
  two_way_split(td, fp, n - 2, 2, flag);
  fprintf(fp, ":%7.5f,\n", nj.left_branch[n - 1]);
  two_way_split(td, fp, n - 2, 3, flag);
  fprintf(fp, ":%7.5f)", nj.left_branch[n]);
  if (flag) fprintf(fp, "TRICHOTOMY");
  fprintf(fp, ";\n");
}

// Engine 1 is the slow one, 2 the fast one, and 0 picks the fast one from 100 sequences on. The
// table counts from 1, names from 0. The engines overwrite tmat as they merge, so a caller that
// needs its distances afterwards must pass a copy.
void guide_tree_by_engine(const char *fname, double **tmat, char **names, int n, int engine) {
  if (n < 3)
    printf_exit(1, stderr, "\nERROR: neighbour joining needs at least three sequences (%d given) [FATAL:%s]\n", n,
                PROGRAM);
  nj.n = n;
  nj.first_seq = 1;
  nj.last_seq = n;
  nj.names = names;
  nj.tmat = tmat;
  char **td = declare_char(n + 1, n + 1);
  if (engine == 2 || (engine == 0 && n >= 100))
    fast_nj_tree(td);
  else
    slow_nj_tree(td);
  // like every output: written under a temporary name, checked, renamed
  FILE *fp = vfopen(fname, "w");
  print_phylip_tree(td, fp, 0);
  vfclose(fp);
  free_nj_tables();
  free_char(td, -1);
  // The table and the names belong to the caller, so only the pointers are dropped.
  nj.tmat = nullptr;
  nj.names = nullptr;
}

void guide_tree(const char *fname, double **tmat, char **names, int n) {
  guide_tree_by_engine(fname, tmat, names, n, 0);
}

/* Entry points from distance tables */

const char *guide_tree_file(const char *tree_file) {
  // A name made here belongs to the removal list, so callers do not free it.
  return tree_file && !is_no_file_name(tree_file) ? tree_file : vtmpnam(nullptr);
}

Tree_node_lists dist2nj_tree(double **distances, char **names, int n, const char *tree_file) {
  const char *fname = guide_tree_file(tree_file);
  double **tmat = declare_double(n + 1, n + 1);
  // Moves the table from base 0 to base 1 and turns percent into fractions, 35 into 0.35. It also
  // serves as the copy that the engine may overwrite.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) tmat[i + 1][j + 1] = distances[i][j] / 100;
  guide_tree(fname, tmat, names, n);
  free_double(tmat, -1);
  int n_internal = 0;
  return read_tree(fname, &n_internal, n, names);
}

namespace {
template <class T>
Tree_node_lists typed_dist2nj_tree(T **distances, char **names, int n, const char *tree_file) {
  double **d = declare_double(n > 0 ? n : 1, n > 0 ? n : 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) d[i][j] = distances[i][j];
  Tree_node_lists tree = dist2nj_tree(d, names, n, tree_file);
  free_double(d, -1);
  return tree;
}
}  // namespace

Tree_node_lists int_dist2nj_tree(int **distances, char **names, int n, const char *tree_file) {
  return typed_dist2nj_tree(distances, names, n, tree_file);
}

Tree_node_lists float_dist2nj_tree(float **distances, char **names, int n, const char *tree_file) {
  return typed_dist2nj_tree(distances, names, n, tree_file);
}

// A given distance table takes precedence over the alignment; identities are computed only when
// there is none, and that table is freed here.
Tree_node_lists make_nj_tree(Alignment *A, int **distances, int, int, char **, char **name, int n,
                             const char *tree_file) {
  if (distances) return int_dist2nj_tree(distances, name, n, tree_file);
  if (!A) printf_exit(1, stderr, "\nError: make_nj_tree, must provide an alignment or a distance matrix [FATAL:%s]",
                      PROGRAM);
  int **d = aln2id_distance_table(A, n, "make_nj_tree");
  Tree_node_lists T = int_dist2nj_tree(d, name, n, tree_file);
  free_int(d, -1);
  return T;
}

int **aln2id_distance_table(Alignment *A, int n, const char *caller) {
  if (n > A->nseq)
    printf_exit(1, stderr, "\nERROR: %s, %d names for an alignment of %d rows [FATAL:%s]\n", caller, n, A->nseq,
                PROGRAM);
  int **d = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  for (int a = 0; a < n; a++) {
    d[a][a] = 100;
    // Distance is 100 minus the similarity, so a pair scoring 80 gets 20.
    for (int b = a + 1; b < n; b++)
      d[a][b] = d[b][a] = 100 - generic_get_seq_sim(A->seq_al[a], A->seq_al[b], nullptr, "idmat");
  }
  return d;
}

/* Tree modes */

Tree_node_lists make_tree(Alignment *A, Constraint_list *CL, int gop, int gep, Sequence *S, const char *tree_file) {
  if (!CL || !CL->tree_mode[0]) {
    printf_exit(1, stderr, "\nERROR: No CL->tree_mode specified (make_tree::util_dp_drivers [FATAL:%s]", "ZORVAK");
    return nullptr;
  }
  FILE *log = CL->log_stream;
  const char *mode = CL->tree_mode;
  if (log) fprintf(log, "\nMAKE GUIDE TREE \n\t[MODE=%s][", mode);
  if (!S) S = CL->S;

  // Neighbour joining needs three sequences, so a pair gets a fixed tree with branches of 0.1
  // before the mode is looked at.
  if (A && A->nseq == 2) {
    if (log) fprintf(log, "---Two Sequences Only: Make Dummy Pair-Tree ---]");
    const char *fname = vtmpnam(nullptr);
    FILE *fp = vfopen(fname, "w");
    fprintf(fp, "(%s:0.1, %s:0.1):0.1;\n", newick_label(S->name[0]).c_str(), newick_label(S->name[1]).c_str());
    vfclose(fp);
    int n_internal = 0;
    return read_tree(fname, &n_internal, CL->S->nseq, CL->S->name);
  }
  if (!strcmp(mode, "cwph")) return seq2cw_tree(S, tree_file);
  if (!strcmp(mode, "kmeans")) return seq2km_tree(S, tree_file);
  // An unknown mode is not fatal here: the null result is passed on by make_root_tree, so callers
  // must check for it.
  if (strcmp(mode, "nj") && strcmp(mode, "upgma")) {
    if (log) fprintf(log, "DONE]\n");
    return nullptr;
  }

  Distance_matrix *DM = cl2distance_matrix(CL, nullptr, nullptr, nullptr, 0);
  if (!CL->distance_matrix) CL->distance_matrix = DM;  // the library keeps its record
  int n = S->nseq;
  std::vector<int> at((size_t)n);
  for (int i = 0; i < n; i++) {
    // The score matrix follows the order of the library's sequences, so a different set S is
    // mapped to its rows by name.
    at[i] = S == CL->S ? i : name_is_in_list(S->name[i], CL->S->name, CL->S->nseq, 100);
    if (at[i] < 0)
      printf_exit(1, stderr, "\nERROR: Sequence %s is not in the library [make_tree][FATAL:%s]\n", S->name[i],
                  PROGRAM);
  }
  int **distances = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  // Scores are per thousand and distances whole percent, cut towards zero: 850 gives 15, and 856
  // gives 14 rather than 14.4.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) distances[i][j] = (100 * (1000 - DM->score_matrix[at[i]][at[j]])) / 1000;
  Tree_node_lists T = !strcmp(mode, "upgma") ? make_upgma_tree(A, distances, gop, gep, S->seq, S->name, n, tree_file)
                                             : make_nj_tree(A, distances, gop, gep, S->seq, S->name, n, tree_file);
  free_int(distances, -1);
  if (log) fprintf(log, "DONE]\n");
  return T;
}

tnode *make_root_tree(Alignment *A, Constraint_list *CL, int gop, int gep, Sequence *S, const char *tree_file) {
  Tree_node_lists T = make_tree(A, CL, gop, gep, S, tree_file);
  if (!T) return nullptr;
  // The root is the first entry of the fourth list. It is taken out before the lists are freed,
  // and the caller then owns the tree.
  tnode *root = T[3][0];
  root->nseq = S ? S->nseq : CL->S->nseq;
  for (int a = 0; a < 4; a++) vfree(T[a]);  // the tree stays, its lists go
  vfree(T);
  return root;
}
