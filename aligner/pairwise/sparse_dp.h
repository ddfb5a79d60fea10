#pragma once
// Dynamic programming over a list of candidate column pairs (the sparse
// engines): three states per entry (diagonal, group-1 gap, group-2 gap);
// moves reach the nearest entry above in the column, to the left in the row
// and before on the diagonal, so the cost follows the list, not L1 x L2.
// List entries are int[7]: 0 i, 1 j (columns from 1, 0 before the first),
// 2 score, 3 diagonal L1 - i + j, 4-6 scratch (ranks written here).
// The state tables are kept between calls and only grown;
// free_sparse_dp_tables releases them. The returned path belongs to the
// caller (free_char).

struct Alignment;
struct Constraint_list;

// Aligns along the list (sorted or sortable by (i, j), no duplicate pair,
// holding (0, 0), (L1, L2), every (0, j) and every (i, 0)); writes the rows
// of both groups like the Gotoh engine, the two-row path to *path and its
// length to *path_len; returns the score. The list is left sorted by (i, j).
int list2linked_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int **list, int n, char ***path,
                          int *path_len);
void free_sparse_dp_tables(void);
