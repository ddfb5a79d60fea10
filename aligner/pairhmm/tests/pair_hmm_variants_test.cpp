// The pair hidden Markov model variants against the functions they are
// second forms of, on random protein pairs and a profile template.
#include "pairhmm/pair_hmm_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alnutil/templates.h"
#include "library/constraint_list.h"
#include "library/dirichlet.h"
#include "library/residue_pairs.h"
#include "pairwise/tests/pair_test_util.h"
#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_hmm_posteriors.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

using namespace zvp;

namespace {

// Each letter takes one draw from the caller's generator, so adding or reordering calls changes
// every later sequence of a test.
std::string protein(std::mt19937 &rng, int n) {
  const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int i = 0; i < n; i++) s += aa[rng() % 20];
  return s;
}

// The emission tables of two rows (of a set s0, s1) under the protein model.
struct Tables {
  // The model is built by the member initializer, before the constructor body runs, because the
  // body takes nmt and nis from it.
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  Alignment *A;
  Groups g{1, 1};
  int L1, L2, nmt, nis;
  // Flat table of (L1 + 1) x (L2 + 1) cells: cell (i, j), counted from 1, lies at i * (L2 + 1) +
  // j, and row 0 and column 0 are the border.
  std::vector<float> tm;
  // Indexed by group (0 or 1), matrix type, and position in that group's row.
  float ***ti;
  Tables(const std::string &s1, const std::string &s2) {
    A = make_aln({s1, s2});
    L1 = (int)s1.size();
    L2 = (int)s2.size();
    nmt = M->NumMatrixTypes;
    nis = M->NumInsertStates;
    tm.assign((size_t)(L1 + 1) * (L2 + 1), 0);
    // Both groups share one position range, so it is sized for the longer row, plus one because
    // positions count from 1.
    ti = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, std::max(L1, L2) + 1));
    // A is passed twice because both groups are rows of the same alignment. No library is given
    // here, unlike in DirichletMatchTable.
    get_tot_prob2(A, A, g.ns, g.ls, nmt, M->matchProb, M->insProb, tm.data(), ti, nullptr, 'C');
  }
  ~Tables() {
    free_arrayN(ti, 3);
    free_aln(A);
    free_pair_hmm_model(M);
  }
  // Size of a forward or backward matrix: nmt values for each cell, border included. A 1 x 7 pair
  // has 2 * 8 * nmt of them.
  size_t cells() const { return (size_t)nmt * (L1 + 1) * (L2 + 1); }
};

// The entries of a library, row by row.
std::vector<std::vector<int>> entries(Constraint_list *CL) {
  // Order is kept as stored: sequence, then residue, then place in the residue's row. Comparing
  // two results therefore also compares the order of the entries.
  std::vector<std::vector<int>> v;
  for (int s = 0; s < CL->S->nseq; s++)
    for (int r = 0; r <= CL->S->len[s]; r++)
      for (int a = 1; a < CL->residue_index[s][r][0]; a += 5)
        v.push_back({s, r, CL->residue_index[s][r][a], CL->residue_index[s][r][a + 1], CL->residue_index[s][r][a + 2]});
  return v;
}

}  // namespace

