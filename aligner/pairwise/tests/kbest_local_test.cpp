/*
 * Checks the k-best local aligner against a plain quadratic reference. Lalign builds the
 * alignment, the two row groups and the constraint list, and its run method calls the engine and
 * copies the chain hanging off A->next into Local records. The tests walk those records in order
 * and compare each score with best_local, which recomputes the optimum while withholding the pairs
 * that earlier alignments used. rescore independently adds up the reported rows. The reference and
 * the engine's cost callback both read the matrix B62, which exists only while a Lalign object
 * lives, so one has to be built first.
 */
#include "pairwise/kbest_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "pair_test_util.h"

using namespace zvp;

namespace {

// Loaded by the Lalign constructor and freed by its destructor, so only one Lalign should be alive
// at a time.
int **B62;

// Letters only: a gap character would index outside the matrix, so the callers filter gaps out
// first.
int pair_score(char a, char b) {
  return 10 * B62[toupper((unsigned char)a) - 'A'][toupper((unsigned char)b) - 'A'];
}

// Column cost of the tests: the mean x10 BLOSUM 62 score of the residue pairs of two columns.
int matrix_cost(Alignment *A, int **, int ns1, int *l1, int c1, int **, int ns2, int *l2, int c2, Constraint_list *) {
  // Only residue pairs enter the mean, so scores of 50 and 20 beside a gapped pair give 70 / 2 =
  // 35. Columns without a residue pair cost 0.
  int sum = 0, n = 0;
  for (int x = 0; x < ns1; x++)
    for (int y = 0; y < ns2; y++) {
      char a = A->seq_al[l1[x]][c1], b = A->seq_al[l2[y]][c2];
      if (a == '-' || b == '-') continue;
      sum += pair_score(a, b);
      n++;
    }
  return n ? sum / n : 0;
}

typedef std::set<std::pair<int, int>> Pairs;

// One reported alignment, read back from its link.
struct Local {
  // score_aln is the alignment score, whereas score is the percentage of identical columns.
  int score_aln, score, len_aln, nseq;
  std::vector<std::string> rows;
  std::vector<int> offset;  // order[row][1]
  Pairs pairs;              // aligned residue numbers of the first row of each group
};

const int GOP = -10, GEP = -1;
// Gap costs on the same x10 scale as pair_score. A gap of length k costs Q + k * R, so three
// residues cost 100 + 30 = 130.
const int Q = 10 * 10, R = 10 * 1;

struct Lalign {
  Alignment *A;
  Sequence *S;
  Constraint_list *CL;
  Groups g;
  // Two groups of rows; a single row shared by both groups for a self comparison.
  Lalign(const std::vector<std::string> &rows, int n1, bool self = false)
      : g(self ? 1 : n1, self ? 1 : (int)rows.size() - n1) {
    if (!B62) B62 = read_matrice("blosum62mt");
    A = make_aln(rows);
    // For a self comparison the second group points at row 0 too, so the engine sees the same row
    // on both sides.
    if (self) g.rows2[0] = 0;
    // The constraint list needs a sequence set to be built on; the rows that get aligned come from
    // A.
    S = declare_sequence(1, 10, 1);
    CL = declare_constraint_list_simple(S);
    CL->gop = GOP;
    CL->gep = GEP;
    CL->get_dp_cost = matrix_cost;
  }
  ~Lalign() {
    free_int(B62, -1);
    B62 = nullptr;
    free_aln(A);
    free_constraint_list(CL);
    free_sequence(S, -1);
  }
  // A positive top is the number of alignments wanted; a negative one is a score threshold with
  // its sign flipped. The results are copies, so they stay valid when a later call replaces the
  // chain.
  std::vector<Local> run(int top) {
    CL->lalign_n_top = top;
    EXPECT_EQ(sim_pair_wise_lalign(A, g.ns, g.ls, CL), 1);
    std::vector<Local> out;
    for (Alignment *L = A->next; L; L = L->next) {
      Local l{L->score_aln, L->score, L->len_aln, L->nseq, {}, {}, {}};
      for (int r = 0; r < L->nseq; r++) {
        l.rows.emplace_back(L->seq_al[r]);
        l.offset.push_back(L->order[r][1]);
      }
      // The rows of the first group come first in a link, so ns[0] is the first row of the second
      // group. In a self comparison the link still has two rows, and this gives row 1.
      int r2 = g.ns[0];
      // The counters start at the residues skipped before the alignment and advance before a pair
      // is stored, so pairs are numbered from 1: offset 2 makes the first residue number 3.
      for (int c = 0, i = l.offset[0], j = l.offset[r2]; c < L->len_aln; c++) {
        bool a = l.rows[0][c] != '-', b = l.rows[r2][c] != '-';
        i += a;
        j += b;
        if (a && b) l.pairs.insert({i, j});
      }
      out.push_back(l);
    }
    return out;
  }
};

// Best local score of two strings with affine gaps, pairs in `used` (and, for
// a self comparison, every cell on or below the diagonal) not available.
int best_local(const std::string &x, const std::string &y, const Pairs &used, bool self) {
  // Low enough never to win a maximum, yet far enough from the int limit that repeated gap costs
  // cannot overflow it.
  const int NEG = -1000000000;
  int n = (int)x.size(), m = (int)y.size(), best = 0;
  // The zero borders of H let an alignment start anywhere without penalty.
  std::vector<std::vector<int>> H(n + 1, std::vector<int>(m + 1, 0)), E = H, F = H;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= m; j++) E[i][j] = F[i][j] = NEG;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= m; j++) {
      // Skipped cells keep H at 0 and E and F at NEG, so a path above the diagonal can start
      // beside them but gains nothing from them.
      if (self && j <= i) continue;
      E[i][j] = std::max(E[i][j - 1] - R, H[i][j - 1] - Q - R);
      F[i][j] = std::max(F[i - 1][j] - R, H[i - 1][j] - Q - R);
      // A used pair cannot be aligned again, but a gap may still pass through its cell by way of E
      // or F.
      int diag = used.count({i, j}) ? 0 : H[i - 1][j - 1] + pair_score(x[i - 1], y[j - 1]);
      H[i][j] = std::max(std::max(0, diag), std::max(E[i][j], F[i][j]));
      best = std::max(best, H[i][j]);
    }
  return best;
}

