// Namesakes through the built zorvak, each run under a cap on its resident
// size: two inputs of the aligner, and every other path that makes two
// sequences of one name one.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <string>
#include <utility>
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

// Every path that meets two sequences of one name makes them one by the same
// string search, or refuses them at once naming the sequence, run as its
// callers run it: the aligner's inputs, a profile input, aln_compare, the
// structure tools' inputs and seq_reformat's selection of pieces of rows.
TEST(NamesakeRuns, EveryPathKeepsAnExtensionAndRefusesAMismatch)
{
  const std::string x = "MKDLEAKIRELWGGHPNSTVQ", y = "MKELEAKIRELWGGHPNSTVQ";
  const std::string longer = x + "WWDE", changed = "MKDLEAKIRELWGGHPNSTVW";
  const std::string pair = ">x\n" + x + "\n>y\n" + y + "\n";
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    bool refused;
    std::string kept_in;  // the output file that shows x kept whole, or ""
    std::string kept;     // x's residues there
  };
  // The aligner (merge of its inputs) and its profile input: x in the
  // second input, or the profile named after its file.
  auto aligner = [&](const std::string &what, const std::string &second, bool refused) {
    return Case{"aligner inputs, " + what,
                {{"first.fa", pair}, {"second.fa", ">x\n" + second + "\n"}},
                {"-seq", "first.fa,second.fa", "-output", "fasta_aln", "-outfile", "out.fa"},
                refused, refused ? "" : "out.fa", longer};
  };
  auto profile = [&](const std::string &what, const std::string &named, bool refused) {
    return Case{"profile input, " + what,
                {{"p.aln", ">a\n" + x + "\n>b\n" + x + "\n"}, {"s.fa", ">y\n" + y + "\n>p.aln\n" + named + "\n"}},
                {"-in", "Ss.fa", "Rp.aln", "-output", "fasta_aln", "-outfile", "out.fa"},
                refused, "", ""};
  };
  auto compare = [&](const std::string &what, const std::string &second, bool refused) {
    auto padded = [&](const std::string &row) { return row + std::string(longer.size() - row.size(), '-'); };
    return Case{"aln_compare, " + what,
                {{"al1.fa", ">x\n" + padded(x) + "\n>y\n" + padded(y) + "\n"},
                 {"al2.fa", ">x\n" + padded(second) + "\n>y\n" + padded(y) + "\n"}},
                {"-other_pg", "aln_compare", "-al1", "al1.fa", "-al2", "al2.fa"},
                refused, "", ""};
  };
  auto structure = [&](const std::string &what, const std::string &named, bool refused) {
    return Case{"structure tools' inputs, " + what,
                {{"aln.fa", pair}, {"s.fa", ">x\n" + named + "\n"}},
                {"-other_pg", "irmsd", "-aln", "aln.fa", "-in", "Ss.fa"},
                refused, "", ""};
  };
  auto pieces = [&](const std::string &what, std::vector<std::string> ranges, bool refused) {
    std::vector<std::string> args = {"-other_pg", "seq_reformat", "-in", "e.fa", "-action", "+keep_name", "+extract_seq"};
    args.insert(args.end(), ranges.begin(), ranges.end());
    for (const char *w : {"-output", "fasta_seq", "-out", "out.fa"}) args.push_back(w);
    return Case{"seq_reformat +extract_seq, " + what, {{"e.fa", pair}}, args, refused, refused ? "" : "out.fa", x};
  };
  const std::vector<Case> cases = {
      aligner("an extension", longer, false),
      aligner("one residue differs", changed, true),
      profile("the sequence extends the profile", longer, false),
      profile("one residue differs", "MKDLEAKIRQLW", true),
      compare("an extension", longer, false),
      compare("one residue differs", changed, true),
      structure("an extension", longer, false),
      structure("one residue differs", changed, true),
      pieces("pieces that overlap", {"x", "1", "10", "x", "5", "21"}, false),
      pieces("pieces that do not meet", {"x", "1", "5", "x", "12", "21"}, true),
  };
  struct Outcome {
    zvcap::Capped_run run;
    std::map<std::string, std::string> kept;
  };
  std::vector<std::future<Outcome>> runs;
  for (const Case &c : cases)
    runs.push_back(std::async(std::launch::async, [&c] {
      zvcap::Capped_dir box;
      for (const auto &f : c.files) box.write(f.first, f.second);
      Outcome o{box.run(ZORVAK_BIN, c.args, 600), {}};
      if (!c.kept_in.empty()) o.kept = residues_by_name(box.path(c.kept_in));
      return o;
    }));
  for (size_t k = 0; k < cases.size(); k++) {
    const Case &c = cases[k];
    SCOPED_TRACE(c.what);
    const Outcome o = runs[k].get();
    const zvcap::Capped_run &r = o.run;
    EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
    if (c.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES[FATAL:ZORVAK]"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(std::string(c.what.find("profile") == 0 ? "p.aln" : "x") + " in ["), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 600);
    EXPECT_EQ(r.err.find("IMPOSSIBLE TO RECONCILIATE"), std::string::npos);
    if (!c.kept_in.empty()) {
      const auto it = o.kept.find("x");
      ASSERT_NE(it, o.kept.end());
      EXPECT_EQ(it->second, c.kept);
    }
  }
}

// A DNA sequence of n bases drawn from seed.
std::string dna(size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += "ACGT"[rng() % 4];
  return s;
}

// Long namesakes are made one, or refused, without an alignment of the two:
// a full alignment of two 20,000-residue namesakes took 3.2 GB, of two
// 100,000-residue ones more than the machine; aln_compare ran past 3 GB on
// two 20,000-base ones.
TEST(NamesakeRuns, LongNamesakesStayWithinACap)
{
  const std::string whole = protein(50000, 11);
  const std::string changed = whole.substr(0, 9999) + (whole[9999] == 'W' ? "Y" : "W") + whole.substr(10000, 10000);
  const std::string bases = dna(20000, 12);
  const std::string base_changed = bases.substr(0, 10000) + (bases[10000] == 'A' ? "C" : "A") + bases.substr(10001);
  const std::vector<std::string> align = {"-seq", "first.fa,second.fa", "-output", "fasta_aln", "-outfile", "out.fa"},
                                 compare = {"-other_pg", "aln_compare", "-al1", "first.fa", "-al2", "second.fa"};
  struct Case {
    const char *what;
    std::string first, second;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"50,000 residues after their 25,000 first", whole.substr(0, 25000), whole, align, 0},
      {"20,000 residues, one differs", whole.substr(0, 20000), changed, align, 1},
      {"aln_compare, 20,000 bases after their 12,000 first", bases.substr(0, 12000), bases, compare, 0},
      {"aln_compare, 20,000 bases, base 10,001 differs", bases, base_changed, compare, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zvcap::Capped_dir box;
    box.write("first.fa", ">x\n" + c.first + "\n");
    box.write("second.fa", ">x\n" + c.second + "\n");
    const zvcap::Capped_run r = box.run(ZORVAK_BIN, c.args, 400);
    EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 400);
    if (c.status) {
      EXPECT_NE(r.err.find("IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES"), std::string::npos);
      EXPECT_NE(r.err.find("x in [second.fa]:\n"), std::string::npos);
      EXPECT_FALSE(std::ifstream(box.path("out.fa")).good());
    } else if (c.args == align) {
      const std::string x = residues_by_name(box.path("out.fa"))["x"];
      EXPECT_EQ(x.size(), c.second.size());
      EXPECT_TRUE(x == c.second);
    }
  }
}

}  // namespace
