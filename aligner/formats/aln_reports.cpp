// Statistics, similarity matrices and weight files.
#include "formats/aln_reports.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/idscore.h"
#include "alnutil/ktup_sar_sim.h"
#include "formats/aln_writers.h"
#include "alphabet/matrices.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {

// Handed to get_seq_sim as its gap characters; the helpers below that test single characters use
// is_gap instead.
const char *kGaps = "-.#*~";

// Counts runs of gaps rather than gap characters, by counting the column where each run ends. For
// "A--C-" with len 5 the ends are columns 2 and 4, so the result is 2. The length test comes first
// so that a run touching the last column counts without row[len] being read.
int count_gap_runs(const char *row, int len)
{
  int n = 0;
  for (int c = 0; c < len; c++)
    if (is_gap(row[c]) && (c + 1 >= len || !is_gap(row[c + 1]))) n++;
  return n;
}

// The index written beside each name is zero-based, the same number the BOT, TOP and AVG lines use
// for rows of A.
void similarity_header(FILE *fp, Alignment *A)
{
  fprintf(fp, "# ZV_SIMILARITY_MATRIX_FORMAT_01\n");
  for (int i = 0; i < A->nseq; i++) fprintf(fp, "# SEQ_INDEX %s %d\n", A->name[i], i);
  fprintf(fp, "# PW_SEQ_DISTANCES \n");
}

// Writes each pair twice, with indices and names swapped, so a reader finds it under either row.
// The score is symmetric here: both lines carry the same s.
void pair_lines(FILE *fp, int i, int j, double s, int w, const char *a, const char *b)
{
  fprintf(fp, "BOT\t %4d %4d\t %5.2f %*s\t %*s\t %5.2f\n", i, j, s, w, a, w, b, s);
  fprintf(fp, "TOP\t %4d %4d\t %5.2f %*s\t %*s\t %5.2f\n", j, i, s, w, b, w, a, s);
}

// Walks to the terminating null, not to an alignment length, so the row must be null-terminated.
std::string ungapped(const char *row)
{
  std::string s;
  for (const char *p = row; *p; p++)
    if (!is_gap(*p)) s += *p;
  return s;
}

// A "_memory_" mode (without "_sar") takes its scores from the caller's table.
void check_similarity_table(const char *mode, int **table)
{
  // A null mode counts as empty. The searches may share an underscore: "_memory_sar" holds both
  // "_memory_" and "_sar", so it passes without a table.
  std::string m = mode ? mode : "";
  bool sar = m.find("_sarmat2") != std::string::npos || m.find("_sar") != std::string::npos;
  if (m.find("_memory_") != std::string::npos && !sar && !table)
    printf_exit(1, stderr, "\nERROR: similarity mode %s needs a similarity table [FATAL:%s]\n", m.c_str(), PROGRAM);
}

void check_weight_table(Weights *W, float **table)
{
  if (!W || !table)
    printf_exit(1, stderr, "\nERROR: kelda_pw_sd_weights needs sequence weights and their pair table [FATAL:%s]\n",
                PROGRAM);
}

}  // namespace

// The mode letters are explained at write_statistics.
int output_statistics(const char *file, Alignment *A, const char *mode)
{
  FILE *fp = vfopen(file, "w");
  write_statistics(fp, A, mode);
  vfclose(fp);
  return 1;
}

// Each letter of mode is a column, written in the order given. A leading '_' is dropped, and an
// 'h' then in first place asks for a title line. The default "hnrglNL" gives, per row, name, gap
// runs, residues, number of sequences and alignment length; 'r' matches no branch and is skipped.
void write_statistics(FILE *fp, Alignment *A, const char *mode)
{
  std::string m = mode ? mode : "";
  if (!m.empty() && m[0] == '_') m.erase(0, 1);
  if (m.empty()) m = "hnrglNL";  // "statistics" alone writes the default table
  int width = longest_name(A) + 1;
  if (!m.empty() && m[0] == 'h') {
    for (char c : m) {
      if (c == 'n') fprintf(fp, "%-*s ", width, "name");
      else if (c == 'l') fprintf(fp, "%-*s ", 5, "nres");
      else if (c == 'g') fprintf(fp, "%-*s ", 5, "ngap");
      else if (c == 't') fprintf(fp, "%-*s ", 5, "len");
    }
    fprintf(fp, "\n");
    m.erase(0, 1);
  }
  // N and L standing before the first 'n' describe the whole alignment and go on one line above
  // the rows. With "NLnl" that line is written once; with "nlNL" the loop stops at 'n' and both
  // values become columns of each row.
  bool global = false;
  for (char c : m) {
    if (c == 'n') break;
    if (c == 'N') {
      fprintf(fp, "NSEQ %d ", A->nseq);
      global = true;
    } else if (c == 'L') {
      fprintf(fp, "LEN  %d ", A->len_aln);
      global = true;
    }
  }
  if (global) fprintf(fp, "\n");
  for (int i = 0; i < A->nseq; i++) {
    // Becomes true once the row has a column. Until then N and L are held back, so those already
    // written above do not open the row, and a mode without row columns leaves no blank lines.
    bool value = false;
    for (char c : m) {
      if (c == 'n') fprintf(fp, "%-*s ", width, A->name[i]);
      else if (c == 'l') fprintf(fp, "%-5d ", count_n_res_in_array(A->seq_al[i], A->len_aln));
      else if (c == 'g') fprintf(fp, "%-5d ", count_gap_runs(A->seq_al[i], A->len_aln));
      else if (c == 't') fprintf(fp, "%-5d ", (int)strlen(A->seq_al[i]));
      else if (c == 'N' && value) fprintf(fp, "%-5d ", A->nseq);
      else if (c == 'L' && value) fprintf(fp, "%-5d ", A->len_aln);
      else continue;
      value = true;
    }
    if (value) fprintf(fp, "\n");
  }
}

