// Sub-group alignment by child runs, the quick alignment, the simple
// progressive alignment.
#include "msa/child_aln.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnfiles/program_runs.h"
#include "alphabet/matrices.h"
#include "formats/aln_readers.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/extension_modes.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "msa/tree_aln.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// For messages only: words are joined without quoting, while the child run gets the vector itself.
std::string joined(const std::string &program, const std::vector<std::string> &args) {
  std::string text = program;
  for (const std::string &a : args) text += " " + a;
  return text;
}

// Runs the aligner itself with args, output discarded; a run that cannot
// start or fails ends the run with its command line.
int run_self(const std::vector<std::string> &args) {
  const std::string program = running_executable();
  if (program.empty()) printf_exit(1, stderr, "\nERROR: Could not run %s [FATAL:%s]\n", "zorvak", PROGRAM);
  const int status = run_program_quietly(program, args);
  if (status != 0)
    printf_exit(1, stderr, "\nERROR: Could not run %s (status %d) [FATAL:%s]\n", joined(program, args).c_str(), status,
                PROGRAM);
  // A failed run has already ended the program, so the callers get 0.
  return status;
}

void write_one_record(const char *file, const char *name, const char *residues) {
  FILE *fp = vfopen(file, "w");
  fprintf(fp, ">%s\n%s\n", name, residues);
  vfclose(fp);
}

// Members of a node: the nodes below it (itself included) whose leaf is set,
// left to right.
void collect_members(tnode *node, std::vector<tnode *> &out) {
  if (!node) return;
  // The flag counts, not the absence of children: rec_tree_aln_N sets leaf on a group it has
  // aligned, so that the group's file stands for its whole subtree and the walk goes no deeper.
  if (node->leaf) {
    out.push_back(node);
    return;
  }
  collect_members(node->left, out);
  collect_members(node->right, out);
}

int nleaf_of(const tnode *node) { return node ? node->nleaf : 0; }

}  // namespace

/* Sub-group alignment */

std::vector<std::string> run_words(int argc, char **argv, bool with_output) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) {
    // Drops the option with the words after it up to the next one starting with '-': -output
    // clustalw score_ascii -quiet leaves -quiet.
    if (!with_output && !strcmp(argv[i], "-output")) {
      while (i + 1 < argc && argv[i + 1][0] != '-') i++;
      continue;
    }
    words.push_back(argv[i]);
  }
  return words;
}

int node2file_list(tnode *node, Sequence *S, const char *list_file) {
  std::vector<tnode *> members;
  collect_members(node, members);
  // Opened for appending, so align_node creates the list empty first.
  FILE *fp = vfopen(list_file, "a");
  for (tnode *m : members) {
    // A single sequence gets a file of its own here; an aligned group already has the file its
    // align_node call named.
    if (m->nseq == 1 && m->lseq) {
      const int s = m->lseq[0];
      m->aln_file = vtmpnam(nullptr);
      write_one_record(m->aln_file, S->name[s], S->seq[s]);
    }
    fprintf(fp, "%s\n", m->aln_file ? m->aln_file : "");
  }
  vfclose(fp);
  return (int)members.size();
}

int align_node(tnode *node, Sequence *S, int argc, char **argv) {
  const char *list = vtmpnam(nullptr);
  const char *new_tree = vtmpnam(nullptr);
  node->aln_file = vtmpnam(nullptr);
  vfclose(vfopen(list, "w"));
  const int members = node2file_list(node, S, list);
  fprintf(stderr, "\n\tMerge: %5d --- %5d --> %5d seq %5d Groups", node->left ? node->left->nseq : 0,
          node->right ? node->right->nseq : 0, node->nseq, members);
  // the node's file is read back as a profile: only the last run writes in
  // the user's format
  std::vector<std::string> args = run_words(argc, argv, false);
  for (const char *w : {"-profile", "FILE::", "-outfile", "", "-newtree", ""}) args.push_back(w);
  // Counted from the end because the user's words come first in varying number: of the six words
  // just added, the fifth from the end is FILE::, the third the output name and the last the tree
  // name.
  args[args.size() - 5] += list;
  args[args.size() - 3] = node->aln_file;
  args[args.size() - 1] = new_tree;
  fprintf(stdout, "\n%s\n", joined(running_executable(), args).c_str());
  return run_self(args);
}

