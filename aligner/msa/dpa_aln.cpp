// Double-progressive alignment and tree-based grouping.
#include "msa/dpa_aln.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnfiles/program_runs.h"
#include "formats/aln_readers.h"
#include "library/constraint_list.h"
#include "msa/delayed_aln.h"
#include "msa/iterative_aln.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// Without a list, or with one that has no log stream, messages go to stderr, so callers can print
// without a check.
FILE *log_of(Constraint_list *CL) { return CL && CL->log_stream ? CL->log_stream : stderr; }

// The list with " file" appended (the old list is freed).
char *append_file(char *list, const char *file) {
  // The pointer passed in is dead after this call, so callers must carry on with the returned one.
  char *longer = strcatf(list, " %s", file);
  vfree(list);
  return longer;
}

// The node's rows of A as a new temporary FASTA file; returns its name.
const char *write_group(tnode *node, Alignment *A) {
  const char *file = vtmpnam(nullptr);
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < node->nseq; i++) {
    // lseq holds row numbers of A, so one index gives both the name and the residues, gaps
    // included.
    const int s = node->lseq[i];
    fprintf(fp, ">%s\n%s\n", A->name[s], A->seq_al[s]);
  }
  // The file must be closed before its name is used, because another process reads it.
  vfclose(fp);
  return file;
}

// The profile child run: the list's files aligned as profiles into out.
void run_profiles(const char *list, const std::string &out, bool quiet) {
  std::vector<std::string> args = {"-profile"};
  // Each file name becomes an argument of its own; a null list adds none.
  for (const std::string &w : command_words_of(list ? list : "")) args.push_back(w);
  for (const char *w : {"-dp_mode", "gotoh_pair_wise_lgp", "-msa_mode", "iterative_tree_aln"}) args.push_back(w);
  args.push_back("-outfile=" + out);
  if (quiet) args.push_back("-quiet");
  const std::string program = running_executable();
  // An empty program path is turned into status -1, so it ends in the same error as a failed run.
  const int status = program.empty() ? -1 : run_program_quietly(program, args);
  if (status != 0) {
    std::string text = program;
    for (const std::string &a : args) text += " " + a;
    printf_exit(1, stderr, "\nERROR: Could not run %s (status %d) [FATAL:%s]\n", text.c_str(), status, PROGRAM);
  }
}

// The guide tree of A under the list's current distances.
Tree_node_lists tree_of(Alignment *A, Constraint_list *CL) {
  Tree_node_lists T = make_tree(A, CL, CL->gop, CL->gep, CL->S, nullptr);
  if (!T || !T[3] || !T[3][0])
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: tree_mode %s builds no guide tree [FATAL:%s]", CL->tree_mode, PROGRAM);
  // dpa_threshold compares the root's nseq with the group limit, and write_group loops over it
  // when the whole tree forms one group, so it must hold the full count.
  T[3][0]->nseq = CL->S->nseq;
  return T;
}

// Highest identity between the left and the right side of a node.
int node_sim(Alignment *A, tnode *node, const char *mode) {
  // Both children must exist; score_tree and set_node_score test this before they call.
  int *ns = (int *)vcalloc(2, sizeof(int));
  int *ls[2] = {node->left->lseq, node->right->lseq};
  ns[0] = node->left->nseq;
  ns[1] = node->right->nseq;
  const int sim = sub_aln2max_sim(A, ns, ls, mode);
  vfree(ns);
  return sim;
}

// Root score and node scores of a grouping tree.
void score_tree(Alignment *A, tnode *root) {
  // The scores compare rows column by column, so A must still be aligned when this runs. A root
  // without two sides stays unscored.
  if (root->leaf || !root->left || !root->right) return;
  root->score = (float)node_sim(A, root, "idmat_sim");
  set_node_score(A, root->left, "idmat_sim");
  set_node_score(A, root->right, "idmat_sim");
}

}  // namespace

int node2nleaf(tnode *node) {
  // The count stops at the first marked node on each path, so a collapsed group hides whatever
  // lies below it.
  if (!node) return 0;
  if (node->nleaf) return 1;
  return node2nleaf(node->left) + node2nleaf(node->right);
}

char *node2profile_list(tnode *node, Alignment *A, Constraint_list *CL, char *list) {
  tnode *current = node;
  // The left side is handled by recursion and the right side by the loop, which keeps the files in
  // left-to-right order.
  while (current && current->nleaf == 0) {
    list = node2profile_list(current->left, A, CL, list);
    current = current->right;
  }
  if (!current) return list;
  list = append_file(list, write_group(current, A));
  // The group's rows are now in its file, so its mark is cleared; dpa_msa2 then marks the node
  // above it, which hides this one from later counts.
  if (!current->leaf) current->nleaf = 0;
  return list;
}

// Writes the profiles below node, has a child run align them, and copies the result back into A by
// sequence name. Rows outside the node are not touched.
Alignment *dpa_align_node(tnode *node, Alignment *A, Constraint_list *CL) {
  char *list = node2profile_list(node, A, CL, new_string(""));
  const std::string out = vtmpnam(nullptr);
  run_profiles(list, out, true);
  vfree(list);
  Alignment *B = main_read_aln(out.c_str(), nullptr);
  if (!B) printf_exit(1, stderr, "\nERROR: the profile run wrote no alignment (%s) [FATAL:%s]\n", out.c_str(), PROGRAM);
  // The extra column holds the terminating zero of the longest row.
  A = realloc_aln(A, B->len_aln + 1);
  for (int i = 0; i < B->nseq; i++) {
    // Rows are matched by name and not by position, since the child run may write them in another
    // order; a name not found in A is skipped.
    const int row = name_is_in_list(B->name[i], A->name, A->nseq, 100);
    if (row >= 0) snprintf(A->seq_al[row], (size_t)B->len_aln + 1, "%s", B->seq_al[i]);
  }
  // Until the root itself has been aligned, this is the length of the latest group only, and other
  // rows can differ from it.
  A->len_aln = B->len_aln;
  // free_aln hands back the sequence set of B, which was made by the reader and is released here
  // too.
  free_sequence(free_aln(B), -1);
  return A;
}

