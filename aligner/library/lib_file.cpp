// Library file writers and readers.
#include "library/lib_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/reconcile.h"
#include "alnutil/templates.h"
#include "formats/format_identify.h"
#include "formats/seq_readers.h"
#include "library/constraint_list.h"
#include "library/packed_library.h"
#include "library/residue_pairs.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "base/text_case.h"
#include "base/timing.h"
#include "system/tmp_files.h"

namespace {

// The translation of the last save_constraint_list call that built one.
std::vector<int> kept_translation;

// Null until connect_rna_fold_lib_writer sets it; seq2rna_lib ends the run while it is null.
Rna_fold_lib_writer rna_fold_lib_writer = nullptr;

// Gives the line without its newline. A last line that lacks one still counts, so false means that
// the file ended with nothing left to return.
bool read_line(FILE *fp, std::string &line)
{
  line.clear();
  int c;
  while ((c = getc(fp)) != EOF) {
    if (c == '\n') return true;
    line += (char)c;
  }
  return !line.empty();
}

bool blank(const char *t)
{
  for (; *t; t++)
    if (!isspace((unsigned char)*t)) return false;
  return true;
}

// Up to max integers from t (blank separated); returns how many were read.
int scan_ints(const char *t, int *v, int max)
{
  // Reading stops at the first thing that is not a number, and places of v not reached keep their
  // old values. Callers that allow missing fields therefore zero v first.
  int n = 0;
  while (n < max) {
    char *end;
    long x = strtol(t, &end, 10);
    if (end == t) break;
    v[n++] = (int)x;
    t = end;
  }
  return n;
}

int seq_index(Constraint_list *CL, const char *name)
{
  return name_is_in_list(name, CL->S->name, CL->S->nseq, 100);
}

// Identity over the library's sequences, leaving out those marked -1.
std::vector<int> default_translation(Constraint_list *CL)
{
  // Numbers stay dense when sequences are left out: lengths 10, -1, 12 give 0, -1, 1.
  std::vector<int> t(CL->S->nseq, -1);
  int next = 0;
  for (int i = 0; i < CL->S->nseq; i++)
    if (CL->S->len[i] != -1) t[i] = next++;
  return t;
}

void write_header(FILE *fp, Constraint_list *CL, const int *translation)
{
  // Readers take the count as the number of sequence lines that follow, so both loops must apply
  // the same test.
  int n = 0;
  for (int i = 0; i < CL->S->nseq; i++) n += translation[i] != -1;
  fprintf(fp, "! ZV_LIB_FORMAT_01\n%d\n", n);
  for (int i = 0; i < CL->S->nseq; i++)
    if (translation[i] != -1) fprintf(fp, "%s %d %s\n", CL->S->name[i], CL->S->len[i], CL->S->seq[i]);
}

[[noreturn]] void parsing_error(int line_no, const char *path, const std::string &line)
{
  printf_exit(EXIT_FAILURE, stderr, "Parsing Error [L:%d F:%s S:%s]", line_no, path, line.c_str());
  exit(EXIT_FAILURE);
}

void add_comment(Constraint_list *CL, const std::string &line)
{
  // The newline is part of the searched text, so a line is taken as known only when it matches up
  // to its end. Reading several libraries with the same comment thus keeps it once.
  std::string l = line + "\n";
  if (CL->comments && strstr(CL->comments, l.c_str())) return;
  size_t have = CL->comments ? strlen(CL->comments) : 0;
  CL->comments = (char *)vrealloc(CL->comments, have + l.size() + 1);
  memcpy(CL->comments + have, l.c_str(), l.size() + 1);
}

// A library file's last line that is not blank closes it: "! SEQ_1_TO_N",
// or, in a library without entries (no block line), the "! CPU" line that
// the writer then ends with.
bool closing_line(const std::string &line, bool blocks)
{
  if (line.empty() || line[0] != '!') return false;
  if (line.find("SEQ_1_TO_N") != std::string::npos) return true;
  const size_t w = line.find_first_not_of(" \t", 1);
  return !blocks && w != std::string::npos && line.compare(w, 3, "CPU") == 0;
}

[[noreturn]] void cut_library_error(int line_no, const char *path)
{
  printf_exit(EXIT_FAILURE, stderr,
              "\nERROR: library file %s line %d: no \"! SEQ_1_TO_N\" line closes the library: the file is cut short "
              "[FATAL:%s]\n",
              path, line_no, PROGRAM);
  exit(EXIT_FAILURE);
}

Constraint_list *read_entries(Constraint_list *CL, const char *path, bool old)
{
  Sequence *F = read_lib_sequences(path);  // a control byte of the file ends the run there
  if (!F) printf_exit(EXIT_FAILURE, stderr, "Parsing Error [L:%d F:%s S:%s]", 1, path, "no sequence header");
  // A library made here takes F as its sequence set, so F must outlive this call. With a library
  // passed in, F only serves the translation and is freed at the end.
  bool own = !CL;
  if (own) CL = declare_constraint_list_simple(F);
  // Maps the file's sequences and residues to the library's, which may hold them in another order
  // or lack some.
  int **tr = fix_seq_seq(F, CL->S);

  FILE *fp = vfopen(path, "r");
  std::string line, last;
  int line_no = 0, last_no = 0, s1 = -1, s2 = -1;
  bool started = !old, in_blocks = false;
  // the header: its count line, then that many sequence lines ("!" lines
  // between them); a line that is none of these before the first block
  // line is an entry whose block line is missing
  int header_lines = -1;
  while (read_line(fp, line)) {
    line_no++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char *t = line.c_str();
    if (!blank(t)) {
      // Recorded before any line is skipped, so that the closing test sees the file's real last
      // line whatever the loop does with it.
      last = line;
      last_no = line_no;
    }
    if (!started) {
      // The old reader ignores everything before the first '#', comment lines included, and starts
      // parsing at that character.
      t = strchr(t, '#');
      if (!t) continue;
      started = true;
    }
    if (t[0] == '!') {
      if (strstr(t, "!CMT:")) add_comment(CL, t);
      continue;
    }
    if (t[0] == '#') {
      int v[2];
      // Sequence numbers count from 1 and refer to the file's own list, so they are checked
      // against F, not against the library.
      if (scan_ints(t + 1, v, 2) != 2 || v[0] < 1 || v[0] > F->nseq || v[1] < 1 || v[1] > F->nseq)
        parsing_error(line_no, path, line);
      s1 = v[0] - 1;
      s2 = v[1] - 1;
      in_blocks = true;
      continue;
    }
    if (blank(t)) continue;
    if (!in_blocks) {
      if (old) continue;
      // header_lines is -1 until the count line is met, then counts down. With a count of 2, two
      // more lines are taken as sequences and a third one before a '#' line is an error.
      if (header_lines < 0) header_lines = atoi(t);
      else if (header_lines > 0) header_lines--;
      else parsing_error(line_no, path, line);
      continue;
    }

    int v[5] = {0, 0, 0, 0, 0}, run = 1, r1, r2, w, cons, misc;
    if (t[0] == '+' && !old) {
      // A '+' line packs a run of pairs along a diagonal: "+3 5 8 100" stands for 5-8, 6-9 and
      // 7-10, each with weight 100. cons may be missing and is then 0.
      int got = scan_ints(t + 1, v, 5);
      if (got < 4) parsing_error(line_no, path, line);
      run = v[0];
      r1 = v[1];
      r2 = v[2];
      w = v[3];
      cons = v[4];
      misc = 0;
    } else {
      // Two residues and a weight are required; cons and misc stay 0 when missing.
      if (scan_ints(t, v, 5) < 3) parsing_error(line_no, path, line);
      r1 = v[0];
      r2 = v[1];
      w = v[2];
      cons = v[3];
      misc = v[4];
    }
    for (int k = 0; k < run; k++) {
      int a = r1 + k, b = r2 + k;
      // Residues count from 1; 0 or less is no residue of the file either.
      if (a < 1 || a > F->len[s1] || b < 1 || b > F->len[s2]) parsing_error(line_no, path, line);
      int ts1 = tr[s1][0], ts2 = tr[s2][0];
      // Sequences or residues that the library lacks are skipped without a message, so a file may
      // cover more than the library does. Only numbers outside the file's own lengths are errors.
      if (ts1 < 0 || ts2 < 0) continue;
      int ta = tr[s1][a], tb = tr[s2][b];
      if (ta <= 0 || tb <= 0) continue;
      if (ta > CL->S->len[ts1] || tb > CL->S->len[ts2])
        printf_exit(EXIT_FAILURE, stderr, "%s::%d -- %s::%d ---- %s::%d %s::%d", F->name[s1], a, F->name[s2], b,
                    CL->S->name[ts1], ta, CL->S->name[ts2], tb);
      // Entries without a positive weight are dropped, but only after their residues have been
      // checked.
      if (w <= 0) continue;
      // Entry order puts the partner first: s2, r2, weight, cons, misc, then s1 and r1.
      int e[8] = {ts2, tb, w, cons, misc, ts1, ta, 0};
      add_entry2list(e, CL);
    }
  }
  vfclose(fp);
  if (!closing_line(last, in_blocks)) cut_library_error(last_no ? last_no : 1, path);
  free_int(tr, -1);
  if (!own) free_sequence(F, -1);
  return CL;
}

}  // namespace

