#pragma once
// Residues taken out of alignment: the residues that a score alignment (a
// digit '0'..'9' per residue, laid out like the alignment, rows matched by
// name) scores at most a threshold are lower-cased and moved into gap
// columns of their own; every other residue becomes upper case.
// Everything works in place and returns the alignment given (its rows may
// be reallocated); unalign_aln also rewrites the score alignment's layout.

struct Alignment;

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
