/*
 * Aligns a set of sequences bottom-up along a guide tree. tree_aln hands the job either to an
 * outside program or to local_tree_aln, which brings rows and leaf numbers into one order and then
 * visits the tree children first, so that merge_children joins two groups once each is aligned
 * within itself. Each merge goes through profile_pair_wise and changes the rows of the shared
 * Alignment in place. Depending on dp_mode and processors, parts of the walk run in child
 * processes. After an outside program, tree2ao derives the leaf order and the split list from the
 * tree.
 */
#include "msa/tree_aln.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "formats/aln_readers.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/lib_dump.h"
#include "library/lib_file.h"
#include "library/residue_pairs.h"
#include "msa/forked_subtrees.h"
#include "msa/master_pair.h"
#include "msa/pair_dispatch.h"
#include "trees/newick_trees.h"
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
#include "records/small_records.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

tnode *merge_children(tnode *node, Alignment *A, Constraint_list *CL, int print);
std::set<const tnode *> align_small_subtrees(tnode *root, Alignment *A, Constraint_list *CL);
void merge_above(tnode *node, const std::set<const tnode *> &done, Alignment *A, Constraint_list *CL);

// Library dump of the collapsing engines (made on first use).
char *collapse_dump = nullptr;

// Maps each sequence to the highest index whose name agrees in the first 100 characters, so
// duplicates share one number: names x, y, x give 2, 1, 2. The scan meets i itself at the latest,
// so no entry keeps -1.
void rebuild_translation(Constraint_list *CL) {
  Sequence *S = CL->S;
  vfree(CL->translation);
  CL->translation = (int *)vcalloc((size_t)(S->nseq > 0 ? S->nseq : 1), sizeof(int));
  for (int i = 0; i < S->nseq; i++) {
    int found = -1;
    for (int j = S->nseq - 1; j >= 0 && found < 0; j--)
      if (strncmp(S->name[i], S->name[j], 100) == 0) found = j;
    CL->translation[i] = found;
  }
}

// Primes the scorer's one-time set-up before the merges.
void prime_scorer(Constraint_list *CL) {
  Sequence *S = CL->S;
  // Residue 1 of sequences 0 and 1 is scored and the value dropped, so both must exist and be
  // non-empty. Running before any child starts lets the children inherit what the call sets up in
  // memory.
  if (!CL->evaluate_residue_pair || !S || S->nseq < 2 || !S->seq[0][0] || !S->seq[1][0]) return;
  CL->evaluate_residue_pair(CL, 0, 1, 1, 1);
}

// Marks the nodes where rec_local_tree_aln aligns both subtrees in parallel. A marked node starts
// two children, hence at most half as many nodes as processors.
void flag_forked_nodes(tnode *root, Alignment *A) {
  const int half = get_nproc() / 2;
  const int nnode = tree2nnode(root);
  tnode **list = tree2node_list(root, nullptr);
  int **table = declare_int(nnode + 1, 3);
  for (int r = 0; r < nnode; r++) {
    table[r][0] = r;
    tnode *n = list[r];
    if (n->leaf || !n->left || !n->right) continue;
    const int nl = n->left->nseq, nr = n->right->nseq;
    const int lo = nl < nr ? nl : nr, hi = nl < nr ? nr : nl;
    // The smaller side decides and the larger breaks ties: with 100 rows, sides of 30 and 40 give
    // 3040, while 5 and 90 give 590. The first node shares its work far more evenly.
    table[r][1] = lo * A->nseq + hi;
    table[r][2] = lo;
  }
  sort_int_inv(table, 3, 1, 0, nnode);
  // The spare last row of the table keeps r <= nnode within bounds. A side of one sequence has
  // nothing to align, so the smaller side must exceed 1.
  for (int r = 0; r < half && r <= nnode; r++)
    if (table[r][2] > 1) list[table[r][0]]->local_flag = 1;
  free_int(table, -1);
  vfree(list);
}

// The two subtrees in two children; the second prints only when the
// first does not align the larger side.
void forked_merge(tnode *node, Alignment *A, Constraint_list *CL, int print) {
  const int second = print == 1 && node->left->nseq > node->right->nseq ? 0 : print;
  align_subtrees_in_children({{node->left, print}, {node->right, second}}, A, 2, 0,
                             [&](tnode *side, int p) { rec_local_tree_aln(side, A, CL, p); });
}

// The dp_modes whose merges walk the library on threads (with "msa").
bool walks_on_threads(const char *dp_mode) {
  return !strcmp(dp_mode, "linked_pair_wise") || !strcmp(dp_mode, "razurodir_pair_wise");
}

