#pragma once
// The banded pairwise engines of the dp_mode table: the diagonals of the two
// groups are rated and selected (pairwise/diagonals.h), then aligned on
// that band: "fasta_pair_wise", "cfasta_pair_wise" (band widened until the
// score settles), "very_fast_pair_wise", and the cDNA engines
// "fasta_cdna_pair_wise" and "cfasta_cdna_pair_wise" over the three frames.
// Each keeps the residue-group list of the sim_matrix of its first call for
// the process; every other table lives for one call.

struct Alignment;
struct Constraint_list;

int fasta_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int cfasta_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Sets CL->diag_mode to 0 (it stays 0).
int very_fast_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int fasta_cdna_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int cfasta_cdna_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Diagonal table (free_int) of the frame alignment B: per diagonal the sum
// of the squared scores over the nine frame pairs, rows sorted by ascending
// score. Groups of more than one sequence stop the run.
int **evaluate_diagonals_cdna(Alignment *B, int *ns, int **ls, Constraint_list *CL, int maximise, int n_groups,
                              char **group_list, int k);
