// Matrix-based residue scores.
#include "library/matrix_scores.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alnutil/idscore.h"
#include "alnutil/templates.h"
#include "alphabet/dna_codons.h"
#include "library/constraint_list.h"
#include "library/profile_scores.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"

namespace {

int cell(Constraint_list *CL, int a, int b) { return matrix_score(CL->matrix, a, b, 'A'); }

// Returns 0 for any position outside the sequence, so callers can ask for a neighbour past the end
// and test the answer.
char residue(Constraint_list *CL, int s, int r)
{
  const Sequence *S = CL->S;
  if (!S || s < 0 || s >= S->nseq || r < 1 || r > S->len[s]) return 0;
  return S->seq[s][r - 1];
}

bool either_profile(Constraint_list *CL, int s1, int s2)
{
  return seq_has_profile(CL, s1) || seq_has_profile(CL, s2);
}

bool valid_letter(int c)
{
  // The range test comes first because strchr would find a 0 character at the end of its string.
  return c >= 'a' && c <= 'z' && !strchr("bjouxz", c);
}

// Lines "word word value int" of a matrix file, '#' lines skipped.
template <class F> void read_pair_file(const char *name, F store)
{
  // the scorers run inside library jobs: the message must name the file
  if (!check_file_exists(name))
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: the matrix file %s could not be read (it is expected in the working folder) [FATAL:%s]\n",
                name, PROGRAM);
  FILE *fp = vfopen(name, "r");
  char line[1000];
  while (fgets(line, sizeof line, fp)) {
    if (line[0] == '#') continue;
    char w1[100], w2[100];
    int v, unused;
    // A line counts only if all four fields parse; the last number is read and dropped. The widths
    // of 99 leave room for the terminator.
    if (sscanf(line, "%99s %99s %d %d", w1, w2, &v, &unused) == 4) store(w1, w2, v);
  }
  vfclose(fp);
}

// State of one bonus scorer, kept for the process: factor stays -1 until the variable has been
// read, and template strings are looked up once per sequence index.
struct Bonus {
  int factor = -1;
  std::map<int, std::string> strings;  // "_T_" strings by sequence
  bool has(Constraint_list *CL, int s, std::string *out)
  {
    auto it = strings.find(s);
    if (it == strings.end()) {
      char *t = seq2T_template_string(CL->S, s);
      it = strings.emplace(s, t ? std::string(t) : std::string()).first;
      // A missing template is stored as a single NUL character, which keeps it apart from an empty
      // template and saves a second lookup.
      if (!t) it->second.assign(1, '\0');
    }
    *out = it->second;
    return !(out->size() == 1 && (*out)[0] == '\0');
  }
};

// Adds a fixed bonus to the ordinary score when both sequences have a template and its letters
// agree at the two positions. A matrix score of 4 with agreeing letters and factor 10 gives 4 * 10
// + 10 = 50.
int bonus_score(Constraint_list *CL, int s1, int r1, int s2, int r2, Bonus &b, const char *variable)
{
  if (b.factor < 0) {
    b.factor = atoigetenv(variable);
    // An unset variable and a value of 0 both give the factor 10.
    if (b.factor == 0) b.factor = 10;
  }
  if (r1 < 1 || r2 < 1) return 0;
  std::string t1, t2;
  int bonus = 0;
  if (b.has(CL, s1, &t1) && b.has(CL, s2, &t2) && (size_t)r1 <= t1.size() && (size_t)r2 <= t2.size() &&
      t1[r1 - 1] == t2[r2 - 1])
    bonus = b.factor;
  float v = either_profile(CL, s1, s2) ? (float)evaluate_aln_profile_score(CL, s1, r1, s2, r2) + bonus
                                       : (float)cell(CL, residue(CL, s1, r1), residue(CL, s2, r2)) * 10 + bonus;
  return (int)v;
}

}  // namespace

// The profile test comes before the position checks, so positions below 1 reach the profile scorer
// when either sequence has a profile.
int evaluate_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (!CL->S) return 0;
  if (either_profile(CL, s1, s2)) return evaluate_aln_profile_score(CL, s1, r1, s2, r2);
  if (r1 < 1 || r2 < 1) return 0;
  char a = residue(CL, s1, r1), b = residue(CL, s2, r2);
  if (!a || !b) return 0;
  return cell(CL, a, b) * 10;
}

// Expects a matrix laid out as by combine_two_matrices: the lower-case block scores the residue
// pair, the upper-case block the step from the previous residue to this one. A pair score of 5
// with steps of 3 and 1 gives (5 - |3 - 1|) * 10 = 30.
int evaluate_combined_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (either_profile(CL, s1, s2)) return evaluate_aln_profile_score(CL, s1, r1, s2, r2);
  if (r1 < 1 || r2 < 1) return 0;
  char a = residue(CL, s1, r1), b = residue(CL, s2, r2);
  if (!a || !b) return 0;
  // A first residue has no predecessor, so only the pair score is used.
  if (r1 == 1 || r2 == 1) return cell(CL, a, b) * 10;
  int p1 = toupper(residue(CL, s1, r1 - 1)), c1 = toupper(a);
  int p2 = toupper(residue(CL, s2, r2 - 1)), c2 = toupper(b);
  return (cell(CL, tolower(c1), tolower(c2)) - abs(cell(CL, p1, c1) - cell(CL, p2, c2))) * 10;
}

