#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "base/tests/files_test_dirs.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/output_open.h"

namespace {

// The user who runs the program, another user and the group of both.
const uid_t VICTIM = 4343, OTHER = 4242;
const gid_t LAB_GROUP = 4545;

// A message as the program words it: "user 4242" names the other user as
// the program names a file's owner.
std::string named(std::string message) {
  const std::string uid = "user " + std::to_string(OTHER), label = "user " + user_label(OTHER);
  for (size_t at = message.find(uid); at != std::string::npos; at = message.find(uid, at + label.size()))
    message.replace(at, uid.size(), label);
  return message;
}

// The link planted between the check and the open (renamed over the name,
// once): a folder of mode 2775 lets a member of its group do so.
std::string swap_from, swap_to;
void swap_link(const char *) {
  if (swap_from.empty()) return;
  if (rename(swap_from.c_str(), swap_to.c_str()) != 0) _exit(97);
  swap_from.clear();
}

// Folders under /tmp that the victim can reach (mode 0755), not under
// TMPDIR, which CTest may set inside the build tree: lab (2775, the group
// of both users) and the victim's private home (0700).
class OutputOpen : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    char pattern[] = "/tmp/zv_output_open.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top = pattern;
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    lab = top + "/lab";
    home = top + "/home";
    ASSERT_EQ(mkdir(lab.c_str(), 0), 0);
    ASSERT_EQ(chown(lab.c_str(), 0, LAB_GROUP), 0);
    ASSERT_EQ(chmod(lab.c_str(), 02775), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), VICTIM, LAB_GROUP), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!top.empty()) std::filesystem::remove_all(top, ec);
  }

  // A file of the victim holding text.
  void victim_file(const std::string &path, const std::string &text) {
    write_text(path, text);
    ASSERT_EQ(chown(path.c_str(), VICTIM, LAB_GROUP), 0);
  }
  // A symbolic link at path to target, owned by uid.
  void plant(const std::string &path, const std::string &target, uid_t uid) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), uid, uid == VICTIM ? LAB_GROUP : uid), 0);
  }
  // Runs fn as the victim (all ids, the lab group only) in a child that
  // may end the run; its status and standard error.
  Child_result as_victim(const std::function<void()> &fn) {
    return run_in_child([&] {
      const gid_t groups[] = {LAB_GROUP};
      if (setgroups(1, groups) != 0 || setresgid(LAB_GROUP, LAB_GROUP, LAB_GROUP) != 0 ||
          setresuid(VICTIM, VICTIM, VICTIM) != 0)
        _exit(98);
      prctl(PR_SET_DUMPABLE, 1);  // the leak checker traces the process at its end
      fn();
    });
  }
  // Opens name as the victim with mode and writes "new\n": status 0 when
  // written, 2 when the open failed, 1 when the run ended on a refusal.
  Child_result write_as_victim(const std::string &name, const char *mode, bool through_vfopen = false) {
    return as_victim([&] {
      if (through_vfopen) {
        FILE *fp = vfopen_or_null(name.c_str(), mode);
        if (!fp) exit(2);
        fputs("new\n", fp);
        vfclose(fp);
        exit(0);
      }
      const int fd = open_output_fd(name.c_str(), mode);
      if (fd < 0) exit(2);
      const bool written = write(fd, "new\n", 4) == 4;
      exit(close(fd) == 0 && written ? 0 : 3);
    });
  }

  std::string top, lab, home;
};

// What a path holds: its text, "<absent>", "<link>" prefix for a link.
std::string state(const std::string &path) {
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) return "<absent>";
  if (S_ISLNK(s.st_mode)) return "<link>";
  if (S_ISFIFO(s.st_mode)) return "<fifo>";
  if (S_ISCHR(s.st_mode)) return "<device>";
  return read_text(path);
}

int partial_files(const std::string &dir) {
  int n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".x.", 0) == 0) n++;
  return n;
}

}  // namespace

