// The aln_compare sub-program.
#include "comparison/aln_compare.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "comparison/compare_categories.h"
#include "alnutil/aln_convert.h"
#include "alnutil/gap_trim.h"
#include "alnutil/reconcile.h"
#include "alnutil/seq_sets.h"
#include "alphabet/residue_codes.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/seq_input.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// Null until connect_compare_aln_writer sets it. While it is null, write_agreement_case can write
// Clustal format alone and ends the run on other format names.
Compare_aln_writer aln_writer = nullptr;

// One "-st" option. The strings must stay in place for the whole comparison, because read_layers
// stores raw pointers to them in the Result.
struct Layer_option {
  std::string file, format;
  std::vector<std::string> rules;
};

// The defaults are what a run without options uses. An empty file name means the option was not
// given, and later steps choose their input by that. The threshold is a percentage, and modif is
// either the word "lower" or a string whose first character replaces disagreeing residues.
struct Settings {
  std::string al1, al2, lib, pep1, pep2;
  bool pep = false, count = false, print_pair = false, output_aln = false;
  std::string compare_mode = "sp", io_cat = "[*][*]=[ALL]", sim_cat = "[*][*]=[ALL]", sim_matrix, sim_aln = "al1";
  std::string io_format = "ht", report = "stdout";
  char open = '[', close = ']';
  int threshold = 100;
  std::string out_file = "stdout", out_format = "clustalw", modif = "lower";
  std::vector<Layer_option> layers;
};

// A word that is_number accepts is no option, so a negative number can stand where a value is
// optional. The optional parts of "-sep" and "-st" rely on this test to find where they end.
bool is_option(const char *w) { return w && w[0] == '-' && !is_number(w); }

[[noreturn]] void unknown_option(const char *w) {
  fprintf(stderr, "\nOPTION %s UNKNOWN[FATAL]\n", w);
  myexit(1);
  // Keeps the [[noreturn]] promise even if myexit came back, which would otherwise be undefined
  // behaviour.
  abort();
}

// Moves i onto the value, so the caller's loop steps past it. The next word is taken whatever it
// looks like, even with a leading "-"; a missing one ends the run.
const char *value_of(int argc, char **argv, int &i) {
  if (i + 1 >= argc) {
    fprintf(stderr, "\nOPTION %s NEEDS A VALUE[FATAL]\n", argv[i]);
    myexit(1);
    abort();
  }
  return argv[++i];
}

// The input file an option's value names: a name that starts with "-" is
// read as "./" and the name, which the file tests do not take for an option.
std::string input_file(int argc, char **argv, int &i) {
  const char *w = value_of(argc, argv, i);
  return w[0] == '-' && file_exists(nullptr, w) ? std::string("./") + w : std::string(w);
}

Settings read_settings(int argc, char **argv) {
  Settings s;
  for (int i = 1; i < argc; i++) {
    const std::string w = argv[i];
    if (w == "-al1") s.al1 = input_file(argc, argv, i);
    else if (w == "-al2" || w == "-al") s.al2 = input_file(argc, argv, i);
    else if (w == "-lib") s.lib = input_file(argc, argv, i);
    else if (w == "-pep1") s.pep1 = input_file(argc, argv, i), s.pep = true;
    else if (w == "-pep2") s.pep2 = input_file(argc, argv, i), s.pep = true;
    else if (w == "-pep") s.pep = true;
    else if (w == "-count") s.count = s.pep = true;
    else if (w == "-compare_mode") s.compare_mode = value_of(argc, argv, i);
    else if (w == "-io_cat") s.io_cat = value_of(argc, argv, i);
    else if (w == "-sim_cat") s.sim_cat = value_of(argc, argv, i);
    else if (w == "-sim_matrix") s.sim_matrix = value_of(argc, argv, i);
    else if (w == "-sim_aln") s.sim_aln = value_of(argc, argv, i);
    else if (w.compare(0, 5, "-io_f") == 0) s.io_format = value_of(argc, argv, i);
    else if (w == "-f") s.report = value_of(argc, argv, i);
    else if (w == "-print_pair") s.print_pair = true;
    else if (w == "-output_aln") s.output_aln = true;
    else if (w == "-output_aln_threshold") s.threshold = atoi(value_of(argc, argv, i));
    else if (w == "-output_aln_file") s.out_file = value_of(argc, argv, i);
    else if (w == "-output_aln_format") s.out_format = value_of(argc, argv, i);
    else if (w == "-output_aln_modif") s.modif = value_of(argc, argv, i);
    else if (w == "-grep_value") {
      value_of(argc, argv, i);
      value_of(argc, argv, i);
    } else if (w == "-sep") {
      // The two characters go around the bracketed numbers of the report. Without a value both
      // become spaces. Either half of a known pair selects the pair, so "}" gives "{" and "}";
      // another character serves on both sides, so "|" prints "| 50.0|".
      if (i + 1 >= argc || is_option(argv[i + 1])) {
        s.open = s.close = ' ';
      } else {
        const char c = argv[++i][0];
        if (c == '{' || c == '}') s.open = '{', s.close = '}';
        else if (c == '[' || c == ']') s.open = '[', s.close = ']';
        else if (c == '(' || c == ')') s.open = '(', s.close = ')';
        else s.open = s.close = c;
      }
    } else if (w == "-st") {
      // The words after the file are optional and read in a fixed order: a format, then either
      // "conv" with a list of rules or one symbol set name. "-st f aln conv abcZ #X" gives format
      // aln with the rules abcZ and #X; "-st f" alone gives format pep with the rules of the set
      // "any".
      Layer_option l;
      l.file = input_file(argc, argv, i);
      l.format = "pep";
      if (i + 1 < argc && (!strcmp(argv[i + 1], "pep") || !strcmp(argv[i + 1], "aln"))) l.format = argv[++i];
      if (i + 1 < argc && !is_option(argv[i + 1])) {
        if (!strcmp(argv[++i], "conv")) {
          while (i + 1 < argc && !is_option(argv[i + 1])) l.rules.push_back(argv[++i]);
        } else {
          int n = 0;
          char **named = make_symbols(argv[i], &n);
          // The names are copied into strings here, so the array from make_symbols can be freed
          // straight after the loop.
          for (int k = 0; k < n; k++) l.rules.push_back(named[k]);
          free_char(named, -1);
        }
      } else {
        int n = 0;
        char **named = make_symbols("any", &n);
        for (int k = 0; k < n; k++) l.rules.push_back(named[k]);
        free_char(named, -1);
      }
      s.layers.push_back(l);
    } else {
      unknown_option(argv[i]);
    }
  }
  return s;
}

