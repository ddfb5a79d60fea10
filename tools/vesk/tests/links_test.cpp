// What may stand at the name of every output of vesk and vesk_mates, and
// when an earlier output may go: one table whose rows are the outputs, from
// the programs' own lists of names, and whose columns are what stands at the
// name before the run (nothing, the user's own file, links, pipes, devices
// and folder; another user's link, file, pipe, socket or device; an input),
// a failed write, and the leftovers of killed runs; then stops at an early
// and a late moment. The programs run as user 4343 in folders shared with
// user 4242 (mode 2775 or 1777, group 4545 holding both). The programs and
// their inputs are copied into a folder of the test's own under /tmp, as the
// build tree may be out of the other users' reach. The cases of a row run
// side by side.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "common.h"
#include "e2e_helpers.h"
#include "mates.h"
#include "output.h"

using namespace vesk_test;

namespace {

const gid_t kGroup = 4545;
const uid_t kVictim = 4343, kOther = 4242;
const std::string kOutData = std::string(VESK_DATA) + "/outputs/";

// A user as the programs name one: the name, or the number without one.
std::string label(uid_t uid) {
  const struct passwd *pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

// The message with "(4242)" as the programs write it.
std::string labelled(std::string m) {
  const std::string to = "(" + label(kOther) + ")";
  for (size_t at = 0; (at = m.find("(4242)", at)) != std::string::npos; at += to.size()) m.replace(at, 6, to);
  return m;
}

std::string link_target(const std::string &path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// What a name holds: a link's target, or the type, owner, mode and (for a
// plain file) the bytes of the file.
std::string state_of(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISLNK(st.st_mode)) return "link " + std::to_string(st.st_uid) + " -> " + link_target(path);
  const std::string who = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode & 07777);
  if (S_ISREG(st.st_mode)) return "file " + who + ": " + read_file(path);
  return std::string(S_ISDIR(st.st_mode) ? "folder " : S_ISFIFO(st.st_mode) ? "pipe " : S_ISSOCK(st.st_mode) ? "socket "
                                                                                                              : "device ") +
         who;
}

std::map<std::string, std::string> folder_state(const std::string &dir) {
  std::map<std::string, std::string> state;
  for (const std::string &name : dir_entries(dir)) state[name] = state_of(dir + "/" + name);
  return state;
}

// A temporary file of a run: ".<output>.<host>.<pid>.tmpXXXXXX".
bool is_temporary(const std::string &name) { return name[0] == '.' && name.find(".tmp") != std::string::npos; }

std::vector<std::string> temporaries(const std::string &dir) {
  std::vector<std::string> t;
  for (const std::string &name : dir_entries(dir))
    if (is_temporary(name)) t.push_back(name);
  return t;
}

std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The pid of a process that has ended.
pid_t dead_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A pipe whose write end holds only one page: a program writing to it
// waits as soon as a page is unread.
bool small_pipe(int fds[2]) {
  return pipe2(fds, O_CLOEXEC) == 0 && fcntl(fds[1], F_SETPIPE_SZ, 4096) >= 0;
}

// Whether the process waits to write to a pipe.
bool waits_on_pipe(pid_t pid) {
  return read_file("/proc/" + std::to_string(pid) + "/wchan").find("pipe_write") != std::string::npos;
}

// Waits (at most 20 seconds) until the process waits to write to a pipe.
bool wait_until_held(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!waits_on_pipe(pid) && std::chrono::steady_clock::now() < deadline) usleep(2000);
  return waits_on_pipe(pid);
}

// The bytes of the temporary file of `output` in dir.
std::string temporary_of(const std::string &dir, const std::string &output) {
  for (const std::string &name : dir_entries(dir))
    if (is_temporary(name) && name.rfind("." + output + ".", 0) == 0) return read_file(dir + "/" + name);
  return "";
}

// Every output of both programs, from their own lists of names: vesk's on
// the reads file s.fa (with the default prefix), vesk_mates' on s.fa.
struct Output {
  std::string name;
  bool mates;  // written by vesk_mates (else by vesk)
};

std::vector<std::string> names_of(const std::string &reads, bool mates) {
  if (mates) return vesk_mates::output_names(reads.c_str());
  vesk::Assembly a;
  return vesk::output_names(a, reads.c_str());
}

std::vector<Output> every_output() {
  std::vector<Output> out;
  for (bool mates : {false, true})
    for (const std::string &name : names_of("s.fa", mates)) out.push_back({name, mates});
  return out;
}

