// Runs that start the outside aligners Debian installs: each method record
// fills the library under Debian's program names, the records combine in
// one library, a mode whose list names a missing program stops with its
// name (and its Debian package), and an outside child that runs past
// OUTSIDE_TIME_LIMIT_4_ZORVAK is ended (the cotree guide tree included).
// The search path is /usr/bin:/bin, where Debian installs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "records/tests/test_util.h"


namespace {

const std::string DEBIAN_PATH = "PATH=/usr/bin:/bin";
// Three related proteins, short enough for quick runs.
const std::string THREE =
    ">a\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEK\n"
    ">b\nMKTAYIAKQRQISFVKSHFSRQLEELGLIEVQAPILSRVGDGTQDNLSGAEKAV\n"
    ">c\nMKSAYIAKQRQLSFVKSHFSRQLEERLGLIEVQKPILSRVGDGTQDNLSGSEK\n";

// Lines of a library file that hold a residue pair.
int library_pairs(const std::string &lib) {
  int n = 0;
  size_t at = lib.find("\n#");
  for (size_t p = at; p != std::string::npos && p + 1 < lib.size(); p = lib.find('\n', p + 1)) {
    int i, j, w;
    n += sscanf(lib.c_str() + p + 1, "%d %d %d", &i, &j, &w) == 3;
  }
  return n;
}

std::string executable(const Sandbox &box, const std::string &name, const std::string &text) {
  const std::string path = box.write(name, text);
  chmod(path.c_str(), 0755);
  return path;
}

}  // namespace

// The method records of the Debian aligners in one library, the older
// names of the table (dialign-t, clustalw2) served by Debian's programs: a
// record whose command fails or leaves no alignment of the job's sequences
// is reported as a failed command.
TEST(OutsideAlignersRun, DebianAlignersCombineInOneLibrary) {
  const std::string input = THREE;
  Sandbox box;
  box.write("three.fa", input);
  const Zorvak_run run = box.run({"three.fa", "-method", "mafft_msa", "muscle_msa", "clustalo_msa", "probcons_msa",
                                  "kalign_msa", "dialigntx_msa", "dialignt_msa", "clustalw2_msa", "proba_pair",
                                  "-output", "fasta_aln", "-outfile", "o.fa", "-out_lib", "three.lib"},
                                 {DEBIAN_PATH});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("COMMAND FAILED"), std::string::npos) << run.err;
  expect_aligned(input, read_file(box.path("o.fa")));
  // three sequences of about 52 residues, aligned pair by pair
  EXPECT_GE(library_pairs(read_file(box.path("three.lib"))), 3 * 50);
}

// pcma has no package; mafft has one, named in the message.
TEST(OutsideAlignersRun, MissingProgramStopsTheRunWithItsName) {
  const std::string zorvak_dir = std::filesystem::path(ZORVAK_BIN).parent_path().string();
  const struct {
    std::vector<std::string> args;
    std::string path, message;
    bool package;
  } cases[] = {
      {{"-mode", "mzorvak"}, zorvak_dir + ":/usr/bin:/bin", "# The Program pcma Needed by ZORVAK Could not be found",
       false},
      {{"-method", "mafft_msa"}, "/nonexistent", "# The Program mafft Needed by ZORVAK Could not be found", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    box.write("three.fa", THREE);
    std::vector<std::string> args = {"three.fa", "-outfile", "o.aln"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Zorvak_run run = box.run(args, {"PATH=" + c.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("(apt-get install mafft)") != std::string::npos, c.package) << run.err;
    EXPECT_FALSE(path_exists(box.path("o.aln")));
  }
}

// A library method whose program hangs: ended past the limit, the run goes
// on with the other method.
TEST(OutsideAlignersRun, TimeLimitEndsAHangingMethod) {
  const std::string input = THREE;
  Sandbox box;
  box.write("three.fa", input);
  executable(box, "bin/hangs", "#!/bin/sh\nsleep 60\n");
  box.write("hangs.method",
            "EXECUTABLE hangs\nALN_MODE multiple\nOUT_MODE aln\nIN_FLAG &bnsp\nOUT_FLAG >\nSEQ_TYPE S\n"
            "ADDRESS built_in\nPROGRAM hangs\n");
  const Zorvak_run run =
      box.run({"three.fa", "-method", box.path("hangs.method"), "proba_pair", "-output", "fasta_aln", "-outfile", "o.fa"},
              {"PATH=" + box.path("bin") + ":/usr/bin:/bin", "OUTSIDE_TIME_LIMIT_4_ZORVAK=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("hangs did not finish within 1 seconds and was ended [OUTSIDE_TIME_LIMIT_4_ZORVAK]"),
            std::string::npos)
      << run.err;
  expect_aligned(input, read_file(box.path("o.fa")));
}

// The k-means mode's cotree guide tree: Debian's clustalo on one thread;
// a clustalo that hangs is ended and the run stops with the tree's message.
TEST(OutsideAlignersRun, CotreeGuideTreeWithinTheTimeLimit) {
  std::string input;
  const char *rows[] = {"MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGD", "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGE",
                        "MKSAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPVLSRVGD", "MKTAYIAKQRQLSFVKSHFSRQLEEKLGLIEVQAPILSRVGD",
                        "MRTAYIAKQRQISFVKSHFARQLEERLGLIEVQAPILSRVGD", "MKTAYIAKQRQISFIKSHFSRQLEERLGLIEVQAPILSRLGD"};
  for (int i = 0; i < 6; i++) input += ">s" + std::to_string(i) + "\n" + rows[i] + "\n";
  const std::vector<std::string> args = {"-mode",       "kmzorvak",    "-seq",    "six.fa",          "-km_mode",
                                         "bottomup",    "-km_tree",    "cotree",  "-km_k",           "3",
                                         "-outfile",    "o.aln",       "-in",     "Xblosum62mt",     "-dp_mode",
                                         "gotoh_pair_wise", "-extend_mode", "matrix", "-output", "fasta_aln"};
  {
    Sandbox box;
    box.write("six.fa", input);
    const Zorvak_run run = box.run(args, {DEBIAN_PATH});
    ASSERT_EQ(run.status, 0) << run.err;
    expect_aligned(input, read_file(box.path("o.aln")));
  }
  Sandbox box;
  box.write("six.fa", input);
  executable(box, "bin/clustalo", "#!/bin/sh\nsleep 60\n");
  const Zorvak_run run =
      box.run(args, {"PATH=" + box.path("bin") + ":/usr/bin:/bin", "OUTSIDE_TIME_LIMIT_4_ZORVAK=1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("clustalo did not finish within 1 seconds and was ended"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("clustalo could not compute the guide tree"), std::string::npos) << run.err;
}
