// Phylogenetic trees from alignments and similarities.
#include "trees/tree_builders.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/derived_similarity.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/similarity_files.h"
#include "trees/outside_aligners.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "trees/tree_values.h"
#include "trees/upgma_tree.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// Reads back a tree file that a builder wrote; its node lists are freed.
tnode *read_back(Tree_node_lists L, const char *file) {
  // The builder has already written the file by now, since its call is an argument of this one and
  // is evaluated first. The tree handed back is the one parsed from the file, so nothing in it
  // points into the lists freed here.
  free_read_tree(L);
  return main_read_tree(file);
}

tnode *int_dist2nj(int **d, char **names, int n) {
  const char *file = vtmpnam(nullptr);
  return read_back(int_dist2nj_tree(d, names, n, file), file);
}

// UPGMA on a copy of the table (the merges rewrite it).
tnode *int_dist2upgma(int **distances, Alignment *A) {
  // Fewer than two rows leave nothing to merge, so the result is null and callers must test for
  // it.
  const int n = A->nseq;
  if (n < 2) return nullptr;
  int **d = declare_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) d[i][j] = distances[i][j];
  const char *file = vtmpnam(nullptr);
  tnode *T = read_back(int_dist2upgma_tree(d, A, n, file), file);
  free_int(d, -1);
  return T;
}

// Runs the reformatting sub-program with its standard output into out.
void run_reformat(const std::string &args, const char *out) {
  // Both the program path and the output name are quoted for the shell, but args goes in as it
  // stands, so callers quote the file names they put in it.
  const std::string line = shell_quote_text(running_executable().c_str()) + " -other_pg seq_reformat " + args + " > " +
                           shell_quote_text(out);
  if (safe_system(line.c_str()) != 0)
    printf_exit(1, stderr, "\nERROR: the column filter of the tree could not run (%s) [FATAL:%s]\n", line.c_str(),
                PROGRAM);
}

// Number of fj computations of tree_compute now running; the progress message is printed only when
// it rises from 0.
int fj_depth = 0;

}  // namespace

// Settles the keys first, then obtains a distance table, builds the tree from it and frees the
// table only if it was computed here.
tnode *compute_std_tree_2(Alignment *A, int **distances, const char *param) {
  const char *p = param ? param : "";
  if (strstr(p, "help")) {
    fprintf(stdout, "\n+aln2tree| _MATRIX_ : matrix used for the comparison (idmat, sarmat, pam250mt..)\n");
    fprintf(stdout, "\n+aln2tree| _SCORE_  :  score mode used for the distance (sim, raw)\n");
    fprintf(stdout, "\n+aln2tree| _COMPARE_:  comparison mode (aln, ktup, align, nordisaln)\n");
    fprintf(stdout, "\n+aln2tree| _TMODE_  :  tree mode (nj, upgma)\n");
    myexit(0);
  }
  char matrix[ZV_SCAN_WORD_MAX + 1], score[ZV_SCAN_WORD_MAX + 1], compare[ZV_SCAN_WORD_MAX + 1],
      tmode[ZV_SCAN_WORD_MAX + 1];
  int sd = 1, center = 5;
  strget_param(p, "_MATRIX_", "idmat", "%s", matrix);
  strget_param(p, "_SCORE_", "sim", "%s", score);
  strget_param(p, "_COMPARE_", "aln", "%s", compare);
  strget_param(p, "_TMODE_", "nj", "%s", tmode);
  strget_param(p, "_STD_", "1", "%d", &sd);
  strget_param(p, "_CENTER_", "5", "%d", &center);
  // The clustalw tree is made from the alignment alone, so a distance table given by the caller is
  // not used in this mode.
  if (!strcmp(tmode, "cw")) return compute_cw_tree(A);
  if (strcmp(tmode, "nj") && strcmp(tmode, "upgma")) return nullptr;

  // Stays null when the caller supplied the table; the restoring and the freeing below both depend
  // on it.
  int **own = nullptr;
  if (!distances) {
    if (!strcmp(compare, "ktup")) {
      // Removes the gaps from the rows of A themselves, not from a copy, so a caller that still
      // needs the aligned rows must pass a copy.
      for (int i = 0; i < A->nseq; i++) ungap(A->seq_al[i]);
      own = get_sim_aln_array(A, p);
    } else if (!strcmp(compare, "aln") && !strcmp(score, "sim")) {
      own = get_sim_aln_array(A, matrix);
    } else if (!strcmp(compare, "aln") && !strcmp(score, "raw")) {
      own = get_raw_sim_aln_array(A, matrix);
    } else if (!strcmp(compare, "nordisaln")) {
      own = get_sim_aln_array_normal_distribution(A, matrix, &sd, &center);
    } else {
      return nullptr;
    }
    // Only a table computed here is converted; one passed in must hold distances already.
    sim_array2dist_array(own, 100);
    distances = own;
  }
  tnode *T = !strcmp(tmode, "nj") ? int_dist2nj(distances, A->name, A->nseq)
                                  : int_dist2upgma(distances, A);
  // Holds only when the whole parameter is "dpa", not when it merely contains the word.
  // code_dpa_tree is given similarities, so the table is turned back first.
  if (T && !strcmp(p, "dpa")) {
    dist_array2sim_array(distances, 100);
    code_dpa_tree(T, distances);
    if (!own) sim_array2dist_array(distances, 100);  // the caller's table as it was
  }
  free_int(own, -1);
  return T;
}