// The score of a two-row local alignment: pairs minus one opening per gap run.
int rescore(const std::string &a, const std::string &b) {
  int s = 0;
  for (size_t c = 0; c < a.size(); c++) {
    if (a[c] != '-' && b[c] != '-') {
      s += pair_score(a[c], b[c]);
      continue;
    }
    // A run starts at the first column or where the same row had no gap just before. Two gaps in a
    // row cost 110 + 10 = 120; a gap that switches to the other row pays a new opening.
    bool first_of_run = c == 0 || (a[c] == '-' ? a[c - 1] != '-' : b[c - 1] != '-');
    s -= R + (first_of_run ? Q : 0);
  }
  return s;
}

std::string ungapped(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// The two repeats share no letter, so identities can arise only within the same repeat.
const std::string R1 = "WCHKYFEMR", R2 = "DTLNQGVSAI";

}  // namespace

TEST(KBestLocal, TwoRepeatsGiveDisjointAlignmentsInScoreOrder) {
  // The repeats come in opposite order in the two strings, so no single alignment can hold both
  // and the engine must report them separately.
  std::string s1 = "GG" + R1 + "PPPP" + R2 + "SS", s2 = "AA" + R2 + "TTTT" + R1 + "NN";
  Lalign job({s1, s2}, 1);
  std::vector<Local> found = job.run(3);
  ASSERT_GE(found.size(), 2u);
  ASSERT_LE(found.size(), 3u);
  Pairs used;
  for (size_t k = 0; k < found.size(); k++) {
    const Local &l = found[k];
    EXPECT_EQ(l.nseq, 2);
    // At this point used holds the pairs of the earlier alignments only, so the reference solves
    // the same restricted problem as the engine.
    EXPECT_EQ(l.score_aln, best_local(s1, s2, used, false)) << "alignment " << k;
    EXPECT_EQ(rescore(l.rows[0], l.rows[1]), l.score_aln) << l.rows[0] << "\n" << l.rows[1];
    EXPECT_EQ(s1.substr(l.offset[0], ungapped(l.rows[0]).size()), ungapped(l.rows[0]));
    EXPECT_EQ(s2.substr(l.offset[1], ungapped(l.rows[1]).size()), ungapped(l.rows[1]));
    if (k > 0) {
      EXPECT_LE(l.score_aln, found[k - 1].score_aln);
    }
    // The insertion fails when an earlier alignment already holds the pair, which is how
    // disjointness is checked.
    for (const auto &p : l.pairs) EXPECT_TRUE(used.insert(p).second) << "pair " << p.first << "," << p.second;
  }
  // the two repeats come first (the second one extended by S-T pairs)
  EXPECT_EQ(found[0].rows[0], R1);
  EXPECT_EQ(found[0].rows[1], R1);
  EXPECT_EQ(found[0].score, 100);
  EXPECT_EQ(found[1].rows[0], R2 + "SS");
  EXPECT_EQ(found[1].rows[1], R2 + "TT");
  // Ten identical columns of twelve, with integer division: 1000 / 12 = 83.
  EXPECT_EQ(found[1].score, 100 * 10 / 12);
  EXPECT_EQ(found[0].len_aln, (int)found[0].rows[0].size());
  EXPECT_EQ(job.A->seq_al[0], s1);  // the input rows stay, padded to one length
  EXPECT_EQ(std::string(job.A->seq_al[1]), s2 + std::string(s1.size() - s2.size(), '-'));
}

