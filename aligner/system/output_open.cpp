#include "system/output_open.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/errors.h"
#include "base/program_info.h"

namespace {

void (*open_pause)(const char *) = nullptr;

// Attempts of one open when the name keeps appearing or going between the
// check and the open.
const int OPEN_ATTEMPTS = 16;

bool allowed_owner(uid_t uid) { return uid == geteuid() || uid == 0; }

}  // namespace

std::string user_label(uid_t uid) {
  if (const struct passwd *p = getpwuid(uid); p && p->pw_name && p->pw_name[0]) return p->pw_name;
  return std::to_string(uid);
}

namespace {

// Where a link leads: its target, taken from the link's folder when relative;
// "" when it cannot be read.
std::string link_target(const std::string &link) {
  std::string target(4096, '\0');
  const ssize_t n = readlink(link.c_str(), &target[0], target.size());
  if (n <= 0) return "";
  target.resize(static_cast<size_t>(n));
  const size_t slash = link.rfind('/');
  if (target[0] == '/' || slash == std::string::npos) return target;
  return link.substr(0, slash + 1) + target;
}

// The first link of another user (neither this user nor root) among the
// links that name leads through to its file; "" when there is none. The
// links under /proc stand for the process's open files: the way ends there.
std::string foreign_link_on(const std::string &name, uid_t *owner) {
  std::string at = name;
  for (int depth = 0; depth < 40 && !at.empty(); depth++) {  // the system's own limit (ELOOP)
    struct stat s;
    if (lstat(at.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return "";
    if (!allowed_owner(s.st_uid)) {
      *owner = s.st_uid;
      return at;
    }
    if (at.compare(0, 6, "/proc/") == 0) return "";
    at = link_target(at);
  }
  return "";
}

// Ends the run; returns -1 (EPERM) only while the exit handler runs.
int refuse_link(const std::string &name, const std::string &link, uid_t owner) {
  const std::string user = user_label(owner);
  if (link == name)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s is a symbolic link of user %s: another user's link is not written through [FATAL:%s]\n",
                name.c_str(), user.c_str(), PROGRAM);
  else
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s leads through %s, a symbolic link of user %s: another user's link is not written "
                "through [FATAL:%s]\n",
                name.c_str(), link.c_str(), user.c_str(), PROGRAM);
  errno = EPERM;
  return -1;
}

// The name is no longer what was checked.
int refuse_changed(const std::string &name) {
  uid_t owner = 0;
  const std::string link = foreign_link_on(name, &owner);
  if (!link.empty()) return refuse_link(name, link, owner);
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s changed while it was opened for writing: not written [FATAL:%s]\n",
              name.c_str(), PROGRAM);
  errno = EPERM;
  return -1;
}

// What a name reaches: the end of its links (the name itself when it is no
// link), what stands there, and whether the way passes a descriptor link of
// /proc (the process's own open files, as /dev/stdout leads to).
struct Reached {
  std::string end;
  bool through_proc = false;
  bool exists = false;
  struct stat st = {};
  int error = 0;  // the way cannot be followed (too many links, a folder that cannot be searched)
};

Reached reach(const std::string &name) {
  Reached r;
  std::string at = name;
  for (int depth = 0; depth < 40; depth++) {  // the system's own limit (ELOOP)
    struct stat s;
    if (lstat(at.c_str(), &s) != 0) {
      r.end = at;
      if (errno != ENOENT) r.error = errno;
      return r;
    }
    if (!S_ISLNK(s.st_mode)) {
      r.end = at;
      r.exists = true;
      r.st = s;
      return r;
    }
    if (at.compare(0, 6, "/proc/") == 0) {
      r.end = at;
      r.through_proc = true;
      r.exists = stat(at.c_str(), &r.st) == 0;
      return r;
    }
    at = link_target(at);
    if (at.empty()) {
      r.error = EINVAL;
      return r;
    }
  }
  r.error = ELOOP;
  return r;
}

const char *kind_word(mode_t mode) {
  if (S_ISREG(mode)) return "file";
  if (S_ISDIR(mode)) return "directory";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  return "file";
}

// Another user's file of any kind; a character device of root (/dev/null,
// a terminal) is everybody's.
bool foreign_object(const struct stat &s) {
  return s.st_uid != geteuid() && !(S_ISCHR(s.st_mode) && s.st_uid == 0);
}

