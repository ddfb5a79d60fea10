#include "system/environment.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/settings_guard.h"
#include "base/strings.h"
#include "system/file_access.h"
#include "system/outside_programs.h"
#include "system/process_root.h"
#include "system/processes.h"
#include "system/file_utils.h"
#include "base/timing.h"
#include "system/locks.h"
#include "system/output_open.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

extern char **environ;

namespace {

const int MAX_N_PARAM = 2000;

int done = 0;
const char *const *whole_value_names = nullptr;  // option values kept whole at start-up

std::string home_dir, dir_dir, plugins_dir, methods_dir, mzorvak_dir, cache_dir, tmp_dir,
    lock_dir, os_word, plugins_old;
bool home_set = false, dir_set = false, plugins_set = false, methods_set = false,
     mzorvak_set = false, cache_set = false, tmp_set = false, lock_set = false,
     plugins_old_set = false;
int n_proc = 0;

// the run directory made by this process (empty when none)
std::string run_dir_made;
pid_t run_dir_owner = 0;

std::string collapse_slashes(std::string s) {
  size_t p;
  while ((p = s.find("//")) != std::string::npos) s.erase(p, 1);
  return s;
}

std::string cwd_string() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// A relative path as seen from the working folder now: the run's folders
// are named again after a job changed its working folder.
std::string absolute_path(const std::string &path) {
  if (path.empty() || path[0] == '/') return path;
  return cwd_string() + "/" + path;
}

// HOME as an absolute path; "" when unset.
std::string home_variable() {
  const char *h = getenv("HOME");
  return h ? absolute_path(h) : "";
}

std::string host_name() {
  char host[1024] = {0};
  gethostname(host, sizeof host - 1);
  return host;
}

std::string expand_tilde(const char *path) {
  char *p = home_substitute(path);
  std::string expanded(p);
  vfree(p);
  return expanded;
}

void mkdir_failed(const std::string &path) {
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: Could Not Create Directory %s [FATAL:%s]",
              path.c_str(), PROGRAM);
}

// Creates path and its missing parents, each with mode 0700 (the user's
// umask still applies).
void make_dirs(const std::string &path) {
  std::string prefix;
  for (size_t i = 0; i < path.size(); i++) {
    prefix += path[i];
    if (path[i] == '/' && prefix.size() > 1 && !isdir(prefix.c_str())) {
      mkdir(prefix.c_str(), 0700);
      if (!isdir(prefix.c_str())) mkdir_failed(prefix);
    }
  }
  if (!isdir(path.c_str())) {
    mkdir(path.c_str(), 0700);
    if (!isdir(path.c_str())) mkdir_failed(path);
  }
}

// The folder that holds path ("/" and "." for the top and a bare name).
std::string holder_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Only this user, or root, may change the names in the folder s describes:
// it belongs to one of them and nobody else may write in it, unless it is
// sticky (others may then add names, but not rename or remove ours).
bool names_safe(const struct stat &s) {
  if (!S_ISDIR(s.st_mode) || (s.st_uid != geteuid() && s.st_uid != 0)) return false;
  return !(s.st_mode & (S_IWGRP | S_IWOTH)) || (s.st_mode & S_ISVTX);
}

// 1 when a name on the way belongs to this user or root in case it is a
// link (which others could not then point elsewhere).
bool link_safe(const std::string &name) {
  struct stat l;
  if (lstat(name.c_str(), &l) != 0) return false;
  return !S_ISLNK(l.st_mode) || l.st_uid == geteuid() || l.st_uid == 0;
}

// 1 when every folder that holds a name of way (an absolute path without a
// final "/"), as the system follows it from "/" down, is names_safe and
// every link on it is link_safe.
bool way_safe(const std::string &way) {
  struct stat s;
  for (size_t slash = 0; slash != std::string::npos; slash = way.find('/', slash + 1)) {
    const std::string holder = slash == 0 ? "/" : way.substr(0, slash);
    if (stat(holder.c_str(), &s) != 0 || !names_safe(s) || !link_safe(holder)) return false;
  }
  return link_safe(way);
}

// 1 when no other user can rename or replace anything on the way to path,
// so that the name keeps leading where it leads now: the way as given and
// the way of its real path (links resolved) are both way_safe. The last
// name itself is the caller's to check.
bool safe_way_to(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  char *resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  const std::string real = resolved;
  free(resolved);
  if (path[0] != '/') path = cwd_string() + "/" + path;
  return real == "/" || (way_safe(collapse_slashes(path)) && way_safe(real));
}

// Only this user, or root, may change the names in the folder, nor anything
// on the way to it.
bool names_safe_in(const std::string &folder) {
  struct stat s;
  return safe_way_to(folder) && stat(folder.c_str(), &s) == 0 && names_safe(s);
}

// A folder that no other user can change or replace: a directory of this
// user (or of root, when root_too) that nobody else may write in, on a safe
// way (safe_way_to).
bool private_folder(const std::string &path, bool root_too) {
  struct stat s;
  if (!safe_way_to(path) || stat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return false;
  if (s.st_uid != geteuid() && !(root_too && s.st_uid == 0)) return false;
  return !(s.st_mode & (S_IWGRP | S_IWOTH));
}

// A directory of our own: a real directory (not a link) of this user that
// nobody else may change, made (0700) when missing.
bool own_directory(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // a final "/" follows links
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) {
    if (!names_safe_in(holder_of(path)) || mkdir(path.c_str(), 0700) != 0 || lstat(path.c_str(), &s) != 0)
      return false;
  }
  return S_ISDIR(s.st_mode) && private_folder(path, false);
}

