// Residue case, marking and counting steps: case and symbol filters driven
// by a score alignment, case-coded copies, colour digits and edits at given
// residues, searches, counts, residue-pair counts, conserved columns and
// the coding of residues by age.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/column_counts.h"
#include "alnutil/residue_filters.h"
#include "alnutil/score_queries.h"
#include "reformat/reformat_steps.h"
#include "reformat/step_support.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Changes, marks, searches and counts single residues, often guided by the digits of the score
// alignment in s->score. residue_step sends each step to its handler; find and the counting steps
// print their result and end the run, while the editing ones leave a changed target behind. Symbol
// rules and the consensus switch live in s->settings, so they last from one step to the next.
// Value words go through read_range and edits by residue go through triplets.
enum { SYMBOLS = 300 };

int clean_flag;

bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

// A value word: a digit 0..9 or a bracketed range "[a-b]"; false for any
// other word. A value or range outside 0..9 ends the run.
bool read_range(const Reformat_step *s, const char *w, int *lo, int *hi)
{
  // A single digit is a range of one: "7" gives low 7 and high 7.
  if (is_number(w)) {
    *lo = *hi = atoi(w);
  } else if (w[0] == '[') {
    // extra catches text after the bracket: "[2-5]" converts two items and passes, "[2-5]x"
    // converts three and ends the run.
    char extra;
    if (sscanf(w, "[%d-%d]%c", lo, hi, &extra) != 2)
      step_fail(s, "the range %s is not written [low-high]", w);
  } else {
    return false;
  }
  if (*lo < 0 || *hi > 9 || *lo > *hi) step_fail(s, "the value %s is not within 0..9", w);
  return true;
}

// The table is allocated once and reused; only the count goes back to 0, and old entries are
// overwritten as rules are added.
void reset_symbols(Action_data_struc *settings)
{
  if (!settings->symbol_list) settings->symbol_list = declare_char(SYMBOLS, SYMBOLS);
  settings->n_symbol = 0;
}

void add_symbol(const Reformat_step *s, Action_data_struc *settings, const char *w)
{
  if (settings->n_symbol >= SYMBOLS) step_fail(s, "more than %d symbol rules", SYMBOLS);
  // A table row holds 300 characters with the terminator, so the longest rule has 299.
  if (strlen(w) >= SYMBOLS) step_fail(s, "the symbol rule %s is too long", w);
  strcpy(settings->symbol_list[settings->n_symbol++], w);
}

// Calls the residue filter once for each score value concerned. "upper [3-5]" makes three calls,
// for 3, 4 and 5, while "keep [3-5]" converts the residues of the other seven values, 0 to 2 and 6
// to 9. Each call takes the alignment the previous one returned.
void filter(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Action_data_struc *set = s->settings;
  // -1 means that no value was given. rules is the index of the first word that holds a symbol
  // rule: 1, or 2 when a value word comes before it.
  int lo = -1, hi = -1, rules = 1;
  bool value_word = false;
  Alignment *source = s->score ? s->score->A : nullptr;
  Alignment *gap_cache = nullptr;
  if (s->n > 1) {
    if (!strcmp(s->words[1], "gap")) {
      // "gap" replaces the score alignment with a temporary one made from the target itself and
      // selects its value 0.
      gap_cache = aln2gap_cache(A, 0);
      source = gap_cache;
      lo = hi = 0;
      value_word = true;
    } else {
      value_word = read_range(s, s->words[1], &lo, &hi);
    }
    if (value_word) rules = 2;
  }
  // The rules are replaced only by "keep" or by words that bring new ones. "convert 5" alone
  // therefore reuses the rules left by an earlier step.
  if (is(s, "keep") || s->n > 2 || (s->n > 1 && !value_word)) {
    reset_symbols(set);
    if (is(s, "keep"))
      add_symbol(s, set, "#-");
    else
      for (int k = rules; k < s->n; k++) add_symbol(s, set, s->words[k]);
  }
  // With a value given, all ten digits are visited, since "keep" acts on those outside the range.
  // Without one there is a single pass with -1.
  const int first = lo == -1 ? -1 : 0, last = lo == -1 ? -1 : 9;
  for (int v = first; v <= last; v++) {
    const bool inside = v == -1 || (v >= lo && v <= hi);
    if (inside) {
      if (is(s, "convert"))
        A = filter_aln_convert(A, source, set->use_consensus, v, set->n_symbol, set->symbol_list);
      else if (is(s, "upper"))
        A = filter_aln_lower_upper(A, source, set->use_consensus, v);
      else if (is(s, "lower"))
        A = filter_aln_upper_lower(A, source, set->use_consensus, v);
      else if (is(s, "switchcase"))
        A = filter_aln_switchcase(A, source, set->use_consensus, v);
    } else if (is(s, "keep")) {
      A = filter_aln_convert(A, source, set->use_consensus, v, set->n_symbol, set->symbol_list);
    }
  }
  s->target->A = A;
  free_aln(gap_cache);
  // An existing sequence set is left as it was; only a missing one is made from the filtered rows.
  if (!s->target->S) rebuild_target_seq(s);
}