TEST(KBestLocal, SelfComparisonFindsTheRepeatButNeverTheDiagonal) {
  std::string s = "GG" + R1 + "PPP" + R1 + "SS";
  Lalign job({s}, 1, true);
  std::vector<Local> found = job.run(2);
  ASSERT_FALSE(found.empty());
  Pairs used;
  for (size_t k = 0; k < found.size(); k++) {
    EXPECT_EQ(found[k].score_aln, best_local(s, s, used, true)) << k;
    for (const auto &p : found[k].pairs) {
      // Keeping the first residue number below the second rules out the trivial match of the row
      // with itself and mirrored copies of a repeat.
      EXPECT_LT(p.first, p.second);
      used.insert(p);
    }
  }
  EXPECT_EQ(ungapped(found[0].rows[0]), R1);
  EXPECT_EQ(found[0].offset[0], 2);
  // The second copy starts after GG, nine repeat residues and PPP: 2 + 9 + 3 = 14.
  EXPECT_EQ(found[0].offset[1], 2 + (int)R1.size() + 3);
}

TEST(KBestLocal, ManyAlignmentsStayOptimalAfterEachExclusion) {
  // low-complexity rows give many overlapping candidates and box recomputations
  std::vector<std::pair<std::string, std::string>> cases = {
      {"MKVLAAGLLKAVLMKAGLAVKLLAGKAMVL", "KAVLMGAKLLVAAGKMLVAKGLLMAVKAGL"}};
  std::mt19937 rng(7);
  for (int n = 0; n < 12; n++) {
    std::string a, b;
    // Lengths run from 8 to 37, and only seven letters are used, so good alignments overlap often.
    for (int k = 0, len = 8 + (int)(rng() % 30); k < len; k++) a += "AKLMVGW"[rng() % 7];
    for (int k = 0, len = 8 + (int)(rng() % 30); k < len; k++) b += "AKLMVGW"[rng() % 7];
    cases.emplace_back(a, b);
  }
  for (size_t c = 0; c < cases.size(); c++)
    for (bool self : {false, true}) {
      const std::string &s1 = cases[c].first, &s2 = self ? s1 : cases[c].second;
      Lalign job(self ? std::vector<std::string>{s1} : std::vector<std::string>{s1, s2}, 1, self);
      std::vector<Local> found = job.run(12);
      Pairs used;
      for (size_t k = 0; k < found.size(); k++) {
        // Fatal on purpose: after one wrong alignment the used pairs no longer describe a valid
        // state for the next comparison.
        ASSERT_EQ(found[k].score_aln, best_local(s1, s2, used, self))
            << "case " << c << (self ? " self" : "") << " alignment " << k;
        EXPECT_EQ(rescore(found[k].rows[0], found[k].rows[1]), found[k].score_aln) << k;
        for (const auto &p : found[k].pairs) EXPECT_TRUE(used.insert(p).second);
      }
      // A short list is right only if nothing with a positive score is left. With all 12 found,
      // more may remain, so nothing is checked.
      if (found.size() < 12) {
        EXPECT_EQ(best_local(s1, s2, used, self), 0) << "case " << c;
      }
    }
}

