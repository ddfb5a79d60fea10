/*
 * Checks the emission, insertion and transition tables of the pair model cell by cell, mostly with
 * exact float equality. declare_pair_hmm_model supplies a model, Tables turns it and some aligned
 * rows into log tables through get_tot_prob or get_tot_prob2, and the tests compare these with
 * values worked out from the default probabilities. Profiled adds a library whose second sequence
 * carries a profile. Some state outlives a test: the environment variable is therefore unset
 * again, and the model whose matrix replaces the protein emissions is built in a child process.
 */
#include "pairhmm/pair_hmm_params.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "pairwise/tests/pair_test_util.h"

using namespace zvp;

namespace {

// The character must occur in the alphabet: for another one strchr returns null and the difference
// is no index. Upper-casing makes 'w' and 'W' both give 17 in alphabetDefault.
int letter_index(const char *alphabet, char c) {
  return (int)(strchr(alphabet, toupper((unsigned char)c)) - alphabet);
}

// Emission tables of two single rows under a model.
struct Tables {
  int L1, L2, nmt;
  std::vector<float> tm;
  float ***ti;
  // The first n1 rows form group 1 and the rest group 2; the first row of each group sets its
  // length. The rna flag chooses the function that fills the tables, not the model, so a protein
  // model can go through either.
  Tables(Pair_hmm_model *M, const std::vector<std::string> &rows, int n1, bool rna, Constraint_list *CL = nullptr,
         int mode = 'C') {
    Alignment *A = make_aln(rows);
    Groups g(n1, (int)rows.size() - n1);
    L1 = (int)strlen(A->seq_al[0]);
    L2 = (int)strlen(A->seq_al[n1]);
    nmt = M->NumMatrixTypes;
    // The filler is not zero because zero is a real result for an empty column; a cell that still
    // holds it was not written.
    tm.assign((size_t)(L1 + 1) * (L2 + 1), 12345.0f);
    ti = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, std::max(L1, L2) + 1));
    if (rna)
      get_tot_prob(A, A, g.ns, g.ls, nmt, M->matchProb, M->insProb, tm.data(), ti, CL, mode);
    else
      get_tot_prob2(A, A, g.ns, g.ls, nmt, M->matchProb, M->insProb, tm.data(), ti, CL, mode);
    free_aln(A);
  }
  ~Tables() { free_arrayN(ti, 3); }
  float TM(int i, int j) const { return tm[(size_t)i * (L2 + 1) + j]; }
};

}  // namespace

