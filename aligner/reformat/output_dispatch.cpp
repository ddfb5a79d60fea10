// The output format dispatcher.
#include "reformat/output_dispatch.h"

#include <sys/stat.h>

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
#include "formats/aln_readers.h"
#include "formats/aln_reports.h"
#include "formats/aln_writers.h"
#include "formats/color_outputs.h"
#include "dna/dna_translation.h"
#include "formats/est_outputs.h"
#include "formats/local_reports.h"
#include "formats/matrix_writers.h"
#include "formats/pair_files.h"
#include "reformat/format_table.h"
#include "reformat/overaln_steps.h"
#include "reformat/pair_reports.h"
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

// Turns a format name into a finished write. main_output_files finds the row in the format table,
// checks what its needs bits ask for, prepares the alignment, usually as a copy, and passes
// everything to the row's writer in an Output_call. The output_row_ writers rely on those checks
// and may change the alignment unless their row is marked as reading only. Names with extra words
// and numbers are taken apart here, and a score or colour name may come back through main_output
// with its remainder. output_format_aln_files wraps bare alignments in temporary data sets to use
// the same path.
Sequence_data_struc *declare_sequence_data_struc(void)
{
  return static_cast<Sequence_data_struc *>(vcalloc(1, sizeof(Sequence_data_struc)));
}

// Releases the format and file strings and the record, but not the alignment, sequences, tree or
// other data it points to; those must be released separately or still be owned elsewhere.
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

bool holds(const std::string &name, const char *word) { return name.find(word) != std::string::npos; }

// Leading digits after a word; 0 when there are none.
int number_after(const std::string &name, const char *word)
{
  size_t p = name.find(word);
  if (p == std::string::npos) return 0;
  // atoi stops at the first character that is not a digit, so "mult12" gives 12. It also accepts a
  // sign, and output_row_gorbel_age_channel has a case for a negative count.
  return atoi(name.c_str() + p + strlen(word));
}

[[noreturn]] void unknown(const std::string &name)
{
  printf_exit(1, stderr, "\n%s is an UNKNOWN OUTPUT FORMAT [FATAL:%s]\n", name.c_str(), PROGRAM);
  // Lets the function keep its promise not to return even if printf_exit came back.
  abort();
}

const char *kNeedEval = "\n[You Need an evaluation File: Change the output format][FATAL:%s]\n";
const char *kNeedEvalPlus = "\n[You Need an evaluation File: Change the output format or use +evaluate][FATAL:%s]\n";

// Consistency filters ("tcs" names): residues or columns scored by the score
// alignment are removed, lower-cased, repeated or resampled. A fresh write
// replaces the file (as a whole, when the run ends well); the others append
// to it.
void write_tcs_aln(Alignment *A, const std::string &n, const char *file, bool fresh)
{
  // The layout is chosen by words anywhere in the name: FASTA when it holds "fasta", otherwise
  // PHYLIP, with "rphylip" selecting the other PHYLIP layout.
  if (holds(n, "fasta")) {
    if (fresh) output_first_mfasta_aln(file, A);
    else output_mfasta_aln(file, A);
    return;
  }
  const Output_options o = phylip_output_options(holds(n, "rphylip"));
  Output_file out(file, fresh ? "w" : append_mode(file));
  write_phylip_aln(out.fp, A, o);
}

