/*
 * Checks similarity, coverage and distance measures against values counted by hand on very short
 * rows. Pairs of strings come first, then windows along them, then whole alignments turned into
 * pair matrices, pair lists, averages and maxima. A mode name selects both how two residues match
 * and what the count is divided by, and integer results are percentages truncated downwards. The
 * grouping behind a mode is cached between calls, so the tests run in a fixture that empties the
 * cache around them. Returned tables belong to the caller, which frees them.
 */
#include "alnutil/aln_similarity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/residue_groups.h"
#include "clean_groups.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

using Similarity = Clean_group_cache;

using SimilarityDeathTest = Similarity;

// One input pair, its mode and the expected integer score. Tests that take their rows from an
// alignment leave both strings empty.
struct Case {
  const char *s1, *s2, *mode;
  int expected;
};

}  // namespace

TEST_F(Similarity, CoreMeasureOfAlignedStrings) {
  // The pair has two columns with residues on both sides, both identical, and one gap in each row.
  // That gives 2/2 = 100, then 2 over the shorter length of 3 = 66, and 2 of 4 columns = 50 for
  // both gap1 and cov.
  EXPECT_EQ(get_seq_sim("AC-D", "ACE-", ZV_GAPS, "idmat"), 100);
  EXPECT_EQ(get_seq_sim("AC-D", "ACE-", ZV_GAPS, "idmat_sim2"), 66);
  EXPECT_EQ(get_seq_sim("AC-D", "ACE-", ZV_GAPS, "idmat_gap1"), 50);
  EXPECT_EQ(get_seq_sim("AC-D", "ACE-", ZV_GAPS, "cov"), 50);
  // Four of five identical gives -log10(1 - 4/5) = 0.699, kept as 69. Full identity would make the
  // logarithm infinite, so it is set to 100, and a pair without aligned residues gets 33.
  EXPECT_EQ(get_seq_sim("ACDEF", "ACDEW", ZV_GAPS, "idmat_logid"), 69);
  EXPECT_EQ(get_seq_sim("ACDEF", "ACDEF", ZV_GAPS, "idmat_logid"), 100);
  EXPECT_EQ(get_seq_sim("AC--", "--DE", ZV_GAPS, "idmat_logid"), 33);
  EXPECT_EQ(logid_score(4, 5), 69);
  EXPECT_EQ(logid_score(0, 0), 33);
}

// One worked case for every mode name of the measures.
TEST_F(Similarity, EveryNamedMode) {
  const Case cases[] = {
      {"ACDEF", "ACDEW", "idmat", 80},          // no formula: same / aligned
      {"ACDEF", "ACDEW", "idmat_sim", 80},
      {"ACDEF", "ACDEW", "idmat_sim1", 80},
      {"AC-DE", "ACKD-", "idmat_sim2", 75},     // 3 same over min(4, 4)
      {"ACDE-", "AC--W", "idmat_sim3", 50},     // 2 same over max(4, 3)
      {"A-CD", "AKC-", "idmat_gap1", 50},       // 2 one-sided columns of 4
      {"ACDEF", "ACDEW", "idmat_logid", 69},
      {"A-CD", "AKC-", "cov", 50},              // aligned 2 over 4
      {"ACDEF", "ACDEW", "idmat_other", 0},     // formula outside the table
      {"ACDEF", "ACDEW", "sim_other", 80},      // ... under a "sim" head
      {"ACDEF", "ACDEW", "__sim", 80},          // leading '_' dropped
      {"ACDEF", "ACDEF", "idscore", 100},       // aligned again, identities over pairs
      {"AC-D", "AC", "idmat", 100},             // s2 shorter: its missing places are gaps
  };
  for (const Case &c : cases) {
    // The fixture cleans only around the whole test, so the cache is emptied here as well;
    // otherwise the first mode of the loop would decide the grouping of the later ones.
    is_in_same_group_aa('a', 'a', 0, nullptr, "clean");
    EXPECT_EQ(get_seq_sim(c.s1, c.s2, ZV_GAPS, c.mode), c.expected) << c.mode << " " << c.s1 << " " << c.s2;
  }
  // A grouping head: I and L share a "simple" group.
  is_in_same_group_aa('a', 'a', 0, nullptr, "clean");
  EXPECT_EQ(get_seq_sim("IKL", "LKI", ZV_GAPS, "simple"), 100);
  EXPECT_EQ(get_seq_sim("IKL", "LKI", ZV_GAPS, "idmat"), 100);  // the cache keeps "simple"
}

