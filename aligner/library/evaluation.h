#pragma once
// Evaluation of a finished alignment against the library: the mode table
// (main_zorvak_evaluate_output), the consistency evaluators ("fast", "slow",
// "non_extended", and the default triplet evaluation, serial or with its
// columns shared among threads), the overlay of an alignment on its score alignment, the
// pair scores of the SP_ASCII report and its library form, and the column-
// cost scores of two row groups.
//
// A score alignment is a copy of the evaluated alignment (caller frees with
// free_aln; chains through next) whose cells hold 0..9, or 127 for no
// score, with a consensus row "cons" at row index nseq; score_seq holds the
// rows' scores and score_aln the whole alignment's.
// The structure ("rna") evaluation belongs to a higher layer, which connects
// it; unconnected it stops the run with "... is not available in this
// build". The sequence ("sequences") evaluation is the gene prediction of
// library/genepred.h.
#include <cstdio>

struct Alignment;
struct Constraint_list;

typedef Alignment *(*Evaluation_func)(Alignment *A, Constraint_list *CL);
void connect_structure_evaluation(Evaluation_func f);  // "rna": the "vemlor" structure evaluation

Alignment *main_zorvak_evaluate_output(Alignment *A, Constraint_list *CL, const char *mode);
Alignment *main_zorvak_evaluate_output2(Alignment *A, Constraint_list *CL, const char *mode);
Alignment *main_zorvak_evaluate_output_sub_aln(Alignment *A, Constraint_list *CL, const char *mode, int *ns,
                                               int **ls);
Alignment *fast_zorvak_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *slow_zorvak_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *non_extended_zorvak_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *zorvak_evaluate_output(Alignment *A, Constraint_list *CL);
// Cells of E become 0 where R holds a lower-case letter, R's digit where R
// holds one; returns E. Different shapes or names end the run.
Alignment *overlay_alignment_evaluation(Alignment *R, Alignment *E);
int sub_aln2sub_aln_raw_score(Alignment *A, Constraint_list *CL, const char *mode, int *ns, int **ls);
int sub_aln2sub_aln_score(Alignment *A, Constraint_list *CL, const char *mode, int *ns, int **ls);

// Triplet evaluation. A, a null CL or one without residue index: A itself.
// The fork_ form shares the columns among n threads (the same result).
Alignment *triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *nfork_triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *fork_triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL, int n);
// "! SP_ASCII_FORMAT_O1" report and library file of the pair scores; 1.
int sp_triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL, const char *file);
// The same on an open stream (not closed).
void write_sp_triplet_evaluation(FILE *fp, Alignment *A, Constraint_list *CL);
int sp_triplet_zorvak_evaluate_output2(Alignment *A, Constraint_list *CL, const char *file);
