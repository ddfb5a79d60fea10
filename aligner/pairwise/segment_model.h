#pragma once
// Realignment of one row's stretch of columns against the other rows: the
// segment-to-profile state model of the generic engine (dp_model.h), its
// gap cost functions, and the two realignment operations. Each operation
// keeps a private list (BLOSUM 62, gop -20, gep -1) for the process; every
// other table lives for one call. Models are freed by the caller
// (free_dp_model).

#include "library/constraint_list.h"

struct Alignment;
struct Dp_Model;

// Two states (substitution scored by cw_profile_get_dp_cost, gap in the
// segment), start 2, end 3. Mode 2 makes a leading (lead_mode) or trailing
// (tail_mode) gap of the segment free.
Dp_Model *initialize_seg2prf_model(int lead_mode, int tail_mode, Constraint_list *CL);
// Spreads the residues of row s inside columns c..c+w-1 of A over those
// columns against the other rows of A2's copy; row s of A and of A2 gets
// the result. A segment filling its columns is left unchanged.
void realign_segment_old(int s, int c, int w, Alignment *A, Alignment *A2);
// Aligns the residues of row s inside columns c..c+w-1 against the other
// rows of those columns (linear-space engine) and rebuilds every row of A
// around them; returns A (grown as needed).
Alignment *realign_segment(int s, int c, int w, Alignment *A);

// ge; 0; -ge.
int get_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                 Constraint_list *CL);
int get_start_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL);
int get_term_gep_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                      int col2, Constraint_list *CL);
