/*
 * Alignments are turned into constraint libraries here, and the stored pairs, weights and counts
 * are compared with values worked out by hand. A Case builds the sequences from ungapped rows, an
 * empty library over them and the gapped alignment. aln2constraint_list or its full variant then
 * fills the library under a named weight mode. row_of reads back the entries of one residue as
 * sequence, residue, weight, count and a last field. Sequences count from 0 and residues from 1,
 * and a pair is stored from both ends, so ne is twice the number of pairs.
 */
#include <gtest/gtest.h>

#include "library/aln2lib.h"
#include "lib_test_util.h"
#include "records/alignment.h"
#include "base/array_stats.h"

using namespace zvl;

namespace {

using zvt::Rows;
using zvt::make_aln;

// Drops only the five gap signs listed below. Other symbols stay as residues, so the row A>C gives
// a sequence of three and its C is residue 3.
Named ungapped(const Rows &rows) {
  Named n;
  for (auto &r : rows) {
    std::string s;
    for (char c : r.second)
      if (!strchr("-.#*~", c)) s += c;
    n.push_back({r.first, s});
  }
  return n;
}

// Members are initialised in declaration order, which matters because CL is built from S. The
// destructor does not free S itself, since the full release of CL takes the sequences along.
struct Case {
  Rows rows;
  Sequence *S;
  Constraint_list *CL;
  Alignment *A;
  explicit Case(const Rows &r) : rows(r), S(make_seq(ungapped(r))), CL(make_lib(S)), A(make_aln(r)) {}
  ~Case() {
    free_aln(A);
    free_constraint_list_full(CL);
  }
};

}  // namespace

TEST(Aln2Lib, StarAndFullPairCounts)
{
  Rows r = {{"a", "ACDE"}, {"b", "ACDE"}, {"c", "ACDE"}};
  Case star(r), full(r);
  aln2constraint_list(star.A, star.CL, "cons");
  aln2constraint_list_full(full.A, full.CL, "cons");
  EXPECT_EQ(star.CL->ne, 4 * 2 * 2);  // 2 pairs per column, both directions
  EXPECT_EQ(full.CL->ne, 4 * 3 * 2);
  EXPECT_EQ(row_of(star.CL, 1, 1), (std::vector<std::vector<int>>{{0, 1, 10000, 1, 0}}));
  EXPECT_EQ(row_of(full.CL, 1, 1).size(), 2u);
}

TEST(Aln2Lib, HubIsTheFirstRowWithAResidue)
{
  Case c({{"a", "-C"}, {"b", "AC"}, {"c", "AC"}, {"d", "A-"}});
  aln2constraint_list(c.A, c.CL, "cons");
  // Column 0: b is the hub (b-c, b-d); column 1: a is the hub (a-b, a-c).
  EXPECT_EQ(canonical(c.CL),
            "a 1 b 2 10000 1 0\na 1 c 2 10000 1 0\nb 1 c 1 10000 1 0\nb 1 d 1 10000 1 0\nb 2 a 1 10000 1 0\n"
            "c 1 b 1 10000 1 0\nc 2 a 1 10000 1 0\nd 1 b 1 10000 1 0\n");
}

TEST(Aln2Lib, SimilarityWeightsAndRepeats)
{
  // Six of ten columns are identical, giving 60 percent and a weight of 600. The second pass finds
  // the same pairs again: the count rises to 2, while the weight and the 20 entries stay.
  Case c({{"a", "ACDEFGHIKL"}, {"b", "ACDEFGWWWW"}});
  aln2constraint_list(c.A, c.CL, "sim");
  EXPECT_EQ(row_of(c.CL, 0, 3), (std::vector<std::vector<int>>{{1, 3, 600, 1, 0}}));
  aln2constraint_list(c.A, c.CL, nullptr);  // null means sim
  EXPECT_EQ(row_of(c.CL, 0, 3), (std::vector<std::vector<int>>{{1, 3, 600, 2, 0}}));
  EXPECT_EQ(c.CL->ne, 20);
}

