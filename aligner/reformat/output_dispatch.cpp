// The output format dispatcher.
#include "reformat/output_dispatch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/residue_filters.h"
#include "alnfiles/profile_files.h"
#include "alnutil/profiles.h"
#include "activity/sar_similarity.h"
#include "formats/aln_reports.h"
#include "formats/aln_writers.h"
#include "formats/color_outputs.h"
#include "dna/dna_translation.h"
#include "formats/est_outputs.h"
#include "formats/local_reports.h"
#include "formats/matrix_writers.h"
#include "formats/pair_files.h"
#include "reformat/overaln_steps.h"
#include "reformat/pair_reports.h"
#include "reformat/special_outputs.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/lib_file.h"
#include "library/lib_outputs.h"
#include "formats/list_files.h"
#include "alphabet/seq_type.h"
#include "formats/seq_writers.h"
#include "trees/newick_trees.h"
#include "trees/tree_lists.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "base/timing.h"

Sequence_data_struc *declare_sequence_data_struc(void)
{
  return static_cast<Sequence_data_struc *>(vcalloc(1, sizeof(Sequence_data_struc)));
}

Sequence_data_struc *free_sequence_data_struc(Sequence_data_struc *D)
{
  if (!D) return nullptr;
  vfree(D->format);
  vfree(D->file);
  vfree(D);
  return nullptr;
}

