// End-to-end runs of the built zorvak: entry and batch loop, early exits,
// option errors, sources of options, sub-program dispatch and "-clean".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver_test_support.h"

namespace {

const std::string VERSION_LINE =
    "PROGRAM: ZORVAK Version_7.31.a2f40d9 (2019-03-07 10:41:52 - Revision a2f40d9 - Build 213)\n";

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(ZorvakRun, Version) {
  Sandbox box;
  const Zorvak_run run = box.run({"-version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, VERSION_LINE);
}

TEST(ZorvakRun, BatchFile) {
  Sandbox box;
  struct Case {
    const char *text;
    int status, versions;
  } cases[] = {
      {"zorvak -version\n\n\nzorvak -version\nzorvak -version\n", 0, 3},
      {"zorvak,-version;\n", 0, 1},                   // separators inside a line
      {"s.fa -version\n", 0, 1},                      // the first word takes the program slot
      {" , ;\nzorvak -version\n", 0, 1},              // a line of separators only
      {"zorvak -version\r\n\r\nzorvak -version\r\n", 0, 2},  // CRLF line ends
      {"zorvak -version\nzorvak -frobnicate\nzorvak -version\n", 1, 1},  // a failed run ends the batch
  };
  for (const Case &c : cases) {
    const std::string file = box.write("batch.txt", c.text);
    const Zorvak_run run = box.run({"-batch", file, "-frobnicate"});
    EXPECT_EQ(run.status, c.status) << c.text << run.err;
    EXPECT_EQ(count_of(run.out, VERSION_LINE), c.versions) << c.text;
  }
}

// Each run of the reformatting sub-program lets the previous one's records go
// (the sanitizer build fails the process on what is left).
TEST(ZorvakRun, BatchOfReformatRuns) {
  Sandbox box;
  const std::string fasta = box.write("s.fa", ">a\nACGT\n>b\nACG\n");
  const std::string names = box.write("names.txt", "a x\nb y\n");
  const std::string line = "zorvak -other_pg seq_reformat -in " + fasta + " -output fasta_aln";
  const std::string file =
      box.write("batch.txt", line + "\n" + line + " -conv set1 -rename " + names + "\n" + line + "\n");
  const Zorvak_run run = box.run({"-batch", file});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.out, ">a\n"), 2) << run.out;
  EXPECT_EQ(count_of(run.out, ">x\n"), 1) << run.out;
}

TEST(ZorvakRun, BatchOnlyOnTheOwnArguments) {
  Sandbox box;
  const std::string inner = box.write("inner.txt", "zorvak -version\n");
  const std::string outer = box.write("outer.txt", "zorvak -batch " + inner + "\n");
  const Zorvak_run run = box.run({"-batch", outer});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("-batch IS NOT A PARAMETER"), std::string::npos) << run.err;
  const Zorvak_run caps = box.run({"-Batch", inner});
  EXPECT_EQ(caps.status, 1);
  EXPECT_NE(caps.err.find("-Batch IS NOT A PARAMETER"), std::string::npos);
}

TEST(ZorvakRun, UnreadableBatchFile) {
  Sandbox box;
  const Zorvak_run run = box.run({"-batch", box.path("missing.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot be read or holds no command line"), std::string::npos) << run.err;
}

TEST(ZorvakRun, OptionErrors) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-frobnicate"}, "-frobnicate IS NOT A PARAMETER  OF "},
      {{"-gapopen"}, "Param -gapopen needs a value [FATAL/"},
      {{"-debug", "3"}, "-debug out of range [0 2] [FATAL/"},
      {{"-usetree", "missing.dnd"}, "PARAM -usetree: File missing.dnd does not exist [FATAL/"},
      {{"-in", "Sa", "-other_pg", "seq_reformat"}, "-other_pg IS NOT A PARAMETER"},
      {{"-other_pg"}, "-other_pg IS NOT A PARAMETER"},
      {{"-mode", "Accurate"}, "special_mode Accurate is unknown [FATAL:ZORVAK]"},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
  }
}

TEST(ZorvakRun, OptionsAreEchoedFromTheirSources) {
  Sandbox box;
  box.write("s.fa", ">a\nACDEF\n");
  const Zorvak_run run = box.run({"s.fa", "-gapopen", "3", "-in", "Sa", "-in", "Sb", "-align", "0"},
                                 {"ZORVAK_EXTRA_PARAM=-gapopen 5"});
  EXPECT_EQ(run.status, 1);
  // "Sa" names a file "a", which is not there
  EXPECT_NE(run.err.find(std::string("a cannot be read: ") + strerror(ENOENT)), std::string::npos) << run.err;
  EXPECT_EQ(log_values(run.err, "-gapopen"), "5");
  EXPECT_EQ(log_values(run.err, "-seq"), "s.fa");
  EXPECT_EQ(log_values(run.err, "-in"), "Sa Sb");
  EXPECT_EQ(log_values(run.err, "-align"), "1");  // a switch is on whatever follows it
  EXPECT_EQ(run.err.find("-version"), std::string::npos);  // read before the log opens
  EXPECT_NE(run.err.find("\n" + VERSION_LINE + "-full_log"), std::string::npos);
}

