#pragma once
// The or_sar analysis: per compound (or for the whole activity matrix) it
// selects predictive columns, turns them into motifs and measures how well
// they predict the activities (self-prediction, leave-one-out, jackknife),
// or prints the columns, predicts new sequences or reports a correlation,
// as "_MODE_" says. Its result is written into A->score_aln (1000 x the
// combined best rate).
//
// Ownership: or_sar returns A itself; or_sar_compound a record (free_orp)
// or null; or_self_predict and or_loo records (free_orp); or_comp_loo,
// or_aln2pos_aln and or_predict new alignments (free_aln); or_jack returns
// its A; or_comp_pos a new count per column (vfree). The analyses change the
// A and M they are given (set_sar).
struct Alignment;
struct orp;

Alignment *or_sar(Alignment *A, Alignment *M, const char *parameters, int verbose);
orp *or_sar_compound(Alignment *A, Alignment *M, const char *parameters, int verbose);

orp *or_self_predict(Alignment *A, Alignment *M, const char *parameters, int *mask, int verbose);
orp *or_loo(Alignment *A, Alignment *M, const char *parameters, int *mask, int verbose);
Alignment *or_comp_loo(Alignment *A, Alignment *M, const char *parameters, int *mask, int verbose);
Alignment *or_jack(Alignment *A, Alignment *M, const char *parameters, int verbose);
int *or_comp_pos(Alignment *A, Alignment *M, const char *parameters, int verbose);
Alignment *or_aln2pos_aln(Alignment *A, Alignment *M, const char *parameters, int verbose);
Alignment *or_predict(Alignment *A, Alignment *M, const char *parameters, int verbose);
// Prints the correlation and ends the run with status 0.
[[noreturn]] void or_sim(Alignment *A, Alignment *M, const char *parameters, int verbose);