// Ends the run when what the name reaches may not be written: another
// user's file, a folder, a socket. Returns -1 (EPERM) only while the exit
// handler runs, else 0.
int refuse_reached(const std::string &name, const std::string &end, const struct stat &s) {
  const bool at_name = end == name;
  const std::string where = at_name ? name + " is" : name + " leads to " + end + ", which is";
  if (S_ISDIR(s.st_mode))
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s a directory: a file of that name cannot be written [FATAL:%s]\n",
                where.c_str(), PROGRAM);
  else if (foreign_object(s))
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s a %s of user %s: another user's file is neither written nor replaced [FATAL:%s]\n",
                where.c_str(), kind_word(s.st_mode), user_label(s.st_uid).c_str(), PROGRAM);
  else if (S_ISSOCK(s.st_mode))
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s a socket: a file of that name cannot be written [FATAL:%s]\n",
                where.c_str(), PROGRAM);
  else
    return 0;
  errno = EPERM;
  return -1;
}

// A FIFO is opened without blocking: a reader has a few seconds to come,
// then the run ends naming it. The descriptor blocks again once open.
const int FIFO_WAIT_MS = 5000;

int open_fifo(const char *name, int flags) {
  for (int waited = 0;;) {
    const int fd = open(name, flags | O_NONBLOCK);
    if (fd >= 0) {
      const int now = fcntl(fd, F_GETFL);
      if (now != -1) fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    if (waited >= FIFO_WAIT_MS) break;
    const int step = waited < 200 ? 10 : 100;
    struct timespec pause = {0, step * 1000000L};
    nanosleep(&pause, nullptr);
    waited += step;
  }
  printf_exit(EXIT_FAILURE, stderr,
              "\nERROR: %s is a FIFO that no process opened for reading within %d seconds: nothing was written to it "
              "[FATAL:%s]\n",
              name, FIFO_WAIT_MS / 1000, PROGRAM);
  errno = ENXIO;
  return -1;
}

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name still is what was checked (seen) and reaches the opened file:
// the same plain file, device or pipe, or the same link, still allowed all
// the way, whose file is the opened one.
bool still_checked(const char *name, const struct stat &seen, int fd) {
  struct stat opened, now;
  if (fstat(fd, &opened) != 0 || lstat(name, &now) != 0 || !same_file(now, seen)) return false;
  if (!S_ISLNK(seen.st_mode)) return same_file(opened, seen);
  uid_t owner = 0;
  struct stat target;
  return foreign_link_on(name, &owner).empty() && stat(name, &target) == 0 && same_file(target, opened);
}

// The run folder is made private (mkdtemp, mode 0700) by the root process
// of the run, in a folder where no other user may change the names
// (get_tmp_4_zorvak): no other user can put a link there, so its files take
// the direct open, as long as the folder is still a folder of this user
// that nobody else may write in.
bool private_folder_named(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat s;
  return lstat(dir.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == geteuid() &&
         !(s.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace

int in_private_run_folder(const char *name) {
  const char *run = getenv("TMP_4_ZORVAK");
  if (!name || !run || !run[0] || !strstr(run, "zorvak.tmp")) return 0;
  const size_t n = strlen(run);
  if (strncmp(name, run, n) != 0 || (run[n - 1] != '/' && name[n] != '/') || strstr(name + n - 1, "/../")) return 0;
  // one answer per thread and folder, kept without a destructor: the exit
  // steps still write files
  thread_local char checked[4096];
  thread_local bool answer = false;
  if (n >= sizeof checked) return private_folder_named(run);
  if (strcmp(checked, run) != 0) {
    memcpy(checked, run, n + 1);
    answer = private_folder_named(run);
  }
  return answer;
}

void set_output_open_pause(void (*pause)(const char *name)) { open_pause = pause; }

void refuse_foreign_link(const char *name) {
  if (!name || !name[0]) return;
  uid_t owner = 0;
  const std::string link = foreign_link_on(name, &owner);
  if (!link.empty()) refuse_link(name, link, owner);
}

int own_file_at_word(const char *name, const char *instead) {
  if (!name || !name[0]) return 0;
  uid_t owner = 0;
  const std::string link = foreign_link_on(name, &owner);
  if (!link.empty()) {
    const std::string user = user_label(owner);
    if (link == name)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: %s is a symbolic link of user %s: another user's link is not read in place of %s "
                  "[FATAL:%s]\n",
                  name, user.c_str(), instead, PROGRAM);
    else
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: %s leads through %s, a symbolic link of user %s: another user's link is not read in "
                  "place of %s [FATAL:%s]\n",
                  name, link.c_str(), user.c_str(), instead, PROGRAM);
    return 0;
  }
  const Reached reached = reach(name);
  if (!reached.exists || S_ISDIR(reached.st.st_mode)) return 0;
  if (!allowed_owner(reached.st.st_uid) && !reached.through_proc) {
    const std::string where =
        reached.end == name ? std::string(name) + " is" : std::string(name) + " leads to " + reached.end + ", which is";
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s a %s of user %s: another user's file is not read in place of %s [FATAL:%s]\n",
                where.c_str(), kind_word(reached.st.st_mode), user_label(reached.st.st_uid).c_str(), instead,
                PROGRAM);
    return 0;
  }
  return 1;
}

int open_output_fd(const char *name, const char *mode, mode_t perms) {
  if (!name || !name[0] || !mode || (mode[0] != 'w' && mode[0] != 'a')) {
    errno = EINVAL;
    return -1;
  }
  const bool append = mode[0] == 'a';
  const int flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | (append ? O_APPEND : 0);
  if (in_private_run_folder(name)) return open(name, flags | O_CREAT | (append ? 0 : O_TRUNC), perms);
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; attempt++) {
    struct stat seen;
    if (lstat(name, &seen) != 0) {
      if (errno != ENOENT) return -1;
      if (open_pause) open_pause(name);
      // a link planted meanwhile is not followed: the name is checked again
      const int fd = open(name, flags | O_CREAT | O_EXCL, perms);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    }
    const bool link = S_ISLNK(seen.st_mode);
    uid_t owner = 0;
    if (link) {
      const std::string foreign = foreign_link_on(name, &owner);
      if (!foreign.empty()) return refuse_link(name, foreign, owner);
    }
    const Reached reached = reach(name);
    if (reached.exists && !reached.through_proc && refuse_reached(name, reached.end, reached.st) != 0) return -1;
    if (open_pause) open_pause(name);
    // an allowed link to a missing file makes that file, as a plain open does
    const bool fifo = reached.exists && S_ISFIFO(reached.st.st_mode) && !(flags & O_RDWR);
    const int fd = fifo ? open_fifo(name, flags) : open(name, flags | (link ? O_CREAT : 0), perms);
    if (fd < 0) {
      if (errno == ENOENT && !link) continue;  // gone meanwhile
      return -1;
    }
    struct stat opened;
    if (!still_checked(name, seen, fd) || fstat(fd, &opened) != 0) {
      close(fd);
      return refuse_changed(name);
    }
    if (!reached.through_proc && refuse_reached(name, reached.end, opened) != 0) {
      close(fd);
      return -1;
    }
    if (!append && S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }
  return refuse_changed(name);
}

Output_place check_output_place(const char *name) {
  Output_place place;
  if (!name || !name[0]) {
    place.error = ENOENT;
    return place;
  }
  uid_t owner = 0;
  const std::string foreign = foreign_link_on(name, &owner);
  if (!foreign.empty()) {
    refuse_link(name, foreign, owner);
    place.error = EPERM;
    return place;
  }
  const Reached reached = reach(name);
  place.file = reached.end;
  place.error = reached.error;
  if (place.error || !reached.exists) return place;
  if (reached.through_proc) {
    place.in_place = 1;
    return place;
  }
  if (refuse_reached(name, reached.end, reached.st) != 0) {
    place.error = EPERM;
    return place;
  }
  if (S_ISREG(reached.st.st_mode)) {
    place.exists = 1;
    place.mode = reached.st.st_mode & 07777;
  } else {
    place.in_place = 1;
  }
  return place;
}

int replaceable_by_user(const char *path) {
  struct stat s;
  if (!path || lstat(path, &s) != 0) return errno == ENOENT;
  return S_ISREG(s.st_mode) && s.st_uid == geteuid();
}

FILE *open_output_stream(const char *name, const char *mode) {
  const int fd = open_output_fd(name, mode);
  if (fd < 0) return nullptr;
  FILE *fp = fdopen(fd, mode);
  if (!fp) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return fp;
}
