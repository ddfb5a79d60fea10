// What stands at an output's name: where a new file goes (at the end of the
// user's and root's links), what is written in place and what is refused,
// naming the link or file and its owner.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helpers.h"
#include "outfile.h"

using namespace vesk_test;
using vesk::OutputKind;
using vesk::OutputPlace;

namespace {

// What look_at_output says, in a form that crosses a pipe.
struct Seen {
  OutputKind kind;
  uid_t owner;
  mode_t type;
  char target[512], culprit[512];
};

Seen seen(const OutputPlace &p) {
  Seen s{p.kind, p.owner, p.type, {}, {}};
  std::snprintf(s.target, sizeof s.target, "%s", p.target.c_str());
  std::snprintf(s.culprit, sizeof s.culprit, "%s", p.culprit.c_str());
  return s;
}

// look_at_output in a child process that runs as uid (group 4545).
Seen look_as(uid_t uid, const std::string &name) {
  int fds[2];
  Seen r{OutputKind::kFailed, 0, 0, {}, {}};
  if (pipe(fds) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(4545, 4545, 4545) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
    const Seen s = seen(vesk::look_at_output(name));
    _exit(write(fds[1], &s, sizeof s) == static_cast<ssize_t>(sizeof s) ? 0 : 3);
  }
  close(fds[1]);
  const bool got = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(got && WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  return r;
}

}  // namespace

using OutfileTest = VeskTest;

// As the running user: a free name and a plain file are replaced where they
// are, a link's target at the end of the links (also where nothing is);
// devices, pipes and what /dev/stdout leads to are written in place; a
// folder and a socket are refused.
TEST_F(OutfileTest, WhatTheUserOwns) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  write_file(path("old"), "earlier\n");
  ASSERT_EQ(chmod(path("old").c_str(), 0604), 0);
  write_file(path("target"), "the target's earlier bytes\n");
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink("link", path("chain").c_str()), 0);  // relative, through the first link
  ASSERT_EQ(symlink(path("none").c_str(), path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", path("null").c_str()), 0);
  ASSERT_EQ(symlink("/dev/stdout", path("stdout").c_str()), 0);
  ASSERT_EQ(symlink(path("sub").c_str(), path("folder").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(make_socket(path("sock")));
  const struct Case {
    const char *name;
    OutputKind kind;
    const char *target;  // kReplace: the name the new file takes
    mode_t type;
  } cases[] = {
      {"new", OutputKind::kReplace, "new", 0},
      {"old", OutputKind::kReplace, "old", S_IFREG},
      {"link", OutputKind::kReplace, "target", S_IFREG},
      {"chain", OutputKind::kReplace, "target", S_IFREG},
      {"dangling", OutputKind::kReplace, "none", 0},
      {"null", OutputKind::kInPlace, nullptr, S_IFCHR},
      {"fifo", OutputKind::kInPlace, nullptr, S_IFIFO},
      {"sub", OutputKind::kFolder, nullptr, S_IFDIR},
      {"folder", OutputKind::kFolder, nullptr, S_IFDIR},
      {"sock", OutputKind::kSocket, nullptr, S_IFSOCK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const OutputPlace p = vesk::look_at_output(path(c.name));
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.type, c.type);
    if (c.target) {
      EXPECT_EQ(p.target, path(c.target));
    }
  }
  EXPECT_EQ(vesk::look_at_output(path("old")).mode, 0604u);
  // standard output, whatever it is, is written where the process has it
  const OutputPlace out = vesk::look_at_output(path("stdout"));
  EXPECT_EQ(out.kind, OutputKind::kInPlace);
  EXPECT_TRUE(out.via_proc);
}

// Another user's link, file, pipe, socket or device is refused, naming it,
// at the name or at the end of the user's own links; so is a link that leads
// through another user's link. Root's links and root's character devices
// are followed and written in place; root itself refuses the others' links.
TEST(OutfileUsersTest, WhatOtherUsersOwn) {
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
  enum What { kLinkToFile, kLinkToNothing, kFile, kFifo, kSocket, kDevice };
  const struct Case {
    const char *name;
    What what;
    uid_t owner;     // of the link or file at the name
    uid_t runner;
    OutputKind kind;
    int via = -1;  // the owner of a second link between the link and its target (-1: none)
    bool culprit_at_end = false;  // the refusal names the file the links lead to
  } cases[] = {
      {"other", kLinkToFile, 4242, 0, OutputKind::kForeignLink},
      {"other_to_nothing", kLinkToNothing, 4242, 0, OutputKind::kForeignLink},
      {"other_of_4343", kLinkToFile, 4242, 4343, OutputKind::kForeignLink},
      {"roots_of_4343", kLinkToFile, 0, 4343, OutputKind::kReplace},
      {"own_of_4343", kLinkToFile, 4343, 4343, OutputKind::kReplace},
      {"own_of_4343_to_nothing", kLinkToNothing, 4343, 4343, OutputKind::kReplace},
      {"4343s_of_root", kLinkToFile, 4343, 0, OutputKind::kForeignLink},
      {"own_of_4343_through_other", kLinkToFile, 4343, 4343, OutputKind::kForeignLink, 4242},
      {"own_of_4343_through_other_to_nothing", kLinkToNothing, 4343, 4343, OutputKind::kForeignLink, 4242},
      {"own_of_4343_through_own", kLinkToFile, 4343, 4343, OutputKind::kReplace, 4343},
      {"own_of_4343_through_own_to_nothing", kLinkToNothing, 4343, 4343, OutputKind::kReplace, 4343},
      {"others_file", kFile, 4242, 4343, OutputKind::kForeign},
      {"roots_file", kFile, 0, 4343, OutputKind::kForeign},
      {"others_fifo", kFifo, 4242, 4343, OutputKind::kForeign},
      {"others_socket", kSocket, 4242, 4343, OutputKind::kForeign},
      {"others_device", kDevice, 4242, 4343, OutputKind::kForeign},
      {"roots_device", kDevice, 0, 4343, OutputKind::kInPlace},
      {"own_device", kDevice, 4343, 4343, OutputKind::kInPlace},
      {"others_file_through_own", kFile, 4242, 4343, OutputKind::kForeign, 4343, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = w + "/" + c.name, target = name + ".target", via = name + ".via";
    const bool is_link = c.what == kLinkToFile || c.what == kLinkToNothing;
    // the file: at the name, or at the end of the links
    const std::string file = is_link || c.via >= 0 ? target : name;
    const uid_t file_owner = is_link ? 4343 : c.owner;
    switch (c.what) {
      case kLinkToNothing: break;
      case kLinkToFile:
      case kFile: write_file(file, "precious\n"); break;
      case kFifo: ASSERT_EQ(mkfifo(file.c_str(), 0622), 0); break;
      case kSocket: ASSERT_TRUE(make_socket(file)); break;
      case kDevice: ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); break;
    }
    if (c.what != kLinkToNothing) {
      ASSERT_EQ(lchown(file.c_str(), file_owner, 4545), 0);
    }
    if (c.via >= 0 && is_link) {
      ASSERT_EQ(symlink(target.c_str(), via.c_str()), 0);
      ASSERT_EQ(lchown(via.c_str(), static_cast<uid_t>(c.via), 4545), 0);
    }
    if (is_link || c.via >= 0) {
      ASSERT_EQ(symlink((c.via >= 0 && is_link ? via : target).c_str(), name.c_str()), 0);
      ASSERT_EQ(lchown(name.c_str(), is_link ? c.owner : static_cast<uid_t>(c.via), 4545), 0);
    }
    const Seen r = c.runner == 0 ? seen(vesk::look_at_output(name)) : look_as(c.runner, name);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == OutputKind::kForeignLink) {
      EXPECT_EQ(r.owner, c.via >= 0 ? static_cast<uid_t>(c.via) : c.owner);
      EXPECT_EQ(r.culprit, c.via >= 0 ? via : name);
      EXPECT_EQ(r.type, static_cast<mode_t>(S_IFLNK));
    } else if (c.kind == OutputKind::kForeign) {
      EXPECT_EQ(r.owner, c.owner);
      EXPECT_EQ(r.culprit, c.culprit_at_end ? target : name);
    } else if (c.kind == OutputKind::kReplace) {
      EXPECT_EQ(std::string(r.target), target);
    }
    if (c.what == kLinkToFile) {
      EXPECT_EQ(read_file(target), "precious\n");
    }
  }
}
