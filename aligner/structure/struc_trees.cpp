/*
 * Builds one tree of the rows per alignment column and colours the alignment by how well each tree
 * agrees with their consensus. msa2struc_dist first removes rows without a template, then the
 * worst rows until enough columns have an alpha carbon in every row. For each column it sums the
 * distance differences that pair_res_suitable4trmsd admits, and trmsdmat2tree averages the sums,
 * builds the tree and clears both tables for the next column. Distance matrices are computed on
 * first need and stay on the traces; the position table has to match the current rows and columns.
 */
#include "structure/struc_trees.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/templates.h"
#include "structure/analysis_services.h"
#include "structure/ca_trace.h"
#include "structure/tree_consensus_tools.h"
#include "library/constraint_list.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

const char kNoColour = 127;

Ca_trace *row_trace(Alignment *A, Constraint_list *CL, int row) {
  // Traces are indexed by sequence, not by row, so the row goes through A->order first; a row that
  // maps to no sequence of CL->S has no trace.
  if (!CL || !CL->ca_trace || !CL->S || !A->order) return nullptr;
  const int s = A->order[row][0];
  return s >= 0 && s < CL->S->nseq ? CL->ca_trace[s] : nullptr;
}

Pdb_param *first_param(Constraint_list *CL) {
  for (int s = 0; CL && CL->ca_trace && CL->S && s < CL->S->nseq; s++)
    if (CL->ca_trace[s] && CL->ca_trace[s]->pdb_param) return CL->ca_trace[s]->pdb_param;
  return nullptr;
}

// The row has a residue at the column whose alpha-carbon exists.
bool has_ca(Alignment *A, Constraint_list *CL, int **pos, int row, int c) {
  Ca_trace *T = row_trace(A, CL, row);
  const int p = pos[row][c];
  return T && p > 0 && p <= T->len && T->ca[p - 1];
}

void no_structure_exit() {
  fprintf_error(stderr, "Two sequences at least must have a known structure");
  myexit(1);
}

std::string out_name(Fname *N, const char *suffix) { return std::string(N && N->name ? N->name : "default") + suffix; }

}  // namespace

int pair_res_suitable4trmsd(int row, int c1, int c2, Alignment *A, int **positions, Pdb_param *param,
                            Constraint_list *list) {
  Ca_trace *T = row_trace(A, list, row);
  if (!T) return 0;
  const char r1 = A->seq_al[row][c1], r2 = A->seq_al[row][c2];
  if (is_gap(r1) || is_gap(r2) || islower((unsigned char)r1) || islower((unsigned char)r2)) return 0;
  const int p1 = positions[row][c1], p2 = positions[row][c2];
  if (p1 <= 0 || p2 <= 0 || p1 > T->len || p2 > T->len) return 0;
  // Chain neighbours are left out: with n_excluded_nb = 6, residues 10 and 16 are rejected and 10
  // and 17 accepted. At 0 the test still rejects a residue paired with itself.
  if (abs(p1 - p2) <= (param ? param->n_excluded_nb : 0)) return 0;
  // Filled here on first need; a caller may read ca_dist of this row once the function has
  // returned 1.
  if (!T->ca_dist) T->ca_dist = trace2ca_distances(T, 0);
  return T->ca_dist[p1 - 1][p2 - 1] != UNDEFINED_DISTANCE;
}

