// Alignment writers.
#include "formats/aln_writers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alnutil/aln_residues.h"
#include "alnutil/column_counts.h"
#include "alphabet/seq_type.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "base/timing.h"

// Writes an alignment as text in several formats: Clustal, MSF, FASTA, XMFA, PIR, PHYLIP,
// Stockholm and a few layouts of its own. An output_ function typically opens the file, takes a
// snapshot of the settings with output_options and hands both to its write_ partner, which works
// on an open stream. The block formats share the width rules, the gap table and Row_blocks, while
// the FASTA forms share fasta_records. State that outlives a call sits in landscape_msa, mnl, the
// cached PHYLIP width and the replicate counter, so the order of calls can change the output. Some
// writers also change the rows of the alignment they are given.
int landscape_msa = 0;
// One-shot request: -1 makes the next output_phylip_aln write relaxed names, and that call sets it
// back to 0.
int mnl = 0;

namespace {

const char *kBuildDate = "07 Mar 2019 - 10:41";
const char *kCredit = "Tesmir Brolvane ";

int env_line_length()
{
  const char *v = getenv("ALN_LINE_LENGTH");
  // atoi turns text that is not a number into 0, which the width functions take as "no wrapping"
  // rather than as an error.
  return v ? atoi(v) : 50;
}

// Block width of the block writers; never below 1.
int block_width(Alignment *A, const Output_options &o)
{
  int w;
  // One more than the length gives a single block and keeps the width at 1 or more even for an
  // empty alignment, so loops that step by it always advance. With a width of 50, 120 columns fall
  // into blocks 0-50, 50-100 and 100-120, end excluded.
  if (o.landscape == -1) w = A->len_aln + 1;
  else if (o.landscape > 0) w = o.landscape;
  else w = o.line_length;
  if (w <= 0) w = A->len_aln + 1;
  return w;
}

// Width of the FASTA writers; 0 or less writes rows unwrapped.
int fasta_width(Alignment *A, const Output_options &o)
{
  // Wider than a full row, so no line reaches the wrap width and no wrap newline is added.
  if (o.landscape == -1) return A->len_aln + 1;
  if (o.landscape > 0) return o.landscape;
  return o.line_length;
}

const char *mode_name()
{
  const char *m = retrieve_mode();
  // The result goes to a "%s" in the headers, which must not be given a null pointer.
  return m ? m : "";
}

const char *spare_name(Alignment *A)
{
  // Text kept in the name slot just after the last row, read only when the array has room for that
  // slot; empty_rows prints it as the label of its closing line.
  return A->nseq < A->max_n_seq && A->name ? A->name[A->nseq] : "";
}

// Gives A a sequence set for the type tests when it has none and takes it
// away again at the end of the writer.
class Set_for_call {
 public:
  // Only notes whether S was there already. The object must be made before anything in the writer
  // that may fill A->S, or a temporary set would be taken for the caller's own and kept.
  explicit Set_for_call(Alignment *A) : A_(A), had_(A && A->S) {}
  ~Set_for_call()
  {
    // Frees S only if it appeared during the call; a set that the caller brought is left alone. S
    // is cleared so that A does not keep a pointer to freed memory.
    if (A_ && !had_ && A_->S) {
      free_sequence(A_->S, -1);
      A_->S = nullptr;
    }
  }
  // A copy would run the same clean-up on the same alignment a second time, so copying is ruled
  // out.
  Set_for_call(const Set_for_call &) = delete;
  Set_for_call &operator=(const Set_for_call &) = delete;

 private:
  Alignment *A_;
  bool had_;
};

// is_gap as a table, for the per-character loops.
struct Gap_table {
  bool gap[256];
  Gap_table()
  {
    for (int c = 0; c < 256; c++) gap[c] = is_gap((char)c);
  }
};
const Gap_table &gap_table()
{
  // Built on first use and then fixed: a later change in what is_gap answers would not be seen
  // here.
  static const Gap_table table;
  return table;
}
// The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
inline bool gap_at(char c) { return gap_table().gap[(unsigned char)c]; }

void put(FILE *fp, const std::string &s) { fwrite(s.data(), 1, s.size(), fp); }

void pad(std::string &line, const char *name, int width)
{
  size_t n = strlen(name);
  line += name;
  // Names at or beyond the width are neither cut nor padded, so callers derive the width from
  // longest_name to keep columns aligned. "abc" at width 6 gets three spaces.
  if ((int)n < width) line.append((size_t)(width - (int)n), ' ');
}

std::string conservation_block(Alignment *A, int start, int end)
{
  std::string s;
  for (int c = start; c < end; c++) s += analyse_aln_column(A, c);
  return s;
}

// Clustal block width: the first 'o' of the first row sets it under SEP_4_ZORVAK.
int clustal_width(Alignment *A, const Output_options &o)
{
  // With the first row "MKoAV" the 'o' is at k = 2, so the width is 3 and the blocks are "MKo" and
  // "AV". Only the first 'o' counts; later blocks repeat the same width wherever other separators
  // lie.
  if (o.separator && A->nseq > 0) {
    const char *r = A->seq_al[0];
    for (int k = 0; k < A->len_aln && r[k]; k++)
      if (r[k] == 'o' || r[k] == 'O') {
        if (k + 1 < A->len_aln) return k + 1;
        // An 'o' in the last column would split nothing, so the usual block width applies.
        break;
      }
  }
  return block_width(A, o);
}

void empty_rows(FILE *fp, Alignment *A, int width)
{
  for (int i = 0; i < A->nseq; i++) fprintf(fp, "%-*s -\n", width, A->name[i]);
  fprintf(fp, "%-*s -\n", width, spare_name(A));
}

}  // namespace

