/*
 * Makes names for temporary files, keeps a list of those to delete and deletes them at exit. A
 * name is the run folder, a prefix (root number, process id, underscore), a counter, _ZVtmp and
 * the extension; vtmpnam lists it for removal, tmpnam_2 does not. The cleanup walks the current
 * list only, so a forked child first calls initiate_vtmpnam for a list and prefix of its own. This
 * state has no lock, so calls must not overlap between threads.
 */
#include "system/tmp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "base/debug_env.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/output_open.h"
#include "system/var_store.h"

namespace {

// Negative means not drawn yet; 0 is a valid root.
int root_number = -1;
bool has_prefix = false;
std::string prefix;
int counter = 0;
std::string extension;
int file2remove_flag = 0;

// Lists are never freed: names handed out stay valid for the process, also
// after a forked child started a new list (the old one stays chained).
struct Removal_list {
  // A std::list never moves its elements when it grows, so pointers handed out by
  // add2file2remove_list stay good.
  std::list<std::string> names;
  Removal_list *previous;
};
Removal_list *removal_list = nullptr;

std::list<std::string> &current_list() {
  if (!removal_list) removal_list = new Removal_list{{}, nullptr};
  return removal_list->names;
}

// Draws a number from 0 to 9999 on first use and keeps it. A forked child inherits a root already
// drawn, so the process id is what tells their names apart.
int root() {
  if (root_number < 0) {
    vsrand(0);
    root_number = rand() % 10000;
  }
  return root_number;
}

// Run again after a fork, this puts the new process id in the prefix and in both stored variables.
// The counter goes on from where it was.
void make_prefix() {
  prefix = std::to_string(root()) + std::to_string(getpid()) + "_";
  has_prefix = true;
  set_string_variable("vtmpnam_prefixe1", (std::string(get_tmp_4_zorvak()) + "/" + prefix).c_str());
  set_string_variable("vtmpnam_prefixe2", prefix.c_str());
}

std::string next_name() {
  if (!has_prefix) make_prefix();
  std::string name = std::string(get_tmp_4_zorvak()) + "/" + prefix + std::to_string(counter) +
                     "_ZVtmp" + extension;
  counter++;
  return name;
}

}  // namespace

// A null buffer only renews the prefix and uses up no counter value. Otherwise the buffer must
// hold the whole name, as strcpy checks nothing.
char *tmpnam_2(char *buffer) {
  if (!buffer) {
    make_prefix();
    return nullptr;
  }
  std::string name = next_name();
  strcpy(buffer, name.c_str());
  return buffer;
}

char *vtmpnam(char *buffer) {
  standard_initialisation(nullptr, nullptr);
  std::string name = next_name();
  // The name is listed before any file exists, so the cleanup has to cope with names never
  // written.
  char *stored = add2file2remove_list(name.c_str());
  if (buffer) {
    strcpy(buffer, stored);
    return buffer;
  }
  return stored;
}

char *initiate_vtmpnam(const char *) {
  add2file2remove_list(nullptr);
  make_prefix();
  return nullptr;
}

// Measured at the first call and then kept. Doubling leaves room for a counter that gains digits
// later: a probe of 40 characters gives 81, terminator included.
int vtmpnam_size() {
  static int size = 0;
  if (!size) {
    std::string probe = std::string(get_tmp_4_zorvak()) + "/" + std::to_string(root()) +
                        std::to_string(getpid()) + "_" + std::to_string(counter) + "_ZVtmp" +
                        extension;
    size = static_cast<int>(probe.size()) * 2 + 1;
  }
  return size;
}

int get_vtmpnam2_root() { return root(); }

// Gives no folder, underscore or _ZVtmp, and lists nothing, but draws on the same counter as the
// full names.
char *short_tmpnam_2(char *buffer) {
  if (!buffer) return nullptr;
  std::string name = std::to_string(root()) + std::to_string(getpid()) + std::to_string(counter) +
                     extension;
  counter++;
  strcpy(buffer, name.c_str());
  return buffer;
}

