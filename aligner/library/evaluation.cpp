// Evaluation dispatch, consistency evaluators and the triplet evaluation.
#include "library/evaluation.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/genepred.h"
#include "library/lib_file.h"
#include "library/lib_jobs.h"
#include "library/matrix_evaluation.h"
#include "library/matrix_scores.h"
#include "library/compact_rows.h"
#include "library/packed_library.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/threads.h"
#include "base/timing.h"

namespace {

// Null until connect_structure_evaluation sets it; main_zorvak_evaluate_output2 stops the run on
// an "rna" mode while it is null.
Evaluation_func structure_evaluation = nullptr;

// trunc(10 x), 127 kept, anything else capped at 9.
int digit(double x)
{
  int t = (int)(10 * x);
  return t == 127 ? 127 : std::min(t, 9);
}

// The default is written into CL itself, so it outlives this evaluation, and later calls on the
// same library find a scorer and print no warning.
void ensure_scorer(Constraint_list *CL)
{
  if (CL->evaluate_residue_pair) return;
  fprintf(stderr, "\nWARNING: CL->evaluate_residue_pair Not set\nSet to: extend_residue_pair\n");
  CL->evaluate_residue_pair = extend_residue_pair;
}

// Rows of A need not follow the order of the library's sequences: order[i][0] gives the index into
// CL->S under which the library knows row i.
int seq_of(Alignment *A, int i) { return A->order[i][0]; }

// Residue numbers start at 1, so r == len[s] is still valid, while the values below 1 that stand
// for gaps are refused. Test this before indexing a Residue_table or the library.
bool residue_in(const Sequence *S, int s, int r) { return s >= 0 && s < S->nseq && r >= 1 && r <= S->len[s]; }

// Truncates: 2 out of 3 gives 66. An empty denominator gives 0 rather than a division by zero.
int percent(double num, double den) { return den == 0 ? 0 : (int)(100 * num / den); }

// What the library evaluations of A share: the scorer made sure of, the
// residue-number and defined-residue tables of A (freed on exit), the score
// alignment B and the score sums of each row and of the whole.
struct Scoring {
  // A and S are borrowed. B passes to the caller through finish, so the destructor leaves it
  // alone; pos and def belong to this object, and a copy of it would free them twice.
  Alignment *A;
  const Sequence *S;
  // pos[i][c] is the residue number of row i at column c, below 1 on a gap; def[i][c] is nonzero
  // where the residue counts as defined.
  int **pos = nullptr, **def = nullptr;
  Alignment *B = nullptr;
  std::vector<double> num, den;
  double totnum = 0, totden = 0;
  Scoring(Alignment *a, Constraint_list *CL) : A(a), S(CL->S), num((size_t)a->nseq, 0), den((size_t)a->nseq, 0)
  {
    ensure_scorer(CL);
    pos = aln2pos_simple(A, A->nseq);
    // Without a residue index there is nothing to derive the defined residues from, so a table of
    // the same shape takes its place, at least one column wide even for an alignment of no
    // columns.
    def = CL->residue_index ? aln2defined_residues(A, CL) : declare_int(A->nseq, A->len_aln > 0 ? A->len_aln : 1);
    B = declare_score_aln(A);
  }
  ~Scoring()
  {
    free_int(pos, -1);
    free_int(def, -1);
  }
  // Row i at column c holds a residue of its sequence.
  bool at_ok(int i, int c) const { return pos[i][c] >= 1 && residue_in(S, seq_of(A, i), pos[i][c]); }
  // v is the score reached and m the most it could have been. Both go to the row and to the whole,
  // so row and total percentages rest on the same terms.
  void add(int i, double v, double m)
  {
    num[(size_t)i] += v, den[(size_t)i] += m, totnum += v, totden += m;
  }
  // The sums as percentages: A's and B's score, B's row scores; B's capped at cap.
  Alignment *finish(int cap = INT_MAX)
  {
    // The cap applies to B alone: A keeps the uncapped total. Sums of 3 out of 8 give 37.
    const int total = percent(totnum, totden);
    A->score_aln = total;
    B->score_aln = std::min(total, cap);
    for (int i = 0; i < A->nseq; i++) B->score_seq[i] = std::min(percent(num[(size_t)i], den[(size_t)i]), cap);
    return B;
  }
};

// Per-residue cells of the library's sequence set.
template <class T> struct Residue_table {
  // One more than the longest sequence, so that residue numbers index the row directly and cell 0
  // stays unused. Lengths 3 and 5 give width 6, and residue 2 of sequence 1 sits in cell 1 * 6 + 2
  // = 8.
  int width = 1;
  std::vector<T> cell;
  explicit Residue_table(const Sequence *S)  // empty without S
  {
    if (!S) return;
    for (int i = 0; i < S->nseq; i++) width = std::max(width, S->len[i] + 1);
    cell.assign((size_t)S->nseq * width, T());
  }
  // There is no range check here: callers pass residues that passed residue_in or that come from
  // library entries. A table built without S has no cells and must not be read.
  T &at(int s, int r) { return cell[(size_t)s * width + r]; }
};

}  // namespace

// Has to run before the first "rna" evaluation.
void connect_structure_evaluation(Evaluation_func f) { structure_evaluation = f; }

