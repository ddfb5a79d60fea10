// Outside guide trees, outside aligners and tree doubling.
#include "trees/outside_aligners.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnfiles/program_runs.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

bool exists(const std::string &name) {
  char *found = check_file_exists(name.c_str());
  return found != nullptr;
}

// Runs an outside program quietly; -1 when it is not installed.
int run_outside(const char *program, const std::vector<std::string> &args) {
  // An empty path means the program was not found. The -1 keeps that case apart from an ordinary
  // exit status, so read_outside_tree can word its message accordingly.
  const std::string path = resolve_program(program);
  if (path.empty()) return -1;
  return run_program_quietly(path, args);
}

// The tree file an outside program was to write, read against the names.
Tree_node_lists read_outside_tree(const char *program, int status, const std::string &tree, int n, char **names) {
  if (status == -1)
    printf_exit(1, stderr, "\nERROR: %s is needed for this guide tree and is not installed [FATAL:%s]\n", program,
                PROGRAM);
  // A zero exit status is not enough: the tree file must exist as well.
  if (status != 0 || !exists(tree))
    printf_exit(1, stderr, "\nERROR: %s could not compute the guide tree (exit status %d) [FATAL:%s]\n", program,
                status, PROGRAM);
  int n_internal = 0;
  return read_tree(tree.c_str(), &n_internal, n, names);
}

// The tree an outside program wrote in the temporary folder, copied to the
// tree file the run names (written as every output: it takes its place
// when the run ends well).
void keep_outside_tree(const std::string &tree, const char *tree_file) {
  // A null name or the no-file name means that no copy is wanted.
  if (!tree_file || is_no_file_name(tree_file)) return;
  if (!util_copy(tree.c_str(), tree_file)) write_failure_exit(tree_file);
}

// Reads an outside alignment into A (emptied) keeping A's set link; A
// unchanged and null when the program failed or the file is missing.
Alignment *read_outside_aln(Alignment *A, int status, const std::string &out) {
  // Tested before A is touched, so a failed run leaves its rows and count in place.
  if (status != 0 || !exists(out)) return nullptr;
  Sequence *link = A->S;
  const int kept_rows = A->nseq;
  A->nseq = 0;
  Alignment *R = main_read_aln(out.c_str(), A);
  if (!R) {
    A->nseq = kept_rows;
    return nullptr;
  }
  // A set attached by the reader is freed unless it is the saved link itself, which A must keep.
  if (R->S != link) free_sequence(R->S, -1);
  R->S = link;
  return R;
}

// The files clustalw leaves beside its input.
void remove_clustalw_files(const std::string &in) {
  const size_t dot = in.rfind('.'), slash = in.rfind('/');
  // A dot starts an extension only when it comes after the last slash: "/tmp/ab/x.fa" gives
  // "/tmp/ab/x.dnd", while "/tmp/a.b/x" keeps its whole name and gives "/tmp/a.b/x.dnd".
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? in.substr(0, dot) : in;
  for (const char *ext : {".dnd", ".ph"}) vremove((base + ext).c_str());
}

// Aligns the sequences already written to the file in and reads the result into A. Input order is
// requested so that the rows come back in the order they were written. The side files are removed
// whether or not an alignment was read.
Alignment *clustalw_on(Alignment *A, const std::string &in) {
  const std::string out = vtmpnam(nullptr);
  const int status = run_outside("clustalw", {"-infile=" + in, "-outorder=input", "-outfile=" + out});
  Alignment *R = read_outside_aln(A, status, out);
  remove_clustalw_files(in);
  return R;
}

}  // namespace

/* Guide trees */

Tree_node_lists seq2cw_tree(Sequence *S, const char *tree_file) {
  // Takes two clustalw runs: the first aligns the set, the second computes the tree from the
  // aligned rows.
  Alignment *A = seq2clustalw_aln(S);
  if (!A) printf_exit(1, stderr, "\nERROR: clustalw could not align the sequences for its guide tree [FATAL:%s]\n", PROGRAM);
  Tree_node_lists T = aln2cw_tree(A, tree_file);
  // free_aln hands back the set linked to A, here the one seq2clustalw_aln built, so it is freed
  // along with the alignment.
  free_sequence(free_aln(A), -1);
  return T;
}

Tree_node_lists aln2cw_tree(Alignment *A, const char *tree_file) {
  const std::string in = vtmpnam(nullptr), tree = vtmpnam(nullptr);
  output_fasta_aln(in.c_str(), A);
  const int status = run_outside("clustalw", {"-infile=" + in, "-newtree=" + tree, "-tree"});
  // Comes before the tree is read, because read_outside_tree can end the run.
  remove_clustalw_files(in);
  Tree_node_lists T = read_outside_tree("clustalw", status, tree, A->nseq, A->name);
  keep_outside_tree(tree, tree_file);
  return T;
}

Tree_node_lists seq2co_tree(Sequence *S, const char *tree_file) {
  static std::string seq_file;  // made once per process
  fprintf(stderr, "\n-----Compute ClustalOmega Tree: [Start---");
  // Later calls reuse this name, but the content is written again from the S of that call.
  if (seq_file.empty()) seq_file = vtmpnam(nullptr);
  Alignment *A = seq2aln(S, nullptr, 1);
  main_output_fasta_seq(seq_file.c_str(), A, 0);
  free_aln(A);
  const std::string tree = vtmpnam(nullptr);
  const int status = run_outside("clustalo", {"--in", seq_file, "--guidetree-out", tree, "--force", "--threads=1"});
  fprintf(stderr, "Done]");
  Tree_node_lists T = read_outside_tree("clustalo", status, tree, S->nseq, S->name);
  keep_outside_tree(tree, tree_file);
  return T;
}

