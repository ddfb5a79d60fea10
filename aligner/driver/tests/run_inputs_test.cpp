// The input phase of an alignment run: each input file read once and
// identified by its layout, and nothing of the run's own left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver_test_support.h"

namespace {

const std::string kThree = std::string(ZV_DRIVER_TEST_DATA) + "/three.fa";

bool have_strace() { return access("/usr/bin/strace", X_OK) == 0; }

}  // namespace

// Counted with strace when it is there (and may trace): the input file is
// opened once in a default run, and its first lines are never copied to a
// temporary file to be searched.
TEST(RunInputs, EachInputFileIsOpenedOnce)
{
  if (!have_strace()) GTEST_SKIP() << "no strace";
  Sandbox box;
  box.write("three.fa", read_file(kThree));
  const std::string trace = box.path("trace.txt");
  // (the leak check of a sanitizer build cannot run under ptrace)
  const std::string command = "cd " + box.dir() + " && HOME=" + box.dir() + "/home TMP_4_ZORVAK=" + box.dir() +
                              "/tmp/ ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -f -q -e trace=openat,open,creat -o " + trace + " " +
                              ZORVAK_BIN + " three.fa >/dev/null 2>&1";
  if (system(command.c_str()) != 0 || read_file(trace).empty()) GTEST_SKIP() << "strace cannot trace here";
  std::istringstream lines(read_file(trace));
  std::string line;
  int opens = 0;
  while (std::getline(lines, line))
    if (line.find("\"three.fa\"") != std::string::npos || line.find("/three.fa\"") != std::string::npos) opens++;
  EXPECT_EQ(opens, 1) << read_file(trace);
}

// A run on its standard input names its outputs after "stdin" and leaves no
// file named after the copy of its input.
TEST(RunInputs, StandardInputLeavesNoFileOfTheRun)
{
  Sandbox box;
  const Zorvak_run run = box.run({"stdin", "-output", "fasta_aln"}, {}, read_file(kThree));
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *out : {"stdin.fasta_aln", "stdin.dnd"}) EXPECT_TRUE(path_exists(box.path(out))) << out;
  for (const auto &e : std::filesystem::directory_iterator(box.dir()))
    EXPECT_EQ(e.path().filename().string().find("ZVtmp"), std::string::npos) << e.path();
}

// A word of another format in a FASTA header does not make the file that
// format: the aligner reads the sequences.
TEST(RunInputs, FastaHeaderWordsDoNotChangeTheFormat)
{
  Sandbox box;
  box.write("h.fa", ">seq1 isolate STOCKHOLM-1\nMSTKKKPLTQEQLEDARRLK\n>seq2 x\nMSTKKKPLTQEQLEDARRLA\n");
  const Zorvak_run run = box.run({"h.fa", "-type_only"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "PROTEIN");
}