struct Triplet {
  std::string name;
  // Residue number within the row, counted from 1 without gaps.
  int position;
  std::string value;
};

// Triplets from the words (from word 1, a short last one reading empty
// words), or with one word from the file, read with the line pattern.
std::vector<Triplet> triplets(const Reformat_step *s, bool numeric_value, bool *from_file)
{
  std::vector<Triplet> out;
  *from_file = s->n == 2;
  if (!*from_file) {
    // Three words make one triplet: "s1 3 x s2 8 y" starts at words 1 and 4.
    for (int k = 1; k < s->n; k += 3) out.push_back({s->words[k], atoi(s->words[k + 1]), s->words[k + 2]});
    return out;
  }
  FILE *fp = fopen(s->words[1], "r");
  if (!fp) step_fail(s, "could not open the file %s", s->words[1]);
  // Room for the 1000 characters that the read patterns allow, plus the terminator.
  char name[1001], value[1001];
  int position, colour;
  while (true) {
    if (numeric_value) {
      // Reading stops at the first entry that does not fit the pattern, and anything after it is
      // ignored.
      if (fscanf(fp, "%1000s %d %d\n", name, &position, &colour) != 3) break;
      snprintf(value, sizeof value, "%d", colour);
    } else if (fscanf(fp, "%1000s %d %1000s\n", name, &position, value) != 3) {
      break;
    }
    out.push_back({name, position, value});
  }
  fclose(fp);
  return out;
}

// The score data set receives a copy of the target with its own sequences, and the digits are
// written into those sequences, where residue numbers can be used directly as indices. The target
// itself is not changed.
void color_residue(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  if (!s->score) step_fail(s, "needs a score data set");
  Sequence_data_struc *D = s->score;
  Alignment *copy = copy_aln(A, nullptr);
  Sequence *S = aln2seq(copy);
  copy->S = S;
  replace_data_aln(s, D, copy);
  replace_data_seq(s, D, S);
  bool from_file;
  for (const Triplet &t : triplets(s, true, &from_file)) {
    const int row = name_is_in_list(t.name.c_str(), A->name, A->nseq, 100);
    if (row < 0) {
      fprintf(stderr, "\nWARNING: Could not find Sequence %s", t.name.c_str());
      // An unknown name only gives a warning, whereas a position outside the sequence ends the
      // run.
      continue;
    }
    const int i = name_is_in_list(t.name.c_str(), S->name, S->nseq, 100);
    const int len = (int)strlen(S->seq[i]);
    if (t.position < 1 || t.position > len)
      step_fail(s, "residue %d of %s is outside 1..%d", t.position, t.name.c_str(), len);
    const int colour = atoi(t.value.c_str());
    // A colour read from a file is written as it is, so 3 gives '3'; from the words it counts from
    // 1, so 3 gives '2'.
    S->seq[i][t.position - 1] = (char)('0' + colour - (from_file ? 0 : 1));
  }
  // Until this call the digits exist only in the sequences; it carries them into the score
  // alignment.
  seq2aln(S, D->A, 1);
}