char *answer(std::string &s) { return &s[0]; }

// UNIQUE_DIR_4_ZORVAK when set: like the temporary base, a folder that the
// user names must be there (a mistyped one is not created).
const char *unique_dir() {
  const char *u = getenv("UNIQUE_DIR_4_ZORVAK");
  if (!u || !u[0]) return nullptr;
  if (!isdir(u))
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: UNIQUE_DIR_4_ZORVAK names the directory %s, which does not exist [FATAL:%s]", u, PROGRAM);
  return u;
}

// A private folder of this user in base that stands for the fixed name when
// another user holds that name: one made before ("<fixed>.XXXXXX", passing
// own_directory), else a new one (mkdtemp); "" when none can be had.
std::string unguessable_home(const std::string &base, const std::string &fixed) {
  if (!names_safe_in(base)) return "";
  const std::string prefix = fixed.substr(fixed.rfind('/') + 1) + ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        own_directory(it->path().string()))
      return it->path().string();
  }
  std::string pattern = fixed + ".XXXXXX";
  if (!mkdtemp(&pattern[0]) || !own_directory(pattern)) return "";
  return pattern;
}

// The folder that stands for a per-user folder that another user could
// change: "zorvak.home.<uid>" of this user (no link, made 0700) in
// TMP_4_ZORVAK when that names a usable folder, else in /var/tmp or /tmp;
// when another user made that name first, an unguessable private folder
// beside it; "" when none can be had.
std::string home_in_tmp() {
  // the first answer stays: TMP_4_ZORVAK names the run directory later on
  static std::string found;
  if (!found.empty()) return found;
  std::vector<std::string> bases;
  if (const char *t = getenv("TMP_4_ZORVAK"); t && isdir4path(t)) bases.push_back(absolute_path(t));
  bases.push_back("/var/tmp");
  bases.push_back("/tmp");
  for (const std::string &b : bases) {
    if (!isdir4path(b.c_str())) continue;
    std::string home = collapse_slashes(b + "/zorvak.home." + std::to_string(geteuid()));
    if (!own_directory(home)) home = unguessable_home(b, home);
    if (!home.empty() && isdir4path(home.c_str())) return found = collapse_slashes(home + "/");
  }
  return "";
}

// A per-user folder (ending in "/"), made when missing, as long as it is
// private to this user (private_folder; root too when root_too); otherwise,
// with a warning, the sub-folder sub of ".zorvak" in the private folder of
// home_in_tmp, which takes its place. Nothing is made in a folder where
// another user could change the names.
std::string private_or_fallback(const std::string &named, const std::string &sub, bool root_too) {
  const std::string dir = absolute_path(named);
  std::string existing = dir;
  while (!existing.empty() && !isdir(existing.c_str())) existing = existing == "/" ? "" : holder_of(existing);
  const bool made_here = isdir(dir.c_str()) || (!existing.empty() && names_safe_in(existing));
  if (made_here) make_dirs(dir);
  if (made_here && private_folder(dir, root_too)) return dir;
  const std::string home = home_in_tmp();
  if (home.empty())
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: Another user may change the directory %s, and no private directory can take its place "
                "[FATAL:%s]",
                dir.c_str(), PROGRAM);
  const std::string fallback = collapse_slashes(home + "/.zorvak/" + sub);
  make_dirs(fallback);
  add_warning(stderr,
              "The directory %s is not used: another user owns it or may write in it, or may rename a directory "
              "above it. %s takes its place for this run",
              dir.c_str(), fallback.c_str());
  return fallback;
}