// Snapshot of the global and environment settings, so that a write_ function depends on what it is
// passed. The two PHYLIP fields stay 0 here and are filled in by phylip_output_options.
Output_options output_options(void)
{
  Output_options o;
  o.landscape = landscape_msa;
  o.line_length = env_line_length();
  // Being set is enough: the value is not looked at, so even an empty variable switches the
  // separator rule on.
  o.separator = getenv("SEP_4_ZORVAK") ? 1 : 0;
  o.relaxed_names = 0;
  o.phylip_width = 0;
  return o;
}

Output_file::Output_file(const char *file, const char *mode) : fp(vfopen(file, mode))
{
  // The standard streams outlive this object, so they must not be given a buffer that dies with
  // it.
  if (!fp || fp == stdout || fp == stderr) return;
  buffer_.resize(1 << 18);
  // setvbuf has to come before any other operation on the stream, hence in the constructor.
  setvbuf(fp, buffer_.data(), _IOFBF, buffer_.size());
}

// The stream is closed in the destructor body, before the member buffer_ is destroyed; the last
// flush still needs that memory.
Output_file::~Output_file() { close(); }

void Output_file::close()
{
  if (fp) vfclose(fp);
  // Makes a second close, such as the destructor after an explicit call, do nothing.
  fp = nullptr;
}

int longest_name(Alignment *A)
{
  int m = 0;
  for (int i = 0; A && i < A->nseq; i++) m = std::max(m, (int)strlen(A->name[i]));
  return m;
}

int clustal_name_width(Alignment *A)
{
  int m = longest_name(A);
  // Leaves at least two spaces after the longest name and never goes below 16: longest 5 gives 16,
  // 14 gives 16, 15 gives 17.
  return m <= 14 ? 16 : m + 2;
}

// Case 1 gives upper case, 0 lower case, and other values leave the residue as stored. Gaps are
// tested first so that a letter used as a gap symbol keeps its form.
char residue_by_case(char c, int residue_case)
{
  if (gap_at(c)) return c;
  if (residue_case == 1) return (char)toupper((unsigned char)c);
  if (residue_case == 0) return (char)tolower((unsigned char)c);
  return c;
}

// Writes two letters and a terminator, so code needs room for 3 bytes. The type string from
// get_string_type belongs to this function and is released here.
char *pir_row_code(const char *row, char *code)
{
  char *type = get_string_type(row);
  if (strcmp(type, "DNA") == 0 || strcmp(type, "RNA") == 0) strcpy(code, "DL");
  else if (strcmp(type, "PROTEIN") == 0) strcpy(code, "P1");
  vfree(type);
  return code;
}

int set_landscape_msa(int n)
{
  // 0 in landscape_msa means "not set", so a request for 0 is stored as -1, the mark for one
  // unbroken line.
  landscape_msa = n == 0 ? -1 : n;
  return landscape_msa;
}

// The order of precedence is the landscape setting, then the caller's width if it is not 0, then
// the environment or its default of 50.
int get_msa_line_length(int width, int len_aln)
{
  if (landscape_msa == -1) return len_aln;
  if (landscape_msa > 0) return landscape_msa;
  if (width) return width;
  return env_line_length();
}