// The report and the alignment written are checked before the work: none
// replaces an input, and what stands at their names may be replaced.
void refuse_compare_outputs(const Settings &s) {
  std::vector<const char *> inputs;
  for (const std::string *f : {&s.al1, &s.al2, &s.lib, &s.pep1, &s.pep2})
    if (!f->empty()) inputs.push_back(f->c_str());
  for (const Layer_option &l : s.layers) inputs.push_back(l.file.c_str());
  // The alignment file has a default name even when no alignment is asked for, so an empty name
  // stands in for it without -output_aln and the loop skips it.
  const std::pair<const char *, std::string> outputs[] = {{"-f", s.report},
                                                          {"-output_aln_file", s.output_aln ? s.out_file : ""}};
  for (const auto &[option, file] : outputs) {
    if (file.empty()) continue;
    refuse_output_over_input(option, file.c_str(), inputs.data(), (int)inputs.size());
    refuse_unwritable_output(file.c_str());
  }
}

FILE *open_report(const std::string &name) {
  if (name == "stdout") return stdout;
  if (name == "stderr") return stderr;
  return vfopen(name.c_str(), "w");
}

// The standard streams are flushed and left open, since the agreement alignment may still go to
// stdout after the report; the flush keeps the two in order.
void close_report(FILE *fp) {
  if (fp && fp != stdout && fp != stderr) vfclose(fp);
  else if (fp) fflush(fp);
}

// Ends the run on an unreadable file, so callers use the result without a null test.
Alignment *read_alignment(const std::string &file) {
  Alignment *A = main_read_aln(file.c_str(), nullptr);
  if (!A) printf_exit(1, stderr, "\nERROR: %s is not a readable alignment [FATAL:%s]\n", file.c_str(), PROGRAM);
  return A;
}

// The standard input as a temporary file of the run.
std::string stdin2file() {
  std::string name = vtmpnam(nullptr);
  FILE *fp = vfopen(name.c_str(), "w");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) fwrite(buf, 1, n, fp);
  vfclose(fp);
  return name;
}

// Reduces a sequence to what the comparison looks at: "AC-g" and "acg" both become "acg". A null
// pointer gives an empty string.
std::string lower_residues(const char *s) {
  std::string r;
  for (const char *p = s; p && *p; p++)
    if (!is_gap(*p)) r.push_back((char)tolower((unsigned char)*p));
  return r;
}

// Compares two sequence sets by position, not by name. The first set comes from -pep1, else -al1,
// else the standard input; the second from -pep2, else -al2. With no second source the first set
// is compared with itself, which leaves -count as the useful output. Differences show in the
// report alone: the return value is 0 either way.
int sequence_check(Settings &s) {
  Sequence *S1 = nullptr, *S2 = nullptr;
  std::string name1 = s.pep1.empty() ? s.al1 : s.pep1;
  if (!s.pep1.empty()) {
    S1 = main_read_seq(s.pep1.c_str());
  } else {
    std::string file = s.al1;
    if (file.empty()) {
      file = stdin2file();
      // Reports name the input "stdin", while the temporary file's own name stays in the local
      // variable and is used for reading.
      name1 = s.al1 = "stdin";
    }
    Alignment *A = read_alignment(file);
    S1 = aln2seq_main(A, 0);
    // free_aln hands back the sequence set attached to the alignment, and this is freed as well;
    // S1 is a separate set that lives until the end.
    free_sequence(free_aln(A), -1);
  }
  std::string name2 = s.pep2.empty() ? s.al2 : s.pep2;
  if (!s.pep2.empty()) {
    S2 = main_read_seq(s.pep2.c_str());
  } else if (!s.al2.empty()) {
    Alignment *A = read_alignment(s.al2);
    S2 = aln2seq_main(A, 0);
    free_sequence(free_aln(A), -1);
  } else {
    name2 = s.al2 = name1;
  }
  if (!S1) printf_exit(1, stderr, "\nERROR: %s holds no sequence [FATAL:%s]\n", name1.c_str(), PROGRAM);
  Sequence *T = S2 ? S2 : S1;
  FILE *fp = open_report(s.report);
  if (s.count) {
    fprintf(fp, "Number of seq: %d %d\n", S1->nseq, S1->nseq);
    for (int i = 0; i < S1->nseq; i++) {
      const int len = (int)lower_residues(S1->seq[i]).size();
      fprintf(fp, "%-15s %d %d\n", S1->name[i], len, len);
    }
  }
  bool differ = false;
  if (S1->nseq != T->nseq) {
    fprintf(fp, "DIFFERENCE TYPE 1: Different number of sequences %3d/%3d", S1->nseq, T->nseq);
    differ = true;
  }
  // Beyond the shorter set there is nothing to compare with, so surplus sequences show up in the
  // count message alone.
  const int n = S1->nseq < T->nseq ? S1->nseq : T->nseq;
  for (int i = 0; i < n; i++)
    if (lower_residues(S1->seq[i]) != lower_residues(T->seq[i])) {
      fprintf(fp, "DIFFERENCE TYPE 2: %s is different in the 2 files\n", S1->name[i]);
      differ = true;
    }
  // A second pass, so that the length messages follow the content messages. A length difference is
  // also a content difference: "acg" against "acgt" is reported as type 2 and again as type 3.
  for (int i = 0; i < n; i++) {
    const size_t l1 = lower_residues(S1->seq[i]).size(), l2 = lower_residues(T->seq[i]).size();
    if (l1 != l2) {
      fprintf(fp, "DIFFERENCE TYPE 3: %s has != length in the 2 files (%d-%d)\n", S1->name[i], (int)l1, (int)l2);
      differ = true;
    }
  }
  if (differ)
    fprintf(fp, "\nDIFFERENCES found between:\n\t%s\n\t%s\n**********\n\n", name1.c_str(), name2.c_str());
  close_report(fp);
  free_sequence(S1, -1);
  free_sequence(S2, -1);
  return 0;
}