// When A heads a chain, the records after it are evaluated and A itself is not; the results are
// linked in the same order. A record that yields no evaluation, as under mode "no", is left out of
// the result chain.
Alignment *main_zorvak_evaluate_output(Alignment *A, Constraint_list *CL, const char *mode)
{
  if (!A) return nullptr;
  if (!A->next) return main_zorvak_evaluate_output2(A, CL, mode);
  Alignment *first = nullptr, *last = nullptr;
  for (Alignment *X = A->next; X; X = X->next) {
    Alignment *E = main_zorvak_evaluate_output2(X, CL, mode);
    if (!E) continue;
    if (last)
      last->next = E;
    else
      first = E;
    last = E;
  }
  return first;
}

// The order of the tests decides the evaluator, since several modes are matched as substrings: a
// name holding both "triplet" and "fast" goes to the triplet evaluation, and one with both "fast"
// and "slow" to the fast one. Put a new substring test where it cannot catch an existing name.
Alignment *main_zorvak_evaluate_output2(Alignment *A, Constraint_list *CL, const char *mode)
{
  update_aln_random_tag(A);
  const char *m = mode ? mode : "";
  if (!vstrcmp(m, "categories")) return categories_evaluate_output(A, CL);
  if (!vstrcmp(m, "matrix")) return matrix_evaluate_output(A, CL);
  if (!vstrcmp(m, "sar")) return sar_evaluate_output(A, CL);
  if (strstr(m, "boxshade")) {
    // The number after the first underscore is the threshold passed on: "boxshade_70" gives 70,
    // plain "boxshade" gives 50.
    const char *u = strchr(m, '_');
    return boxshade_evaluate_output(A, CL, u ? atoi(u + 1) : 50);
  }
  // An empty library has no pairs for the consistency evaluators to look up, so the substitution
  // matrix is used instead. This test comes before the one for "no", so that mode also yields a
  // matrix evaluation here.
  if (CL->evaluate_residue_pair == evaluate_matrix_score || CL->ne == 0) return matrix_evaluate_output(A, CL);
  if (!vstrcmp(m, "no")) return nullptr;
  if (strstr(m, "triplet") || strstr(m, "tcs")) return triplet_zorvak_evaluate_output(A, CL);
  if (strstr(m, "fast")) return fast_zorvak_evaluate_output(A, CL);
  if (strstr(m, "slow")) return slow_zorvak_evaluate_output(A, CL);
  if (strstr(m, "rna")) {
    if (!structure_evaluation)
      printf_exit(EXIT_FAILURE, stderr, "\nthe structure evaluation is not available in this build [FATAL:%s]\n",
                  PROGRAM);
    Alignment *E = structure_evaluation(A, CL);
    for (int i = 0; E && i <= E->nseq && i < E->max_n_seq; i++)
      for (int c = 0; c < E->len_aln; c++) {
        // The connected evaluator may leave residues or gap signs in its cells. Values 0 to 9 and
        // digit characters are kept and the rest becomes 127. The loop runs one row past nseq,
        // when it is allocated, to cover the consensus row.
        unsigned char v = (unsigned char)E->seq_al[i][c];
        if (v > 9 && !isdigit(v)) E->seq_al[i][c] = 127;
      }
    if (E && E->nseq < E->max_n_seq) snprintf(E->name[E->nseq], 101, "Cons");
    return E;
  }
  if (strstr(m, "non_extended")) return non_extended_zorvak_evaluate_output(A, CL);
  if (!vstrcmp(m, "sequences")) return zorvak_seq_evaluate_output(A, CL);
  fprintf(stderr, "\nUNKNOWN MODE FOR ALIGNMENT EVALUATION: *%s* [FATAL:%s]", m, "ZORVAK");
  crash("");
  return nullptr;
}

// Evaluates the rows of both groups as one alignment, group 0 first and then group 1. The mode
// comes from CL->evaluate_mode, not from the unnamed argument, and the rows are extracted from a
// copy, which leaves A as it was.
Alignment *main_zorvak_evaluate_output_sub_aln(Alignment *A, Constraint_list *CL, const char *, int *ns, int **ls)
{
  if (!vstrcmp(CL->evaluate_mode, "no")) return nullptr;
  std::vector<int> rows(ls[0], ls[0] + ns[0]);
  rows.insert(rows.end(), ls[1], ls[1] + ns[1]);
  Alignment *C = copy_aln(A, nullptr);
  Alignment *sub = extract_sub_aln(C, (int)rows.size(), rows.data());
  Alignment *E = main_zorvak_evaluate_output(sub, CL, CL->evaluate_mode);
  free_aln(sub);
  free_aln(C);
  return E;
}

Alignment *zorvak_evaluate_output(Alignment *A, Constraint_list *CL)
{
  fprintf(stderr, "\n[WARNING:%s]THE FUNCTION zorvak_evaluate_output IS NOT ANYMORE SUPPORTED\n", "ZORVAK");
  fprintf(stderr, "\n[WARNING]fast_zorvak_evaluate_output WILL BE USED INSTEAD\n");
  return fast_zorvak_evaluate_output(A, CL);
}