tnode *aln2std_tree(Alignment *A, int first, int second, const char *mode) {
  if (mode && !strcmp(mode, "norhit")) {
    // The two numbers change meaning here: first 3 and second 40 give _STD_3_ and _CENTER_40_, a
    // width and a centre rather than a range of columns.
    char param[200];
    snprintf(param, sizeof param, "+aln2tree _COMPARE_nordisaln__STD_%d__CENTER_%d_", first, second);
    return compute_std_tree_2(A, nullptr, param);
  }
  // Columns 1 to 10 are therefore asked for as 1 and 11.
  Alignment *B = extract_aln(A, first, second + 1);  // end bound excluded
  tnode *T = compute_std_tree_2(B, nullptr, "");
  free_aln(B);
  return T;
}

tnode *aln2tree(Alignment *A) {
  Tree_node_lists L = make_nj_tree(A, nullptr, 0, 0, A->seq_al, A->name, A->nseq, nullptr);
  tnode *T = L[3][0];
  // Takes the root out of the lists before they are freed, so that the tree outlives them.
  L[3][0] = nullptr;
  free_read_tree(L);
  tree2nleaf(T);
  return T;
}

tnode *compute_cw_tree(Alignment *A) {
  const char *file = vtmpnam(nullptr);
  return read_back(aln2cw_tree(A, file), file);
}

// Reads the file twice, once for the values and once as text for the sequence names, then joins
// neighbours on the converted table.
tnode *similarities_file2tree(const char *file) {
  int **sim = input_similarities(file, nullptr, nullptr);
  if (!sim) printf_exit(1, stderr, "\nERROR: %s is not a similarity matrix file [FATAL:%s]\n", file, PROGRAM);
  const int n = (int)read_array_size(sim, sizeof(int *));
  char **names = declare_char(n > 0 ? n : 1, 1000);
  char **lines = file2lines(file);
  // The first entry holds the number of entries, itself included, so the text lines run from 1 to
  // total - 1.
  const int total = lines ? atoi(lines[0]) : 0;
  for (int i = 1; i < total; i++) {
    char name[1000];
    int index;
    if (strstr(lines[i], "PW_SEQ_DISTANCES")) break;
    // A line "# SEQ_INDEX seqA 0" puts seqA in names[0]. The width 999 leaves room for the closing
    // null in name, and an index outside the matrix is ignored.
    if (strstr(lines[i], "SEQ_INDEX") && sscanf(lines[i], "# SEQ_INDEX %999s %d", name, &index) == 2 &&
        index >= 0 && index < n)
      snprintf(names[index], 1000, "%s", name);
  }
  free_char(lines, -1);
  sim_array2dist_array(sim, 100);
  tnode *T = int_dist2nj(sim, names, n);
  free_int(sim, -1);
  free_char(names, -1);
  return T;
}

// Each step reads the file of the one before: f1 is the alignment, f2 has the gaps removed, f3 is
// the evaluation of f2, and f4 keeps the part of f2 that f3 selects.
Alignment *filter_aln4tree(Alignment *A, int limit, int gap, const char *categories) {
  const char *f1 = vtmpnam(nullptr), *f2 = vtmpnam(nullptr), *f3 = vtmpnam(nullptr), *f4 = vtmpnam(nullptr);
  output_clustal_aln(f1, A);
  run_reformat("-in " + shell_quote_text(f1) + " -action +rm_gap " + std::to_string(gap) + " -output clustalw", f2);
  run_reformat("-in " + shell_quote_text(f2) + " -action +evaluate " +
                   shell_quote_text(categories ? categories : "categories") + " -output clustalw",
               f3);
  // With limit 5 the range reads [5-8]. The single quotes keep the shell from taking the brackets
  // as a file name pattern.
  run_reformat("-in " + shell_quote_text(f2) + " -struc_in " + shell_quote_text(f3) +
                   " -struc_in_f number_aln -action +use_cons +keep '[" + std::to_string(limit) +
                   "-8]' +rm_gap -output clustalw",
               f4);
  free_aln(A);
  Alignment *B = main_read_aln(f4, nullptr);
  if (!B) printf_exit(1, stderr, "\nERROR: the column filter of the tree wrote no alignment [FATAL:%s]\n", PROGRAM);
  Sequence *read = B->S;  // the reader's set: the rows are all we keep
  // Cleared before the set is freed, so that B keeps no pointer to it.
  B->S = nullptr;
  free_sequence(read, -1);
  print_aln(B);
  return B;
}