// Residue numbers (from 1) of every cell of A against the compared set;
// 0 for gaps and for residues the set lacks.
std::vector<std::vector<int>> cell_positions(Alignment *A) {
  // The residue number is the running count r plus the row's offset order[i][1], unless a residue
  // cache exists; then the cache entry at r replaces it. Without a cache, the row "a-cg" with
  // offset 10 gives 11, 0, 12, 13. Zero is reserved for "no residue", and the later steps test for
  // it.
  std::vector<std::vector<int>> pos(A->nseq, std::vector<int>(A->len_aln, 0));
  for (int i = 0; i < A->nseq; i++) {
    int r = 0;
    const int s = A->order[i][0];
    // The cache row's size in ints bounds r, so residues past its end become 0 instead of reading
    // outside the block.
    const long width = A->res_cache && s >= 0 ? read_array_size(A->res_cache[s], sizeof(int)) : 0;
    for (int c = 0; c < A->len_aln; c++) {
      if (is_gap(A->seq_al[i][c])) continue;
      r++;
      int p = r + A->order[i][1];
      if (A->res_cache && s >= 0) p = r < width ? A->res_cache[s][r] : 0;
      pos[i][c] = p > 0 ? p : 0;
    }
  }
  return pos;
}

// Scores -al2 against a library: the weight of the library pairs that the alignment puts in one
// column, divided by the weight of the whole library. The result goes to stdout, whatever -f says.
int library_scoring(Settings &s) {
  Constraint_list *CL = read_constraint_list_file(nullptr, s.lib.c_str());
  if (!CL) printf_exit(1, stderr, "\nERROR: %s is not a readable library [FATAL:%s]\n", s.lib.c_str(), PROGRAM);
  fprintf(stdout, "%s  %s\n", s.lib.c_str(), s.al2.c_str());
  Alignment *A = read_alignment(s.al2);
  Sequence *L = CL->S;
  // library sequence -> row of the alignment
  std::vector<int> row(L->nseq, -1);
  // A negative entry means the alignment has no such sequence. Its library weight still enters the
  // sum, so missing sequences lower the ratio.
  for (int k = 0; k < L->nseq; k++) row[k] = name_is_in_list(L->name[k], A->name, A->nseq, 100);
  long long sum = 0, score = 0;
  std::map<std::pair<long long, long long>, int> weight;
  for (int k = 0; k < L->nseq; k++)
    for (int r = 1; r <= L->len[k]; r++) {
      // Element 0 of an index row bounds its used part, and the entries follow from element 1 in
      // steps of ENTRY_FIELDS. The null test covers residues without a row.
      int *x = CL->residue_index[k][r];
      for (int g = 1; x && g < x[0]; g += ENTRY_FIELDS) {
        sum += x[g + WE];
        // Each side of the key packs a sequence index into the upper 32 bits and a residue number
        // into the lower ones, so sequence 2, residue 5 becomes 2 * 2^32 + 5. Repeated entries for
        // one pair add up, as they do in the sum.
        weight[{(long long)k << 32 | r, (long long)x[g + SEQ2] << 32 | x[g + R2]}] += x[g + WE];
      }
    }
  std::vector<int> lib_of_row(A->nseq, -1);
  for (int k = 0; k < L->nseq; k++)
    if (row[k] >= 0) lib_of_row[row[k]] = k;
  std::vector<int> counter(A->nseq, 0);
  for (int c = 0; c < A->len_aln; c++) {
    // The counters of the whole column move first, because the pair loop below needs the current
    // residue number of both rows. Numbers start at 1, like r in the library loop.
    for (int i = 0; i < A->nseq; i++)
      if (!is_gap(A->seq_al[i][c])) counter[i]++;
    for (int i = 0; i < A->nseq; i++) {
      if (is_gap(A->seq_al[i][c]) || lib_of_row[i] < 0) continue;
      // Both orders of a pair are looked up, since the key is directed: an entry stored from i to
      // j is not found from j to i.
      for (int j = 0; j < A->nseq; j++) {
        if (j == i || is_gap(A->seq_al[j][c]) || lib_of_row[j] < 0) continue;
        auto it = weight.find({(long long)lib_of_row[i] << 32 | counter[i], (long long)lib_of_row[j] << 32 | counter[j]});
        if (it != weight.end()) score += it->second;
      }
    }
  }
  fprintf(stdout, "SCORE:  %d   %d    %.3lf\n", (int)score, (int)sum, sum ? (double)score / (double)sum : 0.0);
  free_sequence(free_aln(A), -1);
  free_constraint_list_full(CL);
  return 0;
}

// An empty denominator gives 0, so categories without pairs print 0.0 rather than dividing by
// zero.
float percent(int num, int den) { return den ? (float)100 * (float)num / (float)den : 0; }

