#pragma once
// Gap, end and common-subset trimming: the rows that cause most gaps,
// alignment ends, two alignments or sets restricted to their shared
// sequences, the non-overlapping borders of row pairs, a profile trimmed to
// the positions of one sequence, and unwanted characters of sequences.
// gap_trim and aln2gap_trimmed read '-' as the gap, the others the
// is_gap symbols.
// Ownership: new alignments (free_aln) and sets (free_sequence) as marked;
// aln2gap_trimmed and trim_aln_with_seq free their alignment arguments;
// trim_aln_seq gives both alignments one new merged set (the caller frees
// it once) and trim_aln_with_seq's result one new set of its rows.

struct Alignment;
struct Sequence;

// New: the kept rows in ascending gap score, while they hold less than
// (100 - p) % of all gap weight (p 0: 50).
Alignment *gap_trim(Alignment *A, int p);
// Moves the n gappiest rows (n < 0: -n percent) to removed_file, the rest to
// kept_file, and frees A; 0 (nothing done) when n is not below nseq.
int aln2gap_trimmed(Alignment *A, int n, const char *kept_file, const char *removed_file);
Alignment *remove_end(Alignment *A);                    // new
Sequence *trim_seq(Sequence *S1, Sequence *S2);         // new
Sequence *trim_aln_seq(Alignment *A, Alignment *B);     // both reordered in place
Sequence *trim_aln_seq_name(Alignment *A, Alignment *B);  // new, names only
void trim_aln_borders(char **rows1, char **rows2, int n);
// A: one sequence row, B: a profile; new alignment of B's rows (and A's
// first) over A's residue columns, rows named "tmpname_%d".
Alignment *trim_aln_with_seq(Alignment *A, Alignment *B);
// In place: the characters of set removed, or without a set every
// character outside the amino-acid and nucleotide codes and '-'.
Sequence *seq2clean_seq(Sequence *S, const char *set);