TEST_F(Similarity, DispatcherModes) {
  const Case cases[] = {
      {"ATGAAA", "ATGCCC", "cdna", 50},          // M, K against M, P
      {"ACDEFGHIK", "ACDEFGHIK", "ktup3", 100},
      {"AAAAAAAA", "CCCCCCCC", "ktup2", 0},
      {"IIOO", "IOIO", "sarmat", 33},
      {"IIOO", "IIOO", "sarmat2", 1},            // -ln(1/6) truncated
      {"IIOO", "OOII", "sarmat2", 0},
      {"AC-D", "ACE-", "idmat", 100},
  };
  for (const Case &c : cases) EXPECT_EQ(generic_get_seq_sim(c.s1, c.s2, nullptr, c.mode), c.expected) << c.mode;
  // A 1 in the frame marks the first base of a codon, here at 0 and 3. AAA and AAG both translate
  // to K, so the differing last base does not lower the score.
  int frame[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(generic_get_seq_sim("ATGAAA", "ATGAAG", frame, "cdna"), 100);
  int frame2[6] = {1, 0, 0, 0, 0, 0};  // only the first codon is read
  EXPECT_EQ(generic_get_seq_sim("ATGAAA", "ATGCCC", frame2, "cdna"), 100);
}

TEST_F(Similarity, FloatAndOtherTwoStringMeasures) {
  EXPECT_FLOAT_EQ(get_seq_fsim2("AC-DE", "ACKD-", ZV_GAPS, "idmat_sim2"), 75.0f);
  // The float version keeps the fraction that the integer one drops: 66.67 instead of 66. The
  // logarithmic score below is still cut to a whole 69.
  EXPECT_FLOAT_EQ(get_seq_fsim2("ACD", "ACE", ZV_GAPS, "__sim"), 200.0f / 3);
  EXPECT_FLOAT_EQ(get_seq_fsim2("ACDEF", "ACDEW", ZV_GAPS, "idmat_logid"), 69.0f);
  EXPECT_FLOAT_EQ(get_seq_fsim2("", "", ZV_GAPS, "idmat_gap1"), 0.0f);

  // The last argument picks the divisor for the 2 identities: 1 uses the 2 compared pairs, 2 the 4
  // columns, and 3 counts identities twice over the 3 + 3 residues. A number outside these gives
  // 0.
  EXPECT_FLOAT_EQ(get_seq_fsim("AC-D", "ACE-", "-", "idmat", nullptr, 1), 100.0f);
  EXPECT_FLOAT_EQ(get_seq_fsim("AC-D", "ACE-", "-", "idmat", nullptr, 2), 50.0f);
  EXPECT_FLOAT_EQ(get_seq_fsim("AC-D", "ACE-", "-", "idmat", nullptr, 3), 200.0f * 2 / 6);
  EXPECT_FLOAT_EQ(get_seq_fsim("AC-D", "ACE-", "-", "idmat", nullptr, 4), 0.0f);
  // No compared pair, no residue, no position: 0, never a division by 0.
  for (int kind : {1, 2, 3}) {
    EXPECT_FLOAT_EQ(get_seq_fsim("--", "AC", "-", "idmat", nullptr, kind), 0.0f) << kind;
    EXPECT_FLOAT_EQ(get_seq_fsim("", "", "-", "idmat", nullptr, kind), 0.0f) << kind;
  }
  // '~' is not in the gap string passed here, yet two rows of it still score 0.
  EXPECT_FLOAT_EQ(get_seq_fsim("~~", "~~", "-", "idmat", nullptr, 3), 0.0f);

  // Case is ignored, while strings of unequal length score 0 instead of being compared up to the
  // shorter end.
  EXPECT_EQ(get_seq_sim_2("ac-E", "AC-e", "-", nullptr, 0), 100);
  EXPECT_EQ(get_seq_sim_2("ACD", "AC", "-", nullptr, 0), 0);
  EXPECT_EQ(get_seq_sim_2("--", "--", "-", nullptr, 0), 0);
  int **M = declare_int(256, 256);
  // The matrix is indexed by letter minus 'A', so A against A scores 4 and A against C scores -1.
  // The first pair sums to 4 - 1 = 3, a raw total and not a percentage.
  M[0][0] = 4;
  M[0][2] = -1;
  EXPECT_EQ(get_seq_sim_3("AA-", "AC-", "-", M), 3);
  EXPECT_EQ(get_seq_sim_3("AA", "A", "-", M), 0);
  EXPECT_EQ(get_seq_sim_3("1A", "1A", "-", M), 4);  // characters below 'A' score 0
  free_int(M, -1);
}

TEST_F(Similarity, WindowedSimilarity) {
  int out[5] = {};
  // The only mismatch is at index 3. The last window holds just two places, of which F matches,
  // and the divisor stays 3, so the end drops to 33.
  ASSERT_EQ(get_seq_winsim("ACDEF", "ACDKF", ZV_GAPS, "1", out), out);
  // Windows [0,3) [0,3) [1,4) [2,5) [3,5), each count over 3.
  EXPECT_EQ(ints(out, 5), (std::vector<int>{100, 100, 66, 66, 33}));
  // Two places on either side make a window of five, the whole string, so each position gets 4/5 =
  // 80.
  get_seq_winsim("ACDEF", "ACDKF", ZV_GAPS, "2", out);
  EXPECT_EQ(ints(out, 5), (std::vector<int>{80, 80, 80, 80, 80}));
  // Unequal lengths return null here, whereas the cDNA version ends the program.
  EXPECT_EQ(get_seq_winsim("ACDEF", "ACD", ZV_GAPS, "1", out), nullptr);
  Alignment *A = make_aln({{"a", "ACD"}, {"b", "ACK"}});
  int ***w = (int ***)declare_arrayN(3, sizeof(int), 2, 2, 3);
  // Window 0 stands for the whole row: 2 of 3 identical puts 66 at each position.
  get_winsim_aln_array(A, "0", w);
  EXPECT_EQ(ints(w[0][1], 3), (std::vector<int>{66, 66, 66}));
  EXPECT_EQ(ints(w[1][1], 3), (std::vector<int>{100, 100, 100}));
  free_arrayN(w, 3);
  free_aln(A);
  int frame[6] = {1, 0, 0, 1, 0, 0}, cdna[6] = {};
  // One of the two translated codons matches, and the resulting 50 is written to all six bases,
  // not once per codon.
  get_cdna_seq_winsim(frame, "ATGAAA", "ATGCCC", ZV_GAPS, "cdna", cdna);
  EXPECT_EQ(ints(cdna, 6), (std::vector<int>(6, 50)));
}

TEST_F(SimilarityDeathTest, CdnaStringsOfDifferentLengths) {
  EXPECT_EXIT(get_cdna_seq_sim(nullptr, "ATG", "AT", ZV_GAPS, "cdna"), testing::ExitedWithCode(1),
              "THE TWO cDNAs DO NOT HAVE THE SAME LENGTH");
  int out[3];
  EXPECT_EXIT(get_cdna_seq_winsim(nullptr, "ATG", "AT", ZV_GAPS, "cdna", out), testing::ExitedWithCode(1),
              "THE TWO cDNAs DO NOT HAVE THE SAME LENGTH");
}

TEST_F(Similarity, PairMatricesOfAnAlignment) {
  Alignment *A = make_aln({{"a", "AC.E"}, {"b", "ACDE"}, {"c", "--DK"}});
  int **F = fast_aln2sim_mat(A, "idmat");
  EXPECT_EQ(F[0][0], 100);
  // Three of the four columns are identical, and '.' against D counts as a compared mismatch.
  EXPECT_EQ(F[0][1], 75);  // '.' is a residue here
  int **S = aln2sim_mat(A, "idmat");
  EXPECT_EQ(S[2][2], 100);
  EXPECT_EQ(S[0][1], 75);
  free_int(S, -1);
  S = aln2sim_mat(A, "sim");
  // This mode leaves the diagonal at 0, so the distance table built from it below shows 100
  // between a row and itself.
  EXPECT_EQ(S[0][0], 0);
  EXPECT_EQ(S[0][1], 100);  // '.' is a gap here
  int **D = get_dist_aln_array(A, "sim");
  EXPECT_EQ(D[1][1], 100);
  EXPECT_EQ(D[0][1], 0);
  EXPECT_EQ(D[1][2], 50);
  int **Ms = get_sim_master_aln_array(A, 1, "sim");
  EXPECT_EQ(Ms[1][1], 100);
  EXPECT_EQ(Ms[2][1], 50);
  EXPECT_EQ(Ms[0][2], 0);
  // Entries are {row, row, score} for all 3 x 3 ordered pairs, plus a closing entry that starts
  // with -1, hence 10. Pair (i, j) sits at index 3i + j.
  int **L = fast_aln2sim_list(A, "idmat", nullptr, nullptr);
  EXPECT_EQ(read_array_size(L, sizeof(int *)), 10);
  EXPECT_EQ(ints(L[1], 3), (std::vector<int>{0, 1, 75}));
  EXPECT_EQ(ints(L[4], 3), (std::vector<int>{1, 1, 100}));
  EXPECT_EQ(L[9][0], -1);
  int ns[2] = {1, 2}, g0[1] = {2}, g1[2] = {0, 1};
  int *ls[2] = {g0, g1};
  // With two groups, only pairs across them are listed: (2,0), (2,1), then the -1 entry. Rows c
  // and b share one identical residue over the shorter length of 2, which gives 50.
  int **L2 = fast_aln2sim_list(A, "sim2", ns, ls);
  EXPECT_EQ(ints(L2[1], 3), (std::vector<int>{2, 1, 50}));
  EXPECT_EQ(L2[2][0], -1);
  for (int **t : {F, S, D, Ms, L, L2}) free_int(t, -1);
  free_aln(A);
}

TEST_F(Similarity, FastKindsByColumnCounting) {
  // Columns where both hold '-' are skipped: cols 4, ra 4, rb 3, aligned 3,
  // identical 2 (logid: -log10(1 - 2/4)).
  Alignment *A = make_aln({{"a", "ACD-E"}, {"b", "ACK--"}});
  const Case cases[] = {{"", "", "idmat_sim1", 66}, {"", "", "sim2", 66}, {"", "", "sim3", 50},
                        {"", "", "gap1", 75},       {"", "", "cov1", 75}, {"", "", "logid", 30},
                        {"", "", "nothing", 66}};
  // An unrecognised kind falls back to identities over aligned columns, 2/3 = 66, unlike
  // get_seq_sim, which gives 0 for idmat_other. Both halves of the matrix are checked because the
  // score must be symmetric.
  for (const Case &c : cases) {
    int **M = fast_aln2sim_mat(A, c.mode);
    EXPECT_EQ(M[0][1], c.expected) << c.mode;
    EXPECT_EQ(M[1][0], c.expected) << c.mode;
    free_int(M, -1);
  }
  free_aln(A);
}

TEST_F(Similarity, GroupAveragesAndMaxima) {
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "ACDF"}, {"c", "AKLM"}});
  EXPECT_EQ(sub_aln2sim(A, nullptr, nullptr, "idmat"), (75 + 25 + 25) / 3);
  EXPECT_EQ(aln2sim(A, "idmat"), 41);
  EXPECT_EQ(sub_aln2max_sim(A, nullptr, nullptr, "idmat"), 75);
  int ns[2] = {0, 2}, g0[1] = {0}, g1[2] = {1, 2};
  int *ls[2] = {g0, g1};
  // An empty group leaves no pair to average and gives 0. Fewer than two rows, or no alignment,
  // gives -1 instead, so callers can tell the cases apart.
  EXPECT_EQ(sub_aln2sim(A, ns, ls, "idmat"), 0);
  ns[0] = 1;
  EXPECT_EQ(sub_aln2max_sim(A, ns, ls, "idmat"), 75);
  A->nseq = 1;
  EXPECT_EQ(sub_aln2sim(A, nullptr, nullptr, "idmat"), -1);
  EXPECT_EQ(sub_aln2max_sim(A, nullptr, nullptr, "idmat"), -1);
  EXPECT_EQ(sub_aln2sim(nullptr, nullptr, nullptr, "idmat"), -1);
  free_aln(A);
}

