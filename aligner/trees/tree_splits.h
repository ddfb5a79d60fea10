#pragma once
// Splits and tree comparison: two trees coded by recode_tree on the same set
// compared node by node through their lseq2 splits (new_compare_trees,
// new_search_split, simple_tree_cmp), the split table of a tree
// (tree2split_list), printing one counted split (print_split) and the split
// codes of the nodes (display_code, display_leaf_nb).
//
// Ownership: declare_split and print_split return a new split_struc (free
// with free_split); tree2split_list writes into a table the caller owns.
#include <cstdio>

#include "trees/tree_nodes.h"

struct Sequence;

// One directed comparison; the caller zeroes it.
struct treesim {
  float w_found, n_found, len_sim, w_total, n_internal, len_max;
  int n_missing, n_nodes, n_seq;
};

// One counted split.
struct split_struc {
  char *split;  // n + 1 characters, "0"/"1" in sequence order
  int n;        // number of trees holding it
  float score;  // n * 100 / number of trees
  int tlen;
  Sequence *seq;
};

// 1 when the two 0/1 lists are equal or complements (always when n is 0).
int new_compare_split(const int *a, const int *b, int n);
int new_compare_trees(tnode *t1, tnode *t2, int n, treesim *sim);
tnode *new_search_split(tnode *node, tnode *t, int n);
// Recodes both trees on S and compares them both ways, in percent: mode 1
// nodes, mode 2 weighted nodes, other modes branch lengths.
float simple_tree_cmp(tnode *t1, tnode *t2, Sequence *S, int mode);
int tree2split_list(tnode *t, int n, int **table, int *count);
split_struc *print_split(int row, int **table, Sequence *trees, Sequence *S, const char *title, const char *file);
void display_code(tnode *t, int n, FILE *fp);
void display_leaf_nb(tnode *t, int n, FILE *fp, const char *text);
split_struc *declare_split(int n);
split_struc *free_split(split_struc *s);  // returns null
