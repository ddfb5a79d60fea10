// The built programs on fixture files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "e2e_helpers.h"

using namespace vesk_test;

// Runs the built vesk and vesk_mates programs as separate processes on small inputs and judges
// them by exit status, exact messages and the files they leave. Each test has its own temporary
// folder, made before it and removed after it, so no test depends on another. run_in leaves
// run.out and run.err in that folder, which is why folder listings name both, while spawn leaves
// only run.err. Tests that need outside programs or a mount skip themselves when these are
// missing.
TEST_F(E2eTest, UsageWithoutArguments) {
  RunResult r = run_in(dir, {bin("vesk")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Usage: " + bin("vesk") + " File_of_reads [options]\n\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("and the file of constraints named 'xyz.con'.\nOptions (default values):\n"
                       "  -a  N  specify band expansion size N > 10 (20)\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("  -z  N  specify min no. of good reads at clip pos N > 0 (3)\n"), std::string::npos);
  // -x names the part of the output names that follows the reads file's name
  EXPECT_NE(r.err.find("  -x  N  specify prefix string for output file names (vesk)\n"
                       "         N follows the name of the file of reads: 'xyz.N.contigs', 'xyz.N.info', ...\n"
                       "  -y  N"),
            std::string::npos)
      << r.err;
}

// Each case must meet only its own fault, so the reads are copied under four names: the folder
// that stands in for c.fa's constraint file is not seen by the runs on ten.fa, w.fa or k.fa.
TEST_F(E2eTest, FatalMessages) {
  copy_data("filter/ten.fa", "ten.fa");
  copy_data("filter/ten.fa", "w.fa");
  copy_data("filter/ten.fa", "c.fa");
  copy_data("filter/ten.fa", "k.fa");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  // The constraint file is found by its name alone, the reads file's name plus .con, so this case
  // needs no option.
  ASSERT_EQ(mkdir(path("c.fa.con").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"ten.fa", "-d", "20"}, "Value for max qscore sum at differences must be >= 20\n"},
      {{"ten.fa", "-q", "5"}, "Wrong option letter: -q (the options are -a to -z, without -l and -q).\n"},
      {{"missing.fa", "-a", "30"}, "Cannot open missing.fa: " + std::string(std::strerror(ENOENT)) + ".\n"},
      // folders in place of the clipping and constraint files
      {{"w.fa", "-w", "sub"}, "Cannot open sub: not a regular file.\n"},
      {{"c.fa"}, "Cannot open c.fa.con: not a regular file.\n"},
      {{"k.fa", "-w", "clip.txt"}, "Clipping file: no read has name zz\n"},
  };
  write_file(path("clip.txt"), "zz 10 2 10 2\n");
  for (auto &c : cases) {
    std::vector<std::string> args = {bin("vesk")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 1);
    // A run may print its information lines after the message. split_failure cuts them off, so
    // that the comparison holds for early and late failures alike.
    EXPECT_EQ(split_failure(r.err).message, c.err);
  }
  // no file is opened before the options are checked
  EXPECT_NE(std::system(("test -e " + quote(path("ten.fa.vesk.info"))).c_str()), 0);
}

// Inputs are read twice: a folder, a device or a pipe is refused at once
// (each run is bounded, so a program that reads on fails instead of hanging).
TEST_F(E2eTest, InputsMustBeRegularFiles) {
  copy_data("filter/ten.fa", "ten.fa");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever. The
  // time limit below turns such a wait into a failed check.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string link;  // made a link to /dev/zero first
    std::string err;
  } cases[] = {
      {{"vesk", "/dev/zero"}, "", "Cannot open /dev/zero: not a regular file.\n"},
      {{"vesk", "sub"}, "", "Cannot open sub: not a regular file.\n"},
      {{"vesk", "fifo"}, "", "Cannot open fifo: not a regular file.\n"},
      {{"vesk", "ten.fa"}, "ten.fa.qual", "Cannot open ten.fa.qual: not a regular file.\n"},
      {{"vesk", "ten.fa"}, "ten.fa.con", "Cannot open ten.fa.con: not a regular file.\n"},
      {{"vesk", "ten.fa", "-w", "/dev/zero"}, "", "Cannot open /dev/zero: not a regular file.\n"},
      {{"vesk", "ten.fa", "-w", "fifo"}, "", "Cannot open fifo: not a regular file.\n"},
      {{"vesk_mates", "/dev/zero", "1", "2"}, "", "Cannot open /dev/zero: not a regular file.\n"},
      {{"vesk_mates", "fifo", "1", "2"}, "", "Cannot open fifo: not a regular file.\n"},
      {{"vesk_mates", "sub", "1", "2"}, "", "Cannot open sub: not a regular file.\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.link);
    if (!c.link.empty()) {
      ASSERT_EQ(symlink("/dev/zero", path(c.link).c_str()), 0);
    }
    // When the five seconds are over, timeout ends the program and exits with 124 instead of 1, so
    // a hang shows as a wrong status. The first word of a case is the program's name, expanded to
    // its full path here, and the rest are passed on as they are.
    std::vector<std::string> args = {"timeout", "5", bin(c.args[0])};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // The link has to go before the next case: a ten.fa.qual left in place would be met first by
    // the case that is about ten.fa.con.
    if (!c.link.empty()) std::remove(path(c.link).c_str());
  }
  // inputs are opened before the information file is made
  EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"fifo", "run.err", "run.out", "sub", "ten.fa"}));
}