// A negative s selects the tables by sequence at index x, where x equal to the number of sequences
// is the total; otherwise the pair tables at [s][t] are read. The first number is the confirmed
// share of the category, the bracketed one the category's share of the pairs. With 80 pairs, 40 in
// the category and 30 of them confirmed, it prints " 75.0 [ 50.0]".
void category_fields(FILE *fp, Result *R, int x, int s, int t) {
  for (int k = 0; k < R->n_categories; k++) {
    int in, shared, all;
    if (s < 0) {
      in = R->incat[k][x], shared = R->shared[k][x], all = R->all[x];
    } else {
      in = R->pairincat[s][t][k], shared = R->pairshared[s][t][k], all = R->pairall[s][t];
    }
    fprintf(fp, "%5.1f ", percent(shared, in));
    fprintf(fp, "%c%5.1f%c%s", R->open, percent(in, all), R->close, "   ");
  }
}

std::string base_name(const char *file) {
  std::string f = file ? file : "";
  size_t slash = f.rfind('/');
  if (slash != std::string::npos) f = f.substr(slash + 1);
  // Cuts at the last dot, so "dir/a.b.aln" gives "a.b". A dot in first place is kept, or ".aln"
  // would become empty.
  size_t dot = f.rfind('.');
  if (dot != std::string::npos && dot > 0) f = f.substr(0, dot);
  return f;
}

void output_large_header(FILE *fp, Result *R) {
  fprintf(fp, "AL1: %s\n", R->al1_file);
  fprintf(fp, "AL2: %s\n", R->al2_file);
  for (int i = 0; i < R->n_layers; i++) {
    fprintf(fp, "ST %d: %s [%s]/[", i, R->st_file[i], R->st_format[i]);
    // Relies on the null pointer that read_layers leaves after the last rule.
    for (char **r = R->st_rules[i]; r && *r; r++) fprintf(fp, "%s ", *r);
    fprintf(fp, "]\n");
  }
}

void output_header(FILE *fp, Result *R) {
  fprintf(fp, "%s\n", std::string(16 * R->n_categories + 37, '*').c_str());
  fprintf(fp, "%-10s %-10s %s%-3s%s", "seq1", "seq2", "   ", "Sim", "   ");
  // A category heading takes 12 + 3 + 1 = 16 characters, the width category_fields prints per
  // category and the factor in the line of stars. Change these together or the columns drift
  // apart.
  for (int k = 0; k < R->n_categories; k++) fprintf(fp, "%-12s%s ", R->categories[k].name, "   ");
  fprintf(fp, "%-5s", "Tot");
  fprintf(fp, "\n");
}

// Index n, one past the last sequence, holds the totals in the count arrays and the overall mean
// in sim_mean.
void output_total_results(FILE *fp, Result *R) {
  const int n = R->al1->nseq;
  fprintf(fp, "%-13s %-7d%s", base_name(R->al1_file).c_str(), n, "   ");
  fprintf(fp, "%5.1f%s", R->sim_mean[n], "   ");
  category_fields(fp, R, n, -1, -1);
  fprintf(fp, "%c%5d%c\n", R->open, R->all[n], R->close);
}

void output_sequence_results(FILE *fp, Result *R) {
  for (int i = 0; i < R->al1->nseq; i++) {
    fprintf(fp, "%-10s %-10s%s", R->al1->name[i], "..", "   ");
    fprintf(fp, "%5.1f%s", R->sim_mean[i], "   ");
    category_fields(fp, R, i, -1, -1);
    fprintf(fp, "%c%5d%c\n", R->open, R->all[i], R->close);
  }
}

// Prints a pair once, with i below j; the tables are filled symmetrically. It reads sim and the
// pair tables without a null test, so they must have been made, which comparison does when the
// format string contains p.
void output_pair_wise_sequence_results(FILE *fp, Result *R) {
  for (int i = 0; i < R->al1->nseq; i++)
    for (int j = i + 1; j < R->al1->nseq; j++) {
      fprintf(fp, "%-10s %-10s%s", R->al1->name[i], R->al1->name[j], "   ");
      fprintf(fp, "%5.1f%s", R->sim[i][j], "   ");
      category_fields(fp, R, -1, i, j);
      fprintf(fp, "%c%5d%c\n", R->open, R->pairall[i][j], R->close);
    }
}

// Key of a column: the residue number of every row (0: gap).
std::string column_key(const std::vector<std::vector<int>> &pos, int c) {
  // The comma after each number keeps columns apart that would otherwise run together: 1 and 12
  // give "1,12,", while 11 and 2 give "11,2,".
  std::string key;
  for (const auto &row : pos) key.append(std::to_string(row[c])).push_back(',');
  return key;
}

// Columns without a residue have to be left out of the matching, since their keys consist of zeros
// and would confirm one another.
bool column_has_residue(const std::vector<std::vector<int>> &pos, int c) {
  for (const auto &row : pos)
    if (row[c]) return true;
  return false;
}

// The two alignments of a comparison after trimming, and what the counting
// leaves for the agreement case of al1.
struct Compared_pair {
  Alignment *A = nullptr, *B = nullptr;  // al1, al2
  // S is the set both alignments are restricted to; own1 and own2 are the sets they were read
  // with, remembered so that free_comparison can release them.
  Sequence *S = nullptr, *own1 = nullptr, *own2 = nullptr;
  int n = 0;
  std::vector<std::vector<int>> p1, p2;  // residue numbers of al1 and al2 cells
  std::vector<std::map<int, int>> col2;  // per row: residue -> column of al2
  std::vector<char> column_ok;           // confirmed columns of al1 ("column", "tc")
  // per residue of al1: entries involving it, and confirmed ones
  std::vector<std::vector<int>> involved, agreed;
};

// al1 and al2 on the sequences they share.
void read_compared_pair(const Settings &s, Compared_pair &c) {
  c.A = read_alignment(s.al1);
  c.B = read_alignment(s.al2);
}

// The rows of al1 that the restriction to the shared sequences keeps: those
// whose name (over 300 characters) al2 holds.
int shared_row_count(const Compared_pair &c) {
  std::unordered_set<std::string> names;
  for (int i = 0; i < c.B->nseq; i++) names.insert(std::string(c.B->name[i]).substr(0, 300));
  int n = 0;
  for (int i = 0; i < c.A->nseq; i++) n += names.count(std::string(c.A->name[i]).substr(0, 300)) > 0;
  return n;
}