int output_similarities(const char *file, Alignment *A, const char *mode, int **table)
{
  // Checked before opening, so a call without its table ends before the output file is touched.
  check_similarity_table(mode, table);
  FILE *fp = vfopen(file, "w");
  write_similarities(fp, A, mode, table);
  vfclose(fp);
  return 1;
}

// Scores each pair i < j once, so a caller's table is read only above its diagonal. When mode
// names several sources, the order is sar, memory, idscore, cov, then plain get_seq_sim with the
// mode passed through.
void write_similarities(FILE *fp, Alignment *A, const char *mode, int **table)
{
  check_similarity_table(mode, table);
  std::string m = mode ? mode : "";
  bool sar = m.find("_sarmat2") != std::string::npos || m.find("_sar") != std::string::npos;
  bool memory = m.find("_memory_") != std::string::npos;
  bool idscore = m.find("_idscore") != std::string::npos || m.find("_covscore") != std::string::npos;
  // "_covscore" also contains "cov", which is why the idscore branch must be tested before this
  // one.
  bool cov = m.find("cov") != std::string::npos;
  int w = longest_name(A);
  similarity_header(fp, A);
  std::vector<double> sum((size_t)A->nseq, 0.0);
  double total = 0;
  int pairs = 0;
  int **M = nullptr;
  std::vector<std::string> seqs;
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++) {
      double s;
      if (sar) s = get_sar_sim(A->seq_al[i], A->seq_al[j]);
      else if (memory) s = table[i][j];
      else if (idscore) {
        // The matrix and the ungapped rows are prepared at the first pair that needs them. M stays
        // null in the other modes and with fewer than two rows, hence the test before it is freed.
        if (!M) {
          M = read_matrice(m.find("idscoreDNA") != std::string::npos ? "idmat" : "blosum62mt");
          for (int k = 0; k < A->nseq; k++) seqs.push_back(ungapped(A->seq_al[k]));
        }
        // Fresh copies for each pair, since the call takes pointers to writable text and the
        // cached rows serve later pairs.
        std::string a = seqs[(size_t)i], b = seqs[(size_t)j];
        s = idscore_pairseq(&a[0], &b[0], -10, -1, M,
                            m.find("_idscore") != std::string::npos ? "sim" : "cov");
      } else if (cov) s = get_seq_sim(A->seq_al[i], A->seq_al[j], kGaps, "cov");
      else s = get_seq_sim(A->seq_al[i], A->seq_al[j], kGaps, m.c_str());
      pair_lines(fp, i, j, s, w, A->name[i], A->name[j]);
      // The score goes to both rows, so each sum covers nseq - 1 partners. Scores 50 (0-1), 70
      // (0-2) and 90 (1-2) give averages 60, 70 and 80, and a total of 210 / 3 = 70.
      sum[(size_t)i] += s;
      sum[(size_t)j] += s;
      total += s;
      pairs++;
    }
  for (int k = 0; k < A->nseq; k++)
    fprintf(fp, "AVG\t %d\t %*s\t %*s\t %5.2f\n", k, w, A->name[k], w, "*",
            A->nseq > 1 ? sum[(size_t)k] / (A->nseq - 1) : 0.0);
  fprintf(fp, "TOT\t %*s\t %*s\t %5.2f\n", w, "TOT", w, "*", pairs ? total / pairs : 0.0);
  if (M) free_int(M, -1);
}

int output_similarities_pw(const char *file, Alignment *A, Alignment *B, const char *mode)
{
  FILE *fp = vfopen(file, "w");
  write_similarities_pw(fp, A, B, mode);
  vfclose(fp);
  return 1;
}

