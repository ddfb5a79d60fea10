// vesk and vesk_mates run by user 4343 in a folder shared with user 4242
// (mode 2775, group 4545 holding both): 4242's links at the names of their
// outputs are refused, 4343's own links and root's keep working. The
// programs and their inputs are copied into a folder of the test's own under
// /tmp, as the build tree may be out of the other users' reach.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <random>

#include "e2e_helpers.h"

using namespace vesk_test;

namespace {

const gid_t kGroup = 4545;
const uid_t kVictim = 4343, kOther = 4242;

std::string link_target(const std::string &path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

std::vector<std::string> setpriv(uid_t uid) {
  const std::string u = std::to_string(uid), g = std::to_string(kGroup);
  return {"setpriv", "--reuid=" + u, "--regid=" + g, "--groups=" + g};
}

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as users 4242 and 4343";
    if (!have_program("setpriv")) GTEST_SKIP() << "needs setpriv to act as users 4242 and 4343";
    std::string t = "/tmp/vesk_links_XXXXXX";
    ASSERT_NE(mkdtemp(&t[0]), nullptr);
    base = t;
    lab = base + "/lab";
    home = base + "/home";
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    // the programs link only system libraries
    ASSERT_EQ(mkdir((base + "/bin").c_str(), 0755), 0);
    for (const char *p : {"vesk", "vesk_mates"}) {
      write_file(prog(p), read_file(bin(p)));
      ASSERT_EQ(chmod(prog(p).c_str(), 0755), 0);
    }
    ASSERT_EQ(mkdir(lab.c_str(), 0755), 0);
    ASSERT_EQ(chown(lab.c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(lab.c_str(), 02775), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), kVictim, kGroup), 0);
  }
  void TearDown() override {
    if (!base.empty()) remove_tree(base);
  }
  std::string prog(const std::string &name) const { return base + "/bin/" + name; }
  // A file of the victim's with the given bytes.
  void give(const std::string &path, const std::string &text) {
    write_file(path, text);
    ASSERT_EQ(chown(path.c_str(), kVictim, kGroup), 0);
  }
  // Runs a command as uid inside the shared folder (standard output and
  // error into files of the test's folder).
  RunResult run_as(uid_t uid, const std::vector<std::string> &command) {
    const std::string out = base + "/run.out", err = base + "/run.err";
    const pid_t pid = start_as(uid, command, open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    int st = 0;
    waitpid(pid, &st, 0);
    return RunResult{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(out), read_file(err)};
  }
  // Starts it with standard output on out_fd (which it closes) and standard
  // error into the file err_name of the test's folder.
  pid_t start_as(uid_t uid, const std::vector<std::string> &command, int out_fd,
                 const std::string &err_name = "run.err") {
    std::vector<std::string> args = setpriv(uid);
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char *> av;
    for (std::string &a : args) av.push_back(&a[0]);
    av.push_back(nullptr);
    const std::string err = base + "/" + err_name;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || out_fd < 0 || chdir(lab.c_str()) != 0 || dup2(out_fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
      execvp(av[0], av.data());
      _exit(127);
    }
    if (out_fd >= 0) close(out_fd);
    return pid;
  }
  // Removes everything from the shared folder and the victim's folder but the inputs.
  void reset(const std::vector<std::string> &inputs) {
    for (const std::string &dir : {lab, home}) {
      for (const std::string &name : dir_entries(dir)) {
        if (dir == lab && std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
        ASSERT_EQ(unlink((dir + "/" + name).c_str()), 0) << name;
      }
    }
  }
  std::string base, lab, home;
};

// Every output of both programs: the information file written in place, the
// results renamed from temporary files, the constraint file of vesk_mates.
struct Output {
  const char *name;
  bool mates;     // written by vesk_mates (else by vesk)
  bool in_place;  // written through a link (else renamed onto its name)
};

const Output kOutputs[] = {
    {"ten.fa.vesk.info", false, true},          {"ten.fa.vesk.contigs", false, false},
    {"ten.fa.vesk.contigs.qual", false, false}, {"ten.fa.vesk.contigs.links", false, false},
    {"ten.fa.vesk.singlets", false, false},     {"ten.fa.vesk.ace", false, false},
    {"ten.fa.con.vesk.results", false, false},  {"sim.fa.con", true, false},
};

void PrintTo(const Output &o, std::ostream *os) { *os << o.name; }

class OutputLinkTest : public SharedFolderTest, public ::testing::WithParamInterface<Output> {};

}  // namespace