namespace {

bool is_one_of(const std::string &name, std::initializer_list<const char *> words)
{
  for (const char *w : words)
    if (name == w) return true;
  return false;
}

bool starts_with(const std::string &name, const char *word) { return name.rfind(word, 0) == 0; }
bool holds(const std::string &name, const char *word) { return name.find(word) != std::string::npos; }

// Leading digits after a word; 0 when there are none.
int number_after(const std::string &name, const char *word)
{
  size_t p = name.find(word);
  if (p == std::string::npos) return 0;
  return atoi(name.c_str() + p + strlen(word));
}

[[noreturn]] void not_available(const std::string &name)
{
  printf_exit(1, stderr, "\nERROR: output format %s is not available in this version [FATAL:%s]\n", name.c_str(),
              PROGRAM);
  abort();
}

[[noreturn]] void unknown(const std::string &name)
{
  printf_exit(1, stderr, "\n%s is an UNKNOWN OUTPUT FORMAT [FATAL:%s]\n", name.c_str(), PROGRAM);
  abort();
}

void need_evaluation(Sequence_data_struc *score, const char *message)
{
  if (!score || !score->A) printf_exit(1, stderr, message, PROGRAM);
}

const char *kNeedEval = "\n[You Need an evaluation File: Change the output format][FATAL:%s]\n";
const char *kNeedEvalPlus = "\n[You Need an evaluation File: Change the output format or use +evaluate][FATAL:%s]\n";

// A row above the library and matrix rows that a "contains" or "prefix"
// name of theirs could also match.
bool earlier_row_takes(const std::string &n)
{
  return starts_with(n, "score") || starts_with(n, "color") || starts_with(n, "repeat") || starts_with(n, "upper") ||
         starts_with(n, "mult") || holds(n, "tcs") || holds(n, "overaln");
}

// Names of the library, local-alignment, exon and matrix outputs.
bool library_or_report_name(const std::string &n)
{
  if (earlier_row_takes(n)) return false;
  return is_one_of(n, {"sp_ascii", "sp_lib", "aln2lib", "compressed_ps", "compressed_pdf", "lalign_aln", "lalign",
                       "glalign_aln", "glalign", "est_prf", "clean_est_fasta_seq", "rnalign", "pw_lib_kelda_aln",
                       "lib", "pdb_constraint_list", "constraint_list", "zv_lib", "extended_lib",
                       "extended_cosmetic", "cache_id", "wexons", "model_aln", "conservation", "transitions",
                       "matrix", "blast_matrix", "header_matrix"}) ||
         starts_with(n, "extended_pair") || holds(n, "gorbel_age_channel") || holds(n, "age_matrix");
}

// Outputs of the first data set's matrix or sequences: no alignment needed.
// Returns true when the name is one of them (written).
bool write_without_alignment(Sequence_data_struc *D1, const std::string &n, const char *file)
{
  if (earlier_row_takes(n)) return false;
  if (is_one_of(n, {"matrix", "blast_matrix", "header_matrix"})) {
    if (!D1->M) printf_exit(1, stderr, "\nERROR: output %s needs a matrix [FATAL:%s]\n", n.c_str(), PROGRAM);
    if (n == "header_matrix") output_header_mat(D1->M, file);
    else output_mat(D1->M, file, "arndcqeghilkmfpstwyvbzx*", 'a');
    return true;
  }
  if (is_one_of(n, {"contact_lib", "c_lib"})) {
    if (!D1->CL) printf_exit(1, stderr, "\nERROR: output %s needs a library [FATAL:%s]\n", n.c_str(), PROGRAM);
    save_contact_constraint_list(D1->CL, file);
    return true;
  }
  if (holds(n, "gorbel_age_channel")) {
    int count = number_after(n, "gorbel_age_channel");
    if (count == 0) count = 2;
    if (count < 0) return true;
    if (!D1->S) printf_exit(1, stderr, "\nERROR: output %s needs sequences [FATAL:%s]\n", n.c_str(), PROGRAM);
    Sequence *S = D1->S;
    for (int k = 0, scale = 1; k < count; k++, scale *= 10) S = output_gorbel_age_channel(S, file, scale);
    return true;
  }
  if (holds(n, "age_matrix")) {
    output_age_matrix(file, number_after(n, "age_matrix"));
    return true;
  }
  return false;
}

// The library, local-alignment, exon and matrix outputs of A.
void write_library_or_report(Sequence_data_struc *D1, Sequence_data_struc *DS, Alignment *A, const std::string &n,
                             const char *file)
{
  if (is_one_of(n, {"sp_ascii", "sp_lib"})) {
    if (!A->CL) printf_exit(1, stderr, "\nERROR: output %s needs a library [FATAL:%s]\n", n.c_str(), PROGRAM);
    sp_triplet_zorvak_evaluate_output(A, A->CL, file);
  } else if (n == "aln2lib") {
    output_aln_library(file, A);
  } else if (n == "compressed_ps") {
    aln2compressed_ps(A, file);
  } else if (n == "compressed_pdf") {
    aln2compressed_pdf(A, file);
  } else if (is_one_of(n, {"lalign_aln", "lalign"})) {
    output_lalign(file, A);
  } else if (is_one_of(n, {"glalign_aln", "glalign"})) {
    output_glalign(file, A, DS ? DS->A : nullptr);
  } else if (n == "est_prf") {
    output_est_prf(file, A);
  } else if (n == "clean_est_fasta_seq") {
    output_fasta_seq(file, clean_est(A));
  } else if (n == "rnalign") {
    need_evaluation(DS, kNeedEval);
    output_rnalign(file, A, DS->S);
  } else if (n == "pw_lib_kelda_aln") {
    output_pw_lib_kelda_aln(file, A);
  } else if (n == "lib") {
    output_lib(file, A);
  } else if (n == "pdb_constraint_list") {
    std::string mode = "pdb";
    output_constraints(file, &mode[0], A);
  } else if (is_one_of(n, {"constraint_list", "zv_lib"})) {
    Constraint_list *CL = D1->CL;
    if (CL) vfclose(save_constraint_list(CL, 0, CL->ne, file, nullptr, "ascii", CL->S));
    else {
      std::string mode = "sim";
      output_constraints(file, &mode[0], A);
    }
  } else if (is_one_of(n, {"extended_lib", "extended_cosmetic"}) || starts_with(n, "extended_pair")) {
    std::string mode = n;
    output_constraints(file, &mode[0], A);
  } else if (n == "cache_id") {
    output_kelda_aln(file, cache_id(A));
  } else if (n == "wexons") {
    output_wexons(file, A);
  } else if (n == "model_aln") {
    output_model_aln(file, A);
  } else if (n == "conservation") {
    output_conservation_statistics(file, A);
  } else if (n == "transitions") {
    output_transitions(file, A);
  }
}

void write_header_layout(Alignment *A, const char *file)
{
  FILE *fp = vfopen(file, "w");
  output_aln(A, fp);
  vfclose(fp);
}

void write_score_file(Alignment *A, Sequence_data_struc *second, Sequence_data_struc *score, const std::string &n,
                      const char *file)
{
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "#SCORE_FORMAT_01\n");
  if (n == "score_aln" || n == "score") fprintf(fp, "%d [SCORE_ALN]\n", A->score_aln);
  if (n == "score_seq" || n == "score")
    for (int i = 0; i < A->nseq; i++)
      fprintf(fp, ">%-20s %d [SCORE_SEQ]\n", A->name[i], A->score_seq ? A->score_seq[i] : 0);
  if (n == "score_pw" || n == "score") {
    double **d = A->tree_dist_mat;
    if (!d && second && second->A) d = second->A->tree_dist_mat;
    if (!d && score && score->A) d = score->A->tree_dist_mat;
    if (d)
      for (int i = 0; i < A->nseq; i++)
        for (int j = 0; j < A->nseq; j++)
          if (i != j) fprintf(fp, ">%-20s %-20s %.3f [SCORE_PW]\n", A->name[i], A->name[j], d[i][j]);
  }
  vfclose(fp);
}

