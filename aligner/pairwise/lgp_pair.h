#pragma once
// Gotoh variants: position-specific gap costs taken from the gap pattern of
// each profile (dp_mode "gotoh_pair_wise_lgp" and its sticky form, which no
// mode row names), the four-state glocal engine with free leading overhangs
// (dp_mode "glocal_pair_wise"), glocal2 (local segment plus global ends)
// and the fixed-answer test engine (dp_mode "test_pair_wise").
// gotoh_pair_wise_lgp keeps its gap tables and its three score and three
// trace matrices between calls (only grown); gotoh_pair_wise_lgp(NULL, ...)
// releases them. The sticky form keeps tables of its own, released by
// free_pair_wise. glocal_pair_wise allocates per call.

struct Alignment;
struct Constraint_list;

int gotoh_pair_wise_lgp(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int free_gotoh_pair_wise_lgp(void);
int gotoh_pair_wise_lgp_sticky(Alignment *A, int *ns, int **ls, Constraint_list *CL);
void free_gotoh_pair_wise_lgp_sticky(void);
int glocal_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int glocal2_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Appends gaps to both groups, sets the scores to 100 and returns 100.
int test_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);

// Local gap table of n rows of A (width of the first row): row 0 opening,
// row 1 closing, row 2 extension, rows 3-5 work counters left at 0. Made
// (declare_int, 6 rows) when table is null or too narrow: the caller frees
// the returned table with free_int.
int **aln2local_penalties(Alignment *A, int n, int *rows, Constraint_list *CL, int **table);
// The largest of n (label, value) pairs; *label gets the first label holding it.
int dp_max(int *label, int n, ...);
