// Local alignment, genome alignment, RNA and score reports.
#include "formats/local_reports.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_residues.h"
#include "alnutil/column_counts.h"
#include "formats/aln_writers.h"
#include "records/alignment.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "base/timing.h"

namespace {

const char *kBuildDate = "07 Mar 2019 - 10:41";
const int kLalignBlock = 60;
bool lalign_header_done = false;

int residues_before(Alignment *A, int i) { return A->order ? A->order[i][1] : 0; }

int sequence_length(Alignment *A, int i)
{
  const int s = A->order ? A->order[i][0] : i;
  if (A->S && s >= 0 && s < A->S->nseq) return A->S->len[s];
  int n = 0;
  for (const char *p = A->seq_al[i]; *p; p++) n += !is_gap(*p);
  return n;
}

const char *sequence_name(Alignment *A, int i)
{
  const int s = A->order ? A->order[i][0] : i;
  if (A->S && s >= 0 && s < A->S->nseq) return A->S->name[s];
  return A->name[i];
}

// Number line of one row over [start, end): a counter reaching a multiple
// of 10 in the block's first 56 columns is written there ("%-4d").
void number_line(FILE *fp, Alignment *A, int row, int start, int end, int width, int &counter)
{
  std::string line((size_t)width, ' ');
  int skip = 0;
  for (int c = start; c < end; c++) {
    const bool residue = !is_gap(A->seq_al[row][c]);
    if (residue) counter++;
    if (skip > 0) {
      skip--;
      continue;
    }
    if (residue && counter % 10 == 0 && c - start < 56) {
      char buf[32];
      snprintf(buf, sizeof buf, "%-4d", counter);
      line += buf;
      skip = (int)strlen(buf) - 1;
    } else {
      line += ' ';
    }
  }
  fprintf(fp, "%s\n", line.c_str());
}

char match_char(char c)
{
  if (c == '*') return ':';
  if (c == ':') return '.';
  return ' ';
}

}  // namespace

void reset_lalign_header(void) { lalign_header_done = false; }

int output_lalign_header(const char *file, Alignment *A)
{
  FILE *fp = vfopen(file, "w");
  fprintf(fp, " Lalign mode: best local alignments between two sequences\n");
  fprintf(fp, " %s(%s) [%s]\n\n", VERSION, kBuildDate, ZV_WEB_ADDRESS);
  fprintf(fp, " Comparison of:\n(A) %s\t%s\t-%d aa\n", file, sequence_name(A, 0), sequence_length(A, 0));
  if (A->nseq > 1) fprintf(fp, "(B) %s\t%s\t-%d aa\n", file, sequence_name(A, 1), sequence_length(A, 1));
  vfclose(fp);
  return 1;
}

int output_lalign_aln(const char *file, Alignment *A)
{
  FILE *fp = vfopen(file, "a");
  const int width = clustal_name_width(A);
  int overlap = 0, same = 0;
  for (int c = 0; A->nseq > 1 && c < A->len_aln; c++) {
    const char a = A->seq_al[0][c], b = A->seq_al[1][c];
    if (is_gap(a) || is_gap(b)) continue;
    overlap++;
    same += a == b;
  }
  fprintf(fp, " %.1f%% identity in %d aa overlap; score: %d\n\n", overlap ? 100.0 * same / overlap : 0.0, overlap,
          A->score_aln);
  std::vector<int> counter((size_t)A->nseq);
  for (int i = 0; i < A->nseq; i++) counter[(size_t)i] = residues_before(A, i);
  auto row_line = [&](int i, int start, int end) {
    fprintf(fp, "%-*s", width, A->name[i]);
    for (int c = start; c < end; c++) {
      const char r = A->seq_al[i][c];
      fputc(is_gap(r) ? '-' : residue_by_case(r, A->residue_case), fp);
    }
    fputc('\n', fp);
  };
  // The match line needs the row type: a set made for it is released below.
  Sequence *own = A->S ? nullptr : (get_aln_type(A), A->S);
  for (int start = 0; start < A->len_aln && A->nseq > 1; start += kLalignBlock) {
    const int end = std::min(A->len_aln, start + kLalignBlock);
    number_line(fp, A, 0, start, end, width, counter[0]);
    row_line(0, start, end);
    fprintf(fp, "%*s", width, "");
    for (int c = start; c < end; c++) fputc(match_char(analyse_aln_column(A, c)), fp);
    fputc('\n', fp);
    row_line(1, start, end);
    number_line(fp, A, 1, start, end, width, counter[1]);
    fputc('\n', fp);
  }
  fprintf(fp, "\n\n----------\n\n");
  vfclose(fp);
  if (own) {
    free_sequence(own, -1);
    A->S = nullptr;
  }
  return 1;
}

