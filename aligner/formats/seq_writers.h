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
// The files of one row or of one pair of rows each, in row order (pairs
// i < j): the file's name and the row names (second empty for one row).
struct Row_file {
  std::string file, row, second;
};
// One file per row, "<row>.seq" in the current folder; a pattern beginning
// with "name" and longer gives the extension after its fifth character
// ("name.fa": "<row>.fa").
int output_fasta_seq1(const char *pattern, Alignment *A);          // ungaps
std::vector<Row_file> fasta_seq1_files(const char *pattern, const Alignment *A);
// One file per pair of rows, "<row>__<row>.fa" in the current folder (the
// file name is not used); each name is listed on the standard output.
int output_fasta_seq2(const char *file, Alignment *A);             // ungaps, ends the process
std::vector<Row_file> fasta_seq2_files(const Alignment *A);
// Ends the run before any of the files is written when two of them take one
// name ("<what> would write the sequences a/b and a_b to one file, a_b.seq"),
// one of them is an input of the run, or what stands at one of the names
// may not be replaced (refuse_unwritable_output).
void refuse_row_files(const char *what, const std::vector<Row_file> &files);
int output_pir_seq(const char *file, Alignment *A);                // ungaps
// One PIR file per row, "<file>_<row>.seq"; the PIR code heads the record.
int output_pir_seq1(const char *file, Alignment *A);               // ungaps
std::vector<Row_file> pir_seq1_files(const char *file, const Alignment *A);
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
