#pragma once
// Two small operations on the rows of an alignment that the sequence typing
// and the mutation of alignments need (stand-ins for the alignment
// utilities' aln2seq and ungap_aln, which take their place once they exist).

struct Alignment;
struct Sequence;

// A new set with one ungapped sequence per row (names, comments and files
// copied); null for a null alignment or one without rows. Caller frees with
// free_sequence.
Sequence *aln_rows2sequence(Alignment *A);
// In place: removes every column in which all rows hold a gap character,
// ends every row at the new length and sets len_aln. Returns A.
Alignment *remove_gap_columns(Alignment *A);
