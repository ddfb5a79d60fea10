// Tree scanning along an alignment.
#include "trees/tree_scan.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "formats/color_outputs.h"
#include "trees/newick_trees.h"
#include "trees/tree_builders.h"
#include "trees/tree_compare.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// A copy of A holding the listed columns (0-based, in list order).
Alignment *columns2aln(Alignment *A, const std::vector<int> &cols) {
  // Work on a copy so that A keeps all its columns for the next window. Every index in cols must
  // lie inside A's rows, as nothing is checked here.
  Alignment *B = copy_aln(A, nullptr);
  // One more than the column count leaves room for the terminating null of each row. A list longer
  // than the alignment, possible when columns repeat, would not fit otherwise.
  if ((int)cols.size() + 1 > B->declared_len) B = realloc_aln(B, (int)cols.size() + 1);
  for (int i = 0; i < A->nseq; i++) {
    std::string row;
    for (int c : cols) row += A->seq_al[i][c];
    // The extra byte copies the string's null, which ends the shortened row inside the longer old
    // buffer.
    memcpy(B->seq_al[i], row.c_str(), row.size() + 1);
    B->len[i] = (int)row.size();
  }
  B->len_aln = (int)cols.size();
  return B;
}

// Turns a 1-based inclusive window into 0-based column indices appended to cols: 3 to 5 adds 2, 3,
// 4. It adds nothing when first is greater than last.
void range(std::vector<int> &cols, int first, int last) {
  for (int c = first; c <= last; c++) cols.push_back(c - 1);
}

// Shared last step of the tree_scan_* functions: builds a tree from the chosen columns and
// compares it with ref. The temporary alignment and tree are freed here, ref stays with the
// caller, and the result is the caller's to vfree (sim_of does it). A null tree ends the run.
treesim *compare_columns(Alignment *A, const std::vector<int> &cols, const char *tree_param, tnode *ref) {
  Alignment *B = columns2aln(A, cols);
  tnode *T = compute_std_tree_2(B, nullptr, tree_param);
  free_aln(B);
  if (!T) printf_exit(1, stderr, "\nERROR: tree_scan: no tree for the parameters %s [FATAL:%s]\n", tree_param, PROGRAM);
  treesim *s = tree_cmp(T, ref);
  free_tree(T);
  return s;
}

// Takes the score out of a comparison and frees it, so s must not be used afterwards. A null
// comparison, which tree_scan_pos returns for a window that does not fit, counts as 0.
float sim_of(treesim *s) {
  const float v = s ? s->n_found : 0;
  vfree(s);
  return v;
}

// Decimal width of a column number, used to align the printed positions: 9 gives 1, 250 gives 3.
int digits(int v) {
  int d = 1;
  while (v >= 10) {
    v /= 10;
    d++;
  }
  return d;
}

// Stem of the output names: the alignment's file name cut at its last dot, so "a.b.aln" gives
// "a.b", and then to at most 199 characters. A null or empty name gives an empty stem.
std::string base_name(Alignment *A) {
  std::string b = A->file && A->file[0] ? A->file[0] : "";
  const size_t dot = b.rfind('.');
  if (dot != std::string::npos) b.resize(dot);
  if (b.size() > 199) b.resize(199);
  return b;
}

// Opens in append mode so that the trees of successive positions pile up in one file; start_scan
// has to empty that file first.
void append_tree(const std::string &file, tnode *T, const char *format) {
  FILE *fp = vfopen(file.c_str(), "a");
  print_tree(T, format, fp);
  vfclose(fp);
}