// Makes two passes over the pairs of each column: the first finds the highest pair score M of the
// alignment, the second expresses each residue's sum against that maximum. Each comparable pair is
// therefore scored several times, which makes the cost grow with the square of the number of rows.
Alignment *fast_zorvak_evaluate_output(Alignment *A, Constraint_list *CL)
{
  Scoring t(A, CL);
  Alignment *B = t.B;
  int n = A->nseq, L = A->len_aln;
  // Two rows of the same sequence are compared only if the library allows self comparison.
  auto comparable = [&](int i, int j) { return seq_of(A, i) != seq_of(A, j) || CL->do_self; };
  auto score = [&](int i, int j, int c) {
    int si = seq_of(A, i), sj = seq_of(A, j), ri = t.pos[i][c], rj = t.pos[j][c];
    // The lower sequence index goes first, so the scorer sees a pair in one orientation whichever
    // row the loop started from.
    int v = si < sj ? CL->evaluate_residue_pair(CL, si, ri, sj, rj) : CL->evaluate_residue_pair(CL, sj, rj, si, ri);
    return v == UNDEFINED ? 0 : v;
  };
  // Starts at 0, so M is never negative; it stays 0 when no pair scores above 0, and the cells
  // then become 127 through D == 0.
  int M = 0;
  for (int c = 0; c < L; c++)
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        if ((i != j || CL->do_self) && comparable(i, j)) M = std::max(M, score(i, j, c));
  auto qualifies = [&](int i, int c) { return t.pos[i][c] >= 1 && t.def[i][c]; };
  for (int c = 0; c < L; c++) {
    int nc = 0;
    for (int i = 0; i < n; i++) nc += qualifies(i, c);
    // The most a residue can reach against the nc - 1 other qualifying residues. With nc = 4 and M
    // = 50, D is 150; a residue scoring 50, 20 and 5 sums to 75, a ratio of 0.5, and gets digit 5.
    // A lone residue gives D = 0 and keeps 127.
    long D = (long)(nc - 1) * M;
    for (int i = 0; i <= n; i++) B->seq_al[i][c] = 127;
    double colnum = 0, colden = 0;
    for (int i = 0; i < n; i++) {
      if (!qualifies(i, c)) continue;
      double R = 0;
      for (int j = 0; j < n; j++) {
        if ((j == i && !CL->do_self) || !comparable(i, j) || !qualifies(j, c)) continue;
        double v = score(i, j, c);
        R += v;
        // The row and column sums grow by M for each comparison really made, whereas D counts
        // every other qualifying residue; the two differ when rows of the same sequence are left
        // uncompared.
        t.add(i, v, M), colnum += v, colden += M;
      }
      B->seq_al[i][c] = (char)(D == 0 ? 127 : digit(R / D));
    }
    B->seq_al[n][c] = (char)(colden == 0 ? 127 : digit(colnum / colden));
  }
  return t.finish();
}

// Sums are gathered per residue of the sequence set, not per cell, in a first pass over all
// columns; the second pass turns them into digits. A residue's cell is thus its mean pair score
// relative to m0.
Alignment *slow_zorvak_evaluate_output(Alignment *A, Constraint_list *CL)
{
  Scoring t(A, CL);
  Alignment *B = t.B;
  int n = A->nseq, L = A->len_aln;
  // The maximum added per pair, on the scale of scores multiplied by 100. With normalise = 100, m0
  // is 100000; a pair score of 500 adds 50000, a ratio of 0.5 and digit 5.
  int m0 = CL->normalise ? 1000 * CL->normalise : 100;
  Residue_table<int64_t> vsum(CL->S), msum(CL->S);
  for (int c = 0; c < L; c++)
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) {
        int si = seq_of(A, i), sj = seq_of(A, j);
        // at_ok must hold for both rows before their sums are touched, since Residue_table does
        // not check its indices.
        if ((si == sj && !CL->do_self) || !t.at_ok(i, c) || !t.at_ok(j, c)) continue;
        int v = CL->evaluate_residue_pair(CL, si, t.pos[i][c], sj, t.pos[j][c]);
        if (v == UNDEFINED) v = 0;
        vsum.at(si, t.pos[i][c]) += 100LL * v;
        vsum.at(sj, t.pos[j][c]) += 100LL * v;
        msum.at(si, t.pos[i][c]) += m0;
        msum.at(sj, t.pos[j][c]) += m0;
      }
  for (int c = 0; c < L; c++) {
    int k = 0;
    for (int i = 0; i < n; i++) k += t.pos[i][c] >= 1 && t.def[i][c] > 0;
    for (int i = 0; i <= n; i++) B->seq_al[i][c] = 127;
    double colnum = 0, colden = 0;
    for (int i = 0; i < n; i++) {
      if (!(t.pos[i][c] >= 1 && t.def[i][c] > 0) || !t.at_ok(i, c)) continue;
      double v = (double)vsum.at(seq_of(A, i), t.pos[i][c]), m = (double)msum.at(seq_of(A, i), t.pos[i][c]);
      // The order of the cases keeps m == 0 away from the division: with two or more defined
      // residues, one that met no partner gets 0, and a residue alone in its column gets 127.
      B->seq_al[i][c] = (char)(k >= 2 && m == 0 ? 0 : k == 1 ? 127 : digit(v / m));
      t.add(i, v, m), colnum += v, colden += m;
    }
    B->seq_al[n][c] = (char)(k < 2 ? 127 : colden == 0 ? 0 : digit(colnum / colden));
  }
  return t.finish();
}