// Both alignments on the sequences they share, in al1's order.
void restrict_to_shared(Compared_pair &c) {
  // The original sets are saved before the alignments are fitted to the shared one. Afterwards row
  // i means the same sequence in both alignments, and the counting depends on that because it uses
  // one index for both.
  c.own1 = c.A->S;
  c.own2 = c.B->S;
  c.S = trim_aln_seq(c.A, c.B);
  fix_aln_seq(c.A, c.S);
  fix_aln_seq(c.B, c.S);
  c.n = c.A->nseq;
}

// Residues found in one alignment only are marked '>' and take no part.
void hide_unshared_residues(Compared_pair &c) {
  Alignment *A = c.A, *B = c.B;
  const int n = c.n;
  c.p1 = cell_positions(A);
  c.p2 = cell_positions(B);
  auto &p1 = c.p1, &p2 = c.p2;
  c.col2.assign(n, {});
  for (int i = 0; i < n; i++)
    for (int col = 0; col < B->len_aln; col++)
      if (p2[i][col]) c.col2[i][p2[i][col]] = col;
  // Filled before al1 is masked, so the second loop still compares al2 with the residues al1 had
  // at the start. If al1 holds residues 1-5 of a sequence and al2 3-5, residues 1 and 2 of al1
  // become '>' with number 0.
  std::vector<std::map<int, bool>> in1(n);
  for (int i = 0; i < n; i++)
    for (int col = 0; col < A->len_aln; col++)
      if (p1[i][col]) in1[i][p1[i][col]] = true;
  for (int i = 0; i < n; i++) {
    for (int col = 0; col < A->len_aln; col++)
      if (p1[i][col] && !c.col2[i].count(p1[i][col])) {
        A->seq_al[i][col] = '>';
        p1[i][col] = 0;
      }
    for (int col = 0; col < B->len_aln; col++)
      if (p2[i][col] && !in1[i].count(p2[i][col])) {
        B->seq_al[i][col] = '>';
        // The map entry goes first because its key is the number that the next statement clears.
        c.col2[i].erase(p2[i][col]);
        p2[i][col] = 0;
      }
  }
}

// A column of al1 is confirmed when al2 holds the same column.
void confirm_columns(Compared_pair &c) {
  c.column_ok.assign(c.A->len_aln, 0);
  // Keys are built from the masked numbers, so hide_unshared_residues must have run. A column
  // matches on the residue or gap of every row: 5, 0, 7 is confirmed by 5, 0, 7 and not by 5, 6,
  // 7.
  std::map<std::string, int> ref;
  for (int col = 0; col < c.B->len_aln; col++)
    if (column_has_residue(c.p2, col)) ref[column_key(c.p2, col)] = 1;
  for (int col = 0; col < c.A->len_aln; col++)
    c.column_ok[col] = column_has_residue(c.p1, col) && ref.count(column_key(c.p1, col));
}

// The "-st" layers, and their descriptions for the large header.
void read_layers(Settings &s, Result &R, Alignment *A, Alignment *B) {
  for (size_t l = 0; l < s.layers.size(); l++) {
    std::vector<char *> rules;
    for (std::string &r : s.layers[l].rules) rules.push_back(&r[0]);
    // The layers built so far are passed in and replaced by the result, so successive "-st"
    // options accumulate in the order given.
    R.layers = read_structure(s.layers[l].file.c_str(), s.layers[l].format.c_str(), A, B, R.layers,
                              (int)rules.size(), rules.data());
  }
  R.n_layers = (int)s.layers.size();
  R.st_file = static_cast<char **>(vcalloc(R.n_layers + 1, sizeof(char *)));
  R.st_format = static_cast<char **>(vcalloc(R.n_layers + 1, sizeof(char *)));
  R.st_rules = static_cast<char ***>(vcalloc(R.n_layers + 1, sizeof(char **)));
  for (int l = 0; l < R.n_layers; l++) {
    // Borrowed pointers: the strings belong to the Settings, which must outlive the Result and
    // stay unchanged. Just the pointer arrays are allocated here and freed later.
    R.st_file[l] = const_cast<char *>(s.layers[l].file.c_str());
    R.st_format[l] = const_cast<char *>(s.layers[l].format.c_str());
    // One slot more than there are rules stays null and ends the list for output_large_header.
    R.st_rules[l] = static_cast<char **>(vcalloc(s.layers[l].rules.size() + 1, sizeof(char *)));
    for (size_t k = 0; k < s.layers[l].rules.size(); k++) R.st_rules[l][k] = &s.layers[l].rules[k][0];
  }
}

// A [s][t][k] table of n × n × K ints in two blocks (pointers, counts).
int ***declare_pair_table(int n, int K) {
  int ***table = static_cast<int ***>(vcalloc((size_t)n, sizeof(int **)));
  int **rows = static_cast<int **>(vcalloc((size_t)n * n, sizeof(int *)));
  int *counts = static_cast<int *>(vcalloc((size_t)n * n * K, sizeof(int)));
  for (size_t s = 0; s < (size_t)n; s++) {
    table[s] = rows + s * n;
    // With n = 4 and K = 3, the counts of pair [1][2] start at (1 * 4 + 2) * 3 = 18. The products
    // are formed in size_t because n * n * K can exceed an int.
    for (size_t t = 0; t < (size_t)n; t++) table[s][t] = counts + (s * n + t) * K;
  }
  return table;
}

void free_pair_table(int ***table) {
  if (!table) return;
  // Goes from the inside out, as the addresses of the two blocks are reachable only through the
  // outer levels. A table needs at least one row for this, which the n + 1 in declare_counts
  // ensures.
  vfree(table[0][0]);
  vfree(table[0]);
  vfree(table);
}

// The report by pair of sequences ("p" in -io_format) is the only reader
// of the tables that grow with the pairs of sequences.
bool pairs_reported(const Settings &s) { return s.io_format.find('p') != std::string::npos; }