// A link at the output's name to a file in the victim's private folder, or
// to a name there that does not exist: 4242's is refused before anything is
// made or removed; through the victim's own and root's the information file
// is written, and a renamed result takes the link's place as before.
TEST_P(OutputLinkTest, OnlyTheUsersAndRootsLinksAreFollowed) {
  const Output &o = GetParam();
  give(lab + "/ten.fa", read_file(std::string(VESK_DATA) + "/filter/ten.fa"));
  give(lab + "/ten.fa.con", "f4 f5 100 1000\n");
  give(lab + "/sim.fa", read_file(std::string(VESK_DATA) + "/sim.fa"));
  const std::vector<std::string> inputs = {"sim.fa", "ten.fa", "ten.fa.con"};
  const std::vector<std::string> args = o.mates ? std::vector<std::string>{prog("vesk_mates"), "sim.fa", "1000", "5000"}
                                                : std::vector<std::string>{prog("vesk"), "ten.fa"};
  const std::string link = lab + "/" + o.name, target = home + "/precious";
  // what the output holds after a run without links
  const RunResult plain = run_as(kVictim, args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_TRUE(exists(link));
  const std::string made = read_file(link);

  const struct Case {
    uid_t owner;
    bool target_exists;
  } cases[] = {{kOther, true}, {kOther, false}, {kVictim, true}, {kVictim, false}, {0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("a link of user " + std::to_string(c.owner) + (c.target_exists ? "" : " to nothing"));
    reset(inputs);
    if (c.target_exists) give(target, "precious\n");
    if (c.owner == 0) ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    else ASSERT_EQ(run_as(c.owner, {"ln", "-s", target, link}).status, 0);
    const RunResult r = run_as(kVictim, args);
    if (c.owner == kOther) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Cannot open " + std::string(o.name) + ": it is a symbolic link of another user (4242).\n");
      EXPECT_EQ(exists(target), c.target_exists);
      EXPECT_EQ(read_file(target), c.target_exists ? "precious\n" : "");
      EXPECT_EQ(link_target(link), target);
      // nothing was made, no earlier file removed
      std::vector<std::string> names = inputs;
      names.push_back(o.name);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(dir_entries(lab), names);
    } else if (o.in_place) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, plain.err);
      EXPECT_EQ(link_target(link), target);
      EXPECT_EQ(read_file(target), made);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, plain.err);
      EXPECT_FALSE(is_link(link));
      EXPECT_EQ(read_file(link), made);
      EXPECT_EQ(exists(target), c.target_exists);
      EXPECT_EQ(read_file(target), c.target_exists ? "precious\n" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputLinkTest, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<Output> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

// A link made while vesk runs, at the name of a result it is writing under a
// temporary name, is refused as well: nothing is renamed onto it.
TEST_F(SharedFolderTest, AnotherUsersLinkMadeDuringTheRunIsRefused) {
  // 200 reads tiled along 9330 bases: the display (140 kB) is far larger
  // than a pipe holds, so vesk waits, with its results open, until the pipe
  // is read
  std::mt19937 rng(41);
  const std::string g = random_bases(rng, 9330);
  std::string reads;
  for (int i = 0; i < 200; ++i) reads += ">t" + std::to_string(i) + "\n" + g.substr(static_cast<size_t>(i) * 45, 330) + "\n";
  give(lab + "/t.fa", reads);
  const std::string target = home + "/precious", link = lab + "/t.fa.vesk.contigs";
  give(target, "precious\n");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = start_as(kVictim, {prog("vesk"), "t.fa"}, fds[1], "vesk.err");
  bool open_results = false;
  for (int k = 0; k < 12000 && !open_results; ++k) {
    for (const std::string &name : dir_entries(lab)) open_results = open_results || name.find(".tmp") != std::string::npos;
    if (!open_results) usleep(5000);
  }
  EXPECT_TRUE(open_results);
  EXPECT_EQ(run_as(kOther, {"ln", "-s", target, link}).status, 0);
  char buf[1 << 16];
  while (read(fds[0], buf, sizeof buf) > 0) {
  }
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
  EXPECT_EQ(read_file(base + "/vesk.err"), "Cannot open t.fa.vesk.contigs: it is a symbolic link of another user (4242).\n");
  EXPECT_EQ(read_file(target), "precious\n");
  EXPECT_EQ(link_target(link), target);
  EXPECT_EQ(dir_entries(lab), (std::vector<std::string>{"t.fa", "t.fa.vesk.contigs", "t.fa.vesk.info"}));
}
