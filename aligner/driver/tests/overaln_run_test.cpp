// A run of the built zorvak that cleans over-aligned residues: the aligned
// family goes through the cleaning before its evaluation, and the residues
// taken out score 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "driver_test_support.h"

namespace {

const std::string kSame1 = "ACDEFGHIKLMNPQRSTVWY", kSame2 = "YWVTSRQPNMLKIHGFEDCA";

// "name row" lines of a FASTA alignment.
std::string rows_of(const std::string &fasta) {
  std::string out, row;
  size_t p = 0;
  while (p < fasta.size()) {
    size_t e = fasta.find('\n', p);
    if (e == std::string::npos) e = fasta.size();
    const std::string line = fasta.substr(p, e - p);
    if (!line.empty() && line[0] == '>') {
      if (!row.empty()) out += row + "\n";
      row = line.substr(1) + " ";
    } else {
      row += line;
    }
    p = e + 1;
  }
  if (!row.empty()) out += row + "\n";
  return out;
}

}  // namespace

TEST(OveralnRun, UnalignedStretchScoresZero) {
  Sandbox box;
  // Row a holds eight W where the three other rows hold D: the aligner puts
  // them in one block, the cleaning (threshold 2: a scores 2) takes a's out.
  std::string fa = ">a\n" + kSame1 + "WWWWWWWW" + kSame2 + "\n";
  for (const char *n : {"b", "c", "d"}) fa += std::string(">") + n + "\n" + kSame1 + "DDDDDDDD" + kSame2 + "\n";
  box.write("four.fa", fa);
  const Zorvak_run run = box.run({"four.fa", "-clean_overaln", "1", "-overaln_mode", "unalign", "-output",
                                  "fasta_aln,score_ascii"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string gaps(8, '-'), ds(8, 'D');
  EXPECT_EQ(rows_of(read_file(box.path("four.fasta_aln"))),
            "a " + kSame1 + "wwwwwwww" + gaps + kSame2 + "\nb " + kSame1 + gaps + ds + kSame2 + "\nc " + kSame1 +
                gaps + ds + kSame2 + "\nd " + kSame1 + gaps + ds + kSame2 + "\n");
  const std::string score = read_file(box.path("four.score_ascii"));
  EXPECT_NE(score.find("\na   " + std::string(20, '9') + "00000000" + gaps + "9"), std::string::npos) << score;
  // the cleaning's file stays in the run's folder, which goes with the run
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(box.dir())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"four.fa", "four.dnd", "four.fasta_aln", "four.score_ascii", "home", "tmp"}));
}
