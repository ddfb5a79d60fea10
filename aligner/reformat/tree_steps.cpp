// Tree steps of the reformatting tool.
#include "reformat/tree_steps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "structure/tree_consensus_tools.h"
#include "reformat/reformat_actions.h"
#include "trees/kmeans_tree.h"
#include "trees/outside_aligners.h"
#include "trees/newick_trees.h"
#include "trees/node_support.h"
#include "trees/rooting.h"
#include "trees/split_counts.h"
#include "trees/tree_collapse.h"
#include "trees/tree_compare.h"
#include "trees/tree_builders.h"
#include "trees/tree_edit.h"
#include "trees/tree_scan.h"
#include "trees/tree_lists.h"
#include "trees/tree_values.h"
#include "trees/tree_walks.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Reads one word of the step, where word 0 is the step's name. An index at or past n, or a null
// entry, gives an empty string, so callers can hand the result straight to strcmp or atoi; a
// missing number therefore reads as 0.
const char *word(Reformat_step *s, int i) { return i < s->n && s->words[i] ? s->words[i] : ""; }

// Accepts a null data set, so handlers can pass s->other without checking it first. A missing tree
// stops the run with status 1.
tnode *need_tree(Reformat_step *s, Sequence_data_struc *D) {
  if (!D || !D->T)
    printf_exit(1, stderr, "action %s needs a tree (a Newick input) [FATAL:%s]", s->name, PROGRAM);
  return D->T;
}

// A tree list is held in the target's sequence set, one entry per tree. An absent or empty set
// stops the run, so callers can use entry 0 without a check.
Sequence *need_list(Reformat_step *s) {
  if (!s->target->S || s->target->S->nseq == 0)
    printf_exit(1, stderr, "action %s needs a tree list [FATAL:%s]", s->name, PROGRAM);
  return s->target->S;
}

// Gives null alike for no second input, no sequence set and an empty one. Callers take null as the
// sign to derive the set from the target, or to stop when the second input is required.
Sequence *other_seq(Reformat_step *s) { return s->other && s->other->S && s->other->S->nseq ? s->other->S : nullptr; }

// The target's sequences become S (freed when they were its own) and its
// alignment is rebuilt from them (mode as seq2aln).
void set_target_seq(Reformat_step *s, Sequence *S, int mode) {
  Sequence_data_struc *D = s->target;
  Sequence *old = D->S;
  D->S = S;
  if (D->A) {
    // The alignment lets go of the old set before it is freed, so that free_aln cannot reach the
    // set through it and the decision on the old set stays with the last line.
    if (D->A->S == old) D->A->S = nullptr;
    free_aln(D->A);
  }
  D->A = seq2aln(S, nullptr, mode);
  // The old set is kept when it is also the new one, or when the second input points to it too;
  // freeing it then would leave s->other->S dangling for later steps.
  if (old && old != S && (!s->other || s->other->S != old)) free_sequence(old, -1);
}

// Takes ownership of T. Passing the tree already held is harmless, since it is freed only when the
// pointer differs.
void replace_tree(Sequence_data_struc *D, tnode *T) {
  if (D->T && D->T != T) free_tree(D->T);
  D->T = T;
}

// The exit call keeps the [[noreturn]] promise even if myexit comes back, so handlers need no
// return after it.
[[noreturn]] void end_run(int status) {
  myexit(status);
  exit(status);
}

void not_available(Reformat_step *s) {
  printf_exit(1, stderr, "action %s (%s steps) is not available in this version [FATAL:%s]", s->name,
              reformat_family_name(REFORMAT_TREES), PROGRAM);
}

// The handlers: each works on the step's target data set (its tree,
// sequences or alignment) and returns, or ends the run.

void prune_tree_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  tnode *T = need_tree(s, D);
  if (!other_seq(s)) printf_exit(1, stderr, "action %s needs a second input [FATAL:%s]", s->name, PROGRAM);
  tnode *R = main_prune_tree(T, other_seq(s));
  // When pruning gives a new root, the file name moves to it and is cleared on the old one, so the
  // two nodes never share the pointer when the old root is freed.
  if (R != T) {
    R->file = T->file;
    T->file = nullptr;
    free_tree_node(T);
  }
  // Set directly and not through replace_tree, which would pass the old root to free_tree after
  // free_tree_node has already had it.
  D->T = R;
}

