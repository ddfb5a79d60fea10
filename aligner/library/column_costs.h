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

#include "library/matrix_scores.h"

int slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL);
int get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL);
// The mean residue-pair score (evaluate_residue_pair) over the row pairs,
// the first max_n_pair pairs with residues on both sides counted, less
// 10 x nomatch.
int fast_get_dp_cost_2(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL);
int fast_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL);
int fast_get_dp_cost_quadruplet(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                                int *list2, int col2, Constraint_list *CL);
int get_dp_cost_quadruplet(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                           int col2, Constraint_list *CL);
int slow_get_dp_cost_test(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                          int col2, Constraint_list *CL);
int slow_get_dp_cost_pc(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                        int col2, Constraint_list *CL);
// UNDEFINED when a row pair with residues on both sides is flagged in
// CL->sw_defined_pairs (already used by a local alignment).
int sw_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                   int col2, Constraint_list *CL);
int get_domain_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL, int offset, int x, int y);
// Profile costs: column count records cached by Alignment.random_tag.
int cw_profile_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                           int *list2, int col2, Constraint_list *CL);
int cw_profile_get_dp_cost_old(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                               int *list2, int col2, Constraint_list *CL);
int cw_profile_get_dp_cost_window(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                                  int *list2, int col2, Constraint_list *CL);
// The largest count of one residue over the two columns together.
int id2_profile_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                            int *list2, int col2, Constraint_list *CL);
// Look-up cells [column][letter - 'A'] = {sum of matrix x count, sum of
// counts} over the first n columns of a count matrix; caller frees with
// free_arrayN(cells, 3).
int ***make_cw_lu(int **counts, int n, Constraint_list *CL);
int consensus_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                          int *list2, int col2, Constraint_list *CL);
int get_dp_cost_pw_matrix(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                          int *list2, int col2, Constraint_list *CL);
int get_dp_cost_pam_matrix(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                           int *list2, int col2, Constraint_list *CL);
int get_dp_cost_blosum_matrix(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                              int *list2, int col2, Constraint_list *CL);
// A null A frees the translated copy and returns UNDEFINED.
int get_cdna_best_frame_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                                int *list2, int col2, Constraint_list *CL);
