// RNA secondary structures and covariation.
#include "library/rna_structure.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnfiles/program_runs.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/color_outputs.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

const char *const SS_CONS = "#=GC SS_cons";

// A '#' at the start of the name marks an annotation row such as the consensus fold; every other
// row counts as a sequence.
bool is_structure_row(const char *name) { return name[0] == '#'; }

// The indices of the sequence rows, so that the covariation counts and the printed residues leave
// structure rows out wherever these stand in the alignment.
std::vector<int> sequence_rows(Alignment *A)
{
  std::vector<int> rows;
  for (int i = 0; i < A->nseq; i++)
    if (!is_structure_row(A->name[i])) rows.push_back(i);
  return rows;
}

// Coverage reaches 100 only when every pair of sequences has residues in both columns. A nonzero
// `all` lets pairs with gaps through as well.
bool takes_part(const int *p, int all) { return p[6] >= 100 || all; }

// Watson-Crick pairs plus the wobble pairs G-U and G-T, in either order and either case.
int is_compatible(char a, char b)
{
  if (is_watson(a, b)) return 1;
  a = (char)tolower(a), b = (char)tolower(b);
  return (a == 'g' && (b == 'u' || b == 't')) || ((a == 'u' || a == 't') && b == 'g');
}

// The partner column of every paired column, -1 elsewhere.
std::vector<int> partners(const char *s)
{
  // Each record is written in both directions, so p[p[c]] == c for properly nested brackets. The
  // result is as long as the string, not the alignment, which is why sp3_evaluate resizes it.
  std::vector<int> p(strlen(s), -1);
  int **list = vienna2list(s);
  for (int k = 0; list[k]; k++) {
    p[list[k][0]] = list[k][1];
    p[list[k][1]] = list[k][0];
  }
  free_int(list, -1);
  return p;
}

// A copy of A with one more row, filled with the text of the last row.
Alignment *copy_with_row(Alignment *A, const char *name)
{
  // The extra row starts as a copy of the last one, so when that is the consensus fold,
  // alifold2cov_aln puts its letters over the brackets and the unpaired columns keep their
  // symbols. A itself is not changed.
  Alignment *B = copy_aln(A, nullptr);
  B = realloc_aln2(B, A->nseq + 1, A->len_aln + 1);
  snprintf(B->name[A->nseq], 101, "%s", name);
  if (A->nseq > 0) strcpy(B->seq_al[A->nseq], B->seq_al[A->nseq - 1]);
  B->nseq = A->nseq + 1;
  return B;
}

// Builds the library file name of one sequence: "a/b" gives "a_b.fold_zv_lib".
std::string fold_file_name(const char *name)
{
  std::string f = name;
  for (char &c : f)
    if (c == '/') c = '_';  // a name never leaves the working folder
  return f + ".fold_zv_lib";
}

}  // namespace

// ---------------------------------------------------------------------------
// Base pairs
// ---------------------------------------------------------------------------

int is_watson(char a, char b)
{
  a = (char)tolower(a), b = (char)tolower(b);
  if (a == 'g') return b == 'c';
  if (a == 'c') return b == 'g';
  if (a == 'a') return b == 't' || b == 'u';
  if (a == 't' || a == 'u') return b == 'a';
  return 0;
}

int is_watson2(char a, char b) { return (a == 'g' && b == 'c') || (a == 'a' && (b == 't' || b == 'u')); }

