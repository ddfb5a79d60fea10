#pragma once
// Evaluations that judge each column from its residue letters alone (no
// library entries): matrix agreement, identity ("sar"), residue categories
// and boxshade. They return score alignments (caller frees with free_aln)
// whose scored cells hold the digit characters '0'..'9' and whose other
// cells stay as copied; row nseq is the consensus "cons". The matrix and
// identity evaluations load "blosum62mt" into a library without a matrix.
struct Alignment;
struct Constraint_list;

Alignment *matrix_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *sar_evaluate_output(Alignment *A, Constraint_list *CL);
Alignment *categories_evaluate_output(Alignment *A, Constraint_list *CL);
// T: percentage threshold (T = 100 scores only columns of one letter, 9).
Alignment *boxshade_evaluate_output(Alignment *A, Constraint_list *CL, int T);
// A copy of A with room for the consensus row, named "cons" (shared with
// the consistency evaluators).
Alignment *declare_score_aln(Alignment *A);
