// Translation, back-translation and threading of alignments, open frames,
// codon-position coding, the frame database and the nucleotide-code export.
#include "dna/dna_translation.h"

#include <gtest/gtest.h>

#include <string>

#include "alphabet/dna_codons.h"
#include "dna/tests/dna_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/tests/private_dir.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

using zvt::make_aln;
using zvt::make_seq;
using zvt::rows_of;
using Strings = std::vector<std::string>;

// The reverse strand holds the longest open frame in both.
const char kReverseLonger1[] = "tttggttgatttaggttagggcgctttggc";  // forward 2 5 3, reverse 4 10 5
// The numbers are codons before the first stop at offsets 0, 1 and 2. Forward offset 0 here reads
// aat agc gac tta atg and stops at tga, which gives 5; offset 2 starts with tag, which gives 0.
const char kReverseLonger2[] = "aatagcgacttaatgtgaggcgtgcttcac";  // forward 5 3 0, reverse 6 0 10

// Covers the choice of strand and the ties. In the string of 18 letters a, all six frames count 6
// because cut codons are included, so the last one, 5, is returned; the empty string ties at 0
// with the same result.
TEST(LongestFrame, ForwardAndBothStrands) {
  EXPECT_EQ(get_longest_frame(kReverseLonger1, 3), 1);
  EXPECT_EQ(get_longest_frame(kReverseLonger1, 4), 4);
  EXPECT_EQ(get_longest_frame(kReverseLonger2, 3), 0);
  EXPECT_EQ(get_longest_frame(kReverseLonger2, 4), 5);
  EXPECT_EQ(get_longest_frame("taaaaaaaaaaa", 3), 2);  // frames 1 and 2 tie: the later wins
  EXPECT_EQ(get_longest_frame("aaaaaaaaaaaaaaaaaa", 4), 5);
  EXPECT_EQ(get_longest_frame(kReverseLonger1, 1), 0);
  EXPECT_EQ(get_longest_frame("", 4), 5);
}

// Alignment rows column by column, and rows that are records padded to one
// width each from its own residues: the padding is no codon, a record's own
// cut codon is.
TEST(TranslateAln, FixedFrames) {
  const auto aln = translate_dna_aln, records = translate_dna_records;
  // Both functions share one signature, so a single table can set aligned rows against records.
  // The row AAAAAAAAAAAA- shows the difference: as an aligned row its last column is read as a cut
  // codon and gives o, as a record the gap is dropped and the row is padded with '-'.
  const struct {
    Alignment *(*translate)(Alignment *, int);
    int mode;
    // Letter case follows the codon's first character: ANA gives O, while a-c gives o. An n in
    // third place can still translate, as gcn does to a and ctn to l.
    Strings rows, protein;
  } cases[] = {
      {aln, 0, {"ATGAAATAG", "atgcccTAA"}, {"MKX", "mpX"}},
      {aln, 1, {"ATGAAATAG", "atgcccTAA"}, {"XNO", "cpO"}},  // the first column goes; the cut codon is untranslatable
      {aln, 2, {"ATGAAATAG", "atgcccTAA"}, {"EIO", "alO"}},
      {aln, 0, {"ATG---AAA", "ATGCCCAAA"}, {"M-K", "MPK"}},
      {aln, 0, {"ANAa-cgcn", "tgaTGGctn"}, {"Ooa", "xWl"}},
      {aln, -1, {"atg"}, {"m"}},
      {aln, 0, {"AAAAAAAAAAAA-", "AAAAAAAAAAAAA"}, {"KKKKo", "KKKKO"}},
      {records, 0, {"AAAAAAAAAAAA-", "AAAAAAAAAAAAA"}, {"KKKK-", "KKKKO"}},
      {records, 0, {"AAAAAAAAAAAA--", "AAAAAAAAAAAAAA"}, {"KKKK-", "KKKKO"}},
      {records, 0, {"atgTAA---", "ATGAAATAG"}, {"mX-", "MKX"}},
      {records, 0, {"at-------", "ATGAAATAG"}, {"o--", "MKX"}},
      {records, 1, {"AAAAAAAAAAAA-", "AAAAAAAAAAAAA"}, {"KKKO", "KKKK"}},
      {records, 2, {"AAAAAAAAAAAA-", "AAAAAAAAAAAAA"}, {"KKKO", "KKKO"}},
      {records, -1, {"atg-", "atgc"}, {"m-", "mo"}},
  };
  for (const auto &c : cases) {
    zvt::Rows rows;
    for (size_t i = 0; i < c.rows.size(); i++) rows.push_back({"s" + std::to_string(i), c.rows[i]});
    Alignment *A = make_aln(rows);
    // The same pointer must come back, since the translation happens in place.
    EXPECT_EQ(c.translate(A, c.mode), A);
    EXPECT_EQ(rows_of(A), c.protein) << "mode " << c.mode << " " << c.rows[0];
    EXPECT_EQ(A->len_aln, (int)c.protein[0].size());
    free_aln(A);
  }
}