// Run directories ("tmp.<host>.<pid>.XXXXXX") of this host whose process is
// gone (a run killed by a signal it could not handle) are removed.
void remove_dead_run_dirs(const std::string &parent) {
  const std::string prefix = "tmp." + host_name() + ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(parent, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::directory_entry &entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.find_first_not_of("0123456789") != dot) continue;
    const long pid = strtol(rest.substr(0, dot).c_str(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat s;
    if (lstat(entry.path().c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != geteuid()) continue;
    std::error_code gone;
    std::filesystem::remove_all(entry.path(), gone);
  }
}

// Every environment write of this module (none while worker threads run:
// checked in debug builds).
void setenv_checked(const char *name, const char *value) {
  if (!name || !*name) return;
  check_settings_write(name);
  setenv(name, value ? value : "", 1);
}

bool is_secret_name(const std::string &name) {
  std::string up;
  for (char c : name) up += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  for (const char *w : {"PASS", "SECRET", "TOKEN", "KEY", "CREDENTIAL", "AUTH"})
    if (up.find(w) != std::string::npos) return true;
  return false;
}

// The value as it may be shown: no password, no proxy user information.
std::string shown_value(const std::string &name, const std::string &value) {
  if (is_secret_name(name)) return "********";
  size_t start = value.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t at = value.find('@', start);
  size_t slash = value.find('/', start);
  if (at != std::string::npos && (slash == std::string::npos || at < slash))
    return value.substr(0, start) + "****" + value.substr(at);
  return value;
}

bool path_is_absolute_list(const std::string &value) {
  if (value.empty()) return false;
  size_t i = 0;
  while (i <= value.size()) {
    size_t j = value.find(':', i);
    if (j == std::string::npos) j = value.size();
    if (j == i || value[i] != '/') return false;
    i = j + 1;
  }
  return true;
}

void put_in_front_of_path(const std::string &dirs) {
  const char *old = getenv("PATH");
  std::string p = old ? dirs + ":" + old : dirs;
  setenv_checked("PATH", p.c_str());
}

bool word_is_number(const char *v) { return v[strspn(v, "0123456789.-+E")] == '\0'; }

}  // namespace

int atoigetenv(const char *name) {
  check_settings_read(name);
  if (!name) return 0;
  const char *v = getenv(name);
  if (!v || !word_is_number(v)) return 0;
  return atoi(v);
}

int cputenv(const char *fmt, ...) {
  if (!fmt) return 0;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::string s(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  vsnprintf(&s[0], s.size(), fmt, ap);
  va_end(ap);
  s.resize(static_cast<size_t>(n));
  size_t eq = s.find('=');
  if (eq == std::string::npos || eq == 0) return 0;
  setenv_checked(s.substr(0, eq).c_str(), s.c_str() + eq + 1);
  return 1;
}

int check_dir_getenv(const char *name) {
  check_settings_read(name);
  const char *v = name ? getenv(name) : nullptr;
  return v && isdir4path(v);
}

// Only absolute folders go on the search path: a relative one would let the
// working directory choose which programs run; nor a folder of another user,
// one that others may write in or one that others may replace (a folder
// above it that they may change), which would let them choose. The folder
// goes on only when its name keeps leading there: a program is looked up
// there again at every start.
int cputenv4path(const char *dir) {
  if (!dir || dir[0] != '/' || !isdir4path(dir)) return 0;
  if (!private_folder(dir, true)) {
    add_warning(stderr,
                "The directory %s is not put on PATH: another user owns it or may write in it, or may rename a "
                "directory above it",
                dir);
    return 0;
  }
  put_in_front_of_path(dir);
  return 1;
}

char *get_env_variable(const char *name, int mode) {
  check_settings_read(name);
  char *v = name ? getenv(name) : nullptr;
  if (!v && mode != 2) {
    fprintf(stderr, "\nYou must set the variable %s [FATAL]\n", name ? name : "");
    myexit(EXIT_FAILURE);
  }
  return v;
}

int check_environement_variable_is_set(const char *name, const char *message, int) {
  check_settings_read(name);
  if (name && getenv(name)) return 1;
  fprintf_error(stderr, "\nERROR: You must set %s\n%s %s", name ? name : "", message ? message : "",
                message ? message : "");
  myexit(EXIT_FAILURE);
  return 0;
}

char *get_home_4_zorvak() {
  if (home_set) return answer(home_dir);
  for (const char *name : {"HOME_4_ZORVAK", "HOME", "TMP", "TEMP"}) {
    const char *v = getenv(name);
    if (v && isdir4path(v)) {
      home_dir = absolute_path(v) + "/";
      home_set = true;
      return answer(home_dir);
    }
  }
  printf_exit(EXIT_FAILURE, stderr,
              "ERROR: Could not set a HOME directory.\nSet any of the following environement "
              "variables to some suitable location: HOME, HOME_4_ZORVAK, TMP or TEMP [FATAL:%s]\n",
              PROGRAM);
  home_dir = "./";
  return answer(home_dir);
}

char *get_dir_4_zorvak() {
  if (dir_set) return answer(dir_dir);
  const char *u = unique_dir();
  const char *d = getenv("DIR_4_ZORVAK");
  if (u)
    dir_dir = std::string(u) + "/";
  else if (d)
    dir_dir = std::string(d) + "/";
  else
    dir_dir = std::string(get_home_4_zorvak()) + "/.zorvak/";
  dir_dir = private_or_fallback(collapse_slashes(dir_dir), "", false);
  dir_set = true;
  return answer(dir_dir);
}

namespace {
char *user_subdir(std::string &store, bool &set, const char *variable, const char *sub) {
  if (set) return answer(store);
  const char *u = unique_dir();
  const char *v = getenv(variable);
  if (u)
    store = std::string(u) + "/";
  else if (v)
    store = std::string(v) + "/";
  else
    store = std::string(get_dir_4_zorvak()) + sub;
  store = private_or_fallback(collapse_slashes(store), sub, false);
  set = true;
  return answer(store);
}
}  // namespace

char *get_methods_4_zorvak() {
  return user_subdir(methods_dir, methods_set, "METHODS_4_ZORVAK", "/methods/");
}
char *get_mzorvak_4_zorvak() {
  return user_subdir(mzorvak_dir, mzorvak_set, "MZORVAK_4_ZORVAK", "/mzorvak/");
}
char *get_cache_4_zorvak() {
  return user_subdir(cache_dir, cache_set, "CACHE_4_ZORVAK", "/cache/");
}

char *get_plugins_4_zorvak() {
  if (plugins_set) return answer(plugins_dir);
  const char *u = unique_dir();
  if (u)
    plugins_dir = std::string(u) + "/";
  else if (check_dir_getenv("PLUGINS_4_ZORVAK"))
    plugins_dir = std::string(getenv("PLUGINS_4_ZORVAK")) + "/";
  else
    plugins_dir = std::string(get_dir_4_zorvak()) + "/plugins/" + get_os() + "/";
  // its programs run first (it goes in front of PATH): a system folder of
  // root may serve
  plugins_dir = private_or_fallback(collapse_slashes(plugins_dir), std::string("plugins/") + get_os() + "/", true);
  plugins_set = true;
  return answer(plugins_dir);
}

char *get_plugins_4_zorvak_old(const char *path) {
  if (path) {
    plugins_old = path;
  } else if (!plugins_old_set) {
    if (check_dir_getenv("PLUGINS_4_ZORVAK"))
      plugins_old = getenv("PLUGINS_4_ZORVAK");
    else
      plugins_old = std::string(get_dir_4_zorvak()) + "/plugins/" + get_os() + "/";
  }
  plugins_old_set = true;
  return answer(plugins_old);
}

int set_unique_dir_4_zorvak(const char *path) {
  if (!path || strcmp(path, "no") == 0 || !isdir(path)) return 0;
  for (const char *name : {"DIR_4_ZORVAK", "CACHE_4_ZORVAK", "TMP_4_ZORVAK", "PLUGINS_4_ZORVAK",
                           "MZORVAK_4_ZORVAK", "METHODS_4_ZORVAK"})
    setenv_checked(name, path);
  return 1;
}

char *get_os() {
  if (!os_word.empty()) return answer(os_word);
  struct utsname u;
  std::string s = uname(&u) == 0 ? u.sysname : "";
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (s.find("cygwin") != std::string::npos)
    os_word = "windows";
  else if (s.find("linux") != std::string::npos)
    os_word = "linux";
  else if (s.find("osx") != std::string::npos || s.find("darwin") != std::string::npos)
    os_word = "macosx";
  else
    os_word = "linux";
  return answer(os_word);
}

char *get_tmp_4_zorvak() {
  if (tmp_set) return answer(tmp_dir);
  std::string base;
  const char *u = unique_dir();
  const char *t = getenv("TMP_4_ZORVAK");
  if (u) {
    base = u;
  } else if (t) {
    if (strcmp(t, "TMP") == 0)
      base = std::string(getenv("TMP") ? getenv("TMP") : "") + "/";
    else if (strcmp(t, "LOCAL") == 0 || strcmp(t, ".") == 0)
      base = cwd_string() + "/";
    else
      base = t;
  } else if (isdir("/var/tmp")) {
    base = "/var/tmp/";
  } else if (!isdir(get_dir_4_zorvak())) {
    base = cwd_string() + "/";
  } else {
    base = get_dir_4_zorvak();
  }
  base = absolute_path(base);

  if (!is_rootpid()) {
    tmp_dir = collapse_slashes(base);
    tmp_set = true;
    return answer(tmp_dir);
  }

  if (!isdir(base.c_str())) {
    // a base the user names must be there: a mistyped one is not created
    if (!u && t)
      printf_exit(EXIT_FAILURE, stderr, "\nERROR: TMP_4_ZORVAK names the directory %s, which does not exist [FATAL:%s]",
                  base.c_str(), PROGRAM);
    make_dirs(base);
  }
  if (!names_safe_in(base)) {
    // another user could rename or replace the run directory there, or a
    // folder above it
    const std::string own = get_dir_4_zorvak();
    add_warning(stderr,
                "The directory %s is not used for temporary files: another user owns it or may write in it, or may "
                "rename a directory above it. %s takes its place for this run",
                base.c_str(), own.c_str());
    base = own;
  }
  setenv_checked("ROOT_TMP_4_ZORVAK", base.c_str());
  // the run directory lies in a folder of this user, under a name that no
  // other process can guess or pre-create; when another user took both
  // names of that folder, the run directory itself gets a fresh name in base
  const std::string run_name = "tmp." + host_name() + "." + std::to_string(getpid()) + ".XXXXXX";
  std::string parent = collapse_slashes(base + "/zorvak.tmp/");
  if (!own_directory(parent)) parent = collapse_slashes(base + "/zorvak.tmp." + std::to_string(geteuid()) + "/");
  std::string pattern;
  if (own_directory(parent)) {
    remove_dead_run_dirs(parent);
    pattern = parent + run_name;
  } else {
    pattern = collapse_slashes(base + "/zorvak.tmp." + std::to_string(geteuid()) + "." + run_name);
  }
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) mkdir_failed(pattern);
  tmp_dir = collapse_slashes(std::string(buf.data()) + "/");
  run_dir_made = tmp_dir;
  run_dir_owner = getpid();
  tmp_set = true;
  return answer(tmp_dir);
}

int remove_run_tmp_dir() {
  if (run_dir_made.empty() || run_dir_owner != getpid()) return 0;
  if (atoigetenv("NO_RMDIR_4_ZORVAK") == 1) return 0;
  std::string path = run_dir_made;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat s;
  if (lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return 0;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // links inside are removed, not followed
  return ec ? 0 : 1;
}

char *get_lockdir_4_zorvak() {
  if (lock_set) return answer(lock_dir);
  const char *u = unique_dir();
  const char *l = getenv("LOCKDIR_4_ZORVAK");
  std::string base = (u || !l) ? std::string(get_tmp_4_zorvak()) : std::string(l);
  lock_dir = collapse_slashes(base + "/");
  lock_set = true;
  if (is_rootpid() && !isdir(lock_dir.c_str())) {
    // like the temporary base, a lock directory that the user names must be there
    if (!u && l)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: LOCKDIR_4_ZORVAK names the directory %s, which does not exist [FATAL:%s]", l, PROGRAM);
    make_dirs(lock_dir);
  }
  return answer(lock_dir);
}

char *home_substitute(const char *path) {
  std::string p = path;
  // only "~" alone or "~/" at the start means the home folder: a "~" inside
  // a name ("~backup.fa", "dir/~x") is a character of the name
  if (p == "~" || p.compare(0, 2, "~/") == 0) p = get_home_4_zorvak() + p.substr(1);
  return new_string(p);
}

int my_mkdir(const char *path) {
  if (!path || !*path) return 0;
  make_dirs(expand_tilde(path));
  return 1;
}

int my_rmdir(const char *path) {
  if (!path || atoigetenv("NO_RMDIR_4_ZORVAK") == 1) return 1;
  std::string p = expand_tilde(path);
  struct stat s;
  if (lstat(p.c_str(), &s) != 0) return 1;
  if (p.find("zorvak") == std::string::npos) {
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: directory %s does not contain 'zorvak' [FATAL:%s]",
                p.c_str(), PROGRAM);
    return 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  return 1;
}

int file_putenv(const char *file) {
  if (!file || !file_exists(nullptr, file)) return 0;
  // settings that another user could write or replace would choose what
  // runs
  struct stat st;
  if (!safe_way_to(file) || stat(file, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    add_warning(stderr,
                "The settings of %s are not read: another user owns it or may write in it, or may rename a directory "
                "above it",
                file);
    return 0;
  }
  FILE *fp = fopen(file, "r");
  if (!fp) return 0;
  fprintf(stderr, "Import Environement Variables from %s\n", file);
  char *buf = nullptr;
  while (char *line = vfgets(buf, fp)) {
    buf = line;
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    size_t eq = l.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = l.substr(0, eq);
    std::string value = l.substr(eq + 1);
    size_t eq2 = value.find('=');
    if (eq2 != std::string::npos) value.resize(eq2);
    if (name[0] == '#') continue;
    if (name == "PATH") {
      if (!path_is_absolute_list(value)) continue;
      // each folder as cputenv4path takes it, the first one in front
      std::vector<std::string> dirs(1);
      for (char c : value) {
        if (c == ':') dirs.emplace_back();
        else dirs.back() += c;
      }
      for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) cputenv4path(d->c_str());
      fprintf(stderr, "\tPATH=%s:$PATH", value.c_str());
    } else {
      setenv_checked(name.c_str(), value.c_str());
      fprintf(stderr, "\t%s=%s", name.c_str(), shown_value(name, value).c_str());
    }
  }
  fprintf(stderr, "\n");
  vfree(buf);
  fclose(fp);
  return 0;
}

int bachup_env(const char *action, const char *file) {
  static std::string backup;
  if (!file) {
    if (backup.empty()) backup = vtmpnam(nullptr);
    file = backup.c_str();
  }
  if (action && strcmp(action, "DUMP") == 0) {
    FILE *fp = open_output_stream(file, "w");
    if (!fp) return 0;
    for (char **e = environ; e && *e; e++) fprintf(fp, "%s\n", *e);
    fclose(fp);
  } else if (action && strcmp(action, "RESTAURE") == 0) {
    file_putenv(file);
  }
  return 0;
}

int string_putenv(const char *command_line) {
  if (!command_line) return 0;
  std::vector<std::string> w;
  {
    std::string cur;
    for (const char *c = command_line;; c++) {
      if (*c == '\0' || isspace(static_cast<unsigned char>(*c))) {
        if (!cur.empty()) w.push_back(cur);
        cur.clear();
        if (*c == '\0') break;
      } else {
        cur += *c;
      }
    }
  }
  int n = 0;
  bool plugins = false, email = false, proxy = false;
  for (size_t i = 0; i < w.size(); i++) {
    if (w[i] == "-setenv" && i + 2 < w.size()) {
      n++;
      if (w[i + 1] == "PATH")
        cputenv4path(w[i + 2].c_str());
      else
        setenv_checked(w[i + 1].c_str(), w[i + 2].c_str());
    } else if (w[i] == "-plugins" && i + 1 < w.size() && !plugins) {
      plugins = true;
      setenv_checked("PLUGINS_4_ZORVAK", w[i + 1].c_str());
      cputenv4path(w[i + 1].c_str());
    } else if (w[i] == "-email" && i + 1 < w.size() && !email) {
      email = true;
      setenv_checked("EMAIL_4_ZORVAK", w[i + 1].c_str());
    } else if (w[i] == "-proxy" && i + 1 < w.size() && !proxy) {
      proxy = true;
      setenv_checked("PROXY_4_ZORVAK", w[i + 1].c_str());
    }
  }
  return n;
}

char *get_email_from_env() {
  static std::string email;
  const char *v = get_string_variable("cl_email");
  if (!v) v = get_string_variable("email");
  if (!v) v = getenv("EMAIL_4_ZORVAK");
  if (!v) v = getenv("EMAIL");
  email = v ? v : "";
  return answer(email);
}

int set_proxy(const char *proxy) {
  if (!proxy) return 0;
  std::string p(proxy);  // the argument may live in the environment itself
  for (const char *name : {"HTTP_proxy_4_ZORVAK", "HTTP_proxy", "http_proxy", "HTTP_PROXY",
                           "ALL_proxy", "ALL_PROXY", "all_proxy"})
    setenv_checked(name, p.c_str());
  return 1;
}

int set_email(const char *email) {
  if (!email) return 0;
  std::string e(email);
  setenv_checked("EMAIL_4_ZORVAK", e.c_str());
  setenv_checked("EMAIL", e.c_str());
  return 1;
}

char *get_proxy_from_env() {
  static std::string proxy;
  const char *v = get_string_variable("cl_proxy");
  if (!v) v = getenv("http_proxy_4_ZORVAK");
  if (!v) v = get_string_variable("proxy");
  if (!v && getenv("HTTP_proxy") && getenv("http_proxy")) {
    proxy = getenv("HTTP_proxy");
    return answer(proxy);
  }
  for (const char *name : {"HTTP_proxy", "http_proxy", "HTTP_PROXY", "ALL_proxy", "all_proxy",
                           "ALL_PROXY"}) {
    if (v) break;
    v = getenv(name);
  }
  if (!v) {
    proxy.clear();
    return answer(proxy);
  }
  proxy = v;
  set_proxy(proxy.c_str());
  return answer(proxy);
}

char *get_proxy() { return get_proxy_from_env(); }

int getNumCores() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return getNumCores();
}

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? (double)pages * (double)size : 0;
}

