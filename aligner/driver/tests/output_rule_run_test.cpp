// The link rule end to end, one table over every output of the program and
// its sub-programs: in a lab folder of mode 2775 whose group holds two
// users, another user (4242) plants a symbolic link at a name that the
// victim's run (4343) will write, pointing to a file in the victim's private
// home. The run ends with status 1, naming the link and its owner, and the
// file keeps its bytes (a link to a missing file makes none). The victim's
// own links and root's are written through. The program and its inputs are
// copied into a folder under /tmp that both users can reach: the build tree
// may lie in a private folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver_test_support.h"

extern char **environ;

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;
const uid_t VICTIM = 4343, OTHER = 4242;
const gid_t LAB_GROUP = 4545;
const char *const SETPRIV = "/usr/bin/setpriv";

enum Link_owner { FOREIGN, FOREIGN_TO_MISSING, OWN, ROOT };

struct Link_row {
  const char *label;
  std::vector<std::string> args;  // after the program word, run in the lab
  const char *output;             // the name in the lab the run writes
  Link_owner owner;
};

const std::vector<std::string> CHEAP = {"-method", "fast_pair", "-n_core", "1"};

std::vector<std::string> cheap(std::vector<std::string> args) {
  args.insert(args.end(), CHEAP.begin(), CHEAP.end());
  return args;
}

const std::vector<std::string> ALIGN = cheap({"three.fa"});
const std::vector<std::string> RAPSEL = {"-other_pg", "rapsel", "-i", "three.fa", "-o", "r.aln", "-b", "ktup"};
const std::vector<std::string> REFORMAT = {"-other_pg", "seq_reformat", "-in", "three.fa", "-output", "fasta_seq",
                                           "-out", "r.fa"};
// A file that is there is removed first
const std::vector<std::string> PHYLIP = {"-other_pg", "seq_reformat", "-in", "ref.fasta_aln", "-output",
                                         "phylip_aln", "-out", "r.phy"};