// Two reads of one name would give one name two places in the results.
TEST_F(E2eTest, DuplicateReadNamesAreRefused) {
  const std::string ten = read_file(std::string(VESK_DATA) + "/filter/ten.fa");
  const size_t second_line = ten.find('\n', ten.find('\n') + 1);
  write_file(path("dup.fa"), ten + ten.substr(0, second_line + 1));
  RunResult r = run_in(dir, {bin("vesk"), "dup.fa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Two reads of dup.fa have the name \"f0\" (lines 1 and 61).\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"dup.fa", "run.err", "run.out"}));
}

TEST_F(E2eTest, QualityFileNamesMustMatch) {
  // Only the first word of a header counts as the name: "a one" matches "a" in the quality file,
  // so the message must be about the second record, where b meets c.
  write_file(path("r.fa"), ">a one\nACGTACGT\n>b\nACGT\n");
  write_file(path("r.fa.qual"), ">a\n30 30 30 30 30 30 30 30\n>c\n30 30 30 30\n");
  RunResult r = run_in(dir, {bin("vesk"), "r.fa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Seq name and its .qual name are different for fragment: b\n\n");
}

// A quality record with more values than its read has bases, and records
// after the last read, are said on standard error; the run goes on with the
// values it needs.
TEST_F(E2eTest, QualityFileLongerThanReads) {
  // The length of extra also sets the number of reads: five in the first three cases and 25 in the
  // last.
  struct Case {
    const char *name;
    std::vector<int> extra;  // values past each read's length
    std::string more;        // records after the last read
    std::string err;
  } cases[] = {
      {"same_length", std::vector<int>(5, 0), "", ""},
      {"two_longer", {0, 3, 0, 1, 0}, "",
       "More quality values than bases for fragment: r1 two words (only the first 60 are read)\n"
       "More quality values than bases for fragment: r3 two words (only the first 60 are read)\n"},
      {"more_records", std::vector<int>(5, 0), ">r5\n30 30\n>r6\n30\n",
       "File of quality values has more records than the file of reads, from: r5 (not read)\n"},
      {"many_longer", std::vector<int>(25, 2), "", ""},
  };
  // A fixed seed gives the same reads in each run of the test, so a failure can be repeated.
  std::mt19937 rng(7);
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string fa, qual;
    for (size_t i = 0; i < c.extra.size(); ++i) {
      std::string seq;
      for (int k = 0; k < 60; ++k) seq += "ACGT"[rng() % 4];
      fa += ">r" + std::to_string(i) + " two words\n" + seq + "\n";
      qual += ">r" + std::to_string(i) + "\n";
      // Values are written 20 to a line, with a line end after the 20th, 40th and 60th. A read
      // with three extra values therefore gets them on a fourth line, so the surplus is not just a
      // longer last line.
      for (int k = 0; k < 60 + c.extra[i]; ++k) qual += k % 20 == 19 ? "30\n" : "30 ";
      qual += "\n";
    }
    // The warnings are capped: with 25 reads that all have two values too many, the first 20 are
    // named one by one and the other 25 - 20 = 5 are summed up in a single line.
    if (std::string(c.name) == "many_longer") {
      for (int i = 0; i < 20; ++i)
        c.err += "More quality values than bases for fragment: r" + std::to_string(i) +
                 " two words (only the first 60 are read)\n";
      c.err += "5 more fragments with more quality values than bases\n";
    }
    write_file(path("q.fa"), fa);
    write_file(path("q.fa.qual"), qual + c.more);
    RunResult r = run_in(dir, {bin("vesk"), "q.fa"});
    // Surplus values are only warned about, so the run must still succeed. Comparing the whole of
    // standard error also proves that the same_length case prints nothing.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(E2eTest, TenReadsWithoutQualities) {
  copy_data("filter/ten.fa", "ten.fa");
  RunResult r = run_in(dir, {bin("vesk"), "ten.fa", "-x", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match only at the start of the text, so this and the similar checks
  // below mean "starts with". Ten reads give 10 * 9 = 90 pairs, of which only 4 are left to
  // compare.
  EXPECT_EQ(r.out.rfind("Number of segment pairs = 90; number of pairwise comparisons = 4\n", 0), 0u) << r.out;
  EXPECT_EQ(read_file(path("ten.fa.t.info")).rfind("No file of quality values (.qual) is found\n", 0), 0u);
  // the largest values of the length and overhang cutoffs
  r = run_in(dir, {bin("vesk"), "ten.fa", "-x", "t", "-o", "2147483647", "-h", "2147483647"});
  // 2147483647 is the top of a 32-bit int, so adding even 1 to such a cutoff in int arithmetic
  // would overflow. The run has to end normally with both cutoffs at that value.
  EXPECT_EQ(r.status, 0) << r.err;
}

namespace {

// Turns every LF into CR LF. The input must have plain LF ends, since a CR already there would be
// doubled.
std::string crlf(const std::string &s) {
  std::string r;
  for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return r;
}

// Joins the bases of all records into one string, leaving out headers and line ends. To get a
// single contig, the caller cuts the text down to that record first. A CR would be kept as if it
// were a base, so the text must have LF ends.
std::string fasta_seq(const std::string &text) {
  std::string s;
  bool header = false;
  for (char c : text) {
    if (c == '>') header = true;
    else if (c == '\n') header = false;
    else if (!header) s += c;
  }
  return s;
}

// Counts lines by their first characters only: for "a\nab\nb" and the prefix "a" the result is 2.
// A last line without a line end counts too, and an empty text gives 0.
int count_lines_starting(const std::string &text, const std::string &prefix) {
  int n = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find('\n', at);
    if (e == std::string::npos) e = text.size();
    if (text.compare(at, prefix.size(), prefix) == 0) ++n;
    at = e + 1;
  }
  return n;
}

}  // namespace

TEST_F(E2eTest, LargestMaxDistancesOnOneGapLink) {
  std::mt19937 rng(3);
  std::string s = random_bases(rng, 200), reads;
  // Four copies of one 200-base read overlap over their full length. The constraint file names the
  // same two reads twice, each time with the largest int as maximum distance: a plain int sum of
  // the two, 4294967294, would overflow.
  for (int i = 0; i < 4; ++i) reads += ">d" + std::to_string(i) + "\n" + s + "\n";
  write_file(path("d.fa"), reads);
  write_file(path("d.fa.con"), "d0 d1 0 2147483647\nd0 d1 0 2147483647\n");
  RunResult r = run_in(dir, {bin("vesk"), "d.fa"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// How vesk_mates pairs reads, as its usage and a file without pairs say it.
const std::string kMatePairing =
    "Two reads are mates when their names (headers up to the first blank) agree up to\n"
    "the first '.' and differ in the character after it, as clone1.f and clone1.r;\n"
    "names such as clone1/1 and clone1/2, or clone1_f and clone1_r, do not pair.\n";

// Reads named in another fashion pair with nothing: the constraint file is
// empty, the run succeeds, and standard error says how mates are named.
TEST_F(E2eTest, MatesSaysWhenNoReadsPair) {
  // The first two cases use common ways of naming mates that this program does not pair. The last
  // two cover the singular "1 read" and an empty reads file, which is no error either.
  const struct {
    const char *reads;
    const char *err;
  } cases[] = {
      {">clone1/1\nACGT\n>clone1/2\nACGT\n>clone2/1\nAC\n>clone2/2\nAC\n", "n.fa (4 reads)"},
      {">clone1_f\nACGT\n>clone1_r\nACGT\n", "n.fa (2 reads)"},
      {">clone1.f\nACGT\n", "n.fa (1 read)"},
      {"", "n.fa (0 reads)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reads);
    write_file(path("n.fa"), c.reads);
    RunResult r = run_in(dir, {bin("vesk_mates"), "n.fa", "2500", "3500"});
    EXPECT_EQ(r.status, 0);
    // The whole of standard error is compared, so the explanation of how mates are named must
    // follow the count of reads each time.
    EXPECT_EQ(r.err, std::string("No mate pair found in ") + c.err + "; n.fa.con is empty.\n" + kMatePairing);
    EXPECT_EQ(read_file(path("n.fa.con")), "");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(E2eTest, MatesFile) {
  // Each group of names tests one side of the rule. a1.r and a1.r2 both pair with a1.f but not
  // with each other, as both have r after the dot. b1 and B1 differ in case, c1 has no dot, and
  // y.f and y.f2 have the same letter there. x. pairs with x.f because the end of a name counts as
  // a different character.
  write_file(path("m.fa"),
             ">a1.f\nACGT\n>a1.r\nAC\n>a1.r2\nA\n>b1.f some words\nA\n>B1.r\nA\n>c1\nA\n>c1.r\nA\n"
             ">x.f\nA\n>x.\nA\n>y.f\nA\n>y.f2\nA\n");
  RunResult r = run_in(dir, {bin("vesk_mates"), "m.fa", "1000", "5000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A read's mates are listed from the last in the file to the first, so a1.r2 stands before a1.r.
  // The distances are right-aligned, ten columns for each.
  const std::string pairs =
      "a1.f a1.r2      1000      5000\n"
      "a1.f a1.r      1000      5000\n"
      "x.f x.      1000      5000\n";
  // Comparing the whole file proves as well that none of the other names was paired.
  EXPECT_EQ(read_file(path("m.fa.con")), pairs);
  // CR LF line ends give the same pairs
  write_file(path("c.fa"), crlf(read_file(path("m.fa"))));
  r = run_in(dir, {bin("vesk_mates"), "c.fa", "1000", "5000"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A CR kept at the end of a name would show up here: "x." would become "x.\r" and the written
  // pairs would differ.
  EXPECT_EQ(read_file(path("c.fa.con")), pairs);
  // a file that ends in a header may have lost the end of its name
  write_file(path("e.fa"), ">a1.f\nACGT\n>a1.r x");
  // The last header has no line end after it, so the reader cannot tell whether the name is whole.
  // The run must fail without leaving a constraint file, although a1.f and a1.r would pair as they
  // stand.
  r = run_in(dir, {bin("vesk_mates"), "e.fa", "1", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "The file of reads e.fa ends in the header of its last read (line 3): it may be cut short.\n");
  EXPECT_FALSE(exists(path("e.fa.con")));
  // One argument too few brings up the usage text, which ends with the same pairing rule as the
  // message for files without pairs.
  r = run_in(dir, {bin("vesk_mates"), "m.fa", "1000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Usage: " + bin("vesk_mates") + " File_of_Reads Min_Distance Max_Distance\n\n"
                   "  File_of_Reads  file of DNA reads in FASTA format\n"
                   "  Min_Distance   minimum length in bp of subclones\n"
                   "  Max_Distance   maximum length in bp of subclones\n\n" + kMatePairing);
  r = run_in(dir, {bin("vesk_mates"), "none.fa", "1", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot open none.fa: " + std::string(std::strerror(ENOENT)) + ".\n");
  ASSERT_EQ(mkdir(path("sub.fa").c_str(), 0755), 0);
  r = run_in(dir, {bin("vesk_mates"), "sub.fa", "1", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot open sub.fa: not a regular file.\n");
  EXPECT_NE(std::system(("test -e " + quote(path("sub.fa.con"))).c_str()), 0);
}

TEST_F(E2eTest, TenReadsWithoutConstraints) {
  copy_data("filter/ten.fa", "ten.fa");
  // an earlier run's results of constraints stay while this run fails, and
  // go when it ends well: they belong to no contig of this run
  write_file(path("ten.fa.con.t.results"), "an earlier run's\n");
  // The clipping file "none" does not exist, which makes this run fail while the earlier results
  // file is in place.
  RunResult r = run_in(dir, {bin("vesk"), "ten.fa", "-x", "t", "-w", "none"});
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(read_file(path("ten.fa.con.t.results")), "an earlier run's\n");
  // The same command without the bad option succeeds, and this time the old results file has to
  // disappear.
  r = run_in(dir, {bin("vesk"), "ten.fa", "-x", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  // no results file; an empty links file
  EXPECT_NE(std::system(("test -e " + quote(path("ten.fa.con.t.results"))).c_str()), 0);
  EXPECT_EQ(std::system(("test -e " + quote(path("ten.fa.t.contigs.links"))).c_str()), 0);
  // An empty string alone might not tell an empty file from a missing one, so the check above
  // first makes sure that the file exists.
  EXPECT_EQ(read_file(path("ten.fa.t.contigs.links")), "");
  // f0..f3 and f4/f5 make two contigs; f6..f9 are singlets with their whole headers
  EXPECT_EQ(count_lines_starting(read_file(path("ten.fa.t.contigs")), ">Contig"), 2);
  EXPECT_EQ(count_lines_starting(read_file(path("ten.fa.t.singlets")), ">f"), 4);
  const std::string ace = read_file(path("ten.fa.t.ace"));
  // The ACE header gives the number of contigs and then of reads: 4 + 2 = 6 reads in two contigs.
  // The four singlets are not counted, and the RD and AF records must come to the same 6.
  EXPECT_EQ(ace.rfind("AS 2 6\n\n", 0), 0u) << ace.substr(0, 40);
  EXPECT_EQ(count_lines_starting(ace, "RD "), 6);
  EXPECT_EQ(count_lines_starting(ace, "AF "), 6);
  // listing without the count column
  EXPECT_NE(r.out.find("******************* Contig 1 ********************\nf"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nDETAILED DISPLAY OF CONTIGS\n"), std::string::npos);
  // the first contig's sequence is the 750-base region of f0..f3
  std::string cont = read_file(path("ten.fa.t.contigs"));
  // Cutting the text before the second header leaves only the first contig, so the length below is
  // not the sum of both.
  std::string first = fasta_seq(cont.substr(0, cont.find(">Contig2")));
  EXPECT_EQ(first.size(), 750u);
  const std::string info = read_file(path("ten.fa.t.info"));
  EXPECT_NE(info.find("No file of constraints (.con) is found.\n"), std::string::npos);
  EXPECT_NE(info.find("PresentLayout done\n"), std::string::npos);
  // Without a constraint file the stage that checks constraints must not run at all, so its
  // closing line is missing from the information file.
  EXPECT_EQ(info.find("CheckConst done"), std::string::npos);
}

TEST_F(E2eTest, SatisfiedConstraintsApplyNothing) {
  copy_data("filter/ten.fa", "ten.fa");
  // f5 is the reverse complement of the second half of f4: f4+ and f5- lie 450 bases apart
  write_file(path("ten.fa.con"), "f4 f5 100 1000\nf4 f5 10 20\n");
  RunResult r = run_in(dir, {bin("vesk"), "ten.fa", "-x", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both lines are about the same pair of reads, and each constraint is judged by itself: the
  // distance of 450 lies within 100 to 1000 but not within 10 to 20. An unmet distance is reported
  // and does not fail the run.
  EXPECT_EQ(read_file(path("ten.fa.con.t.results")),
            "f4           f5              100   1000    450 satisfied\n"
            "f4           f5               10     20    450 unsatisfied in distance\n");
  const std::string info = read_file(path("ten.fa.t.info"));
  // Zero iterations means that the check ran and changed nothing in the layout. The empty links
  // file below agrees with that.
  EXPECT_NE(info.find("Number of iterations for checking constraints: 0\nCheckConst done\n"), std::string::npos)
      << info;
  EXPECT_EQ(read_file(path("ten.fa.t.contigs.links")), "");
  // the listing carries the count column
  EXPECT_NE(r.out.find("\nf4-" + std::string(57, ' ') + "   1\n"), std::string::npos) << r.out;
}

TEST_F(E2eTest, SimulatedSetWithMates) {
  // The genome is not given to vesk. It serves only as the reference for the alignment at the end
  // of this test.
  for (const char *f : {"sim.fa", "sim.fa.qual", "sim.genome.fa"}) copy_data(f, f);
  RunResult m = run_in(dir, {bin("vesk_mates"), "sim.fa", "1000", "5000"});
  ASSERT_EQ(m.status, 0) << m.err;
  // Every constraint line starts with the name of a read, and paired reads here are named
  // clone..., so this prefix counts the constraints. The number is compared with the results file
  // further down.
  const int ncon = count_lines_starting(read_file(path("sim.fa.con")), "clone");
  EXPECT_GT(ncon, 100);
  RunResult r = run_in(dir, {bin("vesk"), "sim.fa", "-x", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string info = read_file(path("sim.fa.t.info"));
  // the stage lines, in this order
  size_t at = 0;
  for (const char *line : {"Number of overlaps saved: ", "ComputeOverlap done\n", "Chimera: chim",
                           "IdentifyChimeras done\n", "Number of overlaps removed: ", "RemovePoorOverlaps done\n",
                           "ASSEM done\n", "ComputDistForContigs done\n", "Number of iterations for checking constraints: ",
                           "CheckConst done\n", "PresentLayout done\n"}) {
    // Each search starts where the previous line was found, so a stage line that comes too early
    // is not found and the check fails. ASSERT is needed here, since going on with npos as the
    // next start would make all later searches fail as well.
    size_t p = info.find(line, at);
    ASSERT_NE(p, std::string::npos) << line << "\n" << info.substr(0, 2000);
    at = p;
  }
  EXPECT_NE(info.find("Chimera: chim1 at base "), std::string::npos);
  EXPECT_NE(info.find("Chimera: chim2 at base "), std::string::npos);
  // every output file
  for (const char *f : {"sim.fa.t.contigs", "sim.fa.t.contigs.qual", "sim.fa.t.contigs.links", "sim.fa.t.singlets",
                        "sim.fa.t.ace", "sim.fa.con.t.results"})
    EXPECT_EQ(std::system(("test -e " + quote(path(f))).c_str()), 0) << f;
  // one results line per constraint
  const std::string res = read_file(path("sim.fa.con.t.results"));
  // Each constraint must be answered by exactly one line, whether it was met or not. A lost or
  // doubled line changes the count.
  EXPECT_EQ(count_lines_starting(res, "clone"), ncon);
  EXPECT_GT(count_lines_starting(res, "clone") / 2, 0);
  EXPECT_NE(res.find(" satisfied\n"), std::string::npos);
  // contig qualities: one value per contig base
  const std::string contigs = read_file(path("sim.fa.t.contigs"));
  const int ncontigs = count_lines_starting(contigs, ">Contig");
  EXPECT_GE(ncontigs, 1);
  std::istringstream qs(read_file(path("sim.fa.t.contigs.qual")));
  std::string tok;
  size_t nvals = 0;
  // Reading word by word makes line breaks irrelevant. Headers are skipped by their first
  // character, which works as long as a header is a single word, since a second word would be
  // counted as a value.
  while (qs >> tok)
    if (tok[0] != '>') ++nvals;
  EXPECT_EQ(nvals, fasta_seq(contigs).size());
  // the ACE file: AS line, record counts
  const std::string ace = read_file(path("sim.fa.t.ace"));
  int as_contigs = 0, as_reads = 0;
  // If the header cannot be read, the two counts stay 0 and the checks below would compare nothing
  // useful, so the test stops here.
  ASSERT_EQ(std::sscanf(ace.c_str(), "AS %d %d", &as_contigs, &as_reads), 2);
  // The totals in the header are checked against the contigs file and against the records in the
  // ACE file itself: one CO for each contig, and one RD, AF and QA for each read.
  EXPECT_EQ(as_contigs, ncontigs);
  EXPECT_EQ(count_lines_starting(ace, "CO Contig"), ncontigs);
  EXPECT_EQ(count_lines_starting(ace, "RD "), as_reads);
  EXPECT_EQ(count_lines_starting(ace, "AF "), as_reads);
  EXPECT_EQ(count_lines_starting(ace, "QA "), as_reads);
  // an outside ACE reader agrees
  if (std::system("/usr/bin/python3 -c 'import Bio.Sequencing.Ace' 2>/dev/null") == 0) {
    // Biopython is optional, so without it only this block is left out. Its parser is independent
    // of the checks above: it must read the whole file, find each consensus as long as its CO line
    // says, and print the same two totals.
    RunResult b = run_in(dir, {"/usr/bin/python3", "-c",
                               "import sys\nfrom Bio.Sequencing import Ace\n"
                               "n=r=0\n"
                               "for c in Ace.parse(open('sim.fa.t.ace')):\n"
                               "  n+=1; r+=len(c.reads)\n"
                               "  assert len(c.sequence)==c.nbases\n"
                               "print(n, r)\n"});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, std::to_string(ncontigs) + " " + std::to_string(as_reads) + "\n");
  }
  // the contigs against the genome: identity and coverage by an outside aligner
  if (!have_program("minimap2")) GTEST_SKIP() << "minimap2 missing";
  // With -c the aligner works out base-level alignments, so the counts of matches and of block
  // length are exact instead of estimated. Leaving out secondary alignments keeps a repeated
  // stretch from being counted more than once for the same contig.
  RunResult mm = run_in(dir, {"minimap2", "-c", "--secondary=no", "sim.genome.fa", "sim.fa.t.contigs"});
  ASSERT_EQ(mm.status, 0) << mm.err;
  std::istringstream paf(mm.out);
  std::string line;
  long matches = 0, block = 0;
  std::vector<std::pair<long, long>> spans;
  long glen = 0;
  while (std::getline(paf, line)) {
    std::istringstream ls(line);
    std::string qn, strand, tn;
    long ql, qs0, qe, tl, ts, te, mt, bl;
    // These are the first eleven columns of a PAF line: name, length, start and end of the contig,
    // the strand, the same four for the genome, then matching bases and block length. Optional
    // fields after them are ignored.
    ls >> qn >> ql >> qs0 >> qe >> strand >> tn >> tl >> ts >> te >> mt >> bl;
    matches += mt;
    block += bl;
    spans.push_back({ts, te});
    // The genome's length is repeated on every line and the last one is kept, so the coverage
    // below counts on a reference of one sequence.
    glen = tl;
  }
  ASSERT_GT(block, 0);
  // The sum below compares each span only with the furthest end so far, which is right only when
  // spans come in order of their start.
  std::sort(spans.begin(), spans.end());
  long covered = 0, end = 0;
  // Adds up the genome covered by at least one contig, counting overlaps once. For the spans
  // 0-100, 50-150 and 60-120 the first adds 100, the second 150 - 100 = 50, and the third lies
  // within what is covered and is skipped, which gives 150.
  for (auto &s : spans) {
    if (s.second <= end) continue;
    covered += s.second - std::max(s.first, end);
    end = s.second;
  }
  // Both numbers are made double before the division, since dividing the integers would give 0 for
  // anything below a perfect match. The check that block is above 0 has already ruled out a
  // division by zero, and as it needs at least one alignment line, glen is set too.
  const double identity = static_cast<double>(matches) / static_cast<double>(block);
  const double coverage = static_cast<double>(covered) / static_cast<double>(glen);
  EXPECT_GE(identity, 0.995);
  EXPECT_GE(coverage, 0.95);
  std::printf("contigs %d, identity %.4f, genome covered %.4f\n", ncontigs, identity, coverage);
}

TEST_F(E2eTest, GrinderLambdaSet) {
  const std::string lambda = "/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz";
  // An empty text stands for a missing reference file here, so one condition covers both packages
  // this test needs.
  if (!have_program("grinder") || read_file(lambda).empty()) GTEST_SKIP() << "grinder or bowtie2-examples missing";
  ASSERT_EQ(std::system(("zcat " + quote(lambda) + " >" + quote(path("lambda.fa"))).c_str()), 0);
  // Simulates paired reads of about 700 bases at threefold coverage, with sequencing errors and
  // quality values. The fixed seed (-rs 1) makes the reads repeatable, and -bn g gives the output
  // names read below.
  RunResult g = run_in(dir, {"grinder", "-rf", "lambda.fa", "-cf", "3", "-rd", "700", "normal", "100", "-md",
                             "linear", "0.5", "2", "-mr", "80", "20", "-ql", "30", "10", "-id", "2500", "normal",
                             "300", "-mo", "FR", "-rs", "1", "-bn", "g", "-od", "."});
  ASSERT_EQ(g.status, 0) << g.err;
  // The quality file is looked up as the reads file's name plus .qual. The simulator's own pair,
  // g-reads.fa and g-reads.qual, does not fit that pattern, so both are copied to names that do.
  write_file(path("g.fa"), read_file(path("g-reads.fa")));
  write_file(path("g.fa.qual"), read_file(path("g-reads.qual")));
  RunResult r = run_in(dir, {bin("vesk"), "g.fa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Number of segment pairs = "), std::string::npos);
  // The information file says so when no quality file was found. The absence of that line shows
  // that g.fa.qual was picked up.
  EXPECT_EQ(read_file(path("g.fa.vesk.info")).find("No file of quality values"), std::string::npos);
}

namespace {

// ten.fa's qualities: 30 everywhere, with the line end given.
std::string ten_qual(const std::string &fasta, const std::string &eol) {
  std::string q, name;
  std::istringstream in(fasta);
  std::string line;
  int len = 0;
  // Writes the record of the read that has just ended, so it runs at each new header and once more
  // after the last line. At the first header no name is set yet and it does nothing.
  auto flush = [&]() {
    if (name.empty()) return;
    q += ">" + name + eol;
    // Twenty values go on a line, so a read of 300 bases fills 15 lines, and the extra line end
    // after them leaves an empty line between records.
    for (int i = 0; i < len; ++i) q += std::string("30") + (i % 20 == 19 ? eol : " ");
    q += eol;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      flush();
      // Keeps the name up to the first blank. In ">f0 x" the blank is at index 3, so 3 - 1 = 2
      // characters are taken after the ">", which gives f0.
      name = line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
      len = 0;
    } else {
      // Every character of a line counts as a base, so the reads passed in must have LF ends: a CR
      // would add one value for each line. The caller therefore passes the LF text for both files
      // and changes only eol.
      len += static_cast<int>(line.size());
    }
  }
  // No header follows the last read, so its record has to be written here.
  flush();
  return q;
}


}  // namespace

TEST_F(E2eTest, CrlfReadsAssembleLikeLfReads) {
  const std::string fa = read_file(std::string(VESK_DATA) + "/filter/ten.fa");
  // The round without qualities has to come first, because the .qual files made in the second
  // round stay in the folder.
  for (bool qual : {false, true}) {
    SCOPED_TRACE(qual);
    write_file(path("lf.fa"), fa);
    write_file(path("crlf.fa"), crlf(fa));
    if (qual) {
      write_file(path("lf.fa.qual"), ten_qual(fa, "\n"));
      // Both files change together: in this round the CR LF reads are paired with CR LF qualities,
      // so neither reader may take a CR for data.
      write_file(path("crlf.fa.qual"), ten_qual(fa, "\r\n"));
    }
    RunResult a = run_in(dir, {bin("vesk"), "lf.fa"});
    ASSERT_EQ(a.status, 0) << a.err;
    RunResult b = run_in(dir, {bin("vesk"), "crlf.fa"});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(read_file(path("crlf.fa.vesk.contigs")), read_file(path("lf.fa.vesk.contigs")));
    // Guards the comparison above: two empty or missing files would be equal as well, so the LF
    // run must have made its two contigs.
    EXPECT_EQ(count_lines_starting(read_file(path("lf.fa.vesk.contigs")), ">Contig"), 2);
    EXPECT_EQ(read_file(path("crlf.fa.vesk.singlets")), read_file(path("lf.fa.vesk.singlets")));
  }
}

TEST_F(E2eTest, MatesChecksItsDistances) {
  write_file(path("m.fa"), ">a1.f\nACGT\n>a1.r\nAC\n");
  // The cases cover text that is no number, a number with a letter after it, one too large for a
  // 32-bit int, a minimum above the maximum, and a negative minimum.
  const struct {
    const char *min, *max, *err;
  } cases[] = {
      {"abc", "5000", "Min_Distance is not an integer: abc\n"},
      {"1000", "5k", "Max_Distance is not an integer: 5k\n"},
      {"99999999999", "5", "Min_Distance is out of range: 99999999999\n"},
      {"5000", "1000", "Min_Distance is larger than Max_Distance\n"},
      {"-1", "1000", "Min_Distance is negative\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = run_in(dir, {bin("vesk_mates"), "m.fa", c.min, c.max});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // The listing has no m.fa.con: the distances are checked before any output file is made.
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"m.fa", "run.err", "run.out"}));
  }
  // The edge that is still allowed: zero is not negative, and a minimum equal to the maximum is
  // not larger than it.
  RunResult r = run_in(dir, {bin("vesk_mates"), "m.fa", "0", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(path("m.fa.con")), "a1.f a1.r         0         0\n");
}

// A run that fails after its start leaves every file of an earlier run as
// it was, and nothing of its own.
TEST_F(E2eTest, FailedRunsKeepEarlierResults) {
  copy_data("filter/ten.fa", "ten.fa");
  RunResult r = run_in(dir, {bin("vesk"), "ten.fa"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Holds the name and bytes of every file after the good run, the reads included. The two capture
  // files are left out, since each run writes them anew.
  std::map<std::string, std::string> earlier;
  for (const std::string &f : dir_entries(dir))
    if (f != "run.out" && f != "run.err") earlier[f] = read_file(path(f));
  // Compares names and contents together, so a file that is new, missing or changed makes it
  // false. ten.fa.qual is ignored because the test itself adds it, not the program.
  auto unchanged = [&]() {
    std::map<std::string, std::string> now;
    for (const std::string &f : dir_entries(dir))
      if (f != "run.out" && f != "run.err" && f != "ten.fa.qual") now[f] = read_file(path(f));
    return now == earlier;
  };
  // Seven files are the reads and six outputs. Without this check, a first run that wrote too
  // little would make the later comparisons prove little.
  ASSERT_EQ(earlier.size(), 7u);
  // a rerun that fails on its quality file
  write_file(path("ten.fa.qual"), ">f0\n30\n");
  r = run_in(dir, {bin("vesk"), "ten.fa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Short of quality values for fragment: f0\n(1 values in ten.fa.qual for its 300 bases: give every base a "
            "value, or move ten.fa.qual away to assemble without quality values.)\n\n");
  EXPECT_TRUE(unchanged());
  // one whose listing cannot be written
  std::remove(path("ten.fa.qual").c_str());
  // Every write to /dev/full fails with ENOSPC, which stands in for a full disk under the listing
  // alone, while the files in the folder can still be written.
  int out = open("/dev/full", O_WRONLY);
  ASSERT_GE(out, 0);
  // run_in always sends standard output to a file in the folder, so the program is started through
  // spawn, which takes a descriptor. The parent keeps its own copy open and closes it afterwards.
  int st = wait_status(spawn(dir, {bin("vesk"), "ten.fa"}, out));
  close(out);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
  // why it failed, then the information lines of the run, which it does not keep
  EXPECT_EQ(read_file(path("run.err")), "Cannot write standard output: " + std::string(std::strerror(ENOSPC)) +
                                            ".\nLines of ten.fa.vesk.info, which the failed run does not keep:\n" +
                                            earlier["ten.fa.vesk.info"]);
  EXPECT_TRUE(unchanged());
}

namespace {
// Every name in dir but run.out and run.err, with the target of a link or
// the bytes of a file.
std::vector<std::string> folder_state(const std::string &dir) {
  std::vector<std::string> state;
  for (const std::string &name : dir_entries(dir)) {
    if (name == "run.out" || name == "run.err") continue;
    const std::string p = dir + "/" + name;
    char target[4096];
    // readlink fails on anything but a link, so a negative result means a file whose bytes are
    // read instead. For a link it gives the target without a closing zero byte, so the string is
    // built from the returned length. Links are not followed: replacing one by a copy of its
    // target counts as a change.
    const ssize_t n = readlink(p.c_str(), target, sizeof target);
    state.push_back(name + (n >= 0 ? " -> " + std::string(target, static_cast<size_t>(n)) : ": " + read_file(p)));
  }
  return state;
}
}  // namespace

// A run that cannot open an input, or whose outputs would replace one of its
// inputs, stops before it makes or removes any file: an earlier run's
// results and the inputs stay as they were.
TEST_F(E2eTest, RefusedInputsLeaveEveryFileInPlace) {
  copy_data("filter/ten.fa", "ten.fa");
  // This good run makes the output files that the cases name or link to, so there are earlier
  // results to lose.
  ASSERT_EQ(run_in(dir, {bin("vesk"), "ten.fa"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string link, target;  // a link made for the case
    std::string err;
  } cases[] = {
      {{"-w", "/nonexistent/x"}, "", "", "Cannot open /nonexistent/x: " + std::string(std::strerror(ENOENT)) + ".\n"},
      {{"-w", "ten.fa.vesk.contigs"}, "", "", "Cannot open ten.fa.vesk.contigs: it is an output file of this run.\n"},
      {{"-w", "./ten.fa.vesk.info"}, "", "",
       "Cannot open ./ten.fa.vesk.info: it is the same file as ten.fa.vesk.info, an output file of this run.\n"},
      {{"-w", "clip"}, "clip", "ten.fa.vesk.ace",
       "Cannot open clip: it is the same file as ten.fa.vesk.ace, an output file of this run.\n"},
      {{}, "ten.fa.qual", "ten.fa.vesk.contigs.qual",
       "Cannot open ten.fa.qual: it is the same file as ten.fa.vesk.contigs.qual, an output file of this run.\n"},
      // the information file, written in place, would have emptied the reads
      {{"-x", "x"}, "ten.fa.x.info", "ten.fa",
       "Cannot open ten.fa: it is the same file as ten.fa.x.info, an output file of this run.\n"},
  };
  // The cases share one folder and must each leave it as found, since the next one starts from the
  // same files.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link + " " + (c.args.empty() ? "" : c.args[1]));
    if (!c.link.empty()) {
      // The targets are relative names, which are resolved from the folder the link is in, so they
      // point to files next to it.
      ASSERT_EQ(symlink(c.target.c_str(), path(c.link).c_str()), 0);
    }
    // Taken after the link is made, so the link is part of the state that must be unchanged after
    // the run.
    const std::vector<std::string> before = folder_state(dir);
    std::vector<std::string> args = {bin("vesk"), "ten.fa"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folder_state(dir), before);
    // A link left behind would spoil the next cases: ten.fa.qual, for one, would make every later
    // run on ten.fa fail.
    if (!c.link.empty()) std::remove(path(c.link).c_str());
  }
}

TEST_F(E2eTest, FileSizeLimitFailsTheRun) {
  // every file is limited to 2000 bytes, SIGXFSZ left at its default (as a
  // batch scheduler's limit comes): the information file fits, the contig
  // qualities and the ACE file do not; the constraint file of 200 pairs does
  // not either. The run says which file and why, and leaves no result.
  copy_data("filter/ten.fa", "ten.fa");
  // Standard output goes to /dev/null, which a file size limit does not affect, so the listing
  // cannot be what fails.
  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  int st = wait_status(spawn(dir, {bin("vesk"), "ten.fa"}, null, 2000));
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
  const FailedRun f = split_failure(read_file(path("run.err")));
  // EFBIG is the error of a write past the limit when SIGXFSZ does not end the process. The normal
  // exit status checked above shows that the program dealt with the signal itself, as spawn had
  // set it back to its default action.
  EXPECT_EQ(f.message, "Cannot write ten.fa.vesk.contigs.qual: " + std::string(std::strerror(EFBIG)) + ".\n");
  EXPECT_EQ(f.info.rfind("No file of quality values (.qual) is found\n", 0), 0u) << f.info;
  // There is no run.out here, as spawn writes only run.err. Outputs that were small enough to fit
  // must be gone as well.
  EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"run.err", "ten.fa"}));
  std::string reads;
  // Makes 200 pairs, c0.f with c0.r and so on. The shortest constraint line has 30 characters, so
  // the whole file needs more than 6000 bytes, well past the limit of 2000.
  for (int i = 0; i < 200; ++i) reads += ">c" + std::to_string(i) + ".f\nA\n>c" + std::to_string(i) + ".r\nA\n";
  write_file(path("m.fa"), reads);
  st = wait_status(spawn(dir, {bin("vesk_mates"), "m.fa", "1000", "5000"}, null, 2000));
  close(null);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
  EXPECT_EQ(read_file(path("run.err")), "Cannot write m.fa.con: " + std::string(std::strerror(EFBIG)) + ".\n");
  // Neither program has left a partly written file: only the inputs and the captured errors
  // remain.
  EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"m.fa", "run.err", "ten.fa"}));
}

TEST_F(E2eTest, FullTmpfsFailsTheRun) {
  // a small file system of its own, filled up (needs a mount namespace)
  copy_data("filter/ten.fa", "ten.fa");
  write_file(path("m.fa"), ">a1.f\nACGT\n>a1.r\nAC\n");
  ASSERT_EQ(mkdir(path("mnt").c_str(), 0755), 0);
  // The script fills the 256k file system but first sets aside 8k in pad. Removing pad gives vesk
  // a little room, so it can start and then run out while writing. fill2 takes that room again
  // before vesk_mates runs. Messages, exit codes and listings go to the parent folder, which is
  // not full.
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs mnt || exit 99; cd mnt; cp ../ten.fa ../m.fa .; "
      "dd if=/dev/zero of=pad bs=8k count=1 2>/dev/null; dd if=/dev/zero of=fill bs=4k 2>/dev/null; rm pad; "
      "\"$1\" ten.fa >/dev/null 2>../vesk.err; echo $? >../vesk.rc; ls >../vesk.ls; "
      "dd if=/dev/zero of=fill2 bs=4k 2>/dev/null; "
      "\"$2\" m.fa 1 2 2>../mates.err; echo $? >../mates.rc; ls >../mates.ls";
  // The mount is made in a namespace of its own and vanishes with the shell, so the folder can be
  // removed afterwards. The word after the script becomes $0, which makes the two programs $1 and
  // $2.
  RunResult r = run_in(dir, {"unshare", "-m", "sh", "-c", script, "sh", bin("vesk"), bin("vesk_mates")});
  // Covers a refused unshare as well as the script's own exit 99. The exit codes of the two
  // programs cannot cause a skip, because each is saved to a file and the script ends with ls.
  if (r.status != 0) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  EXPECT_EQ(read_file(path("vesk.rc")), "1\n");
  // Only the start of the message is compared, because which output file meets the full disk first
  // is not fixed here.
  EXPECT_EQ(read_file(path("vesk.err")).rfind("Cannot write ten.fa.vesk.", 0), 0u) << read_file(path("vesk.err"));
  // The list was taken right after the failed run: only the filler and the inputs are left, so the
  // room used by unfinished outputs was given back.
  EXPECT_EQ(read_file(path("vesk.ls")), "fill\nm.fa\nten.fa\n");
  EXPECT_EQ(read_file(path("mates.rc")), "1\n");
  EXPECT_EQ(read_file(path("mates.err")), "Cannot write m.fa.con: " + std::string(std::strerror(ENOSPC)) + ".\n");
  // fill2 is the script's own file. No m.fa.con is listed, so not even an empty constraint file
  // stays behind.
  EXPECT_EQ(read_file(path("mates.ls")), "fill\nfill2\nm.fa\nten.fa\n");
}
