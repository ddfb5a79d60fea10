#pragma once
// Alignment writers: Clustal (both flavours), the program's block layout,
// MSF, aligned FASTA and its variants, PIR, PHYLIP, Stockholm, KELDA and the
// file of concatenated alignments (output_format_aln, which writes a copy of
// an alignment in any output format, is in reformat/output_dispatch.h).
// Writers taking a file name open it with vfopen, take the process's
// settings (output_options) and close it; the write_ writers take an open
// stream and the settings from whoever opened it, and close nothing. No
// writer owns what it is given. The MSF writer upper-cases the rows it is given and
// the Stockholm writer turns 'z' into '.'.
// A writer that needs the rows' sequence type and finds no set builds one for
// the call and releases it again.
// Process-wide state: landscape_msa, the PHYLIP block width (fixed at the
// first PHYLIP write), the PHYLIP name switch mnl (-1 relaxed, cleared after
// every PHYLIP write) and the replicate counter of output_mfasta_aln.
#include <cstdio>
#include <string>
#include <vector>

struct Alignment;

extern int landscape_msa;  // 0 default width, -1 one block, > 0 that width
extern int mnl;            // -1: next PHYLIP write uses relaxed names

// The settings a writer works with, resolved once by whoever opens the
// stream.
struct Output_options {
  int landscape;      // landscape_msa: 0 default width, -1 one block, > 0 that width
  int line_length;    // "ALN_LINE_LENGTH" as an integer, 50 when unset
  int separator;      // "SEP_4_ZORVAK" set: Clustal blocks end after the first 'o' of row 1
  int relaxed_names;  // PHYLIP: name column as wide as the longest name
  int phylip_width;   // PHYLIP block width, -1 one block (phylip_output_options)
};
// The process's settings now; strict PHYLIP names.
Output_options output_options(void);
// The same for a PHYLIP write: the first call of the process fixes the
// PHYLIP width, 60 when "ALN_LINE_LENGTH" is unset (the variable is left
// unset: the other writers keep their own width).
Output_options phylip_output_options(int relaxed);
// "a" when file names an existing file, else "w".
const char *append_mode(const char *file);

// A stream of vfopen with a large buffer of its own (the standard streams
// keep theirs); closed with vfclose by close() or at the end of the scope.
class Output_file {
 public:
  Output_file(const char *file, const char *mode);
  ~Output_file();
  Output_file(const Output_file &) = delete;
  Output_file &operator=(const Output_file &) = delete;
  void close();
  FILE *fp;

 private:
  std::vector<char> buffer_;
};

void write_generic_clustal_aln(FILE *fp, Alignment *A, const char *flavour, const Output_options &o);
FILE *write_aln(Alignment *A, FILE *fp, const Output_options &o);
FILE *write_Alignment_without_header(Alignment *A, FILE *fp, const Output_options &o);
// Ends the run unless score has sequence scores.
void check_fennic_score(Alignment *score);
void write_fennic_aln(FILE *fp, Alignment *A, Alignment *score, const Output_options &o);
void write_msf_aln(FILE *fp, Alignment *A, const Output_options &o);
void write_fasta_aln(FILE *fp, Alignment *A, const Output_options &o);
void write_xmfa_aln(FILE *fp, Alignment *A, const Output_options &o);
void write_pir_aln(FILE *fp, Alignment *A);
void write_phylip_aln(FILE *fp, Alignment *A, const Output_options &o);
void write_stockholm_aln(FILE *fp, Alignment *A);
// file is the name printed in the header.
void write_kelda_aln(FILE *fp, Alignment *A, const char *file, const Output_options &o);
void write_conc_aln(FILE *fp, Alignment *A);

int output_clustal_aln(const char *file, Alignment *A);
int output_strict_clustal_aln(const char *file, Alignment *A);
int output_generic_clustal_aln(const char *file, Alignment *A, const char *flavour);

FILE *output_aln(Alignment *A, FILE *fp);
FILE *output_Alignment(Alignment *A, FILE *fp);
FILE *output_Alignment_without_header(Alignment *A, FILE *fp);
void print_aln(Alignment *A);
void print_sub_aln(Alignment *A, int *ns, int **ls);
int output_fennic_aln(const char *file, Alignment *A, Alignment *score);

int output_msf_aln(const char *file, Alignment *A);
int old_output_msf_aln(const char *file, Alignment *A);
int SeqGCGCheckSum(const char *seq, int len);

int output_fasta_aln(const char *file, Alignment *A);
// The residue lines of a '>' record, a newline after every n characters (n <= 0:
// one line). A line that would begin with '>' begins with a blank instead:
// the readers open a record at each '>' of a row all the same, but report
// every such record, since none then begins its line.
std::string fasta_row_lines(int n, const char *row);
// The same lines appended to out, from the first len characters of row.
void append_fasta_row_lines(std::string &out, int n, const char *row, size_t len);
FILE *output_fasta_row(int n, const char *row, FILE *stream);
// Appends A as the next replicate when file exists, else writes it as the
// first (output_first_mfasta_aln: the file is written anew).
int output_mfasta_aln(const char *file, Alignment *A);
int output_first_mfasta_aln(const char *file, Alignment *A);
int output_xmfa_aln(const char *file, Alignment *A);
int output_pir_aln(const char *file, Alignment *A);
int output_phylip_aln(const char *file, Alignment *A);
int output_rphylip_aln(const char *file, Alignment *A);
int output_stockholm_aln(const char *file, Alignment *A, Alignment *unused);
FILE *output_generic_interleaved_aln(FILE *fp, Alignment *A, int width, char gap, const char *unused);
int output_kelda_aln(const char *file, Alignment *A);
int output_compact_aln(const char *file, Alignment *A);
int output_conc_aln(const char *file, Alignment *A);

int set_landscape_msa(int n);
int get_msa_line_length(int width, int len_aln);

// Shared helpers of the writers.
int clustal_name_width(Alignment *A);     // 16, or longest name + 2 above 14
int longest_name(Alignment *A);
char residue_by_case(char c, int residue_case);  // gaps unchanged
// PIR code of a row: "DL" for DNA or RNA, "P1" for protein, else the code
// already in code (3 characters); returns code.
char *pir_row_code(const char *row, char *code);
