#pragma once
// Tree lists: the leaf names of a list of trees (all, or those shared by
// enough trees), pruning every tree of a list to a set, grouping the trees
// by topology, the leaf-to-leaf distance tables of a tree, the local
// instability of every leaf and the most frequent topologies over growing
// frames of stable leaves.
//
// A tree list is a Sequence whose entry i names a tree file (residues
// shorter than 2 characters) or holds its Newick text (read_tree_list).
// Ownership: treelist2seq and treelist2sub_seq return new sets
// (free_sequence); treelist2prune_treelist returns a null-terminated array of
// the kept trees (free_treelist) and rewrites the list in place;
// treelist2groups and treelist2lti return new tables (free_int); tree2dist
// returns the two tables it was given or new ones (free_int each, vfree the
// pair). treelist2frame ends the run with status 0.
#include <cstdio>

#include "trees/tree_nodes.h"

struct Alignment;
struct Sequence;

// Tree-list files: ">name comment" records followed by the tree text
// (get_fasta_tree; the second argument is not used), or one tree or tree
// file name per line (get_treelist, trees named Tree_1, Tree_2 ...). Both
// return a new set (free_sequence); the tree texts keep their line breaks.
Sequence *get_fasta_tree(const char *file, const char *unused);
Sequence *get_treelist(const char *file);
// Every tree of a NEXUS file (read_nexus_trees; trees named tree_1,
// tree_2 ...), its taxa replaced by the translated names; a new set
// (free_sequence). A file without a tree ends the run naming it.
Sequence *get_nexus(const char *file);
// Writers of the last tree list of A's tree_list chain, one Newick text per
// line (output_treelist) or as ">name comment" records (output_fasta_tree);
// the rows lose their line breaks in place. Nothing is written for a null
// alignment or a chain with an empty list.
void output_treelist(const char *file, Alignment *A);
void output_fasta_tree(const char *file, Alignment *A);

Sequence *treelist2seq(Sequence *list);
Sequence *treelist2sub_seq(Sequence *list, int percent);
tnode **treelist2prune_treelist(Sequence *list, Sequence *S, FILE *fp);
// Rows (tree index, share) ended by a row whose index is -1.
int **treelist2groups(Sequence *list, Sequence *S, const char *threshold, FILE *fp);
int ***tree2dist(tnode *t, Sequence *S, int ***tables);
int **treelist2lti(Sequence *list, Sequence *S, int max_dist, FILE *fp);
void treelist2frame(Sequence *list, Sequence *S);
tnode **free_treelist(tnode **list);  // returns null
// Leaf stability by frames of five: 50 rounds (rand seeded with 0) shuffle
// the set, group the list by topology on its first five sequences and add
// the share of the most frequent topology to each of them. Rows (sequence
// index, mean share, rounds drawn), largest mean first; caller frees
// (free_int).
int **treelist2lti2(Sequence *list, Sequence *S);
// For every pair of leaves of S (the tree's leaves when null), the number
// of node split codes (display_code) that put them on different sides; the
// tree is pruned to S and recoded. An n x n table (free_int).
int **tree2dist_split(tnode *t, Sequence *S);