// For every opening symbol, scans right for its closer, counting only symbols of the same bracket
// kind. Nested input "(())" gives (0,3) and (1,2). Because the four kinds ignore each other,
// crossing pairs work too: "([)]" gives (0,2) and (1,3). Records come in the order of their
// opening columns, and a string without brackets gives a list with just the end mark.
int **vienna2list(const char *s)
{
  static const char open[] = "(<[{", close[] = ")>]}";
  const int len = (int)strlen(s);
  std::vector<std::pair<int, int>> found;
  for (int i = 0; i < len; i++) {
    const char *kind = strchr(open, s[i]);
    if (!s[i] || !kind) continue;
    const char o = *kind, c = close[kind - open];
    int depth = 0, match = -1;
    for (int j = i + 1; j < len && match == -1; j++) {
      // Inner openers raise the depth and their closers bring it back; the first closer that takes
      // it below zero belongs to the opener at i.
      if (s[j] == o) depth++;
      if (s[j] == c && --depth < 0) match = j;
    }
    // An opener without a closer is recorded with the last column as its partner.
    found.push_back({i, match == -1 ? len - 1 : match});
  }
  int **list = declare_int((int)found.size() + 1, 8);
  // The spare last record is released and replaced by null, the end mark that every loop over a
  // pair list tests for.
  vfree(list[found.size()]);
  list[found.size()] = nullptr;
  for (size_t k = 0; k < found.size(); k++) list[k][0] = found[k].first, list[k][1] = found[k].second;
  return list;
}

// Translates the alignment columns of each pair into residue positions of one row, with -1 in both
// fields when either end is a gap. Each call overwrites the fields of the row before, so use them
// before moving on to another row. Field 3 is also where alifold_list2cov_list stores a
// percentage, so one list cannot serve both purposes at once.
int **update_RNAfold_list(Alignment *A, int **pos, int row, int **pairs)
{
  const char *r = A->seq_al[row];
  for (int k = 0; pairs && pairs[k]; k++) {
    int *p = pairs[k];
    if (is_gap(r[p[0]]) || is_gap(r[p[1]])) {
      p[2] = p[3] = -1;
    } else {
      p[2] = pos[row][p[0]];
      p[3] = pos[row][p[1]];
    }
  }
  return pairs;
}

// ---------------------------------------------------------------------------
// Consensus structure rows
// ---------------------------------------------------------------------------

int aln_has_stockholm_structure(Alignment *A)
{
  // The search runs from the bottom, so the lowest matching row wins if there are several.
  for (int i = A->nseq - 1; i >= 0; i--)
    if (strncmp(A->name[i], SS_CONS, 100) == 0) return i;
  return -1;
}

// The row is looked up a second time because the prediction appends it and its index is not known
// before.
int get_aln_stockholm_structure(Alignment *A)
{
  if (aln_has_stockholm_structure(A) == -1) add_alifold2aln(A, nullptr);
  return aln_has_stockholm_structure(A);
}

// Goes through two temporary files: the alignment is written in Clustal format, RNAalifold reads
// it, and its captured output is parsed into a new alignment, in which add_alifold2aln takes row 1
// as the fold.
Alignment *aln2alifold(Alignment *A)
{
  if (resolve_program("RNAalifold").empty())
    check_program_is_installed("RNAalifold", nullptr, nullptr, "http://www.tbi.univie.ac.at/RNA/", 1);
  print_aln(A);
  const std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
  output_clustal_aln(in.c_str(), A);
  run_program_io("RNAalifold", {in}, nullptr, out.c_str(), true, nullptr);
  return alifold2aln(out.c_str());
}

// Stores a consensus fold as a row of A, taken from F or, when F is null, predicted from a masked
// copy of A. An existing consensus row is overwritten rather than doubled.
Alignment *add_alifold2aln(Alignment *A, Alignment *F)
{
  Alignment *made = nullptr;
  if (!F) {
    Alignment *B = copy_aln(A, nullptr);
    // A column with a gap in any row is blanked in all rows, so the prediction can only pair
    // columns that are filled throughout. Blanking instead of deleting keeps the column numbers
    // equal to those of A.
    for (int c = 0; c < B->len_aln; c++) {
      bool gap = false;
      for (int i = 0; i < B->nseq && !gap; i++) gap = is_gap(B->seq_al[i][c]);
      if (gap)
        for (int i = 0; i < B->nseq; i++) B->seq_al[i][c] = '-';
    }
    F = made = aln2alifold(B);
    free_aln(B);
  }
  // The fold is read from row 1, so fewer than two rows means there is nothing to copy and the run
  // ends.
  if (!F || F->nseq < 2)
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: RNAalifold gave no consensus fold [FATAL:%s]\n", PROGRAM);
  std::string fold = F->seq_al[1];
  for (char &c : fold)
    if (c == 'z') c = '.';
  // Pads a short fold with dots and cuts a long one, so that the row has exactly one symbol per
  // column and the strcpy below fits.
  fold.resize((size_t)A->len_aln, '.');
  int row = aln_has_stockholm_structure(A);
  if (row == -1) {
    A = realloc_aln2(A, A->nseq + 1, A->len_aln + 1);
    row = A->nseq++;
    snprintf(A->name[row], 101, "%s", SS_CONS);
  }
  strcpy(A->seq_al[row], fold.c_str());
  // Only an alignment predicted here is freed, together with its Sequence; an F passed in stays
  // with the caller.
  if (made) free_sequence(free_aln(made), -1);
  return A;
}