void write_repeat(Alignment *A, int n, const char *file)
{
  if (n < 1) printf_exit(1, stderr, "\nERROR: repeat needs a count of at least 1 [FATAL:%s]\n", PROGRAM);
  for (Alignment *B = A; B; B = B->next) output_Alignment_without_header(B, stderr);
  Alignment *R = declare_aln2(A->nseq, (A->len_aln + 1) * n + 1);
  int groups = 0;
  for (int i = 0; i < A->nseq; i += n, groups++) {
    strcpy(R->name[groups], A->name[i]);
    std::string row;
    for (int k = i; k < i + n && k < A->nseq; k++) {
      row.append(A->seq_al[k], std::min((size_t)A->len_aln, strlen(A->seq_al[k])));
      row += 'O';
    }
    strcpy(R->seq_al[groups], row.c_str());
  }
  R->nseq = groups;
  R->len_aln = groups ? (int)strlen(R->seq_al[0]) : 0;
  R->residue_case = A->residue_case;
  output_clustal_aln(file, R);
  free_aln(R);
}

void write_mult(Alignment *A, int n, const char *file)
{
  FILE *fp = vfopen(file, "w");
  if (A->nseq > 0) {
    ungap(A->seq_al[0]);
    for (int k = 1; k <= n; k++) fprintf(fp, ">%s_%d\n%s\n", A->name[0], k, A->seq_al[0]);
  }
  vfclose(fp);
}

// The names of A's rows, or of the tree's leaves when there is a tree.
void write_code_names(Alignment *A, tnode *T, const char *file)
{
  Sequence *L = T ? tree2seq(T, nullptr) : nullptr;
  char **names = L ? L->name : A->name;
  const int n = L ? L->nseq : A->nseq;
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < n; i++) fprintf(fp, "\n%s C%d", names[i], i + 1);
  fprintf(fp, "\n");
  vfclose(fp);
  free_sequence(L, -1);
}

void write_leaf_names(tnode *T, const char *file)
{
  Sequence *L = tree2seq(T, nullptr);
  FILE *fp = vfopen(file, "w");
  for (int i = 0; L && i < L->nseq; i++) fprintf(fp, "%s\n", L->name[i]);
  vfclose(fp);
  free_sequence(L, -1);
}