// Compares every row of A with every row of B. Mode only selects the matrix; the score is "sim"
// whatever else it says. In BOT lines the first index is a row of A, in TOP lines a row of B.
void write_similarities_pw(FILE *fp, Alignment *A, Alignment *B, const char *mode)
{
  std::string m = mode ? mode : "";
  int w = std::max(longest_name(A), longest_name(B));
  int **M = read_matrice(m.find("idscoreDNA") != std::string::npos ? "idmat" : "blosum62mt");
  similarity_header(fp, A);
  std::vector<double> sum((size_t)A->nseq, 0.0);
  double total = 0;
  int pairs = 0;
  for (int i = 0; i < A->nseq; i++)
    for (int j = 0; j < B->nseq; j++) {
      std::string a = ungapped(A->seq_al[i]), b = ungapped(B->seq_al[j]);
      double s = idscore_pairseq(&a[0], &b[0], -10, -1, M, "sim");
      fprintf(fp, "BOT\t %4d %4d\t %5.2f %*s\t %*s\t %5.2f\n", i, j, s, w, A->name[i], w, B->name[j], s);
      fprintf(fp, "TOP\t %4d %4d\t %5.2f %*s\t %*s\t %5.2f\n", j, i, s, w, B->name[j], w, A->name[i], s);
      // Only rows of A collect sums. With 2 rows in A and 3 in B there are 6 pairs, and each AVG
      // divides by 3.
      sum[(size_t)i] += s;
      total += s;
      pairs++;
    }
  // Each row of A is averaged over the rows of B it was compared with.
  for (int k = 0; k < A->nseq; k++)
    fprintf(fp, "AVG\t %d\t %*s\t %*s\t %5.2f\n", k, w, A->name[k], w, "*",
            B->nseq ? sum[(size_t)k] / B->nseq : 0.0);
  fprintf(fp, "TOT\t %*s\t %*s\t %5.2f\n", w, "TOT", w, "*", pairs ? total / pairs : 0.0);
  free_int(M, -1);
}

// Returns fp still open for the caller to go on writing. A null W is reported as unweighted.
FILE *display_weights(Weights *W, FILE *fp)
{
  if (!W || vstrcmp(W->mode, "no_seq_weight") == 0) {
    fprintf(fp, "\n\nUN-WEIGHTED MODE: EVERY SEQUENCE WEIGHTS 1\n");
    return fp;
  }
  fprintf(fp, "\n\nWEIGHTED MODE:%s\n\n", W->mode);
  // Above 50 sequences only the mode heading is printed.
  if (W->nseq > 50) return fp;
  if (W->nseq == 0) {
    fprintf(fp, "\n");
    return fp;
  }
  int w = 0;
  for (int i = 0; i < W->nseq; i++) w = std::max(w, (int)strlen(W->seq_name[i]));
  for (int i = 0; i < W->nseq; i++) fprintf(fp, "\t%*s %.2f\n", w, W->seq_name[i], W->seq_weight[i]);
  fprintf(fp, "\n");
  return fp;
}

// Returns 0 without writing when W is null or the file cannot be opened, otherwise 1. Two decimals
// are kept, so 0.456 is written as 0.46.
int output_seq_weights(Weights *W, const char *file)
{
  if (!W) return 0;
  FILE *fp = open_output_or_null(file);
  if (!fp) return 0;
  for (int i = 0; i < W->nseq; i++) fprintf(fp, "%s %.2f\n", W->seq_name[i], W->seq_weight[i]);
  vfclose(fp);
  return 1;
}

// Returns a new set in the order of names, whatever the order in the file. The format token must
// be present or the program exits.
Weights *read_seq_weight(char **names, int n, const char *file)
{
  if (!token_is_in_file(file, "SINGLE_SEQ_WEIGHT_FORMAT_01")) {
    fprintf(stderr, "\nERROR: File %s is not in Format SINGLE_SEQ_WEIGHT_FORMAT_01 [FATA:%s]", file, PROGRAM);
    myexit(1);
    return nullptr;
  }
  Weights *W = declare_weights(n);
  // Every sequence starts at weight 1, which stays for names the file does not mention.
  for (int i = 0; i < n; i++) {
    snprintf(W->seq_name[i], 200, "%s", names[i]);
    W->seq_weight[i] = 1;
  }
  snprintf(W->mode, 500, "%s", file);
  FILE *fp = vfopen(file, "r");
  char line[1000];
  char name[1000];
  float value;
  while (fgets(line, sizeof line, fp)) {
    if (line[0] == '*' || line[0] == '#' || isblanc(line)) continue;
    // Lines without both a name and a number are skipped. The width 999 leaves room for the
    // terminating null in name.
    if (sscanf(line, "%999s %f", name, &value) != 2) continue;
    int k = name_is_in_list(name, W->seq_name, n, 100);
    // Names not in the list are ignored, and a name given twice keeps its last value.
    if (k >= 0) W->seq_weight[k] = value;
  }
  vfclose(fp);
  return W;
}

int output_pw_weights4kelda(Weights *W, float **table, const char *file)
{
  check_weight_table(W, table);
  FILE *fp = vfopen(file, "w");
  write_pw_weights4kelda(fp, W, table);
  vfclose(fp);
  return 1;
}

// Writes the comment line (blank when null), then the pairs i < j between two "$" lines. Three
// sequences give three pair lines; a single one leaves nothing between the marks.
void write_pw_weights4kelda(FILE *fp, Weights *W, float **table)
{
  check_weight_table(W, table);
  fprintf(fp, "%s\n$\n", W->comment ? W->comment : "");
  for (int i = 0; i < W->nseq; i++)
    for (int j = i + 1; j < W->nseq; j++) fprintf(fp, "%s %s %f\n", W->seq_name[i], W->seq_name[j], table[i][j]);
  fprintf(fp, "$\n");
}