TEST(KBestLocal, TopSettings) {
  std::string s1 = "GG" + R1 + "PPPP" + R2 + "SS", s2 = "AA" + R2 + "TTTT" + R1 + "NN";
  Lalign job({s1, s2}, 1);
  std::vector<Local> all = job.run(3);
  ASSERT_GE(all.size(), 2u);
  // a threshold: alignments while their score reaches it
  std::vector<Local> over = job.run(-(all[1].score_aln + 1));
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].rows, all[0].rows);
  EXPECT_EQ(job.run(-all[1].score_aln).size(), 2u);
  // none asked, and one: the chain of the earlier call is reused or freed
  EXPECT_TRUE(job.run(0).empty());
  EXPECT_EQ(job.A->next, nullptr);
  // Asking for none cleared the chain, and a later call must build it again in full.
  EXPECT_EQ(job.run(3).size(), all.size());
  std::vector<Local> one = job.run(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rows, all[0].rows);
}

TEST(KBestLocal, NegativeScoresGiveNoChain) {
  // W against P scores below zero, so every possible alignment is worse than the empty one.
  Lalign job({"WWWWWW", "PPPPPPPPP"}, 1);
  EXPECT_TRUE(job.run(5).empty());
  EXPECT_EQ(job.A->next, nullptr);
}

TEST(KBestLocal, ResidueNumbersOfTheChainReferToTheWholeSequence) {
  std::string s1 = std::string(39, 'P') + R1 + "PP", s2 = R1;
  Lalign job({s1, s2}, 1);
  job.A->order[0][1] = 5;  // the row already starts after 5 residues of its sequence
  std::vector<Local> found = job.run(1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rows[0], R1);
  // Offsets count the residues before the alignment: 5 before the row and 39 P inside it, 44 in
  // all. The first aligned pair is therefore residue 45.
  EXPECT_EQ(found[0].offset[0], 5 + 39);
  EXPECT_EQ(found[0].offset[1], 0);
  EXPECT_EQ(found[0].pairs.begin()->first, 5 + 40);
}

TEST(KBestLocal, ProfileColumnsCountIdenticalOnlyWhenEveryPairIs) {
  Lalign job({"ACDEWHK", "ACDEWHK", "ACDEWHR", "ACDEWHK"}, 2);
  std::vector<Local> found = job.run(1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].nseq, 4);
  ASSERT_EQ(found[0].len_aln, 7);
  // In the last column K/K scores 50 and K/R 20, a mean of 35, so the column stays in the
  // alignment. One differing pair is enough to deny it identity: 600 / 7 = 85.
  EXPECT_EQ(found[0].score, 100 * 6 / 7);  // the K/R column is not identical
  EXPECT_EQ(found[0].rows[2], "ACDEWHR");
}
