// aln_compare on many sequences through the built zorvak, under a cap on
// its resident size.
#include <gtest/gtest.h>

#include <string>

#include "trees/tests/capped_run.h"

namespace {

// The tables by pair of sequences were made for every comparison: 5,000
// sequences took 5 GB whatever the report, 3,000 sequences 2 GB.
TEST(AlnCompareLarge, ManySequencesWithoutThePairReport) {
  zvcap::Capped_dir box;
  std::string fasta;
  for (int i = 0; i < 3000; i++) fasta += ">s" + std::to_string(i) + "\nA\n";
  box.write("s.fa", fasta);
  const zvcap::Capped_run r = box.run(ZORVAK_BIN, {"-other_pg", "aln_compare", "-al1", "s.fa", "-al2", "s.fa"}, 200);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  EXPECT_EQ(r.status, 0) << r.err;
  // every ordered pair of the one column counted once under each residue
  EXPECT_NE(r.out.find("s             3000      100.0   100.0 [100.0]   [8997000]"), std::string::npos) << r.out;
}

}  // namespace