void redundate_step(Reformat_step *s) {
  // The roles are swapped compared with pruning: the tree comes from the second input and the
  // sequences from the target.
  tnode *T = need_tree(s, s->other);
  Sequence *S = s->target->S;
  if (!S || S->nseq == 0) printf_exit(1, stderr, "action %s needs sequences [FATAL:%s]", s->name, PROGRAM);
  // Output names come from the first sequence file and the tree's file, with "seq" and "tree" as
  // fallbacks. A set read from "fam.fa" is written to "fam.fa.redundated".
  const std::string seq_out = std::string(S->file && S->file[0][0] ? S->file[0] : "seq") + ".redundated";
  const std::string tree_out = std::string(T->file && T->file[0] ? T->file : "tree") + ".redundated";
  HERE("%s %s", tree_out.c_str(), seq_out.c_str());
  redundate(S, T, seq_out.c_str(), tree_out.c_str());
}

void aln2km_tree_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  if (s->n < 2 || !word(s, 1)[0]) {
    fprintf_error(stderr, "-aln2km_tree <mode:diaa|triaa|aln> <nboot>");
    end_run(1);
  }
  if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs an alignment [FATAL:%s]", s->name, PROGRAM);
  // The second number may be left out and is then passed as 0. The new tree is built from the
  // alignment before replace_tree frees the old one.
  replace_tree(D, aln2km_tree(D->A, word(s, 1), s->n > 2 ? atoi(word(s, 2)) : 0));
}

void unresolved_nodes_step(Reformat_step *s) {
  tnode *T = need_tree(s, s->target);
  const int n = tree2nseq(T);
  // one more entry for a group holding every leaf
  int *hist = (int *)vcalloc((size_t)n + 2, sizeof(int));
  tree2nnode_unresolved(T, hist);
  // The table is indexed by group size and starts zeroed, so only sizes that occur are printed.
  // With 5 leaves it has 7 entries and the loop reads 0 to 5.
  for (int i = 0; i <= n; i++)
    if (hist[i]) fprintf(stdout, "SIZE: %d COUNT: %d\n", i, hist[i]);
  vfree(hist);
  end_run(0);
}

void tree2seq_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  Sequence *S = tree2seq(need_tree(s, D), nullptr);
  set_target_seq(s, S, 1);
  // Each leaf gets a placeholder row. "sequence" takes 9 bytes with its terminator, so the rows
  // are resized to 10 before the copy.
  D->A = realloc_aln(D->A, 10);
  D->A->len_aln = 1;
  for (int i = 0; i < D->A->nseq; i++) strcpy(D->A->seq_al[i], "sequence");
}

void seq2dpatree_step(Reformat_step *s) { replace_tree(s->target, seq2dpa_tree(s->target->S, "ktup")); }

void tree2dpatree_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  // An alignment with rows in the second input takes precedence over the target's own. The matrix
  // name falls back to "idmat" when the step has no further word.
  Alignment *A = s->other && s->other->A && s->other->A->nseq ? s->other->A : D->A;
  tree2dpa_tree(need_tree(s, D), A, s->n > 1 ? word(s, 1) : "idmat");
}

void tree2group_step(Reformat_step *s) {
  tnode *T = need_tree(s, s->target);
  Sequence *S = tree2seq(T, nullptr);
  // The leaf set is taken from the tree itself, and the tree is recoded against that same set
  // before grouping, so both must be the pair passed to tree2group. The last word is passed on
  // only when the step has exactly four words, its name included.
  recode_tree(T, S);
  tree2group(T, S, atoi(word(s, 1)), atoi(word(s, 2)), s->n == 4 ? word(s, 3) : nullptr, stdout);
  free_sequence(S, -1);
  end_run(0);
}

void unroot_step(Reformat_step *s) { s->target->T = unroot_tree(need_tree(s, s->target)); }