FILE *save_list_header(FILE *fp, Constraint_list *CL)
{
  std::vector<int> t = default_translation(CL);
  write_header(fp, CL, t.data());
  return fp;
}

FILE *save_sub_list_header(FILE *fp, int n, char **names, Constraint_list *CL)
{
  // The count comes before the lines, hence two passes with the same test. Lines follow the order
  // of names; a name the library lacks adds nothing, and one given twice is written twice.
  int count = 0;
  for (int a = 0; a < n; a++)
    for (int i = 0; i < CL->S->nseq; i++)
      if (CL->S->len[i] != -1 && strncmp(names[a], CL->S->name[i], 100) == 0) count++;
  fprintf(fp, "! ZV_LIB_FORMAT_01\n%d\n", count);
  for (int a = 0; a < n; a++)
    for (int i = 0; i < CL->S->nseq; i++)
      if (CL->S->len[i] != -1 && strncmp(names[a], CL->S->name[i], 100) == 0)
        fprintf(fp, "%s %d %s\n", CL->S->name[i], CL->S->len[i], CL->S->seq[i]);
  return fp;
}

FILE *save_list_footer(FILE *fp, Constraint_list *CL)
{
  if (CL->cpu) fprintf(fp, "! CPU %d\n", get_time());
  fprintf(fp, "! SEQ_1_TO_N\n");
  return fp;
}

