// Alignment writers: layouts, block widths, check sums and in-place changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/aln_writers.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"

using zvt::make_aln;
using zvw::lines_of;
using zvw::path;
using zvw::row_of;
using zvw::slurp;

namespace {

// Sixty columns at the default width of 50 give one block of 50 and one of 10, so the second block
// starts at L[6]. The name column is the longest name plus two blanks, with a minimum of 16:
// seq_fourteen_1 has 14 letters and just fits, and s2 is padded to the same width.
TEST(ClustalWriter, StrictHeaderBlocksAndConservation)
{
  std::string a = row_of('A', 60), b = row_of('A', 59) + "-";
  Alignment *A = make_aln({{"seq_fourteen_1", a}, {"s2", b}});
  // Case rule 2 writes residues as the row holds them, 1 writes them in upper case and 0 in lower
  // case.
  A->residue_case = 2;
  std::string f = path("strict.aln");
  output_generic_clustal_aln(f.c_str(), A, "strict_clustal");
  auto L = lines_of(slurp(f));
  ASSERT_GE(L.size(), 10u);
  EXPECT_EQ(L[0], "CLUSTAL W (1.83) multiple sequence alignment");
  EXPECT_EQ(L[1], "");
    EXPECT_EQ(L[2], "seq_fourteen_1  " + row_of('A', 50));  // 16-wide name column
  EXPECT_EQ(L[3], "s2              " + row_of('A', 50));
  EXPECT_EQ(L[4], std::string(16, ' ') + row_of('*', 50));
  EXPECT_EQ(L[5], "");
  EXPECT_EQ(L[6], "seq_fourteen_1  " + row_of('A', 10));
  EXPECT_EQ(L[7], "s2              " + row_of('A', 9) + "-");
  // Column 60 sets A against a gap, so it is not conserved: nine stars, then a blank that stays at
  // the end of the line.
  EXPECT_EQ(L[8], std::string(16, ' ') + row_of('*', 9) + " ");
  // The closing bytes are the blank for column 60, the end of that line and three empty lines.
  EXPECT_EQ(slurp(f).substr(slurp(f).size() - 5), " \n\n\n\n");
  free_aln(A);
}

// A name of 15 letters needs 15 + 2 = 17 places, one more than the minimum, and every row moves
// with it. The second write replaces the first file, and the case rule changes the text written
// for both a and b without touching gaps.
TEST(ClustalWriter, NameColumnWidthAndCase)
{
  Alignment *A = make_aln({{"fifteen_chars_x", "AcG"}, {"b", "ac-"}});
  std::string f = path("wide.aln");
  A->residue_case = 1;
  output_strict_clustal_aln(f.c_str(), A);
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[2], "fifteen_chars_x  ACG");  // 17 wide
  EXPECT_EQ(L[3], "b                AC-");
  A->residue_case = 0;
  output_strict_clustal_aln(f.c_str(), A);
  EXPECT_EQ(lines_of(slurp(f))[2], "fifteen_chars_x  acg");
  free_aln(A);
}

// The number after a row is its offset plus the residues written so far, gaps left out. Row a
// starts from 10 and holds A, C and D, so it ends at 13; row b has no offset and holds two
// residues, so it ends at 2.
TEST(ClustalWriter, ResidueNumbersStartAtOffsetAndProgramFlavour)
{
  Alignment *A = make_aln({{"a", "AC-D"}, {"b", "A--D"}});
  A->residue_case = 2;
  A->output_res_num = 1;
  A->order[0][1] = 10;
  A->score_aln = 42;
  std::string f = path("num.aln");
  output_clustal_aln(f.c_str(), A);
  auto L = lines_of(slurp(f));
  // The first line is compared by its beginning and by one inner piece only, so text after the
  // bracket may vary without failing the test.
  EXPECT_EQ(L[0].rfind("CLUSTAL FORMAT for ZORVAK Version_7.31.a2f40d9 [", 0), 0u);
  EXPECT_NE(L[0].find("SCORE=42, Nseq=2, Len=4 "), std::string::npos);
  EXPECT_EQ(L[2], "a               AC-D 13");
  EXPECT_EQ(L[3], "b               A--D 2");
  free_aln(A);
}

