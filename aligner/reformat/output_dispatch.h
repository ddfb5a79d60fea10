#pragma once
// The output format dispatcher main_output and the two records of the
// reformatting tool: Sequence_data_struc (one data set) and
// Action_data_struc (the settings shared by its actions).
// main_output never changes the data sets it is given: every writer works on
// its own copy of the alignments, so one data set can be written in several
// formats in a row. The names and their writers are the output rows of the
// format table (format_table.h); main_output resolves the settings once,
// checks what the row needs, opens the file for the rows that write one
// stream, writes and closes it.
// declare_sequence_data_struc returns an all-empty record; the record owns
// its format and file names (free_sequence_data_struc releases them with the
// record), the data fields are owned by whoever filled them.

#include <string>
#include <vector>

struct Alignment;
struct Weights;
struct Sequence;
struct Constraint_list;
struct Rna_numbering;
struct tnode;
struct Output_call;

struct Sequence_data_struc {
  Alignment *A;
  Weights *W;
  Sequence *S;
  int **M;
  Rna_numbering *RNA;
  tnode *T;
  Constraint_list *CL;
  char *format;  // the format name the data were read with (owned, vfree)
  char *file;    // the file they were read from (owned, vfree)
  int rm_gap;
};

struct Action_data_struc {
  char **symbol_list;
  int n_symbol;
  char *coor_file;  // "-coor" file, null when none (owned, vfree)
  int rm_gap;
  int keep_case;
  int keep_name;
  int use_consensus;
};

Sequence_data_struc *declare_sequence_data_struc(void);
// Frees the record and its names, not its data; null is accepted. Returns null.
Sequence_data_struc *free_sequence_data_struc(Sequence_data_struc *D);

// The name test of main_output without its ending: 1 when main_output would
// return 1 for the name without data, else 0 (unknown names included).
int is_output_format_name(const char *name);

int main_output(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                const char *format, const char *file);

// 1 when main_output writes the file it is given under the format (0 for
// "no" and for the rows whose file name is the prefix of several files or
// that write files named after the rows): the name is then checked as one
// output file before the run's work.
int output_format_writes_its_file(const char *format);

// 1 when main_output knows the name (is_output_format_name).
int is_out_format_list(const char *name);
int is_struc_out_format_list(const char *name);

// main_output that also hands back, in files (when given), the names of the
// files written: those of one row or one pair of rows each for the rows
// that write such files, else the file itself (nothing for a name meaning
// no file or the standard output).
int main_output_files(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                      const char *format, const char *file, std::vector<std::string> *files);

// Writes a copy of A (and of the score alignment, when given) in format
// through main_output; A itself is not changed. Returns 1.
int output_format_aln(const char *format, Alignment *A, Alignment *score, const char *file);
// The same, with the names of the files written (main_output_files).
int output_format_aln_files(const char *format, Alignment *A, Alignment *score, const char *file,
                            std::vector<std::string> *files);

// The files of a row that writes one file per row or pair of rows: ends the
// run before the first is written when two take one name or one is an
// input of the run ("-output <format> would write ..."); their names go to
// the caller's list.
struct Row_file;
void check_row_files(Output_call *c, const std::vector<Row_file> &files);

// The writers of the format table's rows (Format_writer), in table order.
int output_row_sp_triplet(Output_call *c);
int output_row_aln2lib(Output_call *c);
int output_row_score_file(Output_call *c);
int output_row_reliability(Output_call *c);
int output_row_compressed_ps(Output_call *c);
int output_row_compressed_pdf(Output_call *c);
int output_row_colour(Output_call *c);
int output_row_header_layout(Output_call *c);
int output_row_lower(Output_call *c);
int output_row_repeat(Output_call *c);
int output_row_upper(Output_call *c);
int output_row_tcs(Output_call *c);
int output_row_filter(Output_call *c);
int output_row_rphylip(Output_call *c);
int output_row_phylip(Output_call *c);
int output_row_fennic(Output_call *c);
int output_row_kelda_weights(Output_call *c);
int output_row_kelda(Output_call *c);
int output_row_zv_clustal(Output_call *c);
int output_row_strict_clustal(Output_call *c);
int output_row_conc(Output_call *c);
int output_row_lalign(Output_call *c);
int output_row_glalign(Output_call *c);
int output_row_fasta(Output_call *c);
int output_row_xmfa(Output_call *c);
int output_row_overaln(Output_call *c);
int output_row_est_prf(Output_call *c);
int output_row_clean_est(Output_call *c);
int output_row_msf(Output_call *c);
int output_row_rnalign(Output_call *c);
int output_row_fasta_seq(Output_call *c);
int output_row_treelist(Output_call *c);
int output_row_fasta_tree(Output_call *c);
int output_row_gotoh_seq(Output_call *c);
int output_row_fasta_seq1(Output_call *c);
int output_row_fasta_seq2(Output_call *c);
int output_row_pir(Output_call *c);
int output_row_pir_seq(Output_call *c);
int output_row_gor_seq(Output_call *c);
int output_row_pir_seq1(Output_call *c);
int output_row_pw_lib_kelda(Output_call *c);
int output_row_lib(Output_call *c);
int output_row_pdb_constraints(Output_call *c);
int output_row_contact_lib(Output_call *c);
int output_row_constraint_list(Output_call *c);
int output_row_extended(Output_call *c);
int output_row_cache_id(Output_call *c);
int output_row_compress(Output_call *c);
int output_row_n_seq(Output_call *c);
int output_row_wexons(Output_call *c);
int output_row_sexons(Output_call *c);
int output_row_freq_mat(Output_call *c);
int output_row_maln_pval(Output_call *c);
int output_row_model(Output_call *c);
int output_row_mult(Output_call *c);
int output_row_conservation(Output_call *c);
int output_row_len(Output_call *c);
int output_row_name(Output_call *c);
int output_row_code_name(Output_call *c);
int output_row_gorbel_age_channel(Output_call *c);
int output_row_age_matrix(Output_call *c);
int output_row_transitions(Output_call *c);
int output_row_statistics(Output_call *c);
int output_row_tree(Output_call *c);
int output_row_sarsim(Output_call *c);
int output_row_similarities(Output_call *c);
int output_row_stockholm(Output_call *c);
int output_row_pair_sim(Output_call *c);
int output_row_matrix(Output_call *c);