namespace {

// The first number after key in a file of "key value" lines (/proc/meminfo,
// /proc/self/status); -1 when absent.
long long status_number(const std::string &file, const char *key) {
  long long value = -1;
  if (FILE *fp = fopen(file.c_str(), "r")) {
    char line[256];
    const size_t k = strlen(key);
    while (value < 0 && fgets(line, sizeof line, fp))
      if (!strncmp(line, key, k) && sscanf(line + k, " %lld", &value) != 1) value = -1;
    fclose(fp);
  }
  return value;
}

// The number a control group file holds; -1 when it cannot be read or says
// "max" (no limit).
double group_number(const std::string &file) {
  double value = -1;
  if (FILE *fp = fopen(file.c_str(), "r")) {
    char word[64] = "";
    if (fscanf(fp, "%63s", word) == 1 && isdigit((unsigned char)word[0])) value = strtod(word, nullptr);
    fclose(fp);
  }
  return value;
}

void take_lower(Memory_bound &bound, double bytes, const std::string &what) {
  if (bytes < 0) return;
  if (bound.bytes < 0 || bytes < bound.bytes) bound = {bytes, what};
}

}  // namespace

Memory_bound control_group_memory(bool whole, const std::string &self_cgroup, const std::string &cgroup_root) {
  Memory_bound bound = {-1, ""};
  FILE *fp = fopen(self_cgroup.c_str(), "r");
  if (!fp) return bound;
  char line[4096];
  while (fgets(line, sizeof line, fp)) {
    // "0::/path" (v2) or "N:controllers:/path" (v1, the one listing memory)
    line[strcspn(line, "\n")] = 0;
    char *first = strchr(line, ':'), *second = first ? strchr(first + 1, ':') : nullptr;
    if (!second || second[1] != '/') continue;
    const std::string controllers(first + 1, second), path = second + 1;
    std::string top, limit_name, usage_name;
    if (controllers.empty()) {
      top = cgroup_root;
      if (access((top + "/cgroup.controllers").c_str(), F_OK) != 0) top = cgroup_root + "/unified";
      limit_name = "memory.max";
      usage_name = "memory.current";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      top = cgroup_root + "/memory";
      limit_name = "memory.limit_in_bytes";
      usage_name = "memory.usage_in_bytes";
    } else {
      continue;
    }
    // the group and each group above it bound the run; a path that this
    // mount does not show (a container's own view) is its root
    std::string group = path == "/" ? "" : path;
    if (!group.empty() && access((top + group).c_str(), F_OK) != 0) group = "";
    for (;;) {
      const std::string dir = top + group;
      const double limit = group_number(dir + "/" + limit_name), usage = group_number(dir + "/" + usage_name);
      if (limit >= 0) {
        const double left = whole ? limit : std::max(0.0, limit - std::max(0.0, usage));
        take_lower(bound, left,
                   std::string(whole ? "that the memory limit of this run's control group allows (" :
                                       "left under the memory limit of this run's control group (") +
                       dir + "/" + limit_name + ")");
      }
      if (group.empty()) break;
      group.erase(group.rfind('/'));
    }
  }
  fclose(fp);
  return bound;
}