// ---------------------------------------------------------------------------
// Covariation
// ---------------------------------------------------------------------------

int **alifold_list2cov_list(Alignment *A, int **pairs)
{
  const std::vector<int> rows = sequence_rows(A);
  const int n = (int)rows.size();
  // With fewer than two sequences there is nothing to compare and P would be 0, a divisor below;
  // the records stay unclassified.
  if (n < 2) return pairs;
  const int P = n * (n - 1) / 2;
  for (int q = 0; pairs && pairs[q]; q++) {
    int *p = pairs[q];
    const int x = p[0], y = p[1];
    int k = 0, wc = 0, comp = 0, cov = 0;
    for (int a = 0; a < n; a++)
      for (int b = a + 1; b < n; b++) {
        const char *r = A->seq_al[rows[a]], *s = A->seq_al[rows[b]];
        const char rx = (char)tolower(r[x]), ry = (char)tolower(r[y]);
        const char sx = (char)tolower(s[x]), sy = (char)tolower(s[y]);
        // One gap at either column drops this sequence pair from every count. If one of three
        // sequences has a gap, k is 1 of P = 3 and the coverage falls to 33, which takes_part
        // rejects unless `all` is set.
        if (is_gap(rx) || is_gap(ry) || is_gap(sx) || is_gap(sy)) continue;
        k++;
        // Both sequences of the pair are tested, so these counts go up to 2 * k, while cov goes up
        // to k only.
        wc += is_watson(rx, ry) + is_watson(sx, sy);
        comp += is_compatible(rx, ry) + is_compatible(sx, sy);
        cov += rx != sx && ry != sy;
      }
    if (k == 0) continue;
    p[3] = 100 * comp / (2 * k);
    p[4] = 100 * wc / (2 * k);
    p[5] = 100 * cov / k;
    p[6] = 100 * k / P;
    // The order matters: any incompatible residue pair gives 'I' whatever the covariation. After
    // that, pure Watson-Crick columns become 'C' or 'W' and columns with some wobble 'c' or 'N',
    // depending on covariation. Division truncates, so 100 means without exception.
    if (p[3] < 100)
      p[7] = 'I';
    else if (p[4] == 100)
      p[7] = p[5] > 0 ? 'C' : 'W';
    else
      p[7] = p[5] > 0 ? 'c' : 'N';
  }
  return pairs;
}

// Prints one line per classified pair with columns counted from 1, then the two residues of each
// sequence, for instance "[GC][AU]". Needs the classes set by alifold_list2cov_list.
Alignment *alifold2cov_list(Alignment *A, int **pairs, int all)
{
  const std::vector<int> rows = sequence_rows(A);
  for (int q = 0; pairs && pairs[q]; q++) {
    const int *p = pairs[q];
    if (!takes_part(p, all)) continue;
    const char *label = p[7] == 'C'   ? "@@ WC Compensated pair: %4d %4d =>"
                        : p[7] == 'I' ? "@@ incompatible pair: %4d %4d =>"
                        : p[7] == 'N' ? "@@ Neutral pair: %4d %4d =>"
                        : p[7] == 'W' ? "@@ WC pair: %4d %4d =>"
                        : p[7] == 'c' ? "@@ Neural Compensated pair: %4d %4d =>"
                                      : nullptr;
    if (!label) continue;
    fprintf(stdout, label, p[0] + 1, p[1] + 1);
    for (int r : rows)
      fprintf(stdout, "[%c%c]", toupper(A->seq_al[r][p[0]]), toupper(A->seq_al[r][p[1]]));
    fprintf(stdout, "\n");
  }
  return A;
}