// The link rule over every kind of name, by the routine and by vfopen
// (which writes a plain file under a temporary name first): the victim's
// own and root's links are written through, another user's link (at the
// name or further along) is refused before anything is written, naming the
// link and its owner.
TEST_F(OutputOpen, LinksOfOtherUsersAreNeverWrittenThrough) {
  struct Row {
    const char *label;
    std::function<void(const std::string &name, const std::string &target)> setup;
    const char *mode;
    int status;
    const char *message;  // in the standard error ("" none)
    const char *target;   // the target's state afterwards
    const char *name;     // the name's state afterwards
  };
  const Row rows[] = {
      {"missing name", [](auto &, auto &) {}, "w", 0, "", "old\n", "new\n"},
      {"plain file", [&](auto &n, auto &) { victim_file(n, "before\n"); }, "w", 0, "", "old\n", "new\n"},
      {"plain file appended", [&](auto &n, auto &) { victim_file(n, "before\n"); }, "a", 0, "", "old\n",
       "before\nnew\n"},
      {"own link", [&](auto &n, auto &t) { plant(n, t, VICTIM); }, "w", 0, "", "new\n", "<link>"},
      {"own link appended", [&](auto &n, auto &t) { plant(n, t, VICTIM); }, "a", 0, "", "old\nnew\n", "<link>"},
      {"root's link", [&](auto &n, auto &t) { plant(n, t, 0); }, "w", 0, "", "new\n", "<link>"},
      {"own link to a missing file",
       [&](auto &n, auto &t) {
         unlink(t.c_str());
         plant(n, t, VICTIM);
       },
       "w", 0, "", "new\n", "<link>"},
      {"other user's link", [&](auto &n, auto &t) { plant(n, t, OTHER); }, "w", 1,
       "lab/x is a symbolic link of user 4242", "old\n", "<link>"},
      {"other user's link appended", [&](auto &n, auto &t) { plant(n, t, OTHER); }, "a", 1,
       "lab/x is a symbolic link of user 4242", "old\n", "<link>"},
      {"other user's link to a missing file",
       [&](auto &n, auto &t) {
         unlink(t.c_str());
         plant(n, t, OTHER);
       },
       "w", 1, "lab/x is a symbolic link of user 4242", "<absent>", "<link>"},
      {"own link through another user's link",
       [&](auto &n, auto &t) {
         plant(lab + "/y", t, OTHER);
         plant(n, "y", VICTIM);
       },
       "w", 1, "/lab/y, a symbolic link of user 4242", "old\n", "<link>"},
      {"other user's link to a device", [&](auto &n, auto &) { plant(n, "/dev/null", OTHER); }, "w", 1,
       "symbolic link of user 4242", "old\n", "<link>"},
      {"own link to a device", [&](auto &n, auto &) { plant(n, "/dev/null", VICTIM); }, "w", 0, "", "old\n",
       "<link>"},
  };
  for (bool through_vfopen : {false, true})
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(r.label) + (through_vfopen ? " (vfopen)" : ""));
      const std::string name = lab + "/x", target = home + "/target";
      victim_file(target, "old\n");
      r.setup(name, target);
      const Child_result run = write_as_victim(name, r.mode, through_vfopen);
      EXPECT_EQ(run.status, r.status) << run.err;
      if (r.message[0]) {
        EXPECT_NE(run.err.find(named(r.message)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[FATAL:"), std::string::npos) << run.err;
      } else {
        EXPECT_EQ(run.err, "");
      }
      EXPECT_EQ(state(target), r.target);
      EXPECT_EQ(state(name), r.name);
      EXPECT_EQ(partial_files(lab), 0);
      std::error_code ec;
      for (const std::string &p : {name, lab + "/y", target}) std::filesystem::remove(p, ec);
    }
}

// A name swapped between the check and the open: the open sees what was
// checked or the run ends, with nothing truncated.
TEST_F(OutputOpen, ASwapBetweenCheckAndOpenIsRefused) {
  struct Row {
    const char *label;
    bool plain_file_first, own_link_first;
    bool swap_to_own_link;  // else to another user's link
    const char *message;
  };
  const Row rows[] = {
      {"plain file swapped for another user's link", true, false, false, "lab/x is a symbolic link of user 4242"},
      {"missing name taken by another user's link", false, false, false, "lab/x is a symbolic link of user 4242"},
      {"own link swapped for another user's link", false, true, false, "lab/x is a symbolic link of user 4242"},
      {"own link swapped for another own link", false, true, true, "lab/x changed while it was opened for writing"},
  };
  set_output_open_pause(swap_link);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.label);
    const std::string name = lab + "/x", target = home + "/target", other = home + "/other";
    victim_file(target, "old\n");
    victim_file(other, "other\n");
    if (r.plain_file_first) victim_file(name, "before\n");
    if (r.own_link_first) plant(name, other, VICTIM);
    swap_from = lab + "/spare";
    swap_to = name;
    plant(swap_from, target, r.swap_to_own_link ? VICTIM : OTHER);
    const Child_result run = write_as_victim(name, "w");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(named(r.message)), std::string::npos) << run.err;
    EXPECT_EQ(state(target), "old\n");
    EXPECT_EQ(state(other), "other\n");
    std::error_code ec;
    for (const std::string &p : {name, swap_from, target, other}) std::filesystem::remove(p, ec);
  }
  set_output_open_pause(nullptr);
  swap_from.clear();
}

