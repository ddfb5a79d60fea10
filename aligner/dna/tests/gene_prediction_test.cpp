// Gene decoding and the accuracy of predictions.
#include "dna/gene_prediction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alphabet/dna_codons.h"
#include "dna/tests/dna_test_util.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

using zvt::make_seq;

std::string predicted(const std::string &dna) {
  char *g = testdna2gene(dna.c_str());
  std::string r = g;
  vfree(g);
  return r;
}

std::vector<float> counts(const std::string &ref, const std::string &pred) {
  float *c = genepred2accuracy_counts(ref.c_str(), pred.c_str(), nullptr);
  std::vector<float> v(c, c + 4);
  vfree(c);
  return v;
}

TEST(Dna2gene, FindsTheExonsOfARealGene) {
  // Scores as a library gives them: high on the coding nucleotides.
  std::string gene = zvdna::hbb_gene();
  ASSERT_EQ(gene.size(), 1724u);
  std::vector<int> w;
  for (char c : gene) w.push_back(isupper((unsigned char)c) ? 10 : 0);
  char *g = dna2gene(zvdna::upper(gene).c_str(), w.data());
  EXPECT_EQ(g, gene);  // both introns, the start and the stop codon
  char *p = translate_dna_seq(zvdna::coding(g).c_str(), 1, '*', nullptr);
  EXPECT_EQ(std::string(p).substr(0, 8), "mvhltpee");
  EXPECT_EQ(std::string(p).find('*'), strlen(p) - 1);
  vfree(p);
  vfree(g);
  // With +1 and -1 the mean is negative and entering an intron pays: the
  // decoding is another, but keeps the letters.
  std::string t = predicted(gene);
  EXPECT_EQ(zvdna::upper(t), zvdna::upper(gene));
  EXPECT_EQ(t.find('F'), std::string::npos);
}

TEST(Dna2gene, UnspliceableAndShortInputs) {
  EXPECT_EQ(predicted("CCCGGGTTTCCCGGG"), "cccgggtttcccggg");  // no ATG: all non-coding
  EXPECT_EQ(predicted(""), "");
  EXPECT_EQ(predicted("A"), "a");  // no path ends in the non-coding end
  // a start codon, two codons and a stop codon, scored as coding
  EXPECT_EQ(predicted("ccccATGAAACCCTAAcccc"), "ccccATGAAACCCTAAcccc");
  // an in-frame stop is never read through: the frame ends at the first stop
  EXPECT_EQ(predicted("ccATGAAATGACCCGGGTTTccc"), "ccATGAAATGAcccgggtttccc");
}

TEST(Dna2gene, SetOfSequencesWithTheirScores) {
  Sequence *S = make_seq({{"a", "ccccatgaaaccctaacccc"}, {"b", "ccc"}});
  std::vector<int> a = {-1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1}, b = {1, 1, 1};
  int *scores[] = {a.data(), b.data()};
  Sequence *G = dnaseq2geneseq(S, scores);
  ASSERT_NE(G, S);
  EXPECT_STREQ(G->seq[0], "ccccATGAAACCCTAAcccc");
  EXPECT_STREQ(G->seq[1], "ccc");
  EXPECT_EQ(G->len[0], 20);
  EXPECT_STREQ(S->seq[0], "ccccatgaaaccctaacccc");
  free_sequence(G, -1);
  free_sequence(S, -1);
}

TEST(GenePredAccuracy, CountsPerPosition) {
  EXPECT_EQ(counts("ACgtF", "AcGt"), std::vector<float>({1, 1, 1, 1}));
  EXPECT_EQ(counts("aaTTGGcc", "aaTTGGcc"), std::vector<float>({4, 4, 0, 0}));
  float *c = genepred2accuracy_counts("AA", "Aa", nullptr);
  EXPECT_EQ(genepred2accuracy_counts("c", "C", c), c);  // added to
  EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>({1, 0, 1, 1}));
  vfree(c);
}

TEST(GenePredAccuracyDeathTest, DifferentLengthsEndTheRun) {
  EXPECT_EXIT(genepred2accuracy_counts("ACGT", "ACG", nullptr), testing::ExitedWithCode(1),
              "ERROR: Gene and target have different length \\[FATAL\\]");
}

TEST(GenePredAccuracy, SetsPairedByName) {
  Sequence *R = make_seq({{"g1", "aaCC"}, {"g2", "aaaa"}, {"g3", "TTtt"}});
  Sequence *P = make_seq({{"g3", "TtTt"}, {"g1", "aCCa"}, {"g2", "AAAA"}, {"g1", "aacc"}});
  float *c = genepred_seq2accuracy_counts(R, P, nullptr);
  // g1 twice (1 1 1 1, then 0 2 0 2), g2 skipped (no coding residue), g3 (1 1 1 1)
  EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>({2, 4, 2, 4}));
  vfree(c);
  testing::internal::CaptureStderr();
  genepred_seq2accuracy_counts4all(R, P);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\ngene: g1 Sp: 0.500 Sn: 0.500 Sen2: 0.500 AC: 0.000\n"
            "gene: g2 gene: g3 Sp: 0.500 Sn: 0.500 Sen2: 0.500 AC: 0.000\n");
  free_sequence(R, -1);
  free_sequence(P, -1);
}

TEST(ResidueWeights, ThresholdsAndTheirScan) {
  Sequence *S = make_seq({{"a", "AAccGG"}});
  std::vector<int> w = {5, 6, 1, 2, 7, 8};
  int *scores[] = {w.data()};
  float *c = res_weights2accuracy_counts(S, scores, 4, nullptr);
  EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>({4, 2, 0, 0}));
  vfree(c);
  testing::internal::CaptureStderr();
  EXPECT_EQ(scan_res_weights4ac(S, scores, 0, 10, 1), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nBest_T: 2 Sp: 1.000 Sn: 1.000 Sen2: 1.000 AC: 1.000\n"
            " Avg_T: 8 Sp: 1.000 Sn: 0.000 Sen2: -1.000 AC: -1.000\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(scan_res_weights4ac(S, scores, 0, 10, 0), 0);  // no step: the lowest only
  Sequence *E = make_seq({{"e", ""}});
  EXPECT_EQ(scan_res_weights4ac(E, scores, 3, 1, 1), 3);  // no residue: mean 0
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find(" Avg_T: 0 "), std::string::npos);
  free_sequence(E, -1);
  free_sequence(S, -1);
}

}  // namespace
