// Matrix, identity, category and boxshade evaluations.
#include "library/matrix_evaluation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alnutil/idscore.h"
#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/residues.h"

// The result owns its rows, so evaluators can overwrite letters with digits without touching A.
// Both dimensions are checked because the consensus needs one row more than A, and its terminator
// one column more than len_aln.
Alignment *declare_score_aln(Alignment *A)
{
  Alignment *B = copy_aln(A, nullptr);
  free_aln(B->next);  // the copy stands for A alone
  B->next = nullptr;
  if (B->max_n_seq < A->nseq + 1) realloc_aln2(B, A->nseq + 1, B->declared_len);
  if (B->declared_len <= A->len_aln) realloc_aln2(B, B->max_n_seq, A->len_aln + 1);
  snprintf(B->name[A->nseq], 101, "cons");
  memset(B->seq_al[A->nseq], 0, (size_t)B->declared_len);
  return B;
}

namespace {

// Turns a fraction into one digit: 0.73 gives 7, and 1.0 would give 10 and is held at 9.
int digit(double x) { return std::min((int)(10 * x), 9); }

// P sums pair weights and N counts pairs, per cell, row, column and overall, so any P / N is an
// average weight. Divide only where N is not 0.
struct Pair_sums {
  std::vector<std::vector<double>> P, N;
  std::vector<double> rowP, rowN, colP, colN;
  double totP = 0, totN = 0;
  Pair_sums(int nseq, int len)
      : P(nseq, std::vector<double>(len, 0)), N(nseq, std::vector<double>(len, 0)), rowP(nseq, 0), rowN(nseq, 0),
        colP(len, 0), colN(len, 0)
  {
  }
  void add(int j, int c, int w)
  {
    P[j][c] += w, rowP[j] += w, colP[c] += w, totP += w;
    N[j][c] += 1, rowN[j] += 1, colN[c] += 1, totN += 1;
  }
};

void consensus_row(Alignment *B, const Pair_sums &p, int nseq)
{
  for (int c = 0; c < B->len_aln; c++)
    B->seq_al[nseq][c] = (char)(p.colN[c] == 0 ? '0' : '0' + digit(p.colP[c] / p.colN[c]));
  B->seq_al[nseq][B->len_aln] = '\0';
}

// Adds weight(a, b) of every ordered pair of rows j != k in every column to
// p (a in row j, b in row k); a negative weight leaves the pair out.
template <class Weight>
void sum_row_pairs(const Alignment *A, Pair_sums &p, Weight weight)
{
  const int n = A->nseq;
  for (int c = 0; c < A->len_aln; c++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < n; k++) {
        // Both orders of a pair are visited, so each of the two rows gets its share; column and
        // overall counts double in P and N alike and their ratios stay the same.
        if (k == j) continue;
        const int w = weight(A->seq_al[j][c], A->seq_al[k][c]);
        if (w >= 0) p.add(j, c, w);
      }
}

// How often each letter a..z stands in column c of the first n rows.
void column_letters(const Alignment *A, int n, int c, int count[26])
{
  for (int i = 0; i < n; i++) {
    int a = tolower(A->seq_al[i][c]);
    if (!is_gap((char)a) && a >= 'a' && a <= 'z') count[a - 'a']++;
  }
}

void ensure_matrix(Constraint_list *CL)
{
  // The matrix stays on the library after the evaluation, and evaluate_constraint_list_reference
  // then takes its fixed maxima.
  if (CL && !CL->matrix) CL->matrix = read_matrice("blosum62mt");
}

}  // namespace

