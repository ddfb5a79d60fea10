// The banded dp_mode engines: on related pairs their band holds the best
// path and they equal full Gotoh; the growing band stops as soon as the
// score settles; the cDNA engines align across a frame shift and refuse
// groups of two sequences.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "pairwise/banded_modes.h"
#include "pairwise/cdna_pair.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

using namespace zvp;

namespace {

typedef int (*Engine)(Alignment *, int *, int **, Constraint_list *);

struct Out {
  int score;
  std::string row1, row2;
};

// Protein list: BLOSUM 62 letters, word length 2, the default group list.
Constraint_list *protein_list() {
  Constraint_list *CL = test_list(-10, -1, 0, letter_cost);
  CL->ktup = 2;
  CL->diagonal_threshold = 6.0f;
  snprintf(CL->sim_matrix, sizeof CL->sim_matrix, "torvanel");
  return CL;
}

Out run(Engine engine, const std::string &a, const std::string &b, Constraint_list *CL) {
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  const int score = engine(A, c.ns, c.ls, CL);
  Out o{score, A->seq_al[0], A->seq_al[1]};
  EXPECT_EQ(A->len_aln, (int)o.row1.size());
  EXPECT_EQ(o.row1.size(), o.row2.size());
  EXPECT_EQ(path_of(o.row1.c_str(), a).size(), o.row1.size()) << "residues of row 1 changed";
  EXPECT_EQ(path_of(o.row2.c_str(), b).size(), o.row2.size()) << "residues of row 2 changed";
  free_aln(A);
  return o;
}

// A copy of a with about one residue in eight replaced and a few short
// insertions and deletions.
std::string relative(std::mt19937 &rng, const std::string &a) {
  std::string b;
  for (size_t i = 0; i < a.size(); i++) {
    const unsigned r = rng() % 100;
    if (r < 3) continue;
    if (r < 6) b += random_protein(rng, 1 + (int)(rng() % 3));
    b += r < 18 ? random_protein(rng, 1)[0] : a[i];
  }
  return b.empty() ? a : b;
}

}  // namespace