TEST_F(Similarity, CoverageConcentrationAndDistances) {
  Alignment *A = make_aln({{"a", "AC-E"}, {"b", "A-DE"}, {"c", "----"}});
  // Each column adds the squares of its letter counts: A twice gives 4, C and D once give 1 each,
  // E twice gives 4. The sum 10 over 3 truncates to 3.
  EXPECT_EQ(aln2sim2(A), (4 + 1 + 1 + 4) / 3);
  int **C = aln2cov(A);
  EXPECT_EQ(C[0][1], 50);  // 2 shared, 2 one-sided
  EXPECT_EQ(C[0][2], 0);
  EXPECT_EQ(C[2][2], 100);
  int **V = get_cov_aln_array(A, nullptr);
  EXPECT_EQ(V[0][1], 50);
  EXPECT_EQ(V[1][1], 100);
  int **W = get_cov_master_aln_array(A, 0, nullptr);
  // The diagonal holds the master's own share of the columns, 3 residues in 4 = 75, not a fixed
  // 100.
  EXPECT_EQ(W[0][0], 75);
  EXPECT_EQ(W[1][0], 50);
  EXPECT_EQ(W[1][2], 0);
  // Two of the three residues of row a face a residue in another row, which gives 66. A row
  // without residues gives 0.
  EXPECT_EQ(aln2coverage(A, 0), 66);
  EXPECT_EQ(aln2coverage(A, 2), 0);
  int **D = aln2dist_mat(A);
  EXPECT_EQ(D[0][1], 0);
  EXPECT_EQ(D[0][2], 100);  // no shared column: no identity
  EXPECT_EQ(D[1][1], 0);
  int **G = aln2dist_mat_gap(A);
  EXPECT_EQ(G[0][1], 66);  // 2 one-sided columns, same lengths, over 3
  EXPECT_EQ(G[0][2], 0);   // a row without residues
  for (int **t : {C, V, W, D, G}) free_int(t, -1);
  // With no columns the coverage must come out as 0, not as a division by zero.
  A->len_aln = 0;
  int **Z = get_cov_aln_array(A, nullptr);
  EXPECT_EQ(Z[0][1], 0);
  free_int(Z, -1);
  free_aln(A);
}

