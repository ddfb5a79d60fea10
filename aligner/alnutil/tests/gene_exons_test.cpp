/*
 * Checks how letter case carries exon structure in alignment rows, and how an EST row is merged
 * into a profile. The exon functions rewrite the rows in place, so later checks on the same
 * alignment start from the result of the earlier ones.
 */
#include "alnutil/gene_exons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/memory.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

// Lower-case runs and x become gaps, and each upper-case run is an exon. Exons come out in turn as
// lower and upper case, starting with lower.
TEST(GeneExons, ExonsAlternateCase) {
  const struct {
    const char *in, *out;
  } cases[] = {{"acGTAcaTTTgg", "--gta--TTT--"},
               {"AAxBBxCC", "aa-BB-cc"},
               {"", ""},
               {"acgt", "----"},
               {"A-C", "a-C"}};
  for (auto &c : cases) {
    std::vector<char> buf(c.in, c.in + strlen(c.in) + 1);
    char *rows[1] = {buf.data()};
    gene2exons(rows, 1);
    EXPECT_STREQ(rows[0], c.out) << c.in;
  }
}

TEST(GeneExons, BoundariesFromTheReference) {
  Alignment *A = make_aln({{"s", "a-bc"}, {"t", "ac"}});
  Alignment *R = make_aln({{"s", "AB-bC"}});
  mark_exon_boundaries(A, R);
  EXPECT_EQ(rows_of(A), (SV{"A-bC", "ac"}));  // gaps stay, t untouched
  free_aln(R);

  R = make_aln({{"s", "AjBC"}});
  mark_exon_boundaries(A, R);
  EXPECT_EQ(rows_of(A)[0], "A-Bc");  // j lower-cases the residue after next
  free_aln(R);

  R = make_aln({{"s", "oABC"}});
  // The o takes no column: it lower-cases the A after it, and c, lowered by the previous call, is
  // upper-case again.
  mark_exon_boundaries(A, R);
  EXPECT_EQ(rows_of(A)[0], "a-BC");
  free_aln(R);
  free_aln(A);
  Alignment *B = make_aln({{"x", "AAA"}});
  EXPECT_EQ(gene2prot(B), B);
  free_aln(B);
}

TEST(GeneExons, EstMergedIntoProfile) {
  // pair row 0: the two profile rows; row 1: the EST (profile row 2)
  Alignment *pair = make_aln({{"prf", "A-CG"}, {"est", "AT-G"}});
  Alignment *P = make_aln({{"p1", "ACG"}, {"p2", "A-G"}, {"est", "ATG"}});
  // The pair shows T against a gap in the profile, so column 1 is opened in p1 and p2, and the EST
  // row is replaced by its paired form.
  adjust_est_aln(pair, P, 2);
  EXPECT_EQ(P->nseq, 3);
  EXPECT_EQ(P->len_aln, 4);
  EXPECT_EQ(rows_of(P), (SV{"A-CG", "A--G", "AT-G"}));
  free_aln(pair);
  free_aln(P);
}