TEST(Aln2Lib, HiddenResiduesSubsetsAndFixedWeights)
{
  // The column with the > sign yields no pair, which leaves two columns and four entries, yet the
  // sign still takes up residue number 2. The mode string 7 is a fixed weight, stored as 70.
  Case hidden({{"a", "A>C"}, {"b", "AAC"}});
  aln2constraint_list(hidden.A, hidden.CL, "7");
  EXPECT_EQ(hidden.CL->ne, 4);
  EXPECT_EQ(row_of(hidden.CL, 0, 3), (std::vector<std::vector<int>>{{1, 3, 70, 1, 0}}));

  Case sub({{"a", "ILVAK"}, {"b", "IVLAA"}});
  aln2constraint_list(sub.A, sub.CL, "cons_subset_ILV");
  EXPECT_EQ(sub.CL->ne, 6);
  EXPECT_EQ(row_of(sub.CL, 0, 4).size(), 0u);
}

TEST(Aln2Lib, ChainedAlignmentAndTestLibrary)
{
  Case c({{"a", "ACD"}, {"b", "ACD"}});
  // B lists the rows in the other order, so they must be matched to sequences by name. It aligns
  // residues 1 and 3 but sets the two C residues against gaps.
  Alignment *B = make_aln({{"b", "AC-D"}, {"a", "A-CD"}});
  c.A->next = B;
  aln2constraint_list(c.A, c.CL, "cons");
  EXPECT_EQ(row_of(c.CL, 0, 1)[0][3], 2);  // in both
  EXPECT_EQ(row_of(c.CL, 0, 3)[0][3], 2);
  EXPECT_EQ(row_of(c.CL, 0, 2)[0][3], 1);
  // B is unlinked before it is freed, so the destructor of c never meets a dangling next pointer.
  c.A->next = nullptr;
  free_aln(B);
  empty_constraint_list(c.CL);
  make_test_lib(c.CL);
  EXPECT_EQ(c.CL->ne, 6);
}

TEST(Aln2LibDeathTest, UnknownAndUnsupportedModes)
{
  Case c({{"a", "ACD"}, {"b", "ACD"}});
  EXPECT_EXIT(aln2constraint_list(c.A, c.CL, "bogus"), testing::ExitedWithCode(1), "Weight Mode bogus is unknown");
  EXPECT_EXIT(aln2constraint_list(c.A, c.CL, "overaln"), testing::ExitedWithCode(1),
              "mode overaln not currently supported");
}

// "extend": the similarity of the rows with each nucleotide recoded with its
// successor, so one mismatch costs two positions; rows and sets come back.
TEST(Aln2Lib, ExtendedRowsWeighDinucleotides)
{
  // Plain rows agree in 7 of 8 places: 87.5 percent, cut to 87, gives 870. Recoded rows differ at
  // GT/GA and TA/AA, so 6 of 8 gives 750.
  Case plain({{"a", "ACGTACGT"}, {"b", "ACGAACGT"}}), ext({{"a", "ACGTACGT"}, {"b", "ACGAACGT"}});
  aln2constraint_list(plain.A, plain.CL, "OW1");
  aln2constraint_list(ext.A, ext.CL, "OW1_extend");
  EXPECT_EQ(row_of(plain.CL, 0, 1)[0][2], 870);
  EXPECT_EQ(row_of(ext.CL, 0, 1)[0][2], 750);
  EXPECT_EQ(ext.CL->ne, plain.CL->ne);
  EXPECT_STREQ(ext.A->seq_al[1], "ACGAACGT");
  EXPECT_STREQ(ext.S->seq[1], "ACGAACGT");
}

TEST(Aln2Lib, WindowedSimilarityWeighsEachColumn)
{
  Case c({{"a", "ACDEFGHIKL"}, {"b", "ACDEFWWWWW"}});
  aln2constraint_list(c.A, c.CL, "winsim1");  // window of three columns
  EXPECT_EQ(row_of(c.CL, 0, 2)[0][2], 1000);  // columns 1-3 all identical
  EXPECT_EQ(row_of(c.CL, 0, 5)[0][2], 660);   // columns 4-6: two of three
  EXPECT_EQ(row_of(c.CL, 0, 8).size(), 0u);   // no identity around: weight 0, no pair
}
