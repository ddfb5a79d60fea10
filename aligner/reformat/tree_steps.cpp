// Tree steps of the reformatting tool.
#include "reformat/tree_steps.h"

#include <cstdio>
#include <initializer_list>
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

bool is(const char *name, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (strcmp(name, n) == 0) return true;
  return false;
}

const char *word(Reformat_step *s, int i) { return i < s->n && s->words[i] ? s->words[i] : ""; }

tnode *need_tree(Reformat_step *s, Sequence_data_struc *D) {
  if (!D || !D->T)
    printf_exit(1, stderr, "action %s needs a tree (a Newick input) [FATAL:%s]", s->name, PROGRAM);
  return D->T;
}

Sequence *need_list(Reformat_step *s) {
  if (!s->target->S || s->target->S->nseq == 0)
    printf_exit(1, stderr, "action %s needs a tree list [FATAL:%s]", s->name, PROGRAM);
  return s->target->S;
}

Sequence *other_seq(Reformat_step *s) { return s->other && s->other->S && s->other->S->nseq ? s->other->S : nullptr; }

// The target's sequences become S (freed when they were its own) and its
// alignment is rebuilt from them (mode as seq2aln).
void set_target_seq(Reformat_step *s, Sequence *S, int mode) {
  Sequence_data_struc *D = s->target;
  Sequence *old = D->S;
  D->S = S;
  if (D->A) {
    if (D->A->S == old) D->A->S = nullptr;
    free_aln(D->A);
  }
  D->A = seq2aln(S, nullptr, mode);
  if (old && old != S && (!s->other || s->other->S != old)) free_sequence(old, -1);
}

void replace_tree(Sequence_data_struc *D, tnode *T) {
  if (D->T && D->T != T) free_tree(D->T);
  D->T = T;
}

[[noreturn]] void end_run(int status) {
  myexit(status);
  exit(status);
}

void not_available(Reformat_step *s) {
  printf_exit(1, stderr, "action %s (%s steps) is not available in this version [FATAL:%s]", s->name,
              reformat_family_name(REFORMAT_TREES), PROGRAM);
}

}  // namespace

