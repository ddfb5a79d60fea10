#pragma once
// Alignments made by child runs of the aligner itself, and the minimal
// progressive alignment:
// - the sub-group aligner of the k-means mode (tree_aln_N): the guide tree
//   is walked bottom-up, every subtree that gathers k members (sequences or
//   aligned sub-groups) is aligned by a child run on its members' files, the
//   root last, then one run aligns the whole set on the root's profile;
// - the quick approximate alignment (very_fast_aln): one child run in the
//   "quickaln" mode;
// - simple_progressive_aln: a guide-tree alignment under a private
//   matrix-scored list (the reformatting action "seq2msa").
// Child runs are the running executable started from an argument vector
// (never through a shell); their exit status is checked and a failed run
// ends the run with its command.
//
// Ownership: node files (tnode.aln_file) and the other temporary names
// belong to the temporary-file list. very_fast_aln returns A refilled;
// simple_progressive_aln returns a new alignment (free_aln) whose S is the
// given set, and frees the list and tree it made itself.
#include <string>
#include <vector>

struct Alignment;
struct Constraint_list;
struct Sequence;
struct tnode;

// Child runs use argv[1..argc-1] of the run (the program word is replaced
// by the running executable). Returns the status of the last run.
int tree_aln_N(tnode *root, Sequence *S, int k, int argc, char **argv);
char *rec_tree_aln_N(tnode *node, Sequence *S, int k, int argc, char **argv);
int align_node(tnode *node, Sequence *S, int argc, char **argv);
// argv[1..argc-1], the words of a child run; without with_output, less
// "-output" and its formats: a run whose output another run reads back as an
// alignment writes its default format (a first format such as score_ascii
// would be no alignment).
std::vector<std::string> run_words(int argc, char **argv, bool with_output);
// Appends one line per member (its aln_file) to the list file; returns the
// number of members.
int node2file_list(tnode *node, Sequence *S, const char *list_file);
// The node's rows of A as FASTA records; a new temporary name when file is
// null. Returns the file name.
const char *output_node_aln(tnode *node, Alignment *A, const char *file);

// A's sequences aligned by a child run in the quick mode, read back into A
// (n is not used; CL may be null: progress then goes to stderr).
Alignment *very_fast_aln(Alignment *A, int n, Constraint_list *CL);
// The set aligned along tree (a neighbour-joining tree of identity scores
// when null) under CL (a private list when null, with the matrix named, or
// blosum62mt); rows in tree order.
Alignment *simple_progressive_aln(Sequence *S, tnode *tree, Constraint_list *CL, const char *matrix_name);
