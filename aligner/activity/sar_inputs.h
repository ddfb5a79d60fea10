#pragma once
// Activity (SAR) analyses: what they all share. An activity matrix is an
// Alignment of "I" (active) and "O" (inactive) symbols, either one row per
// sequence (sequence-major, a compound per column) or one row per compound
// (compound-major, a place per alignment row). Parameter strings hold
// "_KEY_value" items separated by "__".
//
// Ownership: get_prediction_target returns a new alignment (free_aln);
// file2pos_list returns a new mask of len_aln + 1 ints (vfree);
// sarset2subsarset sets *A2 and *M2 to new alignments (free_aln).
// get_compound_name returns text owned here, overwritten by the next call;
// the compound list it reads on its first call lives for the run.
#include <string>

struct Alignment;

// Value of key in parameters (null reads as empty), default def.
std::string sar_param_word(const char *parameters, const char *key, const char *def);
int sar_param_int(const char *parameters, const char *key, int def);

// Compound name of a compound column: the "_COMPLIST_" entry (read on the
// first call of the run only) or the index in decimal.
const char *get_compound_name(int index, const char *parameters);

// Keeps, in A and in the sequence-major M, the rows named in both, in A's
// order; both change in place.
void set_sar(Alignment *A, Alignment *M);
// A copy of A holding the rows that M does not name, in A's order.
Alignment *get_prediction_target(Alignment *A, Alignment *M, const char *parameters);

// Position file: "P: name position score" lines ("cons": column position,
// else the residue number of that row); scores summed per column. A missing
// file ends the run.
int *file2pos_list(Alignment *A, const char *file);

// Renames row i of A "%c_%s_%s" (symbol i of M's row compound, old name,
// compound); A unchanged when M has no such row.
Alignment *display_sar(Alignment *A, Alignment *M, const char *compound);
// Sub-alignment of the rows named by subset (subset order; unknown names
// skipped) and the compound-major M cut to the same places.
void sarset2subsarset(Alignment *A, Alignment *M, Alignment **A2, Alignment **M2, Alignment *subset);

// Prints the or_sar option help and ends the run with status 0.
[[noreturn]] void display_or_help();

// Helpers of the analyses: a new alignment of the given rows (all rows one
// length), and the one-column matrix of compound column c of M.
Alignment *sar_rows2aln(int n, const std::string *names, const std::string *rows);
Alignment *sar_compound_column(Alignment *M, int c);
// Row of A named name (first 100 characters), -1 when none.
int sar_row_index(Alignment *A, const char *name);
