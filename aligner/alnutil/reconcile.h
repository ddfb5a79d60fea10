#pragma once
// Reconciliation of alignment rows with the run's sequences: rows are matched
// to the sequences of the same name and Alignment.res_cache renumbers each
// row's residues as residues of the reference sequence (0: the reference
// lacks the residue; -1: unset). A version that the other holds as one
// unbroken run is placed by string search; other differing versions are
// aligned pairwise.
// Also: residue correspondence between two versions of one string, the '>'
// marker of hidden residues, and the check of rows against their sequences.
// Ownership: fix_seq_seq, fix_aln_seq_new and fix_seq_aln (with a null table)
// return int tables (free_int); get_res_index an int array (vfree);
// get_defined_residues a new set (free_sequence).

struct Alignment;
struct Sequence;

Alignment *fix_aln_seq(Alignment *A, Sequence *S);
int **fix_seq_seq(Sequence *S1, Sequence *S2);
int **fix_aln_seq_new(Alignment *A, Sequence *S);
Sequence *get_defined_residues(Alignment *A);
Alignment *thread_defined_residues_on_aln(Alignment *A, Sequence *D);
int verify_aln(Alignment *A, Sequence *S, const char *message);  // fatal at the first mismatch
// table[sequence][residue] = column (from 1) of the rows named after S's sequences.
int **fix_seq_aln(Sequence *S, Alignment *A, int **table);

// Index (from 0) in s2 of every residue of s1, -1 facing a gap; one entry
// more than s1 has characters. Equal strings map to themselves unaligned.
int *get_res_index(const char *s1, const char *s2);
// Index in s2 of residue r of s1 (both from 0); the mapping of the last pair
// of string addresses is kept between calls.
int change_residue_coordinate(const char *s1, const char *s2, int r);
