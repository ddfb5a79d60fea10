// Accuracy floors of the default alignment run on BAliBASE reference
// families that Debian ships (kalign's documentation, dialign-tx-data):
// sum-of-pairs and total-column scores from "-other_pg aln_compare" against
// the reference must not fall below the floors (first correct run minus a
// small margin: a regression alarm, not a target). The 44-sequence family
// is aligned on its first 8 sequences to keep the sanitizer build quick;
// the comparison keeps the reference rows of those sequences only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver_test_support.h"

namespace {

struct Family {
  const char *name, *tfa, *msf;
  int first_n;  // 0: every sequence
  double sp_floor, tc_floor;
};

const char *const KALIGN = "/usr/share/doc/kalign/examples/";
const char *const DIALIGN = "/usr/share/dialign-tx/";

// The total percentage of an aln_compare report made of its "t" line.
double total_score(const std::string &report) {
  std::istringstream in(report);
  std::string name, nseq, sim, score;
  in >> name >> nseq >> sim >> score;
  return score.empty() ? -1 : std::stod(score);
}

// The first n records of a FASTA text.
std::string first_records(const std::string &text, int n) {
  std::istringstream in(text);
  std::string line, out;
  int seen = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>' && ++seen > n) break;
    out += line + "\n";
  }
  return out;
}

const Family families[] = {
    {"BB11001", KALIGN, KALIGN, 0, 82.0, 65.0},
    {"BB12006", KALIGN, KALIGN, 0, 89.0, 79.0},
    {"BB11002", DIALIGN, DIALIGN, 0, 48.0, 1.0},
    {"BB30014", KALIGN, KALIGN, 8, 97.0, 95.0},
};

class AccuracyFloor : public testing::TestWithParam<Family> {};

TEST_P(AccuracyFloor, ReferenceFamily) {
  const Family &f = GetParam();
  Sandbox box;
  std::string tfa = std::string(f.tfa) + f.name + ".tfa";
  const std::string msf = std::string(f.msf) + f.name + ".msf";
  ASSERT_TRUE(path_exists(tfa) && path_exists(msf)) << "reference family missing: " << tfa;
  if (f.first_n > 0) tfa = box.write("family.tfa", first_records(read_file(tfa), f.first_n));
  const std::string out = box.path("test.fasta_aln");
  const Zorvak_run run = box.run({tfa, "-n_core", "1", "-output", "fasta_aln", "-outfile", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const Zorvak_run sp = box.run({"-other_pg", "aln_compare", "-al1", out, "-al2", msf, "-io_format", "t"});
  const Zorvak_run tc =
      box.run({"-other_pg", "aln_compare", "-al1", out, "-al2", msf, "-compare_mode", "tc", "-io_format", "t"});
  ASSERT_EQ(sp.status, 0) << sp.err;
  ASSERT_EQ(tc.status, 0) << tc.err;
  EXPECT_GE(total_score(sp.out), f.sp_floor) << sp.out;
  EXPECT_GE(total_score(tc.out), f.tc_floor) << tc.out;
}

void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

INSTANTIATE_TEST_SUITE_P(Families, AccuracyFloor, testing::ValuesIn(families),
                         [](const testing::TestParamInfo<Family> &info) { return std::string(info.param.name); });

}  // namespace
