#pragma once
// Matrix-based residue scores: scorers of the form f(CL, s1, r1, s2, r2)
// (residues from 1, result x 10) that read a substitution matrix
// (CL->matrix, indexed by letter - 'A'), a residue property table, the "_T_"
// template strings or per-sequence curvature values rather than the
// library's entries. Sequences with an "_R_" profile are scored through
// their profiles by the profile-aware scorers.
// Files read from the working directory on first use and kept for the
// process: "monoaa_mat.mat", "diaa_mat.mat", "properties.txt", and
// "<sequence name>.curvature" (a name holding '/' is refused). The factors of
// SSP_FACTOR_4_ZORVAK and TM_FACTOR_4_ZORVAK are read once.
struct Constraint_list;

int evaluate_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_combined_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_cdna_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_ssp_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_tm_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_monoaa_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_diaa_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_physico_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_curvature_score(Constraint_list *CL, int s1, int r1, int s2, int r2);

// M2 receives M1's values in its lower-case block and its former lower-case
// values in its upper-case block (letters of "arndcqeghilkmfpstwyvbzx");
// returns M1.
int **combine_two_matrices(int **M1, int **M2, int x);
// Reads "properties.txt"; *n receives the number of properties. The table
// (n x 123 floats, rescaled to 0..10 over a..z) is the process's.
float **initialise_aa_physico_chemical_property_table(int *n);
// 100 x the curvature values of sequence s (one per residue), read from
// "<name>.curvature"; kept for the process. A file that does not match the
// sequence ends the run (status 1).
int *get_curvature(int s, Constraint_list *CL);