char *add2file2remove_list(const char *name) {
  if (!name) {
    // The old list stays reachable through previous, but clean_exit_tmp_files no longer visits it.
    removal_list = new Removal_list{{}, removal_list};
    return nullptr;
  }
  current_list().push_back(name);
  // Points into the listed string itself: writing through it changes which file is removed.
  return &current_list().back()[0];
}

// Mode ',' sets the extension (null clears it), '-' clears it, and other modes only report it. The
// result points to a static copy that the next call rewrites.
char *set_file2remove_extension(const char *ext, int mode) {
  static std::string shown;
  if (mode == ',') extension = ext ? ext : "";
  else if (mode == '-') extension.clear();
  shown = extension;
  return &shown[0];
}

int flag_file2remove_is_on() { return file2remove_flag; }
void set_file2remove_on() { file2remove_flag = 1; }
void set_file2remove_off() { file2remove_flag = 0; }

FILE *vtmpfile() { return tmpfile(); }

int safe_remove(const char *name) {
  if (!name) return 0;
  // Append mode keeps the content, so a file that opens but cannot be removed is not emptied.
  FILE *fp = open_output_stream(name, "a");
  if (!fp) return 0;
  fclose(fp);
  return remove(name) == 0;
}

int rrmdir(const char *path) {
  struct stat s;
  // lstat does not follow links, so a symbolic link to a folder is refused with 1 and its target
  // is left alone.
  if (!path || lstat(path, &s) != 0 || !S_ISDIR(s.st_mode)) return 1;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return ec ? 1 : 0;
}

// Whether name may be on disk: the entries of each folder of the listed
// names are read once, as most listed names of a long run were never
// written (one stat each costs seconds at exit). Patterns, and names in a
// folder that cannot be read, may be there.
class Listed_folders {
 public:
  bool may_exist(const std::string &name) {
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || name.find_first_of("*?[") != std::string::npos) return true;
    // For example, "f" is looked up in ".", "/f" in "/" and "a/b/f" in "a/b".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    auto at = folders.find(dir);
    if (at == folders.end()) {
      Folder f;
      std::error_code ec;
      for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        f.entries.insert(it->path().filename().string());
      // An error while opening or stepping through the folder leaves read false, so its names all
      // count as possibly present and none is skipped by mistake.
      f.read = !ec;
      at = folders.emplace(dir, std::move(f)).first;
    }
    return !at->second.read || at->second.entries.count(base) > 0;
  }

 private:
  struct Folder {
    bool read = false;
    std::unordered_set<std::string> entries;
  };
  // Entries are as they were at the first lookup. A file removed since then still answers true,
  // which costs only a needless removal attempt.
  std::unordered_map<std::string, Folder> folders;
};

// The parameter root is a flag that hides the function of that name: nonzero also removes the run
// folder, after the listed names.
void clean_exit_tmp_files(int root) {
  const int keep = atoigetenv("DEBUG_TMP_FILE");
  Listed_folders on_disk;
  for (const std::string &name : current_list()) {
    if (name.empty()) continue;
    // A name is skipped only if both siblings are absent too. With keep set nothing is skipped, so
    // each nonempty listed name is reported.
    if (!keep && !on_disk.may_exist(name) && !on_disk.may_exist(name + ".dnd") &&
        !on_disk.may_exist(name + ".html"))
      continue;
    struct stat s;
    // A link to a folder counts as a file here, so the link is removed and not what it points to.
    const bool dir = lstat(name.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
    if (keep) {
      fprintf(stderr, dir ? "DEBUG_TMP_FILE SET : Dir  %s not removed (%d)\n"
                          : "DEBUG_TMP_FILE SET : File %s not removed (%d)\n",
              name.c_str(), static_cast<int>(getpid()));
      continue;
    }
    if (dir) {
      rrmdir(name.c_str());
    } else {
      vremove(name.c_str());
      vremove((name + ".dnd").c_str());
      vremove((name + ".html").c_str());
    }
  }
  if (keep) return;
  if (root) remove_run_tmp_dir();
}