void write_rows(Alignment *A, const char *file)
{
  FILE *fp = vfopen(file, "w");
  Alignment *L = A->tree_list ? A->tree_list : A;
  for (int i = 0; i < L->nseq; i++) fprintf(fp, "%s\n", L->seq_al[i]);
  vfclose(fp);
}

void remove_existing(const char *file)
{
  if (file && file[0] && !filename_is_special(file) && check_file_exists(file)) remove(file);
}

// Consistency filters ("tcs" names): residues or columns scored by the score
// alignment are removed, lower-cased, repeated or resampled.
void write_tcs_aln(Alignment *A, const std::string &n, const char *file)
{
  if (holds(n, "fasta")) output_mfasta_aln(file, A);
  else {
    if (holds(n, "rphylip")) mnl = -1;
    output_phylip_aln(file, A);
  }
}

int number_after_mode(const std::string &n, const char *word)
{
  size_t p = n.find(word);
  if (p == std::string::npos) return 3;
  p += strlen(word);
  while (p < n.size() && n[p] == '_') p++;
  if (p >= n.size() || !isdigit((unsigned char)n[p])) return 3;
  return atoi(n.c_str() + p);
}

void write_tcs(Alignment *A, Alignment *score, const std::string &n, const char *file)
{
  if (score->nseq < A->nseq || score->len_aln < A->len_aln)
    printf_exit(1, stderr, "\nERROR: the evaluation file does not match the alignment written as %s [FATAL:%s]\n",
                n.c_str(), PROGRAM);
  Alignment *N = copy_aln(score, nullptr);
  char_array2number(N->seq_al, N->nseq);
  bool residue = holds(n, "residue");
  const char *spare = score->nseq < score->max_n_seq ? score->seq_al[score->nseq] : nullptr;
  auto res_score = [&](int i, int c) { return (int)N->seq_al[i][c]; };
  auto col_score = [&](int c) { return spare ? (int)(signed char)spare[c] : 0; };
  auto cell_score = [&](int i, int c) { return residue ? res_score(i, c) : col_score(c); };

  std::string mode = "lower";
  const char *word = nullptr;
  if (holds(n, "filter")) mode = word = "filter";
  else if (holds(n, "lower")) mode = word = "lower";
  else if (holds(n, "weighted")) mode = "weighted";
  else if (holds(n, "replicate")) mode = word = "replicate";
  int p = word ? number_after_mode(n, word) : 3;

  if (mode == "filter" || mode == "lower") {
    for (int i = 0; i < A->nseq; i++)
      for (int c = 0; c < A->len_aln; c++) {
        char &r = A->seq_al[i][c];
        if (is_gap(r)) continue;
        if (mode == "filter") {
          if (cell_score(i, c) < p) r = '-';
        } else {
          r = (char)toupper((unsigned char)r);
          if (cell_score(i, c) <= p) r = (char)tolower((unsigned char)r);
        }
      }
    write_tcs_aln(A, n, file);
    free_aln(N);
    return;
  }
  remove_existing(file);
  std::vector<std::string> rows((size_t)A->nseq);
  for (int c = 0; c < A->len_aln; c++) {
    int s = col_score(c);
    if (s < 0) continue;
    for (int k = 0; k <= s; k++)
      for (int i = 0; i < A->nseq; i++) rows[(size_t)i] += A->seq_al[i][c];
  }
  int wlen = A->nseq ? (int)rows[0].size() : 0;
  if (wlen > 0) {
    Alignment *W = copy_aln(A, nullptr);
    W = realloc_aln2(W, A->nseq, wlen + 1);
    for (int i = 0; i < A->nseq; i++) strcpy(W->seq_al[i], rows[(size_t)i].c_str());
    W->len_aln = wlen;
    if (mode == "weighted") write_tcs_aln(W, n, file);
    else {
      int count = p == 3 ? 100 : p;
      for (int r = 0; r < count; r++) {
        Alignment *R = copy_aln(A, nullptr);
        for (int c = 0; c < A->len_aln; c++) {
          int k = rand() % wlen;
          for (int i = 0; i < A->nseq; i++) R->seq_al[i][c] = W->seq_al[i][k];
        }
        write_tcs_aln(R, n, file);
        free_aln(R);
      }
    }
    free_aln(W);
  }
  free_aln(N);
}