// Works upwards, with nleaf as the count of members still to be joined. With k = 3 and subtrees of
// 3 and 2 members, the first is aligned and then counts as 1, the sum 1 + 2 reaches 3 and the
// parent is aligned too. A node that stays below k is left to its ancestors.
char *rec_tree_aln_N(tnode *node, Sequence *S, int k, int argc, char **argv) {
  if (!node) return nullptr;
  if (node->nleaf > k) {
    if (node->left) rec_tree_aln_N(node->left, S, k, argc, argv);
    if (node->right) rec_tree_aln_N(node->right, S, k, argc, argv);
    node->nleaf = nleaf_of(node->left) + nleaf_of(node->right);
  }
  // The root is aligned even with fewer than k members, since tree_aln_N needs its file.
  if (node->nleaf >= k || !node->parent) {
    align_node(node, S, argc, argv);
    node->leaf = 1;
    node->nleaf = 1;
  }
  return node->aln_file;
}

int tree_aln_N(tnode *root, Sequence *S, int k, int argc, char **argv) {
  fprintf(stderr, "\nPROGRESSIVE_ALIGNMENT [TreeN Based NSEQ=%d K=%d][%s]\n", S->nseq, k,
          S->file && S->file[0] ? S->file[0] : "");
  // These passes have to come before the walk, which reads leaf counts and sequence lists from the
  // nodes.
  recode_tree_leaves(root, S);
  index_tree_node(root);
  tree2nnode(root);
  rec_tree_aln_N(root, S, k, argc, argv);
  // The final run is the one that keeps the user's -output words.
  std::vector<std::string> args = run_words(argc, argv, true);
  args.push_back("-seq");
  args.push_back(S->file && S->file[0] ? S->file[0] : "");
  args.push_back(std::string("-usetree=") + (root->file ? root->file : ""));
  args.push_back("-profile");
  args.push_back(root->aln_file ? root->aln_file : "");
  args.push_back("-newtree=tavri24");
  return run_self(args);
}

const char *output_node_aln(tnode *node, Alignment *A, const char *file) {
  const char *name = file ? file : vtmpnam(nullptr);
  FILE *fp = vfopen(name, "w");
  // lseq holds row numbers of A; a null node leaves an empty file.
  for (int i = 0; node && i < node->nseq; i++) {
    const int s = node->lseq[i];
    fprintf(fp, ">%s\n%s\n", A->name[s], A->seq_al[s]);
  }
  vfclose(fp);
  return name;
}

/* Quick alignments */

Alignment *very_fast_aln(Alignment *A, int, Constraint_list *CL) {
  FILE *log = CL && CL->log_stream ? CL->log_stream : stderr;
  fprintf(log, "\n[Computation of an Approximate MSA...");
  const std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr), tree = vtmpnam(nullptr);
  output_fasta_seq(in.c_str(), A);
  // the child's guide tree stays in the run's folder, not in the caller's
  run_self({"-infile=" + in, "-special_mode", "quickaln", "-outfile=" + out, "-newtree=" + tree, "-outorder=input"});
  // Sets A to empty before the reader fills it from the child's output.
  A->nseq = 0;
  Alignment *R = main_read_aln(out.c_str(), A);
  if (!R)
    printf_exit(1, stderr, "\nERROR: the quick alignment wrote no alignment (%s) [FATAL:%s]\n", out.c_str(),
                PROGRAM);
  fprintf(log, "]\n");
  return R;
}

Alignment *simple_progressive_aln(Sequence *S, tnode *tree, Constraint_list *CL, const char *matrix_name) {
  Alignment *A = seq2aln(S, declare_aln(S), 1);
  A->S = S;
  // Stays null when the caller brings a list, so that the end of the function releases no list of
  // the caller's; T works the same way for the tree.
  Constraint_list *own = nullptr;
  if (!CL) {
    const char *matrix = matrix_name && matrix_name[0] ? matrix_name : "blosum62mt";
    CL = own = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, read_matrice(matrix));
    snprintf(CL->dp_mode, sizeof CL->dp_mode, "myers_miller_pair_wise");
    snprintf(CL->tree_mode, sizeof CL->tree_mode, "nj");
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "idscore");
    choose_extension_mode("matrix", CL);
    CL->gop = -10;
    CL->gep = -1;
    CL->pw_parameters_set = 1;
    CL->log_stream = stderr;
  }
  Tree_node_lists T = nullptr;
  if (!tree) {
    T = make_tree(A, CL, CL->gop, CL->gep, S, nullptr);
    if (!T) printf_exit(1, stderr, "\nERROR: no guide tree for the simple progressive alignment [FATAL:%s]\n", PROGRAM);
    tree = T[3][0];
  }
  // The merges start from rows without gaps, so this comes after make_tree has used A and before
  // tree_aln.
  ungap_array(A->seq_al, A->nseq);
  // The count comes from CL's own set, so a list given by the caller must cover the same sequences
  // as S.
  tree_aln(tree->left, tree->right, A, CL->S->nseq, CL);
  A = reorder_aln(A, A->tree_order, A->nseq);
  free_read_tree(T);
  free_constraint_list(own);
  return A;
}