// Residue counters run on from block to block; every gap symbol is written
// as the layout's gap character and residues follow the case rule.
TEST(ClustalWriter, CountersAcrossBlocksAndGapSymbols)
{
  // Width 3 cuts row a into "Ac.", "D~e" and "F-". Counting from 5, the blocks add 2, 2 and 1
  // residues and end at 7, 9 and 10; row b has no gaps and ends at 3, 6 and 8. A block takes four
  // lines here (two rows, the conservation line and an empty line), hence the indices 2, 6 and 10.
  Alignment *A = make_aln({{"a", "Ac.D~eF-"}, {"b", "ACDEFGHI"}});
  A->residue_case = 1;
  A->output_res_num = 1;
  A->order[0][1] = 5;
  zvw::Env w("ALN_LINE_LENGTH", "3");
  std::string f = path("blocks.aln");
  output_strict_clustal_aln(f.c_str(), A);
  auto L = lines_of(slurp(f));
  ASSERT_GE(L.size(), 12u);
  EXPECT_EQ(L[2], "a               AC- 7");
  EXPECT_EQ(L[3], "b               ACD 3");
  EXPECT_EQ(L[6], "a               D-E 9");
  EXPECT_EQ(L[7], "b               EFG 6");
  EXPECT_EQ(L[10], "a               F- 10");
  EXPECT_EQ(L[11], "b               HI 8");
  output_stockholm_aln(f.c_str(), A, nullptr);
  // Stockholm ignores the width of 3 and puts all eight columns on one line, so the counter
  // appears once, as 5 + 5 = 10. Each of '.', '~' and '-' becomes a dot.
  EXPECT_EQ(lines_of(slurp(f))[2], "a               AC.D.EF. 10");
  free_aln(A);
}

// With the separator setting on, an 'o' in a row ends the block: row a has them in columns 4 and
// 8, so its first two lines are both ACGo. The landscape part then checks which of two width
// settings wins.
TEST(ClustalWriter, SeparatorWidthAndLandscape)
{
  Alignment *A = make_aln({{"a", "ACGoACGoAC"}, {"b", "ACGTACGTAC"}});
  A->residue_case = 2;
  std::string f = path("sep.aln");
  {
    zvw::Env sep("SEP_4_ZORVAK", "1");
    output_strict_clustal_aln(f.c_str(), A);
    auto L = lines_of(slurp(f));
    EXPECT_EQ(L[2], "a               ACGo");
    EXPECT_EQ(L[6], "a               ACGo");
    // Both inner separators are overwritten, which leaves an 'o' in column 10 alone. It closes no
    // block early, and the ten columns stay on one line.
    A->seq_al[0][3] = 'T';
    A->seq_al[0][7] = 'T';
    A->seq_al[0][9] = 'o';  // only in the last column: usual width
    output_strict_clustal_aln(f.c_str(), A);
    EXPECT_EQ(lines_of(slurp(f))[2], "a               ACGTACGTAo");
  }
  {
    zvw::Env w("ALN_LINE_LENGTH", "3");
    // A landscape value of -1 keeps the whole row on one line and beats the width of 3. It is a
    // global, so it goes back to 0 straight after the write; otherwise the next write, which
    // expects ACG, and later tests would still see it.
    landscape_msa = -1;
    output_strict_clustal_aln(f.c_str(), A);
    landscape_msa = 0;
    EXPECT_EQ(lines_of(slurp(f))[2], "a               ACGTACGTAo");
    output_strict_clustal_aln(f.c_str(), A);
    EXPECT_EQ(lines_of(slurp(f))[2], "a               ACG");
  }
  free_aln(A);
}

// Rows without columns still produce one block: each name is followed by a single '-', and so is
// the blank name of the conservation line.
TEST(ClustalWriter, NoColumns)
{
  Alignment *A = make_aln({{"a", ""}, {"b", ""}});
  std::string f = path("empty.aln");
  output_strict_clustal_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), "CLUSTAL W (1.83) multiple sequence alignment\n\n"
                      "a                -\nb                -\n                 -\n\n\n");
  free_aln(A);
}