// Collects every integer of the file in file order, duplicates included, and steps over other
// characters one at a time. A minus sign belongs to its number: "3-7" reads as 3 and then -7,
// which ends the run as outside 1..L.
std::vector<int> read_positions(const char *file, int L) {
  std::vector<int> pos;
  char *text = file2string(file);
  if (!text) printf_exit(1, stderr, "\nERROR: tree_scan: cannot read the position file %s [FATAL:%s]\n", file, PROGRAM);
  for (char *p = text; *p;) {
    char *end;
    const long v = strtol(p, &end, 10);
    // strtol consumed nothing, so one character is skipped by hand; without this step the loop
    // would never move on.
    if (end == p) {
      p++;
      continue;
    }
    if (v < 1 || v > L)
      printf_exit(1, stderr, "\nERROR: tree_scan: position %ld of %s lies outside 1..%d [FATAL:%s]\n", v, file, L,
                  PROGRAM);
    pos.push_back((int)v);
    p = end;
  }
  vfree(text);
  return pos;
}

}  // namespace

// Compares one window of 1-based inclusive columns. Windows that leave the alignment or are
// reversed return null, so tree_scan_pos_woble can try extents without testing them first.
treesim *tree_scan_pos(Alignment *A, int first, int last, const char *tree_param, tnode *ref) {
  if (first < 1 || last > A->len_aln || first > last) return nullptr;
  std::vector<int> cols;
  range(cols, first, last);
  return compare_columns(A, cols, tree_param, ref);
}

// Joins the columns of two windows into one tree. Unlike tree_scan_pos it checks no bounds, so the
// caller must keep both windows inside the alignment; a column in both windows would be taken
// twice.
treesim *tree_scan_pair_pos(Alignment *A, int first1, int last1, int first2, int last2, const char *tree_param,
                            tnode *ref) {
  std::vector<int> cols;
  range(cols, first1, last1);
  range(cols, first2, last2);
  return compare_columns(A, cols, tree_param, ref);
}

// Window k runs from pos[k] - ext[k][0] to pos[k] + ext[k][1], 1-based. With position 10 and
// extents 2 and 3, c goes from 7 to 12, which is columns 8 to 13. Returns null when a window
// leaves the alignment or two windows share a column.
treesim *tree_scan_multiple_pos(const int *pos, int **ext, int n, Alignment *A, const char *tree_param, tnode *ref) {
  std::vector<char> mark((size_t)A->len_aln, 0);
  for (int k = 0; k < n; k++)
    for (int c = pos[k] - ext[k][0] - 1; c <= pos[k] + ext[k][1] - 1; c++) {
      if (c < 0 || c >= A->len_aln || mark[(size_t)c]) return nullptr;
      mark[(size_t)c] = 1;
    }
  std::vector<int> cols;
  // Reading the marks from left to right gives the columns in alignment order, whatever the order
  // of pos.
  for (int c = 0; c < A->len_aln; c++)
    if (mark[(size_t)c]) cols.push_back(c);
  return compare_columns(A, cols, tree_param, ref);
}

// Tries the w x w windows reaching 0 to w-1 columns to each side of p and returns the best
// comparison, which the caller frees. Null, with both extents 0, means that no window fitted.
treesim *tree_scan_pos_woble(Alignment *A, int p, int w, const char *tree_param, tnode *ref, int *right, int *left) {
  treesim *best = nullptr;
  *right = *left = 0;
  for (int i = 0; i < w; i++)
    for (int j = 0; j < w; j++) {
      treesim *s = tree_scan_pos(A, p - i, p + j, tree_param, ref);
      // The strict comparison keeps the first of equal scores, and the search starts from the
      // single column p. The comparison that loses is freed in either branch.
      if (s && (!best || s->n_found > best->n_found)) {
        vfree(best);
        best = s;
        *right = j;
        *left = i;
      } else {
        vfree(s);
      }
    }
  return best;
}