tnode *trmsdmat2tree(float **sums, int **counts, Alignment *A) {
  const int n = A->nseq;
  bool complete = n >= 2;
  float top = 0;
  for (int a = 0; a < n && complete; a++)
    for (int b = a + 1; b < n && complete; b++) {
      // One pair of rows without a measured difference is enough to give up the tree, as its mean
      // would divide by 0.
      if (counts[a][b] == 0) {
        complete = false;
        break;
      }
      sums[a][b] = sums[b][a] = sums[a][b] / (float)counts[a][b];
      top = std::max(top, sums[a][b]);
    }
  tnode *T = nullptr;
  if (complete) {
    int **d = declare_int(n, n);
    // every mean 0: all rows equally close
    for (int a = 0; a < n; a++)
      for (int b = 0; b < n; b++) d[a][b] = a == b || top == 0 ? 0 : (int)(sums[a][b] / top * 100);
    T = compute_std_tree_2(A, d, "_TMODE_upgma");
    free_int(d, -1);
  }
  // Cleared even when the averaging stopped halfway, because the caller adds the next column into
  // the same tables.
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++) {
      sums[a][b] = 0;
      counts[a][b] = 0;
    }
  return T;
}

int msa2struc_dist(Alignment *A, Alignment *EA, Fname *N, int gapped, int min_ncol) {
  (void)EA;
  Constraint_list *CL = A->CL;
  // A negative min_ncol is a percentage of the columns, a positive one a number: -50 with 200
  // columns asks for 100, 4 asks for 4. The number is capped one below the width, so 3 columns
  // need 2.
  int minimum = min_ncol < 0 ? -min_ncol * A->len_aln / 100 : std::min(min_ncol, A->len_aln - 1);
  if (A->nseq == 0) no_structure_exit();
  // Runs from the last row down, so a removal does not shift the rows still to be visited.
  for (int i = A->nseq - 1; i >= 0; i--) {
    const int s = A->order[i][0];
    const char *file = A->S && s >= 0 && s < A->S->nseq ? seq2P_template_file(A->S, s) : nullptr;
    if (file && file[0]) continue;
    add_warning(stderr, "Sequence %s removed from the dataset [No Usable Structure]", A->name[i]);
    const std::string name = A->name[i];
    remove_seq_from_aln(A, name.c_str());
  }
  if (A->nseq < 2) no_structure_exit();
  for (int i = 0; i < A->nseq; i++)
    if (Ca_trace *T = row_trace(A, CL, i))
      if (!T->ca_dist) T->ca_dist = trace2ca_distances(T, 0);

  int **pos = nullptr;
  int usable = 0;
  while (true) {
    if (pos) free_int(pos, -1);
    // Rebuilt on each pass, since removing a row and then the columns left empty makes the old
    // numbering stale.
    pos = aln2pos_simple(A, A->nseq);
    std::vector<int> bad((size_t)A->nseq, 0);
    usable = 0;
    for (int c = 0; c < A->len_aln; c++) {
      bool all = true;
      for (int i = 0; i < A->nseq; i++)
        if (!has_ca(A, CL, pos, i, c)) {
          bad[(size_t)i]++;
          all = false;
        }
      usable += all;
    }
    if (usable >= minimum || A->nseq < 2) break;
    // The row lacking an alpha carbon in the most columns goes; on a tie, the first such row.
    const int worst = (int)(std::max_element(bad.begin(), bad.end()) - bad.begin());
    add_information(stderr, "Remove Sequence [%s] that contains %d un-suitable positions", A->name[worst],
                    bad[(size_t)worst]);
    const std::string name = A->name[worst];
    remove_seq_from_aln(A, name.c_str());
    ungap_aln(A);
  }
  if (A->nseq < 1) {
    free_int(pos, -1);
    fprintf_error(stderr, "No suitable pair of column supporting a tree");
    myexit(1);
  }
  fprintf(stderr, "\n---- Number of usable positions: %d [%.2f %%]\n", usable,
          A->len_aln ? (float)usable * 100 / (float)A->len_aln : 0.0f);

  Pdb_param *param = first_param(CL);
  const int n = A->nseq;
  float **sums = declare_float(std::max(n, 1), std::max(n, 1));
  int **counts = declare_int(std::max(n, 1), std::max(n, 1));
  std::vector<tnode *> column_tree((size_t)A->len_aln, nullptr), trees;
  const std::string list_file = out_name(N, ".struc_tree.list");
  FILE *fp = vfopen(list_file.c_str(), "w");
  for (int j = 0; j < A->len_aln; j++) {
    bool gap = false;
    for (int i = 0; i < n; i++) gap = gap || is_gap(A->seq_al[i][j]);
    if (!gapped && gap) continue;
    for (int l = 0; l < A->len_aln; l++)
      for (int a = 0; a < n; a++) {
        if (!pair_res_suitable4trmsd(a, j, l, A, pos, param, CL)) continue;
        const float da = row_trace(A, CL, a)->ca_dist[pos[a][j] - 1][pos[a][l] - 1];
        for (int b = a + 1; b < n; b++) {
          if (!pair_res_suitable4trmsd(b, j, l, A, pos, param, CL)) continue;
          const float db = row_trace(A, CL, b)->ca_dist[pos[b][j] - 1][pos[b][l] - 1];
          // Rows are compared by internal distances, so no superposition is needed: 8.0 in one
          // chain against 9.5 in the other adds 1.5.
          const float d = fabsf(da - db);
          sums[a][b] += d;
          sums[b][a] += d;
          counts[a][b]++;
          counts[b][a]++;
        }
      }
    tnode *T = trmsdmat2tree(sums, counts, A);
    // The column keeps its null entry in column_tree and is later drawn without a colour.
    if (!T) continue;
    column_tree[(size_t)j] = T;
    trees.push_back(T);
    fprintf(fp, "\n>Tree_%d Column\n", j + 1);
    print_tree(T, "newick", fp);
  }
  vfclose(fp);
  free_float(sums, -1);
  free_int(counts, -1);
  free_int(pos, -1);
  if (trees.empty()) {
    fprintf(stderr,
            "\nERROR: No suitable pair of column supporting a tree. Consider removing the most distantly related "
            "sequences [FATAL]\n");
    myexit(0);
  }
  // The list functions get no length, so a null entry closes the array.
  trees.push_back(nullptr);
  int **ranking = treelist2avg_treecmp(trees.data(), nullptr);
  display_output_filename(stderr, "TreeList", "newick", list_file.c_str(), 0);
  const std::string consense_file = out_name(N, ".struc_tree.consense_output");
  if (treelist_file2consense(list_file.c_str(), nullptr, consense_file.c_str()))
    display_output_filename(stderr, "ConsenseTree", "phylip", consense_file.c_str(), 0);
  else
    fprintf(stderr,
            "\nPhylip is not installed: the program could not produce the consense output. This is not mandatory "
            "but useful");
  tnode *consensus = treelist2filtered_bootstrap(trees.data(), nullptr, ranking, 1);
  free_int(ranking, -1);
  if (!consensus) {
    fprintf(stderr, "\n");
    myexit(0);
  }
  const std::string consensus_file = out_name(N, ".struc_tree.consensus");
  fp = vfopen(consensus_file.c_str(), "w");
  print_tree(consensus, "newick", fp);
  vfclose(fp);
  display_output_filename(stderr, "Tree", "newick", consensus_file.c_str(), 0);

  Alignment *C = copy_aln(A, nullptr);
  for (int j = 0; j < A->len_aln; j++) {
    int value = kNoColour;
    if (tnode *T = column_tree[(size_t)j]) {
      treesim *s = tree_cmp(T, consensus);
      // The agreement is cut to a colour step: a w_found of 87 gives 8.
      value = (int)(s->w_found / 10);
      vfree(s);
    }
    for (int i = 0; i < n; i++) C->seq_al[i][j] = (char)(is_gap(A->seq_al[i][j]) ? kNoColour : value);
  }
  const std::string html = out_name(N, ".struc_tree.html");
  analysis_output_aln("score_html", A, C, html.c_str());
  display_output_filename(stderr, "Colored MSA", "score_html", html.c_str(), 0);
  fprintf(stderr, "\n\n");
  myexit(0);
  return 0;
}