// Reads the number after a mode word and skips underscores between them, so "filter4" and
// "filter_4" both give 4. A missing word or number gives 3, and the digit test keeps a following
// word such as "_fasta" from being read as 0.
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
  // The loops below index the score with the rows and columns of A, so a smaller score would be
  // read out of bounds. A larger one is accepted.
  if (score->nseq < A->nseq || score->len_aln < A->len_aln)
    printf_exit(1, stderr, "\nERROR: the evaluation file does not match the alignment written as %s [FATAL:%s]\n",
                n.c_str(), PROGRAM);
  // The scores are turned into numbers in a copy, which leaves the caller's score alignment as it
  // was.
  Alignment *N = copy_aln(score, nullptr);
  char_array2number(N->seq_al, N->nseq);
  bool residue = holds(n, "residue");
  // Column scores are taken from the row just past the last sequence of the score. The test
  // against max_n_seq makes sure that this row was allocated; without it each column scores 0.
  const char *spare = score->nseq < score->max_n_seq ? score->seq_al[score->nseq] : nullptr;
  auto res_score = [&](int i, int c) { return (int)N->seq_al[i][c]; };
  // The cast keeps negative scores negative on platforms where plain char is unsigned; the
  // weighted and replicate modes skip such columns.
  auto col_score = [&](int c) { return spare ? (int)(signed char)spare[c] : 0; };
  auto cell_score = [&](int i, int c) { return residue ? res_score(i, c) : col_score(c); };

  // The first word found wins, in the order filter, lower, weighted, replicate. A name with none
  // of them lower-cases with the threshold 3.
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
          // The threshold itself is kept here: with "filter4" a score of 3 becomes a gap and a
          // score of 4 stays.
          if (cell_score(i, c) < p) r = '-';
        } else {
          // Upper case is set first so that case shows the score alone and not the case of the
          // input. Here the threshold itself is lower-cased: with "lower4" a score of 4 is lowered
          // and 5 stays upper.
          r = (char)toupper((unsigned char)r);
          if (cell_score(i, c) <= p) r = (char)tolower((unsigned char)r);
        }
      }
    write_tcs_aln(A, n, file, false);
    free_aln(N);
    return;
  }
  // the first of the weighted set or of the replicates replaces the file
  std::vector<std::string> rows((size_t)A->nseq);
  // Each column is repeated once more than its score, so score 0 gives one copy and score 9 gives
  // ten. Columns with a negative score are left out.
  for (int c = 0; c < A->len_aln; c++) {
    int s = col_score(c);
    if (s < 0) continue;
    for (int k = 0; k <= s; k++)
      for (int i = 0; i < A->nseq; i++) rows[(size_t)i] += A->seq_al[i][c];
  }
  int wlen = A->nseq ? (int)rows[0].size() : 0;
  // When no column was kept nothing is written, and the modulo below is not reached with a length
  // of 0.
  if (wlen > 0) {
    Alignment *W = copy_aln(A, nullptr);
    // The wider rows need room for the repeated columns and the closing null before they are
    // copied in.
    W = realloc_aln2(W, A->nseq, wlen + 1);
    for (int i = 0; i < A->nseq; i++) strcpy(W->seq_al[i], rows[(size_t)i].c_str());
    W->len_aln = wlen;
    if (mode == "weighted") write_tcs_aln(W, n, file, true);
    else {
      // The default 3 of number_after_mode becomes 100 replicates in this mode.
      int count = p == 3 ? 100 : p;
      for (int r = 0; r < count; r++) {
        Alignment *R = copy_aln(A, nullptr);
        for (int c = 0; c < A->len_aln; c++) {
          // Columns are drawn with replacement from the repeated set, so a column of score 9 is
          // ten times as likely as one of score 0. The same draw serves all rows, which keeps
          // residues of a column together.
          int k = rand() % wlen;
          for (int i = 0; i < A->nseq; i++) R->seq_al[i][c] = W->seq_al[i][k];
        }
        // The first replicate replaces the file and the later ones append to it, so one file holds
        // the whole set.
        write_tcs_aln(R, n, file, r == 0);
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
void write_filtered(Output_call *c, F filter)
{
  // The filter changes c->A in place, which the dispatcher's copy allows, and reads the scores
  // from a numeric copy of its own.
  Alignment *N = aln2number(copy_aln(c->score->A, nullptr));
  filter(c->A, N);
  free_aln(N);
  write_generic_clustal_aln(c->fp, c->A, "zv_clustal", c->options);
}

// The rest of a reliability or colour name from its first "_" on: the
// coloured and reliability layouts, or a plain format in which the score
// alignment alone is written.
int write_score_alignment(Alignment *A, Sequence_data_struc *DS, const std::string &name, bool reliability,
                          const char *file)
{
  // "score_ps" leaves "_ps" and "color_fasta_aln" leaves "_fasta_aln". "html" has no underscore
  // and is tested by its whole name.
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
  // A bare word such as "color" names no layout, so nothing is written and 0 is returned.
  if (rest.empty()) return 0;
  std::string format = rest.substr(1);
  // A temporary data set that borrows the score's alignment and sequences. The remainder of the
  // name, such as "fasta_aln" from "color_fasta_aln", is then written as an ordinary format. Only
  // the record is released afterwards, since its contents still belong to DS.
  Sequence_data_struc *only = declare_sequence_data_struc();
  only->A = DS->A;
  only->S = DS->S;
  int r = main_output(only, nullptr, nullptr, format.c_str(), file);
  vfree(only);
  return r;
}

// The row's writer, on a stream opened here ("w") for the OUT_STREAM rows.
int write_row(const Format_row *row, Output_call *call)
{
  if (!(row->needs & OUT_STREAM)) return row->writer(call);
  Output_file out(call->file, "w");
  call->fp = out.fp;
  const int r = row->writer(call);
  // The stream belongs to the local Output_file, so the pointer is cleared before that object goes
  // away.
  call->fp = nullptr;
  return r;
}

// The prefix of the files of a row that writes several files: none for the
// standard output; a name of a device, a pipe or another file that is
// neither a plain file nor a folder cannot start file names and ends the run.
std::string files_prefix(const std::string &format, const char *file)
{
  if (!file[0] || filename_is_special(file)) return "";
  struct stat s;
  // A name that does not exist yet fails stat and is accepted as a prefix; plain files and folders
  // are accepted too.
  if (stat(file, &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode))
    printf_exit(1, stderr,
                "\nERROR: output %s writes several files named after -out, and %s is not a file name [FATAL:%s]\n",
                format.c_str(), file, PROGRAM);
  return file;
}

// Rows that a column layout cannot show: there are rows, and none holds a
// residue (a file of headers only).
void check_residues(const std::string &format, const Alignment *A)
{
  // An alignment without rows passes; only rows made entirely of gaps are refused. The first
  // residue found ends the search.
  if (A->nseq == 0) return;
  for (int i = 0; i < A->nseq; i++)
    for (const char *p = A->seq_al[i]; *p; p++)
      if (!is_gap(*p)) return;
  const char *source = A->file && A->file[0] && A->file[0][0] ? A->file[0] : "the input";
  printf_exit(1, stderr, "\nERROR: nothing to write as %s: the %d sequences of %s hold no residue [FATAL:%s]\n",
              format.c_str(), A->nseq, source, PROGRAM);
}

// The ends of a row's needs: the evaluation-file messages.
void check_needs(const Format_row *row, Sequence_data_struc *score)
{
  // Writers of rows with either bit can use score->A without testing it, because a missing score
  // ends the run here.
  if ((row->needs & OUT_SCORE_PLUS) && (!score || !score->A)) printf_exit(1, stderr, kNeedEvalPlus, PROGRAM);
  if ((row->needs & OUT_SCORE) && (!score || !score->A)) printf_exit(1, stderr, kNeedEval, PROGRAM);
}

}  // namespace

// Writers of the table's rows, in the table's order.

int output_row_sp_triplet(Output_call *c)
{
  if (!c->A->CL) printf_exit(1, stderr, "\nERROR: output %s needs a library [FATAL:%s]\n", c->name, PROGRAM);
  write_sp_triplet_evaluation(c->fp, c->A, c->A->CL);
  return 0;
}

int output_row_aln2lib(Output_call *c)
{
  write_aln_library(c->fp, c->A);
  return 0;
}

int output_row_score_file(Output_call *c)
{
  const std::string n = c->name;
  Alignment *A = c->A;
  FILE *fp = c->fp;
  fprintf(fp, "#SCORE_FORMAT_01\n");
  if (n == "score_aln" || n == "score") fprintf(fp, "%d [SCORE_ALN]\n", A->score_aln);
  if (n == "score_seq" || n == "score")
    for (int i = 0; i < A->nseq; i++)
      fprintf(fp, ">%-20s %d [SCORE_SEQ]\n", A->name[i], A->score_seq ? A->score_seq[i] : 0);
  if (n == "score_pw" || n == "score") {
    double **d = A->tree_dist_mat;
    // The distances come from the alignment itself, then from the second input, then from the
    // score data set. When none has a table the pair section is left out without an error.
    if (!d && c->second && c->second->A) d = c->second->A->tree_dist_mat;
    if (!d && c->score && c->score->A) d = c->score->A->tree_dist_mat;
    if (d)
      for (int i = 0; i < A->nseq; i++)
        for (int j = 0; j < A->nseq; j++)
          if (i != j) fprintf(fp, ">%-20s %-20s %.3f [SCORE_PW]\n", A->name[i], A->name[j], d[i][j]);
  }
  return 0;
}

int output_row_reliability(Output_call *c) { return write_score_alignment(c->A, c->score, c->name, true, c->file); }

int output_row_compressed_ps(Output_call *c)
{
  aln2compressed_ps(c->A, c->file);
  return 0;
}

int output_row_compressed_pdf(Output_call *c)
{
  aln2compressed_pdf(c->A, c->file);
  return 0;
}

int output_row_colour(Output_call *c) { return write_score_alignment(c->A, c->score, c->name, false, c->file); }

int output_row_header_layout(Output_call *c)
{
  write_aln(c->A, c->fp, c->options);
  return 0;
}

int output_row_lower(Output_call *c)
{
  const std::string n = c->name;
  // The digit is the sixth character, so "lower7" gives 7. The row accepts whole names only, which
  // guarantees that the character is there; the two pdb names have fixed thresholds of 0 and 5.
  const int t = n == "align_pdb" ? 0 : n == "malign_pdb" ? 5 : n[5] - '0';
  write_filtered(c, [t](Alignment *B, Alignment *N) { filter_aln_upper_lower(B, N, 0, t); });
  return 0;
}

// Rows of A joined in groups of n, each row followed by 'O', as Clustal.
int output_row_repeat(Output_call *c)
{
  Alignment *A = c->A;
  const int n = number_after(c->name, "repeat");
  // A count of 0 would keep the loop below from advancing, so it is refused along with negative
  // counts.
  if (n < 1) printf_exit(1, stderr, "\nERROR: repeat needs a count of at least 1 [FATAL:%s]\n", PROGRAM);
  for (Alignment *B = A; B; B = B->next) output_Alignment_without_header(B, stderr);
  // Each joined row holds up to n rows with one mark each, plus the closing null. For "repeat2" on
  // 4 rows of length 10 that is (10 + 1) * 2 + 1 = 23 characters, and 2 rows come out.
  Alignment *R = declare_aln2(A->nseq, (A->len_aln + 1) * n + 1);
  int groups = 0;
  for (int i = 0; i < A->nseq; i += n, groups++) {
    strcpy(R->name[groups], A->name[i]);
    std::string row;
    for (int k = i; k < i + n && k < A->nseq; k++) {
      // The length is limited to the actual string because append with a count copies exactly that
      // many characters.
      row.append(A->seq_al[k], std::min((size_t)A->len_aln, strlen(A->seq_al[k])));
      row += 'O';
    }
    strcpy(R->seq_al[groups], row.c_str());
  }
  R->nseq = groups;
  R->len_aln = groups ? (int)strlen(R->seq_al[0]) : 0;
  R->residue_case = A->residue_case;
  output_clustal_aln(c->file, R);
  free_aln(R);
  return 0;
}

int output_row_upper(Output_call *c)
{
  // "upper5" gives the threshold 5, and plain "upper" gives 0.
  const int t = number_after(c->name, "upper");
  write_filtered(c, [t](Alignment *B, Alignment *N) { filter_aln_lower_upper(B, N, 0, t); });
  return 0;
}

int output_row_tcs(Output_call *c)
{
  Sequence_data_struc *D2 = c->second;
  if (D2 && D2->S) {  // coding DNA threaded on the protein rows, its codons scored as their residue
    Alignment *T = thread_dnaseq_on_prot_aln(D2->S, c->A);
    // The score is widened threefold to match the DNA rows, so that write_tcs can compare the two
    // column by column.
    Alignment *W = aln2X(copy_aln(c->score->A, nullptr), 3);
    write_tcs(T, W, c->name, c->file);
    free_aln(W);
    free_aln(T);
  } else {
    write_tcs(c->A, c->score->A, c->name, c->file);
  }
  return 0;
}

int output_row_filter(Output_call *c)
{
  // The digit is the seventh character; the row takes only "filter0" to "filter3", so the
  // threshold lies between 0 and 3.
  const int t = c->name[6] - '0';
  write_filtered(c, [t](Alignment *B, Alignment *N) { filter_aln(B, N, t); });
  return 0;
}

int output_row_rphylip(Output_call *c)
{
  write_phylip_aln(c->fp, c->A, phylip_output_options(1));
  return 0;
}

int output_row_phylip(Output_call *c)
{
  write_phylip_aln(c->fp, c->A, phylip_output_options(0));
  return 0;
}

int output_row_fennic(Output_call *c)
{
  output_fennic_aln(c->file, c->A, c->score ? c->score->A : nullptr);
  return 0;
}

int output_row_kelda_weights(Output_call *c)
{
  Weights *W = c->first->W;
  if (!W || !W->pair_score_a)
    printf_exit(1, stderr, "\nERROR: kelda_pw_sd_weights needs sequence weights [FATAL:%s]\n", PROGRAM);
  // The writer takes a float table, so the pair scores are converted into a temporary one that is
  // released after the write.
  float **table = declare_float(W->nseq, W->nseq);
  for (int i = 0; i < W->nseq; i++)
    for (int j = 0; j < W->nseq; j++) table[i][j] = (float)W->pair_score_a[i][j];
  write_pw_weights4kelda(c->fp, W, table);
  free_float(table, -1);
  return 0;
}

int output_row_kelda(Output_call *c)
{
  write_kelda_aln(c->fp, c->A, c->file, c->options);
  return 0;
}

int output_row_zv_clustal(Output_call *c)
{
  write_generic_clustal_aln(c->fp, c->A, "zv_clustal", c->options);
  return 0;
}

int output_row_strict_clustal(Output_call *c)
{
  write_generic_clustal_aln(c->fp, c->A, "strict_clustal", c->options);
  return 0;
}

int output_row_conc(Output_call *c)
{
  write_conc_aln(c->fp, c->A);
  return 0;
}

int output_row_lalign(Output_call *c)
{
  output_lalign(c->file, c->A);
  return 0;
}

int output_row_glalign(Output_call *c)
{
  output_glalign(c->file, c->A, c->score ? c->score->A : nullptr);
  return 0;
}

int output_row_fasta(Output_call *c)
{
  write_fasta_aln(c->fp, c->A, c->options);
  return 0;
}

int output_row_xmfa(Output_call *c)
{
  write_xmfa_aln(c->fp, c->A, c->options);
  return 0;
}

int output_row_overaln(Output_call *c)
{
  output_overaln(c->second, c->A, c->name, c->file);
  return 0;
}

int output_row_est_prf(Output_call *c)
{
  output_est_prf(c->file, c->A);
  return 0;
}

int output_row_clean_est(Output_call *c)
{
  write_fasta_seq(c->fp, clean_est(c->A));
  return 0;
}

int output_row_msf(Output_call *c)
{
  write_msf_aln(c->fp, c->A, c->options);
  return 0;
}

int output_row_rnalign(Output_call *c)
{
  output_rnalign(c->file, c->A, c->score->S);
  return 0;
}

int output_row_fasta_seq(Output_call *c)
{
  write_fasta_seq(c->fp, c->A);
  return 0;
}

int output_row_treelist(Output_call *c)
{
  output_treelist(c->file, c->A);
  return 0;
}

int output_row_fasta_tree(Output_call *c)
{
  output_fasta_tree(c->file, c->A);
  return 0;
}

int output_row_gotoh_seq(Output_call *c)
{
  write_gotoh_seq(c->fp, c->A);
  return 0;
}

// Called before anything is written, so refuse_row_files sees the complete list of names first.
// The names are added to the caller's list only after that check, and only when a list was asked
// for.
void check_row_files(Output_call *c, const std::vector<Row_file> &files)
{
  const std::string what = std::string("-output ") + c->name;
  refuse_row_files(what.c_str(), files);
  if (c->files)
    for (const Row_file &f : files) c->files->push_back(f.file);
}

int output_row_fasta_seq1(Output_call *c)
{
  check_row_files(c, fasta_seq1_files(c->file, c->A));
  output_fasta_seq1(c->file, c->A);
  return 0;
}

int output_row_fasta_seq2(Output_call *c)
{
  check_row_files(c, fasta_seq2_files(c->A));
  output_fasta_seq2(c->file, c->A);
  return 0;
}

int output_row_pir(Output_call *c)
{
  write_pir_aln(c->fp, c->A);
  return 0;
}

int output_row_pir_seq(Output_call *c)
{
  // Gaps are removed in place, which is why this row is not marked as reading only: the dispatcher
  // gives it a copy.
  for (int i = 0; i < c->A->nseq; i++) ungap(c->A->seq_al[i]);
  write_pir_aln(c->fp, c->A);
  return 0;
}

int output_row_gor_seq(Output_call *c)
{
  write_gor_seq(c->fp, c->A);
  return 0;
}

int output_row_pir_seq1(Output_call *c)
{
  check_row_files(c, pir_seq1_files(c->file, c->A));
  output_pir_seq1(c->file, c->A);
  return 0;
}

int output_row_pw_lib_kelda(Output_call *c)
{
  check_row_files(c, pair_files(c->file, c->A, ".pw_lib_kelda_aln"));
  output_pw_lib_kelda_aln(c->file, c->A);
  return 0;
}

int output_row_lib(Output_call *c)
{
  check_row_files(c, pair_files(c->file, c->A, ".lib"));
  output_lib(c->file, c->A);
  return 0;
}

int output_row_pdb_constraints(Output_call *c)
{
  // A local string gives the writer a modifiable buffer, which a literal is not.
  std::string mode = "pdb";
  write_constraints(c->fp, &mode[0], c->A);
  return 0;
}

int output_row_contact_lib(Output_call *c)
{
  if (!c->first->CL) printf_exit(1, stderr, "\nERROR: output %s needs a library [FATAL:%s]\n", c->name, PROGRAM);
  save_contact_constraint_list(c->first->CL, c->file);
  return 0;
}

int output_row_constraint_list(Output_call *c)
{
  // A library in the data set is written on its own sequences; without one the constraints are
  // made from the alignment in "sim" mode.
  Constraint_list *CL = c->first->CL;
  if (CL) write_constraint_list(c->fp, CL, CL->S);
  else {
    std::string mode = "sim";
    write_constraints(c->fp, &mode[0], c->A);
  }
  return 0;
}

int output_row_extended(Output_call *c)
{
  std::string mode = c->name;
  write_constraints(c->fp, &mode[0], c->A);
  return 0;
}

int output_row_cache_id(Output_call *c)
{
  write_kelda_aln(c->fp, cache_id(c->A), c->file, c->options);
  return 0;
}

int output_row_compress(Output_call *c)
{
  // The alignment is compressed in place, so this writer too depends on getting a copy.
  compress_aln(c->A);
  write_kelda_aln(c->fp, c->A, c->file, c->options);
  return 0;
}

int output_row_n_seq(Output_call *c)
{
  fprintf(c->fp, "%d\n", c->A->nseq);
  return 0;
}

int output_row_wexons(Output_call *c)
{
  write_wexons(c->fp, c->A);
  return 0;
}

int output_row_sexons(Output_call *c)
{
  write_fasta_seq(c->fp, c->A);
  return 0;
}

int output_row_freq_mat(Output_call *c)
{
  write_freq_mat(c->fp, c->A);
  return 0;
}

int output_row_maln_pval(Output_call *c)
{
  output_maln_pval(c->file, c->A);
  return 0;
}

int output_row_model(Output_call *c)
{
  output_model_aln(c->file, c->A);
  return 0;
}

// The first row ungapped, written n times.
int output_row_mult(Output_call *c)
{
  Alignment *A = c->A;
  const int n = number_after(c->name, "mult");
  if (A->nseq > 0) {
    ungap(A->seq_al[0]);
    // "mult3" writes the row three times with the suffixes _1 to _3, and "mult" without a number
    // writes nothing. Removing the gaps once before the loop serves all copies.
    for (int k = 1; k <= n; k++) fprintf(c->fp, ">%s_%d\n%s\n", A->name[0], k, A->seq_al[0]);
  }
  return 0;
}

int output_row_conservation(Output_call *c)
{
  output_conservation_statistics(c->file, c->A);
  return 0;
}

int output_row_len(Output_call *c)
{
  write_statistics(c->fp, c->A, "nrl");
  return 0;
}

// The tree's leaf names, one per line, or the rows' names.
int output_row_name(Output_call *c)
{
  tnode *T = c->first->T;
  if (!T) {
    write_statistics(c->fp, c->A, "n");
    return 0;
  }
  // tree2seq gives a sequence set made for this call, which is released after its names are
  // printed.
  Sequence *L = tree2seq(T, nullptr);
  for (int i = 0; L && i < L->nseq; i++) fprintf(c->fp, "%s\n", L->name[i]);
  free_sequence(L, -1);
  return 0;
}

// The names of A's rows, or of the tree's leaves when there is a tree.
int output_row_code_name(Output_call *c)
{
  Alignment *A = c->A;
  tnode *T = c->first->T;
  Sequence *L = T ? tree2seq(T, nullptr) : nullptr;
  // The names are borrowed from the leaf set or the alignment, so the leaf set must stay until
  // they are printed. Codes count from 1: the first name gets C1.
  char **names = L ? L->name : A->name;
  const int n = L ? L->nseq : A->nseq;
  for (int i = 0; i < n; i++) fprintf(c->fp, "\n%s C%d", names[i], i + 1);
  fprintf(c->fp, "\n");
  free_sequence(L, -1);
  return 0;
}

int output_row_gorbel_age_channel(Output_call *c)
{
  // No number means 2 passes, and a negative one writes nothing. This row asks for no alignment,
  // so c->A is null here and the sequences come from the first data set.
  int count = number_after(c->name, "gorbel_age_channel");
  if (count == 0) count = 2;
  if (count < 0) return 0;
  if (!c->first->S)
    printf_exit(1, stderr, "\nERROR: output %s needs sequences [FATAL:%s]\n", c->name, PROGRAM);
  Sequence *S = c->first->S;
  // Each pass works on the set the previous one returned, with a scale ten times larger: a count
  // of 3 uses 1, 10 and 100.
  for (int k = 0, scale = 1; k < count; k++, scale *= 10) S = output_gorbel_age_channel(S, c->file, scale);
  return 0;
}

int output_row_age_matrix(Output_call *c)
{
  write_age_matrix(c->fp, number_after(c->name, "age_matrix"));
  return 0;
}

int output_row_transitions(Output_call *c)
{
  write_transitions(c->fp, c->A);
  return 0;
}

int output_row_statistics(Output_call *c)
{
  // The row matches by prefix, so the name is at least this long; what follows the word is passed
  // on as the mode, possibly empty.
  write_statistics(c->fp, c->A, c->name + strlen("statistics"));
  return 0;
}

// The tree (binary or Newick), or the rows of A's tree list, one per line.
int output_row_tree(Output_call *c)
{
  // A tree in the data set takes precedence. Otherwise the sequence strings of the tree list are
  // printed, or those of the alignment when it has no list.
  if (tnode *T = c->first->T) {
    print_tree(T, strcmp(c->name, "binary") == 0 ? "binary" : "newick", c->fp);
    return 0;
  }
  Alignment *L = c->A->tree_list ? c->A->tree_list : c->A;
  for (int i = 0; i < L->nseq; i++) fprintf(c->fp, "%s\n", L->seq_al[i]);
  return 0;
}

// Activity strings of the two inputs compared.
int output_row_sarsim(Output_call *c)
{
  Sequence_data_struc *first = c->first, *second = c->second;
  // Each input offers its own sequences first and then those of its alignment. This row has no
  // needs bits, so either set may be null when it reaches the comparison.
  Sequence *S1 = first->S ? first->S : first->A ? first->A->S : nullptr;
  Sequence *S2 = second ? (second->S ? second->S : second->A ? second->A->S : nullptr) : nullptr;
  compare_sar_sequence(S1, S2, number_after(c->name, "sarsim"));
  return 0;
}

int output_row_similarities(Output_call *c)
{
  write_similarities(c->fp, c->A, c->name);
  return 0;
}

int output_row_stockholm(Output_call *c)
{
  write_stockholm_aln(c->fp, c->A);
  return 0;
}

int output_row_pair_sim(Output_call *c)
{
  if (!c->second || !c->second->A)
    printf_exit(1, stderr, "\n-output=pair_sim: provide aln1 via -in and aln2 via -in2 [FATAL:%s]\n", PROGRAM);
  write_similarities_pw(c->fp, c->A, c->second->A, c->name);
  return 0;
}

int output_row_matrix(Output_call *c)
{
  int **M = c->first->M;
  // The dispatcher has already ended the run if the matrix is missing, as all the rows using this
  // writer carry OUT_MATRIX.
  if (strcmp(c->name, "header_matrix") == 0) write_header_mat(c->fp, M);
  else write_mat(c->fp, M, "arndcqeghilkmfpstwyvbzx*", 'a');
  return 0;
}

namespace {

// A Stockholm annotation row ("#=GC SS_cons", named with a blank) is
// written by the Stockholm writer as an annotation line and by the FASTA
// writers as a record; every other alignment output leaves it out, since a
// one-word name column would read it back as a row named "#=GC".
bool writes_annotation_rows(const std::string &format)
{
  // Whole names are compared, so the spelling "fasta" is not in the list and has its annotation
  // rows removed.
  return is_one_of(format, {"stockholm_aln", "stockholm", "fasta_aln", "fasta_seq"});
}

bool has_annotation_rows(const Alignment *A)
{
  for (int i = 0; A && i < A->nseq; i++)
    if (!strncmp(A->name[i], "#=G", 3)) return true;
  return false;
}

}  // namespace

int is_output_format_name(const char *name)
{
  std::string n = name ? name : "";
  // A name with this word is accepted without looking at the rest; main_output_files judges the
  // rest when it writes.
  if (holds(n, "expanded_")) return 1;
  if (n.empty() || is_one_of(n, {"no", "NO"})) return 0;
  return match_output_format(n.c_str()) ? 1 : 0;
}

int output_format_writes_its_file(const char *format)
{
  std::string n = format ? format : "";
  // The prefix has 9 characters, so "expanded_fasta_aln" is looked up as "fasta_aln".
  if (holds(n, "expanded_")) n = n.size() > 9 ? n.substr(9) : "";
  if (n.empty() || is_one_of(n, {"no", "NO"})) return 0;
  const Format_row *row = match_output_format(n.c_str());
  // An unknown name gives 1 here; only rows that write several files give 0.
  return !row || !(row->needs & (OUT_PREFIX | OUT_ROW_FILES));
}

int main_output(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                const char *format, const char *file)
{
  return main_output_files(first, second, score, format, file, nullptr);
}

int main_output_files(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                      const char *format, const char *file, std::vector<std::string> *files)
{
  std::string n = format ? format : "";
  if (n.empty()) return 0;
  if (!file) file = "";
  bool expand = false;
  if (holds(n, "expanded_")) {
    // Without data the return value is 1, while an empty name or "no" returns 0.
    if (!first) return 1;
    expand = true;
    n = n.size() > 9 ? n.substr(9) : "";
    if (n.empty()) return 0;
  }
  if (is_one_of(n, {"no", "NO"})) return 0;
  const Format_row *row = match_output_format(n.c_str());
  // The name is checked before the data, so an unknown format ends the run even when there is no
  // data set.
  if (!row) unknown(n);
  if (!first) return 1;

  // a row writing several files writes none for a name meaning no file
  std::string prefix;
  if ((row->needs & (OUT_PREFIX | OUT_ROW_FILES)) && is_no_file_name(file)) return 0;
  if (row->needs & OUT_PREFIX) {
    prefix = files_prefix(n, file);
    // file now points into prefix, which is declared outside this block so that the text lasts
    // until the writer has finished.
    file = prefix.c_str();
  }
  // Rows that write one file are listed here, before the write. Rows with several files report
  // their own names, since those depend on the sequences.
  if (files && !(row->needs & (OUT_PREFIX | OUT_ROW_FILES)) && file[0] && !is_no_file_name(file))
    files->push_back(file);
  Output_call call{first, second, score, nullptr, n.c_str(), file, nullptr, output_options(), files};
  if ((row->needs & OUT_MATRIX) && !first->M)
    printf_exit(1, stderr, "\nERROR: output %s needs a matrix [FATAL:%s]\n", n.c_str(), PROGRAM);
  // Rows without this bit go straight to their writer with a null alignment. None of them carries
  // a score bit, so skipping check_needs loses nothing.
  if (!(row->needs & OUT_ALIGNMENT)) return write_row(row, &call);
  if (!first->A) printf_exit(1, stderr, "\nERROR: no alignment to write as %s [FATAL:%s]\n", n.c_str(), PROGRAM);

  // Each write works on its own copy of the alignment, except the writers
  // that only read it; "expanded_" writes every profile row as the rows of
  // its profile.
  const bool without_annotations = !writes_annotation_rows(n) && has_annotation_rows(first->A);
  // Each operation below that changes rows forces a copy, even for a writer that only reads;
  // otherwise the caller's alignment would be altered.
  const bool own_copy = expand || first->rm_gap || without_annotations || !(row->needs & OUT_READS_ONLY);
  Alignment *A = first->A;
  if (own_copy) {
    A = copy_aln(first->A, nullptr);
    // The library pointer is set on the copy because writers such as output_row_sp_triplet look
    // for it on the alignment they get.
    A->CL = first->A->CL;
  }
  // Annotation rows go first, so they are not expanded as profiles and do not count as residues in
  // check_residues.
  if (without_annotations) drop_annotation_rows(A);
  if (expand) A = thread_profile_files2aln(A, nullptr, nullptr);
  if (first->rm_gap) ungap_aln(A);
  // Set only now, because expanding may return a different alignment from the one passed in.
  call.A = A;
  check_needs(row, score);
  // Checked on the prepared rows and before write_row opens the file, so a refused write leaves an
  // existing file as it was.
  if (row->needs & OUT_COLUMNS) check_residues(n, A);
  const int r = write_row(row, &call);
  if (own_copy) free_aln(A);
  return r;
}

int is_out_format_list(const char *name) { return is_output_format_name(name); }

int is_struc_out_format_list(const char *name) { return is_out_format_list(name); }

int output_format_aln(const char *format, Alignment *A, Alignment *score, const char *file)
{
  return output_format_aln_files(format, A, score, file, nullptr);
}

int output_format_aln_files(const char *format, Alignment *A, Alignment *score, const char *file,
                            std::vector<std::string> *files)
{
  // Expanding and reordering change the rows, so both work on copies and the caller keeps A and
  // score as they were.
  Alignment *B = copy_aln(A, nullptr);
  Alignment *SB = score ? copy_aln(score, nullptr) : nullptr;
  // rows standing for profiles are written as the profiles' rows
  B = expand_aln(B);
  B->CL = A->CL;
  // The score is expanded along the original A so that its rows still match those of B.
  if (SB) SB = expand_number_aln(A, SB);
  if (char **order = A->expanded_order) {
    // The same order is applied to both, since the writers pair score rows with alignment rows by
    // index.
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
  main_output_files(D1, nullptr, DS, format, file, files);
  free_aln(B);
  free_aln(SB);
  // Only the record is released here; the alignments it pointed to have just been freed. The
  // return value is 1 whatever the writer returned.
  vfree(D1);
  vfree(DS);
  return 1;
}
