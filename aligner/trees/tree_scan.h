#pragma once
// Tree scanning along an alignment: for every position, the window of
// columns whose standard tree (compute_std_tree_2 with the tree parameters)
// is closest to a reference tree (tree_cmp, percentage of identical nodes),
// under the scan modes of the "_MODE_" key (single, woble, scan, hit,
// norscan, norhit, pairscan, multiplescan). Reports go to standard output
// and to files named after the alignment's first file (.score_csv,
// .ts_html, .hit_matrix, .hit_html, .trees_txt).
//
// Ownership: the window functions return a new treesim (vfree) or null;
// tree_scan ends the run with status 0. The reference tree is recoded in
// place.
#include "trees/tree_splits.h"

struct Alignment;

[[noreturn]] void tree_scan(Alignment *A, tnode *ref, const char *scan_param, const char *tree_param);
// Columns first..last (1-based); null when a bound lies outside 1..L.
treesim *tree_scan_pos(Alignment *A, int first, int last, const char *tree_param, tnode *ref);
// The columns of the two ranges joined row by row.
treesim *tree_scan_pair_pos(Alignment *A, int first1, int last1, int first2, int last2, const char *tree_param,
                            tnode *ref);
// Windows of n positions with two extents each (ext[k][0] left, [1] right);
// null when a window leaves the alignment or two windows share a column.
treesim *tree_scan_multiple_pos(const int *pos, int **ext, int n, Alignment *A, const char *tree_param, tnode *ref);
// The best window [p - left, p + right] with extents below w.
treesim *tree_scan_pos_woble(Alignment *A, int p, int w, const char *tree_param, tnode *ref, int *right, int *left);
