// The fast aligner's outside diagonal finders on the programs Debian
// installs: BLAST+ (blastn, blastp with -subject) where bl2seq is missing or
// is Debian's wrapper of BLAST+ (ncbi-blast+-legacy, unpacked beside by
// setup), lastz where blastz is missing. The search path is /usr/bin:/bin,
// where neither older program exists unless ncbi-blast+-legacy is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rapsel/rapsel_diagonals.h"
#include "system/tests/debian_variants.h"

namespace {

class RapselFinders : public testing::Test {
 protected:
  void SetUp() override {
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/usr/bin:/bin", 1);
    char pattern[] = "/tmp/zv_finders.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    for (const char *f : {"/0.fa", "/1.fa"}) unlink((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }
  // Writes the two sequence files as the sparse engine does.
  void write_pair(const std::string &s0, const std::string &s1) {
    std::ofstream(dir_ + "/0.fa") << ">0\n" << s0 << "\n";
    std::ofstream(dir_ + "/1.fa") << ">1\n" << s1 << "\n";
  }
  std::string file(int i) const { return dir_ + "/" + std::to_string(i) + ".fa"; }
  void expect_shared_segments_found();

  std::string old_path_, dir_;
};

// A random sequence of n letters and a copy with every step-th letter
// changed and the ten letters from n / 2 on lost: two similar segments, on
// the diagonal numbers n and n - 10.
void related_pair(const std::string &letters, int n, size_t step, unsigned seed, std::string *a, std::string *b) {
  std::mt19937 draw(seed);
  for (int i = 0; i < n; i++) a->push_back(letters[draw() % letters.size()]);
  std::string changed = *a;
  for (size_t i = step - 1; i < changed.size(); i += step)
    changed[i] = letters[(letters.find(changed[i]) + 1 + draw() % (letters.size() - 1)) % letters.size()];
  *b = changed.substr(0, n / 2) + changed.substr(n / 2 + 10);
}

std::set<int> numbers(const std::vector<int> &diagonals, int len0) {
  std::set<int> out;
  for (size_t k = 0; k + 2 < diagonals.size(); k += 3) out.insert(len0 + diagonals[k + 1] - diagonals[k]);
  return out;
}

// Two related proteins and two related DNA sequences: both shared segments
// found, one hit per diagonal.
void RapselFinders::expect_shared_segments_found() {
  const struct {
    const char *letters;
    size_t step;
    int dna;
  } cases[] = {{"ACDEFGHIKLMNPQRSTVWY", 4, 0}, {"ACGT", 10, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dna ? "blastn" : "blastp");
    std::string a, b;
    related_pair(c.letters, 200, c.step, 7, &a, &b);
    write_pair(a, b);
    std::vector<int> diagonals;
    testing::internal::CaptureStdout();
    const int found =
        seq_pair2blast_diagonal(file(0).c_str(), file(1).c_str(), &diagonals, (int)a.size(), (int)b.size(), c.dna);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(found * 3, (int)diagonals.size());
    const std::set<int> seen = numbers(diagonals, (int)a.size());
    EXPECT_TRUE(seen.count(200)) << found;
    EXPECT_TRUE(seen.count(190)) << found;
    EXPECT_EQ(seen.size(), (size_t)found);  // one hit per diagonal
    for (size_t k = 0; k + 2 < diagonals.size(); k += 3) {
      EXPECT_GE(diagonals[k], 0);
      EXPECT_GE(diagonals[k + 1], 0);
      EXPECT_GT(diagonals[k + 2], 0);
    }
  }
}

TEST_F(RapselFinders, BlastPlusFindsTheSharedSegments) { expect_shared_segments_found(); }

TEST_F(RapselFinders, DebiansBl2seqWrapperServesThroughBlastPlus) {
  const std::string wrapper = zvdeb::variant_bin("ncbi-blast+-legacy");
  if (wrapper.empty()) GTEST_SKIP() << "ncbi-blast+-legacy is not unpacked beside (scripts/setup.sh)";
  setenv("PATH", (wrapper + ":/usr/bin:/bin").c_str(), 1);
  expect_shared_segments_found();
}

// No hit in any of the eleven searches: the band (len0 < len1).
TEST_F(RapselFinders, BlastPlusWithoutHitsFallsBackToTheBand) {
  write_pair("MMMMMM", "WWWWWWWW");
  std::vector<int> diagonals, band;
  testing::internal::CaptureStderr();
  const int found = seq_pair2blast_diagonal(file(0).c_str(), file(1).c_str(), &diagonals, 6, 8, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "BLAST NOT SUCCESFULL\n");
  add_diagonal_band(&band, 6, 8);
  EXPECT_EQ(found * 3, (int)band.size());
  EXPECT_EQ(diagonals, band);
}

TEST_F(RapselFinders, LastzServesForBlastz) {
  std::string a, b;
  related_pair("ACGT", 400, 17, 11, &a, &b);
  write_pair(a, b);
  std::vector<int> diagonals;
  testing::internal::CaptureStdout();
  const int found =
      seq_pair2blastz_diagonal(file(0).c_str(), file(1).c_str(), &diagonals, (int)a.size(), (int)b.size(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(found, 2);
  // the blastz reading keeps the start positions as written (1-based)
  const std::set<int> seen = numbers(diagonals, (int)a.size());
  EXPECT_TRUE(seen.count(400));
  EXPECT_TRUE(seen.count(390));
}

}  // namespace