// The two unnamed numbers are not used. Without fp the whole library goes to path and the stream
// is returned still open. With fp only the entries and the closing line are written, so the header
// must be there already; S plays no part then.
FILE *save_constraint_list(Constraint_list *CL, int, int, const char *path, FILE *fp, const char *mode, Sequence *S)
{
  if (!mode || (strcmp(mode, "lib") != 0 && strcmp(mode, "ascii") != 0)) {
    fprintf(stderr, "\nUNKOWN MODE FOR OUTPUT: %s", mode ? mode : "(null)");
    myexit(EXIT_FAILURE);
  }
  if (!fp) return write_constraint_list(vfopen(path, "w"), CL, S);
  // The numbers in the block lines must agree with the header, so the translation of the last full
  // write is taken when it has one place per sequence of this library.
  std::vector<int> t = (int)kept_translation.size() == CL->S->nseq ? kept_translation : default_translation(CL);
  return save_constraint_list_ascii(fp, CL, 0, CL->ne, t.data());
}

FILE *write_constraint_list(FILE *fp, Constraint_list *CL, Sequence *S)
{
  unpack_packed_library(CL);
  // Sequences S lacks are left out of this file only: the library's own
  // lengths stay as they are.
  std::vector<int> t(CL->S->nseq, -1);
  int next = 0;
  for (int i = 0; i < CL->S->nseq; i++) {
    if (CL->S->len[i] == -1) continue;
    if (S && name_is_in_list(CL->S->name[i], S->name, S->nseq, 100) < 0) continue;
    // Numbers follow the library's order, not that of S: if S lacks the second of three sequences,
    // the third becomes number 1, counted from 0.
    t[i] = next++;
  }
  kept_translation = t;
  write_header(fp, CL, t.data());
  return save_constraint_list_ascii(fp, CL, 0, CL->ne, t.data());
}

FILE *save_constraint_list_ascii(FILE *fp, Constraint_list *CL, int from, int to, const int *translation)
{
  // from and to serve only this test for an empty library; otherwise all entries are written
  // whatever their values. The CPU line then ends the file, which closing_line accepts when there
  // are no blocks.
  if (from == to && CL->cpu != -1) {
    fprintf(fp, "! CPU %d\n", get_time());
    return fp;
  }
  std::vector<int> identity;
  if (!translation) {
    identity = default_translation(CL);
    translation = identity.data();
  }
  int n = CL->S->nseq;
  // A row mixes partners, while the file wants one block per pair of sequences. For each sequence
  // k the entries are sorted by partner first, in rising order of residue. The buckets point into
  // the library's rows, which must not change meanwhile.
  std::vector<std::vector<std::pair<int, const int *>>> bucket(n);
  for (int k = 0; k < n; k++) {
    if (translation[k] == -1) continue;
    for (int r1 = 1; r1 <= CL->S->len[k]; r1++) {
      const int *row = CL->residue_index[k][r1];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        int s2 = row[g + SEQ2];
        // Only the direction from the lower to the higher number is written, so a pair stored both
        // ways appears once. Pairs within one sequence fail this test and are left out.
        if (translation[s2] != -1 && translation[k] < translation[s2]) bucket[s2].push_back({r1, row + g});
      }
    }
    for (int e = 0; e < n; e++) {
      if (bucket[e].empty()) continue;
      fprintf(fp, "#%d %d\n", translation[k] + 1, translation[e] + 1);
      for (auto &p : bucket[e])
        fprintf(fp, "%5d %5d %5d %5d %5d\n", p.first, p.second[R2], p.second[WE], p.second[CONS], p.second[MISC]);
      bucket[e].clear();
    }
  }
  return save_list_footer(fp, CL);
}