// Bytes of the pair tables and the similarity table of n sequences.
double pair_table_bytes(int n, int K) {
  // Mirrors what declare_counts allocates: one int per cell, and twice a pointer with K counts,
  // plus a float per pair for the similarities. With 8-byte pointers, n = 1000 and K = 1 this is
  // 1001 * 1001 * 28 + 4,000,000 = 32,056,028 bytes. Working in double avoids integer overflow for
  // large sets. A new pair table must be added here too.
  const double pairs = (double)(n + 1) * (n + 1);
  return pairs * (sizeof(int) + 2 * (sizeof(int *) + K * sizeof(int))) + (double)n * n * sizeof(float);
}

// Stops before making pair tables that the machine cannot hold.
void check_pair_table_memory(int n, int K) {
  const Memory_bound ceiling = memory_bound(true);
  const double need = pair_table_bytes(n, K), there = ceiling.bytes;
  // A bound of zero or less counts as unknown, and the run goes on.
  if (there <= 0 || need <= there) return;
  printf_exit(1, stderr,
              "\nERROR: the report by pair of sequences (-io_format with p) of %d sequences would take about %s, "
              "more than the %s %s: leave out the letter p to report the total and the sequences [FATAL:%s]\n",
              n, memory_amount(need).c_str(), memory_amount(there).c_str(), ceiling.what.c_str(), PROGRAM);
}

// At least one category slot is made even when none was parsed, because write_agreement_case reads
// the counts of category 0. The memory estimate and the allocation both use this number.
int count_categories(const Result &R) { return R.n_categories > 0 ? R.n_categories : 1; }

// Arrays have n + 1 places, with the total at index n. Without a pair report the pair tables stay
// null, and the counting functions test for that before writing to them.
void declare_counts(Result &R, int n, bool pairs) {
  const int K = count_categories(R);
  R.all = static_cast<int *>(vcalloc(n + 1, sizeof(int)));
  R.incat = declare_int(K, n + 1);
  R.shared = declare_int(K, n + 1);
  if (!pairs) return;
  R.pairall = declare_int(n + 1, n + 1);
  R.pairincat = declare_pair_table(n + 1, K);
  R.pairshared = declare_pair_table(n + 1, K);
}

// "sp" and "column": every ordered pair of residues of one column of al1.
void count_column_pairs(const Settings &s, Result &R, Compared_pair &c, int col, const std::vector<int> &rows) {
  const bool sp = s.compare_mode == "sp";
  const int n = c.n;
  // Both orders of a pair are visited, and each visit adds to the total and to both sequences. A
  // column with three residues thus adds 6 to the total and 4 to each of its sequences. The
  // percentages are unaffected, since numerator and denominator grow alike.
  for (int si : rows)
    for (int ti : rows) {
      if (si == ti) continue;
      const int a = c.p1[si][col], b = c.p1[ti][col];
      bool ok = false;
      if (sp) {
        // In "sp" mode a pair is confirmed when al2 places both residues in one column, whatever
        // the other rows hold there. The "column" mode gives all pairs of a column the same
        // verdict.
        auto x = c.col2[si].find(a), y = c.col2[ti].find(b);
        ok = x != c.col2[si].end() && y != c.col2[ti].end() && x->second == y->second;
      } else {
        ok = c.column_ok[col];
      }
      R.all[n]++, R.all[si]++, R.all[ti]++;
      if (R.pairall) R.pairall[si][ti]++, R.pairall[ti][si]++;
      // Counted for si alone, so a residue ends up with its number of partners: 2 in a column of
      // three. These counts come before the category test, so the letter case depends on all
      // pairs, in a category or not.
      c.involved[si][col]++;
      c.agreed[si][col] += ok;
      for (int k = 0; k < R.n_categories; k++) {
        if (!is_in_struct_category(si, ti, a, b, R.layers, R.categories[k].tokens, R.categories[k].n_tokens))
          continue;
        R.incat[k][n]++, R.incat[k][si]++, R.incat[k][ti]++;
        if (R.pairincat) R.pairincat[si][ti][k]++, R.pairincat[ti][si][k]++;
        if (ok) {
          R.shared[k][n]++, R.shared[k][si]++, R.shared[k][ti]++;
          if (R.pairshared) R.pairshared[si][ti][k]++, R.pairshared[ti][si][k]++;
        }
        if (s.print_pair && R.layers) {
          // Sits inside the category loop, so a pair is printed once per category it falls in. A
          // residue number beyond the layer's length shows as '?' and is not used as an index.
          std::string sa, sb;
          for (int l = 0; l < R.layers->n_fields; l++) {
            sa.push_back((char)(a <= R.layers->len[si] ? R.layers->struc[si][a][l] : '?'));
            sb.push_back((char)(b <= R.layers->len[ti] ? R.layers->struc[ti][b][l] : '?'));
          }
          HERE("%s,%s,%s", sa.c_str(), sb.c_str(), ok ? "Y" : "N");
        }
      }
    }
}

// "tc": the pairs of one column counted by category; the column counts for
// the total when all its pairs fall in the category.
void count_whole_column(Result &R, Compared_pair &c, int col, const std::vector<int> &rows) {
  const bool ok = c.column_ok[col];
  const int n = c.n;
  for (int si : rows)
    for (int ti : rows) {
      if (si == ti) continue;
      // A residue gets one count per partner and either as many agreements or none, so its
      // agreement is 0 or 100 percent.
      c.involved[si][col]++;
      c.agreed[si][col] += ok;
    }
  for (int k = 0; k < R.n_categories; k++) {
    int pairs = 0, in = 0;
    // Here y runs above x, so a pair is counted once, unlike in count_column_pairs.
    for (size_t x = 0; x < rows.size(); x++)
      for (size_t y = x + 1; y < rows.size(); y++) {
        const int si = rows[x], ti = rows[y];
        pairs++;
        if (!is_in_struct_category(si, ti, c.p1[si][col], c.p1[ti][col], R.layers, R.categories[k].tokens,
                                   R.categories[k].n_tokens))
          continue;
        in++;
        R.incat[k][si]++, R.incat[k][ti]++;
        if (R.pairincat) R.pairincat[si][ti][k]++, R.pairincat[ti][si][k]++;
        if (ok) {
          R.shared[k][si]++, R.shared[k][ti]++;
          if (R.pairshared) R.pairshared[si][ti][k]++, R.pairshared[ti][si][k]++;
        }
      }
    // The total counts columns in this mode, while the figures by sequence and by pair count
    // residue pairs. The test for in > 0 keeps out columns with fewer than two residues.
    if (in > 0 && in == pairs) {
      R.incat[k][n]++;
      if (ok) R.shared[k][n]++;
    }
  }
}

