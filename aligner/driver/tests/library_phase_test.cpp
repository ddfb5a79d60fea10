// Runs of the built zorvak that stop in the library phase: an empty library
// because an outside program ran past its time limit, and a library whose
// pair matrices would not fit the memory ceiling, and what the fast aligner
// would take instead; the line on the modes for large sets; a library of
// pruned pairs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/library_phase.h"
#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// The run names the program that was ended and says why it stops, instead
// of asking for methods and sequences.
TEST(LibraryPhaseRun, EndedOutsideProgramIsNamed) {
  Sandbox box;
  const std::string bin = box.path("bin");
  box.write("bin/clustalw", "#!/bin/sh\nexec sleep 30\n");
  chmod((bin + "/clustalw").c_str(), 0755);
  const Zorvak_run run =
      box.run({DATA + "/three.fa", "-method", "clustalw_pair", "-outfile", "o.aln", "-newtree", "t.dnd"},
              {"PATH=" + bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"),
               "OUTSIDE_TIME_LIMIT_4_ZORVAK=1"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the library is empty: clustalw (1 seconds) ran past OUTSIDE_TIME_LIMIT_4_ZORVAK and was "
                         "ended, so no method gave a residue pair; the run stops"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("You have not provided any method"), std::string::npos) << run.err;
  EXPECT_FALSE(path_exists(box.path("o.aln")));
}

// "-lib_list prune": the pairs of the "-prune_lib_mode" hubs (5 by default)
// of ten sequences, 5 x 9 - 10 of them.
TEST(LibraryPhaseRun, PrunedPairList) {
  Sandbox box;
  const std::string lib = box.path("p.zv_lib");
  const Zorvak_run run = box.run({DATA + "/ten.fa", "-lib_list", "prune", "-lib_only", "-out_lib", lib});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = read_file(lib);
  size_t blocks = 0;
  for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1)) blocks++;
  EXPECT_EQ(blocks, 35u) << text;
}

std::string random_protein(std::mt19937 &g, int len) {
  static const char aa[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int i = 0; i < len; i++) s += aa[g() % 20];
  return s;
}