// Devices and pipes are written in place.
TEST_F(OutputOpen, DevicesAndPipesAreWrittenInPlace) {
  const std::string fifo = lab + "/pipe", out = home + "/stdout.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0660), 0);
  ASSERT_EQ(chown(fifo.c_str(), VICTIM, LAB_GROUP), 0);
  const Child_result run = as_victim([&] {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int fd = open_output_fd(fifo.c_str(), "w");
    if (reader < 0 || fd < 0 || write(fd, "pipe\n", 5) != 5) exit(2);
    char got[8] = {};
    if (read(reader, got, sizeof got - 1) != 5 || strcmp(got, "pipe\n") != 0) exit(3);
    // /dev/stdout is root's link to the process's own descriptor
    if (!freopen(out.c_str(), "w", stdout)) exit(4);
    FILE *fp = open_output_stream("/dev/stdout", "a");
    if (!fp || fputs("stdout\n", fp) < 0 || fclose(fp) != 0) exit(5);
    const int null = open_output_fd("/dev/null", "w");
    exit(null >= 0 && write(null, "x", 1) == 1 ? 0 : 6);
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(state(fifo), "<fifo>");
  EXPECT_EQ(state(out), "stdout\n");
  EXPECT_EQ(state("/dev/null"), "<device>");
}

// Files of the run's temporary folder take the direct open only while that
// folder is private: in a folder that others may write in, the rule holds.
TEST_F(OutputOpen, TheRunFolderShortcutNeedsAPrivateFolder) {
  const std::string run_dir = home + "/zorvak.tmp/run", shared_run = lab + "/zorvak.tmp";
  ASSERT_EQ(mkdir((home + "/zorvak.tmp").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(run_dir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared_run.c_str(), 0), 0);
  ASSERT_EQ(chmod(shared_run.c_str(), 02775), 0);
  for (const std::string &d : {home + "/zorvak.tmp", run_dir, shared_run})
    ASSERT_EQ(chown(d.c_str(), VICTIM, LAB_GROUP), 0);
  const std::string target = home + "/target";
  victim_file(target, "old\n");
  plant(shared_run + "/f", target, OTHER);
  const Child_result run = as_victim([&] {
    setenv("TMP_4_ZORVAK", (run_dir + "/").c_str(), 1);
    if (!in_private_run_folder((run_dir + "/f").c_str()) || in_private_run_folder((run_dir + "/../f").c_str()) ||
        in_private_run_folder((run_dir + "x/f").c_str()))
      exit(2);
    const int fd = open_output_fd((run_dir + "/f").c_str(), "w");
    if (fd < 0 || write(fd, "run\n", 4) != 4) exit(3);
    close(fd);
    setenv("TMP_4_ZORVAK", (shared_run + "/").c_str(), 1);
    if (in_private_run_folder((shared_run + "/f").c_str())) exit(4);
    open_output_fd((shared_run + "/f").c_str(), "w");
    exit(5);
  });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(named("zorvak.tmp/f is a symbolic link of user 4242")), std::string::npos) << run.err;
  EXPECT_EQ(state(run_dir + "/f"), "run\n");
  EXPECT_EQ(state(target), "old\n");
}

// A file written under another name and renamed to its own: another user's
// link there is refused before anything is made; special names pass.
TEST_F(OutputOpen, RenamedOutputsAreCheckedFirst) {
  const std::string target = home + "/target", made = home + "/made";
  victim_file(target, "old\n");
  victim_file(made, "made\n");
  plant(lab + "/x", target, OTHER);
  plant(lab + "/stdout", target, OTHER);
  const Child_result run = as_victim([&] {
    if (chdir(lab.c_str()) != 0) exit(2);
    refuse_foreign_output_link("stdout");
    refuse_foreign_output_link("own");
    util_rename(made.c_str(), "x");
    exit(3);
  });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(named("x is a symbolic link of user 4242")), std::string::npos) << run.err;
  EXPECT_EQ(state(lab + "/x"), "<link>");
  EXPECT_EQ(state(made), "made\n");
  EXPECT_EQ(state(target), "old\n");
}

namespace {

// A socket bound at path, left there when the descriptor closes.
bool make_socket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof a.sun_path) return false;
  strcpy(a.sun_path, path.c_str());
  const bool bound = bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return bound;
}

