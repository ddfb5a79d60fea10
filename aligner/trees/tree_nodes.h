#pragma once
// Tree nodes: the tnode record shared by every tree of the aligner (guide
// trees, trees read from Newick files, trees built by the tree builders),
// the node constructors, numbering, coding against a sequence set, resizing,
// the small generic walks and the destructors.
//
// A tree is handed around as its root (the node without parent). A tree owns
// its nodes through left, right and bottom; parent is a back link. A node
// owns name, file, lseq (unless it is a range of a shared Leaf_walk), lseq2,
// leaf_nbranch, leaf_blen and aln_row; aln_file belongs to the
// temporary-file list and is never freed here. Nodes come from the
// accounted allocator: free them with free_tree_node or a whole tree with
// free_tree (both accept null).
#include <cstdio>
#include <string>

struct Sequence;

// The leaves of a tree in walk order (left before right), one list that the
// nodes of the tree share: each node's lseq is the range of its own leaves,
// so the lists take memory in the number of leaves, not leaves x depth.
// Freed with the last node that uses it; never written through a node.
struct Leaf_walk {
  int users;  // nodes whose lseq points into seq
  int *seq;
};

struct tnode {
  int visited;
  char *name;      // 101 bytes: leaf sequence name or inner label
  char *file;      // root only: the file the tree was read from
  char *aln_file;  // group alignment file of the sub-group aligner
  tnode *parent;
  tnode *left;
  tnode *right;
  tnode *bottom;   // third child of an unrooted root
  int leaf;
  int seq;
  int max_nseq;    // capacity of lseq (nseq after coding)
  int nseq;
  int *lseq;
  Leaf_walk *walk;    // set when lseq is a range of a shared walk list
  int *lseq2;         // split lists: made by recode_tree only
  int *leaf_nbranch;
  int *leaf_blen;  // path lengths in 1/10000 units
  float dist;
  float bootstrap;
  float dist_as_read;
  int order;
  int aligned;
  int nleaf;
  int nnode;
  int group;
  float score;
  char *aln_row;
  int index;
  int local_flag;
};

// A numbered node (process-wide creation counter), capacity 1000, no lseq.
tnode *new_declare_tree_node();
// An unnumbered node with an lseq list of n zeroed ints.
tnode *declare_tree_node(int n);
// Sets the parent and hangs two new children of the node's capacity.
void create_tree_node(tnode *node, tnode *parent);
void set_info(tnode *node, tnode *parent, int nleaf, const char *name, float dist, float bootstrap);

// Leaves 1..N by sequence index, inner nodes N+1.. in post-order (root last).
// Needs lseq filled (recode_tree or the guide-tree reader).
tnode *index_tree_node(tnode *root);
// Fills nseq and lseq (exactly the node's sequences, increasing) of every
// node for S, and the split lists lseq2, leaf_nbranch and leaf_blen (one
// entry per sequence of S: the tree tools that compare splits); a leaf whose
// name is not in S ends the run.
tnode *recode_tree(tnode *root, Sequence *S);
// The same without the split lists (left null): what the guide-tree
// reader's users and the aligners need, every node a list of its own (the
// delayed aligners rewrite them), in memory that grows with the leaves below
// each node rather than with the whole set at every node.
tnode *recode_tree_leaves(tnode *root, Sequence *S);
// The general reader's coding against the tree's own leaf list (tree2seq:
// one entry per leaf, in walk order): leaf i of the walk is sequence i, so
// each node's lseq is the range of its leaves in one shared Leaf_walk, for
// the tree tools, which only read them. A repeated name is one entry per
// occurrence. A set in another order gets lists of their own as in
// recode_tree_leaves.
tnode *recode_tree_walk(tnode *root, Sequence *S);
// Older form: leaves keep their seq index, lists of n ints.
tnode *simple_recode_tree(tnode *root, int n);
tnode *realloc_tree(tnode *root, int n);
FILE *display_tree(tnode *node, int n, FILE *fp);

// Memory of the tree tools. recode_tree's split lists take three ints per
// node and sequence, and several tools add tables in the square of the
// sequences: before making them a tool calls check_tree_memory, which ends
// the run with status 1 when they need more than the memory available now.
// The refusal names the tool set with set_tree_tool_name ("action
// tree2dist" from seq_reformat; null for none), the tables (what, a plural:
// "the split lists of a tree"), the estimate and what is available
// and what sets that bound (tree_memory_refusal gives its text, empty when
// need fits).
void set_tree_tool_name(const char *name);
void check_tree_memory(const char *what, int n, double need);
std::string tree_memory_refusal(const char *tool, const char *what, int n, double need, double available,
                                const char *bound = "available on this machine");
// Bytes of recode_tree's lists for the tree below root coded on n sequences.
double coded_tree_bytes(tnode *root, int n);
// Bytes of a declare_int table of rows x cols.
double int_table_bytes(double rows, double cols);

int tree2nnode(tnode *node);
// Branches on the longest path from node down to a leaf (left, right and
// bottom children); walked without recursion.
int tree2depth(tnode *node);
// Post-order list of the nodes (bottom not visited); pass null; caller vfrees.
tnode **tree2node_list(tnode *root, tnode **list);
tnode *tree2node(const char *name, tnode *root);

void free_tree_node(tnode *node);
tnode *free_tree(tnode *root);  // returns null

tnode *clear_tree(tnode *root);
tnode *tree2root(tnode *node);
// The other end of the central branch when node is the handle of an
// unrooted tree (unroot_tree: the two ends are each other's parent), else
// null. free_tree and the Newick writer take both ends.
tnode *unrooted_partner(tnode *node);
int treelist2n(tnode **list);
int node2side(tnode *node);
int check_tree(tnode *root);