TEST(TranslateAln, EachRowInItsLongestFrame) {
  Alignment *A = make_aln({{"a", kReverseLonger1}, {"b", kReverseLonger2}});
  translate_dna_aln(A, 3);
  // Translation runs on past stops, shown as x; the open frame length only picks the offset.
  // Offset 1 leaves 29 letters in the first row, nine codons and a cut one, so both rows are 10
  // wide.
  EXPECT_EQ(rows_of(A), Strings({"lvdlgxgalo", "nsdlmxgvlh"}));
  EXPECT_STREQ(A->seq_comment[0], " frame: 1");
  EXPECT_STREQ(A->seq_comment[1], " frame: 0");
  free_aln(A);

  A = make_aln({{"a", kReverseLonger1}, {"b", kReverseLonger2}});
  // A comment set beforehand shows that the frame text replaces the old one instead of being
  // appended.
  set_text_row(A->seq_comment, 0, "replaced");
  translate_dna_aln(A, 4);
  EXPECT_EQ(rows_of(A), Strings({"pkrpnlnqpo", "earltlsryo"}));
  EXPECT_STREQ(A->seq_comment[0], " frame: 1 Reverse Complement");
  EXPECT_STREQ(A->seq_comment[1], " frame: 2 Reverse Complement");
  EXPECT_EQ(A->len_aln, 10);
  free_aln(A);
}

// Each record in its own longest frame, as a row of an alignment is.
TEST(TranslateRecords, EachRecordInItsLongestFrame) {
  // Without its gaps the second record has 32 letters, ten codons and a cut one, so it is 11 wide
  // and the first record gets one '-' as padding.
  Alignment *A = make_aln({{"a", std::string(kReverseLonger1) + "---"}, {"b", kReverseLonger2 + std::string("tt-")}});
  translate_dna_records(A, 3);
  EXPECT_EQ(rows_of(A), Strings({"lvdlgxgalo-", "nsdlmxgvlho"}));
  EXPECT_STREQ(A->seq_comment[0], " frame: 1");
  free_aln(A);
}

TEST(TranslateSeqS, UngapsThenTranslates) {
  Sequence *S = make_seq({{"a", "ATG-AAA-TAG"}, {"b", "ccc"}});
  translate_dna_seqS(S, 1, '*');
  // The result is lower case although the input is upper case, which is why other tests pass
  // translations through upper before comparing.
  EXPECT_STREQ(S->seq[0], "mk*");
  EXPECT_STREQ(S->seq[1], "p");
  EXPECT_EQ(S->len[0], 3);
  free_sequence(S, -1);
}

TEST(BackTranslateAln, CodonsThatTranslateBack) {
  // The third row holds nothing but gaps, one of them a '.', yet all four columns stay because
  // other rows have residues there. Its gaps all come out as '-'.
  Alignment *A = make_aln({{"a", "MK-W"}, {"b", "M-QW"}, {"c", "--.-"}});
  back_translate_dna_aln(A);
  EXPECT_EQ(A->len_aln, 12);
  EXPECT_EQ(A->seq_al[2], std::string(12, '-'));
  // Column 2 of the protein row starts at offset 6 of the DNA row.
  EXPECT_EQ(std::string(A->seq_al[0]).substr(6, 3), "---");
  translate_dna_aln(A, 0);
  EXPECT_EQ(zvdna::upper(A->seq_al[0]), "MK-W");
  EXPECT_EQ(zvdna::upper(A->seq_al[1]), "M-QW");
  free_aln(A);
}

// Tripling 5000 columns makes the rows outgrow the width they were created with; the second row is
// checked to its full length and translated back.
TEST(BackTranslateAln, WideAlignmentsGrow) {
  std::string wide;
  for (int i = 0; i < 5000; i++) wide += "ACDEFGHIKLMNPQRSTVWY"[i % 20];
  Alignment *A = make_aln({{"a", wide}, {"b", wide}});
  back_translate_dna_aln(A);
  EXPECT_EQ(A->len_aln, 15000);
  EXPECT_EQ(strlen(A->seq_al[1]), 15000u);
  char *p = translate_dna_seq(A->seq_al[1], 1, '*', nullptr);
  EXPECT_EQ(zvdna::upper(p), wide);
  vfree(p);
  free_aln(A);
}

class ThreadDna : public testing::Test {
 protected:
  void SetUp() override {
    cds = zvdna::coding(zvdna::hbb_gene());
    // 444 nucleotides are 148 codons: 147 residues and the stop, which is taken off the protein so
    // that 441 nucleotides match it.
    ASSERT_EQ(cds.size(), 444u);
    char *p = translate_dna_seq(cds.c_str(), 1, '*', nullptr);
    protein = zvdna::upper(p);
    vfree(p);
    ASSERT_EQ(protein.back(), '*');
    protein.pop_back();
  }
  std::string cds, protein;
};