void count_agreement(const Settings &s, Result &R, Compared_pair &c) {
  const bool by_pair = s.compare_mode == "sp" || s.compare_mode == "column", tc = s.compare_mode == "tc";
  c.involved.assign(c.n, std::vector<int>(c.A->len_aln, 0));
  c.agreed = c.involved;
  std::vector<int> rows;
  // Rows whose number is 0 in a column, whether gaps or hidden residues, are left out here, so the
  // counting functions need no gap test.
  for (int col = 0; col < c.A->len_aln; col++) {
    rows.clear();
    for (int i = 0; i < c.n; i++)
      if (c.p1[i][col]) rows.push_back(i);
    if (by_pair) count_column_pairs(s, R, c, col, rows);
    else if (tc) count_whole_column(R, c, col, rows);
  }
}

// al1 with its residues in upper case where they agree with al2, written
// in the chosen format.
void write_agreement_case(const Settings &s, const Result &R, Compared_pair &c) {
  Alignment *A = c.A;
  for (int i = 0; i < c.n; i++)
    for (int col = 0; col < A->len_aln; col++) {
      char &ch = A->seq_al[i][col];
      if (is_gap(ch)) continue;
      const int in = c.involved[i][col];
      // The percentage is cut to an integer: 2 agreements out of 3 give 66, below the default
      // threshold of 100. A residue without partners has no evidence against it and is put in
      // upper case; the test on in also prevents a division by zero.
      if (in > 0 && 100 * c.agreed[i][col] / in < s.threshold)
        ch = s.modif == "lower" ? (char)tolower((unsigned char)ch) : s.modif[0];
      else
        ch = (char)toupper((unsigned char)ch);
    }
  A->residue_case = 2;
  // The alignment score is the confirmed percentage of the first category over all sequences, with
  // the fraction dropped.
  A->score_aln = A->score =
      R.incat[0][c.n] ? (int)((float)100 * (float)R.shared[0][c.n] / (float)R.incat[0][c.n]) : 0;
  if (aln_writer) aln_writer(s.out_format.c_str(), A, s.out_file.c_str());
  else if (s.out_format == "clustalw" || s.out_format == "aln" || s.out_format == "clustalw_aln")
    output_clustal_aln(s.out_file.c_str(), A);
  else
    printf_exit(1, stderr, "\nERROR: output format %s is not available here [FATAL:%s]\n", s.out_format.c_str(),
                PROGRAM);
}

// Frees what comparison allocated, but not the file names, formats and rules, which belong to the
// Settings. The count of similarity categories is passed in by the caller, unlike the other
// counts, which are read from the Result.
void free_comparison(Result &R, int n_sim, Compared_pair &c) {
  for (int l = 0; l < R.n_layers; l++) vfree(R.st_rules[l]);
  vfree(R.st_rules);
  vfree(R.st_file);
  vfree(R.st_format);
  free_structure(R.layers);
  vfree(R.all);
  free_int(R.pairall, -1);
  free_int(R.incat, -1);
  free_int(R.shared, -1);
  free_pair_table(R.pairincat);
  free_pair_table(R.pairshared);
  free_float(R.sim, -1);
  vfree(R.sim_mean);
  free_category_list(R.categories, R.n_categories);
  free_category_list(R.sim_category, n_sim);
  free_aln(c.A);
  free_aln(c.B);
  free_sequence(c.S, -1);
  free_sequence(c.own1, -1);
  free_sequence(c.own2, -1);
}

// Runs the comparison in an order its steps depend on: restrict both alignments to shared
// sequences, mask unshared residues, confirm columns from the masked numbers, read the layers,
// then count. The report comes next, and the agreement case last, since it changes the letters of
// al1.
int comparison(Settings &s) {
  Result R{};
  R.open = s.open;
  R.close = s.close;
  R.al1_file = s.al1.c_str();
  R.al2_file = s.al2.c_str();
  // "3d_ali" is a short name for a ready-made category list: two categories for the report, one
  // for the similarity.
  const std::string io_cat = s.io_cat == "3d_ali" ? "[b][b]+[h][h]=[struc];[*][*]=[tot]" : s.io_cat;
  const std::string sim_cat = s.sim_cat == "3d_ali" ? "[b][b]+[h][h]=[struc]" : s.sim_cat;
  R.n_categories = parse_category_list(io_cat.c_str(), &R.categories);
  const int n_sim = parse_category_list(sim_cat.c_str(), &R.sim_category);

  if (s.al1.empty() || s.al2.empty())
    printf_exit(1, stderr, "\nERROR: aln_compare needs -al1 and -al2 [FATAL:%s]\n", PROGRAM);
  Compared_pair c;
  read_compared_pair(s, c);
  const bool pairs = pairs_reported(s);
  // before the restriction to the shared sequences, which takes long on many
  // rows
  if (pairs) check_pair_table_memory(shared_row_count(c), count_categories(R));
  restrict_to_shared(c);
  R.al1 = c.A;
  R.al2 = c.B;
  hide_unshared_residues(c);
  // The "sp" mode looks up residue positions directly and does not read column_ok, so the column
  // keys are built for the other two modes alone.
  if (s.compare_mode == "column" || s.compare_mode == "tc") confirm_columns(c);
  read_layers(s, R, c.A, c.B);
  declare_counts(R, c.n, pairs);
  count_agreement(s, R, c);

  Alignment *SA = s.sim_aln == "al1" ? c.A : c.B;
  // Only the first similarity category is used, even if -sim_cat lists several.
  char **sim_tokens = n_sim ? R.sim_category[0].tokens : nullptr;
  const int n_sim_tokens = n_sim ? R.sim_category[0].n_tokens : 0;
  // A pair report needs the full similarity table, from which the means are derived. Otherwise the
  // means are computed without keeping that table, whose size grows with the square of the number
  // of sequences.
  if (pairs) {
    R.sim = get_aln_compare_sim(SA, R.layers, sim_tokens, n_sim_tokens, s.sim_matrix.c_str());
    R.sim_mean = analyse_sim(SA, R.sim);
  } else {
    R.sim_mean = aln_compare_sim_means(SA, R.layers, sim_tokens, n_sim_tokens, s.sim_matrix.c_str());
  }

  FILE *fp = open_report(s.report);
  output_format(s.io_format.c_str(), fp, &R);
  close_report(fp);

  if (s.output_aln) write_agreement_case(s, R, c);
  free_comparison(R, n_sim, c);
  return 0;
}

}  // namespace