FILE *save_extended_constraint_list(Constraint_list *CL, const char *mode, FILE *fp)
{
  unpack_packed_library(CL);
  if (!CL || !CL->S || !CL->residue_index) return fp;
  if (!fp) fp = stdout;
  save_list_header(fp, CL);
  for (int j = 0; j < CL->S->nseq; j++) {
    if (CL->S->len[j] == -1) continue;
    for (int k = j; k < CL->S->nseq; k++) {
      // A sequence is paired with itself only when do_self is set.
      if (CL->S->len[k] == -1 || (k == j && !CL->do_self)) continue;
      save_extended_constraint_list_pair(CL, mode, CL->S->name[j], CL->S->name[k], fp);
    }
  }
  fprintf(fp, "! SEQ_1_TO_N\n");
  return fp;
}

FILE *save_extended_constraint_list_pair(Constraint_list *CL, const char *mode, const char *name1, const char *name2,
                                         FILE *fp)
{
  int s1 = seq_index(CL, name1), s2 = seq_index(CL, name2);
  if (s1 < 0 || s2 < 0) {
    fprintf_error(stderr, "Output Error: %s is not a sequence [FATAL:%s]\n", s1 < 0 ? name1 : name2, PROGRAM);
    crash("");
  }
  if (!mode) mode = "";
  // "pair" is tested first and numbers the two sequences 1 and 2 whatever their place in the
  // library; "lib" uses their library numbers. Any other mode writes no block line.
  if (strstr(mode, "pair"))
    fprintf(fp, "# 1 2\n");
  else if (strstr(mode, "lib"))
    fprintf(fp, "# %d %d\n", s1 + 1, s2 + 1);
  // "THR" in the mode is followed by the limit: with "lib_THR20" only scores of 21 and more are
  // written. Without it the limit is 0.
  const char *thr = strstr(mode, "THR");
  int threshold = thr ? atoi(thr + 3) : 0;
  Residue_pair_func score = CL->evaluate_residue_pair;
  for (int i = 1; i <= CL->S->len[s1]; i++)
    for (int j = s1 == s2 ? i + 1 : 1; j <= CL->S->len[s2]; j++) {
      int sc = score ? score(CL, s1, i, s2, j) : 0;
      if (sc > threshold) fprintf(fp, "%5d %5d %5d \n", i, j, sc);
    }
  return fp;
}

int save_contact_constraint_list(Constraint_list *CL, const char *path)
{
  unpack_packed_library(CL);
  FILE *fp = vfopen(path, "w");
  fprintf(fp, "! ZV_LIB_FORMAT_01\n");
  fputs(CL->comments ? CL->comments : "!CMT: Intra sequence contacts\n", fp);
  fprintf(fp, "%d\n", CL->S->nseq);
  for (int i = 0; i < CL->S->nseq; i++) fprintf(fp, "%s %d %s\n", CL->S->name[i], CL->S->len[i], CL->S->seq[i]);
  for (int j = 0; j < CL->S->nseq; j++) {
    // Every sequence gets its block line, even one without contacts.
    fprintf(fp, "#%d %d\n", j + 1, j + 1);
    int len = CL->S->len[j];
    // A square table with a side of len + 1, so residues index it from 1. Its memory grows with
    // the square of the sequence length.
    std::vector<char> seen((size_t)(len + 1) * (len + 1), 0);
    for (int r = 1; r <= len; r++) {
      const int *row = CL->residue_index[j][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        if (row[g + SEQ2] != j) continue;
        int r2 = row[g + R2];
        if (r2 < 0 || r2 > len || seen[(size_t)r * (len + 1) + r2]) continue;
        // Marking both orders writes a contact once: when 3-9 was met at residue 3, the entry 9-3
        // is skipped later. The weight written is that of the direction met first.
        seen[(size_t)r * (len + 1) + r2] = seen[(size_t)r2 * (len + 1) + r] = 1;
        fprintf(fp, "%d %d %d\n", std::min(r, r2), std::max(r, r2), row[g + WE]);
      }
    }
  }
  fprintf(fp, "! SEQ_1_TO_N\n");
  vfclose(fp);
  return 1;
}

