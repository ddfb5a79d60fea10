// Gene-prediction statistics and evaluation.
#include "library/genepred.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alphabet/dna_codons.h"
#include "dna/gene_prediction.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/relaxation.h"
#include "library/residue_pairs.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_scan.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// The cast keeps letters with a negative char value within the range isupper accepts, and the != 0
// turns its arbitrary non-zero answer into exactly 1.
int upper_count(const char *s)
{
  int n = 0;
  for (; *s; s++) n += isupper((unsigned char)*s) != 0;
  return n;
}

// Reads element 3 of the array counts2accuracy returns and frees that array. The counts still
// belong to the caller.
float approximate_correlation(float *counts)
{
  float *acc = counts2accuracy(counts);
  const float ac = acc[3];
  vfree(acc);
  return ac;
}

}  // namespace

int *genepred2orf_len(Sequence *S)
{
  // An empty set still asks for one element.
  int *len = static_cast<int *>(vcalloc(S->nseq > 0 ? S->nseq : 1, sizeof(int)));
  for (int i = 0; i < S->nseq; i++) len[i] = upper_count(S->seq[i]);
  return len;
}

double genepred2avg(Sequence *S)
{
  if (S->nseq <= 0) return 0;
  double sum = 0;
  for (int i = 0; i < S->nseq; i++) sum += upper_count(S->seq[i]);
  return sum / S->nseq;
}

// Population standard deviation, computed as the mean of the squares minus the square of the mean.
// Lengths 2 and 4 give 10 - 9 = 1, so the result is 1.
double genepred2sd(Sequence *S)
{
  if (S->nseq <= 0) return 0;
  double sum = 0, sum2 = 0;
  for (int i = 0; i < S->nseq; i++) {
    const double x = upper_count(S->seq[i]);
    sum += x, sum2 += x * x;
  }
  const double avg = sum / S->nseq, var = sum2 / S->nseq - avg * avg;
  // Rounding can push the variance of equal lengths slightly below zero, which sqrt would turn
  // into NaN.
  return var > 0 ? sqrt(var) : 0;
}

float genepred2zsum2(Sequence *S)
{
  const double avg = genepred2avg(S), sd = genepred2sd(S);
  // A zero spread must leave here, since the loop divides by sd.
  if (S->nseq <= 0 || sd == 0) return 0;
  double sum = 0;
  for (int i = 0; i < S->nseq; i++) sum += fabs((upper_count(S->seq[i]) - avg) / sd);
  return (float)(sum / S->nseq);
}

float seq_genepred2acc(Sequence *R, Sequence *P, const char *name)
{
  float *counts;
  // "best" is tested before the name lookup, so it means the whole set even if a sequence has that
  // name.
  if (!strcmp(name, "best")) {
    counts = genepred_seq2accuracy_counts(R, P, nullptr);
  } else {
    // The name is looked up in each set separately, so R and P may hold their sequences in a
    // different order.
    const int i = name_is_in_list(name, R->name, R->nseq, 100), j = name_is_in_list(name, P->name, P->nseq, 100);
    if (i < 0 || j < 0) printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s is not a valid sequence", name);
    counts = genepred2accuracy_counts(R->seq[i], P->seq[j], nullptr);
  }
  const float ac = approximate_correlation(counts);
  vfree(counts);
  return ac;
}

float genepred2acc(Sequence *reference, Sequence *prediction)
{
  float *counts = genepred_seq2accuracy_counts(reference, prediction, nullptr);
  const float ac = approximate_correlation(counts);
  vfree(counts);
  return ac;
}

