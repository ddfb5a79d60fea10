/*
 * Builds consensus trees by handing tree texts to outside programs through temporary files and
 * reading back what they write. The array and row variants share script_consensus, which returns
 * an empty string on failure; the callers turn that into a null result or a fatal exit. The array
 * variants then convert the branch values of the parsed tree into percentages, while the PHYLIP
 * route only moves the program's files to the caller's names.
 */
#include "structure/tree_consensus_tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "structure/program_io.h"
#include "trees/newick_trees.h"
#include "trees/tree_lists.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

void set_support(tnode *n, float trees) {
  if (!n) return;
  // The script's branch length serves as a count of trees; the cast cuts the fraction, so 2 of 3
  // trees give 66.
  n->bootstrap = (float)(int)(100 * n->dist / trees);
  set_support(n->left, trees);
  set_support(n->right, trees);
  set_support(n->bottom, trees);
}

// The consensus of the trees of a file through the embedded script; the
// tree text, or empty (with a warning) when the script failed or wrote
// no tree.
std::string script_consensus(const char *file, int n) {
  const std::string out = vtmpnam(nullptr);
  const int status =
      run_program_io("msa2bootstrap.pl", {"-i", file, "-o", out, "-input", "tree"}, nullptr, "/dev/null", true, nullptr);
  char *text = file2string(out.c_str());
  std::string tree = text ? text : "";
  vfree(text);
  vremove(out.c_str());
  // A Newick tree ends in ";", so output without one counts as a failure even when the status is
  // 0.
  if (status != 0 || tree.find(';') == std::string::npos) {
    add_warning(stderr, "The consensus of %d trees could not be made (msa2bootstrap.pl status %d)", n, status);
    return "";
  }
  return tree;
}

// A PHYLIP program: its own name on the search path, or Debian's "phylip"
// wrapper with the name as first argument; empty when neither is there.
std::vector<std::string> phylip_command(const char *program) {
  // The first word is the program to run and the rest its leading arguments, as
  // treelist_file2consense splits them.
  if (check_program_is_installed(program, nullptr, nullptr, nullptr, 2)) return {program};
  if (check_program_is_installed("phylip", nullptr, nullptr, nullptr, 2)) return {"phylip", program};
  return {};
}

}  // namespace

tnode *treelist2bootstrap(tnode **trees, const char *file, float *root_support) {
  // n comes from the array even when file is given, and the percentages divide by it, so both must
  // hold the same number of trees.
  const int n = treelist2n(trees);
  if (n == 0) return nullptr;
  std::string in = file ? file : "";
  if (!file) {
    in = vtmpnam(nullptr);
    FILE *fp = vfopen(in.c_str(), "w");
    for (int i = 0; i < n; i++) print_tree(trees[i], "newick", fp);
    vfclose(fp);
  }
  const std::string text = script_consensus(in.c_str(), n);
  // Only the temporary file made here is removed, not one the caller named.
  if (!file) vremove(in.c_str());
  if (text.empty()) return nullptr;
  tnode *T = newick_string2tree(text.c_str());
  set_support(T->left, (float)n);
  set_support(T->right, (float)n);
  set_support(T->bottom, (float)n);
  T->bootstrap = (float)(int)(100 * T->dist / (float)n);
  if (root_support) *root_support = T->bootstrap;
  return T;
}

tnode *treelist2filtered_bootstrap(tnode **trees, const char *file, int **ranking, float f) {
  if (f == 1 || f == 0 || !ranking) return treelist2bootstrap(trees, file, nullptr);
  Sequence *list = nullptr;
  tnode **own = nullptr;
  if (file) {
    list = get_treelist(file);
    trees = own = read_tree_list(list);
  }
  // The fraction is cut: 10 trees at f 0.25 keep 2, and 3 trees at 0.3 keep none, which returns
  // null.
  const int n = treelist2n(trees), k = (int)((float)n * f);
  tnode *T = nullptr;
  if (k > 0) {
    std::vector<tnode *> best;
    // Column 0 of ranking indexes trees, best first; the test against n guards against f above 1.
    for (int i = 0; i < k && i < n; i++) best.push_back(trees[ranking[i][0]]);
    best.push_back(nullptr);
    // Passing no file makes the chosen trees be written out afresh, and the percentages are then
    // of k, not n.
    T = treelist2bootstrap(best.data(), nullptr, nullptr);
  }
  // own is set only for trees read here, so the caller's trees are not freed.
  free_treelist(own);
  free_sequence(list, -1);
  return T;
}

Alignment *treelist2cons(Alignment *A) {
  if (!A) return nullptr;
  while (A->tree_list) A = A->tree_list;
  const std::string in = vtmpnam(nullptr);
  FILE *fp = vfopen(in.c_str(), "w");
  for (int i = 0; i < A->nseq; i++) fprintf(fp, "%s\n", A->seq_al[i]);
  vfclose(fp);
  std::string tree = script_consensus(in.c_str(), A->nseq);
  vremove(in.c_str());
  if (tree.empty())
    printf_exit(1, stderr, "\nERROR: no consensus tree of the %d trees of %s [FATAL:%s]\n", A->nseq,
                A->file && A->file[0] ? A->file[0] : "the tree list", PROGRAM);
  // The extra 1 holds the terminator; realloc_aln must come before the write and its result
  // replaces A.
  if ((int)tree.size() + 1 > A->declared_len) A = realloc_aln(A, (int)tree.size() + 1);
  snprintf(A->seq_al[0], tree.size() + 1, "%s", tree.c_str());
  A->len[0] = (int)tree.size();
  snprintf(A->name[0], 101, "MajorityConsensusTree");
  // The comment needs the old row count, so it is written before nseq becomes 1.
  set_text_row(A->seq_comment, 0, ("Raplicates: " + std::to_string(A->nseq) + " Source: consense").c_str());
  A->nseq = 1;
  return A;
}

int treelist_file2consense(const char *treefile, const char *outtree, const char *outfile) {
  const std::vector<std::string> command = phylip_command("consense");
  if (command.empty()) return 0;
  // consense writes "outtree" and "outfile" into its working folder: a
  // private folder keeps the user's files of those names untouched
  std::string dir = std::string(get_tmp_4_zorvak()) + "consense.XXXXXX";
  if (!mkdtemp(&dir[0])) return 0;
  const std::string intree = dir + "/intree", menu = dir + "/menu";
  util_copy(treefile, intree.c_str());
  // consense reads "intree" by default and shows a menu; "Y" accepts its settings.
  string2file(menu.c_str(), "w", "Y\n");
  const std::vector<std::string> args(command.begin() + 1, command.end());
  const int status = run_program_io(command[0].c_str(), args, menu.c_str(), "/dev/null", true, dir.c_str());
  const std::string made = dir + "/outtree";
  if (status != 0 || !check_file_exists(made.c_str()))
    add_warning(stderr, "consense ended with status %d and %s consensus tree on %s", status,
                check_file_exists(made.c_str()) ? "a" : "no", treefile);
  // The files are moved out before rrmdir deletes the folder. Their existence decides, not the
  // status, so a tree left by a failed run is still delivered.
  if (outtree && check_file_exists(made.c_str())) util_rename(made.c_str(), outtree);
  if (outfile && check_file_exists((dir + "/outfile").c_str())) util_rename((dir + "/outfile").c_str(), outfile);
  rrmdir(dir.c_str());
  return 1;
}