Alignment *alifold2cov_stat(Alignment *A, int **pairs, int all)
{
  int fold = 0, neutral = 0, watson = 0, CorWC = 0, cor = 0, Incompatible = 0;
  for (int q = 0; pairs && pairs[q]; q++) {
    const int *p = pairs[q];
    // Counted before the coverage test, so `fold` is the size of the whole consensus fold and can
    // exceed the sum of the class counts.
    fold++;
    if (!takes_part(p, all)) continue;
    neutral += p[7] == 'N';
    watson += p[7] == 'W';
    CorWC += p[7] == 'C';
    cor += p[7] == 'c';
    Incompatible += p[7] == 'I';
  }
  // Nseq is one less than the row count because the consensus row is not a sequence.
  fprintf(stdout,
          "@@ TOT Nseq:%d tot_len: %d  fold: %d neutral: %d watson: %d CorWC: %d cor: %d Incompatible: %d\n",
          A->nseq - 1, A->len_aln, fold, neutral, watson, CorWC, cor, Incompatible);
  return A;
}

Alignment *alifold2cov_aln(Alignment *A, int **pairs, int all)
{
  Alignment *B = copy_with_row(A, "#=GC SS_analyze");
  char *row = B->seq_al[B->nseq - 1];
  for (int q = 0; pairs && pairs[q]; q++) {
    const int *p = pairs[q];
    if (!takes_part(p, all) || !p[7]) continue;  // an unclassified pair leaves the row as it is
    row[p[0]] = row[p[1]] = (char)p[7];
  }
  return B;
}

// A copy of A for the colour writers, in which the paired columns of the sequence rows hold a
// digit for the class instead of residues, from 9 for compensated Watson-Crick down to 0 for
// incompatible. Unpaired columns and structure rows keep their text.
Alignment *alifold2cov_cache(Alignment *A, int **pairs, int all)
{
  Alignment *B = copy_aln(A, nullptr);
  const std::vector<int> rows = sequence_rows(B);
  int digit = all;
  for (int q = 0; pairs && pairs[q]; q++) {
    const int *p = pairs[q];
    if (!takes_part(p, all)) continue;
    switch (p[7]) {
      case 'C': digit = 9; break;
      case 'c': digit = 7; break;
      case 'W': digit = 5; break;
      case 'N': digit = 2; break;
      case 'I': digit = 0; break;
      default: break;
    }
    for (int r : rows) B->seq_al[r][p[0]] = B->seq_al[r][p[1]] = (char)('0' + digit);
  }
  return B;
}

// Runs the whole covariation analysis: ensures a consensus row, lists and classifies its pairs,
// then produces each output whose word occurs in `mode`. An empty or null mode prints the
// statistics only. F is used just when A has no consensus row yet. The pair list stays valid while
// rows are added, since columns never move.
Alignment *alifold2analyze(Alignment *A, Alignment *F, const char *mode)
{
  if (aln_has_stockholm_structure(A) == -1) add_alifold2aln(A, F);
  int **pairs = vienna2list(A->seq_al[aln_has_stockholm_structure(A)]);
  alifold_list2cov_list(A, pairs);
  if (!mode || !mode[0]) {
    alifold2cov_stat(A, pairs, 0);
  } else {
    const int all = strstr(mode, "usegap") != nullptr;
    // Moves the content of B into A, so the caller's pointer stays good. A's own Sequence pointer
    // is put back after the copy, and B is freed.
    auto replace = [&](Alignment *B) {
      Sequence *S = A->S;
      copy_aln(B, A);
      A->S = S;
      free_aln(B);
    };
    if (strstr(mode, "stat")) alifold2cov_stat(A, pairs, all);
    if (strstr(mode, "list")) alifold2cov_list(A, pairs, all);
    if (strstr(mode, "aln")) replace(alifold2cov_aln(A, pairs, all));
    if (strstr(mode, "color")) {
      // Built before the analysis row is appended, so the digits cover the rows A has at this
      // point. Passing 0 means that only pairs with full coverage get a digit here, even under
      // "usegap".
      Alignment *digits = alifold2cov_cache(A, pairs, 0);
      replace(alifold2cov_aln(A, pairs, all));
      if (strstr(mode, "ps"))
        output_color_ps(A, digits, "stdout");
      else
        output_color_html(A, digits, "stdout");
      free_aln(digits);
      free_int(pairs, -1);
      // Colour output ends the program; control does not return to the caller in this mode.
      myexit(EXIT_SUCCESS);
    }
  }
  free_int(pairs, -1);
  return A;
}

