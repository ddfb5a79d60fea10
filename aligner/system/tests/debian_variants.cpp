#include "system/tests/debian_variants.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace zvdeb {

namespace {

// Owned by the user or root, and writable by no one else.
bool safe_folder(const std::string &dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace

std::string variant_bin(const std::string &package) {
  const std::string top = ZV_VARIANTS_DIR;
  const std::string bin = top + "/" + package + "/usr/bin";
  if (access(bin.c_str(), X_OK) != 0) return "";
  for (const std::string &dir : {top, top + "/" + package, top + "/" + package + "/usr", bin})
    if (!safe_folder(dir)) {
      ADD_FAILURE() << dir << " is not a folder of this user that no one else may write in";
      return "";
    }
  return bin;
}

std::string path_without(const std::string &dir, const std::vector<std::string> &programs,
                         const std::vector<std::string> &front) {
  std::string bin = dir + "/bin";
  for (int n = 1; access(bin.c_str(), F_OK) == 0; n++) bin = dir + "/bin" + std::to_string(n);
  if (mkdir(bin.c_str(), 0700) != 0) {
    ADD_FAILURE() << "cannot create " << bin;
    return "";
  }
  DIR *d = opendir("/usr/bin");
  if (!d) {
    ADD_FAILURE() << "cannot read /usr/bin";
    return "";
  }
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || std::find(programs.begin(), programs.end(), name) != programs.end())
      continue;
    if (symlink(("/usr/bin/" + name).c_str(), (bin + "/" + name).c_str()) != 0) ADD_FAILURE() << "link " << name;
  }
  closedir(d);
  std::string path;
  for (const std::string &f : front) path += f + ":";
  return path + bin;
}

}  // namespace zvdeb
