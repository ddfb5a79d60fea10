// Sequence writers.
#include "formats/seq_writers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/templates.h"
#include "formats/aln_writers.h"
#include "formats/pdb_struc.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

// A null name gives null at once, and an empty or special name goes through plain vfopen. Ordinary
// paths take vfopen_or_null, so for them a caller must test the result, as output_fasta_simple
// does.
FILE *open_output_or_null(const char *file)
{
  if (!file) return nullptr;
  if (!file[0] || filename_is_special(file)) return vfopen(file, "w");
  return vfopen_or_null(file, "w");
}

// The result is never empty: a null or empty name gives "_". Different names can end up equal
// ("a/b" and "a_b" both give "a_b"), so a list of files built from these parts needs
// refuse_row_files before anything is written.
std::string safe_name_part(const char *name)
{
  std::string s = name ? name : "";
  // The cast matters because iscntrl is undefined for negative values, which a plain char above
  // 127 can be.
  for (char &c : s)
    if (c == '/' || iscntrl((unsigned char)c)) c = '_';
  if (!s.empty() && s[0] == '.') s[0] = '_';
  if (s.empty()) s = "_";
  return s;
}

namespace {

// FASTA records of the rows without their gaps; the rows are not changed.
void fasta_seq_records(FILE *fp, const Alignment *A, int comment_mode)
{
  // Records collect in one buffer that is written out once it holds 262144 bytes. The size is
  // tested after a whole record, so the buffer can pass that mark by one record; the extra 4096
  // bytes reserved let short records do so without a reallocation.
  constexpr size_t flush_at = 1 << 18;
  std::string out, row;
  out.reserve(flush_at + 4096);
  for (int i = 0; i < A->nseq; i++) {
    out += '>';
    out += A->name[i];
    // Mode 26 is the one value that adds comments. An empty or blank comment is skipped together
    // with its space, so the header then ends right after the name.
    if (comment_mode == 26 && A->seq_comment[i][0] && !isblanc(A->seq_comment[i])) {
      out += ' ';
      out += A->seq_comment[i];
    }
    out += '\n';
    const char *res = A->seq_al[i];
    // The scan stops at the first gap, so a row without gaps is appended straight from the
    // alignment with no copy. For "AC-G" it stops at len 2, row starts as "AC", the loop adds G,
    // and res and len then describe "ACG".
    size_t len = 0;
    while (res[len] && !is_gap(res[len])) len++;
    if (res[len]) {  // gapped: residues only
      row.assign(res, len);
      for (const char *p = res + len; *p; p++)
        if (!is_gap(*p)) row += *p;
      // res now points into row's own buffer and stays valid until the next gapped row is
      // assigned, which is after this record has been appended.
      res = row.c_str();
      len = row.size();
    }
    append_fasta_row_lines(out, 50, res, len);
    out += '\n';
    if (out.size() >= flush_at) {
      fwrite(out.data(), 1, out.size(), fp);
      out.clear();
    }
  }
  // Writes what has gathered since the last flush; for an alignment without rows this is nothing
  // and the file stays empty.
  fwrite(out.data(), 1, out.size(), fp);
}

// Opens file, writes A with write and closes it.
int write_seq_file(const char *file, Alignment *A, void (*write)(FILE *, Alignment *))
{
  FILE *fp = vfopen(file, "w");
  write(fp, A);
  vfclose(fp);
  return 1;
}

}  // namespace

int main_output_fasta_seq(const char *file, Alignment *A, int comment_mode)
{
  // fasta_seq_records leaves gaps out by itself, so the output does not depend on this loop. It is
  // here for its effect on the caller's rows, which is what separates this function from
  // write_fasta_seq.
  for (int i = 0; i < A->nseq; i++) ungap(A->seq_al[i]);
  FILE *fp = vfopen(file, "w");
  fasta_seq_records(fp, A, comment_mode);
  vfclose(fp);
  return 1;
}

