// The format table.
#include "reformat/format_table.h"

#include <cstring>

#include "formats/format_identify.h"
#include "formats/format_lists.h"
#include "reformat/output_dispatch.h"
#include "reformat/reformat_input.h"
#include "reformat/special_outputs.h"

namespace {

// Describes the formats in one static table and answers questions about their names. Two lookups
// serve different callers: find_format compares whole names and feeds the input-name checks, while
// match_output_format walks the output rows with each row's own test and feeds the dispatcher. A
// name such as "color_html" is therefore known to the second and unknown to the first. Row order
// is part of the behaviour for output, because an exact row must stand before a prefix row that
// would also accept its name. Rows are constants, and callers get pointers into the table.
int probe_fasta_seq(const char *file) { return fast_format_determination(file) == 1; }
// This probe and its neighbours compare the one number that fast_format_determination gives for a
// file with 1, 2, 3 and 4, so a given result satisfies at most one of them and any other number
// satisfies none. The comparison yields the 1 or 0 expected of a Format_probe.
int probe_fasta_aln(const char *file) { return fast_format_determination(file) == 2; }
int probe_pir_seq(const char *file) { return fast_format_determination(file) == 3; }
int probe_pir_aln(const char *file) { return fast_format_determination(file) == 4; }

// Stands for null in the columns a row leaves empty and ends the alias lists; it is undefined
// again after the table so that the one-letter name does not reach later code. The "lower0" row
// has eleven aliases and no end mark: initialisation sets the twelfth place to null, so that list
// still ends properly. A longer list than twelve does not compile.
#define N nullptr

// Short names for the kind column. They are plain ints because the kind field is an int holding
// several bits: IN | OUT | LIST is 1 + 2 + 16 = 19. OUT promises a writer and IN a reader in the
// same row; LIST and STRUC only make a name acceptable to the name checks, which is why
// "est_fasta" and "rna_number" can do without either function.
constexpr int IN = FORMAT_IN, OUT = FORMAT_OUT, PROBE = FORMAT_PROBE, STRUC = FORMAT_STRUC, LIST = FORMAT_LIST,
              OWN = FORMAT_OWN_SEARCH;
// Short names for the needs column. These bits overlap the kind bits (OUT and RO are both 2, LIST
// and SCORE both 16), and both columns are ints, so a constant put in the wrong column compiles
// and silently means something else. RO belongs only on a writer that leaves the alignment
// untouched, since the dispatcher may then hand it the caller's own alignment. No row joins ST
// with PREFIX or ROWS: the dispatcher would open one stream for output that goes to several files.
constexpr int ALN = OUT_ALIGNMENT, RO = OUT_READS_ONLY, ST = OUT_STREAM, SCORE = OUT_SCORE,
              SCORE_PLUS = OUT_SCORE_PLUS, MAT = OUT_MATRIX, PREFIX = OUT_PREFIX, ROWS = OUT_ROW_FILES,
              COLS = OUT_COLUMNS;

// Output rows in matching order; rows of one writer that differ as inputs
// (or in the name lists) are rows of their own. Input-only rows at the end.
const Format_row kRows[] = {
    {"sp_ascii", {"sp_lib", N}, NAME_IS, OUT, N, N, output_row_sp_triplet, ALN | ST},
    {"aln2lib", {N}, NAME_IS, OUT, N, N, output_row_aln2lib, ALN | ST},
    {"score", {"score_aln", "score_seq", "score_pw", N}, NAME_IS, OUT, N, N, output_row_score_file, ALN | ST},
    {"score", {N}, NAME_PREFIX, OUT, N, N, output_row_reliability, ALN | SCORE_PLUS},
    {"html", {N}, NAME_IS, OUT, N, N, output_row_reliability, ALN | SCORE_PLUS},
    {"compressed_ps", {N}, NAME_IS, OUT, N, N, output_row_compressed_ps, ALN},
    {"compressed_pdf", {N}, NAME_IS, OUT, N, N, output_row_compressed_pdf, ALN},
    {"sec_html", {"_E_html", N}, NAME_IS, OUT, N, N, output_row_template_colours, ALN},
    {"tm_html", {"_T_html", N}, NAME_IS, OUT, N, N, output_row_template_colours, ALN},
    {"color_exoset", {N}, NAME_IS, OUT, N, N, output_row_exon_colours, ALN},
    {"color_protogene", {N}, NAME_IS, OUT, N, N, output_row_codon_colours, ALN},
    {"color", {N}, NAME_PREFIX, OUT, N, N, output_row_colour, ALN | SCORE_PLUS},
    {"zv_aln", {"zorvak_aln", "zorvak", N}, NAME_IS, OUT, N, N, output_row_header_layout, ALN | ST},
    {"analyse_pdb", {N}, NAME_IS, OUT, N, N, output_row_analyse_pdb, ALN},
    {"lower0",
     {"lower1", "lower2", "lower3", "lower4", "lower5", "lower6", "lower7", "lower8", "lower9", "align_pdb",
      "malign_pdb"},
     NAME_IS, OUT, N, N, output_row_lower, ALN | ST | SCORE},
    {"repeat", {N}, NAME_PREFIX, OUT, N, N, output_row_repeat, ALN},
    {"upper", {N}, NAME_PREFIX, OUT, N, N, output_row_upper, ALN | ST | SCORE},
    {"tcs", {N}, NAME_CONTAINS, OUT, N, N, output_row_tcs, ALN | SCORE},
    {"filter0", {"filter1", "filter2", "filter3", N}, NAME_IS, OUT, N, N, output_row_filter, ALN | ST | SCORE},
    {"rphylip_aln", {"rphylip", "rphy", N}, NAME_IS, OUT, N, N, output_row_rphylip, ALN | ST | COLS},
    {"phylip_aln", {"phylip", "phy", N}, NAME_IS, OUT, N, N, output_row_phylip, ALN | ST | COLS},
    {"fennic_aln", {N}, NAME_IS, OUT, N, N, output_row_fennic, ALN},
    {"kelda_pw_sd_weights", {N}, NAME_IS, OUT, N, N, output_row_kelda_weights, ALN | ST},
    {"kelda_aln", {N}, NAME_IS, IN | OUT | LIST, N, input_row_alignment, output_row_kelda, ALN | ST | COLS},
    {"aln", {"clustal_zv", "msa", N}, NAME_IS, OUT, N, N, output_row_zv_clustal, ALN | ST | RO | COLS},
    {"strict_clustal", {"clustalw", "clustal", "clustalw_aln", N}, NAME_IS, OUT, N, N, output_row_strict_clustal,
     ALN | ST | RO | COLS},
    {"clustal_aln", {N}, NAME_IS, IN | OUT | LIST | PROBE, format_is_kelda, input_row_alignment,
     output_row_strict_clustal, ALN | ST | RO | COLS},
    {"number_aln", {N}, NAME_IS, IN | OUT | LIST, N, input_row_alignment, output_row_strict_clustal,
     ALN | ST | RO | COLS},
    {"conc_aln", {N}, NAME_IS, OUT | PROBE, format_is_conc_aln, N, output_row_conc, ALN | ST},
    {"lalign_aln", {"lalign", N}, NAME_IS, OUT, N, N, output_row_lalign, ALN},
    {"glalign_aln", {"glalign", N}, NAME_IS, OUT, N, N, output_row_glalign, ALN},
    {"fasta_aln", {N}, NAME_IS, IN | OUT | LIST | PROBE, probe_fasta_aln, input_row_sequences, output_row_fasta,
     ALN | ST | RO},
    {"fasta", {N}, NAME_IS, OUT, N, N, output_row_fasta, ALN | ST | RO},
    {"raw_fasta", {N}, NAME_IS, IN | OUT, N, input_row_sequences, output_row_fasta, ALN | ST | RO},
    {"blast_aln", {N}, NAME_IS, IN | OUT | PROBE, is_blast_file, input_row_alignment, output_row_fasta,
     ALN | ST | RO},
    {"xmfa", {N}, NAME_IS, OUT, N, N, output_row_xmfa, ALN | ST},
    {"overaln", {N}, NAME_CONTAINS, OUT, N, N, output_row_overaln, ALN},
    {"est_prf", {N}, NAME_IS, OUT | LIST, N, N, output_row_est_prf, ALN},
    {"clean_est_fasta_seq", {N}, NAME_IS, OUT, N, N, output_row_clean_est, ALN | ST},
    {"msf_aln", {N}, NAME_IS, IN | OUT | LIST | PROBE, format_is_msf, input_row_alignment, output_row_msf,
     ALN | ST | COLS},
    {"msf", {"gcg", N}, NAME_IS, OUT, N, N, output_row_msf, ALN | ST | COLS},
    {"rnalign", {N}, NAME_IS, OUT, N, N, output_row_rnalign, ALN | SCORE | PREFIX},
    {"tblastx_db1", {N}, NAME_IS, OUT, N, N, output_row_tblastx_db, ALN | ST},
    {"tblastx_db", {"tblastx_db3", N}, NAME_IS, OUT, N, N, output_row_tblastx_db, ALN | ST},
    {"tblastx_db2", {N}, NAME_IS, OUT, N, N, output_row_tblastx_db, ALN | ST},
    {"fasta_seq", {N}, NAME_IS, IN | OUT | LIST | STRUC | PROBE, probe_fasta_seq, input_row_sequences,
     output_row_fasta_seq, ALN | RO | ST},
    {"file_list", {"list", N}, NAME_IS, IN | OUT, N, input_row_file_list, output_row_fasta_seq, ALN | RO | ST},
    {"treelist", {N}, NAME_IS, IN | OUT | PROBE | OWN, is_treelist, input_row_tree_list, output_row_treelist, ALN},
    {"nexus", {N}, NAME_IS, IN | OUT | PROBE | OWN, is_nexus, input_row_tree_list, output_row_treelist, ALN},
    {"fasta_tree", {N}, NAME_IS, IN | OUT | OWN, N, input_row_tree_list, output_row_fasta_tree, ALN},
    {"gotoh_seq", {N}, NAME_IS, OUT, N, N, output_row_gotoh_seq, ALN | ST},
    {"fasta_seq1", {N}, NAME_IS, OUT, N, N, output_row_fasta_seq1, ALN | ROWS},
    {"fasta_seq2", {N}, NAME_IS, OUT, N, N, output_row_fasta_seq2, ALN | ROWS},
    {"pir_aln", {N}, NAME_IS, IN | OUT | LIST | PROBE, probe_pir_aln, input_row_sequences, output_row_pir, ALN | ST},
    {"pir", {N}, NAME_IS, OUT, N, N, output_row_pir, ALN | ST},
    {"pir_seq", {N}, NAME_IS, IN | OUT | LIST | PROBE, probe_pir_seq, input_row_sequences, output_row_pir_seq,
     ALN | ST},
    {"gor_seq", {N}, NAME_IS, IN | OUT | LIST, N, input_row_sequences, output_row_gor_seq, ALN | ST},
    {"pir_seq1", {N}, NAME_IS, OUT, N, N, output_row_pir_seq1, ALN | PREFIX | ROWS},
    {"pw_lib_kelda_aln", {N}, NAME_IS, OUT, N, N, output_row_pw_lib_kelda, ALN | PREFIX | ROWS},
    {"lib", {N}, NAME_IS, IN | OUT, N, input_row_library, output_row_lib, ALN | PREFIX | ROWS},
    {"pdb_constraint_list", {N}, NAME_IS, OUT, N, N, output_row_pdb_constraints, ALN | ST},
    {"vienna2zv_lib", {N}, NAME_IS, OUT, N, N, output_row_fold_library, ALN},
    {"vienna2template", {N}, NAME_IS, OUT, N, N, output_row_fold_library, ALN},
    {"contact_lib", {"c_lib", N}, NAME_IS, OUT, N, N, output_row_contact_lib, 0},
    {"constraint_list", {N}, NAME_IS, OUT, N, N, output_row_constraint_list, ALN | ST},
    {"zv_lib", {N}, NAME_IS, IN | OUT | PROBE, is_lib, input_row_library, output_row_constraint_list, ALN | ST},
    {"extended_lib", {"extended_cosmetic", N}, NAME_IS, OUT, N, N, output_row_extended, ALN | ST},
    {"extended_pair", {N}, NAME_PREFIX, OUT, N, N, output_row_extended, ALN | ST},
    {"cache_id", {N}, NAME_IS, OUT, N, N, output_row_cache_id, ALN | ST},
    {"compress_aln", {N}, NAME_IS, OUT, N, N, output_row_compress, ALN | ST},
    {"n_seq", {"nseq", N}, NAME_IS, OUT, N, N, output_row_n_seq, ALN | ST},
    {"tdna_fasta_seq1", {N}, NAME_IS, OUT, N, N, output_row_tdna_fasta_seq1, ALN | ROWS},
    {"exons", {N}, NAME_IS, OUT, N, N, output_row_exons, ALN | ST},
    {"wexons", {N}, NAME_IS, OUT, N, N, output_row_wexons, ALN | ST},
    {"texons", {N}, NAME_IS, OUT, N, N, output_row_texons, ALN | ST},
    {"sexons", {N}, NAME_IS, OUT, N, N, output_row_sexons, ALN | ST},
    {"tdna_aln", {N}, NAME_IS, OUT, N, N, output_row_tdna_aln, ALN | ST},
    {"cdna_fasta_seq1", {N}, NAME_IS, OUT, N, N, output_row_cdna_fasta_seq1, ALN | ROWS},
    {"mutate_cdna_aln", {N}, NAME_IS, OUT, N, N, output_row_mutate_cdna, ALN},
    {"tdna_sp_aln", {N}, NAME_IS, OUT, N, N, output_row_tdna_sp_aln, ALN | ST},
    {"rna_graph_fasta", {N}, NAME_IS, OUT, N, N, output_row_rna_graph, ALN | ST},
    {"freq_mat", {N}, NAME_IS, OUT, N, N, output_row_freq_mat, ALN | ST},
    {"maln_pval", {N}, NAME_IS, OUT, N, N, output_row_maln_pval, ALN},
    {"model_aln", {N}, NAME_IS, OUT, N, N, output_row_model, ALN},
    {"mult", {N}, NAME_PREFIX, OUT, N, N, output_row_mult, ALN | ST},
    {"conservation", {N}, NAME_IS, OUT, N, N, output_row_conservation, ALN},
    {"len", {N}, NAME_IS, OUT, N, N, output_row_len, ALN | ST},
    {"name", {N}, NAME_IS, OUT, N, N, output_row_name, ALN | ST},
    {"code_name", {N}, NAME_IS, OUT, N, N, output_row_code_name, ALN | ST},
    {"seq2struc", {N}, NAME_IS, OUT, N, N, output_row_seq2struc, ALN},
    {"gorbel_age_channel", {N}, NAME_CONTAINS, OUT, N, N, output_row_gorbel_age_channel, PREFIX},
    {"age_matrix", {N}, NAME_CONTAINS, OUT, N, N, output_row_age_matrix, ST},
    {"transitions", {N}, NAME_IS, OUT, N, N, output_row_transitions, ALN | ST},
    {"statistics", {N}, NAME_PREFIX, OUT, N, N, output_row_statistics, ALN | ST},
    {"newick_tree", {"newick", "nh", N}, NAME_IS, IN | OUT | PROBE | OWN, is_newick, input_row_newick,
     output_row_tree, ALN | ST},
    {"binary", {N}, NAME_IS, OUT, N, N, output_row_tree, ALN | ST},
    {"sarsim", {N}, NAME_PREFIX, OUT, N, N, output_row_sarsim, 0},
    {"sim", {N}, NAME_PREFIX, OUT, N, N, output_row_similarities, ALN | ST},
    {"cov", {N}, NAME_PREFIX, OUT, N, N, output_row_similarities, ALN | ST},
    {"stockholm_aln", {N}, NAME_IS, IN | OUT | LIST | PROBE, is_stockholm_aln, input_row_alignment,
     output_row_stockholm, ALN | ST | COLS},
    {"stockholm", {N}, NAME_IS, OUT, N, N, output_row_stockholm, ALN | ST | COLS},
    {"pair_sim", {N}, NAME_IS, OUT, N, N, output_row_pair_sim, ALN | ST},
    {"matrix", {N}, NAME_IS, IN | OUT | OWN, N, input_row_matrix, output_row_matrix, MAT | ST},
    {"blast_matrix", {N}, NAME_IS, OUT, N, N, output_row_matrix, MAT | ST},
    {"header_matrix", {N}, NAME_IS, OUT, N, N, output_row_matrix, MAT | ST},

    {"treefile_list", {"tree_list", N}, NAME_IS, IN | OWN, N, input_row_tree_list, N, 0},
    {"new_hampshire", {N}, NAME_IS, IN | OWN, N, input_row_newick, N, 0},
    {"amps_aln", {N}, NAME_IS, IN | LIST, N, input_row_alignment, N, 0},
    {"gotoh_aln", {N}, NAME_IS, IN | LIST, N, input_row_alignment, N, 0},
    {"excel_seq", {N}, NAME_IS, IN, N, input_row_perl, N, 0},
    {"gorbel_seq", {N}, NAME_IS, IN, N, input_row_perl, N, 0},
    {"number_fasta", {N}, NAME_IS, IN | LIST, N, input_row_sequences, N, 0},
    {"pdb", {N}, NAME_IS, IN | LIST | OWN, N, input_row_pdb, N, 0},
    {"pdb_struc", {N}, NAME_IS, IN | PROBE | OWN, is_pdb_file, input_row_pdb, N, 0},
    {"dali_aln", {N}, NAME_IS, IN | LIST, N, input_row_sequences, N, 0},
    {"dali_seq", {N}, NAME_IS, IN | LIST, N, input_row_sequences, N, 0},
    {"corlith_list_zv", {N}, NAME_IS, IN | LIST, N, input_row_corlith, N, 0},
    {"amps_sd_scores", {N}, NAME_IS, IN | LIST, N, input_row_weights, N, 0},
    {"pima_aln", {N}, NAME_IS, IN | LIST, N, input_row_sequences, N, 0},
    {"dialign_aln", {N}, NAME_IS, IN | LIST, N, input_row_sequences, N, 0},
    {"gor_struc", {N}, NAME_IS, IN | LIST, N, input_row_gor_struc, N, 0},
    {"fennic_lib", {N}, NAME_IS, IN, N, input_row_library, N, 0},
    {"swissprot_seq", {N}, NAME_IS, IN | PROBE, format_is_swissprot, input_row_sequences, N, 0},
    {"alifold", {N}, NAME_IS, IN, N, input_row_alifold, N, 0},
    {"est_fasta", {N}, NAME_IS, LIST, N, N, N, 0},
    {"rna_number", {N}, NAME_IS, STRUC, N, N, N, 0},
};

#undef N

// Applies the row's own test to an output name, which must not be null; match_output_format checks
// that before the loop. The row's name is the shorter side of the prefix and contains tests:
// "upper" accepts "upper5", but "upper5" as a row name would not accept "upper".
bool name_matches(const Format_row &row, const char *name)
{
  switch (row.test) {
  // Only the row's main name is compared here and in the contains test. Aliases count for NAME_IS
  // rows alone, so an alias added to a prefix row would have no effect on output.
  case NAME_PREFIX: return strncmp(name, row.name, strlen(row.name)) == 0;
  case NAME_CONTAINS: return strstr(name, row.name) != nullptr;
  // Leaves the switch for the whole-name comparison below, the one test that looks at aliases.
  case NAME_IS: break;
  }
  return format_row_has_name(&row, name) != 0;
}

}  // namespace

