// Over-alignment cleaning and prediction scoring.
#include "alnfiles/overaln.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_unalign.h"
#include "alnutil/residue_filters.h"
#include "alnutil/score_queries.h"
#include "alphabet/matrices.h"
#include "formats/aln_writers.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"

namespace {

// Cleans alignments pair by pair and measures predictions against a reference. aln2clean_pw_aln
// sends every ordered pair of rows through pw_aln2clean_aln_weight, which lets one of two models
// label copies of the rows and turns the labels into weights; these are summed into a score per
// residue. analyze_overaln chains that cleaning with aln2pred, which compares residue classes by
// sequence name. One OveralnP serves all pairs, and the defaults filled in for the first pair stay
// in force for the later ones.
const long long NEG = -9999999;

// A pair model: emission[state][symbol], trans[from][to], label[state].
struct Pair_model {
  int nstates;
  std::vector<std::vector<long long>> emission;
  std::vector<std::vector<long long>> trans;
  std::vector<char> label;
};

// Similar (1) when the residues score at least 2 in BLOSUM62.
int pair_symbol(char a, char b)
{
  // The matrix is read on the first call and kept for the rest of the run.
  static int **M = read_matrice("blosum62mt");
  const int x = (unsigned char)a - 'A', y = (unsigned char)b - 'A';
  // Characters that sort before 'A', such as '-' and '.', give a negative index and count as not
  // similar.
  if (x < 0 || y < 0 || x >= ZV_MATRIX_SIZE || y >= ZV_MATRIX_SIZE) return 0;
  return M[x][y] >= 2 ? 1 : 0;
}

// E: similar pairs x 100 / pairs (symbols 0 and 1); -1 when there is none.
int global_similarity(const std::vector<int> &symbols)
{
  // Symbols 2 and 3 are left out of both counts: {1, 0, 1, 2} has 2 similar of 3 pairs and gives
  // 66, the fraction being cut off.
  int pairs = 0, similar = 0;
  for (int s : symbols)
    if (s == 0 || s == 1) {
      pairs++;
      similar += s;
    }
  return pairs ? (int)(similar * 100.0 / pairs) : -1;
}

// Viterbi path over the symbols; the label of each position's state goes
// into both rows at that position's column.
void decode(const Pair_model &m, const std::vector<int> &symbols, const std::vector<int> &columns, char **rows)
{
  const int n = (int)symbols.size(), K = m.nstates;
  // V[t][k] is the best score of a path that ends in state k after t symbols. Row 0 is zero
  // throughout, so a path may begin from any state without cost.
  std::vector<std::vector<long long>> V((size_t)n + 1, std::vector<long long>((size_t)K, 0));
  std::vector<std::vector<int>> back((size_t)n + 1, std::vector<int>((size_t)K, 0));
  for (int t = 1; t <= n; t++)
    for (int k = 0; k < K; k++) {
      long long best = 0;
      int from = -1;
      for (int p = 0; p < K; p++) {
        const long long v = V[t - 1][p] + m.trans[p][k] + m.emission[k][symbols[t - 1]];
        // The first predecessor is taken whatever its score; after that, ties go to the
        // higher-numbered state, as they do for the final state below.
        if (from < 0 || v >= best) {
          best = v;
          from = p;
        }
      }
      V[t][k] = best;
      back[t][k] = from;
    }
  int state = 0;
  for (int k = 1; k < K; k++)
    if (V[n][k] >= V[n][state]) state = k;
  for (int t = n; t >= 1; t--) {
    // Label 0 is a NUL byte, so strlen no longer gives the length of a row after decoding. Callers
    // must measure the rows beforehand.
    rows[0][columns[t - 1]] = rows[1][columns[t - 1]] = m.label[state];
    state = back[t][state];
  }
}

void check_lengths(char **rows)
{
  if (strlen(rows[0]) != strlen(rows[1])) printf_exit(EXIT_FAILURE, stderr, "\nERROR: unaligned strings");
}

}  // namespace

char **pw_aln2clean_pw_aln(char **rows, OveralnP *P)
{
  if (strcmp(P->model, "fsa2") == 0) return pw_aln2clean_pw_aln_fsa2(rows, P);
  return pw_aln2clean_pw_aln_fsa1(rows, P);
}