// Uses the library's direct weights alone, with no extension through a third sequence. Each
// residue's weights are summed over the alignment and then scaled by the largest such sum, so the
// digits are relative to the best supported residue.
Alignment *non_extended_zorvak_evaluate_output(Alignment *A, Constraint_list *CL)
{
  Scoring t(A, CL);
  Alignment *B = t.B;
  int n = A->nseq, L = A->len_aln;
  Residue_table<int> W(CL->S);
  int Wmax = 0;
  auto weight = [&](int s1, int r1, int s2, int r2) {
    // A search key in the layout of a library entry: the lookup returns the stored entry, whose
    // weight is read, or null, which counts as 0.
    int e[INDEX + 1] = {0};
    e[SEQ1] = s1, e[R1] = r1, e[SEQ2] = s2, e[R2] = r2;
    int *hit = CL->residue_index ? main_search_in_list_constraint(e, nullptr, 0, CL) : nullptr;
    return hit ? hit[WE] : 0;
  };
  for (int c = 0; c < L; c++)
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) {
        int si = seq_of(A, i), sj = seq_of(A, j);
        if ((si == sj && !CL->do_self) || !t.at_ok(i, c) || !t.at_ok(j, c)) continue;
        int ri = t.pos[i][c], rj = t.pos[j][c];
        // Looked up in both directions, so a pair stored both ways contributes both weights and a
        // pair stored one way is still found.
        int w = weight(si, ri, sj, rj) + weight(sj, rj, si, ri);
        W.at(si, ri) += w;
        W.at(sj, rj) += w;
        // Taken while the sums are still growing; with weights that are not negative, the value
        // left at the end is the largest final sum.
        Wmax = std::max({Wmax, W.at(si, ri), W.at(sj, rj)});
      }
  for (int c = 0; c < L; c++) {
    int k = 0;
    for (int i = 0; i < n; i++) k += t.pos[i][c] >= 1;
    for (int i = 0; i <= n; i++) B->seq_al[i][c] = 127;
    double colnum = 0, colden = 0;
    for (int i = 0; i < n; i++) {
      if (!t.at_ok(i, c)) continue;
      int v = W.at(seq_of(A, i), t.pos[i][c]);
      // Integer arithmetic: a sum of 30 against a Wmax of 120 gives 2, and the best residue gives
      // 10, capped to 9. A residue alone in its column, or a library without matching weights,
      // gives 127.
      int q = Wmax && k > 1 ? (10 * v) / Wmax : 127;
      B->seq_al[i][c] = (char)(q == 127 ? 127 : std::min(q, 9));
      t.add(i, v, Wmax), colden += Wmax, colnum += v;
    }
    B->seq_al[n][c] = (char)(k > 1 && colden != 0 ? digit(colnum / colden) : 127);
  }
  return t.finish(100);
}

// Changes E in place and returns it; with either argument null, E comes back untouched. R acts as
// a mask: a lower-case residue forces 0, a digit replaces the score, and other characters leave
// E's cell alone.
Alignment *overlay_alignment_evaluation(Alignment *R, Alignment *E)
{
  if (!R || !E) return E;
  // Rows are matched by position, so lengths and names must agree and E must have room for R's
  // rows.
  bool same = R->len_aln == E->len_aln && R->nseq <= E->max_n_seq;
  for (int i = 0; same && i < R->nseq; i++) same = !strcmp(R->name[i], E->name[i]);
  if (!same) printf_exit(EXIT_FAILURE, stderr, "ERROR: Incompatible alignments in overlay_alignment_evaluation");
  for (int i = 0; i < R->nseq; i++)
    for (int c = 0; c < R->len_aln; c++) {
      // Read as unsigned because islower and isdigit require it, and because a negative char would
      // pass the r <= 9 test.
      unsigned char r = (unsigned char)R->seq_al[i][c];
      if (islower(r))
        E->seq_al[i][c] = 0;
      else if (r <= 9 || isdigit(r))
        E->seq_al[i][c] = (char)r;
    }
  return E;
}

namespace {

// Sums the cost of matching each column's rows of group 0 with the same column's rows of group 1.
// The library's own cost function is used when set, otherwise slow_get_dp_cost.
float raw_sum(Alignment *A, Constraint_list *CL, int *ns, int **ls)
{
  update_aln_random_tag(A);
  int **pos = aln2pos_simple(A, 0, ns, ls);
  float sum = 0;
  Dp_cost_func cost = CL->get_dp_cost ? CL->get_dp_cost : slow_get_dp_cost;
  for (int c = 0; c < A->len_aln; c++) sum += (float)cost(A, pos, ns[0], ls[0], c, pos, ns[1], ls[1], c, CL);
  free_int(pos, -1);
  return sum;
}

}  // namespace

int sub_aln2sub_aln_raw_score(Alignment *A, Constraint_list *CL, const char *, int *ns, int **ls)
{
  return (int)raw_sum(A, CL, ns, ls);
}