void PrintTo(const Output &o, std::ostream *os) { *os << o.name; }

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as users 4242 and 4343";
    if (!have_program("setpriv")) GTEST_SKIP() << "needs setpriv to act as users 4242 and 4343";
    std::string t = "/tmp/vesk_links_XXXXXX";
    ASSERT_NE(mkdtemp(&t[0]), nullptr);
    base = t;
    home = base + "/home";
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    // the programs link only system libraries
    ASSERT_EQ(mkdir((base + "/bin").c_str(), 0755), 0);
    for (const char *p : {"vesk", "vesk_mates"}) {
      write_file(prog(p), read_file(bin(p)));
      ASSERT_EQ(chmod(prog(p).c_str(), 0755), 0);
    }
    ASSERT_EQ(mkdir((base + "/logs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), kVictim, kGroup), 0);
  }
  void TearDown() override {
    if (!base.empty()) remove_tree(base);
  }
  std::string prog(const std::string &name) const { return base + "/bin/" + name; }
  // A folder shared by the two users: group 4545, mode 2775, or 1777 (sticky).
  std::string shared_folder(const std::string &name, bool sticky = false) {
    const std::string dir = base + "/" + name;
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_EQ(chown(dir.c_str(), 0, kGroup), 0);
    EXPECT_EQ(chmod(dir.c_str(), sticky ? 01777 : 02775), 0);
    return dir;
  }
  // A file of the given user with the given bytes and mode.
  void give(const std::string &path, const std::string &text, uid_t owner = kVictim, mode_t mode = 0644) {
    write_file(path, text);
    ASSERT_EQ(chown(path.c_str(), owner, kGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  void give_link(const std::string &target, const std::string &path, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), owner, kGroup), 0);
  }
  // Starts a command as uid in dir (umask 027), with standard output and
  // error on the given descriptors (which it closes), a limit on the size of
  // every file it writes when fsize is not negative, and at most 30 seconds.
  pid_t start_as(uid_t uid, const std::string &dir, const std::vector<std::string> &command, int out_fd, int err_fd,
                 long fsize = -1, bool low_priority = false) {
    const std::string u = std::to_string(uid), g = std::to_string(kGroup);
    std::vector<std::string> args = {"setpriv", "--reuid=" + u, "--regid=" + g, "--groups=" + g};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char *> av;
    for (std::string &a : args) av.push_back(&a[0]);
    av.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      umask(027);
      alarm(30);
      if (fsize >= 0) {
        const struct rlimit rl = {static_cast<rlim_t>(fsize), static_cast<rlim_t>(fsize)};
        setrlimit(RLIMIT_FSIZE, &rl);
        signal(SIGXFSZ, SIG_DFL);  // the program itself must make the write fail instead
      }
      if (low_priority && nice(19) < 0) _exit(127);
      if (chdir(dir.c_str()) != 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
      execvp(av[0], av.data());
      _exit(127);
    }
    close(out_fd);
    close(err_fd);
    return pid;
  }
  // The same with standard output and error into files of uid in the logs
  // folder (standard output opened for appending).
  pid_t start_logged(uid_t uid, const std::string &dir, const std::vector<std::string> &command,
                     const std::string &log, long fsize = -1) {
    const std::string out = base + "/logs/" + log + ".out", err = base + "/logs/" + log + ".err";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (int fd : {out_fd, err_fd})
      if (fd >= 0 && fchown(fd, uid, kGroup) != 0) ADD_FAILURE() << "cannot give " << log << " to " << uid;
    return start_as(uid, dir, command, out_fd, err_fd, fsize);
  }
  RunResult finish_logged(pid_t pid, const std::string &log) {
    int st = 0;
    waitpid(pid, &st, 0);
    return RunResult{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(base + "/logs/" + log + ".out"),
                     read_file(base + "/logs/" + log + ".err")};
  }
  RunResult run_logged(uid_t uid, const std::string &dir, const std::vector<std::string> &command,
                       const std::string &log) {
    return finish_logged(start_logged(uid, dir, command, log), log);
  }
  std::vector<std::string> command(bool mates, const std::string &reads) const {
    return mates ? std::vector<std::string>{prog("vesk_mates"), reads, "50", "500"}
                 : std::vector<std::string>{prog("vesk"), reads};
  }
  std::string base, home;
};

// ---- what stands at an output's name ----

enum Outcome { kReplaced, kInPlace, kRefused, kWriteFails };

enum At {
  kNothing,
  kOwnFile,
  kOwnLink,
  kOwnLinkToNothing,
  kOwnLinkThroughOthersLink,
  kOthersLink,
  kOthersLinkToNothing,
  kOthersLinkSticky,
  kOthersFile,
  kOthersFileSticky,
  kOthersFifo,
  kOthersSocket,
  kOthersDevice,
  kRootsDevice,
  kOwnDevice,
  kOwnLinkToNull,
  kOwnLinkToStdout,
  kOwnFifoWithReader,
  kOwnFifoWithoutReader,
  kFolder,
  kInputByName,
  kInputLink,
  kInputHardLink,
  kOwnLinkToFullDevice,
  kFileSizeLimit,
  kKilledRunsLeftovers,
};

struct Column {
  At at;
  const char *name;
  Outcome outcome;
  // the message, with {N} for the output's name (refusals and failed writes)
  const char *message;
};

const Column kColumns[] = {
    {kNothing, "nothing", kReplaced, ""},
    {kOwnFile, "own_file", kReplaced, ""},
    {kOwnLink, "own_link", kReplaced, ""},
    {kOwnLinkToNothing, "own_link_to_nothing", kReplaced, ""},
    {kOwnLinkThroughOthersLink, "own_link_through_others_link", kRefused,
     "Cannot open {N}: it leads through {N}.via, a symbolic link of another user (4242).\n"},
    {kOthersLink, "others_link", kRefused, "Cannot open {N}: it is a symbolic link of another user (4242).\n"},
    {kOthersLinkToNothing, "others_link_to_nothing", kRefused,
     "Cannot open {N}: it is a symbolic link of another user (4242).\n"},
    {kOthersLinkSticky, "others_link_sticky", kRefused,
     "Cannot open {N}: it is a symbolic link of another user (4242).\n"},
    {kOthersFile, "others_file", kRefused, "Cannot open {N}: it is a file of another user (4242).\n"},
    {kOthersFileSticky, "others_file_sticky", kRefused, "Cannot open {N}: it is a file of another user (4242).\n"},
    {kOthersFifo, "others_fifo", kRefused, "Cannot open {N}: it is a pipe of another user (4242).\n"},
    {kOthersSocket, "others_socket", kRefused, "Cannot open {N}: it is a socket of another user (4242).\n"},
    {kOthersDevice, "others_device", kRefused, "Cannot open {N}: it is a device of another user (4242).\n"},
    {kRootsDevice, "roots_device", kInPlace, ""},
    {kOwnDevice, "own_device", kInPlace, ""},
    {kOwnLinkToNull, "own_link_to_dev_null", kInPlace, ""},
    {kOwnLinkToStdout, "own_link_to_dev_stdout", kInPlace, ""},
    {kOwnFifoWithReader, "own_fifo_with_reader", kInPlace, ""},
    {kOwnFifoWithoutReader, "own_fifo_without_reader", kRefused, "Cannot open {N}: no process reads from the pipe.\n"},
    {kFolder, "folder", kRefused, "Cannot open {N}: it is a folder.\n"},
    {kInputByName, "input_by_name", kRefused, "Cannot open {N}: it is an output file of this run.\n"},
    {kInputLink, "input_link", kRefused, "Cannot open s.fa: it is the same file as {N}, an output file of this run.\n"},
    {kInputHardLink, "input_hard_link", kRefused,
     "Cannot open s.fa: it is the same file as {N}, an output file of this run.\n"},
    {kOwnLinkToFullDevice, "own_link_to_dev_full", kWriteFails, "Cannot write {N}: {ENOSPC}.\n"},
    {kFileSizeLimit, "file_size_limit", kWriteFails, "Cannot write ...: {EFBIG}.\n"},
    {kKilledRunsLeftovers, "killed_runs_leftovers", kReplaced, ""},
};

std::string with_name(const char *message, const std::string &name) {
  std::string m = message;
  for (size_t at; (at = m.find("{N}")) != std::string::npos;) m.replace(at, 3, name);
  for (const auto &[code, error] : {std::pair<const char *, int>{"{ENOSPC}", ENOSPC}, {"{EFBIG}", EFBIG}})
    for (size_t at; (at = m.find(code)) != std::string::npos;) m.replace(at, std::strlen(code), std::strerror(error));
  return labelled(m);
}

class OutputRuleTest : public SharedFolderTest, public ::testing::WithParamInterface<Output> {
 protected:
  vesk::Assembly info_run;  // names the information file of vesk's runs
};

}  // namespace

