#pragma once
// Filtered nearest-neighbour prediction (sar_analyze): a row is called
// active on a compound when its most similar active neighbour is closer than
// its most similar inactive one, by percent identity on the whole alignment
// and on filtered copies that keep the columns that matter for the compound;
// the filters are also combined by vote. M is compound-major (row i is
// compound i, place k belongs to alignment row k); the first L rows of A (L
// the length of a compound row) are the references, rows below are targets.
//
// Ownership: the filters return new alignments (free_aln).
struct Alignment;

// Prints predictions and rates and ends the run with status 0.
[[noreturn]] void sar_analyze(Alignment *A, Alignment *M, const char *parameters);

// The column filters, by number; the row left_out is not looked at.
// 0: no filter, a plain copy;
Alignment *filter_aln4sar0(Alignment *A, Alignment *M, int compound, int left_out, const char *parameters);
// 1: the "_T1_" % (default 5) of columns with the most references holding a
// residue only actives hold;
Alignment *filter_aln4sar1(Alignment *A, Alignment *M, int compound, int left_out, const char *parameters);
// 2: the columns with at most 9 kinds of letter (a gap counts as one) and
// under 10% gaps;
Alignment *filter_aln4sar2(Alignment *A, Alignment *M, int compound, int left_out, const char *parameters);
// 3: the "_T3_" % (default 10) of columns with the best method-3 score
// (sar_vs_seq3), that best score in score_aln.
Alignment *filter_aln4sar3(Alignment *A, Alignment *M, int compound, int left_out, const char *parameters);

// A 2 x 2 table [predicted][true] (0 inactive, 1 active).
struct Sar_confusion {
  int n[2][2];
};
// The rates of the n tables; index -1 names "TOTAL".
void display_prediction(const Sar_confusion *counts, Alignment *M, int index, int n);