void connect_rna_fold_lib_writer(Rna_fold_lib_writer writer) { rna_fold_lib_writer = writer; }

char *seq2rna_lib(Sequence *S, const char *path)
{
  if (!rna_fold_lib_writer)
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: RNA fold libraries are not available in this build [FATAL:%s]\n",
                PROGRAM);
  // With a path the caller's own pointer comes back, not a copy; without one the name is a new
  // temporary one. The file lists what the writer returned, one line per sequence.
  char *out = path ? (char *)path : vtmpnam(nullptr);
  FILE *fp = vfopen(out, "w");
  for (int i = 0; i < S->nseq; i++) fprintf(fp, "%s\n", rna_fold_lib_writer(S->name[i], S->seq[i], nullptr));
  vfclose(fp);
  return out;
}

Constraint_list *read_constraint_list_file(Constraint_list *CL, const char *path)
{
  static int debug_mode = -1;
  // The variable is looked up once per process and only its presence counts, so setting it after
  // the first read has no effect.
  if (debug_mode == -1) debug_mode = getenv("DEBUG_READ_LIB") ? 1 : 0;
  if (debug_mode) return old_read_constraint_list_file(CL, path);
  return read_entries(CL, path, false);
}

Constraint_list *old_read_constraint_list_file(Constraint_list *CL, const char *path)
{
  return read_entries(CL, path, true);
}

Sequence *read_lib_sequences(const char *path)
{
  int n = 0;
  char **seqs = nullptr, **names = nullptr;
  Genomic_info *gi = nullptr;
  // Null tells the caller that no sequence list could be read; read_entries turns that into a
  // parsing error.
  if (!read_seq_in_list(path, &n, &seqs, &names, &gi)) return nullptr;
  int mx = 0;
  // The rows below are filled with strcpy, so the set is declared for the longest sequence found.
  for (int i = 0; i < n; i++) mx = std::max(mx, (int)strlen(seqs[i]));
  Sequence *S = declare_sequence(0, mx, n);
  for (int i = 0; i < n; i++) {
    strcpy(S->name[i], names[i]);
    strcpy(S->seq[i], seqs[i]);
    set_text_row(S->file, i, path, 301);
  }
  reset_sequence_len(S);
  // The set leaves genomic records to their owner (free_sequence does not
  // release them): the header's tag lines are read by read_seq_in_list.
  if (gi) {
    for (int i = 0; i < n; i++) vfree(gi[i].seg_name);
    vfree(gi);
  }
  free_char(seqs, -1);
  free_char(names, -1);
  return S;
}

int read_cpu_in_list(const char *path)
{
  char *t = file2string(path);
  int cpu = 0;
  // The search starts at the first block line and takes the first 'C' after it, so a C in a name
  // or sequence of the header cannot mislead it. "! CPU 42" after the entries gives 42; a library
  // without blocks gives 0.
  const char *h = t ? strchr(t, '#') : nullptr;
  const char *c = h ? strchr(h, 'C') : nullptr;
  if (!c || sscanf(c + 1, "PU %d", &cpu) != 1) cpu = 0;
  vfree(t);
  return cpu;
}

Constraint_list *read_contact_lib(Sequence *S, const char *path, Constraint_list *CL)
{
  if (!CL) CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  // An existing library at path is the kept result of an earlier call, and the templates are then
  // not looked at.
  if (path && path[0] && check_file_exists(path) && is_lib(path)) return read_constraint_list_file(CL, path);
  // the RNA fold templates of the set; the result is kept for the next call
  for (int i = 0; S && i < S->nseq; i++) {
    const char *fold = seq2T_value(S, i, "template_file", "_F_");
    // The return value can be ignored because CL is not null here and the entries are added to it.
    if (fold && fold[0] && check_file_exists(fold) && is_lib(fold)) read_constraint_list_file(CL, fold);
  }
  // Only pairs within one sequence reach this file, even if CL came in with others.
  if (path && path[0]) save_contact_constraint_list(CL, path);
  return CL;
}
