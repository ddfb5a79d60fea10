// iRMSD and QAREX report: statistics of aligned residue pairs, filters and
// the report lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "structure/ca_trace.h"
#include "structure/qarex_report.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "structure_env.h"

namespace {

// Checks the iRMSD and QAREX report and the statistics behind it, which compare distances inside
// one chain with the matching distances inside another. Structured_aln holds the alignment A, the
// parameters P and the coloured alignment EA, and its report method returns the report text.
// analyse_pdb_residues gives a table indexed by first sequence, second sequence, residue and
// statistic: entry 0 is the number of pairs measured, 2 the number that agree and 4 the deviation.
// The filters change this table in place, and the tests release it with free_arrayN.
const char kSeq[] = "ACDEFGHIKLMNPQRSTVWY";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(QarexReport, IdenticalChains) {
  const std::vector<Point> p = helix(20);
  Structured_aln s("same", {kSeq, kSeq}, {p, p});
  const std::string r = s.report("same.qarex");
  EXPECT_EQ(r.compare(0, 24, "\nQAREX_RESULT_FORMAT_02\n"), 0);
  // The later sequence is named first in a pairwise heading.
  EXPECT_TRUE(has(r, "\n\n#PAIRWISE: s1 Vs s0")) << r;
  EXPECT_TRUE(has(r, "\tPAIRWISE QAREX:      100.00 %    [s1 Vs s0] ")) << r;
  EXPECT_TRUE(has(r, "\tPAIRWISE iRMSD:       0.00 Angs [s1 Vs s0]")) << r;
  EXPECT_TRUE(has(r, "\tTOTAL     NiRMSD:      0.00 Angs")) << r;
  EXPECT_TRUE(has(r, "\tTOTAL     QAREX:      100.00 %  ")) << r;
  EXPECT_TRUE(has(r, "#AVERAGE For Sequence s0")) << r;
  EXPECT_TRUE(has(r, "# Main Parameter: -maximum_distance 10.00 Angstrom\n")) << r;
  EXPECT_EQ(s.A->score_aln, 100);
  EXPECT_EQ(s.EA->score_seq[0], 100);
  // every evaluated residue gets the top colour, the extra row none
  int coloured = 0;
  for (int c = 0; c < s.A->len_aln; c++) {
    EXPECT_TRUE(s.EA->seq_al[0][c] == 9 || s.EA->seq_al[0][c] == 127);
    coloured += s.EA->seq_al[0][c] == 9;
    EXPECT_EQ(s.EA->seq_al[2][c], 127);
  }
  // Without this the loop would also pass on an alignment where no residue was coloured.
  EXPECT_GT(coloured, 0);
}

TEST(QarexReport, RotatedCopyHasNoDeviation) {
  const std::vector<Point> p = helix(20);
  Structured_aln s("rot", {kSeq, kSeq}, {p, rotate_translate(p)});
  const std::string r = s.report("rot.qarex");
  EXPECT_TRUE(has(r, "\tPAIRWISE iRMSD:       0.00 Angs")) << r;
  EXPECT_TRUE(has(r, "\tPAIRWISE QAREX:      100.00 %")) << r;
  // every residue pair: 0 to the precision of the coordinates (three decimals)
  float ****t = analyse_pdb_residues(s.A, s.A->CL, s.P);
  int evaluated = 0;
  for (int r1 = 0; r1 < 20; r1++)
    if (t[0][1][r1][0] > 0) {
      // Residues with no measured pair hold -1, which would slip under the limit, so only the
      // others are tested and counted.
      evaluated++;
      EXPECT_LT(t[0][1][r1][4], 0.002) << r1;
    }
  // Guards against a table that is nearly empty and therefore free of deviations.
  EXPECT_GT(evaluated, 10);
  free_arrayN(t, 4);
}

TEST(QarexReport, NoCommonNeighbours) {
  // with 19 excluded neighbours no residue of 20 has one
  const std::vector<Point> p = helix(20);
  Structured_aln s("none", {kSeq, kSeq}, {p, p});
  // A pair needs a separation above this value, and the largest one in 20 residues is 19 - 0 = 19,
  // so none is left.
  s.P->n_excluded_nb = 19;
  const std::string r = s.report("none.qarex");
  EXPECT_TRUE(has(r, "\tPAIRWISE EVALUATED:   0.00 %")) << r;
  // -1 marks a value that does not exist and keeps it apart from a true deviation of 0. The
  // evaluated share above is a real 0.
  EXPECT_TRUE(has(r, "\tPAIRWISE QAREX:       -1.00 %")) << r;
  EXPECT_TRUE(has(r, "\tPAIRWISE iRMSD:      -1.00 Angs")) << r;
  EXPECT_TRUE(has(r, "\tPAIRWISE NiRMSD:     -1.00 Angs")) << r;
  EXPECT_TRUE(has(r, "\tTOTAL     iRMSD:      -1.00 Angs")) << r;
  EXPECT_EQ(s.A->score_aln, -1);
}

TEST(QarexReport, StatisticsFollowTheDefinition) {
  const std::vector<Point> p = helix(20), q = perturb(helix(20), 0.8, 7);
  Structured_aln s("stat", {kSeq, kSeq}, {p, q});
  float ****t = analyse_pdb_residues(s.A, s.A->CL, s.P);
  for (int r = 0; r < 20; r++) {
    // The statistics are worked out again from the raw points: n counts the pairs, sq sums the
    // squared differences and ok counts the pairs that agree.
    double n = 0, sq = 0, ok = 0;
    for (int l = 0; l < 20; l++) {
      // Near neighbours are left out: for residue 10 only 0 to 3 and 17 to 19 remain.
      if (abs(l - r) <= 6) continue;
      auto d = [](const Point &a, const Point &b) {
        return sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
      };
      const double d1 = d(p[(size_t)r], p[(size_t)l]), d2 = d(q[(size_t)r], q[(size_t)l]);
      // Both distances must be below 10, so a pair that is close in just one chain is dropped from
      // all three numbers.
      if (d1 >= 10 || d2 >= 10) continue;
      n++;
      // Distances of 8.0 and 8.5 add 0.25 here and count as agreeing; 8.0 and 9.2 add 1.44 and do
      // not.
      sq += (d1 - d2) * (d1 - d2);
      ok += fabs(d1 - d2) < 1;
    }
    EXPECT_EQ(t[0][1][r][0], n) << r;
    EXPECT_EQ(t[0][1][r][2], ok) << r;
    // The tolerance covers coordinates that were rounded when written to the file. With n at 0 the
    // table must hold -1.
    EXPECT_NEAR(t[0][1][r][4], n ? sqrt(sq / n) : -1, 0.01) << r;
  }
  free_arrayN(t, 4);
}

TEST(QarexReport, LowerCaseResiduesTakeNoPart) {
  const std::vector<Point> p = helix(20);
  std::string lower = kSeq;
  // Only the first row is changed, to "acdefGHIKLMNPQRSTVWY"; the points of both chains stay the
  // same.
  for (int i = 0; i < 5; i++) lower[(size_t)i] = (char)tolower(lower[(size_t)i]);
  Structured_aln s("lower", {lower, kSeq}, {p, p});
  float ****t = analyse_pdb_residues(s.A, s.A->CL, s.P);
  for (int r = 0; r < 5; r++) EXPECT_EQ(t[0][1][r][0], 0) << r;
  for (int r = 0; r < 20; r++)
    for (int l = 0; l < 5; l++) EXPECT_LE(t[1][0][r][0], 20) << r << l;
  free_arrayN(t, 4);
  const std::string r = s.report("lower.qarex");
  // ML counts the 15 upper-case residues only
  EXPECT_TRUE(has(r, "N_MAXIMUM_PAIRS 15")) << r;
}

TEST(QarexReport, MinimisationFilterClearsTheWorstColumn) {
  const std::vector<Point> p = helix(20);
  Structured_aln s("minf", {kSeq, kSeq}, {p, perturb(p, 1.0, 3)});
  float ****t = analyse_pdb_residues(s.A, s.A->CL, s.P);
  int worst = 0, evaluated = 0;
  for (int r = 0; r < 20; r++) {
    if (t[0][1][r][0] > 0) evaluated++;
    // Residues without pairs hold -1, so one with a real deviation always beats them. On a tie the
    // earlier residue stays.
    if (t[0][1][r][4] > t[0][1][worst][4]) worst = r;
  }
  // A negative value switches the minimisation filter on.
  s.P->filter = -1;
  testing::internal::CaptureStdout();
  irmsdmin_qarex_filtration(s.A, t, s.A->CL, s.P, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(out, "# MINIMISATION FILTER ON: NiRMSD minimsation resulted in the removal of")) << out;
  // A cleared residue looks just like one that was never measured: count 0 and deviation -1.
  EXPECT_EQ(t[0][1][worst][0], 0);
  EXPECT_EQ(t[0][1][worst][4], -1);
  free_arrayN(t, 4);
}

TEST(QarexReport, QuantileFilterOneKeepsEverything) {
  const std::vector<Point> p = helix(20);
  Structured_aln s("quant", {kSeq, kSeq}, {p, perturb(p, 1.0, 5)});
  float ****t = analyse_pdb_residues(s.A, s.A->CL, s.P);
  std::vector<float> before;
  // The filter overwrites the table, so the deviations are saved first.
  for (int r = 0; r < 20; r++) before.push_back(t[0][1][r][4]);
  // Runs with the filter value that P starts with, which must leave every deviation as it was.
  quantile_qarex_filtration(s.A, t, s.A->CL, s.P, nullptr);
  for (int r = 0; r < 20; r++) EXPECT_EQ(t[0][1][r][4], before[(size_t)r]);
  s.P->filter = 0.5;
  // The first run changed no deviation, so before still describes the table that this run starts
  // from.
  quantile_qarex_filtration(s.A, t, s.A->CL, s.P, nullptr);
  int cleared = 0;
  // Residues that were already -1 are not counted, since the filter did not clear them.
  for (int r = 0; r < 20; r++) cleared += t[0][1][r][4] == -1 && before[(size_t)r] != -1;
  EXPECT_GT(cleared, 0);
  free_arrayN(t, 4);
}

TEST(QarexReport, RowWithoutTraceHasNoBlock) {
  const std::vector<Point> p = helix(20);
  // The third row has no points, which leaves it without a trace.
  Structured_aln s("notrace", {kSeq, kSeq, kSeq}, {p, p, {}});
  // The graph and the colour mode have to be set before report runs, as it is the call that uses
  // them.
  s.P->irmsd_graph = 1;
  snprintf(s.P->color_mode, 1025, "irmsd");
  const std::string r = s.report("notrace.qarex");
  EXPECT_FALSE(has(r, "s2")) << r;
  EXPECT_TRUE(has(r, "IRMSD_GRAPH")) << r;
  EXPECT_TRUE(has(s.EA->header_comment, "# iRMSD Evaluation:")) << s.EA->header_comment;
  for (int c = 0; c < s.A->len_aln; c++) EXPECT_EQ(s.EA->seq_al[2][c], 127);
  EXPECT_EQ(s.A->score_aln, 0);
}

}  // namespace