// ---------------------------------------------------------------------------
// Fold comparison and scores
// ---------------------------------------------------------------------------

Alignment *compare_RNA_fold(Alignment *A1, Alignment *A2)
{
  // Both alignments need a consensus row before the lists and position tables are built, as a
  // prediction adds a row.
  const int f1 = get_aln_stockholm_structure(A1), f2 = get_aln_stockholm_structure(A2);
  int **l1 = vienna2list(A1->seq_al[f1]), **l2 = vienna2list(A2->seq_al[f2]);
  int **pos1 = aln2pos_simple(A1, A1->nseq), **pos2 = aln2pos_simple(A2, A2->nseq);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int tot_shared = 0, tot_sum = 0;
  for (int i = 0; i < A1->nseq; i++) {
    if (is_structure_row(A1->name[i])) continue;
    // Rows are matched by name, so their order may differ. A sequence absent from A2 is reported
    // with nan and left out of the totals.
    const int j = name_is_in_list(A1->name[i], A2->name, A2->nseq, 100);
    if (j < 0) {
      fprintf(stdout, "@@ Seq: %s Overalp: %.2f Al1: %.2f Al2: %.2f \n", A1->name[i], nan, nan, nan);
      continue;
    }
    // Pairs are compared by residue position instead of column, so the two alignments may place
    // their gaps differently.
    update_RNAfold_list(A1, pos1, i, l1);
    update_RNAfold_list(A2, pos2, j, l2);
    std::set<std::pair<int, int>> in2;
    int other = 0, own = 0, shared = 0;
    for (int k = 0; l2[k]; k++)
      if (l2[k][2] != -1 && l2[k][3] != -1) {
        other++;
        in2.insert({l2[k][2], l2[k][3]});
      }
    char *row = A1->seq_al[i];
    for (int k = 0; l1[k]; k++) {
      if (l1[k][2] == -1 || l1[k][3] == -1) continue;
      own++;
      const bool s = in2.count({l1[k][2], l1[k][3]}) > 0;
      shared += s;
      // Marks the paired residues in A1 itself: '6' where A2 has the same pair, '0' where it does
      // not. Only row i is touched, and its gaps were already read above.
      row[l1[k][0]] = row[l1[k][1]] = s ? '6' : '0';
    }
    tot_shared += shared;
    tot_sum += own + other;
    // With 10 pairs in the first alignment, 8 in the second and 6 shared, this prints 66.67, 60.00
    // and 75.00.
    fprintf(stdout, "@@ Seq: %s Overalp: %.2f Al1: %.2f Al2: %.2f \n", A1->name[i],
            (float)(200 * shared) / (float)(own + other), (float)(100 * shared) / (float)own,
            (float)(100 * shared) / (float)other);
  }
  // The total pools the counts of all sequences, so sequences with many pairs weigh more than in a
  // mean of the lines above.
  fprintf(stdout, "@@ Seq: Tot Overalp: %.2f \n", (float)(200 * tot_shared) / (float)tot_sum);
  free_int(l1, -1);
  free_int(l2, -1);
  free_int(pos1, -1);
  free_int(pos2, -1);
  return A1;
}