int output_lalign(const char *file, Alignment *A)
{
  if (!A || !A->next) {
    lalign_header_done = false;
    return 0;
  }
  if (!lalign_header_done) {
    output_lalign_header(file, A->next);
    lalign_header_done = true;
  }
  for (Alignment *B = A->next; B; B = B->next) output_lalign_aln(file, B);
  return 1;
}

int output_glalign(const char *file, Alignment *A, Alignment *S)
{
  if (!A || !A->next) return 0;
  Alignment *first = A->next;
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "Format: GLALIGN_01 [Generated with %s ]\n", PROGRAM);
  fprintf(fp, "#Each Line corresponds to a column\n");
  fprintf(fp, "#First column coresponds to first genome\n");
  fprintf(fp, "#Last Column gives the column reliability on a 0-9 scale\n");
  fprintf(fp, "#[-1] Indicates that the reliability was not evaluated\n");
  fprintf(fp, "Genome List\n");
  for (int i = 0; i < first->nseq; i++) fprintf(fp, "\tGenome %s\n", first->name[i]);
  fprintf(fp, "Alignment List\n");
  Alignment *score = S ? (S->next ? S->next : S) : nullptr;
  int number = 1;
  for (Alignment *B = first; B; B = B->next, number++) {
    fprintf(fp, "Alignment %d Len %d Score %d\n", number, B->len_aln, score ? score->score_aln : 0);
    std::vector<int> counter((size_t)B->nseq);
    for (int i = 0; i < B->nseq; i++) counter[(size_t)i] = residues_before(B, i);
    const bool spare = score && score->nseq < score->max_n_seq && score->seq_al[score->nseq];
    for (int c = 0; c < B->len_aln; c++) {
      fprintf(fp, "\t");
      for (int i = 0; i < B->nseq; i++) {
        if (is_gap(B->seq_al[i][c])) fprintf(fp, "---- ");
        else fprintf(fp, "%4d ", ++counter[(size_t)i]);
      }
      int r = -1;
      if (spare && c < score->len_aln) {
        r = (signed char)score->seq_al[score->nseq][c];
        if (r == 127) r = -1;
      }
      fprintf(fp, "[ %d ]\n", r);
    }
    if (score) score = score->next;
  }
  vfclose(fp);
  return 1;
}

int output_rnalign(const char *file, Alignment *A, Sequence *ST)
{
  if (!A || A->nseq == 0) return 0;
  const char *structure = ST && ST->nseq > 0 ? ST->seq[0] : "";
  const size_t slen = strlen(structure);
  std::string line;
  size_t next = 0;
  for (int c = 0; c < A->len_aln; c++) {
    if (is_gap(A->seq_al[0][c])) line += '.';
    else line += next < slen ? structure[next++] : '.';  // a short structure reads as unpaired
  }
  const std::string mss = std::string(file) + ".mss";
  FILE *fp = vfopen(mss.c_str(), "w");
  fprintf(fp, "ST\n");
  output_string_wrap(50, line.c_str(), fp);
  fprintf(fp, "\n\n");
  for (int i = 0; i < A->nseq - 1; i++) {
    fprintf(fp, "AS %s\n ", A->name[i]);
    output_string_wrap(50, A->seq_al[i], fp);
    fprintf(fp, "\n\n");
  }
  vfclose(fp);
  const std::string one = std::string(file) + ".one_rna";
  fp = vfopen(one.c_str(), "w");
  fprintf(fp, ">%s\n", A->name[A->nseq - 1]);
  output_string_wrap(50, A->seq_al[A->nseq - 1], fp);
  fprintf(fp, "\n");
  vfclose(fp);
  return 1;
}

