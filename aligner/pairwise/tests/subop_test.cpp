// Co-optimal residue pairs: identical sequences give the diagonal only, two
// equally good gap placements give the pairs of both; the reversed pass
// leaves rows and sequences as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "pairwise/subop_pair.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvp;

namespace {

std::string ungapped(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// A two-sequence library with its alignment (rows as given).
struct Library_pair {
  Sequence *S;
  Constraint_list *CL;
  Alignment *A;
  std::vector<int> blosum = blosum_letters();
  Library_pair(const std::string &a, const std::string &b) {
    S = zvt::make_seq({{"s0", ungapped(a)}, {"s1", ungapped(b)}});
    CL = declare_constraint_list_simple(S);
    CL->matrix = read_matrice("blosum62mt");
    CL->get_dp_cost = letter_cost;
    letter_matrix = blosum.data();
    A = make_aln({a, b});
    A->CL = CL;
  }
  ~Library_pair() {
    free_aln(A);
    free_int(CL->matrix, -1);
    CL->matrix = nullptr;
    free_constraint_list_full(CL);
  }
  // (residue of s0, residue of s1, weight) of the stored pairs of s0.
  std::set<std::vector<int>> pairs() const {
    std::set<std::vector<int>> p;
    for (int r = 1; r <= S->len[0]; r++) {
      const int *row = CL->residue_index[0][r];
      for (int g = 1; g < row[0]; g += 5)
        if (row[g] == 1) p.insert({r, row[g + 1], row[g + 2]});
    }
    return p;
  }
};

}  // namespace

TEST(Subop, IdenticalSequencesGiveTheDiagonalAtFullWeight) {
  const std::string s = "MKVLAGICWHDERTY";
  for (auto engine : {subop1_pair_wise, subop2_pair_wise}) {
    Library_pair L(s, s);
    Call c(1, 1);
    L.A->score_aln = 77;
    EXPECT_EQ(engine(L.A, c.ns, c.ls, L.CL), 77);
    std::set<std::vector<int>> want;
    for (int r = 1; r <= (int)s.size(); r++) want.insert({r, r, 100});
    EXPECT_EQ(L.pairs(), want);
    EXPECT_EQ(std::string(L.S->seq[0]), s);
    EXPECT_EQ(std::string(L.A->seq_al[0]), "mkvlagicwhderty");
  }
}

// The stored second row comes with a gap, removed before anything else.
TEST(Subop, BothPlacementsOfATiedGapAreKept) {
  Library_pair L("MKVLAAGICW", "MK-VLAGICW");
  Call c(1, 1);
  subop1_pair_wise(L.A, c.ns, c.ls, L.CL);
  std::set<std::pair<int, int>> got;
  for (const auto &p : L.pairs()) got.insert({p[0], p[1]});
  const std::set<std::pair<int, int>> want = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 5}, {7, 6}, {8, 7},
                                              {9, 8}, {10, 9}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(std::string(L.A->seq_al[1]), "mkvlagicw");
}