// Each line carries a number on both sides. For a row, the right one counts residues, so AC-D ends
// at 3 and A--D at 2; for the conservation line it counts columns and ends at 4.
TEST(BlockLayout, HeaderBodyAndNumbers)
{
  Alignment *A = make_aln({{"a", "AC-D"}, {"b", "A--D"}});
  A->residue_case = 2;
  A->output_res_num = 1;
  std::string f = path("block.txt");
  FILE *fp = fopen(f.c_str(), "w");
  output_aln(A, fp);
  fclose(fp);
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[0].rfind("ZORVAK, Version_7.31.a2f40d9 (07 Mar 2019 - 10:41) [", 0), 0u);
  EXPECT_EQ(L[1], "Tesmir Brolvane ");
  EXPECT_EQ(L[4], "NSEQ  2");
  EXPECT_EQ(L[5], "LEN   4");
  EXPECT_EQ(L[6], "");
  EXPECT_EQ(L[7], "a                   1 AC-D    3");
  EXPECT_EQ(L[8], "b                   1 A--D    2");
  EXPECT_EQ(L[9], std::string(16, ' ') + "    1 *  *    4");
  // Given a null stream, the call hands null back, so a caller can pass on the result of a failed
  // open.
  EXPECT_EQ(output_Alignment_without_header(A, nullptr), nullptr);
  free_aln(A);
}

// The 73 columns split into a block of 50 and one of 23. The check sum in the file's header line
// must equal the sum of the row check sums modulo 10000, which the loop gathers from the text
// itself.
TEST(MsfWriter, CheckSumsAndBlocks)
{
  std::string r1 = row_of('a', 73), r2 = row_of('-', 73);
  r1[3] = '-';
  Alignment *A = make_aln({{"one", r1}, {"gaps", r2}});
  std::string f = path("x.msf");
  output_msf_aln(f.c_str(), A);
  // The writer changes the alignment it is given: the row went in as lower case and no case rule
  // was set. A caller that needs the original letters must copy them first.
  EXPECT_EQ(A->seq_al[0][0], 'A');  // upper-cased in place
  std::string text = slurp(f);
  auto L = lines_of(text);
  long file_sum = -1, sum = 0;
  for (auto &l : L) {
    size_t p = l.find("Check:");
    if (p == std::string::npos) continue;
    long v = atol(l.c_str() + p + 6);
    // The header line and the name lines all hold "Check:", so "MSF:" tells the total apart from
    // the parts. The offset of 6 skips the word and its colon, and atol passes over the blanks
    // that follow.
    if (l.find("MSF:") != std::string::npos) file_sum = v;
    else sum += v;
  }
  EXPECT_EQ(file_sum, sum % 10000);
  // The row of gaps is summed over its '-' characters, although gaps in the residue blocks are
  // written as dots.
  EXPECT_EQ(SeqGCGCheckSum(r2.c_str(), 73), atoi(strstr(text.c_str(), " Name: gaps")
                                                      ? strstr(strstr(text.c_str(), " Name: gaps"), "Check:") + 6
                                                      : "0"));
  EXPECT_NE(text.find("   MSF:   73  Type: N    Check:"), std::string::npos);
  // A 50-residue block line ends with a blank; the 23-residue last block does not.
  std::string full = "one       AAA.AAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA ";
  EXPECT_NE(text.find(full + "\n"), std::string::npos);
  // The last 23 residues form two groups of ten and one of three.
  EXPECT_NE(text.find("one       AAAAAAAAAA AAAAAAAAAA AAA\n"), std::string::npos);
  free_aln(A);
}

TEST(FastaWriter, WrapCommentsAndOneLineRows)
{
  Alignment *A = make_aln({{"a", row_of('A', 60)}, {"b", row_of('C', 59) + "-"}});
  A->residue_case = 2;
  set_text_row(A->seq_comment, 0, "first one");
  set_text_row(A->seq_comment, 1, "   ");
  std::string f = path("x.fa");
  output_fasta_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), ">a first one\n" + row_of('A', 50) + "\n" + row_of('A', 10) + "\n>b\n" + row_of('C', 50) +
                          "\n" + row_of('C', 9) + "-\n");
  zvw::Env w("ALN_LINE_LENGTH", "-1");
  output_fasta_aln(f.c_str(), A);
  EXPECT_EQ(lines_of(slurp(f))[1], row_of('A', 60));
  free_aln(A);
}