Memory_bound memory_bound(bool whole) {
  Memory_bound bound = {-1, ""};
  const long long available_kb = whole ? -1 : status_number("/proc/meminfo", "MemAvailable:");
  if (available_kb >= 0)
    take_lower(bound, (double)available_kb * 1024.0, "available on this machine");
  else
    take_lower(bound, physical_memory_bytes(), "of this machine");
  const Memory_bound group = control_group_memory(whole, "/proc/self/cgroup", "/sys/fs/cgroup");
  take_lower(bound, group.bytes, group.what);
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    double room = (double)limit.rlim_cur;
    const long long mapped_kb = whole ? -1 : status_number("/proc/self/status", "VmSize:");
    if (mapped_kb >= 0) room = std::max(0.0, room - (double)mapped_kb * 1024.0);
    take_lower(bound, room, whole ? "that the address-space limit of this run allows (ulimit -v)"
                                  : "left under the address-space limit of this run (ulimit -v)");
  }
  if (bound.bytes < 0) bound = {0, ""};
  return bound;
}

double available_memory_bytes() { return memory_bound(false).bytes; }

std::string memory_amount(double bytes) {
  char text[40];
  const double MB = 1048576.0;
  if (bytes < 1024 * MB)
    snprintf(text, sizeof text, "%.0f MB", bytes / MB);
  else
    snprintf(text, sizeof text, "%.1f GB", bytes / (1024 * MB));
  return text;
}

