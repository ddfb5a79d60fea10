// Contact-based evaluation, its tree replicates and the tree-group scores.
#include "structure/contact_evaluation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "alphabet/seq_type.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/matrix_evaluation.h"
#include "library/residue_pairs.h"
#include "trees/guide_tree.h"
#include "trees/node_support.h"
#include "trees/upgma_tree.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "base/timing.h"
#include "system/tmp_files.h"

namespace {

enum Contact_mode { POTENTIAL, CONTACTS, DISTANCES };

struct Tree_settings {
  double gap = 0.5;
  std::string method = "nj";
  bool columns = false;  // one replicate per usable column
  int replicates = 0;    // below 1: one pass, no tree
};

Tree_settings read_tree_settings()
{
  Tree_settings t;
  const char *g = getenv("TREE_GAP_4_ZORVAK");
  if (g && g[0]) t.gap = atof(g);
  const char *m = getenv("TREE_MODE_4_ZORVAK");
  if (m && m[0]) t.method = m;
  const char *r = getenv("REPLICATES_4_ZORVAK");
  if (r && !strcmp(r, "columns")) t.columns = true;
  else if (r && r[0]) t.replicates = atoi(r);
  return t;
}

Contact_mode read_mode(const char *mode)
{
  if (!mode || !strcmp(mode, "vemlor")) return POTENTIAL;
  if (!strcmp(mode, "contacts")) return CONTACTS;
  if (!strcmp(mode, "distances")) return DISTANCES;
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: struc_evaluate4zorvak::mode %s is unknown", mode);
  return POTENTIAL;
}

// The sequence of CL named like the row, when one of its residues has an
// entry; -1 otherwise.
int row2contact_seq(const char *name, Constraint_list *CL)
{
  if (!CL || !CL->S || !CL->residue_index) return -1;
  const int s = name_is_in_list(name, CL->S->name, CL->S->nseq, 100);
  if (s < 0) return -1;
  for (int r = 1; r <= CL->S->len[s]; r++)
    if (CL->residue_index[s][r] && CL->residue_index[s][r][0] > 1) return s;
  return -1;
}

// The largest entry of each matrix row, at least -1000.
std::vector<int> matrix_row_max(int **M)
{
  std::vector<int> mx(ZV_MATRIX_SIZE, -1000);
  for (int a = 0; a < ZV_MATRIX_SIZE; a++)
    for (int b = 0; b < ZV_MATRIX_SIZE; b++) mx[(size_t)a] = std::max(mx[(size_t)a], M[a][b]);
  return mx;
}

int **potential_matrix(const char *matrix, Constraint_list *CL)
{
  std::string name = matrix && matrix[0] && strcmp(matrix, "vemlor") ? matrix : "";
  if (name.empty()) {
    fast_get_sequence_type(CL->S);
    name = CL->S->type && !strcmp(CL->S->type, "RNA") ? "vemlorR" : "vemlorP";
  }
  int **M = read_matrice(name.c_str());
  if (!M) printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s is not a matrix [FATAL]", name.c_str());
  return M;
}

// A square table of column pairs; the cells set are remembered so that
// clearing costs what filling did.
struct Contact_table {
  int L;
  std::vector<int> cell;
  std::vector<int> used;
  explicit Contact_table(int len) : L(len), cell((size_t)len * len, 0) {}
  int at(int a, int b) const { return cell[(size_t)a * L + b]; }
  void set(int a, int b, int v)
  {
    for (int k : {a * L + b, b * L + a}) {
      cell[(size_t)k] = v;
      used.push_back(k);
    }
  }
  void clear()
  {
    for (int k : used) cell[(size_t)k] = 0;
    used.clear();
  }
};

// Residue numbers of a row's columns (0 at a gap) and the column of each
// residue (index k from 1).
struct Row_positions {
  std::vector<int> res_of_col, col_of_res;
};

Row_positions row_positions(const char *row, int L)
{
  Row_positions p;
  p.res_of_col.assign((size_t)L, 0);
  p.col_of_res.push_back(-1);
  for (int c = 0; c < L; c++)
    if (!is_gap(row[c])) {
      p.col_of_res.push_back(c);
      p.res_of_col[(size_t)c] = (int)p.col_of_res.size() - 1;
    }
  return p;
}

// The contacts of sequence s laid on the columns of its row.
void fill_contacts(Contact_table &T, Constraint_list *CL, int s, const Row_positions &p)
{
  const int nres = (int)p.col_of_res.size() - 1;
  for (int r = 1; r <= CL->S->len[s] && r <= nres; r++) {
    const int *row = CL->residue_index[s][r];
    for (int g = 1; row && g < row[0]; g += ENTRY_FIELDS) {
      const int s2 = row[g + SEQ2], r2 = row[g + R2], v = row[g + WE];
      if (s2 != s) HERE("Warning: Contact library contains inter-sequence data contacts: %d %d", s, s2);
      if (r2 < 1 || r2 > nres) continue;
      T.set(p.col_of_res[(size_t)r], p.col_of_res[(size_t)r2], v);
    }
  }
}

struct Sums {
  int n, L;
  std::vector<double> cell_w, cell_s, row_w, row_s, col_w, col_s;
  double tot_w = 0, tot_s = 0;
  std::vector<double> pair_w, pair_s;  // n x n, only when trees are built
  Sums(int rows, int len)
      : n(rows), L(len), cell_w((size_t)rows * len), cell_s((size_t)rows * len), row_w((size_t)rows),
        row_s((size_t)rows), col_w((size_t)len), col_s((size_t)len), pair_w((size_t)rows * rows),
        pair_s((size_t)rows * rows)
  {
  }
  void clear() { *this = Sums(n, L); }
  void add(int j, int k, int a, double w, double s)
  {
    for (int r : {j, k}) {
      cell_w[(size_t)r * L + a] += w, cell_s[(size_t)r * L + a] += s;
      row_w[(size_t)r] += w, row_s[(size_t)r] += s;
    }
    col_w[(size_t)a] += w, col_s[(size_t)a] += s;
    tot_w += w, tot_s += s;
    pair_s[(size_t)j * n + k] += s;
    pair_w[(size_t)j * n + k] += w;
  }
};

// The temporary file of the trees, named once per process.
const char *tree_file()
{
  static std::string name;
  if (name.empty()) name = vtmpnam(nullptr);
  return name.c_str();
}

// Room in the tree list for rows [0, rows) and column lists of cols ints.
void ensure_tree_room(Alignment *TL, int rows, int cols, int text_len)
{
  realloc_aln2(TL, rows, std::max(text_len, 1));
  const long old_rows = TL->tree_columns ? read_array_size(TL->tree_columns, sizeof(int *)) : 0;
  const long old_cols = old_rows ? read_array_size(TL->tree_columns[0], sizeof(int)) : 0;
  if (old_rows >= TL->max_n_seq && old_cols >= cols) return;
  int **T = declare_int(std::max((long)TL->max_n_seq, old_rows), std::max((long)cols, old_cols));
  for (long i = 0; i < old_rows; i++) memcpy(T[i], TL->tree_columns[i], sizeof(int) * (size_t)old_cols);
  free_int(TL->tree_columns, -1);
  TL->tree_columns = T;
}

std::string build_tree(const Tree_settings &t, const std::vector<double> &dist, char **names, int n)
{
  double **d = declare_double(std::max(n, 1), std::max(n, 1));
  for (int j = 0; j < n; j++)
    for (int k = 0; k < n; k++) d[j][k] = dist[(size_t)j * n + k];
  Tree_node_lists T = nullptr;
  if (t.method == "nj") T = dist2nj_tree(d, names, n, tree_file());
  else if (t.method == "upgma") T = dist2upgma_tree(d, names, n, tree_file());
  else printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s is not a known tree_mode[FATAL]", t.method.c_str());
  free_read_tree(T);
  free_double(d, -1);
  // one line of Newick text, as the tree lists hold it
  char *text = file2string(tree_file());
  std::string s;
  for (const char *c = text ? text : ""; *c; c++)
    if (*c != '\n' && *c != '\r') s += *c;
  vfree(text);
  return s;
}

// trunc(10 x) capped at 9, as a digit character.
char digit_char(double x) { return (char)('0' + std::min((int)(10 * x), 9)); }

// One evaluation: the rows that take part (W, a copy of A without the rows
// lacking contact data in the contact modes), their contact sequences and
// residue positions, the usable columns and the settings.
struct Contact_run {
  Contact_mode cm = POTENTIAL;
  Constraint_list *CL = nullptr;
  Alignment *W = nullptr;
  int n = 0, L = 0;
  std::vector<int> orig;  // row of A of each row of W
  std::vector<int> seq;   // contact sequence of each row of W, -1: none
  std::vector<Row_positions> pos;
  int **M = nullptr;      // the contact potential, with its row maxima
  std::vector<int> mx;
  std::vector<int> usable;
  std::vector<char> is_usable;
  float threshold = 0;
  int min_sep = 0;
};

// The rows of A that take part, and their contact sequences.
void choose_rows(Contact_run &run, Alignment *A) {
  std::vector<int> seq_of_row((size_t)A->nseq);
  bool any = false, all = true;
  for (int i = 0; i < A->nseq; i++) {
    seq_of_row[(size_t)i] = row2contact_seq(A->name[i], run.CL);
    any = any || seq_of_row[(size_t)i] >= 0;
    all = all && seq_of_row[(size_t)i] >= 0;
  }
  if (!any) printf_exit(EXIT_FAILURE, stderr, "\nERROR: No contact information could be gathered for any sequence  [FATAL]");

  // Rows without contact data take no part in the contact modes: they are
  // left out of a copy, the caller's rows stay as they are.
  run.W = A;
  for (int i = 0; i < A->nseq; i++)
    if (run.cm == POTENTIAL || seq_of_row[(size_t)i] >= 0) run.orig.push_back(i);
  if (!all && run.cm != POTENTIAL) {
    run.W = copy_aln(A, nullptr);
    shrink_aln(run.W, (int)run.orig.size(), run.orig.data());
    run.W->len_aln = A->len_aln;
  }
  run.n = run.W->nseq;
  run.L = run.W->len_aln;
  for (int i = 0; i < run.n; i++) run.seq.push_back(seq_of_row[(size_t)run.orig[(size_t)i]]);
}

// Every row's residue positions; a row must hold its contact sequence.
void place_residues(Contact_run &run) {
  for (int i = 0; i < run.n; i++) {
    run.pos.push_back(row_positions(run.W->seq_al[i], run.L));
    if (run.seq[(size_t)i] >= 0 && (int)run.pos.back().col_of_res.size() - 1 != run.CL->S->len[run.seq[(size_t)i]])
      printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s differs in MSA/contact-lib[FATAL]", run.W->name[i]);
  }
}

// The columns with at most the tree settings' share of gaps.
void find_usable_columns(Contact_run &run, const Tree_settings &ts) {
  run.is_usable.assign((size_t)run.L, 0);
  for (int c = 0; c < run.L; c++) {
    int gaps = 0;
    for (int i = 0; i < run.n; i++) gaps += is_gap(run.W->seq_al[i][c]) ? 1 : 0;
    if (run.n > 0 && (double)gaps / run.n <= ts.gap) run.usable.push_back(c), run.is_usable[(size_t)c] = 1;
  }
  if (run.usable.empty())
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: No column with less than %.2f %% gaps[FATAL]", ts.gap * 100);
}

// The columns of every replicate: one usable column each, or all of them
// first and then samples drawn with replacement.
std::vector<std::vector<int>> replicate_columns(const Tree_settings &ts, const std::vector<int> &usable) {
  const int n_rep = ts.columns ? (int)usable.size() : std::max(ts.replicates, 1);
  std::vector<std::vector<int>> lists((size_t)n_rep);
  for (int r = 0; r < n_rep; r++) {
    if (ts.columns) lists[(size_t)r] = {usable[(size_t)r]};
    else if (r == 0) lists[(size_t)r] = usable;
    else
      for (size_t k = 0; k < usable.size(); k++) lists[(size_t)r].push_back(usable[(size_t)(rand() % usable.size())]);
  }
  return lists;
}

// Weight and score of the contact (a, b) of row j, of value v, in row k
// (u: k's value of the same contact); the residues of k at a and b.
void contact_weight_score(const Contact_run &run, bool k_data, int v, int u, char ka, char kb, double &w,
                          double &s) {
  w = 1, s = 0;
  const bool k_gap = is_gap(ka) || is_gap(kb);
  if (run.cm == POTENTIAL && !k_data) {
    if (!k_gap) {
      const int x = tolower((unsigned char)ka), y = tolower((unsigned char)kb);
      const double den = run.mx[(size_t)x] + run.mx[(size_t)y];
      s = den > 0 ? 2.0 * run.M[x][y] / den : 0;
    }
  } else if (k_gap) {
    s = 0;
  } else if (run.cm == DISTANCES) {
    if (u != 0) {
      const double q = std::min((double)v / u, (double)u / v);
      w = v, s = v * q * q * q;
    }
  } else {
    s = u > 0 ? 1 : 0;
  }
}

// Every contact of every row with data, starting in a column of the list,
// scored against every other row.
void score_contacts(const Contact_run &run, const std::vector<int> &list, Sums &sum, Contact_table &ref,
                    Contact_table &cmp) {
  const int n = run.n, L = run.L;
  for (int j = 0; j < n; j++) {
    if (run.seq[(size_t)j] < 0) continue;
    fill_contacts(ref, run.CL, run.seq[(size_t)j], run.pos[(size_t)j]);
    const char *rj = run.W->seq_al[j];
    for (int k = 0; k < n; k++) {
      if (k == j) continue;
      const bool k_data = run.seq[(size_t)k] >= 0;
      if (!k_data && run.cm != POTENTIAL) continue;
      if (k_data) fill_contacts(cmp, run.CL, run.seq[(size_t)k], run.pos[(size_t)k]);
      const char *rk = run.W->seq_al[k];
      for (int a : list) {
        if (is_gap(rj[a])) continue;
        for (int b = 0; b < L; b++) {
          if (is_gap(rj[b]) || !run.is_usable[(size_t)b]) continue;
          const int v = ref.at(a, b), u = k_data ? cmp.at(a, b) : 0;
          if (v == 0) continue;
          const std::vector<int> &res = run.pos[(size_t)j].res_of_col;
          if (abs(res[(size_t)a] - res[(size_t)b]) < run.min_sep) continue;
          if (run.cm == DISTANCES && v > 100 * run.threshold) continue;
          double w, s;
          contact_weight_score(run, k_data, v, u, rk[a], rk[b], w, s);
          sum.add(j, k, a, w, s);
        }
      }
      cmp.clear();
    }
    ref.clear();
  }
}

// The distances of the rows from the pair sums (both rows' contacts count
// for a pair, so the table is symmetric) and their tree, in tree list slot.
void add_replicate_tree(const Contact_run &run, const Tree_settings &ts, const Sums &sum, Alignment *TL, int slot,
                        int n_cols, std::vector<double> &dist) {
  const int n = run.n;
  std::fill(dist.begin(), dist.end(), 0);
  for (int j = 0; j < n; j++)
    for (int k = 0; k < n; k++) {
      const size_t jk = (size_t)j * n + k, kj = (size_t)k * n + j;
      const double w = sum.pair_w[jk] + sum.pair_w[kj];
      if (w != 0) dist[jk] = (1 - (sum.pair_s[jk] + sum.pair_s[kj]) / w) * 100;
    }
  const std::string text = build_tree(ts, dist, run.W->name, n);
  ensure_tree_room(TL, slot + 1, n_cols + 1, (int)text.size() + 1);
  snprintf(TL->seq_al[slot], (size_t)TL->declared_len, "%s", text.c_str());
  snprintf(TL->name[slot], 101, "%d", slot + 1);
  TL->len[slot] = (int)text.size();
  TL->len_aln = std::max(TL->len_aln, (int)text.size());
  TL->nseq++;
}

// The score alignment: a digit per scored residue, the rows' scores (also
// in A), the column digits in its last row and the total per mille.
void fill_score_aln(const Contact_run &run, const Sums &sum, Alignment *E, Alignment *A) {
  const int n = run.n, L = run.L;
  for (int i = 0; i < n; i++) {
    for (int c = 0; c < L; c++) {
      if (is_gap(run.W->seq_al[i][c])) continue;
      const double w = sum.cell_w[(size_t)i * L + c];
      E->seq_al[i][c] = w > 0 ? digit_char(sum.cell_s[(size_t)i * L + c] / w) : (char)127;
    }
    const int score = sum.row_w[(size_t)i] == 0 ? 0 : (int)(100 * sum.row_s[(size_t)i] / sum.row_w[(size_t)i]);
    E->score_seq[i] = score;
    A->score_seq[run.orig[(size_t)i]] = score;
  }
  for (int c = 0; c < L; c++)
    E->seq_al[n][c] = sum.col_w[(size_t)c] == 0 ? '0' : digit_char(sum.col_s[(size_t)c] / sum.col_w[(size_t)c]);
  E->seq_al[n][L] = '\0';
  const int total = sum.tot_w == 0 ? 0 : (int)(1000 * sum.tot_s / sum.tot_w);
  E->score_aln = E->score = A->score_aln = A->score = total;
}

}  // namespace