TEST_F(ThreadDna, CodonsFollowTheProteinRows) {
  std::string gapped = protein.substr(0, 10) + "--" + protein.substr(10);
  gapped[0] = 'm';  // a lower-case residue gets lower-case codons
  // This row has no namesake in S and takes the path that spaces out its characters.
  std::string other = std::string("MV") + std::string(gapped.size() - 2, '-');
  Alignment *A = make_aln({{"HBB", gapped}, {"other", other}});
  std::string dna = cds.substr(0, 30) + "--" + cds.substr(30, 411);  // no stop codon; gaps are dropped
  // The first HBB entry would fail the length check, so the test passes only if the last namesake
  // is used.
  Sequence *S = make_seq({{"HBB", "AAA"}, {"unused", "ccc"}, {"HBB", dna}});
  Alignment *T = thread_dnaseq_on_prot_aln(S, A);
  ASSERT_NE(T, A);
  EXPECT_EQ(T->len_aln, 3 * A->len_aln);
  std::string row = T->seq_al[0];
  EXPECT_EQ(row.substr(0, 6), "atgGTG");
  // The two gaps after ten residues become six characters at offset 30.
  EXPECT_EQ(row.substr(30, 6), "------");
  std::string ungapped;
  for (char c : row)
    if (c != '-') ungapped += c;
  EXPECT_EQ(zvdna::upper(ungapped), cds.substr(0, 441));
  EXPECT_EQ(std::string(T->seq_al[1]).substr(0, 9), "M--V-----");
  EXPECT_STREQ(S->seq[2], cds.substr(0, 441).c_str());  // ungapped in place
  EXPECT_EQ(S->len[2], 441);
  EXPECT_EQ(rows_of(A)[0], gapped);  // the protein alignment is left alone
  free_aln(T);
  free_aln(A);
  free_sequence(S, -1);
}

TEST_F(ThreadDna, StopCodonMakesTheDnaTooLongDeathTest) {
  Alignment *A = make_aln({{"HBB", protein}});
  Sequence *S = make_seq({{"HBB", cds}});
  // 147 residues need 441 nucleotides, but the stop codon makes it 444. The exit happens in a
  // child process, so the records are still freed here.
  EXPECT_EXIT(thread_dnaseq_on_prot_aln(S, A), testing::ExitedWithCode(1),
              "thread_dna_seq_on_prot_aln: HBB DNA/protein sequences differ \\[FATAL\\]");
  free_aln(A);
  free_sequence(S, -1);
}

TEST(CodeDnaAln, CodonPositions) {
  // In the first row the gap takes position 0 of the second codon, so cc becomes 12. In the
  // second, '~' and the upper-case letters do not advance the count, so g is 0, the '.' takes 1
  // and x is 2.
  Alignment *A = make_aln({{"a", "atg-cc"}, {"b", "AT~g.x"}});
  code_dna_aln(A);
  EXPECT_EQ(rows_of(A), Strings({"012-12", "44~0.2"}));
  free_aln(A);
}

TEST(TblastxDb, FramesOfSixLettersOrMore) {
  std::string file = private_test_path("zv_tblastx_db.fa");
  // Only frame 1 of s16 reaches six letters, the sixth from its cut codon; frames 2 and 3 give
  // five. All frames of s15 have at most five, so it never appears.
  Sequence *S = make_seq({{"s16", "atgaaacccgggtttt"}, {"s15", "atgaaacccgggttt"}});
  const struct {
    int mode;
    const char *records;
  } cases[] = {
      {1, ">s16__d__1__18__16\nMKPGFX\n"},
      {2, ">s16__r__1__18__16\nKTRVSX\n"},
      {3, ">s16__r__1__18__16\nKTRVSX\n>s16__d__1__18__16\nMKPGFX\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(seq2tblastx_db(file.c_str(), S, c.mode), 0);
    EXPECT_EQ(zvt::slurp(file), c.records) << "mode " << c.mode;
  }
  // Translation must leave the source sequence as it was.
  EXPECT_STREQ(S->seq[0], "atgaaacccgggtttt");
  remove(file.c_str());
  free_sequence(S, -1);
}

TEST(TalvernAlnDeathTest, DigitsOfTheFirstTwoCodonPositions) {
  std::string file = private_test_path("zv_talvern.txt");
  // M gives 14, K gives 11 and W gives 42. The last protein column has a gap in the first row, so
  // the codon of A disappears from the second row too.
  Alignment *A = make_aln({{"a", "MK-"}, {"b", "MWA"}});
  // The child process writes the file and exits; the parent then reads it from disk.
  EXPECT_EXIT(output_talvern_aln(file.c_str(), A), testing::ExitedWithCode(0), "");
  EXPECT_EQ(zvt::slurp(file), "1411\n1442\n");
  remove(file.c_str());
  free_aln(A);
}

TEST(InvertSeq, ReverseComplementLowerCase) {
  char s[] = "ACgtN";
  char *r = invert_seq(s);
  EXPECT_STREQ(r, "nacgt");
  EXPECT_STREQ(s, "acgtn");
  vfree(r);
  // The gap and the x keep their characters but still move to their mirrored places.
  char g[] = "a-cx";
  r = invert_seq(g);
  EXPECT_STREQ(r, "xg-t");
  vfree(r);
}

}  // namespace
