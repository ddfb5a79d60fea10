#pragma once
// Newick trees: the guide-tree reader (read_tree: a tree that must match a
// set of sequence names, rooted on reading), the general reader for the tree
// tools (main_read_tree), leaf counting and listing, and the Newick writer.
//
// Ownership: read_tree returns a Tree_node_lists owned by the caller and
// freed with free_read_tree (lists, tree and table); main_read_tree and
// newick_string2tree return a new tree (free_tree); tree2seq returns the set
// it was given or a new one (free_sequence); tree2string returns a new string
// (vfree); read_tree_list returns an array of roots (free each tree, vfree
// the array). Malformed Newick text ends the run with a message naming the
// file. Both readers skip bracket comments ([...]) and read a label in
// single quotes ('' inside it a quote) as one name without its quotes,
// blanks kept; a leaf without label gets an empty name.
#include <cstdio>
#include <string>
#include <vector>

#include "trees/tree_nodes.h"

struct Sequence;

// Four tables: [0] every node in creation order, [1] the internal nodes,
// [2] the leaves in file order, [3][0] the root.
typedef tnode ***Tree_node_lists;

Tree_node_lists read_tree(const char *fname, int *n_internal, int nseq, char **seq_names);
Tree_node_lists simple_read_tree(const char *fname);
tnode *old_main_read_tree(const char *fname);
Tree_node_lists free_read_tree(Tree_node_lists T);  // returns null
// Reads one node (and its sub-tree) of a guide-tree file into node.
FILE *create_tree(tnode *node, tnode *parent, int *nseq, int *ntot, int *nnodes, Tree_node_lists lu,
                  FILE *fp);
tnode *insert_tree_node(tnode *node);

// The deepest tree the readers take: the tree walks of the aligner and of
// its tree tools recurse once per level. A deeper tree ends the run with a
// message naming the file (check_tree_depth).
const int TREE_DEPTH_LIMIT = 10000;
void check_tree_depth(tnode *root, const char *fname);

// The trees of a NEXUS file's TREES blocks (keywords in any case, at any
// indentation): each tree's Newick text as written (less a leading
// rooting comment such as [&U]) and closed by ';', the taxa of its block's
// Translate command replaced by their names, and the line where the file
// holds it. Ends the run naming the file when it holds
// no tree, or when a TREES block or a command in it is not closed. Both
// readers take a NEXUS file of one tree as they take a Newick file, and
// refuse one of several.
struct Nexus_tree {
  std::string text;
  long line;
};
std::vector<Nexus_tree> read_nexus_trees(const char *fname);

tnode *main_read_tree(const char *fname);
tnode *new_get_node(tnode *T, FILE *fp);
// 0: ';' comes next; 1: a name without length; 2: a length was read.
int scan_name_and_dist(FILE *fp, char *name, float *dist);
FILE *skip_space(FILE *fp);
tnode *newick_string2tree(const char *string);
tnode **read_tree_list(Sequence *S);
int tree_file2nseq(const char *fname);

int tree2nleaf(tnode *node);
int tree2nseq(tnode *node);
Sequence *tree2seq(tnode *node, Sequence *S);
int tree_contains_duplicates(tnode *root);
int display_tree_duplicates(tnode *root);

// A name as the writers write it into Newick text: in single quotes (a
// quote inside doubled) when it holds a blank or one of ()[]':;, and as it
// is otherwise; the readers give the name back.
std::string newick_label(const char *name);
FILE *print_tree(tnode *root, const char *format, FILE *fp);
FILE *rec_print_tree(tnode *node, FILE *fp);
int print_newick_tree(tnode *root, const char *fname);
char *tree2string(tnode *root);
const char *tree2file(tnode *root, const char *fname, const char *mode);
FILE *print_tree_list(tnode **list, const char *format, FILE *fp);
