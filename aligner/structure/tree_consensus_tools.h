#pragma once
// Consensus trees through outside programs: the majority-rule consensus of a
// tree list held as alignment rows (treelist2cons) or of an array of trees
// (treelist2bootstrap, treelist2filtered_bootstrap) through the embedded
// script msa2bootstrap.pl, and the consensus of a tree file through PHYLIP's
// consense (treelist_file2consense). The outside programs run from argument
// vectors in private folders; their status and output are checked. PHYLIP
// programs are taken from the search path, or through Debian's "phylip"
// wrapper when only that is installed.
//
// Ownership: treelist2bootstrap and treelist2filtered_bootstrap return new
// trees (free_tree); treelist2cons rewrites the last alignment of the
// tree_list chain in place and returns it.
#include "trees/tree_builders.h"
#include "trees/tree_compare.h"

struct Alignment;

// The consensus of the trees (null-terminated; written to a file first
// unless file names one holding them), tnode.bootstrap of every node the
// percentage of trees holding it; *root_support (when given) the root's.
// Null when the script made no tree (a warning names the cause).
tnode *treelist2bootstrap(tnode **trees, const char *file, float *root_support);
// The consensus of the list with tnode.bootstrap the percentage of
// trees holding each node (f 0 or 1, or no ranking: all trees; otherwise
// the int(n * f) best ranked); null when it cannot be made. With a file the
// trees are read from it (one tree or tree file per line).
tnode *treelist2filtered_bootstrap(tnode **trees, const char *file, int **ranking, float f);
// Row 0 of the last list becomes its consensus tree "MajorityConsensusTree";
// the list keeps one row. A failed consensus ends the run. Null for null A.
Alignment *treelist2cons(Alignment *A);
// Runs consense on the tree file in a private folder of the run and moves
// its "outtree" and "outfile" to the names given (when given); 0 when
// consense is not installed, else 1 (a failed run is reported as a warning).
int treelist_file2consense(const char *treefile, const char *outtree, const char *outfile);