void write_fasta_seq(FILE *fp, const Alignment *A) { fasta_seq_records(fp, A, 26); }

int write_fasta_seq(const char *file, const Alignment *A)
{
  FILE *fp = vfopen(file, "w");
  write_fasta_seq(fp, A);
  vfclose(fp);
  return 1;
}

int output_fasta_seq(const char *file, Alignment *A) { return main_output_fasta_seq(file, A, 26); }

int output_fasta_seqS(const char *file, Sequence *S)
{
  // The set is turned into a temporary alignment so that it gets the same records, comments
  // included, as output_fasta_seq writes; the alignment is freed here.
  Alignment *A = seq2aln(S, nullptr, 1);
  output_fasta_seq(file, A);
  free_aln(A);
  return 1;
}

int output_fasta_simple(const char *file, Sequence *S)
{
  // Returns 0 for a null argument or a file that cannot be opened, so here the return value
  // carries meaning, unlike in the writers that return 1 in every case.
  if (!S || !file) return 0;
  FILE *fp = open_output_or_null(file);
  if (!fp) return 0;
  for (int i = 0; i < S->nseq; i++) fprintf(fp, ">%s\n%s\n", S->name[i], fasta_row_lines(0, S->seq[i]).c_str());
  vfclose(fp);
  return 1;
}

char *output_fasta_seqX(char *file, const char *mode, Sequence *S, Alignment *A, int index)
{
  // S takes precedence: when both are given, index is checked against S alone and A is ignored. A
  // bad index ends the run before any file is opened.
  if ((!S && !A) || index < 0 || (S && index >= S->nseq) || (!S && index >= A->nseq)) {
    fprintf(stderr, "\nERROR in function reformat:output_fasta_seqX[FATAL:%s]", PROGRAM);
    myexit(1);
    return file;
  }
  // With a null file the returned pointer is the caller's way to learn the name. mode is handed to
  // vfopen, so "a" adds the record to an existing file.
  if (!file) file = vtmpnam(nullptr);
  FILE *fp = vfopen(file, mode);
  if (S) fprintf(fp, ">%s %s\n%s\n", S->name[index], S->seq_comment[index], S->seq[index]);
  else {
    // Just this branch changes caller data; a sequence taken from S is written as stored, with any
    // gaps it holds.
    ungap(A->seq_al[index]);
    fprintf(fp, ">%s %s\n%s\n", A->name[index], A->seq_comment[index], A->seq_al[index]);
  }
  vfclose(fp);
  return file;
}

char *output_fasta_sub_aln(char *file, Alignment *A, int n, int *rows)
{
  if (!file) file = vtmpnam(nullptr);
  FILE *fp = vfopen(file, "w");
  // rows holds row indices of A, written in the order given and with their gaps, so the records
  // stay aligned with each other. Each index must be below A->nseq, since none is checked here.
  for (int k = 0; k < n; k++) {
    int r = rows[k];
    fprintf(fp, ">%s %s\n%s\n", A->name[r], A->seq_comment[r], A->seq_al[r]);
  }
  vfclose(fp);
  return file;
}

char *output_fasta_sub_aln2(char *file, Alignment *A, int *ns, int **ls)
{
  if (!file) file = vtmpnam(nullptr);
  FILE *fp = vfopen(file, "w");
  // ns holds the sizes of two groups and ls their row indices. With ns = {1, 2} the records are
  // ls[0][0], ls[1][0] and ls[1][1], gaps kept.
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) {
      int r = ls[g][k];
      fprintf(fp, ">%s %s\n%s\n", A->name[r], A->seq_comment[r], A->seq_al[r]);
    }
  vfclose(fp);
  return file;
}

int output_mult_fasta_seq(const char *file, Alignment *A, int n)
{
  FILE *fp = vfopen(file, "w");
  // The first row is repeated n times under the names <name>_1 to <name>_n. An alignment without
  // rows still produces the file, but an empty one.
  if (A->nseq > 0) {
    ungap(A->seq_al[0]);
    for (int k = 1; k <= n; k++) fprintf(fp, ">%s_%d\n%s\n", A->name[0], k, A->seq_al[0]);
  }
  vfclose(fp);
  return 1;
}

