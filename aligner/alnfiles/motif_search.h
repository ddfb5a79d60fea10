#pragma once
// Activity motif search: the (at most two) alignment columns whose residues
// best follow an activity alignment (one row per sequence, one column per
// compound, 'I' for active), and for every compound the residue motif on
// those columns that best separates the actives from the inactives. The
// findings go to standard output; the search ends the run.
// The delta score of the chosen columns is computed by the activity
// analyses (sar_aln2delta), a layer above: they connect it here.

struct Alignment;

typedef double (*Sar_delta_fn)(Alignment *A, Alignment *SAR, int *flags, int mode);
void connect_sar_delta(Sar_delta_fn delta);

// search_best_combo(A, SAR); ends the run.
[[noreturn]] void count_misc(Alignment *A, Alignment *SAR);
// Greedy column choice, then one motif per compound; ends the run with
// status 0, or 1 when no delta score is connected.
[[noreturn]] void search_best_combo(Alignment *A, Alignment *SAR);
// The search on the first five compounds when there are more than five;
// otherwise nothing, and the number of compounds - 5.
int search_best_combo_sar_aln(Alignment *A, Alignment *SAR);
// Prints the groups and the best motif of compound c on the flagged
// columns (nothing when a flagged column holds a gap, none is flagged or
// a group is empty); returns 0.
int sar_aln2motif(Alignment *A, Alignment *SAR, int *flags, int c);