TEST(PairHmmTables, ProteinPairEmissionsAreThePublishedTable) {
  const float row_r[2] = {0.00244502f, 0.01775118f};
  const float row_n[3] = {0.00210228f, 0.00207782f, 0.01281864f};
  const float diagonal[20] = {0.02373072f, 0.01775118f, 0.01281864f, 0.01911178f, 0.0101347f,
                              0.00756604f, 0.01676565f, 0.04062876f, 0.00867996f, 0.01778263f,
                              0.03583921f, 0.01612228f, 0.00409522f, 0.01661038f, 0.01846071f,
                              0.01346609f, 0.01299436f, 0.00563625f, 0.00999315f, 0.02075171f};
  EXPECT_EQ(emitPairsDefault[0][0], 0.02373072f);
  for (int j = 0; j < 2; j++) EXPECT_EQ(emitPairsDefault[1][j], row_r[j]);
  for (int j = 0; j < 3; j++) EXPECT_EQ(emitPairsDefault[2][j], row_n[j]);
  double sum = 0;
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(emitPairsDefault[i][i], diagonal[i]) << alphabetDefault[i];
    for (int j = 0; j < 20; j++) {
      if (j > i) {
        // Only the lower triangle is filled, so a reader must put the larger index first: [1][0]
        // is 0.00244502 while [0][1] is 0.
        EXPECT_EQ(emitPairsDefault[i][j], 0.0f);
      } else {
        EXPECT_GT(emitPairsDefault[i][j], 0.0f);
      }
      // A cell below the diagonal stands for two ordered pairs and counts twice, which makes the
      // total over all 400 pairs 1.
      sum += j < i ? 2.0 * emitPairsDefault[i][j] : j == i ? emitPairsDefault[i][j] : 0;
    }
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

// State 0 is the match. Insertion states follow in pairs, 2k + 1 for the first sequence and 2k + 2
// for the second.
TEST(PairHmmTables, TransitionsAndLogTables) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  ASSERT_EQ(M->NumMatrixTypes, 5);
  for (int i = 0; i < 5; i++) {
    float row = 0;
    for (int j = 0; j < 5; j++) row += M->transMat[i][j];
    EXPECT_NEAR(row, 1.0f, 1e-6) << "state " << i;
    EXPECT_EQ(M->initialDistribution[i], logf(initDistrib2Default[i]));
    for (int j = 0; j < 5; j++) EXPECT_EQ(M->transProb[i][j], logf(M->transMat[i][j]));
  }
  // The gap arrays have no entry for the match, so state 3 reads index 2 and state 4 reads index
  // 3.
  EXPECT_EQ(M->transMat[0][3], gapOpen2Default[2]);
  EXPECT_EQ(M->transMat[4][4], gapExtend2Default[3]);
  EXPECT_EQ(M->transMat[1][2], 0.0f);  // no move between insertion states
  EXPECT_TRUE(std::isinf(M->transProb[3][4]));
  EXPECT_EQ(M->insProb['w'][3], logf(emitSingleDefault[17]));
  EXPECT_EQ(M->insProb['X'][0], 0.0f);  // other bytes emit with probability 1
  EXPECT_EQ(M->matchProb['#'][200], 0.0f);
  free_pair_hmm_model(M);
  EXPECT_EQ(free_pair_hmm_model(nullptr), nullptr);
}

// b is a reversed and in lower case, so the loops meet every ordered pair of the 20 residues.
TEST(PairHmmTables, ProteinCellsAreLogPairEmissionsInEitherCase) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  std::string a = "ARNDCQEGHILKMFPSTWYV", b = "vywtspfmklihgeqcdnra";
  Tables t(M, {a, b}, 1, false);
  for (int i = 1; i <= t.L1; i++)
    for (int j = 1; j <= t.L2; j++) {
      int x = letter_index(alphabetDefault, a[i - 1]), y = letter_index(alphabetDefault, b[j - 1]);
      // Picks the filled half of the table: 'A' against 'v' gives x = 0 and y = 19, so cell
      // [19][0] is read.
      float expected = logf(x >= y ? emitPairsDefault[x][y] : emitPairsDefault[y][x]);
      ASSERT_EQ(t.TM(i, j), expected) << a[i - 1] << b[j - 1];
    }
  for (int k = 0; k < 5; k++)
    for (int p = 1; p <= 20; p++) {
      EXPECT_EQ(t.ti[0][k][p], logf(emitSingleDefault[letter_index(alphabetDefault, a[p - 1])]));
      EXPECT_EQ(t.ti[1][k][p], logf(emitSingleDefault[letter_index(alphabetDefault, b[p - 1])]));
    }
  EXPECT_EQ(t.TM(0, 3), 12345.0f);  // row 0 and column 0 are not written
  EXPECT_EQ(t.TM(3, 0), 12345.0f);
  free_pair_hmm_model(M);
}

TEST(PairHmmTables, UncountedResiduesGiveEmptyColumns) {
  // protein X; DNA U, which has T's emissions but is no profile letter; the
  // padding of a protein threaded on DNA, which takes the protein model
  struct Case {
    const char *type, *s1, *s2;
    int column;
  } cases[] = {{"PROTEIN", "AXC", "AC", 2}, {"DNA", "GUA", "GA", 2}, {"PROTEIN_DNA", "AooC", "AC", 3}};
  for (const Case &c : cases) {
    Pair_hmm_model *M = declare_pair_hmm_model(c.type, "default");
    Tables t(M, {c.s1, c.s2}, 1, false);
    // An empty column holds log value 0, a neutral factor of 1 and not an impossible match.
    for (int j = 1; j <= t.L2; j++) EXPECT_EQ(t.TM(c.column, j), 0.0f) << c.type;
    for (int k = 0; k < t.nmt; k++) EXPECT_EQ(t.ti[0][k][c.column], 0.0f) << c.type;
    EXPECT_NE(t.TM(1, 1), 0.0f);
    free_pair_hmm_model(M);
  }
  Pair_hmm_model *M = declare_pair_hmm_model("DNA", "default");
  EXPECT_EQ(M->NumMatrixTypes, 3);
  EXPECT_EQ(M->emitPairs['U']['g'], M->emitPairs['t']['G']);
  EXPECT_EQ(M->emitSingle['u'], M->emitSingle['T']);
  EXPECT_EQ(M->emitPairs['x']['a'], 1e-10f);
  EXPECT_EQ(M->initialDistribution[2], logf(initDistrib2Default[2]));
  free_pair_hmm_model(M);
}