// Both passes, the total and the library entries are those of the functions
// the variants stand beside.
TEST(PairHmmVariants, SameMatricesTotalAndEntries) {
  std::mt19937 rng(11);
  for (const auto &lengths : std::vector<std::pair<int, int>>{{1, 1}, {1, 7}, {12, 9}, {40, 33}}) {
    SCOPED_TRACE(std::to_string(lengths.first) + "x" + std::to_string(lengths.second));
    const std::string base = protein(rng, lengths.first);
    // The second sequence starts as a prefix of the first, so the pair has a real common stretch:
    // 12 x 9 copies nine letters, while 1 x 7 copies one and adds six random ones.
    std::string other = base.substr(0, (size_t)std::min(lengths.first, lengths.second));
    while ((int)other.size() < lengths.second) other += protein(rng, 1);
    Tables t(base, other);
    Pair_hmm_model *M = t.M;
    const char *s1 = base.c_str(), *s2 = other.c_str();
    float *F = forward_proba_pair_wise(s1, s2, t.nmt, t.nis, M->transMat, M->initialDistribution, t.tm.data(), t.ti,
                                       M->transProb);
    // The matrix is copied at once, and the copy serves all later steps, so nothing below depends
    // on what further calls do to the buffer behind F.
    const std::vector<float> f(F, F + t.cells());
    float *B = backward_proba_pair_wise(s1, s2, t.nmt, t.nis, M->transMat, M->initialDistribution, t.tm.data(),
                                        t.ti, M->transProb);
    const std::vector<float> b(B, B + t.cells());
    float *Ft = forward_proba_pair_wise_test(s1, s2, t.nmt, t.nis, M->transMat, M->initialDistribution, t.tm.data(),
                                             t.ti, M->transProb);
    float *Bt = backward_proba_pair_wise_test(s1, s2, t.nmt, t.nis, M->transMat, M->initialDistribution,
                                              t.tm.data(), t.ti, M->transProb);
    // The comparison is exact, without tolerance: a variant that sums in another order may fail on
    // the last bit. Ft is read after the backward variant has run, so that call must leave the
    // forward matrix intact.
    EXPECT_EQ(std::vector<float>(Ft, Ft + t.cells()), f);
    EXPECT_EQ(std::vector<float>(Bt, Bt + t.cells()), b);
    EXPECT_EQ(ComputeTotalProbability_test(t.L1, t.L2, t.nmt, t.nis, Ft, Bt),
              ComputeTotalProbability(t.L1, t.L2, t.nmt, t.nis, f.data(), b.data()));

    Sequence *S = declare_sequence(1, std::max(t.L1, t.L2), 2);
    strcpy(S->name[0], "s0");
    strcpy(S->name[1], "s1");
    S->len[0] = t.L1;
    S->len[1] = t.L2;
    // Each function fills a library of its own, so that entries of one cannot hide a gap in the
    // other.
    Constraint_list *live = declare_constraint_list_simple(S), *variant = declare_constraint_list_simple(S);
    t.A->CL = live;
    ProbaMatrix2CL(t.A, t.g.ns, t.g.ls, t.nmt, t.nis, const_cast<float *>(f.data()), 0.01f,
                   const_cast<float *>(b.data()), live);
    t.A->CL = variant;
    ProbaMatrix2CL_test(t.A, t.g.ns, t.g.ls, t.nmt, t.nis, Ft, 0.01f, Bt, variant);
    // Without this check two empty libraries would compare equal and the next line would prove
    // nothing.
    EXPECT_FALSE(entries(live).empty());
    EXPECT_EQ(entries(variant), entries(live));
    // At most eight entries for each residue of the shorter sequence, for instance 72 for the 12 x
    // 9 pair.
    EXPECT_LE((int)entries(variant).size(), 2 * 4 * std::min(t.L1, t.L2));
    // The alignment lives until t is destroyed at the end of the loop body, after both libraries
    // are gone, so it must let go of them first.
    t.A->CL = nullptr;
    free_constraint_list(live);
    free_constraint_list(variant);
    free_sequence(S, -1);
  }
  // The calls without arguments come after the loop, when no Ft or Bt is read any more.
  forward_proba_pair_wise_test(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  backward_proba_pair_wise_test(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  ProbaMatrix2CL_test(nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr);
}

// Match cells from the profiles and their Dirichlet-mixture estimates; the
// insertion table and the profile template as in get_tot_prob2.
TEST(PairHmmVariants, DirichletMatchTable) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  Sequence *S = zvt::make_seq({{"s0", "WCHK"}, {"s1", "ACDE"}});
  X_template *X = fill_X_template("s1", "p.aln", "_R_");
  X->R = make_aln({"ACDE", "AC-Q", "GCDE"});
  // The profile belongs to sequence 1 (ACDE), so its columns stand in for that sequence's letters
  // in the match cells.
  set_seq_template(S, 1, X);
  Constraint_list *CL = declare_constraint_list_simple(S);
  Alignment *A = make_aln({"WCHK", "ACDE"});
  Groups g(1, 1);
  const int nmt = M->NumMatrixTypes;
  // Both rows have four letters, so each match table has 5 x 5 = 25 cells and each insertion row
  // has 5 positions.
  std::vector<float> tm2(25, 0), tm3(25, 0);
  float ***ti2 = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, 5));
  float ***ti3 = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, 5));
  get_tot_prob2(A, A, g.ns, g.ls, nmt, M->matchProb, M->insProb, tm2.data(), ti2, CL, 'C');
  EXPECT_EQ(get_tot_prob3(A, A, g.ns, g.ls, nmt, M->matchProb, M->insProb, tm3.data(), ti3, CL, 'C'), 1);
  for (int gr = 0; gr < 2; gr++)
    for (int k = 0; k < nmt; k++)
      for (int p = 1; p <= 4; p++) EXPECT_EQ(ti3[gr][k][p], ti2[gr][k][p]);
  // cell (1, 1): W against the profile column A, A, G
  double w[20] = {0}, col[20] = {0};
  int *code = aa2dirichlet_code_lu();
  // The code table is looked up with lower-case letters. A single letter is a profile with all its
  // weight on one code.
  w[code['w']] = 1;
  col[code['a']] = 2.0 / 3;
  col[code['g']] = 1.0 / 3;
  // The estimates are copied into a vector so that dw keeps its values when the same function is
  // run on col.
  std::vector<double> dw(compute_dirichlet_p(w), compute_dirichlet_p(w) + 20);
  std::vector<double> dc(compute_dirichlet_p(col), compute_dirichlet_p(col) + 20);
  float expected = 0;
  for (int x = 0; x < 20; x++)
    for (int y = 0; y < 20; y++) expected += w[x] * col[y] * (dc[(size_t)x] + dw[(size_t)y]);
  EXPECT_FLOAT_EQ(tm3[1 * 5 + 1], expected);
  // The same cell must differ from the one get_tot_prob2 fills, or the estimates would have had no
  // effect.
  EXPECT_NE(tm3[1 * 5 + 1], tm2[1 * 5 + 1]);
  // every match cell of two single sequences: the two letters' estimates
  Alignment *B = make_aln({"WCHK", "AKDE"});
  std::vector<float> plain(25, 0);
  get_tot_prob3(B, B, g.ns, g.ls, nmt, M->matchProb, M->insProb, plain.data(), ti3, nullptr, 'C');
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 4; j++) {
      double a[20] = {0}, b[20] = {0};
      a[code[(unsigned char)tolower(B->seq_al[0][i - 1])]] = 1;
      b[code[(unsigned char)tolower(B->seq_al[1][j - 1])]] = 1;
      // With one letter on each side the double sum shrinks to two terms: the estimate of each
      // letter given the other. Cell (1, 2) pairs W with K and lies at index 7.
      const double ab = compute_dirichlet_p(b)[code[(unsigned char)tolower(B->seq_al[0][i - 1])]];
      const double ba = compute_dirichlet_p(a)[code[(unsigned char)tolower(B->seq_al[1][j - 1])]];
      EXPECT_FLOAT_EQ(plain[(size_t)i * 5 + j], (float)(ab + ba)) << i << " " << j;
    }
  free_aln(B);
  free_arrayN(ti2, 3);
  free_arrayN(ti3, 3);
  free_aln(A);
  free_constraint_list(CL);
  // The templates are reached through S, so they go before S itself.
  free_seq_templates(S);
  free_sequence(S, -1);
  free_pair_hmm_model(M);
}
