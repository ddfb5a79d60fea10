#pragma once
// Tree services of the progressive-alignment layer (msa/tree) that the
// column-based structural trees call, in the least form that is right for
// them until the tree tools land there (their owners replace these): the
// UPGMA tree of an integer distance table, the comparison of two trees on
// the same leaves, the ranking of a tree list, the bootstrap consensus of a
// tree list through the embedded script msa2bootstrap.pl, and the consensus
// of a tree file through the outside program consense (PHYLIP).
//
// Ownership: compute_std_tree_2 and treelist2filtered_bootstrap return new
// trees (free_tree); tree_cmp a new record (vfree); treelist2avg_treecmp a
// new table (free_int).
struct Alignment;
struct tnode;

struct treesim {
  float w_found, n_found, len_sim, w_total, n_internal, len_max;
  int n_missing, n_nodes, n_seq;
};

// The tree of the alignment's rows from an integer distance table (percent)
// with "_TMODE_upgma" in param; any other use stops the run (not built yet).
tnode *compute_std_tree_2(Alignment *A, int **distances, const char *param);
// Both ways over the common leaves, combined in percent (n_found, w_found,
// len_sim; 100 when the trees have nothing to compare). Repeated leaves or fewer than 3 common leaves end the run;
// trees whose leaves differ stop it too (pruning is not built yet).
treesim *tree_cmp(tnode *t1, tnode *t2);
// One row (tree index, summed n_found against the others) per tree of the
// null-terminated list, highest first. A file of trees is not read yet.
int **treelist2avg_treecmp(tnode **trees, const char *file);
// The consensus tree of the list with tnode.bootstrap the percentage of
// trees holding each node (f 0 or 1, or no ranking: all trees; otherwise
// the int(n * f) best ranked); null when it cannot be made.
tnode *treelist2filtered_bootstrap(tnode **trees, const char *file, int **ranking, float f);
// Runs consense on the tree file in a private folder of the run and moves
// its "outtree" and "outfile" to the names given (when given); 0 when
// consense is not installed, else 1.
int treelist_file2consense(const char *treefile, const char *outtree, const char *outfile);