// A node holding one sequence counts as a leaf even without the leaf mark; an empty leaf adds
// nothing.
void collect_leaves(const tnode *node, std::vector<int> &order) {
  if (!node) return;
  if (node->leaf || node->nseq == 1) {
    if (node->nseq >= 1) order.push_back(node->lseq[0]);
    return;
  }
  collect_leaves(node->left, order);
  collect_leaves(node->right, order);
}

// Alignment.tree_order: the names of the leaves below node, left to right.
void set_leaf_order(const tnode *node, Alignment *A, Sequence *S) {
  std::vector<int> order;
  collect_leaves(node, order);
  for (size_t k = 0; k < order.size(); k++) set_text_row(A->tree_order, (int)k, S->name[order[k]], 300);
}

// State of a tree2ao walk: the slot table it returns and the next group number, where 0 means that
// no walk is under way.
tnode **split_list = nullptr;
int group_counter = 0;

}  // namespace

// An unset, empty or "NO" aligner name selects the merges of local_tree_aln, which return null;
// the outside path returns the split list.
tnode **tree_aln(tnode *left, tnode *right, Alignment *A, int nseq, Constraint_list *CL) {
  A->n_tied_paths = 0;
  const char *outside = CL->param ? CL->param->external_aligner : nullptr;
  if (outside && outside[0] && strcmp(outside, "NO") != 0) return seqan_tree_aln(left, right, A, nseq, CL);
  const bool collapse = strstr(CL->dp_mode, "collapse") != nullptr;
  if (collapse) {
    if (!collapse_dump) collapse_dump = vtmpnam(nullptr);
    dump_constraint_list(CL, collapse_dump, "w");
  }
  tnode **result = local_tree_aln(left, right, A, nseq, CL);
  // The library is emptied and read back from the dump taken before the merges, so the caller does
  // not see what a collapsing run did to it.
  if (collapse) {
    empty_constraint_list(CL);
    undump_constraint_list(CL, collapse_dump);
  }
  return result;
}

tnode **local_tree_aln(tnode *left, tnode *right, Alignment *A, int nseq, Constraint_list *CL) {
  static int display = -1;
  if (display == -1) display = get_int_variable("display");
  if (!left && !right) return nullptr;
  // With both sides given, the root is their parent; a side given alone is itself the root.
  tnode *root = left && right ? right->parent : (left ? left : right);
  if (!root) return nullptr;
  Sequence *S = CL->S;
  FILE *log = CL->log_stream;
  if (log) {
    fprintf(log, "\nPROGRESSIVE_ALIGNMENT [Tree Based]\n");
    if (display > nseq || display < 0)
      for (int i = 0; i < nseq && i < A->nseq; i++) fprintf(log, "Group %4d: %s\n", i + 1, A->name[i]);
    fprintf(log, "\n");
  }
  rebuild_translation(CL);
  // Row i must hold sequence i from here on, because the merges use the lseq numbers of the tree
  // directly as row numbers of A.
  reorder_aln(A, S->name, S->nseq);
  A->nseq = S->nseq;
  recode_tree_leaves(root, S);
  index_tree_node(root);
  prime_scorer(CL);
  // Children work on copies of the memory, so a library changed by a collapsing merge there would
  // not reach the parent; those modes stay in one process.
  const bool forks = strstr(CL->multi_core, "msa") && !strstr(CL->dp_mode, "collapse") && !pair_wise_reports(CL) &&
                     get_nproc() >= 2;
  if (forks && walks_on_threads(CL->dp_mode)) {
    // The argument is evaluated before merge_above starts, so the small subtrees are finished when
    // the merges above read their rows. An empty set makes merge_above walk the whole tree.
    merge_above(root, align_small_subtrees(root, A, CL), A, CL);
  } else {
    if (forks) flag_forked_nodes(root, A);
    rec_local_tree_aln(root, A, CL, 1);
  }
  set_leaf_order(root, A, S);
  // The root merge leaves the rows at one length, so row 0 gives it. A tree of a single leaf has
  // no merge and gets its length here.
  A->len_aln = (int)strlen(A->seq_al[0]);
  if (log) fprintf(log, "\n\n");
  return nullptr;
}

tnode *rec_local_tree_aln(tnode *node, Alignment *A, Constraint_list *CL, int print) {
  if (!node || node->nseq == 1 || node->leaf) return nullptr;
  if (node->local_flag) {
    forked_merge(node, A, CL, print);
  } else {
    rec_local_tree_aln(node->left, A, CL, print);
    rec_local_tree_aln(node->right, A, CL, print);
  }
  return merge_children(node, A, CL, print);
}