FILE *output_Alignment_with_res_number(Alignment *A, FILE *fp)
{
  static int name_width = -1;
  const int block = 60;
  if (!fp) return nullptr;
  if (name_width < 0) name_width = longest_name(A) + 4;
  fprintf(fp, "%s ALIGNMENT\nCPU TIME:%d sec.\n", PROGRAM, (get_time() + A->cpu) / 1000);
  fprintf(fp, "\n");
  std::vector<int> counter((size_t)A->nseq);
  for (int i = 0; i < A->nseq; i++) counter[(size_t)i] = residues_before(A, i);
  for (int start = 0; start < A->len_aln; start += block) {
    const int end = std::min(A->len_aln, start + block);
    for (int i = 0; i < A->nseq; i++) {
      fprintf(fp, "%-*s %3d %4d ", name_width, A->name[i], A->order ? A->order[i][0] : i, counter[(size_t)i]);
      for (int c = start; c < end && A->seq_al[i][c]; c++) {
        const char r = A->seq_al[i][c];
        if (!is_gap(r)) counter[(size_t)i]++;
        fputc(toupper((unsigned char)r), fp);
      }
      fprintf(fp, " %4d\n", counter[(size_t)i]);
    }
    fprintf(fp, "\n");
  }
  fprintf(fp, "\n\n");
  return fp;
}

FILE *output_aln_with_res_number(Alignment *A, FILE *fp) { return output_Alignment_with_res_number(A, fp); }

FILE *output_Alignment_score(Alignment *A, FILE *fp)
{
  static int name_width = -1;
  if (!fp) return nullptr;
  if (name_width < 0) name_width = longest_name(A) + 4;
  const bool spare = A->nseq < A->max_n_seq && A->seq_al[A->nseq];
  if (spare) strcpy(A->name[A->nseq], "CONS");
  const int block = std::max(1, get_msa_line_length(0, A->len_aln));
  auto cell = [](char byte) {
    const int v = (signed char)byte;
    if (v == 127) return '-';
    if (v == 126) return '*';
    if (v >= 0 && v <= 9) return (char)('0' + v);
    if (v == 10) return '9';
    if (v > 10) return '#';
    return '.';
  };
  fprintf(fp, "%s ALIGNMENT\nCPU TIME:%d sec.\n", PROGRAM, (get_time() + A->cpu) / 1000);
  fprintf(fp, "SCORE=%d\n", A->score_aln);
  for (int i = 0; i < A->nseq; i++) fprintf(fp, "%s: %d\n", A->name[i], A->score_seq ? A->score_seq[i] : 0);
  fprintf(fp, "\n");
  for (int start = 0; start < A->len_aln; start += block) {
    const int end = std::min(A->len_aln, start + block);
    for (int i = 0; i < A->nseq; i++) {
      fprintf(fp, "%-*s ", name_width, A->name[i]);
      for (int c = start; c < end; c++) fputc(cell(A->seq_al[i][c]), fp);
      fprintf(fp, "\n");
    }
    fprintf(fp, "\n");
    if (spare) {
      fprintf(fp, "%-*s ", name_width, A->name[A->nseq]);
      for (int c = start; c < end; c++) fputc(cell(A->seq_al[A->nseq][c]), fp);
      fprintf(fp, "\n");
    }
    fprintf(fp, "\n\n\n");
  }
  fprintf(fp, "\n\n");
  return fp;
}

FILE *output_aln_score(Alignment *A, FILE *fp) { return output_Alignment_score(A, fp); }
