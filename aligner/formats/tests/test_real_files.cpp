// Alignments written by clustalo, clustalw and mafft (tests/data/real) read
// the same in every layout; Stockholm files of the hmmer examples, when
// installed, read into rows of equal length.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "runtime/alignment.h"
#include "runtime/sequence.h"

namespace {

// Rows are keyed by name, so two files compare equal whatever the order of their rows; two rows of
// one name would collapse into one entry.
std::map<std::string, std::string> rows_of(const std::string &file, bool stockholm = false) {
  Alignment *A = stockholm ? read_stockholm_aln(file.c_str(), nullptr) : main_read_aln(file.c_str(), nullptr);
  std::map<std::string, std::string> rows;
  // An unreadable file gives an empty map, which the size checks of the tests turn into a failure.
  if (!A) return rows;
  for (int i = 0; i < A->nseq; i++) rows[A->name[i]] = A->seq_al[i];
  // The map holds copies of the rows, so the alignment can go before they are returned.
  free_sequence(free_aln(A), -1);
  return rows;
}

}  // namespace

TEST(RealFiles, SameAlignmentInEveryLayout) {
  for (const char *fam : {"fam1", "fam2"}) {
    const std::string base = fixture(std::string("real/") + fam);
    struct {
      const char *a, *b;
    } pairs[] = {{".clustalo.aln", ".clustalo.fasta"}, {".mafft.aln", ".mafft.fasta"},
                 {".clustalw.aln", ".clustalw.msf"}};
    for (const auto &p : pairs) {
      auto x = rows_of(base + p.a), y = rows_of(base + p.b);
      // Without this check two unreadable files would compare equal as two empty maps.
      EXPECT_GE(x.size(), 3u) << fam << p.a;
      EXPECT_EQ(x, y) << fam << p.a << " vs " << p.b;
    }
  }
}

TEST(RealFiles, HmmerStockholmExamples) {
  const std::string dir = "/usr/share/doc/hmmer/examples";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "hmmer examples not installed";
  int read = 0;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".sto") continue;
    auto rows = rows_of(e.path().string(), true);
    // Has to stop the test here, since the next line dereferences rows.begin().
    ASSERT_FALSE(rows.empty()) << e.path();
    size_t len = rows.begin()->second.size();
    for (const auto &r : rows) EXPECT_EQ(r.second.size(), len) << e.path() << " " << r.first;
    read++;
  }
  // A folder without any .sto file would otherwise pass with nothing tested.
  EXPECT_GT(read, 0);
}
