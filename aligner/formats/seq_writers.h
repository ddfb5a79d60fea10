#pragma once
// Sequence writers: the rows of an Alignment or the sequences of a Sequence
// set without alignment columns (FASTA in several shapes, PIR, the GOR and
// gotoh input layouts, a numbered row dump), the input sequence report and
// the reader of GOR prediction files.
// Writers taking a file name open and close it themselves; the write_ forms
// take an open stream and close nothing.
// Writers marked "ungaps" remove the gaps of the caller's rows in place.
// Names returned by the temporary-file writers are the given name or a new
// name from vtmpnam (owned by the temporary-file module). get_struc_gor
// returns a new set (free_sequence).
// File names made from sequence names have '/', control characters and a
// leading '.' replaced by '_', so they stay in the current folder.
#include <cstdio>
#include <string>
#include <vector>

struct Alignment;
struct Sequence;

int main_output_fasta_seq(const char *file, Alignment *A, int comment_mode);  // ungaps
int output_fasta_seq(const char *file, Alignment *A);                         // ungaps
int write_fasta_seq(const char *file, const Alignment *A);                    // the same output; A unchanged
void write_fasta_seq(FILE *fp, const Alignment *A);
int output_fasta_seqS(const char *file, Sequence *S);
int output_fasta_simple(const char *file, Sequence *S);
char *output_fasta_seqX(char *file, const char *mode, Sequence *S, Alignment *A, int index);
char *output_fasta_sub_aln(char *file, Alignment *A, int n, int *rows);
char *output_fasta_sub_aln2(char *file, Alignment *A, int *ns, int **ls);
int output_mult_fasta_seq(const char *file, Alignment *A, int n);  // ungaps the first row
// One file per row. The pattern: a word beginning with "name" names each
// file after its row with the extension "seq" ("name") or the text after
// the pattern's fifth character ("name.fa"); any other word is the prefix
// of "<prefix>_<row>.seq"; none (standard output) gives "<row>.seq".
int output_fasta_seq1(const char *pattern, Alignment *A);          // ungaps
std::vector<std::string> fasta_seq1_names(const char *pattern, const Alignment *A);
// One file per pair of rows, "<row>__<row>.fa" after "<prefix>_" when a
// prefix is given; each name is listed on the standard output.
int output_fasta_seq2(const char *prefix, Alignment *A);           // ungaps, ends the process
std::vector<std::string> fasta_seq2_names(const char *prefix, const Alignment *A);
int output_pir_seq(const char *file, Alignment *A);                // ungaps
int output_pir_seq1(const char *file, Alignment *A);               // ungaps
int output_pir_check(const char *file, int n, char **texts);
int output_gor_seq(const char *file, Alignment *A);                // ungaps, upper-cases
void write_gor_seq(FILE *fp, Alignment *A);                        // ungaps, upper-cases
Sequence *get_struc_gor(const char *file);
int output_gotoh_seq(const char *file, Alignment *A);              // ungaps
void write_gotoh_seq(FILE *fp, Alignment *A);                      // ungaps
int dump_msa(const char *file, Alignment *A, int n, int *rows);
FILE *display_sequences_names(Sequence *S, FILE *fp, int check_structure, int show_templates);

// Opens a file for writing like vfopen, but returns null instead of ending
// the run when it cannot be made (close with vfclose).
FILE *open_output_or_null(const char *file);
// A sequence name made safe as part of a file name.
std::string safe_name_part(const char *name);