Alignment *struc_evaluate4zorvak(Alignment *A, Constraint_list *CL, const char *mode, float threshold, int min_sep,
                                 const char *matrix)
{
  if (!A) return A;
  Contact_run run;
  run.cm = read_mode(mode);
  run.CL = CL;
  run.threshold = threshold;
  run.min_sep = min_sep;
  choose_rows(run, A);
  if (run.cm == POTENTIAL) {
    run.M = potential_matrix(matrix, CL);
    run.mx = matrix_row_max(run.M);
  }
  place_residues(run);
  vsrand(0);

  const Tree_settings ts = read_tree_settings();
  find_usable_columns(run, ts);
  const bool trees = ts.columns || ts.replicates >= 1;
  const std::vector<std::vector<int>> lists = replicate_columns(ts, run.usable);
  const int n_rep = (int)lists.size(), n = run.n;

  if (!A->tree_list) {
    A->tree_list = declare_aln2(n_rep, 1);
    A->tree_list->nseq = 0;
  }
  Alignment *TL = A->tree_list;
  Alignment *E = declare_score_aln(run.W);
  Sums sum(n, run.L);
  Contact_table ref(run.L), cmp(run.L);
  std::vector<double> dist((size_t)n * n, 0);
  for (int r = 0; r < n_rep; r++) {
    const std::vector<int> &list = lists[(size_t)r];
    const int slot = TL->nseq;
    ensure_tree_room(TL, slot + 1, (int)list.size() + 1, 1);
    for (size_t k = 0; k < list.size(); k++) TL->tree_columns[slot][k] = list[k];
    TL->tree_columns[slot][list.size()] = -1;
    score_contacts(run, list, sum, ref, cmp);
    if (!trees) continue;
    output_completion(stderr, r + 1, n_rep, 1, "Distance Tree Replicates");
    add_replicate_tree(run, ts, sum, TL, slot, (int)list.size(), dist);
    if (r + 1 < n_rep) sum.clear();
  }
  if (trees) {
    fprintf(stderr, "\n");
    free_double(E->tree_dist_mat, -1);
    E->tree_dist_mat = declare_double(std::max(n, 1), std::max(n, 1));
    for (int j = 0; j < n; j++)
      for (int k = 0; k < n; k++) E->tree_dist_mat[j][k] = dist[(size_t)j * n + k];
  }
  fill_score_aln(run, sum, E, A);

  if (run.M) free_int(run.M, -1);
  if (run.W != A) free_aln(run.W);
  return E;
}

