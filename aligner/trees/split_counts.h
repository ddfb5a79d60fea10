#pragma once
// Split counting over tree lists: the splits of every tree of a list with
// the number of trees holding each (treelist2splits), how often groups of
// leaves form clades (count_tree_groups), the leaves a leaf groups with
// across the trees (treelist2leafgroup) and the split of every node of one
// tree (print_node_list), and the tree of the split counts (split2tree).
// Every tree is pruned to a common set and recoded
// on it first; the grouping is done in memory (leaf names never reach a
// shell) and names are matched whole.
//
// Ownership: nothing is returned to the caller; the reports go to standard
// output and, but for display_splits, end the run with status 0. The list
// entries are read as by read_tree_list.
#include <cstdio>

#include "trees/tree_splits.h"

struct Sequence;

void display_splits(tnode *t, Sequence *S, FILE *fp, const char *text);
void treelist2splits(Sequence *list, Sequence *S);
// The split counts of a list against the splits of a reference tree, or
// (ref null) of every split of the list and its complement, with their
// neighbourhoods; parameter keys "_NB_", "_TLIST_", "_ORDER_", "_FILTER_".
// Prints on standard output; returns a null-terminated array of the printed
// splits (free_split each, vfree the array), whose seq is the order set
// (the caller frees it with free_sequence once, through the first split).
split_struc **count_splits(tnode *ref, Sequence *list, const char *param);
// count_splits, then the split UPGMA of the printed splits on the order set.
// Returns the root of a new tree (free_tree), null when no split was printed.
tnode *split2tree(tnode *ref, Sequence *list, const char *param);
void count_tree_groups(Sequence *list, const char *group_file);
void treelist2leafgroup(Sequence *list, Sequence *S, const char *leaf);
void print_node_list(tnode *t, Sequence *S);