// A filtered by the score alignment turned into numbers (a copy), written
// as Clustal.
template <class F>
void write_filtered(Alignment *A, Alignment *score, const char *file, F filter)
{
  Alignment *N = aln2number(copy_aln(score, nullptr));
  filter(A, N);
  free_aln(N);
  output_generic_clustal_aln(file, A, "zv_clustal");
}

// Writes one recognised name; A is the dispatcher's own copy of the first
// data set's alignment. Returns 0.
int dispatch(Sequence_data_struc *D1, Sequence_data_struc *D2, Sequence_data_struc *DS, Alignment *A,
             const std::string &n, const char *file);

// The rest of a reliability or colour name from its first "_" on: the
// coloured and reliability layouts, or a plain format in which the score
// alignment alone is written.
int write_score_alignment(Alignment *A, Sequence_data_struc *DS, const std::string &name, bool reliability,
                          const char *file)
{
  size_t p = name.find('_');
  std::string rest = p == std::string::npos ? "" : name.substr(p);
  Alignment *S = DS->A;
  if (name == "html" || holds(rest, "html"))
    return reliability ? output_reliability_html(A, S, file) : output_color_html(A, S, file);
  if (holds(rest, "_pdf")) return reliability ? output_reliability_pdf(A, S, file) : output_color_pdf(A, S, file);
  if (holds(rest, "_ps")) return reliability ? output_reliability_ps(A, S, file) : output_color_ps(A, S, file);
  if (holds(rest, "_ascii"))
    return reliability ? output_reliability_ascii(A, S, file) : output_color_ascii(A, S, file);
  if (reliability && holds(rest, "_fasta")) return output_reliability_fasta(A, S, file);
  if (reliability && holds(rest, "_raw")) return output_raw_score(A, S, file);
  if (rest.empty()) return 0;
  std::string format = rest.substr(1);
  Sequence_data_struc *only = declare_sequence_data_struc();
  only->A = DS->A;
  only->S = DS->S;
  int r = main_output(only, nullptr, nullptr, format.c_str(), file);
  vfree(only);
  return r;
}

