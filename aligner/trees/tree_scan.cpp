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
  Alignment *B = copy_aln(A, nullptr);
  if ((int)cols.size() + 1 > B->declared_len) B = realloc_aln(B, (int)cols.size() + 1);
  for (int i = 0; i < A->nseq; i++) {
    std::string row;
    for (int c : cols) row += A->seq_al[i][c];
    memcpy(B->seq_al[i], row.c_str(), row.size() + 1);
    B->len[i] = (int)row.size();
  }
  B->len_aln = (int)cols.size();
  return B;
}

void range(std::vector<int> &cols, int first, int last) {
  for (int c = first; c <= last; c++) cols.push_back(c - 1);
}

treesim *compare_columns(Alignment *A, const std::vector<int> &cols, const char *tree_param, tnode *ref) {
  Alignment *B = columns2aln(A, cols);
  tnode *T = compute_std_tree_2(B, nullptr, tree_param);
  free_aln(B);
  if (!T) printf_exit(1, stderr, "\nERROR: tree_scan: no tree for the parameters %s [FATAL:%s]\n", tree_param, PROGRAM);
  treesim *s = tree_cmp(T, ref);
  free_tree(T);
  return s;
}

float sim_of(treesim *s) {
  const float v = s ? s->n_found : 0;
  vfree(s);
  return v;
}

int digits(int v) {
  int d = 1;
  while (v >= 10) {
    v /= 10;
    d++;
  }
  return d;
}

std::string base_name(Alignment *A) {
  std::string b = A->file && A->file[0] ? A->file[0] : "";
  const size_t dot = b.rfind('.');
  if (dot != std::string::npos) b.resize(dot);
  if (b.size() > 199) b.resize(199);
  return b;
}

void append_tree(const std::string &file, tnode *T, const char *format) {
  FILE *fp = fopen(file.c_str(), "a");
  if (!fp) printf_exit(1, stderr, "\nERROR: cannot write %s [FATAL:%s]\n", file.c_str(), PROGRAM);
  print_tree(T, format, fp);
  if (fclose(fp) != 0) printf_exit(1, stderr, "\nERROR: cannot write %s [FATAL:%s]\n", file.c_str(), PROGRAM);
}

