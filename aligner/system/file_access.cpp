#include "system/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "base/debug_env.h"
#include "system/environment.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "system/output_open.h"
#include "system/processes.h"
#include "system/tmp_files.h"

extern char **environ;

namespace {

const char *const VERSION_TEXT = "Version_7.31.a2f40d9";
// Addresses used by the connection and update checks.
const char *const CONNECTION_PAGE = "https://www.debian.org/";
const char *const PACKAGES_ADDRESS = "https://zorvak.example.org/packages";

FILE *null_stream = nullptr;
std::string cache_prefix;
std::string stdin_copy;
std::map<std::string, std::string> downloads;  // address -> file ("" when nothing came)

bool one_of(const char *name, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (strcmp(name, w) == 0) return true;
  return false;
}

bool is_null_name(const char *n) {
  return one_of(n, {"no", "NO", "No", "NULL", "/dev/null", "no_file", "NO_FILE"});
}

bool is_regular_file(const std::string &name) {
  struct stat s;
  return stat(name.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// A file whose text can be read as an input: a regular file or a pipe (read
// once, file_text.h).
bool is_input_file(const std::string &name) { return is_regular_file(name) || is_pipe(name.c_str()); }

std::string expand_home(const char *name) {
  char *p = home_substitute(name);
  std::string expanded(p);
  vfree(p);
  return expanded;
}

std::string vformat(const char *fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string s(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&s[0], s.size(), fmt, ap);
  s.resize(static_cast<size_t>(n));
  return s;
}

bool read_whole(const std::string &name, std::string &out) {
  FILE *fp = fopen(name.c_str(), "rb");
  if (!fp) return false;
  char buf[65536];
  size_t n;
  out.clear();
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
  fclose(fp);
  return true;
}

bool copy_stream(FILE *in, FILE *out) {
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0)
    if (fwrite(buf, 1, n, out) != n) return false;
  return true;
}

// ---- Output streams of vfopen ----

// A stream opened for writing: its name, the temporary name that it is
// written under (empty: written in place) and the file that the temporary
// file replaces: the name, or where the user's own links from it lead.
struct Output_stream {
  FILE *fp;
  std::string name, partial, dest;
  pid_t owner;
};
std::vector<Output_stream> output_streams;

// The system's reason (strerror), when one is known, follows the name.
void output_failed(const std::string &name, int error = 0) {
  fprintf(stderr, "\nCANNOT WRITE %s\n", name.c_str());
  if (error) fprintf(stderr, "%s: %s\n", name.c_str(), strerror(error));
  fprintf_error(stderr, "\nFORCED EXIT (NON INTERACTIVE MODE pid %d): %s %s\n", static_cast<int>(getpid()), "WRITE",
                name.c_str());
  myexit(EXIT_FAILURE);
}

// The name from the root folder, so that it still names the file after a
// change of the working folder.
std::string absolute_name(const std::string &name) {
  if (name.empty() || name[0] == '/') return name;
  char here[4096];
  if (!getcwd(here, sizeof here)) return name;
  return std::string(here) + "/" + name;
}

// The absolute name without "." and ".." steps: one output, one name.
std::string normal_name(const std::string &name) {
  return std::filesystem::path(absolute_name(name)).lexically_normal().string();
}

// Outputs of a run that are complete and wait for its end under their
// temporary names, by name from the root folder: the name as opened (for
// messages), the temporary file and the file it replaces from the root
// folder, and the process that wrote them.
struct Finished_output {
  std::string given, partial, dest;
  pid_t owner;
};
std::unordered_map<std::string, Finished_output> finished_outputs;
pid_t run_process = 0;  // the process whose run keeps its outputs back (0: none)

bool keeps_outputs_back() { return run_process == getpid() && !clean_exit_started; }

// Keeps a complete stream's file back until the run ends; an output written
// again replaces the earlier file. Ending signals are held by the caller.
void keep_back(const Output_stream &o) {
  Finished_output &f = finished_outputs[normal_name(o.name)];
  if (f.owner == getpid()) remove(f.partial.c_str());
  f = {o.name, o.partial, o.dest, getpid()};
  watch_finished_file(f.partial.c_str());
}

// A complete stream's file: kept back within a run, else given its name at
// once. The reason when the rename failed (the file is then removed), else 0.
int put_in_place(const Output_stream &o) {
  sigset_t before;
  hold_ending_signals(&before);
  int error = 0;
  if (keeps_outputs_back()) {
    keep_back(o);
  } else if (!replaceable_by_user(o.dest.c_str())) {
    error = EEXIST;
    remove(o.partial.c_str());
  } else if (rename(o.partial.c_str(), o.dest.c_str()) != 0) {
    error = errno;
    remove(o.partial.c_str());
  }
  forget_partial_file(o.partial.c_str());
  release_ending_signals(&before);
  return error;
}

// The outputs this process kept back take their names (keep) or are removed,
// all in one step that no stop interrupts. A file that another user put at
// one of the names meanwhile keeps every earlier file: nothing is renamed
// and the run ends naming it. A rename that fails ends the run naming the
// first such file (the others are in place).
void place_finished_outputs(bool keep) {
  const pid_t self = getpid();
  sigset_t before;
  hold_ending_signals(&before);
  std::string failed, taken;
  int error = 0;
  for (const auto &entry : finished_outputs)
    if (keep && taken.empty() && entry.second.owner == self && !replaceable_by_user(entry.second.dest.c_str()))
      taken = entry.second.dest;
  if (!taken.empty()) keep = false;
  for (auto it = finished_outputs.begin(); it != finished_outputs.end();) {
    const Finished_output &f = it->second;
    if (f.owner != self) {
      ++it;
      continue;
    }
    if (!keep || rename(f.partial.c_str(), f.dest.c_str()) != 0) {
      if (keep && failed.empty()) {
        failed = f.given;
        error = errno;
      }
      remove(f.partial.c_str());
    }
    it = finished_outputs.erase(it);
  }
  forget_finished_files();
  release_ending_signals(&before);
  if (!taken.empty())
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s was taken by another file during the run: no output of the run replaced an earlier "
                "file [FATAL:%s]\n",
                taken.c_str(), PROGRAM);
  if (!failed.empty()) output_failed(failed, error);
}

// The file that holds what the run wrote under the name (expanded).
std::string in_progress(const std::string &name) {
  if (finished_outputs.empty() || name.empty()) return name;
  auto it = finished_outputs.find(normal_name(name));
  return it == finished_outputs.end() ? name : it->second.partial;
}

// Forgets a kept-back output of the name, removing its file; 1 when there
// was one.
int drop_finished_output(const std::string &name) {
  if (finished_outputs.empty()) return 0;
  auto it = finished_outputs.find(normal_name(name));
  if (it == finished_outputs.end() || it->second.owner != getpid()) return 0;
  remove(it->second.partial.c_str());
  finished_outputs.erase(it);
  return 1;
}

// At the end of the process: streams closed without vfclose are complete
// when the process ends well, and with the outputs kept back take their
// names; after a failed or stopped process their files go.
void settle_output_streams(int) {
  const pid_t self = getpid();
  const bool ended_well = global_exit_signal == 0;
  sigset_t before;
  hold_ending_signals(&before);
  bool flushed = false;
  for (const Output_stream &o : output_streams) {
    if (o.owner != self || o.partial.empty()) continue;
    if (ended_well) {
      // the stream may have been closed with fclose: every open one is flushed
      if (!flushed) fflush(nullptr);
      flushed = true;
      keep_back(o);
    } else {
      remove(o.partial.c_str());
    }
    forget_partial_file(o.partial.c_str());
  }
  output_streams.clear();
  release_ending_signals(&before);
  run_process = 0;
  place_finished_outputs(ended_well);
}

// The name of this machine, for the temporary names of the outputs (kept
// without a destructor: the exit steps still write files).
const char *host_word() {
  static char host[65];
  if (!host[0]) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) strcpy(name, "localhost");
    name[sizeof host - 1] = '\0';
    memcpy(host, name, sizeof host);
    for (char *c = host; *c; c++)
      if (*c == '/') *c = '_';
  }
  return host;
}