Alignment *treealn_evaluate4zorvak(Alignment *A, Sequence *group)
{
  if (!A) return nullptr;
  if (!group) printf_exit(EXIT_FAILURE, stderr, "ERROR: treealn_evaluate requires a group");
  if (!A->tree_list) printf_exit(EXIT_FAILURE, stderr, "ERROR: treealn_evaluate requires pre-computed trees");
  Alignment *T = A->tree_list;
  const int L = A->len_aln;
  std::vector<double> sum((size_t)std::max(L, 1), 0);
  std::vector<int> count((size_t)std::max(L, 1), 0);
  const long listed = T->tree_columns ? read_array_size(T->tree_columns, sizeof(int *)) : 0;
  for (int t = 0; t < T->nseq; t++) {
    const float g = group2tree_score(group, T->seq_al[t]);
    char comment[1000];
    snprintf(comment, sizeof comment, "GSCORE: %.2f", g);
    set_text_row(T->seq_comment, t, comment);
    if (g < 0) continue;
    T->score_seq[t] = (int)(100 * g);
    for (int k = 0; t < listed && T->tree_columns[t][k] != -1; k++) {
      const int c = T->tree_columns[t][k];
      if (c >= 0 && c < L) sum[(size_t)c] += g, count[(size_t)c]++;
    }
  }
  std::vector<double> value((size_t)std::max(L, 1), -1);
  bool scored = false;
  double hi = 0, lo = 0;
  for (int c = 0; c < L; c++) {
    if (!count[(size_t)c]) continue;
    const double v = value[(size_t)c] = sum[(size_t)c] / count[(size_t)c];
    if (v < 0) continue;
    hi = scored ? std::max(hi, v) : v;
    lo = scored ? std::min(lo, v) : v;
    scored = true;
  }
  // no tree scored the group: every column stays unscored
  if (scored) {
    for (int c = 0; c < L; c++) value[(size_t)c] = hi == lo ? hi : (value[(size_t)c] - lo) / (hi - lo);
  }
  Alignment *E = declare_score_aln(A);
  double top = -1;
  for (int c = 0; c < L; c++) top = std::max(top, value[(size_t)c]);
  auto cell = [&](int c, char none) {
    const double v = value[(size_t)c];
    return v < 0 ? none : (char)('0' + std::min((int)(10.0f * (float)v), 9));
  };
  for (int i = 0; i < A->nseq; i++) {
    for (int c = 0; c < L; c++) E->seq_al[i][c] = cell(c, (char)127);
    E->score_seq[i] = A->score_seq[i] = top < 0 ? 0 : (int)(100 * top);
  }
  for (int c = 0; c < L; c++) E->seq_al[A->nseq][c] = cell(c, '0');
  E->seq_al[A->nseq][L] = '\0';
  E->score_aln = E->score = A->score_aln = A->score = scored ? (int)(1000 * hi) : 0;
  return E;
}

Alignment *evaluate_tree_group(Alignment *A, Sequence *group)
{
  if (!A) return A;
  Alignment *L = A;
  while (L->tree_list) L = L->tree_list;
  for (int i = 0; i < L->nseq; i++) {
    const float g = group2tree_score(group, L->seq_al[i]);
    char comment[1000];
    snprintf(comment, sizeof comment, "GSCORE: %.2f", g);
    set_text_row(L->seq_comment, i, comment);
    L->score_seq[i] = (int)(100 * g);
  }
  return L;
}

namespace {
Alignment *rna_evaluation(Alignment *A, Constraint_list *CL)
{
  return struc_evaluate4zorvak(A, CL, "vemlor", 0.0f, 3, nullptr);
}
}  // namespace

void connect_contact_evaluation(void) { connect_structure_evaluation(rna_evaluation); }
