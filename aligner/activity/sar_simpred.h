#pragma once
// Similarity predictors and position weights of the activity analyses.
// The activity matrix M is compound-major here: row i is compound i and its
// place k belongs to alignment row k. Reports go to standard output.
// Weight files hold lines "compound column weight - residue" (column from
// 1, residue in lower case); coordinate files are those of extract_aln3
// ("all" means every column).
struct Alignment;

// How well identity predicts shared activity; ends the run with status 1.
[[noreturn]] void sar2simpred(Alignment *A, Alignment *M, const char *positions, const char *compound, int limit,
                              int extra);
// Prediction of every row from its references; ends the run with status 0.
[[noreturn]] void sar2simpred2(Alignment *A, Alignment *M, const char *references, const char *positions,
                               const char *compound, int limit);
// "I"/"O" per row and compound from the positive weights; ends the run
// with status 0.
[[noreturn]] void weight2sar(Alignment *A, Alignment *M, const char *file, int limit);
// Sets every row's comment to its weighted score for compound; returns A.
Alignment *aln2weighted_sar_score(Alignment *A, Alignment *M, const char *file, const char *compound);
