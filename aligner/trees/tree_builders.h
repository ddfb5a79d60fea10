#pragma once
// Phylogenetic trees from alignments and similarities: the method dispatch
// of the run's tree and of the reformatting tool (tree_compute), the
// standard tree of the similarities of the rows (compute_std_tree_2: neighbour
// joining or UPGMA, keys "_MATRIX_", "_SCORE_", "_COMPARE_", "_TMODE_"), the
// tree of a window of columns (aln2std_tree), the tree of the outside program
// clustalw (compute_cw_tree), of a similarity file, and the trees rebuilt
// from conserved columns ("fj": aln2fj_tree, compute_fj_tree, with the
// column filter filter_aln4tree).
//
// Ownership: every tree returned is new (free_tree); the alignments given
// stay the caller's, except filter_aln4tree, which frees A and returns a new
// alignment (free_aln). A distance table given to compute_std_tree_2 stays
// the caller's.
#include "trees/tree_nodes.h"

struct Alignment;

// words[0] the method: none or "cw" clustalw, "fj" conserved columns (words
// 1 and 2: column limit, evaluation mode), any other the standard tree of
// the words joined ("nj": the standard settings).
tnode *tree_compute(Alignment *A, int n, char **words);
// The tree of the rows from a distance table (percent; null: computed from
// the alignment under the keys of param). Null for an unknown _TMODE_,
// _COMPARE_ or _SCORE_. A param holding "help" prints the keys and ends the
// run with status 0.
tnode *compute_std_tree_2(Alignment *A, int **distances, const char *param);
// mode "norhit": the whole alignment weighted around column second (width
// first); any other mode: the columns first..second (1-based).
tnode *aln2std_tree(Alignment *A, int first, int second, const char *mode);
// Neighbour joining on the identity distances of the rows.
tnode *aln2tree(Alignment *A);
tnode *compute_cw_tree(Alignment *A);
tnode *similarities_file2tree(const char *file);
tnode *aln2fj_tree(tnode *T, Alignment *A, int limit, const char *mode);
tnode *compute_fj_tree(tnode *T, Alignment *A, int limit, const char *mode);
// Runs the reformatting sub-program three times (gap removal, evaluation,
// conserved residues from limit to 8); frees A, returns the filtered copy.
Alignment *filter_aln4tree(Alignment *A, int limit, int gap, const char *categories);