void treelist_prune_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  Sequence *L = need_list(s);
  // own is set only when this step builds the leaf set itself, so it is what gets freed below; a
  // set from the second input still belongs to s->other.
  Sequence *own = other_seq(s) ? nullptr : treelist2sub_seq(L, atoi(word(s, 1)));
  Sequence *S = own ? own : other_seq(s);
  if (!S) printf_exit(1, stderr, "action %s: no leaf is shared by enough trees [FATAL:%s]", s->name, PROGRAM);
  // The returned list is dropped at once. The step's result is L itself, from which the alignment
  // is rebuilt below.
  free_treelist(treelist2prune_treelist(L, S, nullptr));
  free_sequence(own, -1);
  if (D->A) {
    // set_target_seq does not fit here because L stays the target's set. Only the alignment is
    // replaced, and it is detached first so that free_aln cannot reach L through it.
    if (D->A->S == L) D->A->S = nullptr;
    free_aln(D->A);
  }
  D->A = seq2aln(L, nullptr, '+');
}

void treelist2groups_step(Reformat_step *s) {
  Sequence *L = need_list(s);
  // Without a second input the leaf set is built from the whole list and freed here before the run
  // ends.
  Sequence *own = other_seq(s) ? nullptr : treelist2seq(L);
  int **t = treelist2groups(L, own ? own : other_seq(s), s->n > 1 ? word(s, 1) : nullptr, stdout);
  free_int(t, -1);
  free_sequence(own, -1);
  end_run(0);
}

void tree2dist_step(Reformat_step *s) {
  tnode *T = need_tree(s, s->target);
  Sequence *S = other_seq(s);
  Sequence *own = S ? nullptr : tree2seq(T, nullptr);
  int ***d = tree2dist(T, S, nullptr);
  // The names label the rows and columns of d by position. Without a second input tree2dist gets a
  // null set and the names come from tree2seq, so the labels depend on both listing the leaves of
  // T in the same order.
  Sequence *names = S ? S : own;
  // "length" picks the second matrix; another word, or none, picks the first. Both are freed below
  // whichever was printed.
  const int which = strcmp(word(s, 1), "length") == 0 ? 1 : 0;
  for (int i = 0; i < names->nseq; i++) {
    fprintf(stdout, "%-15s ", names->name[i]);
    for (int j = 0; j < names->nseq; j++) fprintf(stdout, " %4d", d[which][i][j]);
    fprintf(stdout, "\n");
  }
  free_int(d[0], -1);
  free_int(d[1], -1);
  vfree(d);
  free_sequence(own, -1);
  end_run(0);
}

// "treelist2lti" reads its percentage from word 2, "treelist2frame" from
// word 1 and prints the frames before the instabilities.
void treelist2lti_or_frame(Reformat_step *s, bool lti) {
  Sequence *L = need_list(s);
  // Word 1 always goes to treelist2lti as well. "treelist2lti 5 80" selects leaves with 80 and
  // passes 5 on, while "treelist2frame 80" uses 80 for both.
  Sequence *own = other_seq(s) ? nullptr : treelist2sub_seq(L, atoi(word(s, lti ? 2 : 1)));
  Sequence *S = own ? own : other_seq(s);
  // S can be null only when treelist2sub_seq found no leaves, because own is skipped only if the
  // second input has sequences.
  if (!S) printf_exit(1, stderr, "action %s: no leaf is shared by enough trees [FATAL:%s]", s->name, PROGRAM);
  if (!lti) treelist2frame(L, S);
  free_int(treelist2lti(L, S, atoi(word(s, 1)), stdout), -1);
  free_sequence(own, -1);
  end_run(0);
}

void treelist2lti_step(Reformat_step *s) { treelist2lti_or_frame(s, true); }

void treelist2frame_step(Reformat_step *s) { treelist2lti_or_frame(s, false); }

void treelist2seq_step(Reformat_step *s) {
  Sequence *S = treelist2sub_seq(need_list(s), atoi(word(s, 1)));
  if (!S) printf_exit(1, stderr, "action %s: no leaf is shared by enough trees [FATAL:%s]", s->name, PROGRAM);
  // The leaf set takes the place of the tree list, so a later step that needs the list will not
  // find it in this target.
  set_target_seq(s, S, 1);
}