// The log of "-quiet": a run that fails leaves an earlier log file as it
// was (as every output), so this one goes to the standard output.
TEST(ZorvakRun, QuietLogAndSharedValues) {
  Sandbox box;
  box.write("log.txt", "an earlier log\n");
  EXPECT_EQ(box.run({"-quiet", "log.txt", "-len", "7"}).status, 1);
  EXPECT_EQ(read_file(box.path("log.txt")), "an earlier log\n");
  const Zorvak_run run =
      box.run({"-quiet", "stdout", "-len", "7", "-trim", "4", "-split", "-quicktree", "-evaluate"});
  EXPECT_EQ(run.status, 1);
  const std::string log = run.out;
  EXPECT_EQ(log_values(log, "-len", 0), "7");
  EXPECT_EQ(log_values(log, "-len", 1), "7");
  EXPECT_EQ(log_values(log, "-split", 1), "1");
  EXPECT_EQ(log_values(log, "-distance_matrix_mode"), "");
  EXPECT_EQ(log.find("-score"), std::string::npos);
}

// "-full_log": the run's log, quiet or not, ends in the named file, which
// held something else before the run.
TEST(ZorvakRun, FullLogHoldsTheRunsLog) {
  Sandbox box;
  box.write("s.fa", ">a\nACDEFGHIKL\n>b\nACDEFGHKL\n>c\nCDEFGHIKLM\n");
  for (const std::vector<std::string> &quiet : {std::vector<std::string>{"-quiet"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(quiet.empty() ? "log on stderr" : "quiet");
    box.write("full.txt", "an older file\n");
    std::vector<std::string> args = {"s.fa", "-full_log", "full.txt", "-n_core", "1", "-outfile", "o.aln"};
    args.insert(args.end(), quiet.begin(), quiet.end());
    const Zorvak_run run = box.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string full = read_file(box.path("full.txt"));
    EXPECT_EQ(full.find("an older file"), std::string::npos);
    EXPECT_EQ(log_values(full, "-outfile"), "o.aln") << full;
    for (const char *part : {"\n\nOUTPUT RESULTS", "Name= o.aln", "# Command Line: "})
      EXPECT_NE(full.find(part), std::string::npos) << part << "\n" << full;
    EXPECT_NE(run.err.find("\n\t* Full Log of [ZORVAK, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("] in File [full.txt]"), std::string::npos) << run.err;
    // the log on the standard error is still written, and so is the screen copy
    EXPECT_EQ(run.err.find("OUTPUT RESULTS") != std::string::npos, quiet.empty());
    EXPECT_EQ(run.out.find("CLUSTAL") != std::string::npos, quiet.empty()) << run.out;
  }
}

TEST(ZorvakRun, ModeTypeFromAChildRun) {
  Sandbox box;
  box.write("s.fa", ">a\nACDEFGHIKLMNPQ\n>b\nACDEFGHIKLMNP\n");
  const Zorvak_run run = box.run({"s.fa", "-mode", "accurate"});
  EXPECT_EQ(run.status, 1);  // the mode's templates cannot be fetched here
  // the child's type answer went to a temporary file of the run
  for (const auto &e : std::filesystem::directory_iterator(box.dir()))
    EXPECT_EQ(e.path().extension(), e.path().extension() == ".tmp" ? ".none" : e.path().extension()) << e.path();
  const Zorvak_run typed = box.run({"s.fa", "-mode", "accurate", "-type", "PROTEIN"});
  EXPECT_EQ(log_values(typed.err, "-in"), "Mbest_pair4prot");
  EXPECT_EQ(log_values(typed.err, "-output"), "aln expanded_fasta_aln");
}

TEST(ZorvakRun, EarlyExits) {
  Sandbox box;
  const Zorvak_run check = box.run({"-check_configuration", "-version"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "");
  const Zorvak_run update = box.run({"-update"});
  EXPECT_EQ(update.status, 1);
  EXPECT_NE(update.err.find("cannot check for a new version"), std::string::npos);
  const Zorvak_run none = box.run({});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("Methods For which an Interface is available"), std::string::npos);
  // the help, asked for in each of its words ("--help" only ends well)
  for (const char *word : {"-help", "--help", "-h", "-?"}) {
    const Zorvak_run help = box.run({word});
    EXPECT_EQ(help.status, 0) << word;
    EXPECT_EQ(help.err.find("PARAMETER   : -seq\n") != std::string::npos, strcmp(word, "--help") != 0) << word;
    EXPECT_EQ(help.err.find("FATAL"), std::string::npos) << word << "\n" << help.err.substr(help.err.size() - 600);
  }
}

// An option given twice takes both values, and the run keeps every word of
// its list: both formats are written (a lost row made the leak check fail
// the run).
TEST(ZorvakRun, RepeatedOptionsAreMerged) {
  Sandbox box;
  const Zorvak_run run = box.run({std::string(ZV_DRIVER_TEST_DATA) + "/three.fa", "-method", "fast_pair", "-n_core",
                                  "1", "-output", "fasta_aln", "-output", "msf_aln", "-outfile", "b.aln"});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_TRUE(path_exists(box.path("b.aln")));
  EXPECT_TRUE(path_exists(box.path("b.msf_aln")) || path_exists(box.path("b.aln.msf_aln")) ||
              path_exists(box.path("b.msf")))
      << run.err.substr(0, 3000);
}

// A file-name value is one name, whatever it holds: a comma does not make
// a second name that an output would overwrite.
TEST(ZorvakRun, FileNameOptionsTakeTheirValueWhole) {
  Sandbox box;
  const std::string victim = box.write("victim.txt", "precious\n");
  const std::string three = std::string(ZV_DRIVER_TEST_DATA) + "/three.fa";
  const Zorvak_run run = box.run({three, "-outfile", "results,victim.txt", "-newtree=tree;one.dnd", "-output",
                                  "fasta_aln,msf", "-method", "fast_pair", "-n_core", "1", "-quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(victim), "precious\n");
  EXPECT_EQ(read_file(box.path("results,victim.txt")).compare(0, 6, ">prot1"), 0);
  EXPECT_TRUE(path_exists(box.path("results,victim.txt.msf")));
  EXPECT_TRUE(path_exists(box.path("tree;one.dnd")));
}

TEST(ZorvakRun, OtherPrograms) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *out, *err;
  } cases[] = {
      {{"-other_pg", "seq_reformat", "-in", "x"}, 1, "", "x Does Not Exist"},
      {{"-other_pg", "pemmel", "-zz"}, 1, "", "\nUNKNOWN OPTION: -zz"},
      {{"-other_pg", "aln_compare"}, 0, "", "\n-al1 al1_file"},
      {{"-other_pg", "irmsd"}, 0, "", "\nPROGRAM: irmsd\n"},
      {{"-other_pg", "myrapsel", "-m", "foo"}, 1, "", "Method foo unknown\n"},
      {{"-other_pg", "echo", "a=b", "c"}, 0, "a=b c\n", ""},
      // a mistyped sub-program runs nothing and names the sub-programs
      {{"-other_pg", "seq_reformatt", "-in", "x"}, 1, "",
       "-other_pg seq_reformatt: no sub-program, embedded script or installed program has that name; the "
       "sub-programs are seq_reformat, pemmel, aln_compare"},
      {{"kmzorvak", "-in", "x"}, 1, "", "sequences MUST be provided with -seq"},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[1];
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args[1] << "\n" << run.err;
  }
}

TEST(ZorvakRun, QuantileSubProgram) {
  Sandbox box;
  box.write("values.txt", "1 5\n2 9\n3 1\n4 7\n");
  const Zorvak_run run = box.run({"-other_pg", "quantile", "values.txt", "0.5", "top"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.compare(0, 8, "2 9\n4 7\n"), 0) << run.out;  // highest values first
}

TEST(ZorvakRun, UnpackScripts) {
  Sandbox box;
  const Zorvak_run run = box.run({"-other_pg", "unpack_all"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(path_exists(box.path("extract_from_pdb")));
}

TEST(ZorvakRun, CleanRemovesOnlyTheProgramsOwnFolders) {
  Sandbox box;
  const std::string cache = box.path("zorvak_cache");
  std::filesystem::create_directories(cache + "/sub");
  box.write("zorvak_cache/sub/f", "x");
  Zorvak_run run = box.run({"-clean", "cache"}, {"CACHE_4_ZORVAK=" + cache});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(path_exists(cache));
  EXPECT_NE(run.err.find("HERE: "), std::string::npos);

  // a folder without the word, a symbolic link, the home folder
  const std::string plain = box.path("zorvak_store");
  std::filesystem::create_directories(plain);
  run = box.run({"-clean", "cache"}, {"CACHE_4_ZORVAK=" + plain});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(path_exists(plain));
  EXPECT_NE(run.err.find("the cache dir must contain the string cache"), std::string::npos);

  const std::string target = box.path("zorvak_cache_target");
  std::filesystem::create_directories(target);
  const std::string link = box.path("zorvak_cache_link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  run = box.run({"-clean", "cache"}, {"CACHE_4_ZORVAK=" + link});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(path_exists(link));
  EXPECT_TRUE(path_exists(target));
  EXPECT_NE(run.err.find("is not removed"), std::string::npos) << run.err;

  const std::string home = box.path("zorvak_cache_home");
  std::filesystem::create_directories(home);
  run = box.run({"-clean", "cache"}, {"CACHE_4_ZORVAK=" + home, "HOME=" + home});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(path_exists(home));
}

TEST(ZorvakRun, CleanDefaultDoesNothing) {
  Sandbox box;
  const std::string cache = box.path("zorvak_cache");
  std::filesystem::create_directories(cache);
  const Zorvak_run run = box.run({"-gapopen", "1"}, {"CACHE_4_ZORVAK=" + cache});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("You have not provided any sequence"), std::string::npos);
  EXPECT_TRUE(path_exists(cache));
}

}  // namespace