const Link_row ROWS[] = {
    {"default_aln", ALIGN, "three.aln", FOREIGN},
    {"default_aln_to_missing", ALIGN, "three.aln", FOREIGN_TO_MISSING},
    {"default_dnd", ALIGN, "three.dnd", FOREIGN},
    {"default_html", ALIGN, "three.html", FOREIGN},
    {"output_fasta_aln", cheap({"three.fa", "-output", "fasta_aln,msf"}), "three.fasta_aln", FOREIGN},
    {"output_msf", cheap({"three.fa", "-output", "fasta_aln,msf"}), "three.msf", FOREIGN},
    {"outfile", cheap({"three.fa", "-outfile", "out.aln"}), "out.aln", FOREIGN},
    {"outfile_to_missing", cheap({"three.fa", "-outfile", "out.aln"}), "out.aln", FOREIGN_TO_MISSING},
    {"output_phylip", cheap({"three.fa", "-output", "phylip"}), "three.phylip", FOREIGN},
    {"newtree", cheap({"three.fa", "-newtree", "new.dnd"}), "new.dnd", FOREIGN},
    {"out_lib", cheap({"three.fa", "-out_lib", "out.lib"}), "out.lib", FOREIGN},
    {"outseqweight", cheap({"three.fa", "-outseqweight", "w.txt"}), "w.txt", FOREIGN},
    {"method_log", cheap({"three.fa", "-method_log", "m.log"}), "m.log", FOREIGN},
    {"quiet_log", cheap({"three.fa", "-quiet", "log.txt"}), "log.txt", FOREIGN},
    {"full_log", cheap({"three.fa", "-full_log", "full.log"}), "full.log", FOREIGN},
    {"dump", cheap({"three.fa", "-dump", "d.xml"}), "d.xml", FOREIGN},
    {"child_run_outfile", {"-mode", "kmzorvak", "-seq", "three.fa", "-km_k", "2", "-outfile", "km.aln", "-in",
                           "Xblosum62mt", "-dp_mode", "gotoh_pair_wise", "-extend_mode", "matrix"},
     "km.aln", FOREIGN},
    {"seq_reformat_out", REFORMAT, "r.fa", FOREIGN},
    {"seq_reformat_out_to_missing", REFORMAT, "r.fa", FOREIGN_TO_MISSING},
    {"seq_reformat_replaced_phylip", PHYLIP, "r.phy", FOREIGN},
    {"aln_compare_report", {"-other_pg", "aln_compare", "-al1", "ref.fasta_aln", "-al2", "ref.fasta_aln", "-f",
                            "cmp.txt"},
     "cmp.txt", FOREIGN},
    {"aln_compare_output_aln", {"-other_pg", "aln_compare", "-al1", "ref.fasta_aln", "-al2", "ref.fasta_aln",
                                "-output_aln", "-output_aln_file", "cmp.aln"},
     "cmp.aln", FOREIGN},
    {"rapsel_o", RAPSEL, "r.aln", FOREIGN},
    {"rapsel_tree_out", {"-other_pg", "rapsel", "-i", "three.fa", "-o", "r.aln", "-b", "ktup", "--tree_out"},
     "r.aln.tree", FOREIGN},
    {"rapsel_gap_iterate", {"-other_pg", "rapsel", "-i", "ref.fasta_aln", "--gap_iterate", "1", "-o", "g.aln"},
     "g.aln", FOREIGN},
    {"qarex_report", {"-other_pg", "irmsd", "-aln", "helix_pair.fasta_aln", "-template_file", "tl.txt",
                      "-qarex_outfile", "q.txt"},
     "q.txt", FOREIGN},
    {"script_unpacking", {"-other_pg", "unpack_any_file2unix_file.pl"}, "any_file2unix_file.pl", FOREIGN},
    // the victim's own links and root's are written through
    {"own_link_outfile", cheap({"three.fa", "-outfile", "out.aln"}), "out.aln", OWN},
    {"own_link_default_dnd", ALIGN, "three.dnd", OWN},
    {"root_link_outfile", cheap({"three.fa", "-outfile", "out.aln"}), "out.aln", ROOT},
    {"own_link_seq_reformat_out", REFORMAT, "r.fa", OWN},
    {"own_link_rapsel_o", RAPSEL, "r.aln", OWN},
    {"own_link_quiet_log", cheap({"three.fa", "-quiet", "log.txt"}), "log.txt", OWN},
};

// The test's folder under /tmp (mode 0755), made once per test program:
// the program and the inputs, readable by the victim.
std::string shared_folder;
// The inputs as the lab holds them, and their fixtures.
const struct {
  const char *name, *fixture;
} INPUTS[] = {{"three.fa", "three.fa"},
              {"ref.fasta_aln", "run/three.fasta_aln"},
              {"helix_a.pdb", "structures/helix_a.pdb"},
              {"helix_b.pdb", "structures/helix_b.pdb"},
              {"helix_pair.fasta_aln", "structures/helix_pair.fasta_aln"}};

bool copy_readable(const std::string &from, const std::string &to, mode_t mode) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec && chmod(to.c_str(), mode) == 0;
}

