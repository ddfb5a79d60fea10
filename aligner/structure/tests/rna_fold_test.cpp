// RNA fold library: base pairs, the fold and its library lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "structure/rna_fold.h"
#include "library/lib_file.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"
#include "structure_env.h"

namespace {

// Checks which bases may pair, the bracket string of a fold and the library lines made from it.
// fold_of copies the result of nussinov into a string and frees the buffer with vfree, so folds
// can be compared by value. library_pairs writes the library of one sequence, checks its fixed
// head and tail and hands back the pair lines between them. The later tests cover the temporary
// file, the library layer and the bracket walk itself.
std::string fold_of(const char *s, int m = 2) {
  char *f = nussinov(s, m);
  std::string out = f;
  vfree(f);
  return out;
}

// The pair lines of the library of s.
std::string library_pairs(const std::string &name, const char *s) {
  const std::string file = run_folder() + name + ".lib";
  rna_struc2rna_lib(name.c_str(), s, const_cast<char *>(file.c_str()));
  const std::string text = read_file(file);
  const std::string head = "! ZV_LIB_FORMAT_01\n1\n" + name + " " + std::to_string(std::string(s).size()) + " " + s +
                           "\n#1 1\n";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  const std::string tail = "! SEQ_1_TO_N\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // When nothing pairs, head and tail touch and the result is an empty string.
  return text.substr(head.size(), text.size() - head.size() - tail.size());
}

TEST(BasePair, PairsInEitherOrderAndCase) {
  for (const char *p : {"GC", "CG", "AU", "UA", "GU", "UG", "gc", "Gc", "ua", "gU"}) EXPECT_EQ(basePair(p[0], p[1]), 1) << p;
  // Only U partners A and G: T is not read as U, so AT, TA and GT fail.
  for (const char *p : {"GG", "AA", "AC", "AT", "TA", "GT", "CU", "NN", "--"}) EXPECT_EQ(basePair(p[0], p[1]), 0) << p;
}

TEST(Nussinov, Folds) {
  // GGGCCC holds two pairs at most, since a third would join the neighbours 3 and 4. "((..))" has
  // two as well, so the tie rule alone decides for "((.)).".
  const struct {
    const char *seq, *fold;
  } cases[] = {
      {"GGGAAACCC", "(((...)))"},
      {"gggaaaccc", "(((...)))"},
      {"GGGCCC", "((.))."},  // an unpaired 3' end wins ties
      {"GGGAAAUUU", "(((...)))"},
      {"GGTTTCC", "((...))"},  // T pairs with nothing
      {"AATTT", "....."},
      {"", ""},
      {"G", "."},
      {"GC", ".."},
      {"GAC", "(.)"},  // partners m apart
      {"GAACAAU", "(..)(.)"},
      {"GAAC", "(..)"},
  };
  for (const auto &c : cases) EXPECT_EQ(fold_of(c.seq), c.fold) << c.seq;
  // G and C are two positions apart, which is enough for m = 2 but not for 3.
  EXPECT_EQ(fold_of("GAC", 3), "...");  // shorter than m + 1 residues
}

TEST(RnaLibrary, PairsInTheOrderOfTheirClosingPositions) {
  // Positions count from 1. The innermost pair closes first, at 7, so it leads the list, and 1 9
  // comes last.
  EXPECT_EQ(library_pairs("hairpin", "GGGAAACCC"), "3 7 100\n2 8 100\n1 9 100\n");
  EXPECT_EQ(library_pairs("short", "GGGCCC"), "2 4 100\n1 5 100\n");
  EXPECT_EQ(library_pairs("tiny", "GC"), "");
  EXPECT_EQ(library_pairs("two", "GAACAAU"), "1 4 100\n5 7 100\n");
}

TEST(RnaLibrary, TemporaryFileWhenNoneIsGiven) {
  char *file = rna_struc2rna_lib("t", "GGGAAACCC", nullptr);
  // Stops here on null, because the returned name is the only way to reach the file.
  ASSERT_NE(file, nullptr);
  EXPECT_NE(read_file(file).find("1 9 100"), std::string::npos);
}

// Once connected, the library layer lists one fold library per sequence.
TEST(RnaLibrary, LibraryLayerListsOneFoldLibraryPerSequence) {
  connect_rna_fold_library();
  Sequence *S = zvt::make_seq({{"hairpin", "GGGAAACCC"}, {"flat", "AAAAA"}});
  const std::string list = run_folder() + "folds.list";
  EXPECT_STREQ(seq2rna_lib(S, list.c_str()), list.c_str());
  // Each line of the list is itself a file name, opened further down to look at the library of
  // that sequence.
  std::istringstream lines(read_file(list));
  std::string first, second, more;
  ASSERT_TRUE(std::getline(lines, first) && std::getline(lines, second));
  EXPECT_FALSE(std::getline(lines, more));
  EXPECT_NE(read_file(first).find("hairpin 9 GGGAAACCC\n#1 1\n3 7 100\n2 8 100\n1 9 100\n"), std::string::npos);
  // A sequence that does not fold still gets a library, with its block left empty.
  EXPECT_NE(read_file(second).find("flat 5 AAAAA\n#1 1\n! SEQ_1_TO_N\n"), std::string::npos);
  free_sequence(S, -1);
}

TEST(DisplayRnaSs, ReturnsTheClosingBracket) {
  FILE *fp = tmpfile();
  // The walk starts at index 1, just inside the bracket opened at 0, and returns the index where
  // that one closes, 8.
  EXPECT_EQ(display_rna_ss(1, "GGGAAACCC", "(((...)))", fp), 8);
  // Moves back to the start, which is also required between writing to a stream and reading from
  // it.
  rewind(fp);
  char buf[100] = "";
  fgets(buf, sizeof buf, fp);
  EXPECT_STREQ(buf, "3 7 100\n");
  fclose(fp);
}

}  // namespace
