#pragma once
// Activity-string measures of the activity analyses: the enrichment of two
// activity strings (sarseq_pair2ev), the "sarsim<N>" report that compares
// every string of one set with every string of another, and the summed
// difference between actives and inactives at chosen columns. The string
// similarities get_sar_sim, get_sar_sim2, evaluate_sar_score1
// (alnutil/ktup_sar_sim.h) and the correlation sar_aln2r
// (alnutil/sar_correlation.h) live below, where the similarity modes use
// them. Nothing returned here needs freeing.

struct Alignment;
struct Sequence;

// kind 1: -1 when the lengths differ, else 100 x evaluate_sar_score1 over
// the "I" counts, truncated.
int sarseq_pair2ev(const char *a, const char *b, int kind);
// Prints the CORR/ANTI lines of every string of S1 against every string of
// S2 (S1 again when S2 is null); depth 0 means 2, above 5 ends the run.
// Strings of different lengths end the run with a warning. Returns S1.
Sequence *compare_sar_sequence(Sequence *S1, Sequence *S2, int depth);
// Sum over the compound columns of the sequence-major M of the mean pairwise
// blosum62mt similarity of the actives minus that of the inactives at the
// columns of mask; 0 when no column is marked or a marked column holds a gap.
double sar_aln2delta(Alignment *A, Alignment *M, int *mask, int flag);
