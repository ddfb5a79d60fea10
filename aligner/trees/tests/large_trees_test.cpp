// Trees of many leaves and deep trees through the built zorvak, each run
// under a cap on its resident size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capped_run.h"

namespace {

using zvcap::Capped_dir;
using zvcap::Capped_run;

// A random rooted tree of n leaves s0..s<n-1>, written as the Newick writer
// writes it (leaf lengths 0.1, inner lengths 0.05, none at the root).
std::string random_tree(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> parts;
  for (int i = 0; i < n; i++) parts.push_back("s" + std::to_string(i) + ":0.10000");
  while (parts.size() > 1) {
    std::swap(parts[rng() % parts.size()], parts.back());
    std::string a = parts.back();
    parts.pop_back();
    std::swap(parts[rng() % parts.size()], parts.back());
    std::string b = parts.back();
    parts.pop_back();
    parts.push_back("(" + a + "," + b + ")" + (parts.empty() ? "" : ":0.05000"));
  }
  return parts[0] + ";\n";
}

// ((..(a,b0),b1)..,b<levels-1>);
std::string caterpillar(int levels) {
  std::string text(levels, '(');
  text += "a";
  for (int i = 0; i < levels; i++) text += ",b" + std::to_string(i) + ")";
  return text + ";\n";
}

// Each node used to hold four lists as long as the whole leaf set: 4,000
// leaves took over half a gigabyte.
TEST(LargeTrees, ManyLeavesAreReadAndWrittenInMemoryOfTheirSize) {
  Capped_dir box;
  const std::string tree = random_tree(4000, 7);
  box.write("t.dnd", tree);
  const Capped_run r = box.run(ZORVAK_BIN, {"-other_pg", "seq_reformat", "-in", "t.dnd", "-output", "newick"}, 200);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == tree) << "the tree written differs from the tree read (" << r.out.size() << " bytes)";
}

// A balanced tree over the leaves s<lo>..s<hi-1>, written as the writer
// writes it, without the length of its top.
std::string balanced(int lo, int hi) {
  if (hi - lo == 1) return "s" + std::to_string(lo);
  const int mid = (lo + hi) / 2;
  auto child = [](int a, int b) { return balanced(a, b) + (b - a == 1 ? ":0.10000" : ":0.05000"); };
  return "(" + child(lo, mid) + "," + child(mid, hi) + ")";
}

// Each node listed the leaves below it: under a spine of 8,000 levels that
// is leaves x depth, 4.3 GB for 100,000 leaves read from a 1 MB file. One
// spine leaf named like a leaf below sent the reader back to those lists
// (over 6 GB): the shared list holds leaf occurrences, not names.
TEST(LargeTrees, ADeepSpineOverManyLeavesIsReadInMemoryOfItsSize) {
  const int levels = 8000, below = 92000;
  for (const bool repeated : {false, true}) {
    std::string tree(levels, '(');
    tree += balanced(0, below);
    for (int i = 0; i < levels; i++)
      tree += ":0.05000," + (repeated && i == 4000 ? std::string("s77") : "b" + std::to_string(i)) + ":0.10000)";
    tree += ";\n";
    Capped_dir box;
    box.write("spine.dnd", tree);
    const Capped_run r =
        box.run(ZORVAK_BIN, {"-other_pg", "seq_reformat", "-in", "spine.dnd", "-output", "newick"}, 800, 300);
    EXPECT_FALSE(r.over_cap) << repeated << ": " << r.peak_kb << " KB";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == tree) << repeated << ": the tree written differs from the tree read (" << r.out.size()
                               << " bytes)";
  }
}

TEST(LargeTrees, TreesDeeperThanTheLimitEndWithAMessage) {
  Capped_dir box;
  box.write("deep.dnd", caterpillar(10001));
  const Capped_run r =
      box.run(ZORVAK_BIN, {"-other_pg", "seq_reformat", "-in", "deep.dnd", "-output", "newick"}, 200);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the tree of deep.dnd is 10001 levels deep, more than the 10000 levels"), std::string::npos)
      << r.err;
}

// A guide tree 30,000 levels deep ended the aligner by a stack overflow
// while it was read: its leaves are counted first.
TEST(LargeTrees, ADeepGuideTreeIsReadWithoutOverflow) {
  Capped_dir box;
  std::string ten;
  for (int i = 0; i < 10; i++) ten += ">s" + std::to_string(i) + "\nACDEFGHIKLMNPQRSTVWY\n";
  box.write("ten.fa", ten);
  box.write("u.dnd", caterpillar(30000));
  const Capped_run r = box.run(ZORVAK_BIN, {"ten.fa", "-usetree", "u.dnd", "-quiet"}, 300);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("tree not compatible with alignment (10 sequences in alignment and 30001 in tree"),
            std::string::npos)
      << r.err;
}

}  // namespace