namespace {

// One scan: the settings read from the scan parameters, the positions and
// what the modes leave for the hit matrix and the colour page.
struct Tree_scan_run {
  // The alignment and the reference tree are borrowed; the scan frees neither.
  Alignment *A = nullptr;
  tnode *ref = nullptr;
  const char *tree_param = "";
  // In the centred scans these bound the half width h of a window p-h..p+h; in the normal scans
  // they bound the STD value.
  int W = 5, MINW = 1;
  char mode[ZV_SCAN_WORD_MAX + 1] = "", outtree[ZV_SCAN_WORD_MAX + 1] = "";
  int L = 0, np = 0, w = 1;  // alignment length, positions, width of a column number
  std::vector<int> pos;      // 1-based
  std::string base, trees_txt;
  bool with_trees = false;   // _OUTTREE_: the best tree of every position written
  // Sized by start_scan and left at 0 by the modes that record no score.
  std::vector<float> score;  // per position
  // Filled by "hit" and "norhit" only, null otherwise; tree_scan frees the trees once the matrix
  // is written.
  std::vector<tnode *> kept;  // per position, for the hit matrix
};

void print_scan_help() {
  fprintf(stdout, "\n+tree_scan| _W_     : Window size for the tree computation|STD size in norscan mode");
  fprintf(stdout,
          "\n+tree_scan| _MODE_  : Mode for the number of windows (single, double, list, scan, pairscan, norscan, "
          "hit, norhit)");
  fprintf(stdout, "\n+tree_scan| _MINW_  : Minimum Window size when using the scan mode (4)");
  fprintf(stdout,
          "\n+tree_scan| _OUTTREE_ : specify the format of outputing tree in every position (default: not ouput)");
}

// The scan's settings and positions; an old trees file is removed.
void start_scan(Tree_scan_run &r, const char *sp) {
  char posfile[ZV_SCAN_WORD_MAX + 1];
  strget_param(sp, "_W_", "5", "%d", &r.W);
  strget_param(sp, "_MODE_", "single", "%s", r.mode);
  strget_param(sp, "_MINW_", "1", "%d", &r.MINW);
  strget_param(sp, "_POSFILE_", "NO", "%s", posfile);
  // Read only when the word is present; otherwise outtree stays empty and no trees are written.
  if (strstr(sp, "_OUTTREE_")) strget_param(sp, "_OUTTREE_", "", "%s", r.outtree);
  r.L = r.A->len_aln;
  if (strcmp(posfile, "NO"))
    r.pos = read_positions(posfile, r.L);
  else
    for (int p = 1; p <= r.L; p++) r.pos.push_back(p);
  r.np = (int)r.pos.size();
  r.w = digits(r.L);
  r.base = base_name(r.A);
  // A format of fewer than two characters counts as no request for trees.
  r.with_trees = strlen(r.outtree) >= 2;
  r.trees_txt = r.base + ".trees_txt";
  if (r.with_trees) {
    refuse_output_over_run_input("+tree_scan", r.trees_txt.c_str());
    // the trees are appended to a new file, which replaces the earlier one
    // when the run ends well
    vfclose(vfopen(r.trees_txt.c_str(), "w"));
  }
  // Both vectors need one entry per position before a mode runs, since the modes assign by index.
  r.score.assign((size_t)r.np, 0);
  r.kept.assign((size_t)r.np, nullptr);
}

void scan_woble(Tree_scan_run &r) {
  const int w = r.w;
  for (int k = 0; k < r.np; k++) {
    int right, left;
    // The call stands in its own statement because it sets right and left, and the order in which
    // the arguments of one fprintf are evaluated is not fixed.
    treesim *s = tree_scan_pos_woble(r.A, r.pos[(size_t)k], r.W, r.tree_param, r.ref, &right, &left);
    fprintf(stdout, "P: %*d I: %*d %*d SIM: %6.2f\n", w, r.pos[(size_t)k], w, right, w, left, sim_of(s));
  }
}

void scan_single(Tree_scan_run &r) {
  const int w = r.w;
  for (int k = 0; k < r.np; k++) {
    const int p = r.pos[(size_t)k];
    fprintf(stdout, "P: %*d I: %*d %*d SIM: %6.2f L: %2d\n", w, p, w, p, w, p,
            sim_of(tree_scan_pos(r.A, p, p, r.tree_param, r.ref)), 2 * r.W + 1);
  }
}

// "scan" and "hit": the best centred window of every position.
void scan_windows(Tree_scan_run &r) {
  const std::string m = r.mode;
  const int w = r.w;
  FILE *csv = vfopen((r.base + ".score_csv").c_str(), "w");
  fprintf(csv, "Position,Win_Beg,Win_End,Similarity,Win_Len\n");
  for (int k = 0; k < r.np; k++) {
    const int p = r.pos[(size_t)k];
    int first = p, last = p, h_best = 0;
    float best = -1;
    // Half width h gives a window of 2h+1 columns, and those crossing an end are skipped: at p = 3
    // with W = 5 nothing beyond h = 2 is tried.
    for (int h = r.MINW; h <= r.W; h++) {
      if (p - h < 1 || p + h > r.L) continue;
      const float v = sim_of(tree_scan_pos(r.A, p - h, p + h, r.tree_param, r.ref));
      // Greater or equal lets the widest window win a tie, and the start at -1 lets the first
      // window that fits be taken even with score 0.
      if (v >= best) {
        best = v;
        first = p - h;
        last = p + h;
        h_best = h;
      }
    }
    // No window fitted: the position is reported with score 0 and the one-column window p..p set
    // above.
    if (best < 0) best = 0;
    fprintf(csv, "%*d,%*d,%*d,%6.2f,%2d\n", w, p, w, first, w, last, best, 2 * h_best + 1);
    r.score[(size_t)k] = best;
    if (r.with_trees || m == "hit") {
      // The trees behind the scores were freed in compare_columns, so the winning window's tree is
      // built again. In "hit" mode it passes to r.kept; otherwise it is freed here.
      tnode *T = aln2std_tree(r.A, first, last, r.mode);
      if (r.with_trees) append_tree(r.trees_txt, T, r.outtree);
      if (m == "hit")
        r.kept[(size_t)k] = T;
      else
        free_tree(T);
    }
  }
  vfclose(csv);
}

// "norscan" and "norhit": the best normal width of a weighted comparison
// centred on every position.
void scan_normal_windows(Tree_scan_run &r) {
  FILE *csv = vfopen((r.base + ".score_csv").c_str(), "w");
  fprintf(csv, "Position,Similarity,STD_Len\n");
  Alignment *B = extract_aln(r.A, 1, r.np + 1);
  for (int k = 0; k < r.np; k++) {
    const int p = r.pos[(size_t)k];
    float best = -1;
    int k_best = r.MINW;
    for (int s = r.MINW; s <= r.W; s++) {
      char param[200];
      // The width and the centre travel in the parameter string: s = 3 at p = 12 gives
      // "_STD_3__CENTER_12_". Every tree is built from the same alignment B, with only these two
      // numbers changing.
      snprintf(param, sizeof param, "+aln2tree _COMPARE_nordisaln__STD_%d__CENTER_%d_", s, p);
      tnode *T = compute_std_tree_2(B, nullptr, param);
      const float v = sim_of(tree_cmp(T, r.ref));
      free_tree(T);
      // Equal scores go to the larger width, as in scan_windows.
      if (v >= best) {
        best = v;
        k_best = s;
      }
    }
    if (best < 0) best = 0;
    fprintf(csv, "%*d,%6.2f,%d\n", r.w, p, best, k_best);
    r.score[(size_t)k] = best;
    if (r.with_trees) {
      // Here the two numbers are the best width and the centre, not the first and last column that
      // scan_windows passes.
      tnode *T = aln2std_tree(r.A, k_best, p, r.mode);
      append_tree(r.trees_txt, T, r.outtree);
      free_tree(T);
    }
    // Built separately from the tree written above, which has already been freed; this one lives
    // on in r.kept for the hit matrix.
    if (!strcmp(r.mode, "norhit")) r.kept[(size_t)k] = aln2std_tree(r.A, k_best, p, "norhit");
  }
  free_aln(B);
  vfclose(csv);
}

// "pairscan": for every two positions, the best pair of windows that do
// not overlap; the best of one first position carries over its second ones.
void scan_pairs(Tree_scan_run &r) {
  const int w = r.w, L = r.L;
  for (int k1 = 0; k1 < r.np; k1++) {
    const int p1 = r.pos[(size_t)k1];
    float best = -1;
    for (int k2 = 0; k2 < r.np; k2++) {
      const int p2 = r.pos[(size_t)k2];
      bool found = false;
      int b1 = 0, e1 = 0, b2 = 0, e2 = 0, wb = 0;
      for (int w2 = r.MINW; w2 <= r.W; w2++)
        for (int w1 = r.MINW; w1 <= r.W; w1++) {
          const int s1 = p1 - w1, t1 = p1 + w1, s2 = p2 - w2, t2 = p2 + w2;
          // The bounds have to be tested here because tree_scan_pair_pos does not test them.
          if (s1 < 1 || t1 > L || s2 < 1 || t2 > L) continue;
          if ((s2 >= s1 && s2 <= t1) || (t2 >= s1 && t2 <= t1)) continue;
          const float v = sim_of(tree_scan_pair_pos(r.A, s1, t1, s2, t2, r.tree_param, r.ref));
          if (v >= best) {
            best = v;
            found = true;
            b1 = s1, e1 = t1, b2 = s2, e2 = t2, wb = w1;
          }
        }
      // Since best carries over from earlier second positions, a line appears only when this p2
      // equals or beats everything seen so far for p1.
      if (found)
        fprintf(stdout, "P1: %*d  I1: %*d %*d P2: %*d I2: %*d %*d SIM: %6.2f L: %2d\n", w, p1, w, b1, w, e1, w, p2,
                w, b2, w, e2, best, 2 * wb + 1);
    }
  }
}

// "multiplescan": every combination of two extents per position, each
// improvement printed.
void scan_extent_combinations(Tree_scan_run &r) {
  const int np = r.np, span = r.W - r.MINW + 1;
  // every pair of extensions of every position: span^(2 np) trees
  const double LIMIT = 1e6;
  double trees = 1;
  // Counts span^(2 np) and stops once past the limit, so the product cannot overflow. With 5
  // sizes, 3 positions need 5^6 = 15625 trees and pass, while 5 positions need 5^10 = 9765625 and
  // are refused.
  for (int k = 0; k < 2 * np && span > 0 && trees <= LIMIT; k++) trees *= span;
  if (span > 0 && np > 0 && trees > LIMIT)
    printf_exit(1, stderr,
                "\nERROR: tree_scan multiplescan over %d positions with %d window sizes each side would compare "
                "%d^%d trees, more than its limit of %.0f: scan fewer positions or fewer window sizes [FATAL:%s]\n",
                np, span, span, 2 * np, LIMIT, PROGRAM);
  if (span <= 0 || np <= 0) return;
  int **ext = declare_int(np, 2);
  // A counter in base span with two digits per position: digit 2k is the left extent of position k
  // and digit 2k+1 the right one, both counted from MINW.
  std::vector<int> digit((size_t)(2 * np), 0);
  float best = -1;
  for (bool more = true; more;) {
    for (int k = 0; k < np; k++) {
      ext[k][0] = r.MINW + digit[(size_t)(2 * k)];
      ext[k][1] = r.MINW + digit[(size_t)(2 * k + 1)];
    }
    treesim *s = tree_scan_multiple_pos(r.pos.data(), ext, np, r.A, r.tree_param, r.ref);
    // Null means that the windows of this combination overlap or leave the alignment; it is passed
    // over without a score.
    if (s) {
      const float v = sim_of(s);
      // Strict, so a combination that only equals the best is not printed.
      if (v > best) {
        best = v;
        fprintf(stdout, "\n");
        for (int k = 0; k < np; k++) fprintf(stdout, "[%3d %3d %3d]", r.pos[(size_t)k], ext[k][0], ext[k][1]);
        fprintf(stdout, " SCORE: %.2f", v);
      }
    }
    more = false;
    // Adds one to the counter, digit 0 fastest, a full digit returning to 0 and carrying to the
    // next. One position with span 2 gives 00, 10, 01, 11; when every digit wraps, more stays
    // false and the loop ends.
    for (size_t d = 0; d < digit.size() && !more; d++) {
      if (++digit[d] < span) more = true;
      else digit[d] = 0;
    }
  }
  free_int(ext, -1);
}

// "hit" and "norhit": the kept trees compared with each other.
void write_hit_matrix(Tree_scan_run &r) {
  const int np = r.np;
  fprintf(stdout, "[STRAT] Calculate the hit matrix of the tree scan\n");
  fprintf(stdout, "Process positions\n");
  // the triangle the hit matrix writers read: hits[a][k] pairs a with a + k
  float **hits = declare_float(np > 0 ? np : 1, np > 0 ? np : 1);
  for (int a = 0; a < np; a++) {
    fprintf(stdout, "%d, ", a);
    // Each pair is compared once, a tree with itself included, so np positions take np(np+1)/2
    // comparisons: 3 positions take 6.
    for (int b = a; b < np; b++) hits[a][b - a] = sim_of(tree_cmp(r.kept[(size_t)a], r.kept[(size_t)b]));
  }
  output_hit_matrix((r.base + ".hit_matrix").c_str(), hits, np);
  fprintf(stdout, "\n");
  fprintf(stdout, "[END]Calculate the hit matrix of the tree scan\n");
  output_hit_color_html(r.A, hits, np, (r.base + ".hit_html").c_str());
  free_float(hits, -1);
}

// The colour page: the scores scaled to 0..9, column k taking position k's.
void write_score_page(const Tree_scan_run &r) {
  Alignment *A = r.A;
  // The extremes start reversed so that the first score can replace them. If all scores are 0,
  // high keeps its tiny positive start, which still scales every column to 0.
  float high = FLT_MIN, low = FLT_MAX;
  for (float v : r.score) {
    if (v > high) high = v;
    if (v < low) low = v;
  }
  // The digits overwrite the residues of a copy, because output_color_html also needs A with its
  // own residues.
  Alignment *C = copy_aln(A, nullptr);
  for (int i = 0; i < C->nseq; i++) {
    // When A has a sequence set, rows whose name is not in it keep their residues instead of score
    // digits.
    if (A->S && name_is_in_list(C->name[i], A->S->name, A->S->nseq, 100) < 0) continue;
    for (int c = 0; c < C->len_aln && c < r.np; c++) {
      if (C->seq_al[i][c] == '-') continue;
      // With scores from 20 to 80, a score of 50 gives 30 * 9 / 60 = 4.5, written as '4'. Equal
      // scores would divide by zero, so they all become '0'.
      const float scaled = high > low ? (r.score[(size_t)c] - low) * 9 / (high - low) : 0;
      C->seq_al[i][c] = (char)('0' + (int)scaled);
    }
  }
  output_color_html(A, C, (r.base + ".ts_html").c_str());
  free_aln(C);
}

}  // namespace