int dispatch(Sequence_data_struc *D1, Sequence_data_struc *D2, Sequence_data_struc *DS, Alignment *A,
             const std::string &n, const char *file)
{
  if (library_or_report_name(n)) {
    write_library_or_report(D1, DS, A, n, file);
  } else if (is_one_of(n, {"score", "score_aln", "score_seq", "score_pw"})) {
    write_score_file(A, D2, DS, n, file);
  } else if (starts_with(n, "score") || n == "html") {
    need_evaluation(DS, kNeedEvalPlus);
    return write_score_alignment(A, DS, n, true, file);
  } else if (starts_with(n, "color")) {
    need_evaluation(DS, kNeedEvalPlus);
    return write_score_alignment(A, DS, n, false, file);
  } else if (is_one_of(n, {"zv_aln", "zorvak_aln", "zorvak"})) {
    write_header_layout(A, file);
  } else if (is_one_of(n, {"lower0", "lower1", "lower2", "lower3", "lower4", "lower5", "lower6", "lower7", "lower8",
                           "lower9", "align_pdb", "malign_pdb"})) {
    need_evaluation(DS, kNeedEval);
    const int t = n == "align_pdb" ? 0 : n == "malign_pdb" ? 5 : n[5] - '0';
    write_filtered(A, DS->A, file, [t](Alignment *B, Alignment *N) { filter_aln_upper_lower(B, N, 0, t); });
  } else if (starts_with(n, "repeat")) {
    write_repeat(A, number_after(n, "repeat"), file);
  } else if (starts_with(n, "upper")) {
    need_evaluation(DS, kNeedEval);
    const int t = number_after(n, "upper");
    write_filtered(A, DS->A, file, [t](Alignment *B, Alignment *N) { filter_aln_lower_upper(B, N, 0, t); });
  } else if (holds(n, "tcs")) {
    need_evaluation(DS, kNeedEval);
    if (D2 && D2->S) {  // coding DNA threaded on the protein rows, its codons scored as their residue
      Alignment *T = thread_dnaseq_on_prot_aln(D2->S, A);
      Alignment *W = aln2X(copy_aln(DS->A, nullptr), 3);
      write_tcs(T, W, n, file);
      free_aln(W);
      free_aln(T);
    } else {
      write_tcs(A, DS->A, n, file);
    }
  } else if (is_one_of(n, {"filter0", "filter1", "filter2", "filter3"})) {
    need_evaluation(DS, kNeedEval);
    const int t = n[6] - '0';
    write_filtered(A, DS->A, file, [t](Alignment *B, Alignment *N) { filter_aln(B, N, t); });
  } else if (is_one_of(n, {"rphylip_aln", "rphylip", "rphy"})) {
    remove_existing(file);
    mnl = -1;
    output_phylip_aln(file, A);
  } else if (is_one_of(n, {"phylip_aln", "phylip", "phy"})) {
    remove_existing(file);
    output_phylip_aln(file, A);
  } else if (n == "fennic_aln") {
    output_fennic_aln(file, A, DS ? DS->A : nullptr);
  } else if (n == "kelda_pw_sd_weights") {
    Weights *W = D1->W;
    if (!W || !W->pair_score_a)
      printf_exit(1, stderr, "\nERROR: kelda_pw_sd_weights needs sequence weights [FATAL:%s]\n", PROGRAM);
    float **table = declare_float(W->nseq, W->nseq);
    for (int i = 0; i < W->nseq; i++)
      for (int j = 0; j < W->nseq; j++) table[i][j] = (float)W->pair_score_a[i][j];
    output_pw_weights4kelda(W, table, file);
    free_float(table, -1);
  } else if (n == "kelda_aln") {
    output_kelda_aln(file, A);
  } else if (is_one_of(n, {"aln", "clustal_zv", "msa"})) {
    output_generic_clustal_aln(file, A, "zv_clustal");
  } else if (is_one_of(n, {"strict_clustal", "clustal_aln", "clustalw", "clustal", "clustalw_aln", "number_aln"})) {
    output_generic_clustal_aln(file, A, "strict_clustal");
  } else if (n == "conc_aln") {
    output_conc_aln(file, A);
  } else if (is_one_of(n, {"fasta_aln", "fasta", "raw_fasta", "blast_aln"})) {
    output_fasta_aln(file, A);
  } else if (n == "xmfa") {
    output_xmfa_aln(file, A);
  } else if (holds(n, "overaln")) {
    output_overaln(D2, A, n, file);
  } else if (is_one_of(n, {"msf_aln", "gcg", "msf"})) {
    output_msf_aln(file, A);
  } else if (is_one_of(n, {"fasta_seq", "list", "file_list"})) {
    write_fasta_seq(file, A);
  } else if (n == "gotoh_seq") {
    output_gotoh_seq(file, A);
  } else if (n == "fasta_seq1") {
    output_fasta_seq1(file, A);
  } else if (n == "fasta_seq2") {
    output_fasta_seq2(file, A);
  } else if (is_one_of(n, {"pir_aln", "pir"})) {
    output_pir_aln(file, A);
  } else if (n == "pir_seq") {
    for (int i = 0; i < A->nseq; i++) ungap(A->seq_al[i]);
    output_pir_aln(file, A);
  } else if (n == "gor_seq") {
    output_gor_seq(file, A);
  } else if (n == "pir_seq1") {
    output_pir_seq1(file, A);
  } else if (n == "compress_aln") {
    compress_aln(A);
    output_kelda_aln(file, A);
  } else if (is_one_of(n, {"n_seq", "nseq"})) {
    FILE *fp = vfopen(file, "w");
    fprintf(fp, "%d\n", A->nseq);
    vfclose(fp);
  } else if (n == "sexons") {
    output_fasta_seq(file, A);
  } else if (n == "freq_mat") {
    output_freq_mat(file, A);
  } else if (n == "maln_pval") {
    output_maln_pval(file, A);
  } else if (starts_with(n, "mult")) {
    write_mult(A, number_after(n, "mult"), file);
  } else if (n == "len") {
    output_statistics(file, A, "nrl");
  } else if (n == "name") {
    if (D1->T) write_leaf_names(D1->T, file);
    else output_statistics(file, A, "n");
  } else if (n == "code_name") {
    write_code_names(A, D1->T, file);
  } else if (starts_with(n, "statistics")) {
    output_statistics(file, A, n.c_str() + strlen("statistics"));
  } else if (is_one_of(n, {"newick_tree", "newick", "binary", "nh"})) {
    if (D1->T) {
      FILE *fp = vfopen(file, "w");
      print_tree(D1->T, n == "binary" ? "binary" : "newick", fp);
      vfclose(fp);
    } else {
      write_rows(A, file);
    }
  } else if (is_one_of(n, {"treelist", "nexus"})) {
    output_treelist(file, A);
  } else if (n == "fasta_tree") {
    output_fasta_tree(file, A);
  } else if (starts_with(n, "sim") || starts_with(n, "cov")) {
    output_similarities(file, A, n.c_str());
  } else if (is_one_of(n, {"stockholm_aln", "stockholm"})) {
    output_stockholm_aln(file, A, D2 ? D2->A : nullptr);
  } else if (n == "pair_sim") {
    if (!D2 || !D2->A)
      printf_exit(1, stderr, "\n-output=pair_sim: provide aln1 via -in and aln2 via -in2 [FATAL:%s]\n", PROGRAM);
    output_similarities_pw(file, A, D2->A, n.c_str());
  } else {
    not_available(n);
  }
  return 0;
}