int sub_aln2sub_aln_score(Alignment *A, Constraint_list *CL, const char *, int *ns, int **ls)
{
  float S = raw_sum(A, CL, ns, ls);
  if (A->len_aln == 0) return 0;  // no column: nothing to average
  // The average per column, on a scale ten times smaller. A sum of 4500 over 30 columns gives 15,
  // and normalise = 50 turns that into 30. Each step truncates, so merging the two divisions could
  // change results.
  int t = (int)(S / (10.0f * A->len_aln));
  if (CL->residue_index && CL->normalise) return (int)((float)t * 100 / CL->normalise);
  return t;
}

// Triplet evaluation.

namespace {

// The sums over every triplet A, B, C of a residue A (B its partner, C
// B's partner), min(w(A, B), w(B, C)), of a library held packed whose
// entries come both ways with the same weight (Packed_library.mirrored),
// per slot of A: for every B, the sum over C is a function of w(A, B)
// alone, f_B(w) = the sum of B's weights below w + w x the number of the
// others, read on B's weights sorted. The same integers as the triplets
// one by one.
std::vector<long long> triplet_totals(const Packed_library *P, int workers)
{
  const size_t slots = P->base.back();
  std::vector<std::vector<long long>> part((size_t)std::max(workers, 1));
  std::vector<std::vector<uint16_t>> sorted(part.size());
  std::vector<std::vector<long long>> below(part.size());
  // Threads take 1024 slots at a time, which keeps the hand-out cheap while still spreading uneven
  // rows.
  const size_t chunk = 1024;
  run_threads(workers, (slots + chunk - 1) / chunk, [&](size_t item, int w) {
    std::vector<long long> &T = part[(size_t)w];
    // Each thread adds into an array of its own, made on its first chunk: different slots y can
    // share a partner, so one common array would be written by several threads at once.
    if (T.empty()) T.assign(slots, 0);
    std::vector<uint16_t> &v = sorted[(size_t)w];
    std::vector<long long> &sum = below[(size_t)w];
    for (size_t y = item * chunk; y < std::min(slots, (item + 1) * chunk); y++) {
      const size_t k0 = P->first[y], k1 = P->first[y + 1], m = k1 - k0;
      v.resize(m);
      for (size_t k = k0; k < k1; k++) v[k - k0] = (uint16_t)packed_weight(*P, k);
      std::sort(v.begin(), v.end());
      sum.assign(m + 1, 0);
      for (size_t i = 0; i < m; i++) sum[i + 1] = sum[i] + v[i];
      for (size_t k = k0; k < k1; k++) {
        const uint16_t x = (uint16_t)packed_weight(*P, k);
        const size_t lo = (size_t)(std::lower_bound(v.begin(), v.end(), x) - v.begin());
        // y plays B and its partner plays A. Reading w(A, B) from B's row is right only because
        // the entries come both ways with equal weight.
        T[packed_partner(*P, k)] += sum[lo] + (long long)x * (long long)(m - lo);
      }
    }
  });
  std::vector<long long> total(slots, 0);
  // A thread that received no chunk left its array empty, hence the bound T.size().
  for (const std::vector<long long> &T : part)
    for (size_t x = 0; x < T.size(); x++) total[x] += T[x];
  return total;
}

// With P (CL's rows packed, read by every thread) the rows are read from P
// and the marks kept by slot; the same entries in the same order. With the
// triplet totals of P as well (a library both ways), a column's sums over
// the triplets ending on it are the sixteen-lane sums of the rows of its
// residues C (the partners B of A that C meets), sixteen residues A at a
// time.
struct Triplet_work {
  // A, CL, P and totals are borrowed and must outlive this object. The marks, lanes and sums
  // change with each column, so two threads must not share one.
  Alignment *A;
  Constraint_list *CL;
  const Packed_library *P;
  const std::vector<long long> *totals;
  int **pos;
  // Used when the rows are read from CL->residue_index; slot_marks takes over when P is given.
  Residue_table<char> marks;
  std::vector<char> slot_marks;
  // Filled by column_sums on first use; all zero between calls.
  std::vector<Lane_marks> lanes;
  std::vector<double> K_row, T_row;
  double K_all = 0, T_all = 0;
  size_t run = 0;  // packed_run_length of P, found once
  Triplet_work(Alignment *a, Constraint_list *cl, const Packed_library *p, const std::vector<long long> *t)
      : A(a), CL(cl), P(p), totals(t), pos(aln2pos_simple(a, a->nseq)), marks(p ? nullptr : cl->S),
        K_row(a->nseq, 0), T_row(a->nseq, 0)
  {
    if (P) slot_marks.assign(P->base.back(), 0);
    if (P && totals) run = packed_run_length(P);
  }
  // The sums over the triplets of the residues at slots x[0..n) (n up to
  // sixteen) ending on the column's residues at slots col, in sK.
  void column_sums(const size_t *x, int n, const std::vector<size_t> &col, long long *sK)
  {
    if (lanes.empty()) lanes.assign(P->base.back(), Lane_marks{});
    for (int l = 0; l < n; l++) {
      sK[l] = 0;
      for (size_t k = P->first[x[l]]; k < P->first[x[l] + 1]; k++)
        lanes[packed_partner(*P, k)].lane[l] = (uint16_t)packed_weight(*P, k);
    }
    long long sum[PACKED_LANES];
    for (size_t c : col) {
      // In the joined form no separate weight array is passed, and the mask picks the slot bits
      // out of each partner word.
      packed_lane_sums(lanes.data(), P->partner.data(), P->joined ? nullptr : P->weight.data(),
                       P->joined ? JOINED_SLOT_MASK : ~0u, P->first[c], P->first[c + 1], run, sum);
      for (int l = 0; l < n; l++) sK[l] += sum[l];
    }
    // Clears the slots written above rather than the whole array, so the cost follows the rows and
    // not the size of the library. Skipping it would leak weights into the next batch.
    for (int l = 0; l < n; l++)
      for (size_t k = P->first[x[l]]; k < P->first[x[l] + 1]; k++) lanes[packed_partner(*P, k)] = Lane_marks{};
  }
  ~Triplet_work() { free_int(pos, -1); }
  bool holds(int j, int c) { return pos[j][c] >= 1 && residue_in(CL->S, seq_of(A, j), pos[j][c]); }
  // Called with 1 before a column's sums and with 0 after them; a mark left behind would count as
  // support in the next column.
  void mark(int c, char v)
  {
    for (int j = 0; j < A->nseq; j++)
      if (holds(j, c)) {
        if (P)
          slot_marks[packed_slot(P, seq_of(A, j), pos[j][c])] = v;
        else
          marks.at(seq_of(A, j), pos[j][c]) = v;
      }
  }
  // The integer sums of one residue's triplets: all of them in *sT, those
  // ending on a marked residue in *sK.
  void sums_packed(size_t x, long long *sT, long long *sK) const
  {
    const char *marked = slot_marks.data();
    long long t = 0, k = 0;
    for (size_t g = P->first[x]; g < P->first[x + 1]; g++) {
      const int a = packed_weight(*P, g);
      const size_t y = packed_partner(*P, g);
      for (size_t h = P->first[y]; h < P->first[y + 1]; h++) {
        const int v = std::min(a, packed_weight(*P, h));
        t += v;
        k += marked[packed_partner(*P, h)] ? v : 0;
      }
    }
    *sT = t, *sK = k;
  }
  // One column: the row cells (cells[nseq] the consensus), and the column's
  // contribution to every row's sums in dK, dT.
  void column(int c, std::vector<int> &cells, std::vector<double> &dK, std::vector<double> &dT, double &dKall,
              double &dTall)
  {
    if (totals) return column_both_ways(c, cells, dK, dT, dKall, dTall);
    int n = A->nseq;
    mark(c, 1);
    double K_col = 0, T_col = 0;
    for (int j = 0; j < n; j++) {
      dK[j] = dT[j] = 0;
      cells[j] = 127;
      if (!holds(j, c)) continue;
      const int *row = CL->residue_index[seq_of(A, j)][pos[j][c]];
      const size_t x = P ? packed_slot(P, seq_of(A, j), pos[j][c]) : 0;
      // A residue without library entries gets 9 and adds nothing to any sum. In an unpacked row,
      // row[0] is the end of the used part and entries start at 1, so a value of 1 means empty.
      if (P ? P->first[x + 1] == P->first[x] : row[0] <= 1) {
        cells[j] = 9;
        continue;
      }
      // Every term is an integer, and so is every partial sum of the doubles
      // (exact far beyond any library): the row's integer sums added once
      // give the same bits as adding the terms one by one.
      long long sT = 0, sK = 0;
      if (P) sums_packed(x, &sT, &sK);
      for (int g = 1; !P && g < row[0]; g += ENTRY_FIELDS) {
        const int a = row[g + WE];
        const int *row2 = CL->residue_index[row[g + SEQ2]][row[g + R2]];
        for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) {
          const int v = std::min(a, row2[h + WE]);
          sT += v;
          sK += marks.at(row2[h + SEQ2], row2[h + R2]) ? v : 0;
        }
      }
      // The 1000 on both sides draws residues with little evidence towards a high score: with none
      // of its triplets kept, sT = 1000 gives 1000 / 2000 and digit 5, while sT = 9000 gives digit
      // 1. The column and row totals leave this offset out.
      const double T = 1000 + (double)sT, K = 1000 + (double)sK;
      T_col += (double)sT, K_col += (double)sK;
      dT[j] = (double)sT, dK[j] = (double)sK;
      dTall += (double)sT, dKall += (double)sK;
      cells[j] = std::min((int)(10 * K / T), 9);
    }
    mark(c, 0);
    // A column without any triplet weight gets 9.
    cells[n] = T_col == 0 ? 9 : std::min((int)(10 * K_col / T_col), 9);
  }
  // The same by the triplet totals and the column sums.
  void column_both_ways(int c, std::vector<int> &cells, std::vector<double> &dK, std::vector<double> &dT,
                        double &dKall, double &dTall)
  {
    const int n = A->nseq;
    std::vector<size_t> col, x;
    std::vector<int> rows;
    for (int j = 0; j < n; j++) {
      dK[j] = dT[j] = 0;
      cells[j] = 127;
      if (!holds(j, c)) continue;
      const size_t y = packed_slot(P, seq_of(A, j), pos[j][c]);
      // Each slot enters col once, even if two rows show the same residue; a repeat would add its
      // triplets twice. Here the marks serve just to spot repeats, and they are cleared before the
      // sums start.
      if (!slot_marks[y]) slot_marks[y] = 1, col.push_back(y);
      if (P->first[y + 1] == P->first[y]) {
        cells[j] = 9;
        continue;
      }
      rows.push_back(j);
      x.push_back(y);
    }
    for (size_t y : col) slot_marks[y] = 0;
    std::vector<long long> sK(x.size());
    // With sixteen lanes, 20 residues make one batch of 16 and one of 4.
    for (size_t b = 0; b < x.size(); b += PACKED_LANES)
      column_sums(&x[b], (int)std::min(x.size() - b, (size_t)PACKED_LANES), col, &sK[b]);
    double K_col = 0, T_col = 0;
    for (size_t i = 0; i < rows.size(); i++) {
      const int j = rows[i];
      const long long sT = (*totals)[x[i]];
      const double T = 1000 + (double)sT, K = 1000 + (double)sK[i];
      T_col += (double)sT, K_col += (double)sK[i];
      dT[j] = (double)sT, dK[j] = (double)sK[i];
      dTall += (double)sT, dKall += (double)sK[i];
      cells[j] = std::min((int)(10 * K / T), 9);
    }
    cells[n] = T_col == 0 ? 9 : std::min((int)(10 * K_col / T_col), 9);
  }
  // Percentages of the raw triplet sums; residues without library entries added to neither side.
  void finish(Alignment *B)
  {
    B->score_aln = A->score_aln = percent(K_all, T_all);
    for (int i = 0; i < A->nseq; i++) B->score_seq[i] = percent(K_row[i], T_row[i]);
  }
};

}  // namespace

