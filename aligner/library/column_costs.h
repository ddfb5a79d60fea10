#pragma once
// Column costs: how well column col1 of one group of alignment rows aligns
// with column col2 of another, on the scale of the residue-pair scores
// (x 10); UNDEFINED from a scorer is passed up unchanged. pos1 and pos2 are
// residue-number tables of A ([row][column], negative at a gap); a row's
// sequence is element 0 of its Alignment.order record.
// fast_get_dp_cost_2 keeps a process-wide list of row pairs, made again
// whenever its groups change.
struct Alignment;
struct Constraint_list;

int slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL);
int get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL);
int fast_get_dp_cost_2(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL);
// 10 x CL->matrix of the two residues (residues from 1; 0 below 1, beyond a
// sequence or for a letter outside the table).
int evaluate_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
