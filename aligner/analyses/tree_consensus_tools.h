#pragma once
// Tree services of the progressive-alignment layer (msa/tree) that the
// column-based structural trees call, in the least form that is right for
// them until the tree tools land there (their owners replace these): the
// UPGMA tree of an integer distance table, the bootstrap consensus of a
// tree list through the embedded script msa2bootstrap.pl, and the consensus
// of a tree file through the outside program consense (PHYLIP). The tree
// comparison and the ranking of a tree list are those of msa/tree.
//
// Ownership: compute_std_tree_2 and treelist2filtered_bootstrap return new
// trees (free_tree).
#include "msa/tree/tree_compare.h"

struct Alignment;

// The tree of the alignment's rows from an integer distance table (percent)
// with "_TMODE_upgma" in param; any other use stops the run (not built yet).
tnode *compute_std_tree_2(Alignment *A, int **distances, const char *param);
// The consensus tree of the list with tnode.bootstrap the percentage of
// trees holding each node (f 0 or 1, or no ranking: all trees; otherwise
// the int(n * f) best ranked); null when it cannot be made.
tnode *treelist2filtered_bootstrap(tnode **trees, const char *file, int **ranking, float f);
// Runs consense on the tree file in a private folder of the run and moves
// its "outtree" and "outfile" to the names given (when given); 0 when
// consense is not installed, else 1.
int treelist_file2consense(const char *treefile, const char *outtree, const char *outfile);