// Without a residue index A itself comes back, not a new score alignment. On a machine with
// several processors, more than one thread is used only if CL->multi_core contains "evaluate";
// otherwise the threaded version runs with one.
Alignment *triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL)
{
  if (!A || !CL || !CL->residue_index) return A;
  int n = get_nproc();
  if (n == 1) return nfork_triplet_zorvak_evaluate_output(A, CL);
  return fork_triplet_zorvak_evaluate_output(A, CL, strstr(CL->multi_core, "evaluate") ? n : 1);
}

Alignment *nfork_triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL)
{
  if (!A || !CL || !CL->residue_index) return A;
  Alignment *B = declare_score_aln(A);
  // Done before P is read, since the evaluation walks the library's rows through first[] and
  // partner[].
  flatten_packed_library(CL->packed);
  // a library held packed is read as it is
  Packed_library *own = CL->packed ? nullptr : pack_constraint_list(CL);
  // P can still be null when packing yields nothing; Triplet_work then reads CL->residue_index. A
  // library packed here is freed at the end through own, and CL's own record is left in place.
  const Packed_library *P = CL->packed ? CL->packed : own;
  // The totals need entries both ways; for other libraries column() walks each triplet itself.
  const std::vector<long long> totals = P && P->mirrored ? triplet_totals(P, 1) : std::vector<long long>();
  Triplet_work w(A, CL, P, P && P->mirrored ? &totals : nullptr);
  int n = A->nseq, L = A->len_aln;
  std::vector<int> cells(n + 1);
  std::vector<double> dK(n), dT(n);
  // progress on the library's log stream, as with several threads (a quiet
  // run has none to show)
  FILE *log = CL->log_stream;
  for (int c = 0; c < L; c++) {
    if (log) output_completion(log, c, L, 1, "Final Evaluation");
    w.column(c, cells, dK, dT, w.K_all, w.T_all);
    for (int j = 0; j <= n; j++) B->seq_al[j][c] = (char)cells[j];
    for (int j = 0; j < n; j++) w.K_row[j] += dK[j], w.T_row[j] += dT[j];
  }
  if (log) fprintf(log, "\n");
  w.finish(B);
  free_packed_library(own);
  return B;
}