void edit_residue(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  int **pos = aln2inv_pos(A);
  bool from_file;
  for (const Triplet &t : triplets(s, false, &from_file)) {
    const int row = name_is_in_list(t.name.c_str(), A->name, A->nseq, 100);
    if (row < 0) {
      fprintf(stderr, "\nWARNING: Could not find Sequence %s", t.name.c_str());
      continue;
    }
    int n_res = 0;
    for (int c = 0; c < A->len_aln; c++) n_res += !is_gap(A->seq_al[row][c]);
    // This check must come before pos is read, since the position is used as its index.
    if (t.position < 1 || t.position > n_res)
      step_fail(s, "residue %d of %s is outside 1..%d", t.position, t.name.c_str(), n_res);
    // pos gives the 1-based column of a residue. In "A-CG" residue 2 is in column 3, so index 2 is
    // edited.
    char &x = A->seq_al[row][pos[row][t.position] - 1];
    // "upper" and "lower" change the case, other text writes only its first character, and an
    // empty value leaves the residue alone.
    if (t.value == "upper")
      x = (char)toupper((unsigned char)x);
    else if (t.value == "lower")
      x = (char)tolower((unsigned char)x);
    else if (!t.value.empty())
      x = t.value[0];
  }
  free_int(pos, -1);
  rebuild_target_seq(s);
}

void find(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  const char *w = s->words[1];
  const char *set = !strcmp(w, "lower")   ? "abcdefghijklmnopqrstuvwxyz"
                    : !strcmp(w, "upper") ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          : w;
  for (int i = 0; i < A->nseq; i++) {
    int r = 0;
    for (const char *p = A->seq_al[i]; *p; p++) {
      // r is the number of residues up to and including this character. In "AC-g" a search for
      // "lower" prints 3 and 4. A matching gap reports the residue before it, or 0 at the start of
      // the row.
      r += !is_gap(*p);
      if (set[0] && strchr(set, *p)) fprintf(stdout, "%s %d %d\n", A->name[i], r, r + 1);
    }
  }
  myexit(0);
}

void count(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Action_data_struc *set = s->settings;
  int lo = -1, hi = -1;
  const bool value_word = s->n > 1 && read_range(s, s->words[1], &lo, &hi);
  if (s->n > 2 || (s->n > 1 && !value_word)) {
    reset_symbols(set);
    // Rules start after the value word if there is one. A value word alone leaves the rules of an
    // earlier step in force.
    for (int k = value_word && s->n > 2 ? 2 : 1; k < s->n; k++) add_symbol(s, set, s->words[k]);
  }
  Alignment *score = s->score ? s->score->A : nullptr;
  int *counts = nullptr;
  // Only the values in the range are visited, and the counts array is handed back to each call so
  // that the totals add up.
  const int first = lo == -1 ? -1 : lo, last = lo == -1 ? -1 : hi;
  for (int v = first; v <= last; v++)
    counts = count_in_aln(A, score, v, set->n_symbol, set->symbol_list, counts);
  for (int k = 0; k < set->n_symbol; k++) fprintf(stdout, "%s %d\n", set->symbol_list[k], counts[k]);
  vfree(counts);
  rebuild_target_seq(s);
  myexit(0);
}

void count_pairs(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  // A flat table of character pairs: x with y is at x * 256 + y, so 'A' (65) with 'C' (67) is
  // entry 16707. The casts to unsigned char keep the index from going negative.
  std::vector<long> table(256 * 256, 0);
  for (int i = 0; i < A->nseq - 1; i++)
    for (int j = 0; j < A->nseq; j++)
      for (int c = 0; c < A->len_aln; c++)
        table[(unsigned char)A->seq_al[i][c] * 256 + (unsigned char)A->seq_al[j][c]]++;
  for (int a = 0; a < 255; a++)
    for (int b = a; b < 256; b++) {
      const long n = table[a * 256 + b] + table[b * 256 + a];
      if (n) fprintf(stdout, "\n%c %c %ld", a, b, n);
    }
  myexit(0);
}