// Temporary names of outputs: "." name ".zvpart." host "." pid "." and six
// random characters, beside the file they replace. The process is named so
// that the next run in the folder can remove those of a killed one.
std::string partial_marker() { return std::string(".zvpart.") + host_word() + "."; }

// Removes, once per folder and process, the temporary outputs that runs of
// this user on this machine left there when they were killed (their
// process no longer lives).
void remove_dead_partials(const std::string &folder) {
  static std::set<std::string> *swept = new std::set<std::string>;  // no destructor, as above
  const std::string dir = absolute_name(folder.empty() ? "." : folder);
  if (!swept->insert(dir).second) return;
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  const std::string marker = partial_marker();
  const uid_t self = geteuid();
  while (const struct dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    const size_t at = name.rfind(marker);
    if (name[0] != '.' || at == std::string::npos) continue;
    const std::string rest = name.substr(at + marker.size());  // "<pid>.<six characters>"
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 10 || rest.size() != dot + 7 ||
        rest.find_first_not_of("0123456789") != dot)
      continue;
    const pid_t pid = (pid_t)atol(rest.substr(0, dot).c_str());
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat s;
    if (fstatat(dirfd(d), e->d_name, &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(s.st_mode) && s.st_uid == self)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// The folder of a file name, with its slash ("" for the working folder).
std::string folder_of(const std::string &file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

// Opens a new temporary file beside the place's file for writing (mode "w")
// or appending ("a": it starts as a copy of the earlier file). It takes the
// earlier file's permissions, else those of a new file under the umask.
// Null with errno set when it cannot be made.
FILE *open_partial(const Output_place &place, const char *mode, std::string *partial) {
  const std::string folder = folder_of(place.file);
  const std::string base = place.file.substr(folder.size());
  remove_dead_partials(folder);
  const std::string tail = partial_marker() + std::to_string(getpid()) + ".XXXXXX";
  const size_t room = NAME_MAX > tail.size() + 1 ? NAME_MAX - tail.size() - 1 : 0;
  std::string pattern = folder + "." + base.substr(0, room) + tail;
  const int fd = mkstemp(&pattern[0]);
  if (fd < 0) return nullptr;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, place.exists ? place.mode : (0666 & ~mask));
  bool made = true;
  if (mode[0] == 'a' && place.exists) {
    FILE *in = fopen(place.file.c_str(), "rb");
    char buf[65536];
    size_t n = 0;
    made = in != nullptr;
    while (made && (n = fread(buf, 1, sizeof buf, in)) > 0)
      for (size_t done = 0; made && done < n;) {
        const ssize_t w = write(fd, buf + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        made = w > 0;
        if (made) done += (size_t)w;
      }
    if (in && ferror(in)) made = false;
    if (in) fclose(in);
  }
  FILE *fp = made ? fdopen(fd, mode) : nullptr;
  if (!fp) {
    const int error = errno;
    close(fd);
    unlink(pattern.c_str());
    errno = error;
    return nullptr;
  }
  *partial = pattern;
  return fp;
}

// Opens a name for writing or appending and keeps the stream's record;
// a file of the run's inputs is never opened so. A plain file (or a
// missing one) is written under a temporary name and replaced when
// complete; a file that the run keeps back (kept), a file of the run's
// private folder, a FIFO or a device is written in place.
FILE *open_output(const std::string &name, const char *mode, bool kept) {
  refuse_output_over_run_input(nullptr, name.c_str());
  std::string partial, dest = name;
  FILE *fp = nullptr;
  if (!kept && !in_private_run_folder(name.c_str())) {
    const Output_place place = check_output_place(name.c_str());
    if (place.error) {
      errno = place.error;
      return nullptr;
    }
    if (!place.in_place) {
      // from the root folder: the names hold after a change of the working folder
      dest = absolute_name(place.file);
      // a stop between making the partial file and watching it would leave it
      sigset_t before;
      hold_ending_signals(&before);
      fp = open_partial(place, mode, &partial);
      const int error = errno;
      partial = absolute_name(partial);
      if (fp) watch_partial_file(partial.c_str());
      release_ending_signals(&before);
      if (!fp) {
        errno = error;
        return nullptr;
      }
    }
  }
  if (!fp) fp = open_output_stream(name.c_str(), mode);
  if (!fp) return nullptr;
  static bool step_added = false;
  if (!step_added) add_exit_step(settle_output_streams);
  step_added = true;
  for (auto it = output_streams.begin(); it != output_streams.end(); ++it)
    if (it->fp == fp) {  // a stream closed with fclose: its file is complete
      if (!it->partial.empty()) put_in_place(*it);
      output_streams.erase(it);
      break;
    }
  output_streams.push_back({fp, name, partial, dest, getpid()});
  return fp;
}

// Opens a name with its special meanings; fatal only when asked.
FILE *open_name(const char *name, const char *mode, bool fatal) {
  if (!name || !mode) return nullptr;
  std::string n;
  bool kept = false;  // n is the file of an output that the run keeps back
  if (strstr(name, "tp:/") && (mode[0] == 'r' || mode[0] == 'R')) {
    const char *local = check_url_exists(name);
    if (!local) {
      if (!fatal) return nullptr;
      fprintf_error(stderr, "\nCould not fetch nefile %s -FORCED EXIT (NON INTERACTIVE MODE pid %d)\n",
                    name, static_cast<int>(getpid()));
      myexit(EXIT_FAILURE);
      return nullptr;
    }
    n = local;
  } else {
    n = expand_home(name);
    if (mode[0] != 'w') {
      const std::string kept_file = in_progress(n);
      kept = kept_file != n;
      n = kept_file;
    }
  }

  const char *c = n.c_str();
  if (is_null_name(c)) return get_null_stream();
  if (one_of(c, {"stderr", "STDERR", "Stderr"})) return stderr;
  if (one_of(c, {"stdout", "STDOUT", "Stdout"})) return stdout;
  if (one_of(c, {"stdin", "STDIN", "Stdin"})) return fopen(get_stdin_copy(), "r");
  if (n.empty()) {
    if (mode[0] == 'w' || mode[0] == 'a') return stdout;
    if (mode[0] == 'r') return stdin;
  }

  // A folder opens for reading but holds no text: it is not read. A kept
  // input is read from its kept text.
  FILE *fp = nullptr;
  if (mode[0] == 'w' || mode[0] == 'a') fp = open_output(n, mode, kept);
  else if (mode[0] == 'r' && !strchr(mode, '+') && (fp = open_kept_text(c))) return fp;
  else if (!(mode[0] == 'r' && isdir(c))) fp = fopen(c, mode);
  if (fp && mode[0] == 'r' && !strchr(mode, '+')) note_read_stream(fp, c);
  if (fp) return fp;
  const int open_error = errno;
  if (mode[0] == 'r') {
    std::string cached = cache_prefix + n;
    if (!isdir(cached.c_str())) fp = fopen(cached.c_str(), mode);
  }
  if (fp || !fatal) return fp;

  const int pid = static_cast<int>(getpid());
  if (mode[0] == 'r') {
    fprintf(stderr, "\n--COULD NOT READ %s\n", c);
    fprintf_error(stderr, "\nFORCED EXIT (NON INTERACTIVE MODE pid %d)\n", pid);
    myexit(EXIT_FAILURE);
  } else if (mode[0] == 'a') {
    fprintf(stderr, "\nCOULD NOT Append anything to %s\n", c);
    if (open_error) fprintf(stderr, "%s: %s\n", c, strerror(open_error));
    fprintf_error(stderr, "\nFORCED EXIT (NON INTERACTIVE MODE pid %d): %s %s\n", pid, "WRITE", c);
    myexit(EXIT_FAILURE);
  } else if (mode[0] == 'w') {
    output_failed(c, open_error);
  }
  return nullptr;
}

// Runs a program found on the search path with an argument vector; its
// standard output and error are discarded. Returns -1 when it could not run.
int run_quiet(const std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

bool file_has_bytes(const char *file, long min) {
  struct stat s;
  return stat(file, &s) == 0 && s.st_size >= min;
}

}  // namespace

FILE *get_null_stream() {
  if (!null_stream) null_stream = fopen("/dev/null", "w+");
  return null_stream;
}

const char *get_stdin_copy() {
  if (stdin_copy.empty()) {
    stdin_copy = vtmpnam(nullptr);
    FILE *out = open_output_stream(stdin_copy.c_str(), "wb");
    if (out) {
      copy_stream(stdin, out);
      fclose(out);
    }
  }
  return stdin_copy.c_str();
}

int is_stdin_copy(const char *name) { return name && !stdin_copy.empty() && stdin_copy == name; }

void write_failure_exit(const char *name) { output_failed(name ? name : ""); }

FILE *vfopen(const char *name, const char *mode) { return open_name(name, mode, true); }
FILE *vfopen_or_null(const char *name, const char *mode) { return open_name(name, mode, false); }

FILE *close_output_stream(FILE *fp) {
  if (!fp) return nullptr;
  if (fp == stdout) {
    if (fflush(stdout) != 0) output_failed("stdout", errno);
    if (ferror(stdout)) output_failed("stdout");
    return fp;
  }
  const pid_t self = getpid();
  // the record leaves the list first: closing a stream may close others
  // (the full log's closes the log it stands for)
  auto it = output_streams.begin();
  while (it != output_streams.end() && !(it->fp == fp && it->owner == self)) ++it;
  const bool known = it != output_streams.end();
  const Output_stream o = known ? *it : Output_stream{};
  if (known) output_streams.erase(it);
  if (!known) check_read_stream(fp);
  // the reason is known when the last writes or the close fail
  int error = fflush(fp) != 0 ? errno : 0;
  bool failed = error || ferror(fp);
  if (fclose(fp) != 0) {
    failed = true;
    if (!error) error = errno;
  }
  if (!known) {
    if (failed) printf_exit(EXIT_FAILURE, stderr, "\nERROR: a file could not be closed: %s [FATAL:%s]\n", strerror(errno), PROGRAM);
    return nullptr;
  }
  if (!o.partial.empty() && failed) {
    remove(o.partial.c_str());
    forget_partial_file(o.partial.c_str());
  } else if (!o.partial.empty() && (error = put_in_place(o)) != 0) {
    failed = true;
  }
  if (failed) output_failed(o.name, error);
  return nullptr;
}

void begin_run_outputs() { run_process = getpid(); }

void end_run_outputs(int ended_well) {
  if (run_process != getpid()) return;
  // a stream the run keeps open to its end (the method log) is one of its
  // outputs: complete now, it takes its name with the others, and what is
  // written later goes on into that file
  const pid_t self = getpid();
  for (auto it = output_streams.begin(); ended_well && it != output_streams.end();) {
    if (it->owner != self || it->partial.empty()) {
      ++it;
      continue;
    }
    const Output_stream o = *it;
    if (fflush(o.fp) != 0 || ferror(o.fp)) output_failed(o.name, errno);
    it = output_streams.erase(it);
    put_in_place(o);
  }
  run_process = 0;
  place_finished_outputs(ended_well != 0);
}

std::string written_file_name(const char *name) { return name ? in_progress(expand_home(name)) : std::string(); }

int is_no_file_name(const char *name) { return name && is_null_name(name); }

namespace {

// Names of streams or of the null stream, not of files.
bool names_no_file(const char *name) {
  return !name || !name[0] || is_null_name(name) || filename_is_special(name) ||
         one_of(name, {"Stdin", "Stdout", "Stderr"});
}

// The regular file that a name opens, as its device and inode.
bool regular_file_identity(const char *name, struct stat &s) {
  if (names_no_file(name)) return false;
  return stat(expand_home(name).c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

void refuse_over(const char *option, const char *output, const char *input) {
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s would write %s over the input file %s [FATAL:%s]\n",
              option ? option : "the output", output, input, PROGRAM);
}

// The run's input files as named and as device and inode.
struct Run_input {
  std::string name;
  dev_t dev;
  ino_t ino;
};
std::vector<Run_input> run_inputs;

}  // namespace

const char *input_named_by(const char *output, const char *const *inputs, int n) {
  struct stat out;
  if (!inputs || !regular_file_identity(output, out)) return nullptr;
  for (int i = 0; i < n; i++) {
    struct stat in;
    if (regular_file_identity(inputs[i], in) && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return inputs[i];
  }
  return nullptr;
}

void refuse_output_over_input(const char *option, const char *output, const char *const *inputs, int n) {
  if (const char *input = input_named_by(output, inputs, n)) refuse_over(option, output, input);
}

void set_run_inputs(const char *const *inputs, int n) {
  run_inputs.clear();
  for (int i = 0; inputs && i < n; i++) {
    struct stat s;
    if (regular_file_identity(inputs[i], s)) run_inputs.push_back({inputs[i], s.st_dev, s.st_ino});
  }
}

void refuse_output_over_run_input(const char *option, const char *output) {
  struct stat out;
  if (run_inputs.empty() || !regular_file_identity(output, out)) return;
  for (const Run_input &in : run_inputs)
    if (in.dev == out.st_dev && in.ino == out.st_ino) refuse_over(option, output, in.name.c_str());
}

int same_output_file(const char *a, const char *b) {
  if (names_no_file(a) || names_no_file(b)) return 0;
  const std::string ea = expand_home(a), eb = expand_home(b);
  struct stat sa, sb;
  // a device takes every output written to it in place (/dev/null, the
  // user's links to it, a terminal): no file of one output replaces another
  if (stat(ea.c_str(), &sa) == 0 && stat(eb.c_str(), &sb) == 0)
    return !S_ISCHR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code e;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(ea, e), e);
  if (e) return ea == eb;
  const std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(eb, e), e);
  if (e) return ea == eb;
  return pa == pb;
}

void refuse_foreign_output_link(const char *name) {
  if (!names_no_file(name)) refuse_foreign_link(expand_home(name).c_str());
}

void refuse_unwritable_output(const char *name) {
  if (names_no_file(name)) return;
  const std::string n = expand_home(name);
  if (in_private_run_folder(n.c_str())) return;
  const Output_place place = check_output_place(n.c_str());
  if (place.error) output_failed(name, place.error);
  if (place.in_place) {
    if (access(n.c_str(), W_OK) != 0) output_failed(name, errno);
    return;
  }
  // the new content is written beside the file, which it then replaces
  if (place.exists && access(place.file.c_str(), W_OK) != 0) output_failed(name, errno);
  std::string folder = folder_of(place.file);
  if (folder.size() > 1) folder.pop_back();
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) output_failed(name, errno);
  remove_dead_partials(folder_of(place.file));
}

int written_in_place(const char *name) {
  if (names_no_file(name)) return 0;
  const std::string n = expand_home(name);
  if (in_private_run_folder(n.c_str())) return 0;
  const Output_place place = check_output_place(n.c_str());
  return place.error == 0 && place.in_place;
}

std::string expanded_file_name(const char *name) { return name ? expand_home(name) : std::string(); }

int can_read_file(const char *name) {
  const char *path = name ? check_file_exists(name) : nullptr;
  if (!path) return 0;
  return filename_is_special(path) || access(path, R_OK) == 0;
}

int filename_is_special(const char *name) {
  return name && one_of(name, {"default", "stdin", "stdout", "stderr", "/dev/null", "STDIN",
                               "STDOUT", "STDERR"});
}

int file_exists(const char *directory, const char *name) {
  if (!name) return 0;
  if (directory && strcmp(directory, "CACHE") == 0)
    return is_regular_file(name) || is_regular_file(cache_prefix + name);
  if (directory) return is_regular_file(in_progress(std::string(directory) + "/" + name));
  return is_regular_file(in_progress(name));
}

std::string not_a_file_kind(const char *name) {
  if (!name || !name[0] || filename_is_special(name)) return "";
  struct stat s;
  if (stat(expand_home(name).c_str(), &s) != 0) return "";
  if (S_ISDIR(s.st_mode)) return "a directory";
  if (S_ISCHR(s.st_mode)) return "a character device";
  if (S_ISBLK(s.st_mode)) return "a block device";
  if (S_ISSOCK(s.st_mode)) return "a socket";
  return "";
}

char *check_file_exists(const char *name) {
  static std::string result;
  if (!name || !name[0] || name[0] == '-') return nullptr;
  if (strstr(name, "tp://")) return check_url_exists(name);
  result = in_progress(expand_home(name));
  if (filename_is_special(result.c_str())) return &result[0];
  if (one_of(result.c_str(), {"no", "NO", "No", "NO_FILE", "no_file"})) return nullptr;
  if (is_input_file(result)) return &result[0];
  if (is_regular_file(cache_prefix + result)) {
    result = cache_prefix + result;
    return &result[0];
  }
  return nullptr;
}

char *file2string(const char *name) {
  if (!name) return nullptr;
  const std::string file = in_progress(name);
  if (!is_input_file(file)) return nullptr;
  File_text text(file.c_str());
  if (!text.opened()) return nullptr;
  return new_string(std::string(text.text()));
}

char **file2lines(const char *name) {
  char *content = file2string(name);
  if (!content) return nullptr;
  char **list = string2list2(content, "\n");
  vfree(content);
  return list;
}

char ***file2list(const char *name, const char *separators) {
  if (!name) return nullptr;
  const std::string file = in_progress(name);
  if (!is_input_file(file)) return nullptr;
  FILE *fp = open_kept_text(file.c_str());
  if (!fp) fp = fopen(file.c_str(), "r");
  if (!fp) return nullptr;
  std::vector<char **> rows;
  char *buf = nullptr;
  while (char *line = vfgets(buf, fp)) {
    buf = line;
    char **words = string2list2(line, separators);
    if (words) rows.push_back(words);
  }
  vfree(buf);
  fclose(fp);
  char ***list = static_cast<char ***>(vcalloc(rows.size() + 1, sizeof(char **)));
  for (size_t i = 0; i < rows.size(); i++) list[i] = rows[i];
  return list;
}

namespace {
int write_formatted(const char *name, const char *mode, const char *fmt, va_list ap) {
  if (!name || !mode) return 0;
  FILE *fp = open_name(name, mode, false);
  if (!fp) return 0;
  if (fmt) {
    std::string text = vformat(fmt, ap);
    fwrite(text.data(), 1, text.size(), fp);
  }
  vfclose(fp);
  return 1;
}
}  // namespace

int string2file(const char *name, const char *mode, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = write_formatted(name, mode, fmt, ap);
  va_end(ap);
  return r;
}

int printf_file(const char *name, const char *mode, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = write_formatted(name, mode, fmt, ap);
  va_end(ap);
  return r;
}

int fcputenv(const char *name, const char *mode, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = write_formatted(name, mode, fmt, ap);
  va_end(ap);
  return r;
}

int echo(const char *text, const char *name) {
  if (!text) return 0;
  return string2file(name, "w", "%s", text);
}

FILE *display_file_content(FILE *fp, const char *name) {
  if (!name) return nullptr;
  const std::string file = in_progress(name);
  if (!is_regular_file(file)) return nullptr;
  FILE *in = fopen(file.c_str(), "rb");
  if (!in) return nullptr;
  if (fp) copy_stream(in, fp);
  fclose(in);
  return fp;
}

int file_cat(const char *from, const char *to) {
  if (!from || !to) return 0;
  FILE *in = fopen(from, "rb");
  if (!in) return 0;
  FILE *out = open_name(to, "a", false);
  if (!out) {
    fclose(in);
    return 0;
  }
  copy_stream(in, out);
  fclose(in);
  vfclose(out);
  return 1;
}

// The copy is written like every output (vfopen): a failed write ends the
// run naming it, and within a run it takes its place at the end.
int util_copy(const char *from, const char *to) {
  if (!from || !to) return 0;
  const std::string source = in_progress(from);
  if (!is_regular_file(source)) return 0;
  FILE *in = fopen(source.c_str(), "rb");
  FILE *out = in ? open_name(to, "w", false) : nullptr;
  if (!out) {
    if (in) fclose(in);
    return 0;
  }
  copy_stream(in, out);
  const bool read = !ferror(in);
  fclose(in);
  vfclose(out);
  return read ? 1 : 0;
}

// A copy, then the source goes: the file takes its new name as every output.
int util_rename(const char *from, const char *to) {
  if (!util_copy(from, to)) return 0;
  remove(from);
  return 1;
}

int delete_file(const char *name) {
  if (!name || !is_regular_file(name)) return 0;
  FILE *fp = open_output_stream(name, "w");
  if (fp) {
    fputc('0', fp);
    fclose(fp);
  }
  return remove(name) == 0;
}

// A file that the run wrote under the name and keeps back goes too.
int vremove(const char *name) {
  if (!name) return 0;
  if (strchr(name, '*')) return vremove2(name);
  const int dropped = drop_finished_output(name);
  if (!is_regular_file(name)) return dropped;
  return remove(name) == 0;
}

// Expanded in-process, as the shell would expand the pattern.
int vremove2(const char *pattern) {
  if (!pattern) return 0;
  glob_t g;
  int n = 0;
  if (glob(pattern, 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; i++)
      if (is_regular_file(g.gl_pathv[i]) && remove(g.gl_pathv[i]) == 0) n++;
  }
  globfree(&g);
  return n;
}

char *ls_l(const char *directory, const char *name) {
  static char text[100];
  text[0] = '\0';
  if (!name) return text;
  std::string path = directory ? std::string(directory) + "/" + name : std::string(name);
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) return text;
  char kind = S_ISDIR(s.st_mode) ? 'd' : S_ISLNK(s.st_mode) ? 'l' : S_ISFIFO(s.st_mode) ? 'p'
              : S_ISSOCK(s.st_mode) ? 's' : S_ISCHR(s.st_mode) ? 'c' : S_ISBLK(s.st_mode) ? 'b'
              : '-';
  const mode_t m = s.st_mode;
  const char bits[] = {kind,
                       (m & S_IRUSR) ? 'r' : '-', (m & S_IWUSR) ? 'w' : '-',
                       (m & S_ISUID) ? ((m & S_IXUSR) ? 's' : 'S') : ((m & S_IXUSR) ? 'x' : '-'),
                       (m & S_IRGRP) ? 'r' : '-', (m & S_IWGRP) ? 'w' : '-',
                       (m & S_ISGID) ? ((m & S_IXGRP) ? 's' : 'S') : ((m & S_IXGRP) ? 'x' : '-'),
                       (m & S_IROTH) ? 'r' : '-', (m & S_IWOTH) ? 'w' : '-',
                       (m & S_ISVTX) ? ((m & S_IXOTH) ? 't' : 'T') : ((m & S_IXOTH) ? 'x' : '-'),
                       '\0'};
  memcpy(text, bits, sizeof bits);
  return text;
}

int isexec(const char *name) {
  const char *p = ls_l(nullptr, name);
  if (strlen(p) < 10 || p[0] == 'd') return 0;
  return p[3] == 'x' || p[6] == 'x' || p[9] == 'x';
}

long hash_file(const char *name) {
  FILE *fp = name && !isdir(name) ? fopen(name, "rb") : nullptr;  // a folder opens but holds no bytes
  if (!fp) {
    fprintf(stderr, "Warning from util:hasch_file: No File [FATAL:%s]\n", PROGRAM);
    myexit(EXIT_FAILURE);
    return 0;
  }
  long long h = 0;
  int c;
  while ((c = getc(fp)) != EOF) h = (h * 128 + c) % 7812499;
  fclose(fp);
  return static_cast<long>(h);
}

char *prepare_cache(const char *mode) {
  if (!mode) mode = "";
  if (strcmp(mode, "use") == 0) {
    cache_prefix = get_cache_4_zorvak();
  } else if (one_of(mode, {"ignore", "no", "update"})) {
    cache_prefix = std::string(vtmpnam(nullptr)) + "/";
    my_mkdir(cache_prefix.c_str());
  } else if (strcmp(mode, "local") == 0) {
    cache_prefix.clear();
  } else {
    cache_prefix = std::string(mode) + "/";
    my_mkdir(cache_prefix.c_str());
  }
  return &cache_prefix[0];
}

char *get_cache_dir() { return &cache_prefix[0]; }

int update_cache() {
  std::string target = get_cache_4_zorvak();
  if (cache_prefix.empty() || cache_prefix == target) return 0;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(cache_prefix, ec)) {
    std::filesystem::path to = std::filesystem::path(target) / entry.path().filename();
    std::error_code e;
    std::filesystem::rename(entry.path(), to, e);
    if (e) {
      std::filesystem::copy(entry.path(), to,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing,
                            e);
      std::filesystem::remove_all(entry.path(), e);
    }
  }
  rrmdir(cache_prefix.c_str());
  prepare_cache("use");
  return 1;
}