// Each cycle predicts genes from the current residue weights, scores the prediction, saves both to
// temporary files and then relaxes the library. The cycle with the lowest score is read back as
// the result.
Alignment *zorvak_seq_evaluate_output(Alignment *, Constraint_list *CL)
{
  Sequence *S = CL->S;
  // Taken before the loop, because relaxation changes CL->ne. Starting from 1000 entries the limit
  // is 100, and cycles run while more than 100 remain, up to 20 of them.
  const int limit = CL->ne / 10;
  const char *score_name = CL->genepred_score;
  fprintf(stderr, "\nSCORE_MODE: %s\n", score_name);
  std::string fasta[20], weights[20];
  int selected = -1;
  float best = 0;
  int **W = nullptr;
  for (int i = 0; i < 20 && limit < CL->ne; i++) {
    // The weights depend on the library, which the previous cycle relaxed, so they are rebuilt
    // each time.
    free_int(W, -1);
    W = list2residue_total_weight(CL);
    Sequence *G = dnaseq2geneseq(S, W);
    const double L = genepred2avg(G);
    const float nsd = L > 0 ? (float)(genepred2sd(G) / L) : 0;
    // Lower is better for both measures: a small relative spread of lengths, or a correlation
    // close to 1.
    const float score = !strcmp(score_name, "nsd") ? nsd : 1 - seq_genepred2acc(S, G, score_name);
    fprintf(stderr, "Cycle: %2d LIB: %6d AVG LENGTH: %6.2f NSD: %8.2f SCORE: %.2f ", i + 1, CL->ne, L, nsd, score);
    float *counts = genepred_seq2accuracy_counts(S, G, nullptr);
    display_accuracy(counts, stderr);
    vfree(counts);
    fasta[i] = vtmpnam(nullptr);
    weights[i] = vtmpnam(nullptr);
    output_fasta_seqS(fasta[i].c_str(), G);
    output_array_int(weights[i].c_str(), W);
    free_sequence(G, -1);
    // The strict comparison keeps the earliest cycle when scores tie.
    if (selected == -1 || score < best) selected = i, best = score;
    // Relaxing last means the first cycle judges the library as it was given.
    relax_constraint_list_4gp(CL);
  }
  free_int(W, -1);
  // No cycle ran, as happens with an empty library: the answer is a plain copy of the sequences
  // with no residue weights attached here.
  if (selected == -1) return seq2aln(duplicate_sequence(S), nullptr, 1);
  Sequence *P = get_fasta_sequence(fasta[selected].c_str(), nullptr);
  fprintf(stderr, "\nSelected Cycle: %d (SCORE=%.4f)----> ", selected + 1, best);
  float *counts = genepred_seq2accuracy_counts(CL->S, P, nullptr);
  display_accuracy(counts, stderr);
  vfree(counts);
  genepred_seq2accuracy_counts4all(CL->S, P);
  Alignment *R = seq2aln(P, nullptr, 1);
  R->score_res = input_array_int(weights[selected].c_str());
  return R;
}

namespace {

// Marks states that cannot be reached. Code tests for <= IMPOSSIBLE rather than equality, so a sum
// that falls below it also counts as unreachable.
const int IMPOSSIBLE = -10000000;

// The transitions of the exon model (from, to, score).
const int gene_model[][3] = {
    {0, 1, 0},      {0, 4, -1000},   {4, 4, 0},      {4, 1, -1000},  {1, 2, 0},       {2, 3, 0},
    {3, 1, 0},      {3, 21, 0},      {3, 6, -10000}, {3, 5, -1000},  {3, 26, 0},      {5, 26, 0},
    {6, 9, 0},      {9, 12, 0},      {12, 12, 0},    {12, 15, 0},    {15, 18, 0},     {18, 1, -10000},
    {21, 22, 0},    {21, 7, -10000}, {7, 10, 0},     {10, 13, 0},    {13, 13, 0},     {13, 16, 0},
    {16, 19, 0},    {19, 23, -10000}, {23, 24, 0},   {24, 1, 0},     {22, 8, -10000}, {8, 11, 0},
    {11, 14, 0},    {14, 14, 0},     {14, 17, 0},    {17, 20, 0},    {20, 25, -10000}, {25, 1, 0}};
// States run from 0 to 26. State 0 is the start and has no incoming transition.
const int NSTATES = 27;

// States 1 to 3 are the bases of an unbroken codon. States 21 to 25 are the bases of a codon that
// an intron splits, after its first base (21, then 23 and 24) or after its second (21 and 22, then
// 25).
bool coding_state(int s) { return (s >= 1 && s <= 3) || (s >= 21 && s <= 25); }

// One state at one position of the dynamic programming table. The two codon positions travel along
// the best path, so that the state completing a split codon can check it long after its first
// bases were passed.
struct Cell {
  int score = IMPOSSIBLE;
  int from = -1;
  int first = 0, second = 0;  // positions of the bases of a codon split by an intron
};

}  // namespace

