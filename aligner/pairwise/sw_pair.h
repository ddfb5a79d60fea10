#pragma once
// Local (Smith-Waterman) form of the affine engine over column costs
// (dp_mode "gotoh_pair_wise_sw"), the residue-pair mask of the constraint
// list that forbids pairs already used, and the reporting loop of several
// non-overlapping local alignments (dp_mode "gotoh_pair_wise_lalign").
// The engine keeps a trace table (N x N ints, N below 600) between calls;
// from N = 600 on the traces of one call go to an anonymous temporary file.
// gotoh_pair_wise_sw(NULL, ...) releases the kept table.
// The mask (Constraint_list.sw_defined_pairs) grows for the life of the list;
// free_sw_defined_pairs releases it.

struct Alignment;
struct Constraint_list;

// Best local score (rows of both groups replaced by the segment, order
// records updated), or UNDEFINED with empty rows when no cell scores above 0.
int gotoh_pair_wise_sw(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// 1 when the residue pair may be aligned, UNDEFINED when it is masked or is a
// self pair closer than CL->sw_min_dist. A corrupt flag stops the run.
int sw_pair_is_defined(Constraint_list *CL, int s1, int r1, int s2, int r2);
// Masks the pair in both directions (tables made as needed); returns CL.
Constraint_list *undefine_sw_pair(Constraint_list *CL, int s1, int r1, int s2, int r2);
// Masks every pair of residues that share a column of A; returns CL.
Constraint_list *undefine_sw_aln(Alignment *A, Constraint_list *CL);
// Releases the mask of CL (null accepted).
void free_sw_defined_pairs(Constraint_list *CL);

// CL->lalign_n_top local alignments of a fresh copy of A each, every one
// reported with the rows of the two groups only and then masked (a column
// cost that honours the mask, such as sw_get_dp_cost, keeps the rounds
// apart); stops early when no pair is left that scores above 0. Ends the
// process with status 1.
int gotoh_pair_wise_lalign(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// How gotoh_pair_wise_lalign evaluates and writes one local alignment: the
// layer that owns the evaluation and the output formats connects it. Until
// then the alignment is written in Clustal layout on the standard output.
typedef void (*Lalign_report_func)(Alignment *A, Constraint_list *CL);
void set_lalign_report(Lalign_report_func report);