namespace {

// Output byte of every stored byte: gaps as gap (or as stored when gap is
// 0), residues by the case rule.
struct Residue_map {
  char out[256];
  bool residue[256];
  Residue_map(int residue_case, char gap)
  {
    for (int c = 0; c < 256; c++) {
      // Judged on the stored byte, not on the output byte, so the residue count does not depend on
      // which gap symbol is written.
      residue[c] = !gap_at((char)c);
      out[c] = residue[c] || !gap ? residue_by_case((char)c, residue_case) : gap;
    }
  }
  // Appends the n bytes of r mapped; returns the number of residues among them.
  int append(std::string &line, const char *r, int n) const
  {
    size_t at = line.size();
    // Grows the line once and fills it by index instead of appending byte by byte. r must have n
    // readable bytes, as no terminator is looked for.
    line.resize(at + (size_t)n);
    char *o = &line[at];
    int res = 0;
    for (int k = 0; k < n; k++) {
      unsigned char c = (unsigned char)r[k];
      o[k] = out[c];
      res += residue[c];
    }
    return res;
  }
};

// Interleaved blocks: the rows of one block with padded names, residues in
// the alignment's case, gaps written as gap and, when asked for, the
// running residue numbers (count holds them between blocks).
class Row_blocks {
 public:
  Row_blocks(Alignment *A, char gap) : A_(A), map_(A->residue_case, gap), count_((size_t)A->nseq)
  {
    // The running number starts from the offset in order[i][1], if there is one: offset 10 and a
    // first block with 40 residues print 50.
    for (int i = 0; i < A->nseq; i++) count_[(size_t)i] = A->order ? A->order[i][1] : 0;
  }
  // Blocks must be written once each and from left to right, because count_ adds up the residues
  // of the calls made so far.
  void write(FILE *fp, int start, int end, int name_width)
  {
    for (int i = 0; i < A_->nseq; i++) {
      // A hint to the processor for the row eight places ahead; it has no effect on the text
      // written.
      if (i + 8 < A_->nseq && A_->seq_al[i + 8]) __builtin_prefetch(A_->seq_al[i + 8] + start);  // rows lie apart
      line_.clear();
      pad(line_, A_->name[i], name_width);
      count_[(size_t)i] += map_.append(line_, A_->seq_al[i] + start, end - start);
      if (A_->output_res_num) line_ += " " + std::to_string(count_[(size_t)i]);
      line_ += '\n';
      put(fp, line_);
    }
  }

 private:
  Alignment *A_;
  Residue_map map_;
  std::vector<int> count_;
  std::string line_;
};

}  // namespace

int output_clustal_aln(const char *file, Alignment *A) { return output_generic_clustal_aln(file, A, "zv_clustal"); }
int output_strict_clustal_aln(const char *file, Alignment *A) { return output_generic_clustal_aln(file, A, "strict_clustal"); }

int output_generic_clustal_aln(const char *file, Alignment *A, const char *flavour)
{
  Output_file out(file, "w");
  write_generic_clustal_aln(out.fp, A, flavour, output_options());
  return 1;
}

void write_generic_clustal_aln(FILE *fp, Alignment *A, const char *flavour, const Output_options &o)
{
  Set_for_call keep(A);
  int width = clustal_name_width(A);
  if (vstrcmp(flavour, "strict_clustal") == 0) {
    fprintf(fp, "CLUSTAL W (1.83) multiple sequence alignment");
  } else {
    fprintf(fp, "CLUSTAL FORMAT for %s %s [%s] [MODE: %s ], CPU=%.2f sec, SCORE=%d, Nseq=%d, Len=%d ", PROGRAM,
            VERSION, ZV_WEB_ADDRESS, mode_name(), (float)(get_time() + A->cpu) / 1000, A->score_aln, A->nseq,
            A->len_aln);
    if (A->n_tied_paths > 0)
      fprintf(fp, " Ties: %.1f bits (%d alternative)\n", log2((double)A->n_tied_paths), A->n_tied_paths - 1);
  }
  fprintf(fp, "\n\n");
  if (A->len_aln == 0) {
    empty_rows(fp, A, width);
    fprintf(fp, "\n\n");
    return;
  }
  int W = clustal_width(A, o);
  // Made once, outside the loop, so that the residue numbers carry on from block to block.
  Row_blocks rows(A, '-');
  std::string line;
  for (int start = 0; start < A->len_aln; start += W) {
    int end = std::min(A->len_aln, start + W);
    rows.write(fp, start, end, width);
    line.clear();
    // Padding an empty name to the same width puts the conservation marks under their columns.
    pad(line, "", width);
    line += conservation_block(A, start, end);
    line += "\n\n";
    put(fp, line);
  }
  fprintf(fp, "\n\n");
}

FILE *output_aln(Alignment *A, FILE *fp) { return write_aln(A, fp, output_options()); }

FILE *write_aln(Alignment *A, FILE *fp, const Output_options &o)
{
  fprintf(fp, "%s, %s (%s) [%s] [MODE: %s]\n%s\nCPU   %d sec\nSCORE %d\nNSEQ  %d\nLEN   %d\n", PROGRAM, VERSION,
          kBuildDate, ZV_WEB_ADDRESS, mode_name(), kCredit, (get_time() + A->cpu) / 1000, A->score_aln, A->nseq,
          A->len_aln);
  return write_Alignment_without_header(A, fp, o);
}

FILE *output_Alignment(Alignment *A, FILE *fp) { return output_aln(A, fp); }

FILE *output_Alignment_without_header(Alignment *A, FILE *fp)
{
  return write_Alignment_without_header(A, fp, output_options());
}

