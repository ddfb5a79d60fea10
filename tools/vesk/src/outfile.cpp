// What stands at an output's name; the in-place open.
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

namespace {

const long kProcFsMagic = 0x9fa0;

bool allowed_link_owner(uid_t uid) { return uid == geteuid() || uid == 0; }

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the link `path` lies in /proc: its target is a file the process
// holds (/dev/stdout, /dev/fd/N), which may have no name to replace.
bool in_proc(const std::string &path) {
  struct statfs fs;
  return statfs(folder_of(path).c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcFsMagic;
}

// What the walk found at its end, `at`, a file other than a link.
void classify(OutputPlace &p, const std::string &name, const std::string &at, const struct stat &st) {
  p.type = st.st_mode & S_IFMT;
  p.mode = st.st_mode & 07777;
  p.group = st.st_gid;
  p.owner = st.st_uid;
  p.dev = st.st_dev;
  p.ino = st.st_ino;
  p.culprit = at;
  if (S_ISDIR(st.st_mode)) {
    p.kind = OutputKind::kFolder;
  } else if (p.via_proc) {
    // a file the process was handed: written where it was asked to go
    p.kind = OutputKind::kInPlace;
    p.target = name;
  } else if (st.st_uid != geteuid()) {
    p.kind = S_ISCHR(st.st_mode) && st.st_uid == 0 ? OutputKind::kInPlace : OutputKind::kForeign;
  } else if (S_ISREG(st.st_mode)) {
    p.kind = OutputKind::kReplace;
    p.target = at;
  } else {
    p.kind = S_ISSOCK(st.st_mode) ? OutputKind::kSocket : OutputKind::kInPlace;
  }
}

}  // namespace

const char *file_kind(mode_t type) {
  switch (type & S_IFMT) {
    case S_IFREG: return "a file";
    case S_IFIFO: return "a pipe";
    case S_IFSOCK: return "a socket";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a symbolic link";
    default: return "a file";
  }
}

OutputPlace look_at_output(const std::string &name) {
  OutputPlace p;
  std::string at = name;
  // the walk stops where the system would (40 links)
  for (int depth = 0; depth <= 40; ++depth) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        p.error = errno;
        return p;
      }
      // a link of /proc to a pipe or socket names no file: the name itself
      // leads to it
      struct stat through;
      if (p.via_proc && stat(name.c_str(), &through) == 0) {
        classify(p, name, name, through);
        return p;
      }
      p.kind = OutputKind::kReplace;
      p.target = at;
      return p;
    }
    if (!S_ISLNK(st.st_mode)) {
      classify(p, name, at, st);
      return p;
    }
    if (!allowed_link_owner(st.st_uid)) {
      p.kind = OutputKind::kForeignLink;
      p.culprit = at;
      p.owner = st.st_uid;
      p.type = S_IFLNK;
      return p;
    }
    if (in_proc(at)) p.via_proc = true;
    char target[4096];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) {
      p.error = n < 0 ? errno : ENAMETOOLONG;
      return p;
    }
    const std::string next(target, static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
  }
  p.error = ELOOP;
  return p;
}

int open_in_place(const std::string &name, const OutputPlace &place, int wait_ms) {
  // a file held through /proc is added to, not emptied
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (S_ISREG(place.type) ? O_APPEND : 0);
  int fd = -1;
  for (int waited = 0;; waited += 10) {
    fd = open(name.c_str(), flags);
    if (fd >= 0 || errno != ENXIO || !S_ISFIFO(place.type) || waited >= wait_ms) break;
    usleep(10000);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != place.dev || st.st_ino != place.ino) {
    close(fd);
    errno = EAGAIN;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace vesk