std::vector<Row_file> fasta_seq1_files(const char *pattern, const Alignment *A)
{
  const std::string given = pattern ? pattern : "";
  std::string extension = "seq";
  // "name.fa" has 7 characters, so skipping 5 leaves "fa". With exactly five, as in "name.", the
  // pointer rests on the terminator and safe_name_part turns the empty rest into "_". The
  // character after "name" is skipped whatever it is.
  if (given.compare(0, 4, "name") == 0 && given.size() > 4) extension = safe_name_part(given.c_str() + 5);
  std::vector<Row_file> files;
  for (int i = 0; i < A->nseq; i++) files.push_back({safe_name_part(A->name[i]) + "." + extension, A->name[i], ""});
  return files;
}

int output_fasta_seq1(const char *pattern, Alignment *A)
{
  const std::vector<Row_file> files = fasta_seq1_files(pattern, A);
  for (int i = 0; i < A->nseq; i++) {
    // files holds one entry per row in row order, so index i serves both. The list comes from the
    // same function that a caller can pass to refuse_row_files beforehand, which keeps the checked
    // and the written names identical.
    FILE *fp = vfopen(files[(size_t)i].file.c_str(), "w");
    ungap(A->seq_al[i]);
    fprintf(fp, ">%s %s\n", A->name[i], A->seq_comment[i]);
    output_fasta_row(50, A->seq_al[i], fp);
    fprintf(fp, "\n");
    vfclose(fp);
  }
  return 1;
}

std::vector<Row_file> fasta_seq2_files(const Alignment *A)
{
  std::vector<Row_file> files;
  // n rows give n(n-1)/2 entries: four rows give six, in the order 0-1, 0-2, 0-3, 1-2, 1-3, 2-3.
  // output_fasta_seq2 walks the pairs in this same order and relies on it.
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++)
      files.push_back({safe_name_part(A->name[i]) + "__" + safe_name_part(A->name[j]) + ".fa", A->name[i], A->name[j]});
  return files;
}

int output_fasta_seq2(const char *, Alignment *A)
{
  const std::vector<Row_file> files = fasta_seq2_files(A);
  for (int i = 0; i < A->nseq; i++) ungap(A->seq_al[i]);
  size_t k = 0;
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++) {
      // k advances once per pair, in step with the loops of fasta_seq2_files; changing the order
      // or skipping a pair in one place alone would put pairs under wrong names.
      const std::string &name = files[k++].file;
      FILE *fp = vfopen(name.c_str(), "w");
      fprintf(fp, ">%s\n%s\n>%s\n%s\n", A->name[i], A->seq_al[i], A->name[j], A->seq_al[j]);
      vfclose(fp);
      fprintf(stdout, ">%s\n", name.c_str());
    }
  // The listing is flushed and the process then ends with status 0, so callers cannot do further
  // work after this function.
  fflush(stdout);
  myexit(0);
  return 1;
}

void refuse_row_files(const char *what, const std::vector<Row_file> &files)
{
  // The map points into files, which stays unchanged during the call. All names are compared with
  // each other first, and the files on disk are looked at only when no two names collide.
  std::map<std::string, const Row_file *> taken;
  for (const Row_file &f : files) {
    // emplace leaves an existing entry alone, so when fresh is false, at still leads to the first
    // row or pair that took the name, and the message can name both.
    const auto [at, fresh] = taken.emplace(f.file, &f);
    if (fresh) continue;
    const Row_file &first = *at->second;
    if (f.second.empty())
      printf_exit(1, stderr,
                  "\nERROR: %s would write the sequences %s and %s to one file, %s: rename one of them "
                  "[FATAL:%s]\n",
                  what, first.row.c_str(), f.row.c_str(), f.file.c_str(), PROGRAM);
    else
      printf_exit(1, stderr,
                  "\nERROR: %s would write the pairs (%s, %s) and (%s, %s) to one file, %s: rename one of the "
                  "sequences [FATAL:%s]\n",
                  what, first.row.c_str(), first.second.c_str(), f.row.c_str(), f.second.c_str(), f.file.c_str(),
                  PROGRAM);
  }
  for (const Row_file &f : files) {
    refuse_output_over_run_input(what, f.file.c_str());
    refuse_unwritable_output(f.file.c_str());
  }
}