int get_nproc() {
  if (n_proc) return n_proc;
  const int cores = usable_cores();
  std::string asked;  // the count as the setting gives it
  const char *setting = nullptr;
  long long count = 0;
  if (get_int_variable("n_core")) {
    count = get_int_variable("n_core");
    asked = std::to_string(count);
    setting = "-n_core";
  } else {
    for (const char *name : {"NUMBER_OF_PROCESSORS_4_ZORVAK", "NUMBER_OF_PROCESSORS"}) {
      const char *v = getenv(name);
      if (!v) continue;
      setting = name;
      asked = v;
      char *end = nullptr;
      errno = 0;
      count = strtoll(v, &end, 10);
      if (errno == ERANGE) count = LLONG_MAX;
      // not a whole number of processors: one is used, as for 0
      if (end == v || *end || count < 1) {
        add_warning(stderr, "%s=%s is not a number of processors: 1 is used", name, v);
        count = 1;
      }
      break;
    }
    if (!setting) count = getNumCores();
  }
  // never more workers than the cores this process may run on
  if (count > cores) {
    if (setting)
      add_warning(stderr, "%s asks for %s processors; this process may use %d: %d are used", setting, asked.c_str(),
                  cores, cores);
    count = cores;
  }
  n_proc = (int)count;
  return n_proc;
}