// A row that fills its last line exactly is followed by an empty line.
TEST(FastaWriter, RowsFillingWholeLines)
{
  Alignment *A = make_aln({{"a", "ACGTACGT"}, {"b", "ac-tA~gT"}, {"c", "--------"}});
  A->residue_case = 0;
  // Eight columns fill whole lines at widths 4 and 8, which brings the extra empty line; width 3
  // leaves a last line of two and brings none. Width 0 does not wrap and adds no empty line
  // either. Unlike Clustal, FASTA keeps '-' and '~' as they are.
  const struct {
    const char *width, *text;
  } cases[] = {
      {"4", ">a\nacgt\nacgt\n\n>b\nac-t\na~gt\n\n>c\n----\n----\n\n"},
      {"3", ">a\nacg\ntac\ngt\n>b\nac-\nta~\ngt\n>c\n---\n---\n--\n"},
      {"8", ">a\nacgtacgt\n\n>b\nac-ta~gt\n\n>c\n--------\n\n"},
      {"0", ">a\nacgtacgt\n>b\nac-ta~gt\n>c\n--------\n"},
  };
  std::string f = path("whole.fa");
  for (const auto &c : cases) {
    zvw::Env w("ALN_LINE_LENGTH", c.width);
    output_fasta_aln(f.c_str(), A);
    EXPECT_EQ(slurp(f), c.text) << c.width;
  }
  free_aln(A);
}

// A '>' at the start of a residue line would read back as a header: structure
// strings hold them anywhere, the first column and a wrap point included.
// A row holding '>' (an RNA structure row, say) does not read back whole
// from FASTA or PIR: each '>' outside a header line opens a record. The
// writers begin a residue line that would begin with '>' with a blank, so
// that no part of a row passes for a header of its own: reading the file
// back reports every record opened inside a row.
TEST(FastaWriter, RowsHoldingGreaterThanSplitWhenReadBack)
{
  // The row has 4 + 46 = 50 columns before the second ">>", so at the usual width one pair opens
  // the first residue line and the other falls right on the wrap point.
  const std::string row = ">>EE" + row_of('E', 46) + ">>H<<" + row_of('H', 45) + "<<";
  Alignment *A = make_aln({{"s1", row}, {"s2", row_of('E', (int)row.size())}});
  A->residue_case = 2;
  using Writer = int (*)(const char *, Alignment *);
  for (Writer w : {Writer(output_fasta_aln), Writer(output_fasta_seq), Writer(output_pir_aln)}) {
    std::string f = path("gt.fa");
    w(f.c_str(), A);
    int headers = 0;
    for (const std::string &l : lines_of(slurp(f))) headers += !l.empty() && l[0] == '>';
    // Only the headers of s1 and s2 may start a line with '>'; the blank put before each pair
    // keeps those lines out of the count.
    EXPECT_EQ(headers, 2) << slurp(f);
    testing::internal::CaptureStderr();
    warn_headers_within_lines(f.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    // The row holds four '>' but two are reported: the first of each pair opens a record, and the
    // second is then part of that record's header line.
    EXPECT_NE(err.find(": 2 '>' are not the first character of their lines; each such '>' opens a record"),
              std::string::npos)
        << err;
    Sequence *S = get_fasta_sequence(f.c_str(), nullptr);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(S->nseq, 4) << slurp(f);  // s1, the two records opened in its row, s2
    EXPECT_NE(strstr(S->name[3], "s2"), nullptr);  // P1_s2 from PIR
    for (int i = 0; i < S->nseq; i++) EXPECT_EQ(strchr(S->seq[i], '>'), nullptr) << S->seq[i];
    free_sequence(S, -1);
  }
  free_aln(A);
}

// This writer appends, so a file left by an earlier run has to go first. The replicate line is put
// before the second copy only.
TEST(FastaWriter, ReplicatesAppendToAnExistingFile)
{
  Alignment *A = make_aln({{"a", "AC"}});
  A->residue_case = 2;
  std::string f = path("rep.fa");
  remove(f.c_str());
  output_mfasta_aln(f.c_str(), A);
  output_mfasta_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), ">a\nAC\n#Replicate 1\n>a\nAC\n");
  free_aln(A);
}

// Without genome coordinates the writer says so on standard error and still leaves a plain FASTA
// file.
TEST(FastaWriter, XmfaWithoutCoordinatesFallsBack)
{
  Alignment *A = make_aln({{"a", "AC"}});
  A->residue_case = 2;
  std::string f = path("x.xmfa");
  testing::internal::CaptureStderr();
  output_xmfa_aln(f.c_str(), A);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Genomic information not available"), std::string::npos);
  EXPECT_EQ(slurp(f), ">a\nAC\n");
  free_aln(A);
}