FILE *write_Alignment_without_header(Alignment *A, FILE *fp, const Output_options &o)
{
  if (!fp) return nullptr;
  Set_for_call keep(A);
  int width = clustal_name_width(A);
  int W = block_width(A, o);
  fprintf(fp, "\n");
  std::vector<int> count((size_t)A->nseq);
  // The offset from order is applied only when output_res_num is 2; with other non-zero values
  // numbering starts at 1.
  for (int i = 0; i < A->nseq; i++) count[(size_t)i] = A->output_res_num == 2 && A->order ? A->order[i][1] : 0;
  char number[32];
  std::string line;
  for (int start = 0; start < A->len_aln; start += W) {
    int end = std::min(A->len_aln, start + W);
    for (int i = 0; i < A->nseq; i++) {
      line.clear();
      pad(line, A->name[i], width);
      if (A->output_res_num) {
        // The left number is that of the next residue, the right one that of the last residue so
        // far. After 40 residues, a block of gaps alone shows 41 on the left and 40 on the right.
        snprintf(number, sizeof number, " %4d ", count[(size_t)i] + 1);
        line += number;
      }
      const char *r = A->seq_al[i];
      for (int c = start; c < end; c++) {
        line += residue_by_case(r[c], A->residue_case);
        if (!gap_at(r[c])) count[(size_t)i]++;
      }
      if (A->output_res_num) {
        snprintf(number, sizeof number, " %4d", count[(size_t)i]);
        line += number;
      }
      line += '\n';
      put(fp, line);
    }
    line.clear();
    pad(line, "", width);
    if (A->output_res_num) {
      // The conservation line is numbered by column, not by residue: at width 50 the second full
      // block shows 51 and 100.
      snprintf(number, sizeof number, " %4d ", start + 1);
      line += number;
    }
    line += conservation_block(A, start, end);
    if (A->output_res_num) {
      snprintf(number, sizeof number, " %4d", end);
      line += number;
    }
    line += "\n\n";
    put(fp, line);
  }
  fprintf(fp, "\n\n");
  return fp;
}

void print_aln(Alignment *A)
{
  for (Alignment *B = A; B; B = B->next) output_Alignment_without_header(B, stderr);
}

void print_sub_aln(Alignment *A, int *ns, int **ls)
{
  if (!A || !ns || !ls) return;
  // Works on a copy, and the rows are read from A rather than B, since B's rows are overwritten as
  // the loop goes. The two groups together must not hold more rows than the copy has room for.
  Alignment *B = copy_aln(A, nullptr);
  int n = 0;
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++, n++) {
      int r = ls[g][k];
      strcpy(B->name[n], A->name[r]);
      strcpy(B->seq_al[n], A->seq_al[r]);
    }
  B->nseq = n;
  if (n < B->max_n_seq) B->name[n][0] = '\0';
  // The length comes from the first chosen row; the printing loop then reads that many columns
  // from each row, so the rows must be equally long.
  B->len_aln = n > 0 ? (int)strlen(B->seq_al[0]) : 0;
  print_aln(B);
  free_aln(B);
}

void check_fennic_score(Alignment *score)
{
  if (!score || !score->score_seq)
    printf_exit(1, stderr, "\nERROR: fennic_aln needs a score alignment with sequence scores [FATAL:%s]\n", PROGRAM);
}

int output_fennic_aln(const char *file, Alignment *A, Alignment *score)
{
  // Comes before the output is opened, so a missing score stops the run before the file is
  // touched. write_fennic_aln does not repeat the check.
  check_fennic_score(score);
  Output_file out(file, "w");
  write_fennic_aln(out.fp, A, score, output_options());
  return 1;
}

void write_fennic_aln(FILE *fp, Alignment *A, Alignment *score, const Output_options &o)
{
  // The rows are reordered in a copy: row 0 keeps its place and the others follow by falling
  // score. A keeps its own order.
  Alignment *B = copy_aln(A, nullptr);
  if (A->nseq > 1) {
    int **order = declare_int(A->nseq - 1, 2);
    for (int i = 1; i < A->nseq; i++) {
      order[i - 1][0] = i;
      // Rows beyond the end of the score alignment count as 0.
      order[i - 1][1] = i < score->nseq ? score->score_seq[i] : 0;
    }
    // Sorts the pairs on field 1, the score; the last argument is an inclusive index, hence nseq -
    // 2 for nseq - 1 entries.
    sort_int_inv(order, 2, 1, 0, A->nseq - 2);
    for (int k = 0; k < A->nseq - 1; k++) {
      int r = order[k][0];
      strcpy(B->name[k + 1], A->name[r]);
      strcpy(B->seq_al[k + 1], A->seq_al[r]);
      set_text_row(B->seq_comment, k + 1, A->seq_comment[r]);
      B->order[k + 1][0] = A->order[r][0];
      B->order[k + 1][1] = A->order[r][1];
    }
    free_int(order, -1);
  }
  fprintf(fp, "FENNIC,(%s,%s, T. Brolvane)\nSCORE %d\nNSEQ  %d\nLEN   %d\n", VERSION, kBuildDate, A->score_aln,
          A->nseq, A->len_aln);
  int w = longest_name(B);
  for (int i = 0; i < B->nseq; i++) {
    // B has a new row order while score follows that of A, so the name is used to find the row's
    // index in A again.
    int r = name_is_in_list(B->name[i], A->name, A->nseq, 100);
    fprintf(fp, "%-*s: %3d\n", w, B->name[i], r >= 0 && r < score->nseq ? score->score_seq[r] : 0);
  }
  fprintf(fp, "\n");
  write_Alignment_without_header(B, fp, o);
  free_aln(B);
}

