// What the machine may refuse, end to end: one table whose rows are the
// places where the aligner starts threads or processes (the kept threads of
// the library and the progressive alignment, the fast aligner, the
// reformatting tool, an outside program) and whose columns are the limits a user may be given (processes, ulimit -u;
// open files, ulimit -n; address space, ulimit -v), each run of the built
// program under prlimit. None aborts: each ends with status 0 (with fewer
// threads, said once) or with status 1 and a message. Root is not held to
// the process limit: as root the runs are made as another user (4343).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;
const uid_t RUNNER = 4343;

struct Place {
  const char *label;
  std::vector<std::string> args;
};

const std::vector<Place> PLACES = {
    {"library and alignment on four workers", {"ten.fa", "-n_core", "4", "-outfile", "out.aln", "-quiet"}},
    {"forked jobs", {"ten.fa", "-n_core", "4", "-multi_core", "jobs", "-method", "fast_pair,lalign_id_pair",
                     "-outfile", "out.aln", "-quiet"}},
    {"fast aligner", {"-other_pg", "rapsel", "-i", "ten.fa", "-b", "ktup", "-o", "out.aln"}},
    {"reformatting tool", {"-other_pg", "seq_reformat", "-in", "ten.fa", "-output", "msf_aln", "-out", "out.msf"}},
    {"outside program", {"-other_pg", "cat", "ten.fa"}},
};

struct Limit {
  const char *label, *option;
};

const std::vector<Limit> LIMITS = {
    {"one process (ulimit -u 1)", "--nproc=1"},
    {"four processes (ulimit -u 4)", "--nproc=4"},
    {"twelve open files (ulimit -n 12)", "--nofile=12"},
    {"40 MB of address space (ulimit -v)", "--as=41943040"},
};

class MachineLimits : public testing::TestWithParam<Place> {};

TEST_P(MachineLimits, NoAbortUnderAnyLimit) {
  if (access("/usr/bin/prlimit", X_OK) != 0 || access("/usr/bin/timeout", X_OK) != 0)
    GTEST_SKIP() << "needs /usr/bin/prlimit and /usr/bin/timeout";
  const bool as_root = geteuid() == 0;
  if (as_root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "acting as another user needs setpriv";
  Sandbox box;
  // the program, the input and a home of the runner's own, in a folder the
  // runner may use (the build tree may be private)
  const std::string bin = box.path("zorvak");
  std::filesystem::copy_file(ZORVAK_BIN, bin);
  std::filesystem::copy_file(DATA + "/ten.fa", box.path("ten.fa"));
  std::filesystem::create_directories(box.path("runner"));
  if (as_root) {
    for (const auto &e : std::filesystem::recursive_directory_iterator(box.dir()))
      ASSERT_EQ(lchown(e.path().c_str(), RUNNER, RUNNER), 0);
    ASSERT_EQ(chown(box.dir().c_str(), RUNNER, RUNNER), 0);
  }
  chmod(box.path("runner").c_str(), 0700);
  // the sanitizers' shadow memory takes more address space than the limit:
  // that column is for a build without them
  const Zorvak_run probe = box.finish(box.start_command("/usr/bin/prlimit --as=41943040 " + bin + " -version"));
  const bool sanitized = probe.err.find("asan") != std::string::npos ||
                         probe.err.find("AddressSanitizer") != std::string::npos;

  {
    const Place &place = GetParam();
    for (const Limit &limit : LIMITS) {
      const std::string option = limit.option;
      if (sanitized && option.rfind("--as", 0) == 0) continue;
      SCOPED_TRACE(std::string(place.label) + ", " + limit.label);
      std::string line = "cd " + box.dir() + " && ";
      if (as_root)
        line += "/usr/bin/setpriv --reuid=" + std::to_string(RUNNER) + " --regid=" + std::to_string(RUNNER) +
                " --clear-groups ";
      // a run that hangs is ended (with everything it started) and fails
      line += "/usr/bin/timeout -k 10 300 /usr/bin/prlimit " + option + " " + bin;
      for (const std::string &w : place.args) line += " " + w;
      // the leak check at exit starts a thread of its own, which the limit
      // refuses
      const Zorvak_run r = box.finish(
          box.start_command(line, {"HOME=" + box.path("runner"), "TMP_4_ZORVAK=" + box.path("runner") + "/",
                                   "ASAN_OPTIONS=detect_leaks=0"}));
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err.substr(0, 3000);
      EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err.substr(0, 3000);
      EXPECT_EQ(r.err.find("COREDUMP"), std::string::npos) << r.err.substr(0, 3000);
      if (r.status == 1) {
        EXPECT_TRUE(r.err.find("FATAL") != std::string::npos || r.err.find("CANNOT") != std::string::npos)
            << r.err.substr(0, 3000);
      }
      // fewer threads are said once (the recapitulation at the end aside)
      const std::string fewer = "-- only ";
      const size_t said = r.err.find(fewer);
      if (said != std::string::npos) {
        EXPECT_EQ(r.err.find(fewer, said + 1), std::string::npos) << r.err.substr(0, 3000);
      }
      std::error_code ec;
      std::filesystem::remove(box.path("out.aln"), ec);
      std::filesystem::remove(box.path("out.msf"), ec);
    }
  }
}

void PrintTo(const Place &p, std::ostream *os) { *os << p.label; }

INSTANTIATE_TEST_SUITE_P(EveryPlace, MachineLimits, testing::ValuesIn(PLACES),
                         [](const testing::TestParamInfo<Place> &info) {
                           std::string label = info.param.label;
                           for (char &c : label)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return label;
                         });

}  // namespace