// Every name the table knows.
bool is_known(const std::string &n)
{
  return library_or_report_name(n) || special_output_name(n.c_str()) ||
         starts_with(n, "sarsim") ||
         is_one_of(n, {"score", "score_aln", "score_seq", "score_pw", "html", "color_exoset", "color_protogene",
                       "zv_aln", "zorvak_aln", "zorvak", "lower0", "lower1", "lower2", "lower3", "lower4",
                       "lower5", "lower6", "lower7", "lower8", "lower9", "align_pdb", "malign_pdb", "filter0",
                       "filter1", "filter2", "filter3", "rphylip_aln", "rphylip", "rphy", "phylip_aln", "phylip",
                       "phy", "fennic_aln", "kelda_pw_sd_weights", "kelda_aln", "aln", "clustal_zv", "msa",
                       "strict_clustal", "clustal_aln", "clustalw", "clustal", "clustalw_aln", "number_aln",
                       "conc_aln", "fasta_aln", "fasta", "raw_fasta", "blast_aln", "xmfa", "msf_aln", "gcg", "msf",
                       "fasta_seq", "list", "file_list", "gotoh_seq", "fasta_seq1", "fasta_seq2", "pir_aln", "pir",
                       "pir_seq", "gor_seq", "pir_seq1", "compress_aln", "n_seq", "nseq", "sexons", "freq_mat",
                       "maln_pval", "len", "name",
                       "code_name", "newick_tree", "newick", "binary", "nh", "stockholm_aln", "stockholm",
                       "pair_sim", "treelist", "nexus", "fasta_tree", "contact_lib", "c_lib"}) ||
         starts_with(n, "score") || starts_with(n, "color") || starts_with(n, "repeat") || starts_with(n, "upper") ||
         holds(n, "tcs") || holds(n, "overaln") || starts_with(n, "mult") || starts_with(n, "statistics") ||
         starts_with(n, "sim") || starts_with(n, "cov");
}