char **pw_aln2clean_pw_aln_fsa1(char **rows, OveralnP *P)
{
  check_lengths(rows);
  if (!P->p1) P->p1 = 90;
  if (!P->p2) P->p2 = 15;
  if (!P->target) P->target = 30;
  std::vector<int> symbols, columns;
  const int len = (int)strlen(rows[0]);
  for (int c = 0; c < len; c++) {
    const char a = rows[0][c], b = rows[1][c];
    // Skipped columns keep their characters, which are not 0, so the weight step counts them as
    // correct. The columns list leads each symbol back to its place: "AC-D" against "ACCD" yields
    // columns 0, 1 and 3.
    if (a == '-' || b == '-' || a == 'x' || a == 'X' || b == 'x' || b == 'X') continue;
    symbols.push_back(pair_symbol(a, b));
    columns.push_back(c);
  }
  const long long E = global_similarity(symbols), F = P->target, p1 = P->p1, p2 = P->p2, p3 = P->p3;
  // No pair could be evaluated, so there is nothing to decode and the rows stay unlabelled.
  if (E < 0) return rows;
  Pair_model m;
  m.nstates = 5;
  // States 1 and 2 are correct, 3 and 4 over-aligned; in each couple the first takes similar
  // pairs, the second dissimilar ones. With E = 60 and F = 30, a dissimilar pair earns 40 in state
  // 2 and 70 in state 4.
  m.emission = {{0, 0}, {NEG, E}, {100 - E, NEG}, {NEG, F}, {100 - F, NEG}};
  // NEG rules a step out by its size. The regime changes only between states 1 and 4, at p1 each
  // way. With E = 60, F = 30 and p1 = 90, a dissimilar run between two similar pairs gains 30 per
  // pair against 180, so six break even and seven are labelled over-aligned.
  m.trans = {{0, 0, 0, 0, 0},
             {NEG, p2, 0, NEG, -p1},
             {NEG, 0, 0, NEG, NEG},
             {NEG, NEG, NEG, 0, p3},
             {NEG, -p1, NEG, p3, 0}};
  m.label = {1, 1, 1, 0, 0};
  decode(m, symbols, columns, rows);
  return rows;
}

char **pw_aln2clean_pw_aln_fsa2(char **rows, OveralnP *P)
{
  check_lengths(rows);
  if (!P->p1) P->p1 = 5;
  if (!P->p2) P->p2 = 15;
  if (!P->p4) P->p4 = 100;
  std::vector<int> symbols, columns;
  const int len = (int)strlen(rows[0]);
  for (int c = 0; c < len; c++) {
    const char a = rows[0][c], b = rows[1][c];
    // A lower-case letter in the first row comes before every other test, so the result can depend
    // on the order of the rows. Unlike the plain model, every column gets a symbol and hence a
    // label.
    if (islower((unsigned char)a)) symbols.push_back(3);
    else if (a == '-' || b == '-' || a == 'X' || b == 'X') symbols.push_back(2);
    else symbols.push_back(pair_symbol(a, b));
    columns.push_back(c);
  }
  const long long E = global_similarity(symbols);
  if (E < 0) return rows;
  long long G = 30;
  if (P->target) {
    // Here target is a percentage of E, not a similarity by itself: E = 60 with target 50 gives
    // 30, while E = 30 gives 15 and is raised to 20.
    G = E * P->target / 100;
    if (G < 20) G = 20;
  }
  const long long H = 100 - G, p1 = P->p1, p2 = P->p2, p3 = P->p3, p4 = P->p4;
  Pair_model m;
  m.nstates = 7;
  m.emission = {{0, 0, 0, 0},       {NEG, E, 0, NEG},    {100 - E, NEG, 0, NEG}, {NEG, G, 0, NEG},
                {H, NEG, 0, NEG},   {NEG, NEG, NEG, 0}, {NEG, NEG, NEG, 0}};
  // States 5 and 6 take symbol 3 and cannot follow themselves. Passing through state 6 lets the
  // regime change for p1, while a direct change between states 1 and 4 costs p4: 5 against 100 by
  // default.
  m.trans = {{0, 0, 0, 0, 0, 0, 0},
             {NEG, p2, 0, NEG, -p4, 0, -p1},
             {NEG, 0, 0, NEG, NEG, 0, -p1},
             {NEG, NEG, NEG, 0, p3, NEG, 0},
             {NEG, -p4, NEG, p3, 0, NEG, 0},
             {NEG, 0, 0, NEG, NEG, NEG, NEG},
             {NEG, -p1, -p1, 0, 0, NEG, NEG}};
  m.label = {0, 1, 1, 0, 0, 1, 0};
  decode(m, symbols, columns, rows);
  return rows;
}