int **combine_two_matrices(int **M1, int **M2, int)
{
  const char *letters = "arndcqeghilkmfpstwyvbzx";
  for (const char *a = letters; *a; a++)
    for (const char *b = letters; *b; b++) {
      int A = toupper(*a) - 'A', B = toupper(*b) - 'A', la = *a - 'A', lb = *b - 'A';
      // The old lower-case value must be moved up before the next line overwrites it. For 'a' and
      // 'r', M2[32][49] goes to M2[0][17] and then takes M1[32][49].
      M2[A][B] = M2[la][lb];
      M2[la][lb] = M1[la][lb];
    }
  return M1;
}

// Scores the codons that start at r1 and r2, whatever the reading frame.
int evaluate_cdna_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  const Sequence *S = CL->S;
  // A whole codon must fit: in a sequence of 9 the last usable start is 7.
  if (r1 + 2 > S->len[s1] || r2 + 2 > S->len[s2]) return 0;
  char a = translate_dna_codon(S->seq[s1] + r1 - 1, 'x');
  char b = translate_dna_codon(S->seq[s2] + r2 - 1, 'x');
  if (a == 'x' || b == 'x') return 0;
  return cell(CL, a, b) * 10;
}

int evaluate_ssp_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  // Each of the two bonus scorers has its own state, because their factors come from different
  // variables.
  static Bonus b;
  return bonus_score(CL, s1, r1, s2, r2, b, "SSP_FACTOR_4_ZORVAK");
}

int evaluate_tm_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  static Bonus b;
  return bonus_score(CL, s1, r1, s2, r2, b, "TM_FACTOR_4_ZORVAK");
}

int evaluate_monoaa_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  static std::vector<int> table;
  if (table.empty()) {
    table.assign(26 * 26, 0);
    read_pair_file("monoaa_mat.mat", [](const char *w1, const char *w2, int v) {
      int x = tolower(w1[0]) - 'a', y = tolower(w2[0]) - 'a';
      if (x < 0 || x >= 26 || y < 0 || y >= 26) return;
      // Stored both ways round, so the file needs each letter pair only once and the score does
      // not depend on the order of the sequences.
      table[x * 26 + y] = table[y * 26 + x] = v;
    });
  }
  if (r1 < 2 || r2 < 2) return 0;
  int a = tolower(residue(CL, s1, r1)), b = tolower(residue(CL, s2, r2));
  if (!valid_letter(a) || !valid_letter(b)) return 0;
  return table[(a - 'a') * 26 + (b - 'a')] * 10;
}

// Scores two adjacent residues against two others, averaging the pair that ends at r1, r2 and the
// pair that starts there. Terms of 3 and 4 give 7 * 10 / 2 = 35; multiplying first keeps the half.
int evaluate_diaa_matrix_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  static std::vector<int> table;
  auto at = [](int a, int b, int c, int d) -> int & {
    return table[(((size_t)a * 26 + b) * 26 + c) * 26 + d];
  };
  if (table.empty()) {
    table.assign(26 * 26 * 26 * 26, 0);
    read_pair_file("diaa_mat.mat", [&](const char *w1, const char *w2, int v) {
      // A one-letter word yields 0 as its second letter and is turned away by the range check.
      int c[4] = {tolower(w1[0]), w1[0] ? tolower(w1[1]) : 0, tolower(w2[0]), w2[0] ? tolower(w2[1]) : 0};
      for (int x : c)
        if (x < 'a' || x > 'z') return;
      at(c[0] - 'a', c[1] - 'a', c[2] - 'a', c[3] - 'a') = v;
      at(c[2] - 'a', c[3] - 'a', c[0] - 'a', c[1] - 'a') = v;
    });
  }
  if (r1 < 1 || r2 < 1) return 0;
  int sum = 0, n = 0;
  auto term = [&](int a1, int a2, int b1, int b2) {
    int c[4] = {tolower(residue(CL, s1, a1)), tolower(residue(CL, s1, a2)), tolower(residue(CL, s2, b1)),
                tolower(residue(CL, s2, b2))};
    for (int x : c)
      if (!valid_letter(x)) return;
    sum += at(c[0] - 'a', c[1] - 'a', c[2] - 'a', c[3] - 'a');
    n++;
  };
  if (r1 >= 2 && r2 >= 2) term(r1 - 1, r1, r2 - 1, r2);
  // At the end of a sequence residue() returns 0 for r + 1, so this term drops out and the other
  // stands alone.
  term(r1, r1 + 1, r2, r2 + 1);
  return n ? sum * 10 / n : 0;
}

