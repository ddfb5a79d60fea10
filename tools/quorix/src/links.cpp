// quorix and symbolic links at the name of its details file.
#include "links.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorix {

namespace {

std::string user_name(uid_t uid) {
  struct passwd entry;
  struct passwd *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name && found->pw_name[0])
    return found->pw_name;
  return std::to_string(uid);
}

}  // namespace

std::string foreign_link(const std::string &path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid == geteuid() || st.st_uid == 0)
    return std::string();
  return "a symbolic link of another user (" + user_name(st.st_uid) + ")";
}

}  // namespace quorix
