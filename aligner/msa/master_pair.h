#pragma once
// Master-sequence pairwise alignment: a pairwise call whose group-size array
// holds a third entry other than -1 aligns one master row of each group (the
// row after each group's members in its list) and lays every member out
// along its master, keeping the columns its own alignment held between the
// master's residues. The masters are chosen from the library's distance
// scores when the environment variable MASTER_PROFILE is set.
//
// Ownership: the arrays handed back by ns2master_ns are kept here for the
// process (never freed by the caller); set_profile_master may move ns (the
// caller keeps the returned array and vfrees it as before).
#include <cstdio>

struct Alignment;
struct Constraint_list;

// ns[2]: 0 masters to choose, 1 chosen, -1 master mode off (plain call).
int pair_wise_ms(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Chooses the masters into ls[g][ns[g]] when MASTER_PROFILE is not 0
// (ls rows must hold ns[g] + 1 ints); returns the array to use from now on.
int *set_profile_master(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int *unset_profile_master(Alignment *A, int *ns);
void ns2master_ns(int *ns, int **ls, int **out_ns, int ***out_ls);

// Removes the columns where every row of both groups holds '-'.
Alignment *mpw_compact_aln(Alignment *A, int *ns, int **ls);
// Pads the rows of the shorter group with '-' to the other's length.
Alignment *mpw_gap_padd(Alignment *A, int *ns, int **ls);
void mpw_display_groups(Alignment *A, int *ns, int **ls);