// The Clustal and FASTA writers leave the alignment as it is.
bool reads_only(const std::string &n)
{
  return is_one_of(n, {"aln", "clustal_zv", "msa", "strict_clustal", "clustal_aln", "clustalw", "clustal",
                       "clustalw_aln", "number_aln", "fasta_aln", "fasta", "raw_fasta", "blast_aln", "fasta_seq",
                       "list", "file_list"});
}

}  // namespace

int is_output_format_name(const char *name)
{
  std::string n = name ? name : "";
  if (holds(n, "expanded_")) return 1;
  if (n.empty() || is_one_of(n, {"no", "NO"})) return 0;
  return is_known(n) ? 1 : 0;
}

int main_output(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                const char *format, const char *file)
{
  std::string n = format ? format : "";
  if (n.empty()) return 0;
  if (!file) file = "";
  bool expand = false;
  if (holds(n, "expanded_")) {
    if (!first) return 1;
    expand = true;
    n = n.size() > 9 ? n.substr(9) : "";
    if (n.empty()) return 0;
  }
  if (is_one_of(n, {"no", "NO"})) return 0;
  if (!is_known(n)) unknown(n);
  if (!first) return 1;
  if (starts_with(n, "sarsim")) {  // activity strings of the two inputs compared
    Sequence *S1 = first->S ? first->S : first->A ? first->A->S : nullptr;
    Sequence *S2 = second ? (second->S ? second->S : second->A ? second->A->S : nullptr) : nullptr;
    compare_sar_sequence(S1, S2, number_after(n, "sarsim"));
    return 0;
  }
  if (write_without_alignment(first, n, file)) return 0;
  if (!first->A) printf_exit(1, stderr, "\nERROR: no alignment to write as %s [FATAL:%s]\n", n.c_str(), PROGRAM);

  // Each write works on its own copy of the alignment, except the writers
  // that only read it; "expanded_" writes every profile row as the rows of
  // its profile.
  const bool own_copy = expand || first->rm_gap || !reads_only(n);
  Alignment *A = first->A;
  if (own_copy) {
    A = copy_aln(first->A, nullptr);
    A->CL = first->A->CL;
  }
  if (expand) A = thread_profile_files2aln(A, nullptr, nullptr);
  if (first->rm_gap) ungap_aln(A);
  int r = special_output_name(n.c_str()) ? write_special_output(first, second, score, A, n.c_str(), file)
                                          : dispatch(first, second, score, A, n, file);
  if (own_copy) free_aln(A);
  return r;
}

int is_out_format_list(const char *name) { return is_output_format_name(name); }

int is_struc_out_format_list(const char *name) { return is_out_format_list(name); }

int output_format_aln(const char *format, Alignment *A, Alignment *score, const char *file)
{
  Alignment *B = copy_aln(A, nullptr);
  Alignment *SB = score ? copy_aln(score, nullptr) : nullptr;
  // rows standing for profiles are written as the profiles' rows
  B = expand_aln(B);
  B->CL = A->CL;
  if (SB) SB = expand_number_aln(A, SB);
  if (char **order = A->expanded_order) {
    const int n = (int)read_array_size(order, sizeof(char *));
    reorder_aln(B, order, n);
    if (SB) reorder_aln(SB, order, n);
  }
  Sequence_data_struc *D1 = declare_sequence_data_struc();
  D1->A = B;
  Sequence_data_struc *DS = nullptr;
  if (SB) {
    DS = declare_sequence_data_struc();
    DS->A = SB;
  }
  main_output(D1, nullptr, DS, format, file);
  free_aln(B);
  free_aln(SB);
  vfree(D1);
  vfree(DS);
  return 1;
}
