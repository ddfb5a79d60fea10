#pragma once
// Sparse library alignment for progressive runs in which each group stands
// in the library for one sequence (its last row): candidate pairs between
// the two representatives, the sparse dynamic programming of sparse_dp.h,
// then the library rewritten so that both representatives become the one
// with the larger row index, in column coordinates of the new alignment.
// The candidate list and one temporary file name live for the process;
// linked_pair_wise_collapse(NULL, ...) releases the list. The library is
// changed in place (callers that need it back save and restore it).

struct Alignment;
struct Constraint_list;

// dp_mode "linked_pair_wise_collapse"; returns the score (without a residue
// index, that of myers_miller_pair_wise).
int linked_pair_wise_collapse(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Appends the library pairs between the two representatives; returns the count.
int cl2pair_list_collapse(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n);
// Moves every entry that touches a representative onto the one with the
// larger row index, residues turned into columns of the path; returns CL.
Constraint_list *collapse_list(Alignment *A, int *ns, int **ls, char **path, int path_len, Constraint_list *CL);
