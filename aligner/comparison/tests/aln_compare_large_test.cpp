// aln_compare on many sequences through the built zorvak, under a cap on
// its resident size.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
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

// The report by pair of sequences of more sequences than the machine can
// hold is refused once the two files are read, before both are restricted
// to their shared sequences: that step compares every name with every other
// and reconciles the residues of each pair (here every sequence differs
// between the files, which it reports), and took a minute on 50,000 rows.
TEST(AlnCompareLarge, APairReportBeyondTheMachineIsRefusedBeforeTheRestriction) {
  const double memory = (double)sysconf(_SC_PHYS_PAGES) * (double)sysconf(_SC_PAGE_SIZE);
  const int n = (int)std::ceil(1.05 * std::sqrt(memory / 32)) + 1;  // about 32 bytes a pair
  std::string al1, al2;
  for (int i = 0; i < n; i++) {
    al1 += ">s" + std::to_string(i) + "\nA\n";
    al2 += ">s" + std::to_string(i) + "\nC\n";
  }
  zvcap::Capped_dir box;
  box.write("a1.fa", al1);
  box.write("a2.fa", al2);
  const zvcap::Capped_run r =
      box.run(ZORVAK_BIN, {"-other_pg", "aln_compare", "-al1", "a1.fa", "-al2", "a2.fa", "-io_format", "p"}, 1000);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 1000);
  EXPECT_NE(r.err.find("the report by pair of sequences (-io_format with p) of " + std::to_string(n) +
                       " sequences would take about "),
            std::string::npos)
      << r.err.substr(0, 1000);
  EXPECT_EQ(r.err.find("DISCREPANCY"), std::string::npos) << r.err.substr(0, 1000);
}

}  // namespace
