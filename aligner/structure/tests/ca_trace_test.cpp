// Alpha-carbon traces: reading (simple format and PDB through the
// extraction script), radii, renumbering, cutting a PDB file, distances and
// the three neighbourhood tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "structure/ca_trace.h"
#include "base/arrays.h"
#include "structure_env.h"

namespace {

// Twenty different letters in alphabetical order, so a letter names one position in the tests
// below: K is index 8, L index 9 and Q index 13.
const char kSeq[] = "ACDEFGHIKLMNPQRSTVWY";

// Owns a trace together with a fresh parameter block and links the block into the trace, so a test
// sets values through P and the trace functions reach them through pdb_param. Both are released at
// scope end, the trace first, while its pdb_param still points to live memory. Do not copy an
// owner: both copies would free the same two pointers.
struct Trace_owner {
  Ca_trace *T;
  Pdb_param *P;
  explicit Trace_owner(Ca_trace *t) : T(t), P(declare_pdb_param()) { T->pdb_param = P; }
  ~Trace_owner() {
    free_ca_trace(T);
    free_pdb_param(P);
  }
};

float distance(const Point &a, const Point &b) {
  return (float)sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Letter case matters: Ca gives 1.94 but CA gives 1.548. CB and C3' share the value of CA, and H
// and the empty name both give 2.0.
TEST(AtomRadius, ByFirstAndSecondLetter) {
  const struct {
    const char *name;
    float radius;
  } cases[] = {{"Ca", 1.94f}, {"Cd", 1.748f}, {"CA", 1.548f}, {"CB", 1.548f}, {"C3'", 1.548f}, {"I", 1.748f},
               {"F", 1.948f}, {"N", 1.40f},   {"O", 1.348f},  {"P", 1.88f},   {"SG", 1.808f},  {"Zn", 1.148f},
               {"H", 2.0f},   {"", 2.0f}};
  for (const auto &c : cases) EXPECT_FLOAT_EQ(atom_name2radius(c.name), c.radius) << c.name;
}

TEST(CaTrace, ReadsPdbThroughTheExtractionScript) {
  const std::vector<Point> ca = helix(20);
  const std::string file = write_pdb("read.pdb", kSeq, ca, true);
  Trace_owner t(read_ca_trace(file.c_str(), "ATOM"));
  Ca_trace *T = t.T;
  ASSERT_EQ(T->len, 20);
  EXPECT_STREQ(T->seq, "acdefghiklmnpqrstvwy");
  EXPECT_EQ(T->n_atom, 80);
  for (int i = 0; i < T->len; i++) {
    ASSERT_NE(T->ca[i], nullptr);
    EXPECT_STREQ(T->ca[i]->type, "CA");
    EXPECT_EQ(T->ca[i]->res_num, i + 1);
    // PDB coordinates carry three decimals, so a value read back can be off by up to 0.0005.
    EXPECT_NEAR(T->ca[i]->x, ca[(size_t)i].x, 0.001);
    // N comes before the alpha-carbon: the residue's first atom
    EXPECT_STREQ(T->ca[i]->first->type, "N");
    // From the alpha-carbon, next runs through the later atoms of the same residue and ends in
    // null instead of entering the following residue.
    EXPECT_STREQ(T->ca[i]->next->type, "C");
    EXPECT_STREQ(T->ca[i]->next->next->type, "CB");
    EXPECT_EQ(T->ca[i]->next->next->next, nullptr);
    EXPECT_EQ(T->residues[i].ca, T->ca[i]);
    EXPECT_STREQ(T->residues[i].n->type, "N");
    EXPECT_STREQ(T->residues[i].c->type, "C");
    EXPECT_STREQ(T->residues[i].cb->type, "CB");
  }
}

// Residue 2 (X) stands in the sequence line but has no atom line. It keeps its place in seq while
// its ca entry is null, so code that walks ca must test the entries.
TEST(CaTrace, SimpleFileWithMissingResidues) {
  const std::string file = write_file("gap.simple",
                                      "# SIMPLE_PDB_FORMAT\n>gap\nAXC\n"
                                      "ATOM CA A A 1 0.0 0.0 0.0\n"
                                      "ATOM CA C A 3 3.8 0.0 0.0\n"
                                      "ATOM CB C A 3 4.8 1.0 0.0\n");
  Trace_owner t(simple_read_ca_trace(file.c_str()));
  Ca_trace *T = t.T;
  EXPECT_EQ(T->len, 3);
  EXPECT_STREQ(T->seq, "axc");
  EXPECT_NE(T->ca[0], nullptr);
  EXPECT_EQ(T->ca[1], nullptr);
  // The atoms array follows the order of the atom lines: 0 and 1 are the alpha-carbons of residues
  // 1 and 3, and 2 is the CB. Residue number 3 is index 2 in residues and ca.
  EXPECT_EQ(T->residues[2].cb, T->atoms[2]);
  EXPECT_EQ(T->ca[2]->next, T->atoms[2]);
}

// An empty file gives a trace of length zero, not null; Trace_owner needs that, as its constructor
// writes through the pointer.
TEST(CaTrace, FileWithoutHeaderIsEmpty) {
  const std::string file = write_file("empty.simple", "");
  Trace_owner t(simple_read_ca_trace(file.c_str()));
  EXPECT_EQ(t.T->len, 0);
  EXPECT_EQ(t.T->n_atom, 0);
}

TEST(CaTraceDeathTest, ResidueNumberOutsideTheBuffer) {
  for (const char *number : {"10000", "0", "-3"}) {
    const std::string file = write_file(std::string("far") + number + ".simple",
                                        std::string("# SIMPLE_PDB_FORMAT\n>far\nA\nATOM CA A A ") + number +
                                            " 0.0 0.0 0.0\n");
    // The read runs in a child process, so its exit does not stop the loop over the remaining
    // numbers.
    EXPECT_EXIT(simple_read_ca_trace(file.c_str()), testing::ExitedWithCode(1), "is outside 1-9999") << number;
  }
}

TEST(CaTraceDeathTest, MalformedAtomLine) {
  const std::string file = write_file("short.simple", "# SIMPLE_PDB_FORMAT\n>s\nA\nATOM CA A A 1 0.0\n");
  EXPECT_EXIT(simple_read_ca_trace(file.c_str()), testing::ExitedWithCode(1), "line 4 of .* is not an atom line");
}

TEST(TrimCaTrace, CaseOnlyDifferenceKeepsTheTrace) {
  const std::string file = write_pdb("trim_case.pdb", kSeq, helix(20));
  Trace_owner t(read_ca_trace(file.c_str(), "ATOM"));
  // The same pointer after trimming shows that the atoms stayed in place and were not rebuilt.
  Atom *ca5 = t.T->ca[5];
  trim_ca_trace(t.T, kSeq);
  EXPECT_EQ(t.T->len, 20);
  EXPECT_EQ(t.T->ca[5], ca5);
  EXPECT_STREQ(t.T->seq, "acdefghiklmnpqrstvwy");
}

TEST(TrimCaTrace, ExtraResidueInTheMiddle) {
  const std::string file = write_pdb("trim_extra.pdb", kSeq, helix(20));
  Trace_owner t(read_ca_trace(file.c_str(), "ATOM"));
  Ca_trace *T = t.T;
  std::string target = kSeq;
  target.insert(10, "W");  // after ACDEFGHIKL
  trim_ca_trace(T, target.c_str());
  ASSERT_EQ(T->len, 21);
  EXPECT_EQ(T->seq[10], 'x');
  EXPECT_EQ(T->ca[10], nullptr);
  EXPECT_EQ(T->ca[9]->res_num, 10);
  EXPECT_EQ(T->ca[11]->res_num, 12);  // the old residue 11 moved up by one
  EXPECT_EQ(T->ca[20]->res_num, 21);
  EXPECT_EQ(T->residues[11].ca, T->ca[11]);
  EXPECT_STREQ(T->seq, "acdefghiklxmnpqrstvwy");
}

TEST(CaDistances, BelowMaxOnly) {
  const std::vector<Point> ca = helix(12);
  const std::string file = write_pdb("dist.pdb", std::string(kSeq, 12), ca);
  Trace_owner t(read_ca_trace(file.c_str(), "ATOM"));
  // A limit of 0 means no limit, so the first table holds the full set of distances to compare
  // with.
  float **all = trace2ca_distances(t.T, 0), **near = trace2ca_distances(t.T, 8);
  for (int i = 0; i < 12; i++)
    for (int j = 0; j < 12; j++) {
      const float d = distance(ca[(size_t)i], ca[(size_t)j]);
      EXPECT_NEAR(all[i][j], d, 0.01) << i << " " << j;
      // Distances between 7.99 and 8.01 go unchecked in the limited table, because coordinate
      // rounding can put them on either side of 8.
      if (i == j) {
        EXPECT_EQ(near[i][j], 0.0f);
      } else if (d < 7.99f) {
        EXPECT_NEAR(near[i][j], d, 0.01);
      } else if (d > 8.01f) {
        EXPECT_EQ(near[i][j], UNDEFINED_DISTANCE);
      }
    }
  free_float(all, -1);
  free_float(near, -1);
}

TEST(Neighbourhoods, WindowSphereAndTransversal) {
  const std::vector<Point> ca = helix(20);
  const std::string file = write_pdb("nb.pdb", kSeq, ca);
  Trace_owner t(read_ca_trace(file.c_str(), "ATOM"));
  t.P->n_ca = 3;
  t.P->maximum_distance = 10;
  hasch_ca_trace(t.T);
  const Struct_nb *nb = t.T->nb;
  // Cell 0 of a row is the count and the neighbours start at cell 1. Residue 10 gets offsets -3,
  // -2 and +2; its direct neighbours 9 and 11 are not listed.
  ASSERT_EQ(nb->nb[10][0], 3);
  EXPECT_EQ(nb->nb[10][1], 7);
  EXPECT_EQ(nb->nb[10][2], 8);
  EXPECT_EQ(nb->nb[10][3], 12);
  // The sign gives the direction along the chain: negative for a neighbour before the residue,
  // positive for one after it.
  EXPECT_NEAR(nb->d_nb[10][1], -distance(ca[10], ca[7]), 0.01);
  EXPECT_NEAR(nb->d_nb[10][3], distance(ca[10], ca[12]), 0.01);
  EXPECT_EQ(nb->max_nb, 3);

  const Struct_nb *bubble = t.T->bubble;
  for (int i = 0; i < 20; i++) {
    int last = -1;
    for (int k = 1; k <= bubble->nb[i][0]; k++) {
      // The sphere table stores indices into atoms, not residue numbers. Here res_num counts from
      // 1 and i from 0, hence the shifts by one below.
      const Atom *a = t.T->atoms[bubble->nb[i][k]];
      EXPECT_GT(abs(a->res_num - (i + 1)), 2);
      EXPECT_GT(a->res_num, last);  // ordered by residue number
      last = a->res_num;
      const float d = distance(ca[(size_t)i], ca[(size_t)a->res_num - 1]);
      EXPECT_LT(d, 10);
      EXPECT_NEAR(bubble->d_nb[i][k], a->res_num - 1 > i ? d : -d, 0.01);
    }
  }
  // Guards against a loop that passes only because the lists are empty.
  EXPECT_GT(bubble->nb[10][0], 0);

  // Entry k is the distance between the residues k places before and after the centre: entry 2 of
  // residue 10 spans 8 and 12. Chain ends shorten the list, so residue 1 has one pair (0 and 2)
  // and residues 0 and 19 have none.
  const Struct_nb *tr = t.T->transversal;
  EXPECT_EQ(tr->nb[0][0], 0);
  EXPECT_EQ(tr->nb[1][0], 1);
  ASSERT_EQ(tr->nb[10][0], 3);
  EXPECT_NEAR(tr->d_nb[10][2], distance(ca[8], ca[12]), 0.01);
  EXPECT_EQ(tr->nb[19][0], 0);
}

TEST(Neighbourhoods, NoWindowWithoutNca) {
  const std::string file = write_pdb("nb0.pdb", kSeq, helix(20));
  Trace_owner t(read_ca_trace(file.c_str(), "ATOM"));
  hasch_ca_trace(t.T);
  EXPECT_EQ(t.T->nb->max_nb, 0);
  EXPECT_EQ(t.T->transversal->max_nb, 0);
}

TEST(NormalizePdbFile, CutsTheMatchingPart) {
  // Numbering starts at 101, so K (index 8) is residue 109 and Q (index 13) is 114; 115 is the
  // first residue past the cut.
  const std::string file = write_pdb("norm.pdb", kSeq, helix(20), false, 101);
  const std::string out = run_folder() + "norm.out";
  normalize_pdb_file(file.c_str(), "KLMNPQ", const_cast<char *>(out.c_str()));
  const std::string text = read_file(out);
  EXPECT_EQ(text.find(" GLY A 106"), std::string::npos);
  EXPECT_NE(text.find(" LYS A 109"), std::string::npos);
  EXPECT_NE(text.find(" GLN A 114"), std::string::npos);
  EXPECT_EQ(text.find(" ARG A 115"), std::string::npos);
  EXPECT_EQ(normalize_pdb_file(nullptr, "KLM", nullptr), nullptr);
}

TEST(NormalizePdbFileDeathTest, NotAPdbFile) {
  const std::string file = write_file("not.pdb", ">a\nACDE\n");
  EXPECT_EXIT(normalize_pdb_file(file.c_str(), "ACDE", nullptr), testing::ExitedWithCode(1), "is not a pdb file");
}

}  // namespace
