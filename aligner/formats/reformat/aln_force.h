#pragma once
// Residue pairs forced into one column of an alignment: gap columns are
// inserted right of the residue that stands further right, and the other
// residue's row slides into them from that residue to the column of the
// first one; columns of gaps only are removed and gaps are written '-'.
// Works in place and returns A (its rows may be reallocated).

struct Alignment;

// Rows and residues count from 0 (residues of the row, gaps not counted).
// A residue that the row does not hold leaves A as it is.
Alignment *add_constraint2aln(Alignment *A, int row1, int res1, int row2, int res2);