TEST(PairHmmTables, RnaGroupsAverageTheirLetters) {
  Pair_hmm_model *M = declare_pair_hmm_model("RNA", "default");
  // group 1: two rows, column 2 all gaps; group 2: one row
  Tables t(M, {"Ag-u", "Cg-.", "GU"}, 2, true);
  ASSERT_EQ(t.L1, 4);
  // Unlike get_tot_prob2, get_tot_prob writes row 0 and column 0, so the filler value is gone.
  EXPECT_EQ(t.TM(0, 1), 0.0f);
  EXPECT_EQ(t.TM(1, 0), 0.0f);
  for (int j = 1; j <= 2; j++) EXPECT_EQ(t.TM(3, j), 0.0f);
  for (int k = 0; k < 5; k++) EXPECT_EQ(t.ti[0][k][3], 0.0f);
  // column 1 holds a and c: the mean of the two pair emissions with g
  float expected = 0;
  expected += (double)1 * 1 * M->matchProb['a']['g'];
  expected += (double)1 * 1 * M->matchProb['c']['g'];
  EXPECT_EQ(t.TM(1, 1), (float)(expected / 2.0));
  EXPECT_EQ(t.TM(2, 2), M->matchProb['g']['u']);  // two g's weigh as one letter
  EXPECT_EQ(t.ti[0][1][1], (M->insProb['A'][1] + M->insProb['C'][1]) / 2);
  // column 4: 'u' and '.', which is no gap for insertions but no letter for matches
  EXPECT_EQ(t.ti[0][0][4], (M->insProb['u'][0] + M->insProb['.'][0]) / 2);
  // The '.' is left out of the denominator as well as the sum, so u weighs 1 and not 1/2.
  EXPECT_EQ(t.TM(4, 1), M->matchProb['u']['g']);
  free_pair_hmm_model(M);
}

namespace {

// A library whose second sequence has a profile template.
struct Profiled {
  Sequence *S;
  Constraint_list *CL;
  Profiled(const std::string &s0, const std::string &s1, const std::vector<std::string> &profile) {
    S = zvt::make_seq({{"s0", s0}, {"s1", s1}});
    X_template *X = fill_X_template("s1", "p.aln", "_R_");
    X->R = make_aln(profile);
    set_seq_template(S, 1, X);
    CL = declare_constraint_list_simple(S);
  }
  ~Profiled() {
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
  }
};

}  // namespace

// In mode 'C' a profile replaces its sequence: the tables must equal those of an alignment whose
// second group is the profile's own rows. In mode 'B' the same input gives other values.
TEST(PairHmmTables, ProfileTemplatesStandForTheirSequence) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  Profiled lib("WCHK", "ACDE", {"ACDE", "AC-Q", "GCDE"});
  Tables plain(M, {"WCHK", "ACDE"}, 1, false, lib.CL, 'B');
  Tables profiled(M, {"WCHK", "ACDE"}, 1, false, lib.CL, 'C');
  Tables members(M, {"WCHK", "ACDE", "AC-Q", "GCDE"}, 1, false);
  EXPECT_EQ(profiled.tm, members.tm);
  EXPECT_NE(profiled.tm, plain.tm);
  for (int k = 0; k < 5; k++)
    for (int p = 1; p <= 4; p++) EXPECT_EQ(profiled.ti[1][k][p], members.ti[1][k][p]);
  // column 1 of the profile holds two A and one G
  float expected = 0;
  // The shares 2/3 and 1/3 weigh log emissions, so the cell is a mean of logarithms and not the
  // logarithm of a mean.
  expected += (2.0 / 3) * (1.0) * M->matchProb['w']['a'];
  expected += (1.0 / 3) * (1.0) * M->matchProb['w']['g'];
  EXPECT_FLOAT_EQ(profiled.TM(1, 1), expected);
  Tables rna(M, {"WCHK", "ACDE"}, 1, true, lib.CL, 'C');
  Tables rna_members(M, {"WCHK", "ACDE", "AC-Q", "GCDE"}, 1, true);
  EXPECT_EQ(rna.tm, rna_members.tm);
  free_pair_hmm_model(M);
}