void tree_step(Reformat_step *s) {
  const char *a = s->name;
  Sequence_data_struc *D = s->target;
  if (is(a, {"tree_prune", "prune_tree"})) {
    tnode *T = need_tree(s, D);
    if (!other_seq(s)) printf_exit(1, stderr, "action %s needs a second input [FATAL:%s]", a, PROGRAM);
    tnode *R = main_prune_tree(T, other_seq(s));
    if (R != T) {
      R->file = T->file;
      T->file = nullptr;
      free_tree_node(T);
    }
    D->T = R;
  } else if (is(a, {"redundate"})) {
    tnode *T = need_tree(s, s->other);
    Sequence *S = D->S;
    if (!S || S->nseq == 0) printf_exit(1, stderr, "action %s needs sequences [FATAL:%s]", a, PROGRAM);
    const std::string seq_out = std::string(S->file && S->file[0][0] ? S->file[0] : "seq") + ".redundated";
    const std::string tree_out = std::string(T->file && T->file[0] ? T->file : "tree") + ".redundated";
    HERE("%s %s", tree_out.c_str(), seq_out.c_str());
    redundate(S, T, seq_out.c_str(), tree_out.c_str());
  } else if (is(a, {"aln2km_tree"})) {
    if (s->n < 2 || !word(s, 1)[0]) {
      fprintf_error(stderr, "-aln2km_tree <mode:diaa|triaa|aln> <nboot>");
      end_run(1);
    }
    if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs an alignment [FATAL:%s]", a, PROGRAM);
    replace_tree(D, aln2km_tree(D->A, word(s, 1), s->n > 2 ? atoi(word(s, 2)) : 0));
  } else if (is(a, {"tree2unresolved_nodes"})) {
    tnode *T = need_tree(s, D);
    const int n = tree2nseq(T);
    // one more entry for a group holding every leaf
    int *hist = (int *)vcalloc((size_t)n + 2, sizeof(int));
    tree2nnode_unresolved(T, hist);
    for (int i = 0; i <= n; i++)
      if (hist[i]) fprintf(stdout, "SIZE: %d COUNT: %d\n", i, hist[i]);
    vfree(hist);
    end_run(0);
  } else if (is(a, {"tree2seq"})) {
    Sequence *S = tree2seq(need_tree(s, D), nullptr);
    set_target_seq(s, S, 1);
    D->A = realloc_aln(D->A, 10);
    D->A->len_aln = 1;
    for (int i = 0; i < D->A->nseq; i++) strcpy(D->A->seq_al[i], "sequence");
  } else if (is(a, {"seq2dpatree"})) {
    replace_tree(D, seq2dpa_tree(D->S, "ktup"));
  } else if (is(a, {"tree2dpatree"})) {
    Alignment *A = s->other && s->other->A && s->other->A->nseq ? s->other->A : D->A;
    tree2dpa_tree(need_tree(s, D), A, s->n > 1 ? word(s, 1) : "idmat");
  } else if (is(a, {"tree2group"})) {
    tnode *T = need_tree(s, D);
    Sequence *S = tree2seq(T, nullptr);
    recode_tree(T, S);
    tree2group(T, S, atoi(word(s, 1)), atoi(word(s, 2)), s->n == 4 ? word(s, 3) : nullptr, stdout);
    free_sequence(S, -1);
    end_run(0);
  } else if (is(a, {"unroot"})) {
    D->T = unroot_tree(need_tree(s, D));
  } else if (is(a, {"treelist_prune", "prune_treelist"})) {
    Sequence *L = need_list(s);
    Sequence *own = other_seq(s) ? nullptr : treelist2sub_seq(L, atoi(word(s, 1)));
    Sequence *S = own ? own : other_seq(s);
    if (!S) printf_exit(1, stderr, "action %s: no leaf is shared by enough trees [FATAL:%s]", a, PROGRAM);
    free_treelist(treelist2prune_treelist(L, S, nullptr));
    free_sequence(own, -1);
    if (D->A) {
      if (D->A->S == L) D->A->S = nullptr;
      free_aln(D->A);
    }
    D->A = seq2aln(L, nullptr, '+');
  } else if (is(a, {"treelist2group", "treelist2groups"})) {
    Sequence *L = need_list(s);
    Sequence *own = other_seq(s) ? nullptr : treelist2seq(L);
    int **t = treelist2groups(L, own ? own : other_seq(s), s->n > 1 ? word(s, 1) : nullptr, stdout);
    free_int(t, -1);
    free_sequence(own, -1);
    end_run(0);
  } else if (is(a, {"tree2dist"})) {
    tnode *T = need_tree(s, D);
    Sequence *S = other_seq(s);
    Sequence *own = S ? nullptr : tree2seq(T, nullptr);
    int ***d = tree2dist(T, S, nullptr);
    Sequence *names = S ? S : own;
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
  } else if (is(a, {"treelist2lti", "treelist2frame"})) {
    Sequence *L = need_list(s);
    const bool lti = is(a, {"treelist2lti"});
    Sequence *own = other_seq(s) ? nullptr : treelist2sub_seq(L, atoi(word(s, lti ? 2 : 1)));
    Sequence *S = own ? own : other_seq(s);
    if (!S) printf_exit(1, stderr, "action %s: no leaf is shared by enough trees [FATAL:%s]", a, PROGRAM);
    if (!lti) treelist2frame(L, S);
    free_int(treelist2lti(L, S, atoi(word(s, 1)), stdout), -1);
    free_sequence(own, -1);
    end_run(0);
  } else if (is(a, {"treelist2seq"})) {
    Sequence *S = treelist2sub_seq(need_list(s), atoi(word(s, 1)));
    if (!S) printf_exit(1, stderr, "action %s: no leaf is shared by enough trees [FATAL:%s]", a, PROGRAM);
    set_target_seq(s, S, 1);
  } else if (is(a, {"treelist2dmat"})) {
    treelist2dmat(need_list(s));
  } else if (is(a, {"tree2collapse"})) {
    if (!D->T && D->A && D->A->tree_list && D->A->tree_list->nseq)
      D->T = newick_string2tree(D->A->tree_list->seq_al[0]);
    tnode *T = need_tree(s, D);
    if (strcmp(word(s, 1), "groups") == 0) {
      const int g = atoi(word(s, 2)) + 1;
      for (int k = 1; k < g; k++) collapse_tree(T, nullptr, ("-" + std::to_string(k)).c_str());
    } else {
      for (int i = 1; i < s->n; i++) {
        std::string p = word(s, i);
        for (char &c : p)
          if (c == '\\') c = ' ';
        collapse_tree(T, nullptr, p.c_str());
      }
    }
    set_target_seq(s, tree2seq(T, nullptr), 1);
  } else if (is(a, {"collapse_tree"})) {
    tree2collapsed_tree(need_tree(s, D), s->n - 1, s->words + 1);
  } else if (is(a, {"node_sort"})) {
    node_sort(word(s, 1), need_tree(s, D));
  } else if (is(a, {"tree_cmp_list"})) {
    if (!other_seq(s)) printf_exit(1, stderr, "action %s needs a tree list as second input [FATAL:%s]", a, PROGRAM);
    main_compare_trees_list(need_tree(s, D), other_seq(s), stdout);
  } else if (is(a, {"tree_cmp", "tree_compare"})) {
    main_compare_trees(need_tree(s, D), need_tree(s, s->other), stdout);
  } else if (is(a, {"split_cmp"})) {
    main_compare_splits(need_tree(s, D), need_tree(s, s->other), word(s, 1), stdout);
  } else if (is(a, {"tree2nni"})) {
    tree2nni(need_tree(s, D), nullptr, stdout);
    end_run(0);
  } else if (is(a, {"print"})) {
    for (int i = 1; i < s->n; i++) {
      if (strcmp(word(s, i), "bs") == 0) {
        float bs = 0;
        if (D->T)
          bs = tree2avg_bs(D->T);
        else if (D->A && D->A->tree_list && D->A->tree_list->nseq)
          bs = newick2avg_bs(D->A->tree_list->seq_al[0]);
        else if (D->A && D->A->nseq)
          bs = newick2avg_bs(D->A->seq_al[0]);
        fprintf(stdout, "AVERAGE_BS: %.2f\n", bs);
      } else if (strcmp(word(s, i), "nseq") == 0) {
        fprintf(stdout, "NSEQ: %d\n", D->A ? D->A->nseq : 0);
      }
    }
  } else if (is(a, {"tree_cog_cmp"})) {
    main_compare_cog_tree(need_tree(s, D), word(s, 1));
    end_run(0);
  } else if (is(a, {"tree_aln_cmp"})) {
    if (!s->other || !s->other->A)
      printf_exit(1, stderr, "action %s needs an alignment as second input [FATAL:%s]", a, PROGRAM);
    main_compare_aln_tree(need_tree(s, D), s->other->A, stdout);
    end_run(0);
  } else if (is(a, {"treelist2splits"})) {
    if (D->T) {
      // the tree's own file as a list of one tree
      Sequence *one = declare_sequence(1, 1, 1);
      snprintf(one->name[0], 101, "%s", D->T->file ? D->T->file : D->file);
      set_target_seq(s, one, '+');
    }
    treelist2splits(need_list(s), other_seq(s));
  } else if (is(a, {"count_splits"})) {
    tnode *ref = s->other && s->other->T ? s->other->T : nullptr;
    split_struc **sp = count_splits(ref, need_list(s), s->n > 1 ? word(s, 1) : nullptr);
    if (sp[0]) free_sequence(sp[0]->seq, -1);
    for (int k = 0; sp[k]; k++) free_split(sp[k]);
    vfree(sp);
    end_run(0);
  } else if (is(a, {"splits2tree"})) {
    tnode *ref = s->other && s->other->T ? s->other->T : nullptr;
    tnode *T = split2tree(ref, need_list(s), s->n > 1 ? word(s, 1) : nullptr);
    if (!T) printf_exit(1, stderr, "action %s: no split to build a tree from [FATAL:%s]", a, PROGRAM);
    replace_tree(D, T);
  } else if (is(a, {"count_groups"})) {
    count_tree_groups(need_list(s), s->n > 1 ? word(s, 1) : nullptr);
  } else if (is(a, {"treelist2leafgroup"})) {
    treelist2leafgroup(need_list(s), other_seq(s), s->n > 1 ? word(s, 1) : nullptr);
  } else if (is(a, {"tree2node"})) {
    print_node_list(need_tree(s, D), s->score && s->score->S && s->score->S->nseq ? s->score->S : nullptr);
  } else if (is(a, {"tree2ns"})) {
    if (!other_seq(s)) printf_exit(1, stderr, "action %s needs a list of replicate files as second input [FATAL:%s]", a, PROGRAM);
    treelist2ns(need_tree(s, D), other_seq(s), s->n > 1 ? word(s, 1) : nullptr);
  } else if (is(a, {"treelist2bs", "tree2bs"})) {
    if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs a tree list [FATAL:%s]", a, PROGRAM);
    if (strcmp(word(s, 1), "cons") == 0)
      treelist2cons(D->A);
    else if (strcmp(word(s, 1), "best") == 0)
      treelist2node_support_best(D->A);
    else
      treelist2node_support(D->A);
  } else if (is(a, {"aln2tree"})) {
    if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs an alignment [FATAL:%s]", a, PROGRAM);
    tnode *T = tree_compute(D->A, s->n - 1, s->words + 1);
    if (!T) printf_exit(1, stderr, "action %s: no tree for the words given [FATAL:%s]", a, PROGRAM);
    replace_tree(D, T);
  } else if (is(a, {"tree_scan"})) {
    if (!D->A || D->A->nseq == 0) printf_exit(1, stderr, "action %s needs an alignment [FATAL:%s]", a, PROGRAM);
    const char *scan = s->n > 1 ? word(s, 1) : nullptr;
    if (!(scan && strstr(scan, "help")) && (!s->other || !s->other->T))
      printf_exit(1, stderr, "action %s needs a reference tree as second input [FATAL:%s]", a, PROGRAM);
    tree_scan(D->A, s->other ? s->other->T : nullptr, scan, s->n > 2 ? word(s, 2) : nullptr);
  } else if (is(a, {"similarities2tree"})) {
    replace_tree(D, similarities_file2tree(word(s, 1)));
  } else if (is(a, {"change_bootstrap"})) {
    reset_boot_tree(need_tree(s, D), atoi(word(s, 1)));
  } else if (is(a, {"change_distances"})) {
    reset_dist_tree(need_tree(s, D), (float)atof(word(s, 1)));
  } else {
    not_available(s);
  }
}

void connect_tree_steps(void) { set_reformat_step_family(REFORMAT_TREES, tree_step); }
