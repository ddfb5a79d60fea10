// The score views as a person sees them: the HTML view rendered by headless
// Chromium and the PDF view rendered by pdftoppm are non-blank coloured
// pictures of the expected size.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/color_outputs.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"

using zvt::make_aln;
using zvw::path;
using zvw::slurp;

namespace {

struct Picture {
  int width = 0, height = 0, ink = 0, coloured = 0;
};

// Runs a command line made of quoted words; its exit status.
int run(const std::string &command) { return std::system(command.c_str()); }

std::string quote(const std::string &s) { return "'" + s + "'"; }

Picture measure(const std::string &png)
{
  Picture p;
  const std::string out = path("ink.txt");
  if (run("/usr/bin/python3 " + quote(ZV_PNG_INK) + " " + quote(png) + " > " + quote(out)) != 0) return p;
  if (sscanf(slurp(out).c_str(), "%d %d %d %d", &p.width, &p.height, &p.ink, &p.coloured) != 4) return Picture{};
  return p;
}

// A 10-sequence alignment of 60 columns and its score alignment, every
// class from 0 to 9 present.
void ten_rows(Alignment **A, Alignment **S)
{
  std::vector<std::pair<std::string, std::string>> rows, scores;
  for (int i = 0; i < 10; i++) {
    std::string r, s;
    for (int c = 0; c < 60; c++) {
      const bool gap = (c + i) % 17 == 0;
      r += gap ? '-' : "ACDEFGHIKLMNPQRSTVWY"[(c * 7 + i) % 20];
      s += gap ? '-' : (char)('0' + (c / 6 + i) % 10);
    }
    rows.push_back({"seq" + std::to_string(i), r});
    scores.push_back({"seq" + std::to_string(i), s});
  }
  scores.push_back({"cons", std::string(60, '5')});
  *A = make_aln(rows);
  *S = make_aln(scores);
  (*S)->nseq = 10;
  (*S)->score_aln = 55;
}

TEST(ColorRendering, HtmlScoreViewInHeadlessChromium)
{
  if (run("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  Alignment *A, *S;
  ten_rows(&A, &S);
  const std::string html = path("view.html"), png = path("view.png");
  ASSERT_EQ(output_reliability_html(A, S, html.c_str()), 1);
  // Root needs --no-sandbox. The profile and chromium's sockets need a short
  // path: a folder of their own under /tmp, removed afterwards.
  char profile[] = "/tmp/zvchrXXXXXX";
  ASSERT_NE(mkdtemp(profile), nullptr);
  const std::string dir = profile;
  const int status = run("HOME=" + quote(dir) + " TMPDIR=" + quote(dir) +
                         " timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
                         quote(dir + "/profile") + " --hide-scrollbars --window-size=900,700 --screenshot=" +
                         quote(png) + " " + quote("file://" + html) + " > /dev/null 2>&1");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const Picture p = measure(png);
  // the set-up installs chromium: one that cannot start or render fails
  EXPECT_EQ(status, 0) << "chromium could not start or render";
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 700);
  EXPECT_GT(p.ink, 20000) << "blank page";
  EXPECT_GT(p.coloured, 10000) << "no coloured cells";
  free_aln(S);
  free_aln(A);
}

TEST(ColorRendering, PdfScoreViewThroughPdftoppm)
{
  if (run("command -v pdftoppm > /dev/null 2>&1 && command -v ps2pdf > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm or ps2pdf is not installed";
  Alignment *A, *S;
  ten_rows(&A, &S);
  const std::string pdf = path("view.pdf"), png = path("view_page");
  ASSERT_EQ(output_reliability_pdf(A, S, pdf.c_str()), 1);
  ASSERT_EQ(run("pdftoppm -png -r 50 -singlefile " + quote(pdf) + " " + quote(png)), 0);
  const Picture p = measure(png + ".png");
  // A4 at 50 dpi.
  EXPECT_NEAR(p.width, 413, 2);
  EXPECT_NEAR(p.height, 584, 2);
  EXPECT_GT(p.ink, 5000) << "blank page";
  EXPECT_GT(p.coloured, 3000) << "no coloured cells";
  free_aln(S);
  free_aln(A);
}

}  // namespace