namespace {

// Sum of upper-cased characters times a weight that runs from 1 to 57 and starts again, modulo
// 10000. Gaps count as '.', so the symbol used for a gap does not affect the result. "A-" gives 65
// * 1 + 46 * 2 = 157.
int row_check_sum(const char *row, int len)
{
  long sum = 0;
  for (int i = 0; i < len; i++) {
    char c = row[i];
    c = gap_at(c) ? '.' : (char)toupper((unsigned char)c);
    sum += (long)c * (i % 57 + 1);
  }
  return (int)(sum % 10000);
}

}  // namespace

int SeqGCGCheckSum(const char *seq, int len) { return row_check_sum(seq, len); }

int output_msf_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  write_msf_aln(out.fp, A, output_options());
  return 1;
}

void write_msf_aln(FILE *fp, Alignment *A, const Output_options &o)
{
  Set_for_call keep(A);
  int width = longest_name(A) + 5;
  // Changes the caller's rows in place: after this writer A stays in upper case.
  for (int i = 0; i < A->nseq; i++)
    for (char *p = A->seq_al[i]; *p; p++)
      if (!gap_at(*p)) *p = (char)toupper((unsigned char)*p);
  std::vector<long> sums((size_t)A->nseq);
  long total = 0;
  for (int i = 0; i < A->nseq; i++) {
    sums[(size_t)i] = row_check_sum(A->seq_al[i], A->len_aln);
    total += sums[(size_t)i];
  }
  // The total is reduced as the row sums are: 9000 and 4500 give 3500.
  total %= 10000;
  fprintf(fp, "PileUp\n\n");
  // Has to run before A->S->type is read. If A had no set, one that appears during the call is
  // removed again by keep.
  get_aln_type(A);
  const char *type = A->S && A->S->type ? A->S->type : "";
  fprintf(fp, "\n\n   MSF:%5d  Type: ", A->len_aln);
  // Two classes only: whatever is not DNA or RNA, an unknown type included, is written as 'P'.
  fprintf(fp, "%c", strcmp(type, "DNA") == 0 || strcmp(type, "RNA") == 0 ? 'N' : 'P');
  fprintf(fp, "    Check:%6ld   .. \n\n", total);
  Weights *W = A->S ? A->S->weights : nullptr;
  for (int i = 0; i < A->nseq; i++) {
    float w = 1.0;
    // The weight stays 1.0 without weights, or for a row past the end of the weight list.
    if (W && W->seq_weight && i < W->nseq) w = W->seq_weight[i];
    fprintf(fp, " Name: %s oo  Len:%5d  Check:%6ld  Weight:  %.3f\n", A->name[i], A->len_aln, sums[(size_t)i], w);
  }
  fprintf(fp, "\n//\n\n");
  int Wd = block_width(A, o);
  std::string line;
  for (int start = 0; start < A->len_aln; start += Wd) {
    int end = std::min(A->len_aln, start + Wd);
    fprintf(fp, "\n\n");
    for (int i = 0; i < A->nseq; i++) {
      line.clear();
      pad(line, A->name[i], width);
      line += ' ';
      int in_group = 0;
      for (int c = start; c < end; c++) {
        // The space is put in when the eleventh character arrives, so a partial group has none
        // after it; the test after the loop adds one behind a full last group. A line of 50 ends
        // in a space, one of 45 does not.
        if (in_group == 10) {
          line += ' ';
          in_group = 0;
        }
        char ch = A->seq_al[i][c];
        line += gap_at(ch) ? '.' : (char)toupper((unsigned char)ch);
        in_group++;
      }
      if (in_group == 10) line += ' ';
      line += '\n';
      put(fp, line);
    }
  }
  fprintf(fp, "\n");
}

int old_output_msf_aln(const char *file, Alignment *A)
{
  int W = block_width(A, output_options());
  int width = longest_name(A);
  std::vector<int> rows;
  // The rows are chosen once over the whole length, so the name list and the blocks agree. Row 0
  // stays even if it is all gaps; others need at least one residue.
  for (int i = 0; i < A->nseq; i++)
    if (i == 0 || count_n_res_in_array(A->seq_al[i], A->len_aln) > 0) rows.push_back(i);
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "MSF: %d Type P Check: 5083 ..\n", A->len_aln);
  for (int r : rows) fprintf(fp, "Name: %s\n", A->name[r]);
  fprintf(fp, "//\n");
  std::string line;
  for (int start = 0; start < A->len_aln; start += W) {
    int end = std::min(A->len_aln, start + W);
    for (int r : rows) {
      line.clear();
      pad(line, A->name[r], width);
      line += ' ';
      for (int c = start; c < end; c++) {
        char ch = A->seq_al[r][c];
        line += ch == '-' ? '.' : (char)toupper((unsigned char)ch);
      }
      line += '\n';
      put(fp, line);
    }
    fprintf(fp, "\n");
  }
  fprintf(fp, "\n\n");
  vfclose(fp);
  return 1;
}