void conserved_positions(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  const char *name = s->words[1];
  int row = -1;
  for (int i = 0; i < A->nseq && row < 0; i++)
    if (!strcmp(A->name[i], name)) row = i;
  if (row < 0) step_fail(s, "%s is not a row of the alignment", name);
  const int min = atoi(s->words[2]), offset = atoi(s->words[3]);
  // Residue numbers of the named row for each column, -1 where it has a gap: "A-CG" gives 1, -1,
  // 2, 3.
  std::vector<int> number((size_t)A->len_aln, -1);
  for (int c = 0, r = 0; c < A->len_aln; c++)
    if (!is_gap(A->seq_al[row][c])) number[(size_t)c] = ++r;
  for (int c = 0; c < A->len_aln; c++) {
    // The residue tested comes from the first row, not the named one, and columns where the first
    // row has a gap are skipped.
    const char x = A->seq_al[0][c];
    if (is_gap(x)) continue;
    int same = 0;
    for (int i = 0; i < A->nseq; i++) same += A->seq_al[i][c] == x;
    // The percentage is cut to a whole number: 2 of 3 rows give 66, which misses a minimum of 67.
    if (same * 100 / A->nseq >= min)
      fprintf(stdout, "COL: %d Res: %c %s %d\n", c + 1, x, name, number[(size_t)c] + offset);
  }
  myexit(1);
}

// Every residue coded by its year letter; the name carries the modulo.
Sequence *seq2year(Sequence *S, int modulo)
{
  for (int i = 0; S && i < S->nseq; i++) {
    // Counting starts at year 1 unless the sequence comment holds a first year, as in
    // "_FIRSTYEAR1990_".
    int year = 1;
    if (const char *p = strstr(S->seq_comment[i], "_FIRSTYEAR")) {
      int y;
      if (sscanf(p, "_FIRSTYEAR%d_", &y) == 1) year = y;
    }
    // Each residue takes the next year, and gaps use none. The letter changes every modulo years
    // and repeats after ten letters: with modulo 10, 1990 to 1999 give 'j' (199 % 10 = 9) and 2000
    // gives 'a'.
    for (char *c = S->seq[i]; *c; c++) {
      if (is_gap(*c)) continue;
      *c = (char)('a' + (year / modulo) % 10);
      year++;
    }
    char suffix[40];
    snprintf(suffix, sizeof suffix, "_agechannel%d", modulo);
    // A suffix from an earlier run is cut off first, so repeating the step does not pile them up.
    char *at = strstr(S->name[i], "_agechannel");
    if (at) *at = '\0';
    strncat(S->name[i], suffix, 100 - strlen(S->name[i]));
  }
  return S;
}

void residue_step(Reformat_step *s)
{
  if (is(s, "use_consensus") || is(s, "use_cons")) {
    // Each use flips the switch, so a second one restores the first state.
    s->settings->use_consensus = 1 - s->settings->use_consensus;
    return;
  }
  if (is(s, "clean_flag")) {
    clean_flag = 1 - clean_flag;
    return;
  }
  if (is(s, "convert") || is(s, "upper") || is(s, "lower") || is(s, "keep") || is(s, "switchcase")) return filter(s);
  if (is(s, "color_residue")) return color_residue(s);
  if (is(s, "edit_residue")) return edit_residue(s);
  if (is(s, "find")) return find(s);
  if (is(s, "count")) return count(s);
  if (is(s, "count_pairs")) return count_pairs(s);
  if (is(s, "conserved_positions")) return conserved_positions(s);
  Alignment *A = step_aln(s);
  if (is(s, "aln2case")) {
    replace_target_aln(s, aln2case_aln(A, step_word(s, 1), step_word(s, 2)));
    rebuild_target_seq(s);
  } else if (is(s, "seq2year")) {
    // The lower limit of 1 matters because seq2year divides by the modulo.
    const int modulo = s->n > 1 ? step_checked_int(s, 1, "the modulo", 1, INT_MAX) : 1;
    if (!s->target->S) rebuild_target_seq(s);
    seq2year(s->target->S, modulo);
    // Here the sequences are edited and the alignment follows from them, the reverse of the other
    // editing steps.
    rebuild_target_aln(s, 1);
  }
}

}  // namespace

void connect_residue_steps()
{
  set_reformat_step_family(REFORMAT_RESIDUES, [](Reformat_step *s) { run_keeping_case(s, residue_step); });
}

// Each call installs the handler of one step family, so a new editing family has to be added here
// to be reached.
void connect_editing_steps()
{
  connect_layout_steps();
  connect_assembly_steps();
  connect_selection_steps();
  connect_residue_steps();
  connect_dna_steps();
  connect_structure_steps();
  connect_matrix_steps();
}
