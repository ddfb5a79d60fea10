#pragma once
// Placeholder for the column costs and residue-pair scorers that the
// pairwise dispatch and the two-sequence aligner install, until the
// consistency code replaces these bodies: the default column cost (the mean
// residue-pair score of two columns) and the matrix scorer, without the
// profile rule of sequences that carry a profile template.
// Nothing here allocates memory that the caller frees.

struct Alignment;
struct Constraint_list;

// Mean of CL->evaluate_residue_pair over the row pairs of the two columns
// that hold residues (lower sequence index first), minus nomatch x 10;
// UNDEFINED from the scorer is returned at once; 0 for negative columns.
int slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL);
// slow_get_dp_cost minus nomatch x 10, UNDEFINED passed through; 0 for a
// null alignment.
int get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL);
// 10 x CL->matrix of the two residues (residues from 1; 0 below 1 or for a
// letter outside the table).
int evaluate_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