void append_fasta_row_lines(std::string &out, int n, const char *row, size_t len)
{
  // The step is made longer than the row, and at least 2 for an empty one, so the loop ends after
  // one pass at most.
  if (n <= 0) n = (int)std::max<size_t>(len, 1) + 1;  // one line, no newline
  for (size_t i = 0; i < len; i += (size_t)n) {
    const size_t k = std::min(len - i, (size_t)n);
    // A '>' at the start of a line would read as a new record, so a space goes before it; such a
    // line is one character longer than n.
    if (row[i] == '>') out += ' ';
    out.append(row + i, k);
    // A newline follows full lines only. "ABCDEF" gives "ABC", "DEF" and a final newline at n = 3,
    // but "ABCD" and "EF" without one at n = 4.
    if (k == (size_t)n) out += '\n';
  }
}

std::string fasta_row_lines(int n, const char *row)
{
  std::string out;
  if (row) append_fasta_row_lines(out, n, row, strlen(row));
  return out;
}

FILE *output_fasta_row(int n, const char *row, FILE *stream)
{
  if (stream) put(stream, fasta_row_lines(n, row));
  return stream;
}

namespace {

// The records of A: the rows by the case rule in lines of W (one line when W
// is not positive), as fasta_row_lines lays them out.
void fasta_records(FILE *fp, Alignment *A, const Output_options &o)
{
  int W = fasta_width(A, o);
  const Residue_map map(A->residue_case, 0);
  std::string line;
  for (int i = 0; i < A->nseq; i++) {
    line = ">";
    line += A->name[i];
    if (A->seq_comment && A->seq_comment[i][0] && !isblanc(A->seq_comment[i])) {
      line += ' ';
      line += A->seq_comment[i];
    }
    line += '\n';
    const char *r = A->seq_al[i];
    // The row ends at len_aln or at its terminator, whichever comes first, so a short row is not
    // read past its end.
    int n = 0;
    while (n < A->len_aln && r[n]) n++;
    int step = W > 0 ? W : std::max(n, 1);
    for (int c = 0; c < n; c += step) {
      int m = std::min(step, n - c);
      if (r[c] == '>') line += ' ';  // a line never begins with '>'
      map.append(line, r + c, m);
      // The wrap newline and the one that closes the record are separate: a row of 100 at W = 50
      // is followed by an empty line, a row of 90 is not.
      if (W > 0 && m == W) line += '\n';
    }
    line += '\n';
    put(fp, line);
  }
}

// One counter for the whole process, not one for each file. A first write sets it to 1, so the
// next append is headed "#Replicate 1" and leaves it at 2.
int mfasta_replicate = 0;

}  // namespace

int output_fasta_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  write_fasta_aln(out.fp, A, output_options());
  return 1;
}

void write_fasta_aln(FILE *fp, Alignment *A, const Output_options &o) { fasta_records(fp, A, o); }

int output_mfasta_aln(const char *file, Alignment *A)
{
  // Appending needs a real, existing file; a null, empty or special name, or a new file, goes to
  // the first-write path, which adds no replicate line.
  if (!(file && file[0] && !filename_is_special(file) && check_file_exists(file)))
    return output_first_mfasta_aln(file, A);
  FILE *fp = vfopen(file, "a");
  fprintf(fp, "#Replicate %d\n", mfasta_replicate++);
  fasta_records(fp, A, output_options());
  vfclose(fp);
  return 1;
}

int output_first_mfasta_aln(const char *file, Alignment *A)
{
  FILE *fp = vfopen(file, "w");
  mfasta_replicate = 1;
  fasta_records(fp, A, output_options());
  vfclose(fp);
  return 1;
}

int output_xmfa_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  write_xmfa_aln(out.fp, A, output_options());
  return 1;
}