// Finds the best-scoring path through gene_model over the sequence, with library support as the
// reward for coding positions, then traces it back, prints the marked sequence and translates the
// coding bases.
void test_gene2prot(Constraint_list *CL, int row)
{
  Sequence *S = CL->S;
  std::string seq;
  for (const char *c = S->seq[row]; *c; c++)
    if (!strchr("-.#*~", *c)) seq += (char)(tolower((unsigned char)*c) == 't' ? 'u' : tolower((unsigned char)*c));
  const int n = (int)seq.size();
  // support of every position (1-based): the weights of its entries, minus 200
  std::vector<int> support((size_t)n + 1, -200);
  // Without a residue index the loops do nothing and the support stays at -200 throughout.
  for (int s = 0; s < S->nseq && CL->residue_index; s++)
    for (int r = 1; r <= S->len[s]; r++) {
      const int *e = CL->residue_index[s][r];
      // e[0] bounds the list and the entries start at index 1, each ENTRY_FIELDS wide.
      for (int g = 1; e && g < e[0]; g += ENTRY_FIELDS) {
        // An entry counts for this row from either side: as the residue owning the list, or as the
        // partner it points to. A single weight of 500 lifts a position from -200 to 300.
        if (s == row && r <= n) support[r] += e[g + WE];
        if (e[g + SEQ2] == row && e[g + R2] >= 1 && e[g + R2] <= n) support[e[g + R2]] += e[g + WE];
      }
    }
  auto base = [&](int p) { return p >= 1 && p <= n ? seq[p - 1] : '\0'; };
  // False as well when the codon would run past either end of the sequence.
  auto translates = [&](int p) {  // the codon starting at p
    if (p < 1 || p + 2 > n) return false;
    const char codon[4] = {base(p), base(p + 1), base(p + 2), 0};
    return translate_dna_codon(codon, 'x') != 'x';
  };
  auto codon_translates = [&](char a, char b, char c) {
    const char codon[4] = {a, b, c, 0};
    return translate_dna_codon(codon, 'x') != 'x';
  };

  // V[p][s] is the best path that ends in state s after p bases. Row 0 stands for the point before
  // the first base, where only the start state is open.
  std::vector<std::vector<Cell>> V((size_t)n + 1, std::vector<Cell>(NSTATES));
  V[0][0].score = 0;
  for (int p = 1; p <= n; p++) {
    // e1, e2 and e3 score position p as the first, second or third base of a codon. Each is
    // possible only if the codon in that frame fits in the sequence and translates.
    int e1 = p <= n - 2 && translates(p) ? support[p] : IMPOSSIBLE;
    int e2 = p >= 2 && p <= n - 1 && translates(p - 1) ? support[p] : IMPOSSIBLE;
    int e3 = p > 2 && translates(p - 2) ? support[p] : IMPOSSIBLE;
    const int top = std::max(e1, std::max(e2, e3));
    // A non-coding position earns the opposite of its coding support. Support 300 makes it cost
    // 300, support -200 makes it gain 200, and a position that no translating codon covers gains
    // 1000.
    const int N = top == IMPOSSIBLE ? 1000 : -top;
    for (int to = 1; to < NSTATES; to++) {
      Cell best;
      for (const auto &t : gene_model) {
        if (t[1] != to) continue;
        const Cell &prev = V[p - 1][t[0]];
        if (prev.score <= IMPOSSIBLE) continue;
        const int v = prev.score + t[2];
        // On a tie the transition listed first in gene_model stays.
        if (best.from == -1 || v > best.score) {
          best.score = v;
          best.from = t[0];
          best.first = prev.first;
          best.second = prev.second;
        }
      }
      if (best.from == -1) continue;
      // Set after the predecessor is chosen, so the new position replaces the value inherited from
      // it.
      if (to == 21) best.first = p;
      if (to == 22 || to == 23) best.second = p;
      int emit = N;
      switch (to) {
        case 1: emit = e1; break;
        case 2: emit = e2; break;
        case 3: emit = e3; break;
        // Bases of a split codon score 0 here; whether the codon translates is known only once its
        // third base is reached, in state 24 or 25.
        case 21: case 22: case 23: emit = 0; break;
        case 6: case 7: case 8:
          // An intron opens on "gu": this state needs the g at p with the u next, and the
          // following state checks the same pair from the u.
          emit = p < n - 1 && base(p) == 'g' && base(p + 1) == 'u' ? N : IMPOSSIBLE;
          break;
        case 9: case 10: case 11:
          emit = p > 1 && base(p - 1) == 'g' && base(p) == 'u' ? N : IMPOSSIBLE;
          break;
        case 15: case 16: case 17: emit = base(p) == 'a' ? N : IMPOSSIBLE; break;
        case 18: case 19: case 20: emit = base(p) == 'u' ? N : IMPOSSIBLE; break;
        case 24: emit = codon_translates(base(best.first), base(best.second), base(p)) ? 0 : IMPOSSIBLE; break;
        case 25: emit = codon_translates(base(best.first), base(best.second), base(p)) ? 0 : IMPOSSIBLE; break;
        default: break;
      }
      // The cell keeps its default value, so no later position can extend this path.
      if (emit <= IMPOSSIBLE) continue;
      best.score += emit;
      V[p][to] = best;
    }
  }
  int last = -1;
  // A path may end in any reachable state. If none is reachable, last stays -1 and the traceback
  // is skipped.
  for (int s = 0; s < NSTATES && n > 0; s++)
    if (V[n][s].score > IMPOSSIBLE && (last == -1 || V[n][s].score > V[n][last].score)) last = s;
  std::string marked = seq, coding;
  // The predecessor is read from row p before p moves down, and reaching the start state ends the
  // walk. Coding bases are met last to first, hence the insertion at the front.
  for (int p = n, s = last; p >= 1 && s > 0; s = V[p][s].from, p--) {
    char &c = marked[p - 1];
    if (coding_state(s)) coding.insert(coding.begin(), c);
    // Marks in the printed sequence: a codon's first base is upper case, its other two lower case,
    // intron interiors are dots, and split-codon states 21 to 25 show as digits 1 to 5.
    if (s == 1)
      c = (char)toupper((unsigned char)c);
    else if (s == 2 || s == 3)
      c = (char)tolower((unsigned char)c);
    else if (s >= 12 && s <= 14)
      c = '.';
    else if (s >= 21 && s <= 25)
      c = (char)('1' + s - 21);
    else
      c = (char)toupper((unsigned char)c);
  }
  fprintf(stderr, "\n%s\n", marked.c_str());
  fprintf(stderr, "\nN coding=%d\n", (int)coding.size());
  // One or two bases left over after the last full codon are not translated.
  for (size_t k = 0; k + 2 < coding.size(); k += 3) {
    const char codon[4] = {coding[k], coding[k + 1], coding[k + 2], 0};
    const char aa = translate_dna_codon(codon, 'x');
    if (aa == 'x') {
      fprintf(stderr, "\n");
      myexit(EXIT_SUCCESS);
    }
    fprintf(stderr, "%c", aa);
  }
  fprintf(stderr, "\n");
  myexit(EXIT_SUCCESS);
}