// The code depends on the residues: ACGTACGT is marked DL and MKLVWEFH is marked P1. A row of gaps
// alone, with nothing to judge by, also gets P1.
TEST(PirWriter, CodesAndWrap)
{
  Alignment *A = make_aln({{"d", "ACGTACGT"}, {"p", "MKLVWEFH"}, {"x", "--------"}});
  A->residue_case = 2;
  std::string f = path("x.pir");
  output_pir_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), ">DL;d\n\nACGTACGT\n*\n>P1;p\n\nMKLVWEFH\n*\n>P1;x\n\n--------\n*\n");
  free_aln(A);
}

TEST(PhylipWriter, StrictRelaxedAndAppend)
{
  Alignment *A = make_aln({{"a_long_name_here", row_of('A', 12)}, {"b", row_of('C', 12)}});
  std::string f = path("x.phy");
  remove(f.c_str());
  output_phylip_aln(f.c_str(), A);
  std::string one = "    2  12\na_long_nam AAAAAAAAAA AA\nb          CCCCCCCCCC CC\n\n\n\n";
  EXPECT_EQ(slurp(f), one);
  output_phylip_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), one + one);
  remove(f.c_str());
  output_rphylip_aln(f.c_str(), A);
  EXPECT_EQ(lines_of(slurp(f))[1], "a_long_name_here AAAAAAAAAA AA");
  EXPECT_EQ(mnl, 0);
  free_aln(A);
}

// Strict names keep their 10 characters; rows whose names become one are
// named on standard error, relaxed names report nothing.
TEST(PhylipWriter, NamesCutToOneAreReported)
{
  // HUMAN, MOUSE and RAT all become "sp|P09211|", exactly 10 characters. Each clash is reported
  // against the latest earlier row with the same short name, so RAT is paired with MOUSE even
  // though another row lies between them. The name a_long_name_1 is cut too, but stays unique and
  // is not mentioned.
  Alignment *A = make_aln({{"sp|P09211|GSTP1_HUMAN", "MPPY"}, {"sp|P09211|GSTP1_MOUSE", "MPPY"}, {"other", "MPPY"},
                           {"sp|P09211|GSTP1_RAT", "MPPY"}, {"a_long_name_1", "MPPY"}});
  std::string f = path("cut.phy");
  remove(f.c_str());
  testing::internal::CaptureStderr();
  output_phylip_aln(f.c_str(), A);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_of(slurp(f))[2], "sp|P09211| MPPY");
  EXPECT_NE(err.find("PHYLIP names are cut to 10 characters: the rows sp|P09211|GSTP1_HUMAN and "
                     "sp|P09211|GSTP1_MOUSE both become sp|P09211|"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("the rows sp|P09211|GSTP1_MOUSE and sp|P09211|GSTP1_RAT both become sp|P09211|"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("a_long_name_1"), std::string::npos) << err;
  remove(f.c_str());
  testing::internal::CaptureStderr();
  output_rphylip_aln(f.c_str(), A);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  free_aln(A);
}

// PHYLIP then MSF of 70 columns with "ALN_LINE_LENGTH" unset; ends the
// process with 0 when PHYLIP has 60 columns a block, MSF 50 and the setting
// is still unset.
[[noreturn]] void phylip_then_msf()
{
  unsetenv("ALN_LINE_LENGTH");
  Alignment *A = make_aln({{"a", row_of('A', 70)}, {"b", row_of('C', 70)}});
  const std::string f = path("width.phy"), m = path("width.msf");
  remove(f.c_str());
  output_phylip_aln(f.c_str(), A);
  output_msf_aln(m.c_str(), A);
  const std::string five = "AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA", six = five + " AAAAAAAAAA";
  const bool phylip60 = lines_of(slurp(f))[1] == "a          " + six;
  // Five groups of ten must occur in the MSF text and six in a row must not, which pins its block
  // at 50 columns.
  const bool msf50 = slurp(m).find(five) != std::string::npos && slurp(m).find(six) == std::string::npos;
  exit(getenv("ALN_LINE_LENGTH") == nullptr && phylip60 && msf50 ? 0 : 1);
}

// The PHYLIP width of 60 columns is PHYLIP's own: the setting the other
// writers read stays unset (checked in a fresh process, where the first
// PHYLIP write fixes the width).
TEST(PhylipWriterDeathTest, WidthLeavesTheLineLengthSettingAlone)
{
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style runs the test program anew for the child instead of continuing from a
  // fork, so a width fixed by earlier PHYLIP tests is not inherited. The old style is put back for
  // the tests that follow.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(phylip_then_msf(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// Both '-' and 'z' come out as dots, and the 'z' is overwritten in the alignment itself, so the
// row cannot be used afterwards as if it were unchanged.
TEST(StockholmWriter, DotsForGapsAndZ)
{
  Alignment *A = make_aln({{"a", "AC-z"}, {"b", "ACGT"}});
  A->residue_case = 2;
  std::string f = path("x.sto");
  output_stockholm_aln(f.c_str(), A, nullptr);
  EXPECT_EQ(slurp(f), "# STOCKHOLM 1.0\n\na               AC..\nb               ACGT\n\n//\n");
  EXPECT_EQ(A->seq_al[0][3], '.');
  free_aln(A);
}

TEST(KeldaAndConc, Layouts)
{
  Alignment *A = make_aln({{"a", "AC-"}, {"bb", "---"}});
  std::string f = path("x.kelda");
  output_kelda_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), "\nKELDA FORMAT\nalignement  " + f + " nseq=2 len=3\n\n\na  AC-\nbb ---\n\n\n\n");
  // The compact form leaves out bb, a row of gaps alone, yet the header still says nseq=2.
  output_compact_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), "\nKELDA FORMAT\nalignement  " + f + " nseq=2 len=3\n\na  AC-\n\n\n\n");
  Alignment *B = make_aln({{"c", "GG"}});
  // The concatenated form follows the next pointers and writes a separator before each alignment.
  A->next = B;
  output_conc_aln(f.c_str(), A);
  EXPECT_EQ(slurp(f), "# CONC_MSF_FORMAT_01\n#### ZV REC SEPARATOR ###\n>a\nAC-\n>bb\n---\n"
                      "#### ZV REC SEPARATOR ###\n>c\nGG\n");
  free_aln(A);
}