void treelist2dmat_step(Reformat_step *s) { treelist2dmat(need_list(s)); }

void tree2collapse_step(Reformat_step *s) {
  // Without a tree of its own, the target takes the first Newick string of its alignment's tree
  // list, and keeps the parsed tree as D->T for later steps.
  Sequence_data_struc *D = s->target;
  if (!D->T && D->A && D->A->tree_list && D->A->tree_list->nseq)
    D->T = newick_string2tree(D->A->tree_list->seq_al[0]);
  tnode *T = need_tree(s, D);
  if (strcmp(word(s, 1), "groups") == 0) {
    // A count of 3 gives g = 4, so the loop collapses the groups "-1", "-2" and "-3" in turn. A
    // missing count reads as 0 and collapses nothing.
    const int g = atoi(word(s, 2)) + 1;
    for (int k = 1; k < g; k++) collapse_tree(T, nullptr, ("-" + std::to_string(k)).c_str());
  } else {
    for (int i = 1; i < s->n; i++) {
      // Works on a copy, so the step's own words stay unchanged. Backslashes stand for spaces, so
      // that one word can carry several parts: "a\b" becomes "a b".
      std::string p = word(s, i);
      for (char &c : p)
        if (c == '\\') c = ' ';
      collapse_tree(T, nullptr, p.c_str());
    }
  }
  // Done last, so that the new sequences and alignment list the leaves left after every collapse.
  set_target_seq(s, tree2seq(T, nullptr), 1);
}

// The tool gets the words after the step's name, hence n - 1 and words + 1.
void collapse_tree_step(Reformat_step *s) { tree2collapsed_tree(need_tree(s, s->target), s->n - 1, s->words + 1); }

void node_sort_step(Reformat_step *s) { node_sort(word(s, 1), need_tree(s, s->target)); }

void tree_cmp_list_step(Reformat_step *s) {
  if (!other_seq(s))
    printf_exit(1, stderr, "action %s needs a tree list as second input [FATAL:%s]", s->name, PROGRAM);
  main_compare_trees_list(need_tree(s, s->target), other_seq(s), stdout);
}

// Needs a tree in both inputs. The step returns after its report, so later steps still run, unlike
// the reports that finish with end_run.
void tree_cmp_step(Reformat_step *s) {
  main_compare_trees(need_tree(s, s->target), need_tree(s, s->other), stdout);
}

void split_cmp_step(Reformat_step *s) {
  main_compare_splits(need_tree(s, s->target), need_tree(s, s->other), word(s, 1), stdout);
}

void tree2nni_step(Reformat_step *s) {
  tree2nni(need_tree(s, s->target), nullptr, stdout);
  end_run(0);
}

// The average support of the target's tree, else of the Newick string
// heading its tree list or its alignment.
float target_avg_bs(Sequence_data_struc *D) {
  if (D->T) return tree2avg_bs(D->T);
  if (D->A && D->A->tree_list && D->A->tree_list->nseq) return newick2avg_bs(D->A->tree_list->seq_al[0]);
  if (D->A && D->A->nseq) return newick2avg_bs(D->A->seq_al[0]);
  // With no tree, tree list or alignment row to read, "print bs" shows 0.00 instead of stopping
  // the run.
  return 0;
}

void print_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  // One step can ask for several values, printed in the order of its words; unknown words are
  // skipped. "nseq" counts alignment rows, so a target holding only a tree gives 0.
  for (int i = 1; i < s->n; i++) {
    if (strcmp(word(s, i), "bs") == 0)
      fprintf(stdout, "AVERAGE_BS: %.2f\n", target_avg_bs(D));
    else if (strcmp(word(s, i), "nseq") == 0)
      fprintf(stdout, "NSEQ: %d\n", D->A ? D->A->nseq : 0);
  }
}

void tree_cog_cmp_step(Reformat_step *s) {
  main_compare_cog_tree(need_tree(s, s->target), word(s, 1));
  end_run(0);
}