Alignment *sp3_evaluate(Alignment *A, Sequence *folds)
{
  if (!folds) {
    HERE("sp3_evaluate requires an RNA secondary structure via -in2");
    myexit(EXIT_FAILURE);
  }
  // every residue takes its structure symbol; dots stay ('.' is no gap here)
  Alignment *T = copy_aln(A, nullptr);
  for (int i = 0; i < T->nseq; i++) {
    const int j = name_is_in_list(T->name[i], folds->name, folds->nseq, 100);
    // A row without a fold keeps its residue letters, which are no brackets, so it counts as
    // unpaired throughout.
    if (j < 0) continue;
    const char *from = folds->seq[j];
    for (char *c = T->seq_al[i]; *c && *from; c++)
      if (!is_gap(*c)) *c = *from++;
  }
  const int n = T->nseq, len = T->len_aln;
  std::vector<std::vector<int>> P(n);
  for (int i = 0; i < n; i++) {
    P[i] = partners(T->seq_al[i]);
    P[i].resize((size_t)len, -1);
  }
  std::vector<std::vector<int>> paired(n, std::vector<int>(len, 0)), agree(n, std::vector<int>(len, 0));
  std::vector<int> colE(len, 0), colW(len, 0), rowE(n, 0), rowW(n, 0);
  float sumW = 0, sumE = 0;
  // Compares every ordered pair of rows, each row with itself included, so a paired place always
  // agrees at least once. `e` counts comparisons where at least one row is paired at column k, `w`
  // those where both have the same partner column.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < len; k++) {
        const int pi = P[i][k], pj = P[j][k];
        if (pi != -1) paired[j][k]++;
        const int w = pi == pj && pi != -1;
        const int e = !(pi == -1 && pj == -1);
        agree[j][k] += w;
        colE[k] += e, colW[k] += w;
        rowE[j] += e, rowW[j] += w;
        sumW += (float)w, sumE += (float)e;
      }
  T = realloc_aln2(T, n + 1, len + 1);
  for (int j = 0; j < n; j++) {
    // If rows 0 and 1 share a partner at column k and row 2 has another, paired is 3: rows 0 and 1
    // get 10 * 2 / 3 = '6' and row 2 gets '3'. Full agreement would give 10, so it is capped at 9
    // to stay one digit. Unpaired places keep their symbol.
    for (int k = 0; k < len; k++)
      if (P[j][k] != -1)
        T->seq_al[j][k] = (char)('0' + (paired[j][k] ? std::min(9, 10 * agree[j][k] / paired[j][k]) : 0));
    T->score_seq[j] = rowE[j] ? 100 * rowW[j] / rowE[j] : 0;
  }
  // The column row lies just past the counted rows and holds plain values from 0 to 9, unlike the
  // digit characters above.
  for (int k = 0; k < len; k++) T->seq_al[n][k] = (char)(colE[k] ? std::min(9, 10 * colW[k] / colE[k]) : 0);
  T->score_aln = T->score = sumE > 0 ? (int)(1000 * sumW / sumE) : 0;
  Sequence *S = A->S;
  copy_aln(T, A);
  A->S = S;
  free_aln(T);
  return A;
}

Alignment *trim_RNA(Alignment *A, Sequence *folds, int percent)
{
  // Scoring overwrites residues, so it is done on a copy and A keeps the text to be written out.
  Alignment *C = copy_aln(A, nullptr);
  sp3_evaluate(C, folds);
  const int n = A->nseq;
  long total = 0;
  int **rank = declare_int(std::max(n, 1), 2);
  for (int i = 0; i < n; i++) {
    rank[i][0] = i;
    rank[i][1] = C->score_seq[i];
    total += C->score_seq[i];
  }
  if (n > 0) sort_int_inv(rank, 2, 1, 0, n - 1);
  const std::string file = vtmpnam(nullptr);
  FILE *fp = vfopen(file.c_str(), "w");
  long c = 0;
  for (int k = 0; k < n; k++) {
    const int i = rank[k][0], score = rank[k][1];
    // Keeps the best rows while their running share of the total score is below `percent`. With
    // scores 50, 30 and 20 the shares are 50, 80 and 100: a limit of 90 keeps two rows, while a
    // limit of 80 keeps one, as the row that reaches the limit is dropped.
    c += score;
    // without any agreement no row stands above another: all stay
    const long share = total > 0 ? 100 * c / total : 0;
    if (share >= percent) continue;
    HERE("%s %d", A->name[i], score);
    fprintf(fp, ">%s Score: %d\n%s\n", A->name[i], score, A->seq_al[i]);
  }
  vfclose(fp);
  free_int(rank, -1);
  free_aln(C);
  // A is refilled from the file of kept rows, so they now stand in order of score.
  main_read_aln(file.c_str(), A);
  return A;
}