std::vector<int> read_positions(const char *file, int L) {
  std::vector<int> pos;
  char *text = file2string(file);
  if (!text) printf_exit(1, stderr, "\nERROR: tree_scan: cannot read the position file %s [FATAL:%s]\n", file, PROGRAM);
  for (char *p = text; *p;) {
    char *end;
    const long v = strtol(p, &end, 10);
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

treesim *tree_scan_pos(Alignment *A, int first, int last, const char *tree_param, tnode *ref) {
  if (first < 1 || last > A->len_aln || first > last) return nullptr;
  std::vector<int> cols;
  range(cols, first, last);
  return compare_columns(A, cols, tree_param, ref);
}

treesim *tree_scan_pair_pos(Alignment *A, int first1, int last1, int first2, int last2, const char *tree_param,
                            tnode *ref) {
  std::vector<int> cols;
  range(cols, first1, last1);
  range(cols, first2, last2);
  return compare_columns(A, cols, tree_param, ref);
}

treesim *tree_scan_multiple_pos(const int *pos, int **ext, int n, Alignment *A, const char *tree_param, tnode *ref) {
  std::vector<char> mark((size_t)A->len_aln, 0);
  for (int k = 0; k < n; k++)
    for (int c = pos[k] - ext[k][0] - 1; c <= pos[k] + ext[k][1] - 1; c++) {
      if (c < 0 || c >= A->len_aln || mark[(size_t)c]) return nullptr;
      mark[(size_t)c] = 1;
    }
  std::vector<int> cols;
  for (int c = 0; c < A->len_aln; c++)
    if (mark[(size_t)c]) cols.push_back(c);
  return compare_columns(A, cols, tree_param, ref);
}

treesim *tree_scan_pos_woble(Alignment *A, int p, int w, const char *tree_param, tnode *ref, int *right, int *left) {
  treesim *best = nullptr;
  *right = *left = 0;
  for (int i = 0; i < w; i++)
    for (int j = 0; j < w; j++) {
      treesim *s = tree_scan_pos(A, p - i, p + j, tree_param, ref);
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

void tree_scan(Alignment *A, tnode *ref, const char *scan_param, const char *tree_param) {
  const char *sp = scan_param ? scan_param : "";
  if (strstr(sp, "help")) {
    fprintf(stdout, "\n+tree_scan| _W_     : Window size for the tree computation|STD size in norscan mode");
    fprintf(stdout,
            "\n+tree_scan| _MODE_  : Mode for the number of windows (single, double, list, scan, pairscan, norscan, "
            "hit, norhit)");
    fprintf(stdout, "\n+tree_scan| _MINW_  : Minimum Window size when using the scan mode (4)");
    fprintf(stdout,
            "\n+tree_scan| _OUTTREE_ : specify the format of outputing tree in every position (default: not ouput)");
    myexit(0);
  }
  const char *tp = tree_param ? tree_param : "";
  int W = 5, MINW = 1;
  char mode[ZV_SCAN_WORD_MAX + 1], posfile[ZV_SCAN_WORD_MAX + 1], outtree[ZV_SCAN_WORD_MAX + 1] = "";
  strget_param(sp, "_W_", "5", "%d", &W);
  strget_param(sp, "_MODE_", "single", "%s", mode);
  strget_param(sp, "_MINW_", "1", "%d", &MINW);
  strget_param(sp, "_POSFILE_", "NO", "%s", posfile);
  if (strstr(sp, "_OUTTREE_")) strget_param(sp, "_OUTTREE_", "", "%s", outtree);
  const std::string m = mode;
  const int L = A->len_aln;
  std::vector<int> pos;
  if (strcmp(posfile, "NO"))
    pos = read_positions(posfile, L);
  else
    for (int p = 1; p <= L; p++) pos.push_back(p);
  const int np = (int)pos.size(), w = digits(L);
  const std::string base = base_name(A);
  const bool with_trees = strlen(outtree) >= 2;
  const std::string trees_txt = base + ".trees_txt";
  if (with_trees) remove(trees_txt.c_str());
  std::vector<float> score((size_t)np, 0);
  std::vector<tnode *> kept((size_t)np, nullptr);

  if (m == "woble") {
    for (int k = 0; k < np; k++) {
      int right, left;
      treesim *s = tree_scan_pos_woble(A, pos[(size_t)k], W, tp, ref, &right, &left);
      fprintf(stdout, "P: %*d I: %*d %*d SIM: %6.2f\n", w, pos[(size_t)k], w, right, w, left, sim_of(s));
    }
  } else if (m == "single") {
    for (int k = 0; k < np; k++) {
      const int p = pos[(size_t)k];
      fprintf(stdout, "P: %*d I: %*d %*d SIM: %6.2f L: %2d\n", w, p, w, p, w, p, sim_of(tree_scan_pos(A, p, p, tp, ref)),
              2 * W + 1);
    }
  } else if (m == "scan" || m == "hit") {
    FILE *csv = vfopen((base + ".score_csv").c_str(), "w");
    fprintf(csv, "Position,Win_Beg,Win_End,Similarity,Win_Len\n");
    for (int k = 0; k < np; k++) {
      const int p = pos[(size_t)k];
      int first = p, last = p, h_best = 0;
      float best = -1;
      for (int h = MINW; h <= W; h++) {
        if (p - h < 1 || p + h > L) continue;
        const float v = sim_of(tree_scan_pos(A, p - h, p + h, tp, ref));
        if (v >= best) {
          best = v;
          first = p - h;
          last = p + h;
          h_best = h;
        }
      }
      if (best < 0) best = 0;
      fprintf(csv, "%*d,%*d,%*d,%6.2f,%2d\n", w, p, w, first, w, last, best, 2 * h_best + 1);
      score[(size_t)k] = best;
      if (with_trees || m == "hit") {
        tnode *T = aln2std_tree(A, first, last, mode);
        if (with_trees) append_tree(trees_txt, T, outtree);
        if (m == "hit")
          kept[(size_t)k] = T;
        else
          free_tree(T);
      }
    }
    vfclose(csv);
  } else if (m == "norscan" || m == "norhit") {
    FILE *csv = vfopen((base + ".score_csv").c_str(), "w");
    fprintf(csv, "Position,Similarity,STD_Len\n");
    Alignment *B = extract_aln(A, 1, np + 1);
    for (int k = 0; k < np; k++) {
      const int p = pos[(size_t)k];
      float best = -1;
      int k_best = MINW;
      for (int s = MINW; s <= W; s++) {
        char param[200];
        snprintf(param, sizeof param, "+aln2tree _COMPARE_nordisaln__STD_%d__CENTER_%d_", s, p);
        tnode *T = compute_std_tree_2(B, nullptr, param);
        const float v = sim_of(tree_cmp(T, ref));
        free_tree(T);
        if (v >= best) {
          best = v;
          k_best = s;
        }
      }
      if (best < 0) best = 0;
      fprintf(csv, "%*d,%6.2f,%d\n", w, p, best, k_best);
      score[(size_t)k] = best;
      if (with_trees) {
        tnode *T = aln2std_tree(A, k_best, p, mode);
        append_tree(trees_txt, T, outtree);
        free_tree(T);
      }
      if (m == "norhit") kept[(size_t)k] = aln2std_tree(A, k_best, p, "norhit");
    }
    free_aln(B);
    vfclose(csv);
  } else if (m == "pairscan") {
    for (int k1 = 0; k1 < np; k1++) {
      const int p1 = pos[(size_t)k1];
      float best = -1;
      for (int k2 = 0; k2 < np; k2++) {
        const int p2 = pos[(size_t)k2];
        bool found = false;
        int b1 = 0, e1 = 0, b2 = 0, e2 = 0, wb = 0;
        for (int w2 = MINW; w2 <= W; w2++)
          for (int w1 = MINW; w1 <= W; w1++) {
            const int s1 = p1 - w1, t1 = p1 + w1, s2 = p2 - w2, t2 = p2 + w2;
            if (s1 < 1 || t1 > L || s2 < 1 || t2 > L) continue;
            if ((s2 >= s1 && s2 <= t1) || (t2 >= s1 && t2 <= t1)) continue;
            const float v = sim_of(tree_scan_pair_pos(A, s1, t1, s2, t2, tp, ref));
            if (v >= best) {
              best = v;
              found = true;
              b1 = s1, e1 = t1, b2 = s2, e2 = t2, wb = w1;
            }
          }
        if (found)
          fprintf(stdout, "P1: %*d  I1: %*d %*d P2: %*d I2: %*d %*d SIM: %6.2f L: %2d\n", w, p1, w, b1, w, e1, w, p2,
                  w, b2, w, e2, best, 2 * wb + 1);
      }
    }
  } else if (m == "multiplescan") {
    const int span = W - MINW + 1;
    // every pair of extensions of every position: span^(2 np) trees
    const double LIMIT = 1e6;
    double trees = 1;
    for (int k = 0; k < 2 * np && span > 0 && trees <= LIMIT; k++) trees *= span;
    if (span > 0 && np > 0 && trees > LIMIT)
      printf_exit(1, stderr,
                  "\nERROR: tree_scan multiplescan over %d positions with %d window sizes each side would compare "
                  "%d^%d trees, more than its limit of %.0f: scan fewer positions or fewer window sizes [FATAL:%s]\n",
                  np, span, span, 2 * np, LIMIT, PROGRAM);
    if (span > 0 && np > 0) {
      int **ext = declare_int(np, 2);
      std::vector<int> digit((size_t)(2 * np), 0);
      float best = -1;
      for (bool more = true; more;) {
        for (int k = 0; k < np; k++) {
          ext[k][0] = MINW + digit[(size_t)(2 * k)];
          ext[k][1] = MINW + digit[(size_t)(2 * k + 1)];
        }
        treesim *s = tree_scan_multiple_pos(pos.data(), ext, np, A, tp, ref);
        if (s) {
          const float v = sim_of(s);
          if (v > best) {
            best = v;
            fprintf(stdout, "\n");
            for (int k = 0; k < np; k++) fprintf(stdout, "[%3d %3d %3d]", pos[(size_t)k], ext[k][0], ext[k][1]);
            fprintf(stdout, " SCORE: %.2f", v);
          }
        }
        more = false;
        for (size_t d = 0; d < digit.size() && !more; d++) {
          if (++digit[d] < span) more = true;
          else digit[d] = 0;
        }
      }
      free_int(ext, -1);
    }
  }

  if (m == "hit" || m == "norhit") {
    fprintf(stdout, "[STRAT] Calculate the hit matrix of the tree scan\n");
    fprintf(stdout, "Process positions\n");
    // the triangle the hit matrix writers read: hits[a][k] pairs a with a + k
    float **hits = declare_float(np > 0 ? np : 1, np > 0 ? np : 1);
    for (int a = 0; a < np; a++) {
      fprintf(stdout, "%d, ", a);
      for (int b = a; b < np; b++) hits[a][b - a] = sim_of(tree_cmp(kept[(size_t)a], kept[(size_t)b]));
    }
    output_hit_matrix((base + ".hit_matrix").c_str(), hits, np);
    fprintf(stdout, "\n");
    fprintf(stdout, "[END]Calculate the hit matrix of the tree scan\n");
    output_hit_color_html(A, hits, np, (base + ".hit_html").c_str());
    free_float(hits, -1);
  }
  for (tnode *T : kept) free_tree(T);

  // colour page: the scores scaled to 0..9, column k taking position k's
  float high = FLT_MIN, low = FLT_MAX;
  for (float v : score) {
    if (v > high) high = v;
    if (v < low) low = v;
  }
  Alignment *C = copy_aln(A, nullptr);
  for (int i = 0; i < C->nseq; i++) {
    if (A->S && name_is_in_list(C->name[i], A->S->name, A->S->nseq, 100) < 0) continue;
    for (int c = 0; c < C->len_aln && c < np; c++) {
      if (C->seq_al[i][c] == '-') continue;
      const float scaled = high > low ? (score[(size_t)c] - low) * 9 / (high - low) : 0;
      C->seq_al[i][c] = (char)('0' + (int)scaled);
    }
  }
  output_color_html(A, C, (base + ".ts_html").c_str());
  free_aln(C);
  myexit(0);
  exit(0);
}