// Each column in a folder of its own, all run side by side; every other
// output of the program holds an earlier run's bytes, which a refused or
// failed run leaves as they were and a run that ends well replaces.
TEST_P(OutputRuleTest, EveryCase) {
  const Output &row = GetParam();
  const std::string &N = row.name;
  const std::vector<std::string> inputs =
      row.mates ? std::vector<std::string>{"s.fa"} : std::vector<std::string>{"s.fa", "s.fa.con"};
  const std::vector<std::string> outputs = names_of("s.fa", row.mates);
  auto stage_inputs = [&](const std::string &dir) {
    for (const std::string &in : inputs) give(dir + "/" + in, read_file(kOutData + in));
  };
  // what each output holds after a run on the fixture
  const std::string ref = shared_folder("ref");
  stage_inputs(ref);
  const RunResult plain = run_logged(kVictim, ref, command(row.mates, "s.fa"), "ref");
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::map<std::string, std::string> made;
  for (const std::string &out : outputs) made[out] = read_file(ref + "/" + out);
  made[vesk::output_file_name(info_run, "s.fa", vesk::kInfoFile)] = read_file(ref + "/s.fa.vesk.info");

  struct Started {
    const Column *column;
    std::string dir;
    std::map<std::string, std::string> before, home_before;
    int reader = -1;
    pid_t pid = -1;
  };
  std::vector<Started> runs;
  const std::string host = host_name();
  const pid_t gone = dead_pid();
  for (const Column &c : kColumns) {
    // the input by its own name: only vesk reads a file that an option names
    if (c.at == kInputByName && row.mates) continue;
    Started s{&c, shared_folder(c.name, c.at == kOthersFileSticky || c.at == kOthersLinkSticky), {}, {}};
    // the victim's private folder of the case, where links lead
    const std::string mine = home + "/" + c.name;
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(chown(mine.c_str(), kVictim, kGroup), 0);
    const std::string &dir = s.dir, at = dir + "/" + N, own_target = mine + "/target";
    stage_inputs(dir);
    for (const std::string &out : outputs)
      if (out != N) give(dir + "/" + out, "earlier " + out + "\n");
    switch (c.at) {
      case kNothing: break;
      case kOwnFile: give(at, "earlier\n", kVictim, 0604); break;
      case kOwnLink:
        give(own_target, "earlier\n", kVictim, 0600);
        give_link(own_target, at, kVictim);
        break;
      case kOwnLinkToNothing: give_link(own_target, at, kVictim); break;
      case kOwnLinkThroughOthersLink:
        give(own_target, "earlier\n", kVictim, 0600);
        give_link(own_target, at + ".via", kOther);
        give_link(N + ".via", at, kVictim);
        break;
      case kOthersLink:
      case kOthersLinkSticky:
        give(own_target, "earlier\n", kVictim, 0600);
        give_link(own_target, at, kOther);
        break;
      case kOthersLinkToNothing: give_link(own_target, at, kOther); break;
      case kOthersFile:
      case kOthersFileSticky: give(at, "planted\n", kOther, 0666); break;
      case kOthersFifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0622), 0);
        ASSERT_EQ(chown(at.c_str(), kOther, kGroup), 0);
        break;
      case kOthersSocket:
        ASSERT_TRUE(make_socket(at));
        ASSERT_EQ(chown(at.c_str(), kOther, kGroup), 0);
        break;
      case kOthersDevice:
      case kRootsDevice:
      case kOwnDevice:
        // the device of /dev/null
        ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(chown(at.c_str(), c.at == kOthersDevice ? kOther : c.at == kOwnDevice ? kVictim : 0, kGroup), 0);
        ASSERT_EQ(chmod(at.c_str(), 0666), 0);
        break;
      case kOwnLinkToNull: give_link("/dev/null", at, kVictim); break;
      case kOwnLinkToStdout: give_link("/dev/stdout", at, kVictim); break;
      case kOwnLinkToFullDevice: give_link("/dev/full", at, kVictim); break;
      case kOwnFifoWithReader:
      case kOwnFifoWithoutReader:
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        ASSERT_EQ(chown(at.c_str(), kVictim, kGroup), 0);
        if (c.at == kOwnFifoWithReader) s.reader = open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        break;
      case kFolder:
        ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
        ASSERT_EQ(chown(at.c_str(), kVictim, kGroup), 0);
        break;
      case kInputLink: give_link("s.fa", at, kVictim); break;
      case kInputHardLink: ASSERT_EQ(link((dir + "/s.fa").c_str(), at.c_str()), 0); break;
      case kInputByName:
      case kFileSizeLimit: give(at, "earlier\n"); break;
      case kKilledRunsLeftovers: {
        give(at, "earlier\n");
        // of a run gone, of a run alive, of another user, of another host
        const std::string stem = dir + "/." + N + ".";
        give(stem + host + "." + std::to_string(gone) + ".tmpAbC123", "gone\n");
        give(stem + host + "." + std::to_string(getpid()) + ".tmpAbC123", "alive\n");
        give(stem + host + "." + std::to_string(gone) + ".tmpXyZ789", "another user's\n", kOther);
        give(stem + "elsewhere." + std::to_string(gone) + ".tmpAbC123", "another host's\n");
        break;
      }
    }
    s.before = folder_state(dir);
    s.home_before = folder_state(mine);
    runs.push_back(std::move(s));
  }
  for (Started &s : runs) {
    std::vector<std::string> args = command(row.mates, "s.fa");
    if (s.column->at == kInputByName) args.insert(args.end(), {"-w", N});
    long fsize = -1;
    if (s.column->at == kFileSizeLimit) fsize = made[N].empty() ? 0 : static_cast<long>(made[N].size()) - 1;
    s.pid = start_logged(kVictim, s.dir, args, s.column->name, fsize);
  }
  for (Started &s : runs) {
    const Column &c = *s.column;
    SCOPED_TRACE(c.name);
    const RunResult r = finish_logged(s.pid, c.name);
    const std::string &dir = s.dir, at = dir + "/" + N, mine = home + "/" + c.name, own_target = mine + "/target";
    if (c.outcome == kRefused || c.outcome == kWriteFails) {
      EXPECT_EQ(r.status, 1);
      // a write that fails shows the lines the information file had by then
      const FailedRun f = c.outcome == kWriteFails ? split_failure(r.err) : FailedRun{r.err, ""};
      EXPECT_EQ(made[vesk::output_file_name(info_run, "s.fa", vesk::kInfoFile)].compare(0, f.info.size(), f.info), 0)
          << f.info;
      if (c.at == kFileSizeLimit) {
        // whichever output first passes the limit
        EXPECT_EQ(f.message.rfind("Cannot write s.fa.", 0), 0u) << r.err;
        EXPECT_NE(f.message.find(": " + std::string(std::strerror(EFBIG)) + ".\n"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(f.message, with_name(c.message, N));
      }
      // nothing made, written or removed
      EXPECT_EQ(folder_state(dir), s.before);
      EXPECT_EQ(folder_state(mine), s.home_before);
      if (c.outcome == kRefused) {
        EXPECT_EQ(r.out, "");
      }
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, plain.err);
    for (const std::string &out : outputs)
      if (out != N) {
        EXPECT_EQ(read_file(dir + "/" + out), made[out]) << out;
      }
    struct stat st;
    switch (c.at) {
      case kNothing:
      case kOwnFile:
      case kKilledRunsLeftovers:
        EXPECT_EQ(state_of(at), "file 4343 " + std::to_string(c.at == kOwnFile ? 0604 : c.at == kNothing ? 0640 : 0644) +
                                    ": " + made[N]);
        break;
      case kOwnLink:
      case kOwnLinkToNothing:
        EXPECT_EQ(state_of(at), "link 4343 -> " + own_target);
        EXPECT_EQ(state_of(own_target), "file 4343 " + std::to_string(c.at == kOwnLink ? 0600 : 0640) + ": " + made[N]);
        break;
      case kRootsDevice:
      case kOwnDevice: EXPECT_TRUE(lstat(at.c_str(), &st) == 0 && S_ISCHR(st.st_mode)); break;
      case kOwnLinkToNull: EXPECT_EQ(link_target(at), "/dev/null"); break;
      case kOwnLinkToStdout:
        EXPECT_EQ(link_target(at), "/dev/stdout");
        EXPECT_EQ(r.out.size(), plain.out.size() + made[N].size());
        break;
      case kOwnFifoWithReader: {
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(s.reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
        close(s.reader);
        EXPECT_EQ(got, made[N]);
        EXPECT_TRUE(lstat(at.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        break;
      }
      default: ADD_FAILURE() << "no check for this case";
    }
    std::vector<std::string> left;
    if (c.at == kKilledRunsLeftovers) {
      // only the user's own leftover of a run that is gone
      const std::string stem = "." + N + "." + host + ".";
      for (const std::string &name : temporaries(dir))
        if (name.rfind(stem, 0) == 0) left.push_back(name.substr(stem.size()));
      std::vector<std::string> kept = {std::to_string(getpid()) + ".tmpAbC123", std::to_string(gone) + ".tmpXyZ789"};
      std::sort(left.begin(), left.end());
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(left, kept);
      EXPECT_TRUE(exists(dir + "/." + N + ".elsewhere." + std::to_string(gone) + ".tmpAbC123"));
    } else {
      EXPECT_EQ(temporaries(dir), left);
    }
    if (c.at != kKilledRunsLeftovers) {
      EXPECT_EQ(temporaries(mine), left);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputRuleTest, ::testing::ValuesIn(every_output()),
                         [](const ::testing::TestParamInfo<Output> &info) {
                           std::string name = info.param.mates ? "mates_" : "vesk_";
                           for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

namespace {

// ---- stops ----

struct Stop {
  const char *name;
  bool late;
  int sig;
};
const Stop kStops[] = {
    {"early_term", false, SIGTERM}, {"early_int", false, SIGINT}, {"early_hup", false, SIGHUP},
    {"late_term", true, SIGTERM},   {"late_int", true, SIGINT},   {"late_hup", true, SIGHUP},
    {"late_kill", true, SIGKILL},
};

class StopTest : public SharedFolderTest {
 protected:
  struct Stopped {
    const Stop *stop;
    std::string dir;
    std::map<std::string, std::string> before;
    int watch[2] = {-1, -1};  // the small pipe the run waits on
    pid_t pid = -1;
    int status = 0;
  };
  // Stages every output of the program as an earlier run's file in a folder
  // per stop, with the inputs given.
  std::vector<Stopped> stage(bool mates, const std::string &reads, const std::map<std::string, std::string> &inputs) {
    std::vector<Stopped> runs;
    for (const Stop &s : kStops) {
      Stopped r{&s, shared_folder(std::string(mates ? "mates_" : "vesk_") + s.name), {}};
      for (const auto &in : inputs) give(r.dir + "/" + in.first, in.second);
      for (const std::string &out : names_of(reads, mates)) give(r.dir + "/" + out, "earlier " + out + "\n");
      r.before = folder_state(r.dir);
      runs.push_back(std::move(r));
    }
    return runs;
  }
  // After the stop: the run ended by the signal, and every earlier output is
  // as it was (a killed run leaves its temporary files, which the next run
  // in the folder removes: it then replaces every output).
  void check(Stopped &r, bool mates, const std::string &reads) {
    SCOPED_TRACE(r.stop->name);
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == r.stop->sig) << r.status;
    const std::map<std::string, std::string> after = folder_state(r.dir);
    if (r.stop->sig != SIGKILL) {
      EXPECT_EQ(after, r.before);
      return;
    }
    std::map<std::string, std::string> kept;
    for (const auto &f : after)
      if (!is_temporary(f.first)) kept.insert(f);
    EXPECT_EQ(kept, r.before);
    EXPECT_FALSE(temporaries(r.dir).empty());
    const RunResult next = run_logged(kVictim, r.dir, command(mates, reads), std::string(r.stop->name) + "_next");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(temporaries(r.dir), std::vector<std::string>{});
    for (const std::string &out : names_of(reads, mates))
      EXPECT_NE(read_file(r.dir + "/" + out), "earlier " + out + "\n") << out;
  }
};

}  // namespace

// vesk waits, early, on its warnings about the quality file (before any
// work, every output open), or, late, on its display of the contigs (every
// result written or being written): each on a small pipe nobody reads.
TEST_F(StopTest, Vesk) {
  std::map<std::string, std::string> inputs;
  for (const char *f : {"p.fa", "p.fa.qual", "p.fa.con"}) inputs[f] = read_file(kOutData + f);
  std::vector<Stopped> runs = stage(false, "p.fa", inputs);
  const std::string logs = base + "/logs/";
  for (Stopped &r : runs) {
    ASSERT_TRUE(small_pipe(r.watch));
    const int file = open((logs + r.stop->name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    r.pid = r.stop->late ? start_as(kVictim, r.dir, command(false, "p.fa"), r.watch[1], file)
                         : start_as(kVictim, r.dir, command(false, "p.fa"), file, r.watch[1]);
  }
  for (Stopped &r : runs) {
    SCOPED_TRACE(r.stop->name);
    EXPECT_TRUE(wait_until_held(r.pid));
    // every output is open, under its temporary name; the work not begun,
    // or every stage done but the display
    EXPECT_EQ(temporaries(r.dir).size(), names_of("p.fa", false).size());
    const std::string info = temporary_of(r.dir, "p.fa.vesk.info");
    if (!r.stop->late) {
      EXPECT_EQ(info.find("ComputeOverlap done"), std::string::npos) << info;
    }
    EXPECT_EQ(info.find("PresentLayout done") != std::string::npos, r.stop->late) << info;
    kill(r.pid, r.stop->sig);
    waitpid(r.pid, &r.status, 0);
    close(r.watch[0]);
    check(r, false, "p.fa");
  }
}

// vesk_mates on 100,000 pairs, stopped while it reads the reads (its file
// empty) or while it writes the pairs: each run is held (SIGSTOP) at the
// moment seen, then sent the signal.
TEST_F(StopTest, VeskMates) {
  std::string reads;
  for (int i = 0; i < 100000; ++i) reads += ">c" + std::to_string(i) + ".f\nA\n>c" + std::to_string(i) + ".r\nA\n";
  std::vector<Stopped> runs = stage(true, "m.fa", {{"m.fa", reads}});
  const std::string con = names_of("m.fa", true)[0];
  for (Stopped &r : runs) {
    const std::string log = base + "/logs/" + r.stop->name;
    r.pid = start_as(kVictim, r.dir, command(true, "m.fa"), open("/dev/null", O_WRONLY | O_CLOEXEC),
                     open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), -1, true);
  }
  // the size of the run's temporary file, or -1 while there is none
  auto written = [&](const Stopped &r) -> long {
    for (const std::string &t : temporaries(r.dir)) {
      struct stat st;
      if (t.rfind("." + con + ".", 0) == 0 && stat((r.dir + "/" + t).c_str(), &st) == 0) return st.st_size;
    }
    return -1;
  };
  size_t held = 0;
  std::vector<bool> done(runs.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (held < runs.size() && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < runs.size(); ++i) {
      Stopped &r = runs[i];
      const long size = done[i] ? -1 : written(r);
      if (size < 0 || (r.stop->late && size == 0)) continue;
      kill(r.pid, SIGSTOP);
      done[i] = true;
      ++held;
      int st = 0;
      if (waitpid(r.pid, &st, WUNTRACED) != r.pid || !WIFSTOPPED(st)) {
        ADD_FAILURE() << r.stop->name << ": the run ended before it was stopped";
        r.pid = -1;
        continue;
      }
      // the moment, now held: the pairs not yet written, or being written
      EXPECT_EQ(written(r) > 0, r.stop->late) << r.stop->name;
      kill(r.pid, r.stop->sig);
      kill(r.pid, SIGCONT);
    }
    usleep(500);
  }
  for (Stopped &r : runs) {
    if (r.pid < 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) kill(r.pid, SIGKILL);
    waitpid(r.pid, &r.status, 0);
    check(r, true, "m.fa");
  }
}

// A link or a file put at a result's name by another user while vesk runs
// (it waits on its display), where nothing stood at the start, is refused
// when the results are to take their names: nothing is renamed onto it.
TEST_F(SharedFolderTest, WhatAnotherUserPutsAtANameDuringTheRunIsRefused) {
  for (bool plant_link : {true, false}) {
    SCOPED_TRACE(plant_link ? "a link" : "a file");
    const std::string lab = shared_folder(plant_link ? "lab_link" : "lab_file");
    give(lab + "/p.fa", read_file(kOutData + "p.fa"));
    const std::string target = home + "/precious", name = "p.fa.vesk.contigs", at = lab + "/" + name;
    if (plant_link) give(target, "precious\n");
    int fds[2];
    ASSERT_TRUE(small_pipe(fds));
    const std::string err = base + "/logs/vesk.err";
    const pid_t pid = start_as(kVictim, lab, command(false, "p.fa"), fds[1],
                               open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    EXPECT_TRUE(wait_until_held(pid));
    if (plant_link) give_link(target, at, kOther);
    else give(at, "planted\n", kOther, 0666);
    char buf[1 << 16];
    while (read(fds[0], buf, sizeof buf) > 0) {
    }
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
    EXPECT_EQ(read_file(err), "Cannot open " + name + ": it is " + (plant_link ? "a symbolic link" : "a file") +
                                  " of another user (" + label(kOther) + ").\n");
    if (plant_link) {
      EXPECT_EQ(read_file(target), "precious\n");
      EXPECT_EQ(link_target(at), target);
    } else {
      EXPECT_EQ(state_of(at), "file 4242 438: planted\n");
    }
    EXPECT_EQ(dir_entries(lab), (std::vector<std::string>{"p.fa", name}));
  }
}

namespace {

// ---- what vesk finds by itself, what the machine may refuse, what a run starts with ----

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtime needs more address space and descriptors than
// some limits below leave, and a thread of its own at the end.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class FoundByNameTest : public SharedFolderTest {};

}  // namespace

// The inputs vesk finds by name beside the reads (the code's own list of
// them): read when they belong to the user or to the owner of the reads,
// and named in the information file; another user's file or link is
// refused before anything is written.
TEST_F(FoundByNameTest, SideInputsBesideTheReads) {
  enum At { kNothing, kOwnFile, kReadsOwnersFile, kOthersFile, kOthersLink };
  const struct {
    const char *name;
    At at;
  } columns[] = {{"nothing", kNothing},
                 {"own_file", kOwnFile},
                 {"reads_owners_file", kReadsOwnersFile},
                 {"others_file", kOthersFile},
                 {"others_link", kOthersLink}};
  for (const vesk::SideInput &side : vesk::kSideInputs) {
    const std::string row = std::string("p.fa") + side.suffix;
    for (const auto &c : columns) {
      SCOPED_TRACE(row + ", " + c.name);
      const std::string dir = shared_folder(row + "_" + c.name), at = dir + "/" + row;
      const uid_t reads_owner = c.at == kReadsOwnersFile ? kOther : kVictim;
      give(dir + "/p.fa", read_file(kOutData + "p.fa"), reads_owner);
      for (const vesk::SideInput &other : vesk::kSideInputs)
        if (&other != &side) give(dir + "/p.fa" + other.suffix, read_file(kOutData + "p.fa" + other.suffix));
      const std::string text = read_file(kOutData + row);
      switch (c.at) {
        case kNothing:
          break;
        case kOwnFile:
          give(at, text);
          break;
        case kReadsOwnersFile:
        case kOthersFile:
          give(at, text, kOther);
          break;
        case kOthersLink:
          give(dir + "/mine", text);
          give_link("mine", at, kOther);
          break;
      }
      const auto before = folder_state(dir);
      const RunResult r = run_logged(kVictim, dir, command(false, "p.fa"), c.name);
      if (c.at == kOthersFile || c.at == kOthersLink) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot open p.fa" + std::string(side.suffix) + ": it is " +
                             (c.at == kOthersLink ? "a symbolic link" : "a file") + " of another user (" +
                             label(kOther) + "), found beside p.fa by its name. A " + side.what +
                             " found by name is read only when it belongs to you or to the owner of p.fa (" +
                             label(kVictim) +
                             "); no option of vesk names it: to use it, make it a file of your own "
                             "at that name.\n");
        EXPECT_EQ(folder_state(dir), before);
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string info = read_file(dir + "/p.fa.vesk.info");
      const std::string said =
          c.at == kNothing ? (side.suffix == std::string(".qual") ? "No file of quality values (.qual) is found\n"
                                                                  : "No file of constraints (.con) is found.\n")
                           : std::string("F") + (side.what + 1) + " read: " + row + " (of " +
                                 label(c.at == kOwnFile ? kVictim : kOther) + ")\n";
      EXPECT_NE(info.find(said), std::string::npos) << info;
    }
  }
}

// Limits of the machine, set low with prlimit for a run of vesk as another
// user: processes, address space and open files. The run ends well with
// the results of a run without limits, or stops with a message and status
// 1 leaving no result; none ends by a signal.
TEST_F(FoundByNameTest, LimitsOfTheMachine) {
  if (!have_program("prlimit")) GTEST_SKIP() << "needs prlimit";
  const std::string ref = shared_folder("no_limit");
  give(ref + "/p.fa", read_file(kOutData + "p.fa"));
  give(ref + "/p.fa.qual", read_file(kOutData + "p.fa.qual"));
  ASSERT_EQ(run_logged(kVictim, ref, command(false, "p.fa"), "no_limit").status, 0);
  vesk::Assembly naming;
  const std::vector<std::string> outputs = vesk::output_names(naming, "p.fa");
  const struct {
    const char *name;
    std::string limit;
  } columns[] = {{"nproc_1", "--nproc=1"},
                 {"nproc_4", "--nproc=4"},
                 {"as_40MB", "--as=" + std::to_string(40 << 20)},
                 {"nofile_8", "--nofile=8"},
                 {"nofile_5", "--nofile=5"}};
  for (const auto &c : columns) {
    SCOPED_TRACE(c.name);
    if (kSanitized && (std::string(c.name) == "as_40MB" || std::string(c.name) == "nofile_5")) continue;
    const std::string dir = shared_folder(c.name);
    give(dir + "/p.fa", read_file(kOutData + "p.fa"));
    give(dir + "/p.fa.qual", read_file(kOutData + "p.fa.qual"));
    std::vector<std::string> args = {"prlimit", c.limit};
    if (kSanitized) args.insert(args.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});
    for (const std::string &a : command(false, "p.fa")) args.push_back(a);
    const RunResult r = run_logged(kVictim, dir, args, c.name);
    if (r.status == 0) {
      for (const std::string &out : outputs)
        if (out != "p.fa.vesk.info") {
          EXPECT_EQ(read_file(dir + "/" + out), read_file(ref + "/" + out)) << out;
        }
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err, "");
      EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"p.fa", "p.fa.qual"}));
    }
  }
}

namespace {
int closed_fds = 0;          // bit k: descriptor k closed in the child
std::string host_for_child;  // set in the child's own UTS namespace when not empty

// Runs vesk as root in dir with the descriptors of closed_fds closed and
// host_for_child as the host name; standard output and error go to
// dir/../run.out and dir/../run.err.
RunResult run_started(const std::string &dir, const std::vector<std::string> &args) {
  const std::string out = dir + "/../run.out", err = dir + "/../run.err";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || chdir(dir.c_str()) != 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    close(o);
    close(e);
    if (!host_for_child.empty() &&
        (unshare(CLONE_NEWUTS) != 0 || sethostname(host_for_child.data(), host_for_child.size()) != 0))
      _exit(126);
    for (int fd = 0; fd <= 2; ++fd)
      if (closed_fds & (1 << fd)) close(fd);
    std::vector<char *> av;
    for (const std::string &a : args) av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    execv(av[0], av.data());
    _exit(127);
  }
  int st = 0;
  RunResult r{-1, "", ""};
  if (pid > 0 && waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_file(out);
  r.err = read_file(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}
}  // namespace

// What a run of vesk or vesk_mates is started with: standard input, output
// or error closed (all three), an empty value or file name. Files are
// written whole unless the listing meant for standard output is lost,
// which fails the run leaving no result; nothing of the run lands on a
// closed descriptor; an empty name is refused naming it.
TEST_F(FoundByNameTest, StartStates) {
  const struct {
    const char *name;
    bool mates;
    int closed;
    std::vector<std::string> args;  // after the program
    int status;
    const char *message;  // the last line of standard error ("" for any)
  } columns[] = {
      {"vesk_stdin_closed", false, 1, {"s.fa"}, 0, ""},
      {"vesk_stdout_closed", false, 2, {"s.fa"}, 1, "Cannot write standard output: {EBADF}.\n"},
      {"vesk_stderr_closed", false, 4, {"s.fa"}, 0, ""},
      {"vesk_all_closed", false, 7, {"s.fa"}, 1, ""},
      {"vesk_empty_prefix",
       false,
       0,
       {"s.fa", "-x", ""},
       1,
       "The value of -x is empty: a prefix for output file names is expected.\n"},
      {"vesk_empty_clip_file", false, 0, {"s.fa", "-w", ""}, 1, "The value of -w is empty: a file name is expected.\n"},
      {"vesk_empty_reads", false, 0, {""}, 1, "Cannot open : {ENOENT}.\n"},
      // a name that is no UTF-8 and begins with a dash, kept byte for byte
      {"vesk_name_not_utf8", false, 0, {"./-r\xff.fa"}, 0, ""},
      {"mates_name_not_utf8", true, 0, {"./-r\xff.fa", "50", "500"}, 0, ""},
      {"mates_stdin_closed", true, 1, {"s.fa", "50", "500"}, 0, ""},
      {"mates_stdout_closed", true, 2, {"s.fa", "50", "500"}, 0, ""},
      {"mates_all_closed", true, 7, {"s.fa", "50", "500"}, 0, ""},
      {"mates_empty_reads", true, 0, {"", "50", "500"}, 1, "Cannot open : {ENOENT}.\n"},
  };
  const std::string ref = shared_folder("ref");
  give(ref + "/s.fa", read_file(kOutData + "s.fa"));
  for (bool mates : {false, true}) ASSERT_EQ(run_logged(kVictim, ref, command(mates, "s.fa"), "ref").status, 0);
  for (const auto &c : columns) {
    SCOPED_TRACE(c.name);
    const std::string dir = base + "/" + c.name;
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    write_file(dir + "/s.fa", read_file(kOutData + "s.fa"));
    const std::string reads = c.args[0];
    if (!reads.empty() && reads != "s.fa") write_file(dir + "/" + reads, read_file(kOutData + "s.fa"));
    std::vector<std::string> args = {prog(c.mates ? "vesk_mates" : "vesk")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    closed_fds = c.closed;
    const RunResult r = run_started(dir, args);
    closed_fds = 0;
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string message = c.message;
    for (const auto &[code, text] : {std::pair<const char *, int>{"{EBADF}", EBADF}, {"{ENOENT}", ENOENT}})
      if (message.find(code) != std::string::npos)
        message.replace(message.find(code), std::strlen(code), std::strerror(text));
    if (!message.empty()) {
      EXPECT_EQ(split_failure(r.err).message, message) << r.err;
    }
    if (c.status != 0) {
      EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"s.fa"});
      continue;
    }
    if (reads != "s.fa") {
      // the outputs of the reference run, under names made of these bytes
      const std::vector<std::string> made = names_of(reads, c.mates), ref_made = names_of("s.fa", c.mates);
      for (size_t k = 0; k < made.size(); ++k) {
        EXPECT_EQ(exists(dir + "/" + made[k]), exists(ref + "/" + ref_made[k])) << made[k];
      }
      continue;
    }
    for (const std::string &out : names_of("s.fa", c.mates)) {
      EXPECT_EQ(read_file(dir + "/" + out), read_file(ref + "/" + out)) << out;
    }
  }
}

// Output names near the longest a file may have (255 bytes): every output
// (the code's list) in turn made 255 bytes long by the reads' name, on this
// host and on one whose name has 64 bytes. The temporary names are cut to
// fit and the run ends well when every output fits; when another output is
// longer, the run is refused before the work naming it and the limit.
TEST_F(FoundByNameTest, LongOutputNames) {
  std::vector<std::string> hosts = {""};
  {
    const pid_t probe = fork();
    if (probe == 0) _exit(unshare(CLONE_NEWUTS) == 0 ? 0 : 1);
    int st = 1;
    if (probe > 0 && waitpid(probe, &st, 0) == probe && WIFEXITED(st) && WEXITSTATUS(st) == 0)
      hosts.push_back(std::string(64, 'h'));
  }
  const std::vector<Output> rows = every_output();
  for (size_t k = 0; k < rows.size(); ++k) {
    const Output &row = rows[k];
    const std::string suffix = row.name.substr(std::string("s.fa").size());
    const std::string reads = std::string(255 - suffix.size(), 'r');
    const std::vector<std::string> outputs = names_of(reads, row.mates);
    std::string too_long;
    for (const std::string &out : outputs)
      if (too_long.empty() && out.size() > 255) too_long = out;
    for (const std::string &host : hosts) {
      SCOPED_TRACE(row.name + (host.empty() ? " on this host" : " on a 64-byte host"));
      const std::string dir = base + "/long" + std::to_string(k) + host.substr(0, 1);
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
      write_file(dir + "/" + reads, read_file(kOutData + "s.fa"));
      if (!row.mates) write_file(dir + "/" + reads + ".con", read_file(kOutData + "s.fa.con"));
      std::vector<std::string> args = {prog(row.mates ? "vesk_mates" : "vesk"), reads};
      if (row.mates) args.insert(args.end(), {"50", "500"});
      host_for_child = host;
      const RunResult r = run_started(dir, args);
      host_for_child.clear();
      std::vector<std::string> left = dir_entries(dir);
      if (too_long.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(dir + "/" + reads + suffix));
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot open " + too_long +
                             ": its name is longer than 255 bytes, the longest name of a file there.\n");
        std::vector<std::string> inputs = {reads};
        if (!row.mates) inputs.push_back(reads + ".con");
        std::sort(inputs.begin(), inputs.end());
        EXPECT_EQ(left, inputs);
      }
    }
  }
}
