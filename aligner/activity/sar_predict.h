#pragma once
// Prediction records of the or_sar analyses: motifs (per selected column
// the residues that mean "active"), the prediction matrix they give, the
// record `orp` with its reference, counts and rates, the combination of
// records, and their evaluation and printed summary. Activity matrices are
// sequence-major here (row i belongs to alignment row i, column c is
// compound c).
//
// Ownership: a record owns `pred`, its motifs, `pos_count` and its `next`
// chain (free_orp frees them); `A` and `sar` are borrowed from the analysis
// that made the record, which frees them. aln2prediction returns a new
// alignment (free_aln); or_id_evaluate2 a new text (vfree) or null.
#include <cstdio>
#include <string>
#include <vector>

struct Alignment;

// One text per selected column: the residues accepted there ("*..." accepts
// anything). An empty motif is no motif: it matches no row.
typedef std::vector<std::string> Sar_motif;

struct orp {
  std::string name;  // compound name, "ALL" for a combined record
  std::string mode;  // "self", "loo ", "COMBINED" or empty
  int sar_nseq = 0;  // rows of the matrix; combined: compound columns filled
  int aln_nseq = 0;
  int aln_len = 0;
  Alignment *A = nullptr;     // borrowed
  Alignment *pred = nullptr;  // owned
  Alignment *sar = nullptr;   // borrowed
  std::vector<int> pos_count;  // aln_len + 1 entries
  std::vector<Sar_motif> motifs;
  float sp = 0, sn = 0, sen2 = 0, best = 0;
  int tp = 0, tn = 0, fp = 0, fn = 0;
  int offset = 0;
  float evalue = 0;
  orp *next = nullptr;  // owned
};

// A fresh zeroed record with pos_count of aln_len + 1 zeros (free_orp).
orp *declare_orp(int sar_nseq, int aln_nseq, int aln_len);
void free_orp(orp *record);
void set_orp_name(orp *record, const char *name);
void set_orp_offset(orp *record, int offset);

// Best word of the mask's columns over all compounds of M, *score 1000 x its
// best rate; null (score 0) when a selected column holds a gap; "" when no
// word has a best rate above 0.
char *or_id_evaluate2(Alignment *A, Alignment *M, const char *parameters, const int *mask, int verbose,
                      float *score);
// "_MOTIFMODE_" "word" (default) or "regexp"; any other: no motif.
Sar_motif compound2motif(Alignment *A, Alignment *M, const int *mask, int depth, int compound,
                         const char *parameters, int verbose);
Sar_motif compound2word_motif(Alignment *A, Alignment *M, const int *mask, int depth, int compound,
                              const char *parameters, int verbose);
Sar_motif compound2regexp_motif(Alignment *A, Alignment *M, const int *mask, int depth, int compound,
                                const char *parameters, int verbose);
// Every residue of word in its column's text (an empty motif: no match).
bool sar_motif_match(const std::string &word, const Sar_motif &motif);
// The residues of row i of A at the mask's columns, in column order.
std::string sar_row_word(Alignment *A, int row, const int *mask);

// Sequence-major matrix: symbol of compound i "I" when the row's word
// matches motif i, else "O".
Alignment *aln2prediction(Alignment *A, const std::vector<Sar_motif> &motifs, const int *mask);
// Adds record to combined (a new record when null) and returns it.
orp *combine_2_predictions(orp *record, orp *combined, Alignment *A, Alignment *M);
// Rates of P against M per row and per compound; the overall best.
float evaluate_prediction(Alignment *P, Alignment *M, const char *parameters, int verbose);
orp *new_evaluate_prediction(orp *record, const char *parameters, int verbose);
void display_or_summary(orp *record, const char *parameters, FILE *stream, int verbose);