int ignore_cache() {
  if (cache_prefix.empty()) return 0;
  if (getenv4debug("DEBUG_TMP_FILE")) {
    fprintf(stderr, "\n[DEBUG_TMP_FILE:%s] TEMPORARY CACHE HAS NOT Been Removed:\n\t%s\n", PROGRAM,
            cache_prefix.c_str());
    return 0;
  }
  rrmdir(cache_prefix.c_str());
  return 1;
}

int wget(const char *address, const char *file) {
  if (!address || !file || address[0] == '-') return 0;
  run_quiet({"wget", address, std::string("-O") + file});
  return file_has_bytes(file, 1);
}

int curl(const char *address, const char *file) {
  if (!address || !file || address[0] == '-') return 0;
  run_quiet({"curl", address, std::string("-o") + file});
  return file_has_bytes(file, 1);
}

int url2file(const char *address, const char *file) {
  if (check_program_is_installed("wget", nullptr, nullptr, nullptr, 0)) return wget(address, file);
  if (check_program_is_installed("curl", nullptr, nullptr, nullptr, 0)) return curl(address, file);
  printf_exit(EXIT_FAILURE, stderr,
              "ERROR: Impossible to fectch external file: Neither wget nor curl is installed on "
              "your system [FATAL:%s]\n",
              PROGRAM);
  return 0;
}