Alignment *fork_triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL, int nproc)
{
  if (!A || !CL || !CL->residue_index) return A;
  // At least one worker is needed, since work[0] later receives the merged sums.
  nproc = std::max(nproc, 1);
  Alignment *B = declare_score_aln(A);
  const int n = A->nseq, L = A->len_aln;
  // one evaluation record per thread, made here; the columns shared among
  // the threads, each writing its own columns of B. The sums are sums of
  // integers (exact in doubles): the same whatever the order and the
  // number of threads.
  flatten_packed_library(CL->packed);
  Packed_library *own = CL->packed ? nullptr : pack_constraint_list(CL, nproc);
  const Packed_library *P = CL->packed ? CL->packed : own;
  const std::vector<long long> totals = P && P->mirrored ? triplet_totals(P, nproc) : std::vector<long long>();
  // Each worker gets its own marks, lanes and sums; P and the totals are shared and just read.
  std::vector<std::unique_ptr<Triplet_work>> work;
  for (int k = 0; k < nproc; k++)
    work.emplace_back(new Triplet_work(A, CL, P, P && P->mirrored ? &totals : nullptr));
  run_threads_reporting(nproc, (size_t)std::max(L, 0), [&](size_t c, int k) {
    Triplet_work &w = *work[(size_t)k];
    std::vector<int> cells(n + 1);
    std::vector<double> dK(n), dT(n);
    w.column((int)c, cells, dK, dT, w.K_all, w.T_all);
    for (int j = 0; j <= n; j++) B->seq_al[j][c] = (char)cells[j];
    for (int j = 0; j < n; j++) w.K_row[j] += dK[j], w.T_row[j] += dT[j];
  }, CL->log_stream, "Final Evaluation");
  // The partial sums have to be merged before finish, which computes the percentages from this
  // record alone.
  Triplet_work &total = *work[0];
  for (int k = 1; k < nproc; k++) {
    for (int j = 0; j < n; j++) total.K_row[j] += work[(size_t)k]->K_row[j], total.T_row[j] += work[(size_t)k]->T_row[j];
    total.K_all += work[(size_t)k]->K_all;
    total.T_all += work[(size_t)k]->T_all;
  }
  if (CL->log_stream) fprintf(CL->log_stream, "\n");
  total.finish(B);
  // The records point into the packed library, so they go before it is freed.
  work.clear();
  free_packed_library(own);
  return B;
}