int *pw_aln2clean_aln_weight(const char *s1, const char *s2, int value, OveralnP *P)
{
  const size_t len = strlen(s1);
  if (len != strlen(s2)) {
    HERE("\n%s\n%s\n", s1, s2);
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: Comparing unaligned sequences [FATAL:%s]", PROGRAM);
  }
  // The models overwrite their rows with labels, so they work on copies, and s1 and s2 remain
  // readable for the 'x' test below.
  std::string a = s1, b = s2;
  char *rows[2] = {&a[0], &b[0]};
  pw_aln2clean_pw_aln(rows, P);
  int *w = static_cast<int *>(vcalloc(len + 1, sizeof(int)));
  for (size_t c = 0; c < len; c++) {
    const bool x = s1[c] == 'x' || s1[c] == 'X' || s2[c] == 'x' || s2[c] == 'X';
    w[c] = (a[c] != 0 || x) ? value : 0;
  }
  return w;
}

Alignment *aln2clean_pw_aln(Alignment *A, OveralnP *P)
{
  if (!P->threshold) P->threshold = 2;
  const int n = A->nseq, L = A->len_aln;
  std::vector<std::vector<int>> sum((size_t)n, std::vector<int>((size_t)L, 0)), count = sum;
  for (int i = 0; i < n; i++) {
    const int li = (int)strnlen(A->seq_al[i], (size_t)L);
    for (int j = 0; j < n; j++) {
      // Row i is also paired with itself, so each residue is counted n times.
      int *w = pw_aln2clean_aln_weight(A->seq_al[i], A->seq_al[j], 1, P);
      for (int c = 0; c < li; c++)
        if (A->seq_al[i][c] != '-') {
          sum[i][c] += w[c];
          count[i][c]++;
        }
      vfree(w);
    }
  }
  const std::string mode = P->mode;
  const bool digits = mode == "number" || mode == "unalign" || mode == "unalign2";
  Alignment *B = copy_aln(A, nullptr);
  for (int i = 0; i < n; i++)
    for (int c = 0; c < L; c++) {
      char &r = B->seq_al[i][c];
      if (r == '-' || !count[i][c]) continue;
      // Integer tenths: 3 of 4 gives 7, 1 of 4 gives 2. A full 10 becomes 9 so that the score fits
      // one digit.
      int score = sum[i][c] * 10 / count[i][c];
      if (score == 10) score = 9;
      if (digits) r = (char)('0' + score);
      else if (mode == "lower") r = (char)(score > P->threshold ? toupper((unsigned char)r) : tolower((unsigned char)r));
    }
  if (mode != "unalign" && mode != "unalign2") return B;
  // The unaligning works on a copy: A stays as the caller has it.
  Alignment *C = copy_aln(A, nullptr);
  C = mode == "unalign" ? unalign_aln(C, B, P->threshold) : unalign_aln_2(C, B, P->threshold);
  free_aln(B);
  return C;
}

float *analyze_overaln(Alignment *A, Alignment *B, const char *mode, int threshold, int target, int p1, int p2,
                       int p3)
{
  // Zeroing leaves the model name empty, which selects the plain model, and lets zero arguments
  // take its defaults.
  OveralnP P{};
  P.threshold = threshold;
  P.target = target;
  P.p1 = p1;
  P.p2 = p2;
  P.p3 = p3;
  strcpy(P.mode, "lower");
  Alignment *R = copy_aln(A, nullptr);
  Alignment *G = aln2gap_cache(A, 0);
  filter_aln_upper_lower(R, G, 0, 0);
  free_aln(G);
  Alignment *C = aln2clean_pw_aln(B, &P);
  float *r = aln2pred(R, C, mode);
  free_aln(R);
  free_aln(C);
  return r;
}