void write_xmfa_aln(FILE *fp, Alignment *A, const Output_options &o)
{
  // Without coordinates the records are written as plain FASTA after a warning, so the call still
  // gives output.
  if (!A->S || !A->S->genomic_info) {
    fprintf(stderr, "WARNING: Genomic information not available. Producing fasta file instead!\n");
    fasta_records(fp, A, o);
    return;
  }
  int W = fasta_width(A, o);
  for (int i = 0; i < A->nseq; i++) {
    // The coordinates are indexed by the sequence set, whose order can differ from that of the
    // rows, so each row is looked up by name.
    int s = name_is_in_list(A->name[i], A->S->name, A->S->nseq, 100);
    if (s < 0) printf_exit(1, stderr, "\nERROR: %s has no genomic coordinates [FATAL:%s]\n", A->name[i], PROGRAM);
    Genomic_info *g = &A->S->genomic_info[s];
    // Stored positions count from 0 and the printed ones from 1: start 0 and end 99 appear as
    // 1-100.
    fprintf(fp, ">%i:%i-%i %c %s %s", i + 1, g->start + 1, g->end + 1, g->strand, g->seg_name ? g->seg_name : "",
            A->name[i]);
    if (A->seq_comment[i][0] && !isblanc(A->seq_comment[i])) fprintf(fp, " %s", A->seq_comment[i]);
    fprintf(fp, "\n");
    const char *r = A->seq_al[i];
    for (int c = 0; r[c]; c++) {
      fputc(r[c], fp);
      if (W > 0 && (c + 1) % W == 0) fputc('\n', fp);
    }
    fprintf(fp, "\n");
  }
  // In XMFA a line with "=" closes the block of aligned segments.
  fprintf(fp, "=\n");
}

int output_pir_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  write_pir_aln(out.fp, A);
  return 1;
}

void write_pir_aln(FILE *fp, Alignment *A)
{
  char code[3] = "";
  for (int i = 0; i < A->nseq; i++) {
    pir_row_code(A->seq_al[i], code);
    fprintf(fp, ">%s;%s\n%s\n", code, A->name[i], A->seq_comment[i]);
    // The width is fixed at 50 here; the line length and landscape settings have no effect on PIR
    // output.
    output_fasta_row(50, A->seq_al[i], fp);
    fprintf(fp, "\n*\n");
  }
}

namespace {
// Width kept between calls: 0 means not worked out yet, -1 means one line for each row.
int phylip_width = 0;
}

Output_options phylip_output_options(int relaxed)
{
  // Worked out on the first call only. Later changes to landscape_msa or ALN_LINE_LENGTH reach the
  // other writers but not PHYLIP.
  if (!phylip_width) {
    // 60 columns when "ALN_LINE_LENGTH" is unset, for PHYLIP alone: the
    // setting stays as it is for the other writers
    Output_options o = output_options();
    if (!getenv("ALN_LINE_LENGTH")) o.line_length = 60;
    phylip_width = o.landscape == -1 ? -1 : (o.landscape > 0 ? o.landscape : o.line_length);
    // 0 is taken as "not worked out yet", so a width of 0 is stored as -1; write_phylip_aln treats
    // both as unwrapped.
    if (phylip_width == 0) phylip_width = -1;
  }
  Output_options o = output_options();
  o.phylip_width = phylip_width;
  o.relaxed_names = relaxed;
  return o;
}

// Looks for the file before it is opened, since opening for writing would create it. An existing
// ordinary file is extended, so repeated PHYLIP calls collect their alignments in one file.
const char *append_mode(const char *file)
{
  return file && file[0] && !filename_is_special(file) && check_file_exists(file) ? "a" : "w";
}

int output_phylip_aln(const char *file, Alignment *A)
{
  // Reads mnl before it is reset below, so the relaxed request holds for this one call.
  const Output_options o = phylip_output_options(mnl == -1);
  {
    Output_file out(file, append_mode(file));
    write_phylip_aln(out.fp, A, o);
  }
  mnl = 0;
  return 1;
}

namespace {

// Strict PHYLIP names are cut to 10 characters: two rows whose names become
// one are reported on standard error (readers take the file as one name
// given twice).
void warn_cut_names(Alignment *A, int width)
{
  std::map<std::string, int> last;  // cut name -> the last row that had it
  for (int i = 0; i < A->nseq; i++) {
    const std::string cut = std::string(A->name[i]).substr(0, (size_t)width);
    auto it = last.find(cut);
    // Rows with equal full names are passed over, since the cut did not cause that clash.
    // "sequence_01a" and "sequence_01b" both become "sequence_0" and are reported. Each row is
    // compared with the latest earlier row of the same cut name.
    if (it != last.end() && strcmp(A->name[it->second], A->name[i]) != 0)
      add_warning(stderr, "PHYLIP names are cut to %d characters: the rows %s and %s both become %s", width,
                  A->name[it->second], A->name[i], cut.c_str());
    last[cut] = i;
  }
}

}  // namespace

