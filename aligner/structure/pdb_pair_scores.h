#pragma once
// Structural pair scoring: the private constraint list (the pair list) that
// the structural pair methods align two chains on, with its gap costs,
// dynamic-programming mode and a residue-pair score chosen by a hashing-mode
// name; the traces of the pair list's sequences, loaded and hashed on
// demand; the residue-pair scores that compare the neighbourhood tables of
// two residues (residue numbers from 1; a residue below 1 scores 0).
//
// Ownership: the pair list, its Pdb_param, its traces and the scores' work
// tables belong to this module and live until a call with a null list
// frees them. The caller's list only gets its sim_matrix set.
struct Constraint_list;
struct Struct_nb;

// The pair list after making sure that sequence s has its trace; with a
// null list frees the pair list and returns null. A hashing mode outside
// the table ends the run.
Constraint_list *set_constraint_list4align_pdb(Constraint_list *list, int s, const char *dp_mode,
                                               const char *hasch_mode, const char *param_file);

// neighborhood_match on the neighbours along the chain (nb);
int evaluate_ca_trace_nb(Constraint_list *CL, int s1, int r1, int s2, int r2);
// neighborhood_match on the neighbours in space (bubble), less the scale;
int evaluate_ca_trace_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2);
// sap1_neighborhood_match on the neighbours in space;
int evaluate_ca_trace_sap1_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2);
// sap2_neighborhood_match on the neighbours in space;
int evaluate_ca_trace_sap2_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2);
// how alike the distances from residue r - j to r + j are (j to n_ca);
int evaluate_ca_trace_transversal(Constraint_list *CL, int s1, int r1, int s2, int r2);
// the same as evaluate_ca_trace_nb;
int evaluate_ca_trace_bubble_2(Constraint_list *CL, int s1, int r1, int s2, int r2);
// the mean of the transversal score and the unscaled bubble score, 0 when
// neither residue has neighbours.
int evaluate_ca_trace_bubble_3(Constraint_list *CL, int s1, int r1, int s2, int r2);

// Gap-free alignments of the two neighbour lists (0 when both are empty),
// in % of the best: pairs scored by max_delta less the distance difference;
float neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);
// pairs scored 50 / (distance difference + 5);
float sap1_neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);
// pairs scored 50 / (d + 2), d how far apart the two neighbours stand in
// the frames of their residues; less 50.
float sap2_neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);