// A cell's digit is the share of the other residues in its column that score above zero with it:
// one of two partners gives '5'. Pairs with a gap are left out altogether.
Alignment *matrix_evaluate_output(Alignment *A, Constraint_list *CL)
{
  ensure_matrix(CL);
  Alignment *B = declare_score_aln(A);
  int n = A->nseq, L = A->len_aln;
  Pair_sums p(n, L);
  sum_row_pairs(A, p, [&](char a, char b) {
    if (is_gap(a) || is_gap(b)) return -1;
    return (int)(matrix_score(CL ? CL->matrix : nullptr, b, a, 'A') > 0);
  });
  for (int i = 0; i < n; i++) {
    if (p.rowN[i] == 0) continue;
    B->score_seq[i] = (int)(100 * p.rowP[i] / p.rowN[i]);
    for (int c = 0; c < L; c++) {
      if (is_gap(A->seq_al[i][c])) continue;
      // 127 marks a residue that has only gaps opposite it, which no digit could tell from a score
      // of 0.
      B->seq_al[i][c] = (char)(p.N[i][c] == 0 ? 127 : '0' + digit(p.P[i][c] / p.N[i][c]));
    }
  }
  consensus_row(B, p, n);
  if (p.totN != 0) {
    B->score_seq[n] = (int)(100 * p.totP / p.totN);
    // The alignment score is per thousand, while the row scores are percentages.
    B->score_aln = B->score = (int)(1000 * p.totP / p.totN);
  }
  return B;
}

// Unlike the matrix evaluation, gaps stay in the count as mismatches, even gap against gap. A
// column A, A, - has 6 ordered pairs of which 2 match, so its consensus digit is '3'.
Alignment *sar_evaluate_output(Alignment *A, Constraint_list *CL)
{
  ensure_matrix(CL);
  Alignment *B = declare_score_aln(A);
  int n = A->nseq, L = A->len_aln;
  Pair_sums p(n, L);
  sum_row_pairs(A, p, [](char a, char b) {
    a = (char)tolower(a), b = (char)tolower(b);
    return (int)(a == b && !(is_gap(a) && is_gap(b)));
  });
  for (int i = 0; i < n; i++) {
    if (p.rowN[i] == 0) continue;
    B->score_seq[i] = (int)(100 * p.rowP[i] / p.rowN[i]);
    for (int c = 0; c < L; c++)
      if (!is_gap(A->seq_al[i][c]) && p.N[i][c] != 0)
        B->seq_al[i][c] = (char)('0' + std::max(0, digit(p.P[i][c] / p.N[i][c])));
  }
  consensus_row(B, p, n);
  if (p.totN != 0) B->score_aln = (int)(100 * p.totP / p.totN);
  return B;
}

Alignment *categories_evaluate_output(Alignment *A, Constraint_list *)
{
  Alignment *B = declare_score_aln(A);
  int n = A->nseq, L = A->len_aln;
  double total = 0;
  for (int c = 0; c < L; c++) {
    int count[26] = {0};
    column_letters(A, n, c, count);
    float v = 0;
    if (n) {
      float sum = 0;
      for (int k : count) sum += (float)k * k;
      // The sum of squared letter shares: A, A, A, C gives (9 + 1) / 16 = 0.625, digit '6'. Gaps
      // belong to no letter but still count in n, so they lower the value.
      v = sum / ((float)n * n);
    }
    B->seq_al[n][c] = (char)('0' + std::min((int)(10 * v), 9));
    total += v;
  }
  B->seq_al[n][L] = '\0';
  B->score_aln = L ? (int)(100 * total / L) : 0;
  return B;
}

Alignment *boxshade_evaluate_output(Alignment *A, Constraint_list *, int T)
{
  Alignment *B = declare_score_aln(A);
  int n = A->nseq, L = A->len_aln;
  memset(B->seq_al[n], '0', (size_t)L);  // unshaded columns
  for (int c = 0; c < L; c++) {
    int count[26] = {0};
    column_letters(A, n, c, count);
    int lead = 0;
    for (int k = 1; k < 26; k++)
      if (count[k] >= count[lead]) lead = k;
    int p = n ? 100 * count[lead] / n : 0;
    if (T > p || count[lead] == 0) continue;
    // Stretches T..100 over 0..10: T = 50 and a leading share of 75 give 5. T of 100 or more is
    // handled apart to avoid dividing by zero.
    int g = T >= 100 ? 10 : (int)((float)(p - T) * 10 / (100 - T));
    char d = (char)(g >= 10 ? '9' : '0' + g);
    // Digits 0 and 1 appear in the consensus row only; the residues keep their letters there.
    if (d > '1')
      for (int i = 0; i < n; i++)
        if (tolower(A->seq_al[i][c]) == 'a' + lead) B->seq_al[i][c] = d;
    B->seq_al[n][c] = d;
  }
  B->seq_al[n][L] = '\0';
  return B;
}
