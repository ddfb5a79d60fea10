#pragma once
// The linear-space global engine (dp_modes "myers_miller_pair_wise" and
// "default"): divide and conquer on the middle row of group 1 with forward
// and reverse affine passes, recording an edit script that is then applied
// to the rows of both groups. Terminal gaps cost only their extension, inner
// gaps gop + k x gep (x 10). Memory is linear in the lengths.
// The four pass vectors live from the first diff call of an alignment to
// diff(NULL, ...); the edit script and the position table are released by
// myers_miller_pair_wise.

struct Alignment;
struct Constraint_list;

// Aligns the rows of ls[0] against those of ls[1]; returns the score.
int myers_miller_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Best score of columns i0+1..i0+M of group 1 against j0+1..j0+N of group 2,
// appending the path to the edit script; tb (te) is the opening charged to a
// group-1 gap run that touches the upper-left (lower-right) end: 0 when the
// run continues one across a split, else any other value (the column's own
// opening). A null alignment releases the pass vectors and returns 0.
int diff(Alignment *A, int *ns, int **ls, int i0, int M, int j0, int N, int tb, int te, Constraint_list *CL,
         int **pos);
