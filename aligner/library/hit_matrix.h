#pragma once
// The column-pair hit matrix of an alignment: every pair of columns i <= j
// compared either as strings ("_MODE_" "id": their similarity under the
// "_MATRIX_" mode) or as residue pairs ("pairscore": the percentage of
// residue pairs across the two columns that the matrix scores positively),
// written as a text matrix (BASE_aln.hit_matrix) and a coloured HTML page
// (BASE.alnhit_html), BASE being the file name of A's first row without its
// last extension. Nothing allocated here outlives the call.
struct Alignment;

// parameters: "_MODE_ id|pairscore _MATRIX_ name" (null or "" for the
// defaults id and blosum62mt); "help" or an unknown mode prints the help
// and ends the process with status 0.
void aln2hitMat(Alignment *A, const char *parameters);
void aln2hitMat_help(void);
