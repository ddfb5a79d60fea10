// quorix and what stands at the name of its details file.
#include "links.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorix {

std::string user_name(uid_t uid) {
  struct passwd entry;
  struct passwd *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name && found->pw_name[0])
    return found->pw_name;
  return std::to_string(uid);
}

namespace {

// The name a link points to, taken from the link's folder when relative;
// empty when it cannot be read.
std::string link_target(const std::string &link) {
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || size_t(n) >= sizeof target) return std::string();
  const std::string to(target, size_t(n));
  const size_t slash = link.rfind('/');
  return to[0] == '/' || slash == std::string::npos ? to : link.substr(0, slash + 1) + to;
}

// "a FIFO of another user (4242)", or "a FIFO" for the user's own.
std::string object_of(const char *what, const struct stat &st) {
  return std::string(what) + (st.st_uid == geteuid() ? "" : " of another user (" + user_name(st.st_uid) + ")");
}

OutputName refused(std::string why) {
  OutputName out;
  out.kind = OutputName::kRefused;
  out.why = std::move(why);
  return out;
}

// The verdict on the object `st` found at `file`; `shown` is how the
// reason starts ("is " for the name itself, "leads to F, " past links).
OutputName decide(const std::string &file, const struct stat &st, const std::string &shown) {
  const bool own = st.st_uid == geteuid();
  OutputName out;
  out.file = file;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  if (S_ISREG(st.st_mode) && own) {
    out.kind = OutputName::kOwnFile;
    out.mode = st.st_mode & 07777;
    return out;
  }
  if ((S_ISCHR(st.st_mode) && (own || st.st_uid == 0)) || ((S_ISFIFO(st.st_mode) || S_ISBLK(st.st_mode)) && own)) {
    out.kind = OutputName::kInPlace;
    return out;
  }
  if (S_ISDIR(st.st_mode)) return refused(shown + "a folder");
  if (S_ISREG(st.st_mode)) return refused(shown + object_of("a file", st));
  if (S_ISFIFO(st.st_mode)) return refused(shown + object_of("a FIFO", st));
  if (S_ISSOCK(st.st_mode)) return refused(shown + object_of("a socket", st));
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return refused(shown + object_of("a device", st));
  return refused(shown + "no file");
}

}  // namespace

OutputName examine_output(const std::string &path) {
  std::string at = path;
  for (int depth = 0;; ++depth) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return refused("cannot be looked at: " + std::string(std::strerror(errno)));
      OutputName out;
      out.file = at;
      return out;
    }
    const std::string shown = at == path ? "is " : "leads to " + at + ", ";
    if (!S_ISLNK(st.st_mode)) return decide(at, st, shown);
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      const std::string link = "a symbolic link of another user (" + user_name(st.st_uid) + ")";
      return refused(at == path ? "is " + link : "leads through " + at + ", " + link);
    }
    if (depth == 40) return refused(std::string("cannot be looked at: ") + std::strerror(ELOOP));
    // The links under /proc stand for the process's open files (/dev/stdout):
    // what they stand for is written through the name.
    if (at.compare(0, 6, "/proc/") == 0) {
      if (stat(path.c_str(), &st) != 0) return refused("cannot be looked at: " + std::string(std::strerror(errno)));
      OutputName out = decide(path, st, "leads to ");
      if (out.kind == OutputName::kOwnFile) out.kind = OutputName::kInPlace;
      return out;
    }
    at = link_target(at);
    if (at.empty()) return refused("cannot be looked at: its link cannot be read");
  }
}

}  // namespace quorix