namespace {

std::string residues(const char *row)
{
  std::string s;
  for (const char *p = row; *p; p++)
    if (!is_gap(*p)) s += *p;
  return s;
}

// Every residue 'u' when upper case, 'l' otherwise.
Alignment *case_copy(Alignment *A)
{
  Alignment *C = copy_aln(A, nullptr);
  for (int i = 0; i < C->nseq; i++)
    for (char *p = C->seq_al[i]; *p; p++)
      if (!is_gap(*p)) *p = isupper((unsigned char)*p) ? 'u' : 'l';
  return C;
}

int row_named(Alignment *A, const char *name)
{
  for (int i = 0; i < A->nseq; i++)
    if (strcmp(A->name[i], name) == 0) return i;
  return -1;
}

// B with the residues equal to the reference's upper-cased.
void print_prediction(Alignment *A, Alignment *B)
{
  Alignment *C = copy_aln(B, nullptr);
  C->residue_case = 2;
  for (int j = 0; j < C->nseq; j++) {
    const int i = row_named(A, C->name[j]);
    char *row = C->seq_al[j];
    if (i < 0) {
      for (char *p = row; *p; p++) *p = '-';
      continue;
    }
    // Comparison goes by residue number, not column, so the two alignments may place their gaps
    // differently.
    const std::string ref = residues(A->seq_al[i]);
    size_t k = 0;
    for (char *p = row; *p; p++) {
      if (is_gap(*p)) continue;
      if (k < ref.size() && ref[k] == *p) *p = (char)toupper((unsigned char)*p);
      k++;
    }
  }
  print_aln(C);
  free_aln(C);
}

}  // namespace

float *aln2pred(Alignment *A, Alignment *B, const char *mode_text)
{
  const std::string mode = mode_text ? mode_text : "";
  float *result = static_cast<float *>(vcalloc(3, sizeof(float)));
  const bool by_case = mode.find("case") != std::string::npos;
  if (by_case) {
    // The parameters now point to private copies, freed at the end; the caller's alignments are
    // not touched.
    A = case_copy(A);
    B = case_copy(B);
  }
  if (mode.find("printaln") != std::string::npos) print_prediction(A, B);
  std::string alphabet;
  for (Alignment *X : {A, B})
    for (int i = 0; i < X->nseq; i++)
      for (const char *p = X->seq_al[i]; *p; p++)
        if (!is_gap(*p) && alphabet.find(*p) == std::string::npos) alphabet += *p;
  struct Pair {
    const char *name;
    std::string ref, pred;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < A->nseq; i++)
    for (int j = 0; j < B->nseq; j++) {
      if (strcmp(A->name[i], B->name[j])) continue;
      Pair p{A->name[i], residues(A->seq_al[i]), residues(B->seq_al[j])};
      // Rows with the same name but different residue counts cannot be matched position by
      // position and are left out.
      if (p.ref.size() == p.pred.size()) pairs.push_back(p);
    }
  const bool stat = mode.find("printstat") != std::string::npos;
  for (char c : alphabet) {
    int TP = 0, TN = 0, FP = 0, FN = 0;
    float sp, sn, re, best;
    for (const Pair &p : pairs) {
      int tp = 0, tn = 0, fp = 0, fn = 0;
      for (size_t k = 0; k < p.ref.size(); k++) {
        // Each class is scored as one against the rest: for 'u', reference "uul" and prediction
        // "ull" give tp 1, fn 1, tn 1, fp 0.
        const bool r = p.ref[k] == c, q = p.pred[k] == c;
        tp += r && q;
        fn += r && !q;
        fp += !r && q;
        tn += !r && !q;
      }
      rates2sensitivity(tp, tn, fp, fn, &sp, &sn, &re, &best);
      if (stat) fprintf(stdout, ">%s S=%c sp=%6.2f sn=%6.2f sen2=%6.2f best=%6.2f\n", p.name, c, sp, sn, re, best);
      TP += tp;
      TN += tn;
      FP += fp;
      FN += fn;
    }
    rates2sensitivity(TP, TN, FP, FN, &sp, &sn, &re, &best);
    if (stat) fprintf(stdout, ">TOT S=%c sp=%6.2f sn=%6.2f re=%6.2f best=%6.2f\n", c, sp, sn, re, best);
    // Mode "case_u_" selects class 'u'. The result stays at three zeros when the named class
    // occurs in neither alignment.
    if (mode.find(std::string("_") + c + "_") != std::string::npos) {
      result[0] = sn;
      result[1] = sp;
      result[2] = re;
    }
  }
  if (by_case) {
    free_aln(A);
    free_aln(B);
  }
  return result;
}
