// The built programs on fixture files.
#include "e2e_helpers.h"

using namespace vesk_test;

// Run with no file name, the program prints its usage to standard error and exits with 1. The
// first line repeats the path it was started by, hence bin("vesk") in the expected text.
TEST_F(E2eTest, UsageWithoutArguments) {
  RunResult r = run_in(dir, {bin("vesk")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Usage: " + bin("vesk") + " File_of_reads [options]\n\n"), std::string::npos) << r.err;
  // This piece spans the end of the introduction and the first option, so it also pins the heading
  // and line breaks between them.
  EXPECT_NE(r.err.find("and the file of constraints named 'xyz.con'.\nOptions (default values):\n"
                       "  -a  N  specify band expansion size N > 10 (20)\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("  -z  N  specify min no. of good reads at clip pos N > 0 (3)\n"), std::string::npos);
}

// Each message is compared with the whole of standard error, so an extra line fails the case too.
TEST_F(E2eTest, FatalMessages) {
  copy_data("filter/ten.fa", "ten.fa");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"ten.fa", "-d", "20"}, "Value for max qscore sum at differences must be >= 20\n"},
      {{"ten.fa", "-q", "5"}, "Wrong option letter \n"},
      {{"missing.fa", "-a", "30"}, "Cannot open missing.fa.\n"},
  };
  for (auto &c : cases) {
    std::vector<std::string> args = {bin("vesk")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // no file is opened before the options are checked
  EXPECT_NE(std::system(("test -e " + quote(path("ten.fa.vesk.info"))).c_str()), 0);
}

// The value counts fit (8 and 4), which leaves the names as the only difference. Read "a one"
// passes against ">a", so the message names b, the second read.
TEST_F(E2eTest, QualityFileNamesMustMatch) {
  write_file(path("r.fa"), ">a one\nACGTACGT\n>b\nACGT\n");
  write_file(path("r.fa.qual"), ">a\n30 30 30 30 30 30 30 30\n>c\n30 30 30 30\n");
  RunResult r = run_in(dir, {bin("vesk"), "r.fa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Seq name and its .qual name are different for fragment: b\n\n");
}

TEST_F(E2eTest, TenReadsWithoutQualities) {
  copy_data("filter/ten.fa", "ten.fa");
  RunResult r = run_in(dir, {bin("vesk"), "ten.fa", "-x", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  // For ten reads the pair count is 10 * 9 = 90. Searching backwards from position 0 can match
  // only at the start, so this must be the first line of output.
  EXPECT_EQ(r.out.rfind("Number of segment pairs = 90; number of pairwise comparisons = 4\n", 0), 0u) << r.out;
  // With "-x t" the information file is ten.fa.t.info; without -x the middle part is "vesk".
  EXPECT_EQ(read_file(path("ten.fa.t.info")).rfind("No file of quality values (.qual) is found\n", 0), 0u);
}

TEST_F(E2eTest, SimulatedSetStagesAndChimeras) {
  // The quality file is found by its name beside the reads; no option names it.
  for (const char *f : {"sim.fa", "sim.fa.qual"}) copy_data(f, f);
  RunResult r = run_in(dir, {bin("vesk"), "sim.fa", "-x", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string info = read_file(path("sim.fa.t.info"));
  // the stage lines, in this order
  size_t at = 0;
  for (const char *line : {"Number of overlaps saved: ", "ComputeOverlap done\n", "Chimera: chim",
                           "IdentifyChimeras done\n", "Number of overlaps removed: ", "RemovePoorOverlaps done\n",
                           "ASSEM done\n", "ComputDistForContigs done\n"}) {
    size_t p = info.find(line, at);
    ASSERT_NE(p, std::string::npos) << line << "\n" << info;
    // The next search starts at this match, so a stage line that comes too early is not found.
    at = p;
  }
  // Both chimeras are searched from the start of the text, so either may be reported first.
  EXPECT_NE(info.find("Chimera: chim1 at base "), std::string::npos);
  EXPECT_NE(info.find("Chimera: chim2 at base "), std::string::npos);
  EXPECT_EQ(info.find("No file of quality values"), std::string::npos);
}

TEST_F(E2eTest, GrinderLambdaSet) {
  const std::string lambda = "/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz";
  // An empty result from read_file counts as a missing genome, and the test is skipped.
  if (!have_program("grinder") || read_file(lambda).empty()) GTEST_SKIP() << "grinder or bowtie2-examples missing";
  ASSERT_EQ(std::system(("zcat " + quote(lambda) + " >" + quote(path("lambda.fa"))).c_str()), 0);
  // The fixed random seed (-rs 1) makes grinder draw the same reads on each run, and -bn g gives
  // its files the prefix "g-reads".
  RunResult g = run_in(dir, {"grinder", "-rf", "lambda.fa", "-cf", "3", "-rd", "700", "normal", "100", "-md",
                             "linear", "0.5", "2", "-mr", "80", "20", "-ql", "30", "10", "-id", "2500", "normal",
                             "300", "-mo", "FR", "-rs", "1", "-bn", "g", "-od", "."});
  ASSERT_EQ(g.status, 0) << g.err;
  write_file(path("g.fa"), read_file(path("g-reads.fa")));
  // Grinder's g-reads.qual lacks the ".fa" that vesk expects before ".qual", so both files are
  // copied to matching names. The last check fails if the qualities were not picked up.
  write_file(path("g.fa.qual"), read_file(path("g-reads.qual")));
  RunResult r = run_in(dir, {bin("vesk"), "g.fa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Number of segment pairs = "), std::string::npos);
  EXPECT_EQ(read_file(path("g.fa.vesk.info")).find("No file of quality values"), std::string::npos);
}