// The writer is process-wide and has to be set before aln_compare runs with -output_aln in a
// format other than Clustal.
void connect_compare_aln_writer(Compare_aln_writer writer) { aln_writer = writer; }

// Sections appear in the order of the letters, and a repeated letter repeats its section; unknown
// letters are skipped. "hts" gives the small header, the total, then the lines by sequence.
FILE *output_format(const char *letters, FILE *fp, Result *R) {
  for (const char *l = letters; l && *l; l++) {
    if (*l == 'H') output_large_header(fp, R);
    else if (*l == 'h') output_header(fp, R);
    else if (*l == 't') output_total_results(fp, R);
    else if (*l == 's') output_sequence_results(fp, R);
    else if (*l == 'p') output_pair_wise_sequence_results(fp, R);
  }
  return fp;
}

void output_informations() {
  static const char *const lines[] = {
      "******INPUT***************************",
      "\n-al1 al1_file",
      "\n-al2 al2_file",
      "\n-compare_mode [sp] or column or tc",
      "\n-pep (compare only the sequences",
      "\n-count",
      "\n-pep1 pep1_file",
      "\n-pep1 pep2_file",
      "\n-st  str_file st_format conversion",
      "\n   **st_format:  aln, pep",
      "\n   **conversion: 3d_ali,  conv abcZ #X",
      "\nNOTE: Several structures in a row are possible",
      "\n\n****DISTANCE MEASURE*****************",
      "\n-sim_cat category_format  or category_name",
      "\n       **category_format: [*][*]=[tot]",
      "\n       **category_name  : 3d_ali (<=>[h][h]+[e][e]=[Struc]",
      "\n-sim_matrix matrix_name",
      "\n          **matrix_name: idmat,pam250mt..",
      "\n-sim_aln al1 or al2",
      "\n\n****COMPARISON***********************",
      "\n-io_cat category_format or category_name",
      "\n      **category_format: [*][*]=[tot]",
      "\n      **category_name  : 3d_ali(<=>[h][h]+[e][e]=[Struc];[*][*]=[Tot]",
      "\n\nNOTE: if two structures:",
      "\n[he.123][#]=[he123VShe123];[beh.*][he.2345]=[other]",
      "\n\n****OUTPUT****************************",
      "\n-f stdout",
      "\n   stderr",
      "\n   file_name",
      "\n-io_format hts",
      "\n           H ->large Header",
      "\n           h ->small Header",
      "\n           t ->global (average)results",
      "\n           s ->average results for each sequence",
      "\n           p ->results for each pair of sequences",
      "\n-print_pair           Print structures of pair residues and correctness by ref",
      "\n-output_aln           Outputs al1 with conserved bits in Upper",
      "\n-output_aln_threshold [100]",
      "\n-output_aln_file      [stdout]",
      "\n-output_aln_format    [clustalw]",
      "\n-output_aln_motif     [lower]",
  };
  fprintf(stderr, "\nPROGRAM: %s (%s)\n", PROGRAM, VERSION);
  for (const char *l : lines) fputs(l, stderr);
  fputs("\n", stderr);
  myexit(0);
}

int aln_compare(int argc, char **argv) {
  if (argc < 2) output_informations();
  for (const char *h : {"h", "-h", "help", "-help", "-man", "?"})
    if (!strcmp(argv[1], h)) output_informations();
  Settings s = read_settings(argc, argv);
  // Names left empty are skipped, because a missing -al1 is legitimate with -pep, where the
  // standard input takes its place.
  for (const std::string *f : {&s.al1, &s.al2, &s.pep1, &s.pep2})
    if (!f->empty() && !check_file_exists(f->c_str())) {
      fprintf(stderr, "\nERROR: %s DOES NOT EXIST[FATAL:%s]\n", f->c_str(), "ZORVAK");
      myexit(1);
    }
  refuse_compare_outputs(s);
  // each input is read once, however many of the names give it
  std::vector<std::unique_ptr<Kept_file_text>> kept;
  // The vector keeps these objects alive until the function returns, which covers the three calls
  // below; a narrower scope would drop the texts before they are read.
  for (const std::string *f : {&s.al1, &s.al2, &s.pep1, &s.pep2})
    if (!f->empty()) kept.push_back(std::make_unique<Kept_file_text>(f->c_str()));
  // A library takes precedence over the sequence check, and the full comparison runs when neither
  // was asked for.
  if (!s.lib.empty()) return library_scoring(s);
  if (s.pep) return sequence_check(s);
  return comparison(s);
}