TEST(BlockWidth, MsaLineLength)
{
  zvw::Env w("ALN_LINE_LENGTH", nullptr);
  EXPECT_EQ(get_msa_line_length(0, 80), 50);
  EXPECT_EQ(get_msa_line_length(30, 80), 30);
  // Calling the setter with 0 differs from storing 0 in landscape_msa: the call makes the upper
  // limit of 80 the width, while the stored 0 at the end brings back the normal rule for later
  // tests.
  set_landscape_msa(0);
  EXPECT_EQ(get_msa_line_length(30, 80), 80);
  set_landscape_msa(20);
  EXPECT_EQ(get_msa_line_length(30, 80), 20);
  landscape_msa = 0;
}

}  // namespace

namespace {

// The first row keeps its place whatever its score; the others follow from high to low, so 50
// comes before 90 and 10. The scores come from the second alignment, and the residues from the
// first.
TEST(FennicWriter, RowsByDecreasingScore)
{
  Alignment *A = make_aln({{"first", "AC"}, {"low", "AG"}, {"high", "GG"}});
  A->residue_case = 2;
  A->score_aln = 7;
  Alignment *S = make_aln({{"first", "99"}, {"low", "11"}, {"high", "99"}});
  S->score_seq[0] = 50;
  S->score_seq[1] = 10;
  S->score_seq[2] = 90;
  std::string f = path("x.fennic");
  output_fennic_aln(f.c_str(), A, S);
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[0], "FENNIC,(Version_7.31.a2f40d9,07 Mar 2019 - 10:41, T. Brolvane)");
  EXPECT_EQ(L[1], "SCORE 7");
  EXPECT_EQ(L[4], "first:  50");
  EXPECT_EQ(L[5], "high :  90");
  EXPECT_EQ(L[6], "low  :  10");
  EXPECT_EQ(L[9], "first           AC");
  EXPECT_EQ(L[10], "high            GG");
  free_aln(A);
  free_aln(S);
}

TEST(SubAlignmentDump, GroupsToStandardError)
{
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AG"}, {"c", "GG"}});
  A->residue_case = 2;
  // Each group is a list of row indices, with its length in ns. The output follows the groups and
  // not the alignment, so row 2 (c) comes before row 0 (a), and b, in no group, is left out.
  int g1[] = {2}, g2[] = {0};
  int ns[] = {1, 1};
  int *ls[] = {g1, g2};
  testing::internal::CaptureStderr();
  print_sub_aln(A, ns, ls);
  std::string out = testing::internal::GetCapturedStderr();
  // GG against AC agrees in neither column, so the conservation line is 16 blanks for the name and
  // 2 for the columns.
  EXPECT_EQ(out, "\nc               GG\na               AC\n" + std::string(18, ' ') + "\n\n\n\n");
  free_aln(A);
}

}  // namespace
