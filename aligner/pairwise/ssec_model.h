#pragma once
// State models for the generic engine of dp_model.h: the secondary-structure
// model (three classes of substitution, deletion and insertion states, each
// class scored with its own matrix, named by Constraint_list.ssec_matrix)
// with its aligner ssec_pwaln_maln, their cost functions, and clean_maln,
// the retired "-clean_aln" step. The class matrices are read once per
// process and kept. Models are freed by the caller (free_dp_model); the
// result that ssec_pwaln_maln leaves in Alignment.dp_result (with its model)
// belongs to the caller.

#include "library/constraint_list.h"

struct Alignment;
struct Dp_Model;

// 11 states, start 9, end 10; the two integers are ignored.
Dp_Model *initialize_sseq_model(int left_tg_mode, int right_tg_mode, Constraint_list *CL);
// Aligns rows ls[0][0] and ls[1][0] with the model on every diagonal and
// returns the path score; A->dp_result holds the path.
int ssec_pwaln_maln(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Warns that "-clean_aln" is not supported and returns A unchanged.
Alignment *clean_maln(Alignment *A, Alignment *A2, int t, int n_it);

// Column costs of the models (the column-cost call shape).
int get_alpha_sub_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL);
int get_beta_sub_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                      int col2, Constraint_list *CL);
int get_turn_sub_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                      int col2, Constraint_list *CL);
// ge; 0 when tg_mode is 2, else ge; -ge when tg_mode is 2, else 0.
int get_alpha_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_beta_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_turn_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_alpha_start_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_beta_start_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_turn_start_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_alpha_term_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_beta_term_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_turn_term_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                         int col2, Constraint_list *CL);
int get_ssec_no_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                     int col2, Constraint_list *CL);