void set_nproc(int n) {
  check_settings_write("n_core");
  n_proc = n > 0 ? n : 1;
}

namespace {

void too_many_parameters() {
  printf_exit(EXIT_FAILURE, stderr,
              "\nERROR: too many parameters, recompile with MAX_N_PARAM set at a higher velue "
              "[FATAL:%s]\n",
              PROGRAM);
}

// Appends to out the words of arg split at the separators; an argument
// that begins with "[" is one word.
void add_words(const char *arg, const char *separators, char **out, int *n) {
  if (arg[0] == '[') {
    if (*n >= MAX_N_PARAM - 1) too_many_parameters();
    out[(*n)++] = new_string(arg);
    return;
  }
  std::string cur;
  for (const char *c = arg;; c++) {
    if (*c == '\0' || strchr(separators, *c)) {
      if (!cur.empty()) {
        if (*n >= MAX_N_PARAM - 1) too_many_parameters();
        out[(*n)++] = new_string(cur);
      }
      cur.clear();
      if (*c == '\0') break;
    } else {
      cur += *c;
    }
  }
}
}  // namespace

char **break_list(char **argv, int *argc, const char *separators) {
  if (*argc >= MAX_N_PARAM) too_many_parameters();
  char **out = static_cast<char **>(vcalloc(MAX_N_PARAM, sizeof(char *)));
  int n = 0;
  bool whole = false;  // set after the first argument holding "-other_pg"
  for (int a = 0; a < *argc; a++) {
    const char *arg = argv[a] ? argv[a] : "";
    if (whole || a == 0) {  // the program's own name is one name
      if (n >= MAX_N_PARAM - 1) too_many_parameters();
      out[n++] = new_string(arg);
    } else {
      add_words(arg, separators, out, &n);
    }
    if (a > 0 && strstr(arg, "-other_pg")) whole = true;
  }
  *argc = n;
  return out;
}

char **break_list_keeping_values(char **argv, int *argc, const char *separators, const char *const *whole_values) {
  auto keeps_value = [whole_values](const std::string &word) {
    for (const char *const *w = whole_values; w && *w; w++)
      if (word == *w) return true;
    return false;
  };
  // pieces to split (false) or to keep whole (true)
  std::vector<std::pair<std::string, bool>> pieces;
  bool value_next = false, rest_whole = false;  // as break_list: all whole after "-other_pg"
  for (int a = 0; a < *argc; a++) {
    const std::string arg = argv[a] ? argv[a] : "";
    const size_t eq = arg.find('=');
    if (rest_whole || a == 0) {  // the program's own name is one name
      pieces.push_back({arg, true});
    } else if (value_next) {
      pieces.push_back({arg, true});
      value_next = false;
    } else if (arg.size() > 1 && arg[0] == '-' && eq != std::string::npos && keeps_value(arg.substr(0, eq))) {
      pieces.push_back({arg.substr(0, eq), true});
      pieces.push_back({arg.substr(eq + 1), true});
    } else {
      pieces.push_back({arg, false});
      value_next = keeps_value(arg);
    }
    if (a > 0 && arg.find("-other_pg") != std::string::npos) rest_whole = true;
  }
  if ((int)pieces.size() >= MAX_N_PARAM) too_many_parameters();
  char **out = static_cast<char **>(vcalloc(MAX_N_PARAM, sizeof(char *)));
  int n = 0;
  for (const auto &piece : pieces) {
    if (piece.second) {
      if (n >= MAX_N_PARAM - 1) too_many_parameters();
      out[n++] = new_string(piece.first);
      continue;
    }
    add_words(piece.first.c_str(), separators, out, &n);
  }
  *argc = n;
  return out;
}

