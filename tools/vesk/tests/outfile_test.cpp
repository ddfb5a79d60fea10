// The checked open of written files: links of the user and of root are
// written through, another user's link is refused, devices and pipes are
// written in place.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "helpers.h"
#include "outfile.h"

using namespace vesk_test;
using vesk::OutputOpen;

namespace {

struct Opened {
  OutputOpen status, how;  // output_name_status, then open_output_file
  uid_t owner;
  int error;  // errno of a failed open
};

// Looks at name, opens it and writes text, as the calling process.
Opened open_and_write(const std::string &name, const std::string &text) {
  Opened r{OutputOpen::kFailed, OutputOpen::kFailed, 0, 0};
  uid_t owner = 0;
  r.status = vesk::output_name_status(name.c_str(), &owner);
  FILE *fp = vesk::open_output_file(name.c_str(), &r.how, &r.owner);
  r.error = fp ? 0 : errno;
  if (fp) {
    std::fputs(text.c_str(), fp);
    if (std::fclose(fp) != 0) r.how = OutputOpen::kFailed;
  }
  return r;
}

// The same in a child process that runs as uid (group 4545).
Opened open_and_write_as(uid_t uid, const std::string &name, const std::string &text) {
  int fds[2];
  if (pipe(fds) != 0) return Opened{OutputOpen::kFailed, OutputOpen::kFailed, 0, errno};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(4545, 4545, 4545) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
    const Opened r = open_and_write(name, text);
    _exit(write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 3);
  }
  close(fds[1]);
  Opened r{OutputOpen::kFailed, OutputOpen::kFailed, 0, -1};
  const bool got = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(got && WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  return r;
}

}  // namespace

using OutfileTest = VeskTest;

// What the running user may write: a new name, a plain file (emptied first),
// the user's own links, also to nothing (the target is made), a device and a
// pipe (written in place); a link to a folder cannot be opened.
TEST_F(OutfileTest, OwnNamesLinksDevicesAndPipes) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  write_file(path("old"), "an earlier file, longer than the new one\n");
  write_file(path("target"), "the target's earlier bytes\n");
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink(path("none").c_str(), path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", path("null").c_str()), 0);
  ASSERT_EQ(symlink(path("sub").c_str(), path("folder").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct Case {
    const char *name;
    OutputOpen how;
    const char *written;  // the file that then holds "new\n" (none: nullptr)
    bool link_kept;
  } cases[] = {
      {"new", OutputOpen::kOpened, "new", false},
      {"old", OutputOpen::kOpened, "old", false},
      {"link", OutputOpen::kOpened, "target", true},
      {"dangling", OutputOpen::kOpened, "none", true},
      {"null", OutputOpen::kOpened, nullptr, true},
      {"fifo", OutputOpen::kOpened, nullptr, false},
      {"folder", OutputOpen::kFailed, nullptr, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Opened r = open_and_write(path(c.name), "new\n");
    EXPECT_EQ(r.status, OutputOpen::kOpened);
    EXPECT_EQ(r.how, c.how);
    if (c.written) {
      EXPECT_EQ(read_file(path(c.written)), "new\n");
    }
    EXPECT_EQ(is_link(path(c.name)), c.link_kept);
  }
  char buf[16] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "new\n");
  close(reader);
  EXPECT_EQ(dir_entries(path("sub")), std::vector<std::string>{});
}

// Another user's link is refused before anything is written, whether its
// target exists or not, and so is a link that leads through one; the links
// of the user and of root are followed.
TEST(OutfileUsersTest, OnlyTheUsersAndRootsLinksAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as users 4242 and 4343";
  // reachable by user 4343, who owns the folder w of the files
  struct Folder {
    std::string path = "/tmp/vesk_outfile_XXXXXX";
    ~Folder() { remove_tree(path); }
  } base;
  ASSERT_NE(mkdtemp(&base.path[0]), nullptr);
  ASSERT_EQ(chmod(base.path.c_str(), 0755), 0);
  const std::string w = base.path + "/w";
  ASSERT_EQ(mkdir(w.c_str(), 0700), 0);
  ASSERT_EQ(chown(w.c_str(), 4343, 4545), 0);
  const struct Case {
    const char *name;
    uid_t link_owner;
    bool target_exists;
    uid_t runner;
    OutputOpen how;
    int via = -1;  // the owner of a second link between the link and its target (-1: none)
  } cases[] = {
      {"other", 4242, true, 0, OutputOpen::kForeignLink},
      {"other_to_nothing", 4242, false, 0, OutputOpen::kForeignLink},
      {"other_of_4343", 4242, true, 4343, OutputOpen::kForeignLink},
      {"roots_of_4343", 0, true, 4343, OutputOpen::kOpened},
      {"own_of_4343", 4343, true, 4343, OutputOpen::kOpened},
      {"own_of_4343_to_nothing", 4343, false, 4343, OutputOpen::kOpened},
      {"4343s_of_root", 4343, true, 0, OutputOpen::kForeignLink},
      {"own_of_4343_through_other", 4343, true, 4343, OutputOpen::kForeignLink, 4242},
      {"own_of_4343_through_other_to_nothing", 4343, false, 4343, OutputOpen::kForeignLink, 4242},
      {"own_of_4343_through_own", 4343, true, 4343, OutputOpen::kOpened, 4343},
      {"own_of_4343_through_own_to_nothing", 4343, false, 4343, OutputOpen::kOpened, 4343},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = w + "/" + c.name, target = link + ".target";
    if (c.target_exists) {
      write_file(target, "precious\n");
      ASSERT_EQ(chown(target.c_str(), 4343, 4545), 0);
    }
    const std::string via = link + ".via";
    if (c.via >= 0) {
      ASSERT_EQ(symlink(target.c_str(), via.c_str()), 0);
      ASSERT_EQ(lchown(via.c_str(), static_cast<uid_t>(c.via), 4545), 0);
    }
    ASSERT_EQ(symlink((c.via >= 0 ? via : target).c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, 4545), 0);
    const Opened r = c.runner == 0 ? open_and_write(link, "new\n") : open_and_write_as(c.runner, link, "new\n");
    EXPECT_EQ(r.how, c.how);
    EXPECT_EQ(r.status == OutputOpen::kForeignLink, c.how == OutputOpen::kForeignLink);
    EXPECT_TRUE(is_link(link));
    if (c.how == OutputOpen::kForeignLink) {
      EXPECT_EQ(r.owner, c.via >= 0 ? static_cast<uid_t>(c.via) : c.link_owner);
      if (c.target_exists) EXPECT_EQ(read_file(target), "precious\n");
      else EXPECT_FALSE(exists(target));
    } else {
      EXPECT_EQ(read_file(target), "new\n");
    }
  }
}
