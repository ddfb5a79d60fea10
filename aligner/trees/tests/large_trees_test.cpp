// Trees of many leaves and deep trees through the built zorvak, each run
// under a cap on its resident size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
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

// Tree tools whose tables grow with the square of the leaves passed 6 GB
// within 40 s on 200,000 leaves: they estimate their tables first and
// refuse, naming the action, past the memory available. The tree is sized
// so that one tree's split lists pass the machine's memory; the cap leaves
// room for the sanitizer's share of reading two such trees.
struct Square_tool {
  const char *action;
  std::vector<std::string> words;  // after -in tree.dnd
};

class SquareTables : public testing::TestWithParam<Square_tool> {};

TEST_P(SquareTables, AreRefusedPastTheMemoryAvailable) {
  const double memory = (double)sysconf(_SC_PHYS_PAGES) * (double)sysconf(_SC_PAGE_SIZE);
  const int n = (int)std::ceil(std::sqrt(1.1 * memory / 24));  // 2n nodes x 3n ints
  Capped_dir box;
  const std::string tree = balanced(0, n) + ";\n";
  box.write("tree.dnd", tree);
  box.write("trees.list", tree + tree);
  std::vector<std::string> args = {"-other_pg", "seq_reformat", "-in", "tree.dnd"};
  args.insert(args.end(), GetParam().words.begin(), GetParam().words.end());
  const Capped_run r = box.run(ZORVAK_BIN, args, 1500, 120);
  EXPECT_FALSE(r.over_cap) << r.peak_kb << " KB";
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 400);
  const std::string who = GetParam().action[0] ? std::string(": action ") + GetParam().action + ": the split lists"
                                               : ": the split lists of the binary tree layout";
  EXPECT_NE(r.err.find(who), std::string::npos) << r.err.substr(0, 400);
  EXPECT_NE(r.err.find(" of " + std::to_string(n) + " sequences need about "), std::string::npos) << r.err.substr(0, 400);
  EXPECT_NE(r.err.find(" available on this machine [FATAL:ZORVAK]"), std::string::npos) << r.err.substr(0, 400);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SquareTables,
    testing::Values(Square_tool{"tree2dist", {"-action", "+tree2dist"}},
                    Square_tool{"tree2node", {"-action", "+tree2node"}},
                    Square_tool{"tree2group", {"-action", "+tree2group", "2", "0"}},
                    Square_tool{"tree2dpatree", {"-action", "+tree2dpatree", "-output", "newick"}},
                    Square_tool{"collapse_tree", {"-action", "+collapse_tree", "AB", "s0", "s1", "-output", "newick"}},
                    Square_tool{"tree2collapse", {"-action", "+tree2collapse", "_x", "-output", "newick"}},
                    Square_tool{"node_sort", {"-action", "+node_sort", "s0"}},
                    Square_tool{"tree_cmp", {"-in2", "tree.dnd", "-action", "+tree_cmp", "-output", "no"}},
                    Square_tool{"split_cmp", {"-in2", "tree.dnd", "-action", "+split_cmp"}},
                    Square_tool{"tree_cmp_list", {"-in2", "trees.list", "-action", "+tree_cmp_list", "-output", "no"}},
                    Square_tool{"", {"-output", "binary"}}),
    [](const testing::TestParamInfo<Square_tool> &info) {
      return info.param.action[0] ? std::string(info.param.action) : std::string("binary_output");
    });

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
