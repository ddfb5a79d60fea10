#pragma once
// Residues taken out of alignment: the residues that a score alignment (a
// digit '0'..'9' per residue, laid out like the alignment, rows matched by
// name) scores at most a threshold are lower-cased and moved into gap
// columns of their own; every other residue becomes upper case.
// Local multiple alignments of repeats: rows cut where a residue of their
// sequence comes back, and a local alignment of a query widened to it.
// Everything works in place and returns the alignment given (its rows may
// be reallocated); unalign_aln also rewrites the score alignment's layout.
// extract_nol_local_aln returns a new alignment (free_aln) and
// minimise_repeat_coor a new table (free_int).

struct Alignment;
struct Sequence;

// The n characters of row that start at column start move into n new gap
// columns inserted before them; their old places become '-'.
Alignment *unalign_aln_pos(Alignment *A, int row, int start, int n);
// Marks the low residues and gives each run of them columns of its own (the
// score alignment takes the same layout); all-gap columns are removed.
Alignment *unalign_aln(Alignment *A, Alignment *score, int t);
// With a score alignment marks the low residues first; then every column
// holding lower-case residues sends them into a new column before it, and
// columns of lower-case residues and gaps only slide right over the gaps
// that follow them (columns of gaps only go).
Alignment *unalign_aln_2(Alignment *A, Alignment *score, int t);
// The fewest '-' that follow a lower-case residue of the column in its row
// (len_aln when the column holds none).
int max_shift(Alignment *A, int column);
// In the pair r1, r2 every column pairing two residues that are not upper
// case splits into r1's residue over a gap and a gap over r2's; '.' becomes
// '-'. Only the two rows change; len_aln becomes their length.
Alignment *unalign_residues(Alignment *A, int r1, int r2);
// Walking the columns, a row ends at the column where one of its residues
// comes back (same sequence index and residue number); then every row is
// cut to the shortest.
Alignment *trunkate_local_aln(Alignment *A);
// From start in direction 1 or -1: the column before the first that brings
// a residue back; the last column of the walk when none does (start for
// another direction).
int get_nol_aln_border(Alignment *A, int start, int direction);
// trunkate_local_aln of a copy of the columns [start, end[ (from 1).
Alignment *extract_nol_local_aln(Alignment *A, int start, int end);
// n triplets (sequence, position, length) copied, every length the
// shortest of the list.
int **minimise_repeat_coor(int **coor, int n, Sequence *S);
// A local alignment whose first row is named QUERY_<start>_<end> widened to
// one column per query residue (other rows gapped outside start..end);
// another first name ends the run.
Alignment *local_maln2global_maln(const char *query, Alignment *A);
