// Coloured and reliability outputs: classes, spans, digits and PostScript.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/color_outputs.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/memory.h"

using zvt::make_aln;
using zvw::path;
using zvw::slurp;

namespace {

// Values above 9 share the top class, as 10 does, except 127, which like -1 falls to the default
// class. Gaps and ink have their own negative values, and the ink colour is stored without a
// leading '#'.
TEST(ColorOutputs, ClassesOfTheDefaultScheme) {
  struct Case {
    int value;
    const char *name, *html;
  } cases[] = {
      {0, "value0", "#9B92FF"}, {5, "value5", "#FFFFAD"},      {9, "value9", "#FFC8C8"},
      {10, "value9", "#FFC8C8"}, {-1, "valuedefault", ""},     {127, "valuedefault", ""},
      {-2, "valuegap", ""},     {-3, "valueink", "000000"},
  };
  for (const Case &c : cases) {
    Color k{};
    get_rgb_values(c.value, &k);
    EXPECT_STREQ(k.class_name, c.name) << c.value;
    EXPECT_STREQ(k.html, c.html) << c.value;
  }
  Color k{};
  get_rgb_values(0, &k);
  // The red part of #9B92FF is 0x9B = 155, held as a fraction of 255.
  EXPECT_NEAR(k.r, 155.0 / 255, 1e-6);
  // Digits stand for themselves, a few special values map to symbols, and -2 passes through
  // unchanged.
  for (auto [v, a] : {std::pair<int, int>{127, '-'}, {126, '*'}, {12, '#'}, {7, '7'}, {-2, -2}}) {
    get_rgb_values_ascii(v, &k);
    EXPECT_EQ(k.ascii, a) << v;
  }
}

// K, L, M scored 5, 5, 7.
TEST(ColorOutputs, ScoredResiduesAsSpansAndDigits) {
  Alignment *A = make_aln({{"s1", "KLM"}, {"s2", "KL-"}});
  // The score alignment has the same shape as the residues: a digit under each residue and '-'
  // under each gap.
  Alignment *S = make_aln({{"s1", "557"}, {"s2", "55-"}});
  const std::string html = path("klm.html"), ascii = path("klm.txt"), ps = path("klm.ps");
  ASSERT_EQ(output_color_html(A, S, html.c_str()), 1);
  const std::string h = slurp(html);
  EXPECT_EQ(h.compare(0, 13, "<html>\n<style"), 0) << h;
  EXPECT_NE(h.find("SPAN.value5 {background: #FFFFAD}\n"), std::string::npos);
  EXPECT_NE(h.find("SPAN.valuegap {}\n"), std::string::npos);
  // Neighbours of one class share a span: K and L both score 5 and are written together, and M
  // with 7 opens a new one.
  EXPECT_NE(h.find("<span class=value5>KL</span><span class=value7>M</span><br>"), std::string::npos) << h;
  EXPECT_EQ(h.substr(h.size() - 15), "</body></html>\n");
  ASSERT_EQ(output_color_ascii(A, S, ascii.c_str()), 1);
  const std::string t = slurp(ascii);
  EXPECT_NE(t.find("\ns1   557\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\ns2   55-\n"), std::string::npos) << t;
  ASSERT_EQ(output_color_ps(A, S, ps.c_str()), 1);
  const std::string p = slurp(ps);
  EXPECT_EQ(p.compare(0, 16, "%!PS-Adobe-2.0\n/"), 0);
  EXPECT_NE(p.find("(K) show\n"), std::string::npos);
  EXPECT_NE(p.find("%%Pages:  1\n%%EOF%%\n"), std::string::npos);
  free_aln(S);
  free_aln(A);
}

TEST(ColorOutputs, ReliabilityHeaderLegendAndScores) {
  Alignment *A = make_aln({{"s1", "KLM"}, {"s2", "KL-"}});
  Alignment *S = make_aln({{"s1", "557"}, {"s2", "55-"}, {"cons", "579"}});
  S->nseq = 2;  // the third row is the spare row of column scores
  S->score_aln = 63;
  S->score_seq[0] = 57, S->score_seq[1] = 50;
  const std::string ascii = path("rel.txt"), fasta = path("rel.fa"), raw = path("rel.raw");
  ASSERT_EQ(output_reliability_ascii(A, S, ascii.c_str()), 1);
  const std::string t = slurp(ascii);
  EXPECT_NE(t.find("SCORE=63\n*\n BAD AVG GOOD\n*\n"), std::string::npos) << t;
  // The consensus name is cut to two letters, the length of s1 and s2. Its 6 fits the overall 63
  // in whole tens, while the row scores 57 and 50 appear in full.
  EXPECT_NE(t.find("s1   :  57\ns2   :  50\nco   :   6\n"), std::string::npos) << t;
  EXPECT_NE(t.find("s1   557\n"), std::string::npos) << t;
  EXPECT_NE(t.find("co   579\n"), std::string::npos) << t;
  ASSERT_EQ(output_reliability_fasta(A, S, fasta.c_str()), 1);
  EXPECT_EQ(slurp(fasta), ">s1   \n557\n>s2   \n55-\n");
  ASSERT_EQ(output_raw_score(A, S, raw.c_str()), 1);
  const std::string r = slurp(raw);
  // Column 3 has one gap, from s2, and its score of 9 comes from the spare row, not from the 7
  // above it.
  EXPECT_NE(r.find("#COLUMN pos: 3 ngap: 1 score: 9\n"), std::string::npos) << r;
  EXPECT_NE(r.find("#RESIDUE seq: s1 pos: 3 res: M score: 7\n"), std::string::npos) << r;
  // a score alignment turned into numbers holds 0 to 9 in its consensus row
  for (int c = 0; c < 3; c++) S->seq_al[2][c] = (char)(S->seq_al[2][c] - '0');
  // The scores must read 5, 7 and 9 again, whether the row holds the characters '5', '7', '9' or
  // the plain numbers.
  ASSERT_EQ(output_raw_score(A, S, raw.c_str()), 1);
  const std::string n = slurp(raw);
  EXPECT_NE(n.find("#COLUMN pos: 1 ngap: 0 score: 5\n#COLUMN pos: 2 ngap: 0 score: 7\n#COLUMN pos: 3 ngap: 1 score: 9\n"),
            std::string::npos)
      << n;
  // The count goes back to 3 before the release so that it covers the spare row again.
  S->nseq = 3;
  free_aln(S);
  free_aln(A);
}

// Three residues face two scores, which ends the process; the check therefore runs in a child.
TEST(ColorOutputs, MismatchedScoreRowEndsTheRun) {
  EXPECT_EXIT(
      {
        Alignment *A = make_aln({{"s1", "KLM"}});
        Alignment *S = make_aln({{"s1", "55"}});
        output_color_ascii(A, S, path("bad.txt").c_str());
      },
      testing::ExitedWithCode(1), "Incompatible cache ON sEQ: s1");
}

// A working ps2pdf must be on the PATH; only the PDF signature is checked, not the page.
TEST(ColorOutputs, PdfThroughPs2pdf) {
  Alignment *A = make_aln({{"s1", "KLM"}, {"s2", "KL-"}});
  Alignment *S = make_aln({{"s1", "557"}, {"s2", "55-"}});
  const std::string pdf = path("klm.pdf");
  ASSERT_EQ(output_color_pdf(A, S, pdf.c_str()), 1);
  EXPECT_EQ(slurp(pdf).compare(0, 5, "%PDF-"), 0);
  free_aln(S);
  free_aln(A);
}

// A conversion that fails, or an output that cannot be written, ends the run
// naming the file; a file of that name keeps its old content and no partial
// PDF is left beside it.
TEST(ColorOutputsDeathTest, FailedPdfConversionOrWriteEndsTheRun) {
  const std::string dir = path("pdf_fail");
  mkdir(dir.c_str(), 0700);
  const std::string bin = dir + "/bin";
  mkdir(bin.c_str(), 0700);
  // a ps2pdf that leaves half a file and fails, as on a full disk
  std::ofstream(bin + "/ps2pdf") << "#!/bin/sh\nprintf '%%PDF-1.4 partial' > \"$2\"\nexit 1\n";
  // The script needs its execute bit to be found as a command. The unnamed stream that wrote it
  // closed at the end of its statement, so the whole text is on disk by now.
  chmod((bin + "/ps2pdf").c_str(), 0700);
  const std::string pdf = dir + "/old.pdf";
  std::ofstream(pdf) << "old";
  auto colour_pdf = [](const std::string &file) {
    Alignment *A = make_aln({{"s1", "KLM"}});
    Alignment *S = make_aln({{"s1", "557"}});
    output_color_pdf(A, S, file.c_str());
  };
  {
    // The failing script comes first on the PATH and hides the real converter, while the rest of
    // the PATH stays for the other tools.
    zvw::Env failing("PATH", (bin + ":" + getenv("PATH")).c_str());
    EXPECT_EXIT(colour_pdf(pdf), testing::ExitedWithCode(1),
                "ps2pdf could not convert .* into .*old.pdf \\(status 1\\).*\n.*CANNOT WRITE .*old.pdf");
  }
  // The child worked on the same file system, so the parent can see what it left behind.
  EXPECT_EQ(slurp(pdf), "old");
  // /dev/full can be opened but refuses every write, so this failure comes after the open; the
  // missing folder below fails because no file can be created there.
  EXPECT_EXIT(colour_pdf("/dev/full"), testing::ExitedWithCode(1), "CANNOT WRITE /dev/full");
  EXPECT_EXIT(colour_pdf(dir + "/no/such/folder.pdf"), testing::ExitedWithCode(1), "CANNOT WRITE .*folder.pdf");
  EXPECT_EXIT(
      {
        Alignment *A = make_aln({{"s1", "5557"}});
        aln2compressed_pdf(A, "/dev/full");
      },
      testing::ExitedWithCode(1), "CANNOT WRITE /dev/full");
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  // Directory order is not defined, hence the sort. Any extra name here would be a leftover
  // partial file.
  EXPECT_EQ(left, (std::vector<std::string>{"bin", "old.pdf"}));
}

}  // namespace