// Groups whose columns hold different numbers of letters (none, one, many,
// past a short row's end): every match cell has the bits of the plain sum
// over the letters of column i, then those of column j, in letter order.
TEST(PairHmmTables, MixedColumnsGiveTheCellByCellSums) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  // Row 2 is shorter than the first row of its group. The last row is longer than the first row of
  // its own, so its final Q lies past L2 and is not visited.
  const std::vector<std::string> rows = {"AC-WKLM", "GCD-KL", "ACEWX-Y", "-CDHKLM", "W--HKVA", "PCSTKL-", "WC-YKLAQ"};
  const int n1 = 3;
  Tables t(M, rows, n1, false);
  const char *letters = "acdefghiklmnpqrstvwy";
  // the letters of a column of rows [from, to) with their shares
  auto column = [&](int from, int to, int p) {
    std::vector<std::pair<char, double>> c;
    int count[20] = {0}, n = 0;
    for (int r = from; r < to; r++) {
      if (p >= (int)rows[(size_t)r].size()) continue;
      const char *x = strchr(letters, tolower((unsigned char)rows[(size_t)r][(size_t)p]));
      // A gap or an X is not found and does not enter the denominator either. Column 1 of the
      // first group holds A, G, A and gives shares 2/3 and 1/3.
      if (x && *x) count[x - letters]++, n++;
    }
    for (int k = 0; k < 20; k++)
      if (count[k]) c.push_back({letters[k], (double)count[k] / n});
    return c;
  };
  for (int i = 1; i <= t.L1; i++)
    for (int j = 1; j <= t.L2; j++) {
      // The float is rounded after each term, so the order of the terms is part of the result. An
      // empty column on either side leaves it at 0.
      float sum = 0;
      for (const auto &a : column(0, n1, i - 1))
        for (const auto &b : column(n1, (int)rows.size(), j - 1))
          sum += a.second * b.second * M->matchProb[(unsigned char)a.first][(unsigned char)b.first];
      EXPECT_EQ(t.TM(i, j), sum) << i << " " << j;
    }
  free_pair_hmm_model(M);
}

// The child ends inside the constructor, while M and lib stay alive in the parent and are freed
// there. The default mode 'C' is what makes the constructor consult the profile.
TEST(PairHmmTablesDeathTest, ProfileOfAnotherLengthEndsTheRun) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  Profiled lib("WCHK", "ACDE", {"ACDEF", "AC-QF"});
  EXPECT_EXIT(Tables(M, {"WCHK", "ACDE"}, 1, false, lib.CL), testing::ExitedWithCode(1),
              "the profile of sequence s1 has 5 columns for its 4 residues");
  free_pair_hmm_model(M);
}

// The variable counts by its value, not by being set: "abc" and "0" leave the five states in
// place.
TEST(PairHmmTables, NobiphasicSelectsTheThreeStateProteinModel) {
  struct Case {
    const char *value;
    int states;
  } cases[] = {{"1", 3}, {"abc", 5}, {"0", 5}};
  for (const Case &c : cases) {
    setenv("NOBIPHASIC", c.value, 1);
    Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
    EXPECT_EQ(M->NumMatrixTypes, c.states) << c.value;
    if (c.states == 3) {
      EXPECT_EQ(M->initialDistribution[1], logf(initDistrib1Default[1]));
      EXPECT_EQ(M->transMat[0][1], gapOpen1Default[0]);
      EXPECT_EQ(M->transMat[2][2], gapExtend1Default[1]);
    }
    free_pair_hmm_model(M);
  }
  // The variable belongs to the whole process, and other tests here rely on five protein states.
  unsetenv("NOBIPHASIC");
  Pair_hmm_model *M = declare_pair_hmm_model("DNA", "default");
  EXPECT_EQ(M->NumMatrixTypes, 3);  // the switch is for proteins only
  free_pair_hmm_model(M);
}