int output_pir_seq(const char *file, Alignment *A)
{
  for (int i = 0; i < A->nseq; i++) ungap(A->seq_al[i]);
  return output_pir_aln(file, A);
}

std::vector<Row_file> pir_seq1_files(const char *file, const Alignment *A)
{
  // The prefix is used as given and may hold folders; just the row name is made safe. File "out/x"
  // and row "a/b" give "out/x_a_b.seq", and a null file gives "_a_b.seq".
  const std::string prefix = std::string(file ? file : "") + "_";
  std::vector<Row_file> files;
  for (int i = 0; i < A->nseq; i++) files.push_back({prefix + safe_name_part(A->name[i]) + ".seq", A->name[i], ""});
  return files;
}

int output_pir_seq1(const char *file, Alignment *A)
{
  // the PIR code goes into the record's header, not into the file name
  const std::vector<Row_file> files = pir_seq1_files(file, A);
  char code[3] = "";
  for (int i = 0; i < A->nseq; i++) {
    // The code is taken from the row while its gaps are still in place; the next line removes them
    // for good.
    pir_row_code(A->seq_al[i], code);
    ungap(A->seq_al[i]);
    FILE *fp = vfopen(files[(size_t)i].file.c_str(), "w");
    fprintf(fp, ">%s;%s\n\n", code, A->name[i]);
    output_fasta_row(50, A->seq_al[i], fp);
    fprintf(fp, "\n*\n");
    vfclose(fp);
  }
  return 1;
}

int output_pir_check(const char *file, int n, char **texts)
{
  if (!file) return 0;
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < n; i++) fprintf(fp, "%s\n", texts[i]);
  vfclose(fp);
  return 1;
}

void write_gor_seq(FILE *fp, Alignment *A)
{
  for (int i = 0; i < A->nseq; i++) {
    // Gaps must go before the header is printed, because the number after the name is the length
    // of the ungapped row.
    ungap(A->seq_al[i]);
    fprintf(fp, "!%s %d \n", A->name[i], (int)strlen(A->seq_al[i]));
    for (char *p = A->seq_al[i]; *p; p++) *p = (char)toupper((unsigned char)*p);
    output_string_wrap(50, A->seq_al[i], fp);
    fprintf(fp, "@\n");
  }
}

int output_gor_seq(const char *file, Alignment *A)
{
  return write_seq_file(file, A, write_gor_seq);
}