// Two proteins of 5000 residues: their library is small, but the pair HMM
// of the default method holds about 100 MB for the pair, more than the
// ceiling.
TEST(LibraryPhaseRun, PairMatricesCountInTheMemoryEstimate) {
  Sandbox box;
  std::mt19937 g(7);
  const std::string a = random_protein(g, 5000);
  box.write("long.fa", ">a\n" + a + "\n>b\n" + a.substr(100) + random_protein(g, 100) + "\n");
  const Zorvak_run run = box.run({"long.fa", "-ulimit", "50", "-outfile", "o.aln", "-newtree", "t.dnd"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the library of 2 sequences would take about 9"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("MB, more than the 50 MB that -ulimit allows"), std::string::npos) << run.err;
  EXPECT_FALSE(path_exists(box.path("o.aln")));
}

// The refusal of a library too large for the ceiling names the commands
// of the modes for large sets on the input, and says what the fast aligner
// takes for that many sequences.
TEST(LibraryPhaseRun, RefusalSaysWhatTheFastAlignerTakes) {
  Sandbox box;
  std::mt19937 g(11);
  std::string forty;
  for (int i = 0; i < 40; i++) forty += ">p" + std::to_string(i) + "\n" + random_protein(g, 100) + "\n";
  const std::string file = box.write("forty.fa", forty);
  const Zorvak_run run = box.run({file, "-ulimit", "5", "-n_core", "1", "-outfile", "o.aln"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the library of 40 sequences would take about 19 MB, more than the 5 MB that -ulimit allows "
                         "(-ulimit 0 goes on anyway): align a set this large with the k-means mode, the most accurate "
                         "of the modes for large sets, or for speed with the quick mode or the fast aligner (the "
                         "fastest, last):\n  zorvak " + file + " -mode kmzorvak\n  zorvak " + file +
                         " -mode quickaln\n  zorvak -other_pg rapsel -i " + file + " -a -b ktup -o " + file +
                         ".rapsel.fasta_aln\nThe fast aligner takes about 0.004 CPU s a sequence: about 1 s and 2 MB "
                         "for these 40 sequences; without -b ktup its default BLAST+ finder scores the same on large "
                         "families at about 0.5 s a sequence: about 20 s [FATAL:ZORVAK]"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(path_exists(box.path("o.aln")));
}

// What the fast aligner takes grows with the number of sequences refused,
// and the quick mode is named only for the sets it takes (10,000 sequences
// at most); the fast aligner's command has -a for proteins only.
TEST(LibraryPhase, RefusalScalesTheFastAlignersCost) {
  struct Case {
    int nseq;
    const char *ktup, *blast;
    bool quick;
  } cases[] = {
      {1300, "about 5 s and 50 MB for these 1300 sequences", "about 11 minutes", true},
      {10000, "about 40 s and 381 MB for these 10000 sequences", "about 83 minutes", true},
      {10001, "about 40 s and 382 MB for these 10001 sequences", "about 83 minutes", false},
      {100000, "about 7 minutes and 3.7 GB for these 100000 sequences", "about 14 hours", false},
      {1000000, "about 67 minutes and 37.3 GB for these 1000000 sequences", "about 6 days", false},
  };
  for (const Case &c : cases)
    for (bool protein : {true, false}) {
      const std::string text = library_refusal({"big set.fa", protein}, c.nseq, 1e12, "the 24.0 GB of this machine");
      const std::string commands = std::string("  zorvak 'big set.fa' -mode kmzorvak\n") +
                                   (c.quick ? "  zorvak 'big set.fa' -mode quickaln\n" : "") +
                                   "  zorvak -other_pg rapsel -i 'big set.fa'" + (protein ? " -a" : "") +
                                   " -b ktup -o 'big set.fa.rapsel.fasta_aln'\n";
      EXPECT_EQ(text.rfind("the library of " + std::to_string(c.nseq) + " sequences would take about 931.3 GB, more "
                           "than the 24.0 GB of this machine (-ulimit 0 goes on anyway): align a set this large with "
                           "the k-means mode, the most accurate of the modes for large sets, or for speed with the "
                           "quick mode or the fast aligner (the fastest, last):\n" + commands + "The fast aligner ",
                           0),
                0u)
          << text;
      EXPECT_NE(text.find(std::string("a sequence: ") + c.ktup), std::string::npos) << text;
      EXPECT_NE(text.find(std::string("at about 0.5 s a sequence: ") + c.blast), std::string::npos) << text;
    }
}

// The commands that the refusal prints run as printed, each on the input it
// was refused for: the fast aligner's with -a on proteins and without it on
// DNA (which it would otherwise align as the other type).
TEST(LibraryPhaseRun, RefusalCommandsRunAsPrinted) {
  std::mt19937 g(5);
  const struct {
    const char *type;
    std::string sequences;
    bool protein;
  } inputs[] = {{"protein", "", true}, {"DNA", "", false}};
  struct Started {
    std::string what, command, input;
    std::unique_ptr<Sandbox> box;
    int pid;
  };
  std::vector<Started> started;
  for (const auto &input : inputs) {
    std::string text;
    const std::string root = input.protein ? random_protein(g, 80) : "";
    std::string dna_root;
    for (int i = 0; i < 120 && !input.protein; i++) dna_root += "ACGT"[g() % 4];
    for (int i = 0; i < 20; i++) {
      std::string seq = input.protein ? root : dna_root;
      for (int k = 0; k < 6; k++) seq[g() % seq.size()] = input.protein ? random_protein(g, 1)[0] : "ACGT"[g() % 4];
      text += ">s" + std::to_string(i) + "\n" + seq + "\n";
    }
    Sandbox box;
    box.write("in.fa", text);
    const Zorvak_run refused = box.run({"in.fa", "-ulimit", "1", "-n_core", "1", "-outfile", "o.aln"});
    ASSERT_EQ(refused.status, 1) << refused.err;
    std::vector<std::string> commands;
    std::istringstream lines(refused.err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("  zorvak ", 0) == 0) commands.push_back(line.substr(2));
    ASSERT_EQ(commands.size(), 3u) << refused.err;
    EXPECT_EQ(commands[2], std::string("zorvak -other_pg rapsel -i in.fa") + (input.protein ? " -a" : "") +
                               " -b ktup -o in.fa.rapsel.fasta_aln");
    for (const std::string &command : commands) {
      Started s;
      s.what = std::string(input.type) + ": " + command;
      s.command = command;
      s.input = text;
      s.box = std::make_unique<Sandbox>();
      s.box->write("in.fa", text);
      s.pid = s.box->start_command(command);
      started.push_back(std::move(s));
    }
  }
  for (Started &s : started) {
    SCOPED_TRACE(s.what);
    const Zorvak_run run = s.box->finish(s.pid);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
    // the fast aligner's output as named; the k-means mode writes a FASTA
    // alignment named after the input, the quick mode the default Clustal one
    const std::string out = s.command.find("rapsel") != std::string::npos     ? "in.fa.rapsel.fasta_aln"
                            : s.command.find("kmzorvak") != std::string::npos ? "in.fasta_aln"
                                                                              : "in.aln";
    ASSERT_TRUE(path_exists(s.box->path(out))) << run.err;
    expect_aligned(s.input, read_file(s.box->path(out)));
  }
}

// Durations as a user reads them: seconds, minutes, hours, days.
TEST(LibraryPhase, RoughDuration) {
  const std::pair<double, const char *> cases[] = {
      {0.2, "1 s"},         {40, "40 s"},         {89, "89 s"},          {90, "2 minutes"},
      {400, "7 minutes"},   {5399, "90 minutes"}, {5400, "2 hours"},     {50000, "14 hours"},
      {172799, "48 hours"}, {172800, "2 days"},   {500000, "6 days"},
  };
  for (const auto &c : cases) EXPECT_EQ(rough_duration(c.first), c.second) << c.first;
}

// The line on the modes for large sets: for a long run on the processors
// given or a large library, the k-means mode first, then the faster ones
// that take the set, and from 300 sequences, naming the k-means mode as the
// more accurate one.
TEST(LibraryPhase, LargeSetAdviceForLongLargeOrManySequenceRunsOnly) {
  enum Shown { NONE, COSTLY, MANY, BEYOND_QUICK };
  struct Case {
    int nseq, len, processors;
    Shown shown;
  } cases[] = {
      {3, 100, 1, NONE},      // a small family
      {200, 250, 1, NONE},    // the default mode's usual size
      {299, 60, 8, NONE},     // just below the size where the k-means mode may align better
      {300, 60, 8, MANY},     // ... and at it: short sequences, a short run
      {450, 61, 8, MANY},     // the toxin cut of 450
      {765, 61, 8, COSTLY},   // a library of several GB
      {10, 30000, 1, COSTLY}, // long sequences: many minutes on one processor
      {10, 30000, 8, NONE},   // ... but not on eight
      {1, 100000, 1, NONE},   // no pair
      {10000, 60, 8, COSTLY},         // as many as the quick mode takes
      {10001, 60, 8, BEYOND_QUICK},   // ... and one more: it is not named
      {100000, 125, 8, BEYOND_QUICK},
  };
  const Advice_input input = {"many.fa", true};
  const std::string costly = " sequences make a long or large run of the default mode: the k-means mode aligns "
                             "large sets faster and, from about 300 sequences of a family on, may align them more "
                             "accurately; faster still, less accurately, the quick mode and the fast aligner (the "
                             "fastest, last):\n  zorvak many.fa -mode kmzorvak\n";
  const std::string rapsel = "  zorvak -other_pg rapsel -i many.fa -a -b ktup -o many.fa.rapsel.fasta_aln\n";
  const std::string faster = costly + "  zorvak many.fa -mode quickaln\n" + rapsel;
  const std::string fastest = costly + rapsel;
  const std::string many = " sequences are many for the default mode: from about 300 sequences of a family on the "
                           "k-means mode may align them more accurately:\n  zorvak many.fa -mode kmzorvak\n";
  for (const Case &c : cases) {
    const std::vector<int> len((size_t)c.nseq, c.len);
    const std::string line = large_set_advice(input, c.nseq, len.data(), c.processors);
    EXPECT_EQ(!line.empty(), c.shown != NONE) << c.nseq << " x " << c.len << ": " << line;
    if (c.shown == NONE) continue;
    const std::string expected =
        "\nThese " + std::to_string(c.nseq) + (c.shown == COSTLY ? faster : c.shown == MANY ? many : fastest);
    EXPECT_EQ(line, expected) << c.nseq << " x " << c.len;
  }
}

// A run of a small family shows no such line, and its library phase shows
// the progress of its pair jobs.
TEST(LibraryPhaseRun, SmallRunShowsJobProgressAndNoAdvice) {
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/three.fa", "-outfile", "o.aln", "-newtree", "t.dnd"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("-mode kmzorvak"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[Submit   Job][TOT=    3][100 %]"), std::string::npos) << run.err;
  EXPECT_TRUE(path_exists(box.path("o.aln")));
}

}  // namespace
