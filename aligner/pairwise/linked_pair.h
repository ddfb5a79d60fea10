#pragma once
// Sparse library-driven alignment (dp_modes "linked_pair_wise" and
// "razurodir_pair_wise"): candidate column pairs that the residue-pair
// library supports through one intermediate residue, the border pairs, the
// bridges between diagonal runs, de-duplicated and aligned by the sparse
// dynamic programming of sparse_dp.h. With "pairwise" or "msa" among
// Constraint_list.multi_core words the library walk runs on get_nproc()
// threads, each over a range of columns; the pairs are the same whatever
// their number.
//
// A candidate list is an array of int[7] entries (see sparse_dp.h) that
// starts at 1000 slots and grows by 1000; an entry is allocated the first
// time its slot is used and reused by later fillings. linked_pair_wise keeps
// its list between calls; linked_pair_wise(NULL, ...) releases it and the
// other kept tables. After each alignment it hands the heap's free memory
// back to the system once the resident size has grown by 16 MB. The list
// functions below take the list and its count by address and may grow it; a
// list made by a caller is freed with free_pair_list.

#include <cstddef>

struct Alignment;
struct Constraint_list;

int linked_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int razurodir_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);

// Appends the library pairs; returns the new count (0 and nothing added
// without a list, sequence set or residue index).
int cl2pair_list_ext(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
// The same computed by jobs threads (at least one). The library rows the
// walk reads are gathered for runs of columns whose gathered partners stay
// within table_limit (a run has one column at least): the pairs are the same
// for any limit.
constexpr size_t WALK_TABLE_LIMIT = (size_t)1 << 20;
int fork_cl2pair_list_ext(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n, int jobs,
                          size_t table_limit = WALK_TABLE_LIMIT);
// Appends the pairs of the first and last rows and columns.
int cl2list_borders(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
// Append zero-score pairs that bridge (cl2diag_cap) or extend (cl2diag_cap390)
// diagonal runs of nonzero pairs.
int cl2diag_cap(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
int cl2diag_cap390(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
int cl2diag_cap_r390(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
// Sorts by (i, j) and merges duplicates keeping the larger score; returns the new count.
int list2nodup_list(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
// Prints n entries as "\n_%s_: %d %d %d %d\n" (fields 0, 1, 2, 4); ends the
// process with status 0 when stop is nonzero.
void debug_list(const char *tag, int n, int **list, int stop);
// Appends the entry (i, j, score, diagonal); returns the new count.
int append_pair_list(int ***list, int *n, int i, int j, int score, int diagonal);
// Releases a list made by these functions.
void free_pair_list(int **list);
// Releases a kept list and empties it (*list null, *n 0).
void release_pair_list(int ***list, int *n);
// A function that appends candidate pairs to a list (cl2pair_list_ext and the like).
typedef int (*Pair_list_fill)(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
// The candidate-list pipeline of the linked engines: the list emptied, filled
// by fill, bridged (cl2diag_cap), given its borders, de-duplicated and
// aligned by list2linked_pair_wise. Returns the score; the path goes to
// *path (freed with free_char) and its length to *len.
int fill_and_link_pairs(Alignment *A, int *ns, int **ls, Constraint_list *CL, Pair_list_fill fill, int ***list, int *n,
                        char ***path, int *len);
