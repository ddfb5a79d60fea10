#pragma once
// Sequence sets built from strings, grown by single sequences or whole sets
// (templates carried along), namesakes made one by string search on every
// path that adds a sequence to a set, residues
// copied into a structure record, and the cross-set indexes of names and
// residues (profile members included).
// Ownership: fill_sequence_struc returns a new set (free_sequence); the set
// operations grow their target in place and return it (a new deep copy when
// the target is null); index tables are new (free_int). Sequences added
// share their template records with the source set.

struct Alignment;
struct Genomic_info;
struct Sequence;
struct Structure;

// n strings (gaps removed) and names; null strings: n empty sequences.
Sequence *fill_sequence_struc(int n, char **seqs, char **names, Genomic_info *info);
// Sequence i of from into to: nothing when to holds it as a profile member;
// a namesake already in to is reconciled with it by reconcile_namesake.
Sequence *add_sequence(Sequence *from, Sequence *to, int i);
// The sequence that namesakes a and b both come from, found by string
// search in linear time (case and gaps ignored, no alignment): the longer
// when it holds the other's residues in order (equal, a prefix, a piece, or
// residues missing inside), else the two joined at their longest end
// overlap (b's end on a's start or a's end on b's start, b first when both
// are as long), unless that overlap is empty or a pairing of the two
// found otherwise (aligned with one gap at most, or paired greedily) leaves
// fewer residues of the shorter unpaired than it pairs, by more than the
// overlap: then they are namesakes that differ. New gap-free
// string (vfree), each residue in the case a gives it, b's where b has it
// too; null when they differ.
char *namesake_union(const char *a, const char *b);
// Where the residues of piece first occur in those of whole as one
// unbroken run, found by the same search (case and gaps ignored): the
// number of residues of whole before them; -1 when they do not.
long namesake_offset(const char *whole, const char *piece);
// Sequence k of to and its namesake i of from made one: nothing when from's
// residues start to's (case ignored), else add_sequence's messages and
// to's residues become their namesake_union; namesakes that differ end the
// run naming both with their files.
Sequence *reconcile_namesake(Sequence *to, int k, Sequence *from, int i);
// Every sequence of from into to; a name twice in from ends the run.
Sequence *merge_seq(Sequence *from, Sequence *to);
Structure *seq2struc(Sequence *S, Structure *T);
// [k] = {sequence of S2, row of its profile or -1}; {-1, -1} when not found.
int **index_seq_name(Sequence *S, Sequence *S2);
// [k] = positions of the residues of S's sequence k in its S2 string or
// profile row (as many as it has residues; one unused cell when none).
int **index_seq_res(Sequence *S, Sequence *S2, int **index);