void tree_aln_cmp_step(Reformat_step *s) {
  if (!s->other || !s->other->A)
    printf_exit(1, stderr, "action %s needs an alignment as second input [FATAL:%s]", s->name, PROGRAM);
  main_compare_aln_tree(need_tree(s, s->target), s->other->A, stdout);
  end_run(0);
}

void treelist2splits_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  if (D->T) {
    // the tree's own file as a list of one tree
    Sequence *one = declare_sequence(1, 1, 1);
    snprintf(one->name[0], 101, "%s", D->T->file ? D->T->file : D->file);
    // The one-entry set becomes the target's S, so need_list below finds it and the same call
    // serves a single tree and a list.
    set_target_seq(s, one, '+');
  }
  treelist2splits(need_list(s), other_seq(s));
}

// Returns null instead of stopping, because the steps that use it treat the reference tree as
// optional.
tnode *other_tree(Reformat_step *s) { return s->other && s->other->T ? s->other->T : nullptr; }

void count_splits_step(Reformat_step *s) {
  split_struc **sp = count_splits(other_tree(s), need_list(s), s->n > 1 ? word(s, 1) : nullptr);
  // The array ends with a null entry. The sequence set is reached through the first split and
  // freed once, which has to happen before the loop frees that split.
  if (sp[0]) free_sequence(sp[0]->seq, -1);
  for (int k = 0; sp[k]; k++) free_split(sp[k]);
  vfree(sp);
  end_run(0);
}

void splits2tree_step(Reformat_step *s) {
  tnode *T = split2tree(other_tree(s), need_list(s), s->n > 1 ? word(s, 1) : nullptr);
  // Checked before replace_tree, which would otherwise free the current tree and leave the target
  // with none.
  if (!T) printf_exit(1, stderr, "action %s: no split to build a tree from [FATAL:%s]", s->name, PROGRAM);
  replace_tree(s->target, T);
}

void count_groups_step(Reformat_step *s) { count_tree_groups(need_list(s), s->n > 1 ? word(s, 1) : nullptr); }

void treelist2leafgroup_step(Reformat_step *s) {
  treelist2leafgroup(need_list(s), other_seq(s), s->n > 1 ? word(s, 1) : nullptr);
}

void tree2node_step(Reformat_step *s) {
  // The score input is optional: null is passed when it is missing or has no entries.
  print_node_list(need_tree(s, s->target), s->score && s->score->S && s->score->S->nseq ? s->score->S : nullptr);
}

void tree2ns_step(Reformat_step *s) {
  if (!other_seq(s))
    printf_exit(1, stderr, "action %s needs a list of replicate files as second input [FATAL:%s]", s->name, PROGRAM);
  treelist2ns(need_tree(s, s->target), other_seq(s), s->n > 1 ? word(s, 1) : nullptr);
}

void treelist2bs_step(Reformat_step *s) {
  // Reads the trees from the alignment, not from the sequence set that need_list checks. Any word
  // other than "cons" or "best", or none at all, selects the plain node support.
  Alignment *A = s->target->A;
  if (!A || A->nseq == 0) printf_exit(1, stderr, "action %s needs a tree list [FATAL:%s]", s->name, PROGRAM);
  if (strcmp(word(s, 1), "cons") == 0)
    treelist2cons(A);
  else if (strcmp(word(s, 1), "best") == 0)
    treelist2node_support_best(A);
  else
    treelist2node_support(A);
}

void aln2tree_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs an alignment [FATAL:%s]", s->name, PROGRAM);
  tnode *T = tree_compute(D->A, s->n - 1, s->words + 1);
  // A null result means the words after the step's name gave no tree; stopping here keeps null
  // from replacing the target's tree.
  if (!T) printf_exit(1, stderr, "action %s: no tree for the words given [FATAL:%s]", s->name, PROGRAM);
  replace_tree(D, T);
}

void tree_scan_step(Reformat_step *s) {
  Sequence_data_struc *D = s->target;
  if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs an alignment [FATAL:%s]", s->name, PROGRAM);
  const char *scan = s->n > 1 ? word(s, 1) : nullptr;
  // A scan word containing "help" lifts the need for a reference tree, so tree_scan can receive a
  // null reference only in that case.
  if (!(scan && strstr(scan, "help")) && (!s->other || !s->other->T))
    printf_exit(1, stderr, "action %s needs a reference tree as second input [FATAL:%s]", s->name, PROGRAM);
  tree_scan(D->A, s->other ? s->other->T : nullptr, scan, s->n > 2 ? word(s, 2) : nullptr);
}

