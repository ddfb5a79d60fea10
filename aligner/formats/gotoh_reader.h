#pragma once
// Reader of the "gotoh_aln" block layout: a header block, then blocks of
// "number chunk name [name]" lines, one line per row, matched by name.
// Fills the alignment passed in (grown as needed); null when the file does
// not exist.

struct Alignment;

Alignment *read_gotoh_aln(const char *file, Alignment *A);