Alignment *dpa_msa2(tnode *root, Alignment *A, Constraint_list *CL) {
  tnode *node = root;
  // With 30 leaves on the left and 12 on the right, the total of 42 leads to the left node; if
  // that splits into 15 and 15, the tie goes right, and 15 is small enough to stop. A total above
  // 20 leaves at least 11 on the larger side, so the walk cannot step onto a leaf or a collapsed
  // node.
  while (node->nleaf == 0) {
    if (node2nleaf(node->right) + node2nleaf(node->left) <= 20) break;
    const int l = node2nleaf(node->left), r = node2nleaf(node->right);
    node = l > r ? node->left : node->right;
  }
  dpa_align_node(node, A, CL);
  // Marked only after the alignment, because node2profile_list would otherwise write the node as
  // one finished profile. This mark on the root ends the loop in dpa_aln.
  node->nleaf = 1;
  return A;
}

Alignment *dpa_aln(Alignment *A, Constraint_list *CL) {
  A = iterative_tree_aln(A, 1, CL);
  Tree_node_lists T = tree_of(A, CL);
  tnode *root = T[3][0];
  // The tree is built while A still holds the first alignment; the gaps go afterwards, so that
  // single leaves enter the child runs as plain sequences.
  degap_aln(A);
  while (root->nleaf == 0) dpa_msa2(root, A, CL);
  free_read_tree(T);
  return A;
}

void set_node_score(Alignment *A, tnode *node, const char *mode) {
  if (!node || node->leaf || !node->left || !node->right) return;
  node->score = (float)node_sim(A, node, mode);
  set_node_score(A, node->left, mode);
  set_node_score(A, node->right, mode);
}

int count_threshold_nodes(Alignment *A, tnode *node, int thr) {
  if (!node) return 0;
  // The highest node that reaches thr counts as one group and nothing below it is looked at.
  // split_nodes_idmax must keep the same test, or the threshold found here would give another
  // number of files.
  if (node->leaf || node->score >= thr || !node->left || !node->right) return 1;
  return count_threshold_nodes(A, node->left, thr) + count_threshold_nodes(A, node->right, thr);
}

char *split_nodes_idmax(Alignment *A, tnode *node, int thr, char *list) {
  if (!list) list = new_string("");
  if (!node) return list;
  if (node->leaf || node->score >= thr || !node->left || !node->right) return append_file(list, write_group(node, A));
  list = split_nodes_idmax(A, node->left, thr, list);
  return split_nodes_idmax(A, node->right, thr, list);
}

int dpa_threshold(Alignment *A, tnode *root, int G) {
  // Lowers the cut until few enough groups remain. With G 15, if 63 gives 16 groups and 62 gives
  // 14, the result is 62. Fewer than G sequences cannot form G groups, so 100 is returned at once.
  int thr = 100;
  if (root->nseq < G) return thr;
  do {
    thr--;
  } while (thr > 0 && count_threshold_nodes(A, root, thr) >= G);
  return thr;
}

// The nodes must have been scored beforehand, since both the threshold search and the split read
// node->score.
char *split_nodes_nseq(Alignment *A, tnode *node, int max_groups, char *list) {
  return split_nodes_idmax(A, node, dpa_threshold(A, node, max_groups), list);
}

Alignment *new_dpa_aln(Alignment *A, Constraint_list *CL) {
  A = make_delayed_tree_aln(A, 1, CL);
  Tree_node_lists T = tree_of(A, CL);
  tnode *root = T[3][0];
  score_tree(A, root);
  char *list = split_nodes_idmax(A, root, dpa_threshold(A, root, 15), nullptr);
  // The tree can go now: the list names files that already hold copies of the group rows.
  free_read_tree(T);
  const std::string out = vtmpnam(nullptr);
  run_profiles(list, out, false);
  vfree(list);
  // The old rows are dropped before the reader fills A with the result of the child run.
  A->nseq = 0;
  if (!main_read_aln(out.c_str(), A))
    printf_exit(1, stderr, "\nERROR: the profile run wrote no alignment (%s) [FATAL:%s]\n", out.c_str(), PROGRAM);
  return A;
}

Alignment *seq2aln_group(Alignment *A, int max_groups, Constraint_list *CL) {
  FILE *log = log_of(CL);
  fprintf(log, "\n##### DPA ##### Compute Fast Alignment");
  A = iterative_tree_aln(A, 1, CL);
  fprintf(log, "\n##### DPA ##### Identify Nodes");
  Tree_node_lists T = tree_of(A, CL);
  tnode *root = T[3][0];
  score_tree(A, root);
  fprintf(log, "\n##### DPA ##### Split Nodes");
  char *list = split_nodes_idmax(A, root, dpa_threshold(A, root, max_groups), nullptr);
  free_read_tree(T);
  fprintf(log, "\n##### DPA ##### Save Nodes");
  // A stays the head of the chain with the complete first alignment, and each group is linked
  // behind the last one read.
  Alignment *last = A;
  for (const std::string &file : command_words_of(list)) {
    Alignment *G = declare_aln(A->S);
    G->S = A->S;
    // A file that yields no alignment is left out and the chain continues with the next one.
    if (!main_read_aln(file.c_str(), G)) {
      free_aln(G);
      continue;
    }
    last->next = G;
    last = G;
  }
  vfree(list);
  fprintf(log, "\n##### DPA ##### Finished");
  return A;
}