namespace {

// Pair score of x = (sx, rx) and y = (sy, ry).
double sp_pair_score(Constraint_list *CL, int sx, int rx, int sy, int ry)
{
  float num = 0, den = 0;
  auto side = [&](int s1, int r1, int s2, int r2) {
    const int *row = CL->residue_index[s1][r1];
    for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
      int zs = row[g + SEQ2], zr = row[g + R2], a = row[g + WE];
      if (zs == s1 && zr == r1) continue;
      // A direct entry counts with its full weight in both sums and is not extended further
      // through y.
      if (zs == s2 && zr == r2) {
        num += a, den += a;
        continue;
      }
      const int *row2 = CL->residue_index[zs][zr];
      for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) {
        int us = row2[h + SEQ2], ur = row2[h + R2];
        // Paths that return to the start, or that end outside the partner's sequence, say nothing
        // about this pair. The first test matters when both residues belong to the same sequence.
        if ((us == s1 && ur == r1) || us != s2) continue;
        float m = (float)std::min(a, row2[h + WE]);
        den += m;
        if (ur == r2) num += m;
      }
    }
  };
  side(sx, rx, sy, ry);
  side(sy, ry, sx, rx);
  // Without any support the score is 0.
  return den > 0 ? num / den : 0;
}

}  // namespace

int sp_triplet_zorvak_evaluate_output(Alignment *A, Constraint_list *CL, const char *file)
{
  FILE *fp = vfopen(file, "w");
  write_sp_triplet_evaluation(fp, A, CL);
  vfclose(fp);
  return 1;
}

void write_sp_triplet_evaluation(FILE *fp, Alignment *A, Constraint_list *CL)
{
  // sp_pair_score walks CL->residue_index, so a library held packed is expanded first.
  unpack_packed_library(CL);
  fprintf(fp, "! SP_ASCII_FORMAT_O1\n");
  fprintf(fp, "! <column> <seq1> <seq2> <tcs score>\n");
  int **pos = aln2pos_simple(A, A->nseq);
  for (int c = 0; c < A->len_aln; c++) {
    output_completion(stderr, c, A->len_aln, 1, "Final SP Evaluation");
    for (int j = 0; j < A->nseq; j++)
      for (int k = j + 1; k < A->nseq; k++) {
        int sj = seq_of(A, j), sk = seq_of(A, k);
        // Pairs with a gap on either side get no line.
        if (!residue_in(CL->S, sj, pos[j][c]) || !residue_in(CL->S, sk, pos[k][c])) continue;
        // Columns and rows are written from 1; the sequence numbers are row positions in A, not
        // indices into the library's sequences.
        fprintf(fp, "%d %d %d %.3f\n", c + 1, j + 1, k + 1, sp_pair_score(CL, sj, pos[j][c], sk, pos[k][c]));
      }
  }
  free_int(pos, -1);
}

// Writes the pair scores in the library's own file layout, one block per pair of rows, with
// residue numbers instead of columns. Here too the block numbers are row positions in A.
int sp_triplet_zorvak_evaluate_output2(Alignment *A, Constraint_list *CL, const char *file)
{
  FILE *fp = vfopen(file, "w");
  save_list_header(fp, CL);
  int **pos = aln2pos_simple(A, A->nseq);
  for (int j = 0; j < A->nseq; j++)
    for (int k = j + 1; k < A->nseq; k++) {
      fprintf(fp, "#%d %d \n", j + 1, k + 1);
      for (int c = 0; c < A->len_aln; c++) {
        output_completion(stderr, c, A->len_aln, 1, "Final SP Evaluation");
        int sj = seq_of(A, j), sk = seq_of(A, k);
        if (!residue_in(CL->S, sj, pos[j][c]) || !residue_in(CL->S, sk, pos[k][c])) continue;
        // Scores become whole weights on a scale of 1000, so 0.778 is written as 778.
        fprintf(fp, "%5d %5d     %.0f\n", pos[j][c], pos[k][c], 1000 * sp_pair_score(CL, sj, pos[j][c], sk, pos[k][c]));
      }
    }
  save_list_footer(fp, CL);  // the closing line that the library readers look for
  free_int(pos, -1);
  vfclose(fp);
  return 1;
}