void write_phylip_aln(FILE *fp, Alignment *A, const Output_options &o)
{
  int W = o.phylip_width > 0 ? o.phylip_width : A->len_aln + 1;
  // Relaxed names get the width of the longest one, so none is cut to fit the column; strict names
  // fill exactly 10 columns.
  int width = o.relaxed_names ? longest_name(A) : 10;
  if (!o.relaxed_names) warn_cut_names(A, width);
  fprintf(fp, "%5d  %d\n", A->nseq, A->len_aln);
  std::string line;
  char field[512];
  for (int start = 0; start < A->len_aln; start += W) {
    int end = std::min(A->len_aln, start + W);
    for (int i = 0; i < A->nseq; i++) {
      line.clear();
      // Names appear in the first block only. Later blocks carry blanks of the same width, so
      // readers must match rows by their order.
      if (start == 0) snprintf(field, sizeof field, "%-*.*s ", width, width, A->name[i]);
      else snprintf(field, sizeof field, "%-*s ", width, "");
      line += field;
      for (int c = start; c < end; c++) {
        // Splits the residues into groups of ten, counted from the start of the block. The test on
        // c > start avoids a leading space, and no space follows the last group.
        if (c > start && (c - start) % 10 == 0) line += ' ';
        char ch = A->seq_al[i][c];
        line += gap_at(ch) ? '-' : ch;
      }
      line += '\n';
      put(fp, line);
    }
    fprintf(fp, "\n");
  }
  fprintf(fp, "\n\n");
}

int output_rphylip_aln(const char *file, Alignment *A)
{
  mnl = -1;
  return output_phylip_aln(file, A);
}

int output_stockholm_aln(const char *file, Alignment *A, Alignment *unused)
{
  (void)unused;
  Output_file out(file, "w");
  write_stockholm_aln(out.fp, A);
  return 1;
}

void write_stockholm_aln(FILE *fp, Alignment *A)
{
  for (int i = 0; i < A->nseq; i++)
    for (char *p = A->seq_al[i]; *p; p++)
      if (*p == 'z') *p = '.';
  fprintf(fp, "# STOCKHOLM 1.0\n\n");
  // Block width and gap symbol are fixed for this format, whatever the line length settings say.
  output_generic_interleaved_aln(fp, A, 50, '.', nullptr);
  fprintf(fp, "//\n");
}

// Blocks of rows without a conservation line. A width of 0 or less means a single block, and an
// alignment without columns gets the placeholder rows.
FILE *output_generic_interleaved_aln(FILE *fp, Alignment *A, int width, char gap, const char *unused)
{
  (void)unused;
  int name_width = clustal_name_width(A);
  if (A->len_aln == 0) {
    empty_rows(fp, A, name_width);
    return fp;
  }
  if (width <= 0) width = A->len_aln + 1;
  Row_blocks rows(A, gap);
  for (int start = 0; start < A->len_aln; start += width) {
    rows.write(fp, start, std::min(A->len_aln, start + width), name_width);
    put(fp, "\n");
  }
  return fp;
}

namespace {

void kelda_body(FILE *fp, Alignment *A, bool compact, const Output_options &o)
{
  int W = block_width(A, o);
  int width = longest_name(A);
  std::string line;
  for (int start = 0; start < A->len_aln; start += W) {
    int end = std::min(A->len_aln, start + W);
    for (int i = 0; i < A->nseq; i++) {
      // The compact form leaves out a row in those blocks where it has no residue, so the number
      // of rows can differ between blocks and rows must be matched by name.
      if (compact && count_n_res_in_array(A->seq_al[i] + start, end - start) == 0) continue;
      line.clear();
      pad(line, A->name[i], width);
      line += ' ';
      for (int c = start; c < end; c++) {
        char ch = A->seq_al[i][c];
        // Compact output writes every gap symbol as '-', while the full form copies the stored
        // characters.
        line += compact && gap_at(ch) ? '-' : ch;
      }
      line += '\n';
      put(fp, line);
    }
    put(fp, "\n");
  }
  put(fp, "\n\n");
}

// The compact layout's header line has no newline of its own.
void write_kelda(FILE *fp, Alignment *A, const char *file, bool compact, const Output_options &o)
{
  fprintf(fp, "\nKELDA FORMAT\nalignement  %s nseq=%d len=%d%s", file ? file : "", A->nseq, A->len_aln,
          compact ? "" : "\n");
  fprintf(fp, "\n\n");
  kelda_body(fp, A, compact, o);
}

}  // namespace

int output_kelda_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  // The file name is passed along with the stream because the header line prints it.
  write_kelda(out.fp, A, file, false, output_options());
  return 1;
}

void write_kelda_aln(FILE *fp, Alignment *A, const char *file, const Output_options &o)
{
  write_kelda(fp, A, file, false, o);
}

int output_compact_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  write_kelda(out.fp, A, file, true, output_options());
  return 1;
}

int output_conc_aln(const char *file, Alignment *A)
{
  Output_file out(file, "w");
  write_conc_aln(out.fp, A);
  return 1;
}

void write_conc_aln(FILE *fp, Alignment *A)
{
  fprintf(fp, "# CONC_MSF_FORMAT_01\n");
  // Follows the next links and writes a separator before each alignment, the first included. Rows
  // are written as stored, on one line each.
  for (Alignment *B = A; B; B = B->next) {
    fprintf(fp, "#### ZV REC SEPARATOR ###\n");
    for (int i = 0; i < B->nseq; i++) fprintf(fp, ">%s\n%s\n", B->name[i], B->seq_al[i]);
  }
}