char *check_url_exists(const char *address) {
  if (!address) return nullptr;
  auto it = downloads.find(address);
  if (it == downloads.end()) {
    std::string file = vtmpnam(nullptr);
    const bool ok = url2file(address, file.c_str());
    it = downloads.emplace(address, ok ? file : std::string()).first;
  }
  return it->second.empty() ? nullptr : &it->second[0];
}

int simple_check_internet_connection(const char *address) {
  std::string file = vtmpnam(nullptr);
  const bool ok = url2file(address ? address : CONNECTION_PAGE, file.c_str());
  return ok && file_has_bytes(file.c_str(), 10);
}

int check_internet_connection(int must_work) {
  if (simple_check_internet_connection(nullptr)) return 1;
  if (!must_work) return 0;
  proxy_msg(stderr);
  myexit(EXIT_FAILURE);
  return 0;
}

int check_for_update(const char *) {
  simple_check_internet_connection(nullptr);
  std::string file = vtmpnam(nullptr);
  std::string address = std::string(PACKAGES_ADDRESS) + "/" + PROGRAM + ".version";
  float remote = 0, own = 0;
  std::string content;
  if (!url2file(address.c_str(), file.c_str()) || !read_whole(file, content) ||
      sscanf(content.c_str(), " Version_%f", &remote) != 1) {
    add_warning(stderr, "Could not read the version file %s", address.c_str());
    return 0;
  }
  sscanf(VERSION_TEXT, "Version_%f", &own);
  if (own < remote) {
    printf("\nUpdate Status: outdated");
    printf("\nYour version of %s is not up to date", PROGRAM);
    printf("\nDownload the latest version %.2f with the following command:", remote);
    printf("\n\twget %s/%s_distribution_Version_%.2f.tar.gz\n", PACKAGES_ADDRESS, PROGRAM, remote);
    return 1;
  }
  if (own > remote) {
    printf("\nUpdate Status: beta-release");
    printf("\nYour are using a beta-release of %s(%s)\n", PROGRAM, VERSION_TEXT);
  } else {
    printf("\nUpdate Status: uptodate");
    printf("\nProgram %s(%s) is up to date\n", PROGRAM, VERSION_TEXT);
  }
  return 0;
}