// Every engine returns the score of the rows it wrote, never above full
// Gotoh; the growing band and the 20 best diagonals reach it on every pair,
// the threshold band on most.
TEST(BandedModes, RelatedPairsReachFullGotoh) {
  std::mt19937 rng(4711);
  const std::vector<int> blosum = blosum_letters();
  letter_matrix = blosum.data();
  const struct {
    const char *name;
    Engine engine;
    int floor;
  } engines[] = {{"fasta", fasta_gotoh_pair_wise, 20},
                 {"cfasta", cfasta_gotoh_pair_wise, 30},
                 {"very_fast", very_fast_gotoh_pair_wise, 30}};
  int reached[3] = {};
  for (int k = 0; k < 30; k++) {
    const std::string a = random_protein(rng, 20 + (int)(rng() % 200)), b = relative(rng, a);
    const int l1 = (int)a.size(), l2 = (int)b.size();
    const Model m = make_model(
        l1, l2, [](int) { return -100; }, [](int) { return -10; }, [](int) { return -100; },
        [](int) { return -10; }, [&](int i, int j) { return 10 * blosum[(size_t)((a[i - 1] - 'A') * 26 + b[j - 1] - 'A')]; });
    Constraint_list *CL = protein_list();
    const Out full = run(gotoh_pair_wise, a, b, CL);
    for (int e = 0; e < 3; e++) {
      SCOPED_TRACE(std::string(engines[e].name) + " " + a + " " + b);
      const Out o = run(engines[e].engine, a, b, CL);
      EXPECT_EQ(score_path(m, path_of(o.row1.c_str(), a), path_of(o.row2.c_str(), b)), o.score);
      EXPECT_LE(o.score, full.score);
      reached[e] += o.score == full.score;
    }
    vfree(CL);
  }
  for (int e = 0; e < 3; e++) EXPECT_GE(reached[e], engines[e].floor) << engines[e].name;
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

TEST(BandedModes, GroupsOfSeveralRowsKeepTheirColumns) {
  const std::vector<int> blosum = blosum_letters();
  letter_matrix = blosum.data();
  Constraint_list *CL = protein_list();
  Alignment *A = make_aln({"MKV-LAAGICW", "MKVQLA-GICW", "MKVLGICW"});
  Call c(2, 1);
  fasta_gotoh_pair_wise(A, c.ns, c.ls, CL);
  EXPECT_EQ(A->nseq, 3);
  const std::string r0 = A->seq_al[0], r1 = A->seq_al[1], r2 = A->seq_al[2];
  ASSERT_EQ(r0.size(), r2.size());
  ASSERT_EQ(r1.size(), r2.size());
  std::string k0, k1;
  for (size_t i = 0; i < r0.size(); i++)
    if (r0[i] != '-' || r1[i] != '-') k0 += r0[i], k1 += r1[i];
  EXPECT_EQ(k0, "MKV-LAAGICW");
  EXPECT_EQ(k1, "MKVQLA-GICW");
  EXPECT_EQ(path_of(r2.c_str(), "MKVLGICW").size(), r2.size());
  free_aln(A);
  vfree(CL);
}

TEST(BandedModes, VeryFastLeavesTheDiagonalModeAtZero) {
  const std::vector<int> blosum = blosum_letters();
  letter_matrix = blosum.data();
  Constraint_list *CL = protein_list();
  CL->diag_mode = 1;
  const Out o = run(very_fast_gotoh_pair_wise, "MKVLAAGICWHDERTY", "MKVLAGICWHDERTY", CL);
  EXPECT_EQ(CL->diag_mode, 0);
  EXPECT_EQ(o.score, run(gotoh_pair_wise, "MKVLAAGICWHDERTY", "MKVLAGICWHDERTY", CL).score);
  vfree(CL);
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

// Below 21 residues in all, the first band already holds every diagonal:
// one pass, the alignment of full Gotoh.
TEST(BandedModes, GrowingBandOnShortPairsAlignsOnce) {
  const std::vector<int> blosum = blosum_letters();
  letter_matrix = blosum.data();
  Constraint_list *CL = protein_list();
  const std::string a = "MKVLAAGICW", b = "MKVAGICWH";
  const Out o = run(cfasta_gotoh_pair_wise, a, b, CL), full = run(gotoh_pair_wise, a, b, CL);
  EXPECT_EQ(o.score, full.score);
  EXPECT_EQ(o.row1, full.row1);
  EXPECT_EQ(o.row2, full.row2);
  vfree(CL);
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// The cDNA list of the banded engines: k-tuples of 2 and the named similarity matrix.
struct Banded_cdna_list : Cdna_list {
  Banded_cdna_list() {
    CL->ktup = 2;
    snprintf(CL->sim_matrix, sizeof CL->sim_matrix, "torvanel");
  }
};

}  // namespace

// One nucleotide deleted from the second sequence: both engines keep the
// codons before the deletion in frame and those after it in the shifted
// frame.
TEST(CdnaModes, AFrameShiftedCodingPairAlignsAcrossTheShift) {
  std::mt19937 rng(9);
  const std::string a = coding_dna(rng, 50);
  std::string b = a;
  b.erase(76, 1);
  for (Engine engine : {fasta_cdna_pair_wise, cfasta_cdna_pair_wise}) {
    Banded_cdna_list s;
    const Out o = run(engine, a, b, s.CL);
    EXPECT_NE(o.score, 0);
    int before = 0, after = 0, p1 = 0, p2 = 0;
    for (size_t k = 0; k < o.row1.size(); k++) {
      p1 += o.row1[k] != '-';
      p2 += o.row2[k] != '-';
      if (o.row1[k] == '-' || o.row2[k] == '-') continue;
      before += p1 < 70 && p1 == p2;
      after += p1 > 85 && p1 == p2 + 1;
    }
    EXPECT_GE(before, 65);
    EXPECT_GE(after, 60);
  }
}

// Two coding genes whose untranslated starts differ by two nucleotides,
// aligned with the cDNA method's costs: the start codons and the eleven
// codons after them share their columns. A path that begins in another frame
// pair pays its step from START, and a list without a substitution matrix
// (the run's own list) scores the translations with BLOSUM 62.
TEST(CdnaModes, StartCodonsOfGenesWithOtherUntranslatedEndsShareAColumn) {
  const std::string a = "ccgtATGGCTAAAGAAGCTGGTCTGCTGAAAGGTCTGCGTTAAcgtacg",
                    b = "cgATGGCGAAGGAGGCGGGCCTGCTCAAGGGCCTCCGCTAAggcatcga";
  for (const char *matrix : {"blosum62mt", ""})
    for (int tg_mode : {0, 1, 2})
      for (Engine engine : {fasta_cdna_pair_wise, cfasta_cdna_pair_wise}) {
        Constraint_list *CL = test_list(0, 0, tg_mode, nullptr);
        set_cdna_costs(CL);
        CL->ktup = 2;
        CL->matrix = matrix[0] ? read_matrice(matrix) : nullptr;
        const Out o = run(engine, a, b, CL);
        SCOPED_TRACE(std::string(matrix) + " tg_mode " + std::to_string(tg_mode) + "\n" + o.row1 + "\n" + o.row2);
        const size_t start = o.row1.find("ATG");
        EXPECT_EQ(o.row2.find("ATG"), start);
        int shared = 0;
        for (size_t c = start; c < start + 36 && c < o.row1.size(); c++)
          shared += isupper(o.row1[c]) && isupper(o.row2[c]);
        EXPECT_EQ(shared, 36);
        free_int(CL->matrix, -1);
        vfree(CL);
        free_cdna_model();
      }
}

TEST(CdnaModesDeathTest, GroupsOfTwoSequencesAreRefused) {
  for (Engine engine : {fasta_cdna_pair_wise, cfasta_cdna_pair_wise})
    EXPECT_DEATH(
        {
          Banded_cdna_list s;
          Alignment *A = make_aln({"ATGAAACCCTGG", "ATGAAACCCTGG", "ATGAAGCCCTGG"});
          Call c(2, 1);
          engine(A, c.ns, c.ls, s.CL);
        },
        "ERROR 2 SEQUENCES ONLY \\[FATAL:");
}