// A character device like /dev/null at path, owned by uid.
bool make_null_device(const std::string &path, uid_t uid) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && chown(path.c_str(), uid, uid) == 0 &&
         chmod(path.c_str(), 0666) == 0;
}

}  // namespace

// What may stand at a name, besides links: the user's own files, and a
// character device of root. Another user's file of any kind, a folder and a
// socket are refused before anything is written, naming them (and their
// owner); a FIFO of another user gives its reader nothing.
TEST_F(OutputOpen, OnlyTheUsersOwnFilesAreWritten) {
  struct Row {
    const char *label;
    std::function<bool(const std::string &name)> setup;
    int status;
    const char *message;  // in the standard error ("" none)
  };
  auto other_file = [&](const std::string &n) {
    write_text(n, "theirs\n");
    return chown(n.c_str(), OTHER, OTHER) == 0 && chmod(n.c_str(), 06777) == 0;
  };
  const Row rows[] = {
      {"another user's file", other_file, 1, "lab/x is a file of user 4242: another user's file is neither"},
      {"another user's FIFO",
       [&](auto &n) { return mkfifo(n.c_str(), 0622) == 0 && chown(n.c_str(), OTHER, OTHER) == 0; }, 1,
       "lab/x is a FIFO of user 4242"},
      {"another user's socket", [&](auto &n) { return make_socket(n) && chown(n.c_str(), OTHER, OTHER) == 0; }, 1,
       "lab/x is a socket of user 4242"},
      {"another user's device", [&](auto &n) { return make_null_device(n, OTHER); }, 1,
       "lab/x is a character device of user 4242"},
      {"own link to another user's file",
       [&](auto &n) {
         plant(n, lab + "/theirs", VICTIM);
         return other_file(lab + "/theirs");
       },
       1, "lab/x leads to " /* the other user's file */},
      {"a folder", [&](auto &n) { return mkdir(n.c_str(), 0775) == 0 && chown(n.c_str(), VICTIM, LAB_GROUP) == 0; },
       1, "lab/x is a directory: a file of that name cannot be written"},
      {"own socket", [&](auto &n) { return make_socket(n) && chown(n.c_str(), VICTIM, LAB_GROUP) == 0; }, 1,
       "lab/x is a socket: a file of that name cannot be written"},
      {"root's device", [&](auto &n) { return make_null_device(n, 0); }, 0, ""},
  };
  for (bool through_vfopen : {false, true})
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(r.label) + (through_vfopen ? " (vfopen)" : ""));
      const std::string name = lab + "/x";
      ASSERT_TRUE(r.setup(name));
      struct stat before;
      ASSERT_EQ(lstat(name.c_str(), &before), 0);
      // a reader waits at a FIFO: it must get nothing
      const int reader = S_ISFIFO(before.st_mode) ? open(name.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      const Child_result run = write_as_victim(name, "w", through_vfopen);
      EXPECT_EQ(run.status, r.status) << run.err;
      if (r.message[0]) {
        EXPECT_NE(run.err.find(named(r.message)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[FATAL:"), std::string::npos) << run.err;
      } else {
        EXPECT_EQ(run.err, "");
      }
      struct stat after;
      ASSERT_EQ(lstat(name.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(state(name), "theirs\n");
      }
      if (std::filesystem::exists(lab + "/theirs")) {
        EXPECT_EQ(state(lab + "/theirs"), "theirs\n");
      }
      if (reader >= 0) {
        char got[8];
        EXPECT_LE(read(reader, got, sizeof got), 0);
        close(reader);
      }
      EXPECT_EQ(partial_files(lab), 0);
      std::error_code ec;
      for (const std::string &p : {name, lab + "/theirs"}) std::filesystem::remove(p, ec);
    }
}

// A FIFO of the user is opened without blocking: a reader that comes a
// moment later gets the text; without one the run ends naming the FIFO.
TEST_F(OutputOpen, AFifoWithoutAReaderIsNotWaitedForEver) {
  const std::string fifo = lab + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0660), 0);
  ASSERT_EQ(chown(fifo.c_str(), VICTIM, LAB_GROUP), 0);
  // the reader, a process of its own (no thread runs beside the fork of the
  // victim), comes 300 ms late and hands what it read back through a pipe
  int back[2];
  ASSERT_EQ(pipe(back), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    close(back[0]);
    usleep(300000);
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    char buf[64];
    bool heard = false;
    for (int i = 0; fd >= 0 && i < 1000; i++) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0 && write(back[1], buf, (size_t)n) == n) heard = true;
        if (n == 0 && heard) break;
      }
    }
    _exit(0);
  }
  close(back[1]);
  const Child_result read = write_as_victim(fifo, "w", true);
  std::string got;
  char buf[64];
  for (ssize_t n; (n = ::read(back[0], buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
  close(back[0]);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(got, "new\n");
  const auto start = std::chrono::steady_clock::now();
  const Child_result unread = write_as_victim(fifo, "w", true);
  EXPECT_EQ(unread.status, 1);
  EXPECT_NE(unread.err.find("lab/pipe is a FIFO that no process opened for reading within 5 seconds"),
            std::string::npos)
      << unread.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(state(fifo), "<fifo>");
}

// The new file takes the umask's permissions, or those of the earlier file
// of the user; through the user's own link it is made beside the link's
// file, which it replaces (the link stays).
TEST_F(OutputOpen, NewFilesTakeTheUmaskOrTheUsersEarlierMode) {
  const std::string name = lab + "/x", target = home + "/target";
  const Child_result run = as_victim([&] {
    umask(027);
    // meanwhile the new text waits beside the file it replaces, in folder
    auto write_one = [&](const char *mode, const std::string &folder) {
      FILE *fp = vfopen(name.c_str(), mode);
      fputs("new\n", fp);
      fflush(fp);
      int waiting = 0;
      for (const auto &e : std::filesystem::directory_iterator(folder))
        waiting += e.path().filename().string().find(".zvpart.") != std::string::npos;
      if (waiting != 1) exit(4);
      vfclose(fp);
    };
    auto mode_of = [](const std::string &file) {
      struct stat s;
      return stat(file.c_str(), &s) == 0 ? (int)(s.st_mode & 07777) : -1;
    };
    write_one("w", lab);
    if (mode_of(name) != 0640) exit(2);
    chmod(name.c_str(), 0604);
    write_one("a", lab);
    if (mode_of(name) != 0604 || read_text(name) != "new\nnew\n") exit(3);
    unlink(name.c_str());
    write_text(target, "old\n");
    chmod(target.c_str(), 0600);
    if (symlink(target.c_str(), name.c_str()) != 0) exit(5);
    write_one("w", home);
    struct stat s;
    if (lstat(name.c_str(), &s) != 0 || !S_ISLNK(s.st_mode) || mode_of(target) != 0600) exit(6);
    exit(read_text(target) == "new\n" ? 0 : 7);
  });
  EXPECT_EQ(run.status, 0) << run.err;
}

// The hidden files of a killed run are removed by the next output written
// in that folder: only the user's own, of processes that no longer live.
TEST_F(OutputOpen, AKilledRunsPartialFilesGoWithTheNextRun) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const pid_t dead = [] {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
  }();
  auto partial = [&](const char *base, pid_t pid) {
    return lab + "/." + base + ".zvpart." + host + "." + std::to_string(pid) + ".AbC123";
  };
  const std::string own_dead = partial("p60.lib", dead), own_live = partial("a.aln", getpid()),
                    theirs = partial("b.aln", dead), other_host = lab + "/.c.aln.zvpart.elsewhere." +
                                                                   std::to_string(dead) + ".AbC123";
  victim_file(own_dead, "x");
  victim_file(own_live, "x");
  victim_file(other_host, "x");
  write_text(theirs, "x");
  ASSERT_EQ(chown(theirs.c_str(), OTHER, OTHER), 0);
  const Child_result run = write_as_victim(lab + "/x", "w", true);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(own_dead));
  for (const std::string &kept : {own_live, theirs, other_host}) EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
}
