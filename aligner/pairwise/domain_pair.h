#pragma once
// Repeat-finding domain alignment ("domain_pair_wise"): a short profile
// (group 1, the domain) against a long sequence (group 2) in one pass of
// the repeated-matches recursion with affine gaps; every non-overlapping
// stretch of the long sequence that pays more than the closing cost becomes
// a row "Repeat_%d" under the domain rows. Scores come from the list's
// get_dp_cost; gap costs are 10 x gop and 10 x gep, the closing cost
// 10 x scale x domain length (scale from CL->fennic, 0 without it).
// The alignment is rewritten in place; the work tables are freed on return.

struct Alignment;
struct Constraint_list;

// Replaces the rows of A by the domain rows and one row per match per
// long-sequence row; no match (or an empty domain) leaves no rows and a
// length of 0. Returns the score of the pass.
int domain_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Rebuilds A from the match table: matches[m][c] is the column of the
// long-sequence rows aligned with domain column c in match m, or -1.
// Returns A, grown in place.
Alignment *domain_match_list2aln(Alignment *A, int *ns, int **ls, int **matches, int n_matches, int L2);
