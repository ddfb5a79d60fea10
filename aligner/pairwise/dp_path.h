#pragma once
// The write-back shared by the global engines: the rows of both groups of an
// Alignment rebuilt along a two-row path (row 0 group 1, row 1 group 2; 1 =
// the group's next column, 0 = a gap), so that a profile keeps its own gap
// columns. Nothing here keeps memory.

struct Alignment;

// Rewrites every row of ls[0] then ls[1] from its old characters and the
// path; grows A (realloc_aln2) when declared_len is not larger than len;
// sets len_aln = len and nseq = ns[0] + ns[1].
void path2aln_rows(Alignment *A, int *ns, int **ls, char **path, int len);