// Runs one scan and ends the process with status 0, so callers must not expect it to return. Null
// parameter strings are read as empty, and "help" anywhere in the scan parameters prints the help
// instead of scanning.
void tree_scan(Alignment *A, tnode *ref, const char *scan_param, const char *tree_param) {
  const char *sp = scan_param ? scan_param : "";
  if (strstr(sp, "help")) {
    print_scan_help();
    myexit(0);
  }
  Tree_scan_run r;
  r.A = A;
  r.ref = ref;
  if (tree_param) r.tree_param = tree_param;
  start_scan(r, sp);
  const std::string m = r.mode;
  // A mode that matches none of these names runs no scan; the score page is still written, from
  // scores that are all 0.
  if (m == "woble") scan_woble(r);
  else if (m == "single") scan_single(r);
  else if (m == "scan" || m == "hit") scan_windows(r);
  else if (m == "norscan" || m == "norhit") scan_normal_windows(r);
  else if (m == "pairscan") scan_pairs(r);
  else if (m == "multiplescan") scan_extent_combinations(r);
  // Must come before the loop that frees r.kept, since the matrix compares those trees.
  if (m == "hit" || m == "norhit") write_hit_matrix(r);
  // Entries that no mode filled are null, which free_tree accepts.
  for (tnode *T : r.kept) free_tree(T);
  write_score_page(r);
  myexit(0);
  exit(0);
}