void similarities2tree_step(Reformat_step *s) { replace_tree(s->target, similarities_file2tree(word(s, 1))); }

// A missing word reads as 0, so the step then passes 0 as the new value; change_distances does the
// same with 0.0.
void change_bootstrap_step(Reformat_step *s) { reset_boot_tree(need_tree(s, s->target), atoi(word(s, 1))); }

void change_distances_step(Reformat_step *s) {
  reset_dist_tree(need_tree(s, s->target), (float)atof(word(s, 1)));
}

// Every tree step name and its handler (names that mean the same step
// share one).
struct Tree_step_handler {
  const char *name;
  void (*run)(Reformat_step *s);
};

// Searched from the top by exact, case-sensitive name. No name occurs twice, so the order of the
// entries does not matter; a new step needs its handler above and one entry here.
const Tree_step_handler tree_step_handlers[] = {
    {"tree_prune", prune_tree_step},
    {"prune_tree", prune_tree_step},
    {"redundate", redundate_step},
    {"aln2km_tree", aln2km_tree_step},
    {"tree2unresolved_nodes", unresolved_nodes_step},
    {"tree2seq", tree2seq_step},
    {"seq2dpatree", seq2dpatree_step},
    {"tree2dpatree", tree2dpatree_step},
    {"tree2group", tree2group_step},
    {"unroot", unroot_step},
    {"treelist_prune", treelist_prune_step},
    {"prune_treelist", treelist_prune_step},
    {"treelist2group", treelist2groups_step},
    {"treelist2groups", treelist2groups_step},
    {"tree2dist", tree2dist_step},
    {"treelist2lti", treelist2lti_step},
    {"treelist2frame", treelist2frame_step},
    {"treelist2seq", treelist2seq_step},
    {"treelist2dmat", treelist2dmat_step},
    {"tree2collapse", tree2collapse_step},
    {"collapse_tree", collapse_tree_step},
    {"node_sort", node_sort_step},
    {"tree_cmp_list", tree_cmp_list_step},
    {"tree_cmp", tree_cmp_step},
    {"tree_compare", tree_cmp_step},
    {"split_cmp", split_cmp_step},
    {"tree2nni", tree2nni_step},
    {"print", print_step},
    {"tree_cog_cmp", tree_cog_cmp_step},
    {"tree_aln_cmp", tree_aln_cmp_step},
    {"treelist2splits", treelist2splits_step},
    {"count_splits", count_splits_step},
    {"splits2tree", splits2tree_step},
    {"count_groups", count_groups_step},
    {"treelist2leafgroup", treelist2leafgroup_step},
    {"tree2node", tree2node_step},
    {"tree2ns", tree2ns_step},
    {"treelist2bs", treelist2bs_step},
    {"tree2bs", treelist2bs_step},
    {"aln2tree", aln2tree_step},
    {"tree_scan", tree_scan_step},
    {"similarities2tree", similarities2tree_step},
    {"change_bootstrap", change_bootstrap_step},
    {"change_distances", change_distances_step},
};

}  // namespace

void tree_step(Reformat_step *s) {
  for (const Tree_step_handler &h : tree_step_handlers)
    if (strcmp(s->name, h.name) == 0) {
      const std::string tool = std::string("action ") + s->name;  // named by the tree tools' memory refusals
      // The string lives until the handler has returned, so the pointer stays valid for the whole
      // step.
      set_tree_tool_name(tool.c_str());
      h.run(s);
      // Cleared before the string goes out of scope, so no tool name outlasts its step. Handlers
      // that end the run never get here.
      set_tree_tool_name(nullptr);
      return;
    }
  // Reached only when no entry matched, since a match returns from inside the loop.
  not_available(s);
}

void connect_tree_steps(void) { set_reformat_step_family(REFORMAT_TREES, tree_step); }