class LinkRuleRun : public testing::TestWithParam<Link_row> {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 || access(SETPRIV, X_OK) != 0) return;
    char pattern[] = "/tmp/zv_link_rule.XXXXXX";
    if (!mkdtemp(pattern)) return;
    shared_folder = pattern;
    bool copied = chmod(pattern, 0755) == 0 && copy_readable(ZORVAK_BIN, shared_folder + "/zorvak", 0755);
    for (const auto &input : INPUTS)
      copied = copied && copy_readable(DATA + "/" + input.fixture, shared_folder + "/" + input.name, 0644);
    if (!copied) TearDownTestSuite();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!shared_folder.empty()) std::filesystem::remove_all(shared_folder, ec);
    shared_folder.clear();
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    if (access(SETPRIV, X_OK) != 0) GTEST_SKIP() << "acting as two users needs " << SETPRIV;
    ASSERT_FALSE(shared_folder.empty()) << "no shared folder under /tmp";
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string own = shared_folder + "/" + test.substr(test.rfind('/') + 1);
    lab = own + ".lab";
    home = own + ".home";
    ASSERT_EQ(mkdir(lab.c_str(), 0), 0);
    ASSERT_EQ(chown(lab.c_str(), 0, LAB_GROUP), 0);
    ASSERT_EQ(chmod(lab.c_str(), 02775), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/tmp").c_str(), 0700), 0);
    for (const std::string &d : {home, home + "/tmp"}) ASSERT_EQ(chown(d.c_str(), VICTIM, LAB_GROUP), 0);
    for (const auto &input : INPUTS)
      ASSERT_TRUE(copy_readable(shared_folder + "/" + input.name, lab + "/" + input.name, 0644));
    std::ofstream(lab + "/tl.txt") << ">1ZVA _P_ helix_a.pdb\n>1ZVB _P_ helix_b.pdb\n";
  }
  void TearDown() override {
    std::error_code ec;
    for (const std::string &d : {lab, home})
      if (!d.empty()) std::filesystem::remove_all(d, ec);
  }

  // Runs the copied program as the victim in the lab, with the victim's home.
  Zorvak_run run_as_victim(const std::vector<std::string> &args) const {
    std::vector<std::string> words = {SETPRIV, "--reuid=" + std::to_string(VICTIM),
                                      "--regid=" + std::to_string(LAB_GROUP),
                                      "--groups=" + std::to_string(LAB_GROUP), shared_folder + "/zorvak"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + home, "TMP_4_ZORVAK=" + home + "/tmp/", "PATH=/usr/bin:/bin"};
    for (char **e = environ; *e; e++)
      if (!strncmp(*e, "ASAN_", 5) || !strncmp(*e, "LSAN_", 5) || !strncmp(*e, "UBSAN_", 6)) env.push_back(*e);
    std::vector<char *> argv, envp;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // standard output and error go where the sandbox collects them
    const std::string out = capture.path(".out"), err = capture.path(".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, lab.c_str());
    fflush(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, SETPRIV, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return capture.finish(pid);
  }

  Sandbox capture;
  std::string lab, home;
};

bool is_link(const std::string &path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode);
}

TEST_P(LinkRuleRun, LinksAtOutputs) {
  const Link_row &row = GetParam();
  const std::string name = lab + "/" + row.output;
  const std::string target = home + (row.owner == FOREIGN_TO_MISSING ? "/missing" : "/precious");
  const std::string precious = "the victim's own bytes\n";
  if (row.owner != FOREIGN_TO_MISSING) {
    std::ofstream(target) << precious;
    ASSERT_EQ(chown(target.c_str(), VICTIM, LAB_GROUP), 0);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  }
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  const uid_t owner = row.owner == OWN ? VICTIM : row.owner == ROOT ? 0 : OTHER;
  ASSERT_EQ(lchown(name.c_str(), owner, row.owner == OWN ? LAB_GROUP : owner), 0);

  const Zorvak_run run = run_as_victim(row.args);
  EXPECT_TRUE(is_link(name));
  if (row.owner == OWN || row.owner == ROOT) {
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string written = read_file(target);
    EXPECT_NE(written, precious) << "not written through";
    EXPECT_NE(written, "");
    return;
  }
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(std::string(row.output) + " is a symbolic link of user 4242"), std::string::npos)
      << run.err;
  if (row.owner == FOREIGN_TO_MISSING) EXPECT_FALSE(path_exists(target));
  else EXPECT_EQ(read_file(target), precious);
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, LinkRuleRun, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Link_row> &info) { return std::string(info.param.label); });

}  // namespace
