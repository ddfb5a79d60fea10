// Files written by name: the link check and the checked open.
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vesk {

namespace {

bool allowed_owner(uid_t uid) { return uid == geteuid() || uid == 0; }

bool same_file(const struct stat &x, const struct stat &y) { return x.st_dev == y.st_dev && x.st_ino == y.st_ino; }

// Whether one of the links that `name` leads through to its file belongs to
// another user (its owner then in *owner). A relative target is taken from
// its link's folder; the walk stops where the system would (40 links).
bool foreign_link_on(const char *name, uid_t *owner) {
  std::string at = name;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (!allowed_owner(st.st_uid)) {
      *owner = st.st_uid;
      return true;
    }
    char target[4096];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return false;
    const size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? std::string(target, static_cast<size_t>(n))
                                                        : at.substr(0, slash + 1) + std::string(target, static_cast<size_t>(n));
  }
  return false;
}

// Whether `name` is still what was looked at before the open (`before`) and
// leads to the opened file; else why not.
OutputOpen still_the_same(const char *name, const struct stat &before, const struct stat &opened, uid_t *owner) {
  struct stat after, target;
  if (lstat(name, &after) != 0) return OutputOpen::kReplaced;
  if (S_ISLNK(after.st_mode) && foreign_link_on(name, owner)) return OutputOpen::kForeignLink;
  if (!S_ISLNK(before.st_mode)) return !S_ISLNK(after.st_mode) && same_file(after, opened) ? OutputOpen::kOpened
                                                                                           : OutputOpen::kReplaced;
  const bool same = S_ISLNK(after.st_mode) && same_file(after, before) && stat(name, &target) == 0 &&
                    same_file(target, opened);
  return same ? OutputOpen::kOpened : OutputOpen::kReplaced;
}

// One look at the name and one open; kReplaced with *retry when the name
// changed between the two in a way a new look settles.
int open_once(const char *name, OutputOpen *how, uid_t *owner, bool *retry) {
  *retry = false;
  struct stat before;
  if (lstat(name, &before) != 0) {
    if (errno != ENOENT) {
      *how = OutputOpen::kFailed;
      return -1;
    }
    // a link planted since the look makes this fail instead of being followed
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      *retry = errno == EEXIST;
      *how = *retry ? OutputOpen::kReplaced : OutputOpen::kFailed;
    } else {
      *how = OutputOpen::kOpened;
    }
    return fd;
  }
  const bool link = S_ISLNK(before.st_mode);
  if (link && foreign_link_on(name, owner)) {
    *how = OutputOpen::kForeignLink;
    return -1;
  }
  // no truncation yet; a plain file is not followed should it have become a
  // link, and an allowed link to nothing makes its target as fopen would
  int fd = open(name, O_WRONLY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (fd < 0 && link && errno == ENOENT) fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *retry = !link && errno == ELOOP;
    *how = *retry ? OutputOpen::kReplaced : OutputOpen::kFailed;
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    close(fd);
    *how = OutputOpen::kFailed;
    return -1;
  }
  *how = still_the_same(name, before, opened, owner);
  if (*how == OutputOpen::kOpened && S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) *how = OutputOpen::kFailed;
  if (*how != OutputOpen::kOpened) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

OutputOpen output_name_status(const char *name, uid_t *owner) {
  return foreign_link_on(name, owner) ? OutputOpen::kForeignLink : OutputOpen::kOpened;
}

FILE *open_output_file(const char *name, OutputOpen *how, uid_t *owner) {
  // a name that keeps changing between the looks is given up
  const int kLooks = 8;
  int fd = -1;
  bool retry = true;
  for (int look = 0; look < kLooks && retry; ++look) fd = open_once(name, how, owner, &retry);
  if (fd < 0) return nullptr;
  FILE *fp = fdopen(fd, "w");
  if (!fp) {
    const int error = errno;
    close(fd);
    errno = error;
    *how = OutputOpen::kFailed;
  }
  return fp;
}

}  // namespace vesk
