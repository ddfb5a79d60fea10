// Runs of the built zorvak and the processes it forks: a run ended by
// SIGTERM ends its children with it and leaves nothing in a lock directory
// of the user's; a stopped or failed run leaves every earlier output as it
// was, and one that ends well replaces them all; the number of workers is
// capped at the usable cores.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// n random protein sequences of length len.
std::string random_proteins(int n, int len, unsigned seed) {
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::string text;
  for (int s = 0; s < n; s++) {
    text += ">p" + std::to_string(s) + "\n";
    for (int i = 0; i < len; i++) text += aa[rng() % aa.size()];
    text += "\n";
  }
  return text;
}

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

// Processes whose environment holds the given line.
int processes_with(const std::string &line) {
  int n = 0;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string env = read_file("/proc/" + pid + "/environ");
    for (size_t at = 0; at < env.size(); at = env.find('\0', at) + 1) {
      if (env.compare(at, line.size() + 1, line + '\0') == 0) n++;
      if (env.find('\0', at) == std::string::npos) break;
    }
  }
  return n;
}

template <typename Test>
bool within(double seconds, Test done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(ProcessRun, TermEndsTheChildrenAndLeavesTheLockDirectoryEmpty) {
  Sandbox box;
  const std::string locks = box.path("locks");
  std::filesystem::create_directories(locks);
  const std::string seqs = box.write("forty.fa", random_proteins(40, 150, 4));
  const std::string lock_line = "LOCKDIR_4_ZORVAK=" + locks;
  // slow_pair's jobs run in forked children (proba_pair's in threads)
  const int pid = box.start({seqs, "-method", "slow_pair", "-quiet", "-outfile", box.path("forty.aln")},
                            {lock_line, "NUMBER_OF_PROCESSORS_4_ZORVAK=4"});
  ASSERT_GT(pid, 0);
  // children at work: lock files beside the root's
  const bool forked = within(120, [&] {
    int n = 0;
    for (const std::string &name : entries(locks))
      if (name.find(".lock4zorvak") != std::string::npos) n++;
    return n >= 2;
  });
  kill(pid, SIGTERM);
  const Zorvak_run run = box.finish(pid);
  ASSERT_TRUE(forked) << run.err;
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  EXPECT_TRUE(within(10, [&] { return processes_with(lock_line) == 0; })) << "children outlive the run";
  // what ends with the root is gone; nothing written after
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(entries(locks), std::vector<std::string>());
  EXPECT_EQ(run.err.find("COREDUMP"), std::string::npos) << run.err;
}

// n proteins of length len with names of 30 characters, which the Clustal
// output repeats in every block: the alignment is larger than the input.
std::string long_named_proteins(int n, int len, unsigned seed) {
  std::string text = random_proteins(n, len, seed), named;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    named += (line[0] == '>' ? line + std::string(30 - line.size(), 'x') : line) + "\n";
  return named;
}

// How a run ends, and what it leaves: the outputs it writes (each with an
// earlier file of its name) are replaced together when it ends well, and
// all left as they were when it is stopped or fails.
struct Run_ending {
  const char *what;
  std::vector<std::string> args;     // after the program word, in the folder of run.fa
  std::vector<std::string> outputs;  // files the run writes
  int stop;                          // signal sent while the progressive phase runs (0: none)
  long file_size;                    // file-size limit (0: none)
  int status;
  const char *message;  // part of the standard error ("": not checked)
};

// The engine "hh_pair_wise" runs hhmake at every merge of the progressive
// phase: this one says that it runs and waits to be stopped.
const char *const waiting_hhmake = "#!/bin/sh\n: > \"$ZV_TEST_MARK\"\nexec sleep 300\n";

TEST(ProcessRun, OutputsAreReplacedTogetherOnlyByARunThatEndsWell) {
  auto aligner = [](std::vector<std::string> more) {
    more.insert(more.begin(), {"run.fa", "-n_core", "1"});
    return more;
  };
  const std::vector<std::string> outputs = {"run.aln", "run.dnd", "run.html"};
  const std::vector<std::string> hh = aligner({"-method", "fast_pair", "-dp_mode", "hh_pair_wise"});
  // one file per row, named after it; the last row is too long for the limit
  const std::vector<std::string> rows = {"-other_pg", "seq_reformat", "-in", "rows.fa", "-output", "fasta_seq1"};
  std::vector<std::string> row_files = {"long.seq"};
  for (int s = 0; s < 12; s++) row_files.push_back(("p" + std::to_string(s) + std::string(30, 'x')).substr(0, 29) + ".seq");
  const std::vector<std::string> rapsel = {"-other_pg", "rapsel", "-i", "run.fa", "-o", "out.fa", "--tree_out",
                                           "-b", "ktup", "-a"};
  const std::string too_large = strerror(EFBIG), run_too_large = "CANNOT WRITE run.aln\nrun.aln: " + too_large,
                    row_too_large = "CANNOT WRITE long.seq\nlong.seq: " + too_large;
  const std::vector<Run_ending> endings = {
      {"INT in the progressive phase", hh, outputs, SIGINT, 0, 128 + SIGINT, ""},
      {"TERM in the progressive phase", hh, outputs, SIGTERM, 0, 128 + SIGTERM, ""},
      {"HUP in the progressive phase", hh, outputs, SIGHUP, 0, 128 + SIGHUP, ""},
      {"the alignment over the file-size limit", aligner({"-quiet"}), outputs, 0, 4000, 1,
       run_too_large.c_str()},
      {"the alignment on a full device", aligner({"-output", "aln", "-outfile", "/dev/full", "-quiet"}), outputs, 0, 0,
       1, "CANNOT WRITE /dev/full"},
      {"the dump on a full device", aligner({"-dump", "/dev/full", "-quiet"}), outputs, 0, 0, 1,
       "CANNOT WRITE /dev/full"},
      {"seq_reformat's last row over the file-size limit", rows, row_files, 0, 3000, 1,
       row_too_large.c_str()},
      {"rapsel's work over the file-size limit", rapsel, {"out.fa", "out.fa.tree"}, 0, 3000, 1, too_large.c_str()},
      {"an aligner run that ends well", aligner({}), outputs, 0, 0, 0, ""},
      {"a seq_reformat run that ends well", rows, row_files, 0, 0, 0, ""},
      {"a rapsel run that ends well", rapsel, {"out.fa", "out.fa.tree"}, 0, 0, 0, ""},
  };
  for (const Run_ending &e : endings) {
    Sandbox box;
    const std::string proteins = long_named_proteins(12, 300, 11);
    box.write("run.fa", proteins);
    box.write("rows.fa", proteins + long_named_proteins(1, 5000, 3).replace(1, 29, "long"));
    for (const std::string &name : e.outputs) box.write(name, "earlier " + name + "\n");
    const std::string mark = box.path("hhmake.runs");
    box.write("bin/hhmake", waiting_hhmake);
    chmod(box.path("bin/hhmake").c_str(), 0755);
    box.limit_file_size(e.file_size);
    const int pid = box.start(e.args, {"PATH=" + box.path("bin") + ":" + getenv("PATH"), "ZV_TEST_MARK=" + mark});
    ASSERT_GT(pid, 0) << e.what;
    bool tree_kept_back = false;
    if (e.stop) {
      const bool merging = within(120, [&] { return path_exists(mark); });
      for (const std::string &name : entries(box.dir())) tree_kept_back |= name.rfind(".run.dnd.", 0) == 0;
      kill(pid, e.stop);
      EXPECT_TRUE(merging) << e.what;
    }
    const Zorvak_run run = box.finish(pid);
    EXPECT_EQ(run.status, e.status) << e.what << "\n" << run.err;
    EXPECT_NE(run.err.find(e.message), std::string::npos) << e.what << "\n" << run.err;
    EXPECT_TRUE(tree_kept_back || !e.stop) << e.what << ": the new tree waits under its temporary name";
    for (const std::string &name : e.outputs) {
      const std::string text = read_file(box.path(name)), earlier = "earlier " + name + "\n";
      EXPECT_EQ(text == earlier, e.status != 0) << e.what << ": " << name;
      EXPECT_FALSE(text.empty()) << e.what << ": " << name;
    }
    for (const std::string &name : entries(box.dir())) EXPECT_NE(name[0], '.') << e.what << ": " << name;
  }
}

// A processor count above the cores the run may use is cut to those cores,
// with a warning: no more workers than cores.
TEST(ProcessRun, WorkerCountIsCappedAtTheUsableCores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int cores = CPU_COUNT(&set);
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/three.fa", "-outfile", box.path("three.aln")},
                                 {"NUMBER_OF_PROCESSORS_4_ZORVAK=1000"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("NUMBER_OF_PROCESSORS_4_ZORVAK asks for 1000 processors; this process may use " +
                         std::to_string(cores)),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Multi Core Mode: " + std::to_string(cores) + " processors"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Multi Core Mode: 1000"), std::string::npos) << run.err;
}

// The processor setting is reported as given: a count past the int range is
// not wrapped, and a value that is no count says so.
TEST(ProcessRun, ProcessorSettingAsGiven) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const std::string cores = std::to_string(CPU_COUNT(&set));
  struct Case {
    std::string value, message, used;
  };
  const std::vector<Case> cases = {
      {"99999999999", "NUMBER_OF_PROCESSORS_4_ZORVAK asks for 99999999999 processors; this process may use " + cores,
       cores},
      {"abc", "NUMBER_OF_PROCESSORS_4_ZORVAK=abc is not a number of processors: 1 is used", "1"},
      {"-3", "NUMBER_OF_PROCESSORS_4_ZORVAK=-3 is not a number of processors: 1 is used", "1"},
  };
  Sandbox box;
  for (const Case &c : cases) {
    const Zorvak_run run = box.run({DATA + "/three.fa", "-outfile", box.path("three.aln"), "-newtree", "t.dnd"},
                                   {"NUMBER_OF_PROCESSORS_4_ZORVAK=" + c.value});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Multi Core Mode: " + c.used + " processors"), std::string::npos) << run.err;
  }
}

}  // namespace