namespace {

// The two groups below node, aligned already, merged into one.
tnode *merge_children(tnode *node, Alignment *A, Constraint_list *CL, int print) {
  tnode *l = node->left, *r = node->right;
  const int score = profile_pair_wise(A, l->nseq, l->lseq, r->nseq, r->lseq, CL);
  A->score_aln = score;
  node->score = (float)score;
  // Rows outside this node may still have other lengths, so one of its own rows is measured.
  A->len_aln = (int)strlen(A->seq_al[node->lseq[0]]);
  if (print == 1 && CL->log_stream) {
    const int n = CL->S->nseq;
    // From 50 sequences on, the carriage return rewrites one terminal line instead of adding one
    // per merge. The right group is printed first although the left one is group 0 of the merge.
    fprintf(CL->log_stream, "%s\tGroup %4d: [Group %4d (%4d seq)] with [Group %4d (%4d seq)]-->[Len=%5d][PID:%d]%s",
            n >= 50 ? "\r" : "\n", node->index, r->index, r->nseq, l->index, l->nseq, A->len_aln, (int)getpid(),
            node->local_flag ? "[Forked]" : "");
  }
  return node;
}

// The library-walking engines share each merge among threads, which pays
// little on the many small merges near the leaves: the subtrees of at most
// nseq / nproc sequences are aligned first in one-thread children, nproc
// at a time, the largest first; the merges above them follow here. Every
// merge computes what the one-process walk computes. Returns the subtrees.
std::set<const tnode *> align_small_subtrees(tnode *root, Alignment *A, Constraint_list *CL) {
  const int nproc = get_nproc();
  // The limit is one processor's share, but at least 2, the smallest group with a merge: 100
  // sequences on 8 processors give 12, while 10 on 8 give 1, raised to 2. A single subtree leaves
  // nothing to run side by side.
  const std::vector<tnode *> subtrees = subtrees_up_to(root, std::max(2, root->nseq / nproc));
  if (subtrees.size() < 2) return {};
  std::vector<Subtree_job> jobs;
  for (tnode *t : subtrees) jobs.push_back({t, 1});
  align_subtrees_in_children(jobs, A, nproc, 1, [&](tnode *t, int p) { rec_local_tree_aln(t, A, CL, p); });
  return std::set<const tnode *>(subtrees.begin(), subtrees.end());
}

// The merges of the nodes above the groups in done, in the order of
// rec_local_tree_aln.
void merge_above(tnode *node, const std::set<const tnode *> &done, Alignment *A, Constraint_list *CL) {
  // A node in done ends the descent: its rows are aligned already, and going below it would merge
  // them a second time.
  if (!node || node->nseq == 1 || node->leaf || done.count(node)) return;
  merge_above(node->left, done, A, CL);
  merge_above(node->right, done, A, CL);
  merge_children(node, A, CL, 1);
}

}  // namespace

// Hands pair_wise kept copies of the two lists instead of the tree's own lseq arrays.
int profile_pair_wise(Alignment *A, int size1, int *list1, int size2, int *list2, Constraint_list *CL) {
  static int *ns = nullptr;
  static int **ls = nullptr;
  const int master = atoigetenv("MASTER_PROFILE");
  if (!ns) {
    const int n = (CL->S ? CL->S->nseq : 0) + 1;
    ns = (int *)vcalloc(2, sizeof(int));
    ls = (int **)vcalloc(2, sizeof(int *));
    for (int g = 0; g < 2; g++) ls[g] = (int *)vcalloc((size_t)n, sizeof(int));
  }
  const int size[2] = {size1, size2};
  int *list[2] = {list1, list2};
  for (int g = 0; g < 2; g++) {
    // The first call sized these arrays for its own set, so a larger group in a later call may
    // need more room.
    if (read_size_int(ls[g], sizeof(int)) < size[g] + 1) ls[g] = (int *)vrealloc(ls[g], (size_t)(size[g] + 1) * sizeof(int));
    memcpy(ls[g], list[g], (size_t)size[g] * sizeof(int));
  }
  // set_profile_master can return an ns of another length, so a call without master rows goes back
  // to two entries.
  if (!master && read_size_int(ns, sizeof(int)) != 2) {
    vfree(ns);
    ns = (int *)vcalloc(2, sizeof(int));
  }
  ns[0] = size1;
  ns[1] = size2;
  if (!master) return pair_wise(A, ns, ls, CL);
  ns = set_profile_master(A, ns, ls, CL);
  const int score = pair_wise(A, ns, ls, CL);
  // ns is reused by the next call, so a third entry is cleared rather than carried over.
  if (read_size_int(ns, sizeof(int)) == 3) ns[2] = 0;
  return score;
}