// Builds one tree, for all rows if T is null, otherwise for the rows named by the leaves of T. In
// the second case the new tree takes T's place under its parent and T is freed, so callers must go
// on with the returned pointer.
tnode *aln2fj_tree(tnode *T, Alignment *A, int limit, const char *mode) {
  std::vector<int> rows;
  if (T) {
    Sequence *S = tree2seq(T, nullptr);
    for (int i = 0; i < S->nseq; i++)
      for (int r = 0; r < A->nseq; r++)
        if (!strcmp(S->name[i], A->name[r])) rows.push_back(r);
    free_sequence(S, -1);
  } else {
    for (int r = 0; r < A->nseq; r++) rows.push_back(r);
  }
  Alignment *B = nullptr;
  int L = limit;
  // Starts with the strictest range and widens it until some column is left: limit 8 tries [8-8],
  // then [7-8], and so on down to [1-8].
  for (; L > 0 && (!B || B->len_aln == 0); L--) {
    fprintf(stderr, "\n%d %d", L, 100);
    free_aln(B);
    // The filter frees the alignment it gets, so each pass extracts the rows afresh.
    B = filter_aln4tree(extract_sub_aln(A, (int)rows.size(), rows.data()), L, 100, mode);
  }
  // Reached with null only if limit was 0 or less and the loop never ran; all columns are used
  // then.
  if (!B) B = extract_sub_aln(A, (int)rows.size(), rows.data());
  tnode *N = aln2tree(B);
  // N was built from a subset of rows, but is sized for the whole alignment it will be part of.
  realloc_tree(N, A->nseq);
  fprintf(stderr, "Limit:%d Gap: %d Columns: %4d Left: %4d Right %4d BL:%4.2f\n", L, 110, B->len_aln,
          N->right ? tree2nleaf(N->right) : 0, N->left ? tree2nleaf(N->left) : 0,
          (N->left ? N->left->dist : 0) + (N->right ? N->right->dist : 0));
  free_aln(B);
  if (T) {
    N->dist = T->dist;
    N->parent = T->parent;
    if (T->parent) {
      if (T->parent->left == T) T->parent->left = N;
      else if (T->parent->right == T) T->parent->right = N;
    }
    // Cuts the old subtree off from the tree that now holds N before it is freed.
    T->parent = nullptr;
    free_tree(T);
  }
  return N;
}

tnode *compute_fj_tree(tnode *T, Alignment *A, int limit, const char *mode) {
  // Ends the recursion: one or two leaves allow no other grouping.
  if (T && tree2nleaf(T) <= 2) return T;
  T = aln2fj_tree(T, A, limit, mode);
  // The results can be dropped because aln2fj_tree hooks each rebuilt subtree into its parent,
  // here T.
  compute_fj_tree(T->right, A, limit, mode);
  compute_fj_tree(T->left, A, limit, mode);
  return T;
}

tnode *tree_compute(Alignment *A, int n, char **words) {
  // The count is tested first, so words is not read when it is empty.
  if (n == 0 || !strcmp(words[0], "cw")) return compute_cw_tree(A);
  if (!strcmp(words[0], "fj")) {
    const int limit = n > 1 ? atoi(words[1]) : 8;
    const char *mode = n > 2 ? words[2] : nullptr;
    // Also catches a word that is not a number, which atoi turns into 0.
    if (limit <= 0)
      printf_exit(1, stderr, "\nERROR: fj trees need a column limit above 0 (got %d) [FATAL:%s]\n", limit, PROGRAM);
    if (fj_depth++ == 0) fprintf(stderr, "\nComputation of an NJ tree using conserved positions\n");
    // The root tree comes from all rows; the two calls below then rebuild each side from its own
    // rows, whose conserved columns may differ.
    tnode *T = aln2fj_tree(nullptr, A, limit, mode);
    compute_fj_tree(T->right, A, limit, mode);
    compute_fj_tree(T->left, A, limit, mode);
    fj_depth--;
    return T;
  }
  char *param = list2string(words, n);
  tnode *T = compute_std_tree_2(A, nullptr, param);
  vfree(param);
  return T;
}
