// Namesakes in two inputs through the built zorvak, each run under a cap on
// its resident size.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "trees/tests/capped_run.h"

namespace {

// A protein of n residues drawn from seed.
std::string protein(size_t n, unsigned seed)
{
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += aa[rng() % aa.size()];
  return s;
}

// The rows of a FASTA file by name, gaps left out, in upper case (the run
// may write them in either).
std::map<std::string, std::string> residues_by_name(const std::string &path)
{
  std::map<std::string, std::string> rows;
  std::ifstream in(path);
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      name = line.substr(1);
      continue;
    }
    for (char c : line)
      if (c != '-') rows[name] += (char)toupper((unsigned char)c);
  }
  return rows;
}

// Two inputs name x: the run aligns the union of the two, or refuses them
// before writing anything. The first input also holds y and z.
TEST(NamesakeRuns, TwoInputsNameOneSequence)
{
  const std::string x = "MKDLEAKIRELWGGHPNSTVQ";
  struct Case {
    const char *what;
    std::string option, second, x_aligned;  // x_aligned empty: refused
  } cases[] = {
      {"its end on x's start", "-seq", ">x\nPPGMKDLEAKIR\n", "PPGMKDLEAKIRELWGGHPNSTVQ"},
      {"x's end on its start", "-seq", ">x\nHPNSTVQwwde\n", x + "WWDE"},
      {"x's end on its start, in an alignment", "-aln", ">x\nHPNST-VQWW\n>w\nHPNSTAVQWW\n",
       x + "WW"},
      {"residues missing inside", "-seq", ">x\nMKDLEAELWGGHPNQ\n", x},
      {"a piece of it", "-seq", ">x\nLWGGH\n", x},
      {"one residue differs", "-seq", ">x\nMKDLEAKIRELWGGHPNSTVW\n", ""},
      {"ends alike by chance", "-seq", ">x\nQKDLEAKIRELWGGHPNSTVM\n", ""},
      {"nothing alike", "-seq", ">x\nWWWWW\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zvcap::Capped_dir box;
    box.write("first.fa", ">x\n" + x + "\n>y\nMKELEAKIRELWGGHPNSTVQ\n>z\nMRDLEAKIRELWGGHPASTVQ\n");
    box.write("second.fa", c.second);
    std::vector<std::string> args = {"-seq", "first.fa", c.option, "second.fa", "-n_core", "1",
                                     "-output", "fasta_aln", "-outfile", "out.fa"};
    const zvcap::Capped_run r = box.run(ZORVAK_BIN, args, 600);
    EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
    if (c.x_aligned.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("x in [second.fa]:\n"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES[FATAL:ZORVAK]"), std::string::npos) << r.err;
      EXPECT_FALSE(std::ifstream(box.path("out.fa")).good());
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(residues_by_name(box.path("out.fa"))["x"], c.x_aligned);
  }
}

// Long namesakes are made one, or refused, without an alignment of the two:
// a full alignment of two 20,000-residue namesakes took 3.2 GB, of two
// 100,000-residue ones more than the machine.
TEST(NamesakeRuns, LongNamesakesStayWithinACap)
{
  const std::string whole = protein(50000, 11);
  const std::string changed = whole.substr(0, 9999) + (whole[9999] == 'W' ? "Y" : "W") + whole.substr(10000, 10000);
  struct Case {
    const char *what;
    std::string first, second;
    int status;
  } cases[] = {
      {"50,000 residues after their 25,000 first", whole.substr(0, 25000), whole, 0},
      {"20,000 residues, one differs", whole.substr(0, 20000), changed, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zvcap::Capped_dir box;
    box.write("first.fa", ">x\n" + c.first + "\n");
    box.write("second.fa", ">x\n" + c.second + "\n");
    const zvcap::Capped_run r =
        box.run(ZORVAK_BIN, {"-seq", "first.fa,second.fa", "-output", "fasta_aln", "-outfile", "out.fa"}, 400);
    EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 400);
    if (c.status) {
      EXPECT_NE(r.err.find("IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES"), std::string::npos);
      EXPECT_FALSE(std::ifstream(box.path("out.fa")).good());
    } else {
      const std::string x = residues_by_name(box.path("out.fa"))["x"];
      EXPECT_EQ(x.size(), c.second.size());
      EXPECT_TRUE(x == c.second);
    }
  }
}

}  // namespace