Sequence *get_struc_gor(const char *file)
{
  // Reads the file twice. The first pass visits the '!' headers to count the records and find the
  // shortest and longest announced length, which size the set; the second pass fills it. Headers
  // announcing 120 and 80 give two sequences with bounds 80 and 121.
  FILE *fp = vfopen(file, "r");
  int n = 0, min_len = 0, max_len = 0, len = 0;
  char name[1001];
  int c;
  while ((c = fgetc(fp)) != EOF) {
    if (c != '!') continue;
    if (fscanf(fp, "%1000s %d", name, &len) == 2) {
      if (n == 0 || len < min_len) min_len = len;
      if (len > max_len) max_len = len;
      n++;
    }
  }
  vfclose(fp);
  Sequence *S = declare_sequence(min_len, max_len + 1, n);
  S->nseq = 0;
  fp = vfopen(file, "r");
  c = fgetc(fp);
  while (c != EOF && S->nseq < n) {
    if (c != '!') {
      c = fgetc(fp);
      continue;
    }
    if (fscanf(fp, "%1000s %d", name, &len) != 2) break;
    int k = S->nseq;
    // Names are cut to 100 characters plus the terminator, although up to 1000 are read.
    snprintf(S->name[k], 101, "%.100s", name);
    while ((c = fgetc(fp)) != EOF && c != '\n') {}
    int r = 0;
    char state;
    while (r < len && r <= max_len) {
      c = fgetc(fp);
      // One character is looked at before each line is parsed, so a record shorter than announced
      // stops at the next '!' instead of swallowing that header. c then still holds the '!', and
      // the outer loop goes on with the next record from there.
      if (c == EOF || c == '!') break;
      ungetc(c, fp);
      // Each line holds a residue, a state and three numbers; the state is the one value stored,
      // hence the expected count of 1.
      if (fscanf(fp, " %*c %c %*f %*f %*f\n", &state) != 1) break;
      S->seq[k][r++] = state;
    }
    S->seq[k][r] = '\0';
    // The length is the number of states really read, which can be lower than the header
    // announced.
    S->len[k] = r;
    S->nseq++;
    while (c != EOF && c != '!') c = fgetc(fp);
  }
  vfclose(fp);
  return S;
}

void write_gotoh_seq(FILE *fp, Alignment *A)
{
  // The header is written before the loop removes gaps, so it shows max_len as the alignment holds
  // it on entry.
  fprintf(fp, "%d %d\n", A->nseq, A->max_len);
  for (int i = 0; i < A->nseq; i++) {
    ungap(A->seq_al[i]);
    fprintf(fp, ">%s\n", A->name[i]);
    output_string_wrap(50, A->seq_al[i], fp);
    fprintf(fp, "//\n");
  }
}

int output_gotoh_seq(const char *file, Alignment *A)
{
  return write_seq_file(file, A, write_gotoh_seq);
}

int dump_msa(const char *file, Alignment *A, int n, int *rows)
{
  FILE *fp = vfopen(file, "w");
  // Each line has the row's index in A, not its position in rows, followed by the row with its
  // gaps.
  for (int k = 0; k < n; k++) fprintf(fp, "%d %s\n", rows[k], A->seq_al[rows[k]]);
  vfclose(fp);
  return 1;
}

FILE *display_sequences_names(Sequence *S, FILE *fp, int check_structure, int show_templates)
{
  if (!S) {
    fprintf(fp, "\nERROR: NO SEQUENCE READ [FATAL:%s]\n", PROGRAM);
    myexit(1);
    return fp;
  }
  int width = 0;
  // Both the file and the name column are padded to the longest sequence name; a longer file name
  // shifts its own line.
  for (int i = 0; i < S->nseq; i++) width = std::max(width, (int)strlen(S->name[i]));
  const char *type = S->type && S->type[0] ? S->type : "Unknown type";
  fprintf(fp, "\nINPUT SEQUENCES: %d SEQUENCES  [%s]", S->nseq, type);
  // From 50 sequences on, the report stops after the summary line, and no templates are looked up.
  if (S->nseq >= 50) return fp;
  for (int i = 0; i < S->nseq; i++) {
    fprintf(fp, "\n  Input File %-*s Seq %-*s Length %4d type %s", width, S->file[i], width, S->name[i],
            (int)strlen(S->seq[i]), S->type ? S->type : "");
    if (check_structure) {
      X_template *P = seq_has_template(S, i, "_P_");
      if (P) {
        // Both branches give a string that vfree may release; a literal "" in the second would
        // break that call.
        char *id = P->template_file && P->template_file[0] ? get_pdb_id(P->template_file) : new_string("");
        fprintf(fp, " Struct Yes PDBID %s", id);
        vfree(id);
      } else {
        fprintf(fp, " Struct No");
      }
    } else {
      fprintf(fp, " Struct Unchecked");
    }
    if (show_templates) display_sequence_templates(S, i, fp);
  }
  fprintf(fp, "\n");
  return fp;
}
