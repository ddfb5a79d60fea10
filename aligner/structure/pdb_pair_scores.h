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

int evaluate_ca_trace_nb(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ca_trace_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ca_trace_sap1_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ca_trace_sap2_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ca_trace_transversal(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ca_trace_bubble_2(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ca_trace_bubble_3(Constraint_list *CL, int s1, int r1, int s2, int r2);

// Gap-free alignments of the two neighbour lists (0 when both are empty).
float neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);
float sap1_neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);
float sap2_neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);