namespace {
void read_environment_files() {
  if (getenv("UPDATED_ENV_4_ZORVAK")) return;
  file_putenv("/usr/local/zorvak/.zorvak_env");
  if (getenv("HOME")) file_putenv((home_variable() + "/.zorvak/.zorvak_env").c_str());
  // the working folder's file only on request: a data folder must not
  // change the settings of a run by itself
  if (atoigetenv("LOCAL_ENV_4_ZORVAK")) file_putenv("./.zorvak_env");
  if (getenv("ENV_4_ZORVAK")) {
    std::string f = getenv("ENV_4_ZORVAK");
    file_putenv(f.c_str());
  }
}

void export_directories() {
  cputenv("HOME_4_ZORVAK=%s", get_home_4_zorvak());
  cputenv("DIR_4_ZORVAK=%s", get_dir_4_zorvak());
  cputenv("TMP_4_ZORVAK=%s", get_tmp_4_zorvak());
  cputenv("CACHE_4_ZORVAK=%s", get_cache_4_zorvak());
  cputenv("MZORVAK_4_ZORVAK=%s", get_mzorvak_4_zorvak());
  cputenv("METHODS_4_ZORVAK=%s", get_methods_4_zorvak());
  cputenv("PLUGINS_4_ZORVAK=%s", get_plugins_4_zorvak());
  cputenv("LOCKDIR_4_ZORVAK=%s", get_lockdir_4_zorvak());
  cputenv("ERRORFILE_4_ZORVAK=%s", "zorvak.ErrorReport");
  // the scripts run the aligner itself by its own file, not by the search path
  cputenv("ZORVAK_4_ZORVAK=%s", running_executable().c_str());
}

void extend_search_path() {
  if (getenv("UPDATED_ENV_4_ZORVAK")) return;
  cputenv4path("/usr/local/zorvak/plugins");
  if (getenv("HOME")) cputenv4path((home_variable() + "/.zorvak/plugins").c_str());
  // "./.plugins" is relative: never put on the search path
  if (getenv("PLUGINS_4_ZORVAK")) {
    std::string p = getenv("PLUGINS_4_ZORVAK");
    cputenv4path(p.c_str());
  }
}
}  // namespace

void set_whole_value_options(const char *const *names) { whole_value_names = names; }

void make_standard_descriptors_safe() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // /dev/null opened the other way: reads or writes there still fail as
    // on a closed descriptor
    const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held < 0) continue;
    if (held != fd) {
      dup2(held, fd);
      close(held);
    } else {
      fcntl(fd, F_SETFD, 0);
    }
  }
}

char **standard_initialisation(char **argv, int *argc) {
  debug_lock = atoigetenv("DEBUG_LOCK");
  if (!argv) {
    done = 0;
    return nullptr;
  }
  if (done) return argv;
  done = 1;

  get_time();  // starts the process clock
  set_exit_and_signal_handlers();
  static const Exit_steps steps = {is_rootpid, nullptr, nullptr, nullptr, clean_exit_tmp_files, nullptr};
  connect_exit_steps(&steps);
  connect_package_finder(program2debian_package);

  char **words = break_list_keeping_values(argv, argc, "=;, \n", whole_value_names);
  std::string cl;
  for (int i = 0; i < *argc; i++) {
    cl += words[i];
    cl += ' ';
    if (strncmp(words[i], "-no_error_report", 100) == 0) no_error_report = 1;
  }
  set_command_line(cl.c_str());
  get_os();

  read_environment_files();
  string_putenv(cl.c_str());
  export_directories();
  string_putenv(cl.c_str());
  if (!getenv("ENV_4_ZORVAK")) cputenv("ENV_4_ZORVAK=%s/.zorvak_env", get_dir_4_zorvak());
  extend_search_path();
  setenv_checked("UPDATED_ENV_4_ZORVAK", "1");

  if (debug_lock)
    fprintf(stderr, "\n*************** LOCKDIR: %s *************\n", get_lockdir_4_zorvak());

  register_in_lock_tree();

  // A mafft installed by the system (Debian keeps its binaries in
  // /usr/lib/mafft/lib/mafft, owned by root) finds them itself; mafft is
  // pointed at the plugins folder only when its binaries are there.
  if (!getenv("MAFFT_BINARIES") && !isdir("/usr/local/lib/mafft") && !isdir("/usr/lib/mafft/lib/mafft") &&
      access((std::string(get_plugins_4_zorvak()) + "version").c_str(), X_OK) == 0)
    cputenv("MAFFT_BINARIES=%s", get_plugins_4_zorvak());

  set_proxy(get_proxy_from_env());
  std::string email = get_email_from_env();
  cputenv("EMAIL_4_ZORVAK=%s", email.c_str());
  cputenv("EMAIL=%s", email.c_str());

  for (int i = 1; i < *argc; i++) {
    if (strcmp(words[i], "stdin") == 0 || strcmp(words[i], "STDIN") == 0) {
      const char *copy = get_stdin_copy();
      vfree(words[i]);
      words[i] = new_string(copy);
      break;
    }
  }
  return words;
}
