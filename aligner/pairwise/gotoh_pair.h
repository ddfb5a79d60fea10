#pragma once
// The affine-gap global engine (dp_modes "gotoh_pair_wise" and
// "ssec_pair_wise"): two row groups of an Alignment aligned with the column
// cost of the Constraint_list, terminal-gap modes and traceback tie rules,
// and three helpers no dispatch reaches (is_tied, display_mat,
// get_transition_cost).
// The engine keeps its trace and tie-count tables (N x N ints, only grown)
// between calls; gotoh_pair_wise(NULL, ...) releases them. Every other
// table lives for one call.

struct Alignment;
struct Constraint_list;

// Aligns the rows of ls[0] (ns[0] rows) against those of ls[1] and returns
// the score; the rows of both groups are rewritten as one aligned block.
int gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// *choice = the label of the first pair with the largest value; returns how
// many other pairs with another label have that value. n pairs (label, value).
int is_tied(int *choice, int n, ...);
// Prints "\n\nTitle %s\n", then rows 0..rows of columns 0..cols as "%3d ".
void display_mat(int **m, int rows, int cols, const char *title);
// 10 x the share of rows (both groups) that hold residues in both columns
// c - 1 and c of their group; 0 at column 0 of either group.
int get_transition_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                        int col2, Constraint_list *CL);