TEST_F(Similarity, TableOperationsInPlace) {
  int **t = declare_int(2, 3);
  t[0][0] = 999;
  t[1][2] = 500;
  // 999 * 100 / 1000 truncates to 99. The distance step turns that into 100 - 99 = 1, and the step
  // back restores 99, so the two conversions undo each other. A maximum of 0 clears the table.
  normalize_array(t, 1000, 100);
  EXPECT_EQ(t[0][0], 99);
  EXPECT_EQ(t[1][2], 50);
  sim_array2dist_array(t, 100);
  EXPECT_EQ(t[0][0], 1);
  EXPECT_EQ(t[0][1], 100);
  dist_array2sim_array(t, 100);
  EXPECT_EQ(t[0][0], 99);
  normalize_array(t, 0, 100);
  EXPECT_EQ(t[0][0], 0);
  free_int(t, -1);
}

TEST_F(Similarity, MeasuresAndMatrices) {
  EXPECT_EQ(get_seq_sim("ACDE", "ACDF", "-", "idmat"), 75);
  EXPECT_EQ(get_seq_sim("AC-E", "ACD-", "-", "idmat"), 100);
  EXPECT_EQ(get_seq_sim("AC-E", "ACD-", "-", "idmat_gap1"), 50);
  EXPECT_EQ(get_seq_sim("AC-E", "ACD-", "-", "cov"), 50);
  EXPECT_EQ(get_seq_sim("AC-E", "AC-E", "-", "idmat_sim2"), 100);
  Alignment *A = make_aln({{"a", "ACDE-"}, {"b", "ACDF-"}, {"c", "--DE-"}});
  int **M = fast_aln2sim_mat(A, "idmat");
  EXPECT_EQ(M[0][0], 100);
  EXPECT_EQ(M[0][1], 75);
  EXPECT_EQ(M[1][0], 75);
  EXPECT_EQ(M[0][2], 100);
  free_int(M, -1);
  // Columns that are gaps in both rows are left out, so the last one does not count: 2 shared of 4
  // gives 50.
  M = fast_aln2sim_mat(A, "cov1");
  EXPECT_EQ(M[0][2], 50);
  free_int(M, -1);
  EXPECT_EQ(sub_aln2sim(A, nullptr, nullptr, "idmat"), (75 + 100 + 50) / 3);
  int ns[2] = {1, 1}, g0[1] = {0}, g1[1] = {1};
  int *ls[2] = {g0, g1};
  EXPECT_EQ(sub_aln2sim(A, ns, ls, "idmat"), 75);
  A->nseq = 1;
  EXPECT_EQ(sub_aln2sim(A, nullptr, nullptr, "idmat"), -1);
  free_aln(A);
}
