// Inputs that are not regular files: pipes (a FIFO, "<(...)", a piped
// /dev/stdin) are read once and then served from memory, in seq_reformat, in
// the fast aligner (which reads its input several times) and in the aligner;
// a directory is named for what it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// Runs a bash command line through zorvak's own outside-program runner;
// "$0" in the line is the zorvak under test.
Zorvak_run bash(const Sandbox &box, const std::string &line) {
  return box.run({"-other_pg", "bash", "-c", line, ZORVAK_BIN});
}

TEST(PipeInputs, PipesAreReadOnce) {
  Sandbox box;
  box.write("three.fa", read_file(DATA + "/three.fa"));
  std::filesystem::create_directories(box.path("d"));
  const Zorvak_run direct = box.run({"-other_pg", "seq_reformat", "-in", "three.fa", "-output", "fasta_seq"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  const struct {
    const char *name, *line;
  } cases[] = {
      {"process substitution", "\"$0\" -other_pg seq_reformat -in <(cat three.fa) -output fasta_seq"},
      {"piped /dev/stdin", "cat three.fa | \"$0\" -other_pg seq_reformat -in /dev/stdin -output fasta_seq"},
      {"fifo", "mkfifo f.fifo && { cat three.fa > f.fifo & } && \"$0\" -other_pg seq_reformat -in f.fifo -output "
               "fasta_seq"},
  };
  for (const auto &c : cases) {
    const Zorvak_run run = bash(box, c.line);
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, direct.out) << c.name;
  }
  const Zorvak_run fast = bash(box, "cat three.fa | \"$0\" -other_pg rapsel -i /dev/stdin -a -o fast.aln");
  ASSERT_EQ(fast.status, 0) << fast.err;
  expect_aligned(read_file(DATA + "/three.fa"), read_file(box.path("fast.aln")));
  const Zorvak_run aligner = bash(box, "\"$0\" <(cat three.fa) -output fasta_aln -outfile piped.aln");
  ASSERT_EQ(aligner.status, 0) << aligner.err;
  expect_aligned(read_file(DATA + "/three.fa"), read_file(box.path("piped.aln")));
}

// A directory or a device (there, but no file to read: /dev/zero never
// ends) is named for what it is, not as a file that does not exist.
TEST(PipeInputs, ADirectoryOrADeviceIsNamedAsOne) {
  Sandbox box;
  std::filesystem::create_directories(box.path("d"));
  for (const std::string name : {"d", "/dev/zero"}) {
    const std::string kind = name == "d" ? " is a directory, not a file" : " is a character device, not a file";
    const std::vector<std::vector<std::string>> runs = {
        {"-other_pg", "seq_reformat", "-in", name, "-output", "fasta_seq"},
        {name},
        {"-in", "S" + name},
        {"-other_pg", "rapsel", "-i", name},
    };
    for (const auto &args : runs) {
      const Zorvak_run run = box.run(args);
      EXPECT_EQ(run.status, 1) << args[0] << " " << args.back() << "\n" << run.err;
      EXPECT_NE(run.err.find(name + kind), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("Does Not Exist"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