const Format_row *format_rows(int *n)
{
  // The count comes from the array itself, so rows can be added without changing a number
  // elsewhere. A caller that needs only the pointer may pass null for n.
  if (n) *n = (int)(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

// Compares whole names with case counted, whatever test the row carries: the prefix row "score"
// has the name "score" here but not "score_html".
int format_row_has_name(const Format_row *row, const char *name)
{
  if (!row || !name) return 0;
  if (strcmp(row->name, name) == 0) return 1;
  // All twelve places are visited and null ones skipped, so the loop does not depend on an end
  // mark being present.
  for (const char *a : row->aliases)
    if (a && strcmp(a, name) == 0) return 1;
  return 0;
}

// Prefix and contains rows are passed over, so their names are unknown here: "color" gives null
// although it is a valid start of an output name. The row found may be for input, output or both,
// and the caller must test its kind bits before using the reader or writer.
const Format_row *find_format(const char *name)
{
  // For "score" the result is the exact row, as the later prefix row of the same name is skipped
  // by the test field.
  for (const Format_row &row : kRows)
    if (row.test == NAME_IS && format_row_has_name(&row, name)) return &row;
  return nullptr;
}

// The order decides between rows that accept the same name. "score_aln" is an alias of the exact
// "score" row and stops there, while "score_html" passes it and is taken by the prefix row that
// follows. In the same way "color_exoset" is caught before the "color" prefix row. A new exact row
// placed below a matching prefix row would not be reached.
const Format_row *match_output_format(const char *name)
{
  if (!name) return nullptr;
  // The kind is tested first, so input-only names such as "amps_aln" give null, and a row that is
  // returned has a writer.
  for (const Format_row &row : kRows)
    if ((row.kind & FORMAT_OUT) && name_matches(row, name)) return &row;
  return nullptr;
}

// Tests the LIST bit alone, which is not the same as being readable: "blast_aln" has a reader but
// no LIST bit and gives 0, while "est_prf" has the bit without a reader and gives 1.
int is_in_format_list(const char *name)
{
  const Format_row *row = find_format(name);
  // An unknown name has no row and gives 0, as does an output spelling such as "msf", whose row
  // lacks the bit that "msf_aln" has.
  return row && (row->kind & FORMAT_LIST) ? 1 : 0;
}

// Only "fasta_seq" and "rna_number" carry the STRUC bit. "pdb_struc" gives 0 in spite of its name,
// since the bit and not the spelling decides.
int is_struc_in_format_list(const char *name)
{
  const Format_row *row = find_format(name);
  return row && (row->kind & FORMAT_STRUC) ? 1 : 0;
}