// Tree, sequences and library go out through temporary files and an alignment comes back. left
// must have a parent, which is printed as the root.
tnode **seqan_tree_aln(tnode *left, tnode *right, Alignment *A, int, Constraint_list *CL) {
  Sequence *S = CL->S;
  char *tree_file = vtmpnam(nullptr), *seq_file = vtmpnam(nullptr), *lib_file = vtmpnam(nullptr);
  char *out_file = vtmpnam(nullptr);
  print_newick_tree(left->parent, tree_file);
  Alignment *B = seq2aln(S, nullptr, 1);
  main_output_fasta_seq(seq_file, B, 0);
  free_aln(B);
  FILE *lib = save_constraint_list(CL, 0, CL->ne, lib_file, nullptr, "ascii", S);
  vfclose(lib);
  const char *command = CL->param->external_aligner;
  char *q[4] = {shell_quote(lib_file), shell_quote(seq_file), shell_quote(tree_file), shell_quote(out_file)};
  FILE *log = CL->log_stream ? CL->log_stream : stderr;
  fprintf(log, "\n********* USE EXTERNAL ALIGNER: START:\n\tCOMMAND: %s -lib %s -seq %s -usetree %s -outfile %s\n", command,
          lib_file, seq_file, tree_file, out_file);
  const int status = printf_system("%s -lib %s -seq %s -usetree %s -outfile %s", command, q[0], q[1], q[2], q[3]);
  for (char *w : q) vfree(w);
  fprintf(log, "\n********* USE EXTERNAL ALIGNER: END\n");
  if (status != 0 || !file_exists(nullptr, out_file))
    printf_exit(1, stderr, "\nthe outside aligner \"%s\" failed (status %d) or wrote no alignment [FATAL:%s]\n", command,
                status, PROGRAM);
  A = main_read_aln(out_file, A);
  // Every sequence present once, rows of one length.
  bool good = A && A->nseq == S->nseq;
  for (int i = 0; good && i < S->nseq; i++) good = name_is_in_list(S->name[i], A->name, A->nseq, 100) >= 0;
  for (int i = 1; good && i < A->nseq; i++) good = strlen(A->seq_al[i]) == strlen(A->seq_al[0]);
  if (!good)
    printf_exit(1, stderr,
                "\nthe outside aligner \"%s\" returned an alignment without every sequence or with rows of unequal "
                "length [FATAL:%s]\n",
                command, PROGRAM);
  return tree2ao(left, right, A, A->nseq, CL);
}

// Handles two sibling nodes, with nleaf as the ready mark: at 0 the pair below is walked first, at
// 1 the node can be paired. A pair holding n sequences ends the walk.
tnode **tree2ao(tnode *P, tnode *S, Alignment *A, int n, Constraint_list *CL) {
  Sequence *set = CL->S;
  // The outermost call releases the previous split list. Inner groups are numbered from nseq
  // upward, clear of the leaves: four sequences use 0 to 3, their merges 4, 5 and 6.
  if (group_counter == 0) {
    vfree(split_list);
    split_list = (tnode **)vcalloc((size_t)(set->nseq > 0 ? set->nseq : 1), sizeof(tnode *));
    rebuild_translation(CL);
    group_counter = set->nseq;
    reorder_aln(A, set->name, set->nseq);
    A->nseq = n;
  }
  if (P->parent != S->parent) printf_exit(1, stderr, "Tree Pb [FATAL:%s]", PROGRAM);
  if (P->nleaf == 0) tree2ao(P->left, P->right, A, n, CL);
  if (S->nleaf == 0) tree2ao(S->left, S->right, A, n, CL);
  tnode *parent = P->parent;
  int pair_nseq = 0;
  if (P->nleaf == 1 && S->nleaf == 1) {
    pair_nseq = P->nseq + S->nseq;
    if (P->nseq == 1) P->group = CL->translation[P->lseq[0]];
    if (S->nseq == 1) S->group = CL->translation[S->lseq[0]];
    parent->group = group_counter++;
    if (pair_nseq == n) {
      set_leaf_order(parent, A, set);
      group_counter = 0;
    }
  }
  // Tells the call one level up that the parent can be paired. Inner sides fall back to 0 below,
  // so the tree can be walked again.
  if (parent && parent->parent) parent->nleaf = 1;
  for (tnode *side : {P, S}) {
    if (side->leaf) {
      split_list[CL->translation[side->lseq[0]]] = side;
      side->score = 100;
    } else {
      side->nleaf = 0;
    }
  }
  if (CL->split && split_condition(pair_nseq, A->score_aln, CL)) {
    // The group gives up its slots and one of them takes the parent, so a larger group that passes
    // replaces the smaller ones stored earlier in the bottom-up walk.
    for (int i = 0; i < parent->nseq; i++) split_list[parent->lseq[i]] = nullptr;
    split_list[S->lseq[0]] = parent;
  }
  return split_list;
}

// A threshold of 0 switches its test off. With limits 10 and 50, a group of 8 scoring 60 passes;
// 12 sequences or a score of 40 fail.
int split_condition(int nseq, int score, Constraint_list *CL) {
  const bool small = CL->split_nseq_thres == 0 || nseq <= CL->split_nseq_thres;
  const bool good = CL->split_score_thres == 0 || score >= CL->split_score_thres;
  return small && good;
}