// The returned pointers lead into static storage, and calling again rebuilds it, which makes
// earlier pointers unusable.
float **initialise_aa_physico_chemical_property_table(int *n)
{
  static std::vector<std::vector<float>> table;
  static std::vector<float *> rows;
  FILE *fp = vfopen("properties.txt", "r");
  int c, count = 0;
  while ((c = fgetc(fp)) != EOF) count += c == '#';
  rewind(fp);
  table.assign(count, std::vector<float>(123, 0.0f));
  int p = -1;
  bool open = false;
  char line[1000];
  while (fgets(line, sizeof line, fp)) {
    if (line[0] == '#') {
      open = false;
      continue;
    }
    // A property begins at the first line after a '#' line, so several '#' lines in a row separate
    // properties just once; count is then larger than needed and the spare rows stay 0.
    if (!open) {
      p++;
      open = true;
    }
    float v;
    char letter;
    if (line[0] && sscanf(line + 1, "%f %c", &v, &letter) == 2 && p < count) {
      int l = tolower((unsigned char)letter);
      if (l >= 0 && l < 123) table[p][l] = v;
    }
  }
  vfclose(fp);
  for (auto &row : table) {
    float lo = row['a'], hi = row['a'];
    for (int l = 'a'; l <= 'z'; l++) lo = std::min(lo, row[l]), hi = std::max(hi, row[l]);
    // Values 2, 4 and 6 become 0, 5 and 10. Letters the file does not list take part with 0, and a
    // property equal for all letters becomes 0.
    for (int l = 'a'; l <= 'z'; l++) row[l] = hi > lo ? (row[l] - lo) / (hi - lo) * 10 : 0;
  }
  rows.clear();
  for (auto &row : table) rows.push_back(row.data());
  if (n) *n = count;
  return rows.data();
}

int evaluate_physico_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  static float **P = nullptr;
  static int n = 0;
  static double maximum = 0;
  if (!P) {
    P = initialise_aa_physico_chemical_property_table(&n);
    // Each property differs by at most 10 between two letters, so this is the largest possible
    // distance. Four properties give 20; a distance of 7.4 then becomes 3.7 and is returned as 30.
    maximum = sqrt(100.0 * n);
  }
  if (r1 < 0 || r2 < 0) return 0;
  const Sequence *S = CL->S;
  if (r1 >= S->len[s1] || r2 >= S->len[s2] || maximum == 0) return 0;
  int a = tolower(S->seq[s1][r1]), b = tolower(S->seq[s2][r2]);
  if (a < 0 || a >= 123 || b < 0 || b >= 123) return 0;
  double d = 0;
  for (int p = 0; p < n; p++) d += (P[p][a] - P[p][b]) * (P[p][a] - P[p][b]);
  d = sqrt(d) / maximum * 10;
  return (int)d * 10;
}

int *get_curvature(int s, Constraint_list *CL)
{
  static std::map<int, std::vector<int>> cache;
  auto it = cache.find(s);
  if (it != cache.end()) return it->second.data();
  const char *name = CL->S->name[s];
  // The name becomes part of a file path, so names that lead to another folder are refused before
  // opening.
  if (strchr(name, '/') || !strcmp(name, "..") || !strcmp(name, "."))
    printf_exit(1, stderr, "\nERROR: sequence name %s cannot name a curvature file [FATAL:%s]\n", name, PROGRAM);
  std::string file = std::string(name) + ".curvature";
  FILE *fp = vfopen(file.c_str(), "r");
  std::vector<int> v(CL->S->len[s] + 1, 0);
  char word[1000], letter;
  int k, i = 0;
  float value;
  while (fscanf(fp, "%999s %d %c %f\n", word, &k, &letter, &value) == 4) {
    // Checked line by line, letter case included. A file with fewer lines than residues is
    // accepted and leaves the remaining values at 0.
    if (i >= CL->S->len[s] || letter != CL->S->seq[s][i]) {
      char expected = i < CL->S->len[s] ? CL->S->seq[s][i] : '-';
      vfclose(fp);
      printf_exit(1, stderr, "\nERROR: %c %c: curvature file %s does not match sequence %s [FATAL:%s]\n", letter,
                  expected, file.c_str(), name, PROGRAM);
    }
    v[i++] = (int)(100 * value);
  }
  vfclose(fp);
  // Adding to a map does not move its other elements, so the pointer returned for one sequence
  // stays valid while others are loaded.
  return cache.emplace(s, std::move(v)).first->second.data();
}

// Sets both gap penalties of the library to 0 on every call, before any position check. Equal
// curvatures score 20, and 30 against 25 scores 15.
int evaluate_curvature_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  CL->gop = CL->gep = 0;
  int *c1 = get_curvature(s1, CL), *c2 = get_curvature(s2, CL);
  if (r1 < 1 || r2 < 1) return 0;
  if (r1 > CL->S->len[s1] || r2 > CL->S->len[s2]) return 0;
  int d = (int)(signed char)(c1[r1 - 1] & 0xff) - (int)(signed char)(c2[r2 - 1] & 0xff);
  return 20 - abs(d);
}
