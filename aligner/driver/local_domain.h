#pragma once
// The local-domain mode ("-fennic"): every sequence of the run joined into
// one concatenated sequence ("cats", each sequence followed by "X"), a
// master domain cut out of it by coordinates and aligned against all of it
// with the repeat-finding dp_mode "domain_pair_wise"; once from the record
// CL->fennic, or as a command loop on the standard input.
//
// Ownership: prepare_cl_for_fennic appends "cats" to CL->S for the rest of
// the run and gives CL a packed index (CL->packed_seq_index, one row per
// position from 1: sequence, residue from 1; UNDEFINED sequence for a
// separator) that the caller frees (free_int) when the mode is done.
// fennic_aln returns an accounted list (vfree) whose alignments the caller
// frees with free_aln; the other functions returning an Alignment hand it
// over (free_aln).

struct Alignment;
struct Constraint_list;

Constraint_list *prepare_cl_for_fennic(Constraint_list *CL);
// Up to 1000 alignments ended by a null entry. A dp_mode that gives several
// local alignments (kind 3) ends the run.
Alignment **fennic_aln(Constraint_list *CL);
// The non-interactive run: the alignment of CL->fennic's domain, printed on
// the standard output; null when no match is found even at scale 0. Refused
// coordinates end the run, and so does a dp_mode that leaves the rows
// unaligned; without a length, the best window of the first sequence is
// reported and the run ends with status 1.
Alignment *extract_domain(Constraint_list *CL);
// The domain (start, len) against the concatenated sequence (the first
// sequence before preparation); a negative len ends the domain at start.
// Null when the domain leaves the sequence or holds an "X".
Alignment *extract_domain_with_coordinates(Alignment *previous, int start, int len, Constraint_list *CL);
// The command loop on the standard input; returns the last accepted
// alignment, or ends the run with status 0 when none was accepted.
Alignment *interactive_domain_extraction(Constraint_list *CL);
void print_fennic_interactive_choices(void);
// Rows on the concatenated sequence become rows on the run's sequences,
// named "%s_%d_%d" (name, first and last residue); a row that crosses
// separators becomes one row per sequence stretch, the separators gaps.
Alignment *unpack_seq_aln(Alignment *A, Constraint_list *CL);

// The evaluation of a domain alignment against the library
// (fast_zorvak_evaluate_output), each row scored as the sequence its order
// names; the rows keep their stretch names. Caller frees with free_aln.
Alignment *evaluate_domain_aln(Alignment *A, Constraint_list *CL);

// The two library hooks of the mode.
int fennic_residue_pair_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2);
int fennic_slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                            int *list2, int col2, Constraint_list *CL);
