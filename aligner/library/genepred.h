#pragma once
// Gene prediction driven by the library: the statistics of predicted coding
// lengths and the accuracy of a prediction against the annotated reference
// (upper-case letters mark coding residues in both), the evaluation that
// predicts exons over successive relaxations of the library and keeps the
// best cycle, and the exon-prediction test of one sequence.
//
// Ownership: genepred2orf_len returns a new int array (vfree).
// zorvak_seq_evaluate_output returns a new alignment with its own sequence
// set and residue weights (free_int(A->score_res, -1), then
// free_sequence(free_aln(A), -1)); it relaxes the
// library it is given in place. A missing name in seq_genepred2acc, and
// test_gene2prot always, end the run.
struct Alignment;
struct Constraint_list;
struct Sequence;

int *genepred2orf_len(Sequence *S);
double genepred2avg(Sequence *S);
// 0 for an empty set.
double genepred2sd(Sequence *S);
// Mean absolute z-score of the coding lengths; 0 when their spread is 0.
float genepred2zsum2(Sequence *S);
// The approximate correlation of P against R over all sequences ("best")
// or over the sequence of that name.
float seq_genepred2acc(Sequence *R, Sequence *P, const char *name);
float genepred2acc(Sequence *reference, Sequence *prediction);

// The evaluation mode "sequences"; A is not read.
Alignment *zorvak_seq_evaluate_output(Alignment *A, Constraint_list *CL);
// Prints the exon prediction of sequence row and ends the run (status 0).
void test_gene2prot(Constraint_list *CL, int row);
