// The fast aligner on one long sequence through the built zorvak, under a
// cap on its resident size.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <fstream>
#include <string>

#include "trees/tests/capped_run.h"

namespace {

// A record of six ints and three state entries per cell of the band: a
// 5,000,000-residue sequence with a 50-residue one took 22 GB, 200,000
// residues over 2 GB.
TEST(RapselLarge, OneLongSequenceAlignsInMemoryOfItsBand) {
  std::mt19937 rng(5);
  std::string long_seq;
  for (int i = 0; i < 200000; i++) long_seq += "ACGT"[rng() % 4];
  const std::string short_seq = long_seq.substr(123456, 50);
  zvcap::Capped_dir box;
  box.write("long.fa", ">long\n" + long_seq + "\n>short\n" + short_seq + "\n");
  const zvcap::Capped_run r =
      box.run(ZORVAK_BIN, {"-other_pg", "rapsel", "-i", "long.fa", "-o", "out.fa", "-b", "ktup"}, 250);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  ASSERT_EQ(r.status, 0) << r.err;
  // the short sequence stands under its copy in the long one
  std::ifstream file(box.path("out.fa"));
  std::string header, row, long_row, short_row;
  while (std::getline(file, header) && std::getline(file, row)) (header == ">long" ? long_row : short_row) = row;
  EXPECT_EQ(long_row, long_seq);
  EXPECT_EQ(short_row, std::string(123456, '-') + short_seq + std::string(200000 - 123456 - 50, '-'));
}

// A merge whose cells cannot fit the memory available ends the run before
// it allocates them: with the default engine, two sequences of lengths L and
// 2L (a band of L by L cells), with the full engine the whole matrix; L is
// chosen so that the band takes twice the machine's memory. The sequences
// share no word, so that the own finder runs at once.
TEST(RapselLarge, AMergeBeyondTheMachinesMemoryEndsWithAMessage) {
  const double memory = (double)sysconf(_SC_PHYS_PAGES) * (double)sysconf(_SC_PAGE_SIZE);
  const int L = (int)std::ceil(std::sqrt(4 * memory));
  zvcap::Capped_dir box;
  box.write("two.fa", ">a\n" + std::string(L, 'A') + "\n>c\n" + std::string(2 * L, 'C') + "\n");
  box.write("two.tree", "0 1 2\n");
  for (const char *engine : {"fast", "gotoh"}) {
    const zvcap::Capped_run r = box.run(
        ZORVAK_BIN, {"-other_pg", "rapsel", "-i", "two.fa", "-t", "two.tree", "-o", "out.fa", "-b", "ktup", "-m", engine},
        300);
    EXPECT_FALSE(r.over_cap) << engine << " " << r.peak_kb << " KB";
    EXPECT_EQ(r.status, 1) << engine;
    const std::string head = "aligning sequence 1 (" + std::to_string(L) + " columns) with sequence 2 (" +
                             std::to_string(2 * L) + " columns) takes about ";
    EXPECT_NE(r.err.find(head), std::string::npos) << engine << ": " << r.err.substr(0, 400);
    EXPECT_NE(r.err.find("available on this machine: "), std::string::npos) << engine;
  }
}

}  // namespace