TEST(PairHmmTables, MatrixDerivedPairEmissions) {
  int n = 20;
  float **scratch = declare_float(n, n);
  float **p = declare_float(n, n);
  // get_emitPairs skips its work for the name it applied last. Sending another matrix to scratch
  // first makes sure that the next call fills p, whatever ran before.
  get_emitPairs("pam250mt", alphabetDefault, scratch, emitSingleDefault);  // another name applied last
  get_emitPairs("blosum62mt", alphabetDefault, p, emitSingleDefault);
  int **B = read_matrice("blosum62mt");
  double sum = 0, raw_sum = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      sum += p[i][j];
      // Scores count as half bits: the background product is multiplied by 2^(score / 2), before
      // any scaling.
      raw_sum += emitSingleDefault[i] * emitSingleDefault[j] *
                 std::pow(2.0, B[alphabetDefault[i] - 'A'][alphabetDefault[j] - 'A'] / 2.0);
    }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  // The raw value is divided by the sum over all 400 cells; a score of 11 gives a factor of 2^5.5,
  // about 45.3.
  double w = emitSingleDefault[17] * emitSingleDefault[17] * std::pow(2.0, 11 / 2.0) / raw_sum;  // W-W 11
  EXPECT_NEAR(p[17][17], w, 1e-6 * w);
  EXPECT_EQ(p[3][17], p[17][3]);
  // the same name again leaves p as it is; "default" too
  p[0][0] = 42;
  get_emitPairs("blosum62mt", alphabetDefault, p, emitSingleDefault);
  get_emitPairs("default", alphabetDefault, p, emitSingleDefault);
  get_emitPairs(nullptr, alphabetDefault, p, emitSingleDefault);
  EXPECT_EQ(p[0][0], 42.0f);
  free_int(B, -1);
  free_float(scratch, -1);
  free_float(p, -1);
}

// D is declared first to hold the unchanged emissions. The child reports through its exit status,
// because a failed expectation inside it would not reach the parent.
TEST(PairHmmTablesDeathTest, AppliedMatrixStaysWithTheProteinModel) {
  // in a child: applying a matrix changes the process's protein emissions for good
  EXPECT_EXIT(
      {
        Pair_hmm_model *D = declare_pair_hmm_model("PROTEIN", "default");
        Pair_hmm_model *B = declare_pair_hmm_model("PROTEIN", "blosum62mt");
        Pair_hmm_model *A = declare_pair_hmm_model("PROTEIN", "default");
        bool changed = B->emitPairs['W']['W'] != D->emitPairs['W']['W'];
        bool kept = A->emitPairs['W']['W'] == B->emitPairs['W']['W'] && A->emitPairs['a']['r'] == B->emitPairs['A']['R'];
        exit(changed && kept ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The messages are regular expressions matched against the child's standard error, hence the
// escaped brackets. A null type is reported as an empty name.
TEST(PairHmmTablesDeathTest, TypesWithoutAModelAndUnknownMatricesEndTheRun) {
  EXPECT_EXIT(declare_pair_hmm_model("CDNA", "default"), testing::ExitedWithCode(1),
              "no parameters for sequence type \"CDNA\" \\(DNA, RNA or PROTEIN\\) \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(declare_pair_hmm_model(nullptr, "default"), testing::ExitedWithCode(1), "sequence type \"\"");
  EXPECT_EXIT(declare_pair_hmm_model("PROTEIN", "no_such_matrix_here"), testing::ExitedWithCode(1),
              "no_such_matrix_here is not a substitution matrix");
}