// ---------------------------------------------------------------------------
// Vienna fold files
// ---------------------------------------------------------------------------

Constraint_list *vienna2zv_lib(const char *out, Sequence *S, Sequence *folds)
{
  // Matches are collected first because the header states their number before the sequences are
  // listed.
  std::vector<std::pair<int, int>> taken;  // (fold entry, sequence)
  for (int j = 0; folds && j < folds->nseq; j++) {
    const int k = name_is_in_list(folds->name[j], S->name, S->nseq, 100);
    if (k >= 0) taken.push_back({j, k});
  }
  const std::string file = vtmpnam(nullptr);
  FILE *fp = vfopen(file.c_str(), "w");
  fprintf(fp, "! ZV_LIB_FORMAT_01\n%d\n", (int)taken.size());
  for (auto &t : taken) fprintf(fp, "%s %d %s\n", S->name[t.second], (int)strlen(S->seq[t.second]), S->seq[t.second]);
  for (size_t q = 0; q < taken.size(); q++) {
    // Each section pairs a sequence with itself, numbered by its place in the list just written
    // and not by its index in S.
    fprintf(fp, "#%d %d\n", (int)q + 1, (int)q + 1);
    int **pairs = vienna2list(folds->seq[taken[q].first]);
    // Columns are written counting from 1, each pair with weight 100: "(())" gives "1 4 100" and
    // "2 3 100".
    for (int k = 0; pairs[k]; k++) fprintf(fp, "%d %d %d\n", pairs[k][0] + 1, pairs[k][1] + 1, 100);
    free_int(pairs, -1);
  }
  fprintf(fp, "! SEQ_1_TO_N\n");
  vfclose(fp);
  // Without an output name the library is read back onto S and returned; otherwise the file is
  // copied to `out` and the result is null.
  if (!out || !out[0]) {
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    return read_constraint_list_file(CL, file.c_str());
  }
  util_copy(file.c_str(), out);
  return nullptr;
}

int vienna2template_file(const char *out, Sequence *S, Sequence *folds)
{
  FILE *fp = vfopen(out, "w");
  for (int j = 0; folds && j < folds->nseq; j++) {
    const int k = name_is_in_list(folds->name[j], S->name, S->nseq, 100);
    if (k < 0) continue;
    // Sequence and fold are wrapped as sets of one, so that vienna2zv_lib writes a library with
    // this sequence alone, numbered 1.
    Sequence *one = declare_sequence(1, (int)strlen(S->seq[k]) + 1, 1);
    snprintf(one->name[0], 100, "%s", S->name[k]);
    strcpy(one->seq[0], S->seq[k]);
    one->len[0] = (int)strlen(S->seq[k]);
    Sequence *fold = declare_sequence(1, (int)strlen(folds->seq[j]) + 1, 1);
    snprintf(fold->name[0], 100, "%s", folds->name[j]);
    strcpy(fold->seq[0], folds->seq[j]);
    fold->len[0] = (int)strlen(folds->seq[j]);
    const std::string lib = fold_file_name(S->name[k]);
    vienna2zv_lib(lib.c_str(), one, fold);
    fprintf(fp, ">%s _F_ %s\n", S->name[k], lib.c_str());
    free_sequence(one, -1);
    free_sequence(fold, -1);
  }
  vfclose(fp);
  return 1;
}
