#pragma once
// Library-based residue-pair scores: the triplet (consistency) score and
// its near variants, and the default scorer. Each has the scorer form
// int f(CL, s1, r1, s2, r2) (sequences from 0, residues from 1) and keeps a
// process-wide mark table, made on first use and again when the sequence
// set's shape changes; every cell is back to 0 when a call returns.
struct Alignment;
struct Constraint_list;

int residue_pair_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list_raw(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_test_function(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_relative_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list_pc(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list_4gp(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list_g_zorvak(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_non_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2);
int extend_residue_pair(Constraint_list *CL, int s1, int r1, int s2, int r2);
// Whether every cell of the mark tables is 0 (a test aid).
int mark_tables_are_clear(void);
int residue_pair_extended_list_quadruplet(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list_g_zorvak_quadruplet(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list_mixt(Constraint_list *CL, int s1, int r1, int s2, int r2);
// RNA base-pair aware triplet scores: R is a contact library (base-pair
// partners within each sequence). The modes read their contact library from
// CL->rna_lib on first use and keep it for the process; "rna2", "rna3" and
// "rna4" also extend CL through it once, "rna4" first folds the sequences.
int residue_pair_extended_list4rna(Constraint_list *CL, Constraint_list *R, int s1, int r1, int s2, int r2);
int residue_pair_extended_list4rna1(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list4rna2(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list4rna3(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list4rna4(Constraint_list *CL, int s1, int r1, int s2, int r2);
int residue_pair_extended_list4rna_ref(Constraint_list *CL, int s1, int r1, int s2, int r2);
// Sums of residue_pair_extended_list_pc over the residue pairs of every
// column: all row pairs of A, or the pairs of the n listed rows (each term
// x 10). The rows of A are first put in the order of CL's set, in place;
// 0 without a library.
int aln2ecl_raw_score(Alignment *A, Constraint_list *CL);
int sub_aln2ecl_raw_score(Alignment *A, Constraint_list *CL, int n, const int *list);