/* Outside and quick alignments */

Alignment *aln2clustalw_aln(Alignment *A, Constraint_list *) {
  const std::string in = vtmpnam(nullptr);
  main_output_fasta_seq(in.c_str(), A, 0);
  return clustalw_on(A, in);
}

Alignment *seq2clustalw_aln(Sequence *S) {
  Alignment *A = seq2aln(S, nullptr, 1);
  ungap_array(A->seq_al, A->nseq);
  // With a null link, read_outside_aln drops the set the reader attached and leaves S null;
  // aln2seq then builds a new one from the aligned rows. On failure there is therefore no set to
  // free beside A.
  A->S = nullptr;
  if (aln2clustalw_aln(A, nullptr)) {
    A->S = aln2seq(A);
    return A;
  }
  free_aln(A);
  return nullptr;
}

// Refills A from CL->S before the run, so CL must not be null and the former rows are replaced.
// The link is saved around seq2aln so that A keeps its own set.
Alignment *compute_clustalw_aln(Alignment *A, Constraint_list *CL) {
  Sequence *link = A->S;
  A = seq2aln(CL->S, A, 1);
  A->S = link;
  const std::string in = vtmpnam(nullptr);
  main_output_fasta_seq(in.c_str(), A, 0);
  Alignment *R = clustalw_on(A, in);
  vremove(in.c_str());
  return R;
}

Alignment *compute_zorvak_aln_quick(Alignment *A, Constraint_list *CL) {
  // Without a constraint list the present rows of A go to the child run as they are.
  if (CL) {
    Sequence *link = A->S;
    A = seq2aln(CL->S, A, 1);
    A->S = link;
  }
  const std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr), tree = vtmpnam(nullptr);
  main_output_fasta_seq(in.c_str(), A, 0);
  // the quick mode by name; the child's guide tree stays in the run's folder
  const int status = run_program_quietly(running_executable(), {"-seq", in, "-special_mode", "quickaln", "-outfile",
                                                                out, "-newtree", tree, "-quiet"});
  Alignment *R = read_outside_aln(A, status, out);
  vremove(in.c_str());
  vremove(out.c_str());
  return R;
}

Alignment *compute_prrp_aln(Alignment *A, Constraint_list *CL) {
  Sequence *link = A->S;
  A = seq2aln(CL->S, A, 1);
  A->S = link;
  const std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
  output_gotoh_seq(in.c_str(), A);
  const int status = run_outside("prrp", {"-E/dev/null", "-o" + out, "-F9", in});
  // The output of prrp is read as a sequence set and turned into rows below, so read_outside_aln
  // is not used. A already holds the sequences of CL->S here: after a null return it no longer has
  // the rows it came with.
  if (status != 0 || !exists(out)) return nullptr;
  Sequence *R = get_fasta_sequence(out.c_str(), nullptr);
  if (!R || R->nseq == 0) {
    free_sequence(R, -1);
    return nullptr;
  }
  A = seq2aln(R, A, 0);  // rows keep their gaps
  A->S = link;
  free_sequence(R, -1);
  return A;
}

/* Tree doubling */

namespace {
// Number of the last extra leaf, kept outside the recursion so that names do not repeat between
// branches.
int n_redundated = 0;
}

// Turns a leaf into an inner node in place, so the parent's pointer to it stays valid, and hangs
// two new leaves below it: the extra one and one with the old name. It returns without descending
// into them; otherwise the doubling would not end.
tnode *Rredundate(tnode *node, Sequence *S, FILE *seq_out) {
  if (!node) return node;
  if (node->leaf) {
    tnode *extra = new_declare_tree_node(), *same = new_declare_tree_node();
    n_redundated++;
    snprintf(extra->name, 101, "NR_%d", n_redundated);
    snprintf(same->name, 101, "%s", node->name);
    for (tnode *leaf : {extra, same}) {
      leaf->leaf = 1;
      leaf->nseq = 1;
      leaf->nleaf = 1;
      leaf->parent = node;
    }
    same->dist = node->dist;
    node->leaf = 0;
    node->nleaf = 2;
    node->name[0] = '\0';
    node->left = extra;
    node->right = same;
    // Draws with replacement, so one sequence can serve several extra leaves. The modulo needs a
    // non-empty set, which redundate checks before calling.
    fprintf(seq_out, ">NR_%d\n%s\n", n_redundated, S->seq[rand() % S->nseq]);
    return node;
  }
  Rredundate(node->left, S, seq_out);
  Rredundate(node->right, S, seq_out);
  Rredundate(node->bottom, S, seq_out);
  return node;
}

tnode *redundate(Sequence *S, tnode *tree, const char *seq_file, const char *tree_file) {
  n_redundated = 0;
  FILE *fp = vfopen(seq_file, "w");
  for (int i = 0; i < S->nseq; i++) fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
  // The extra records follow the set in the same open file: 3 sequences and a tree of 3 leaves
  // give 6 records, NR_1 to NR_3 last, and a tree of 6 leaves. With an empty set the tree is
  // printed undoubled.
  if (S->nseq > 0) Rredundate(tree, S, fp);
  vfclose(fp);
  print_newick_tree(tree, tree_file);
  return tree;
}
