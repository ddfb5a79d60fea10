// quorix: ensemble classifier. Decides one taxon per read from the taxon ids
// that several classifiers gave it and writes the details file.
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "links.h"
#include "stream.h"
#include "taxonomy.h"
#include "vote.h"

namespace {

[[noreturn]] void usage(const char *argv0) {
  std::fprintf(stderr, "Usage: %s -i <input-file> [options]\n", argv0);
  std::fputs("\n"
             "Implemented Options:\n"
             "-i      InputFile\n"
             "-d      Taxonomy database path\n"
             "-p      OutputFile Prefix\n"
             "-n      Num of threads\n"
             "-k      Penalty \n"
             "-a      Minimum number of tools agreed tools on QUORIX decision \n"
             "-s      Score threshold (accepted, has no effect)\n"
             "-v      (accepted, has no effect)\n"
             "\n"
             "The taxonomy folder (-d, by default the current one) holds nodes_quorix.dmp and\n"
             "names_quorix.dmp: NCBI's taxonomy nodes.dmp and names.dmp (taxdump) with every\n"
             "blank replaced by \"_\", names.dmp cut to its \"scientific name\" lines.\n"
             "The result is <prefix>_QUORIX_Details.txt, one tab-separated line per read: the\n"
             "read name, the numbers of tools used, reporting and agreeing, the score, an empty\n"
             "column, each tool's taxon id (after normalisation) and the decided taxon.\n",
             stderr);
  std::exit(1);
}

// The value of a numeric option: a whole number within [lo, hi]. Otherwise
// the option's parameters are invalid.
int64_t option_number(const char *argv0, const char *what, const std::string &text, int64_t lo, int64_t hi) {
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') {
    std::fprintf(stderr, "Invalid parameters. %s must be a whole number, not \"%s\".\n", what, text.c_str());
    usage(argv0);
  }
  if (errno == ERANGE || v < lo || v > hi) {
    std::fprintf(stderr, "Invalid parameters. %s is out of range: \"%s\".\n", what, text.c_str());
    usage(argv0);
  }
  return v;
}

// The details file is written under a temporary name beside the file its
// name leads to and renamed when complete (a device or a FIFO at the name is
// written in place). A signal that ends the run removes the temporary file first;
// those of runs ended otherwise (SIGKILL) are removed by a later run of the
// same prefix. Stop signals are handled on the main thread only (another
// thread passes them on), so that the main thread can hold them back while
// the temporary file is made and while it takes its final name: a stop then
// leaves either no details file or, once renamed, the complete one with
// status 0.
std::string partial_path;
const char *volatile partial = nullptr;  // set while the temporary file exists
pthread_t main_thread;
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void on_stop_signal(int sig) {
  if (!pthread_equal(pthread_self(), main_thread)) {
    const int saved = errno;
    pthread_kill(main_thread, sig);
    errno = saved;
    return;
  }
  const char *p = partial;
  if (p) unlink(p);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns
}

void set_up_signals() {
  main_thread = pthread_self();
  for (int sig : kStopSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // stays ignored
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  // A write past the file size limit fails with EFBIG and is reported like
  // any failed write, instead of ending the run without a word.
  signal(SIGXFSZ, SIG_IGN);
}

// Holds the stop signals back on the main thread from now on; the old mask
// goes to *old when given.
void hold_stop_signals(sigset_t *old = nullptr) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

std::string this_host() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  std::string host = name;
  std::replace(host.begin(), host.end(), '/', '_');
  return host;
}

// The longest name of a file in the folder of `path`.
size_t longest_name(const std::string &path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const long n = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? size_t(n) : size_t(NAME_MAX);
}

// Temporary files are named `details`.<host>.<pid>[.<n>].tmp, the name of
// `details` cut so that they fit the longest name of a file with a pid of
// any length.
std::string partial_stem(const std::string &details) {
  const std::filesystem::path p(details);
  const std::string base = p.filename().string(), host = this_host();
  const size_t fixed = 1 + host.size() + 1 + 10 + std::strlen(".99.tmp"), longest = longest_name(details);
  const std::string kept = base.substr(0, longest > fixed ? longest - fixed : 0);
  return details.substr(0, details.size() - base.size()) + kept + "." + host + ".";
}

// The pid of a temporary file's name, from "<pid>" or "<pid>.<n>"; 0 for
// another name.
pid_t partial_pid(const std::string &rest) {
  auto digits = [](const std::string &s) {
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  const size_t dot = rest.find('.');
  const std::string pid = rest.substr(0, dot);
  const std::string n = dot == std::string::npos ? "1" : rest.substr(dot + 1);
  return digits(pid) && digits(n) ? pid_t(std::stol(pid)) : 0;
}

// The files a run reads, by identity: what it writes must be none of them.
// Only regular files count (a device or a pipe is no file to lose).
struct InputFile {
  const char *what;  // "the ensemble file (-i)", ...
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;  // it is a regular file
};

std::vector<InputFile> input_files(const std::string &ensemble, const std::string &nodes, const std::string &names) {
  std::vector<InputFile> inputs = {{"the ensemble file (-i)", ensemble},
                                   {"the nodes file", nodes},
                                   {"the names file", names}};
  for (InputFile &in : inputs) {
    struct stat st;
    if (in.path.empty() || stat(in.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    in.dev = st.st_dev;
    in.ino = st.st_ino;
    in.known = true;
  }
  return inputs;
}

// The input that `st` is, or nullptr.
const InputFile *same_input(const std::vector<InputFile> &inputs, const struct stat &st) {
  for (const InputFile &in : inputs)
    if (in.known && in.dev == st.st_dev && in.ino == st.st_ino) return &in;
  return nullptr;
}

// Ends the run with status 1 before anything is written when the details
// file, standard output or standard error is one of the inputs. The message
// goes to whichever of standard error and standard output is no input.
void refuse_outputs_on_inputs(const std::vector<InputFile> &inputs, const std::string &details) {
  struct stat st;
  const InputFile *on_out = fstat(1, &st) == 0 ? same_input(inputs, st) : nullptr;
  const InputFile *on_err = fstat(2, &st) == 0 ? same_input(inputs, st) : nullptr;
  const InputFile *on_details = stat(details.c_str(), &st) == 0 ? same_input(inputs, st) : nullptr;
  if (!on_out && !on_err && !on_details) return;
  FILE *say = !on_err ? stderr : !on_out ? stdout : nullptr;
  auto tell = [&](const std::string &text) {
    if (say) std::fprintf(say, "%s\n", text.c_str());
  };
  if (on_details)
    tell("quorix: " + details + " is the same file as " +
         on_details->what + " " + on_details->path + "; writing it would destroy the input (choose another -p)");
  if (on_out) tell(std::string("quorix: standard output is the same file as ") + on_out->what + " " + on_out->path);
  if (on_err) tell(std::string("quorix: standard error is the same file as ") + on_err->what + " " + on_err->path);
  std::exit(1);
}

// Removes the temporary files of `file` left by runs of this host whose
// process is gone, never one of the inputs.
void remove_dead_partials(const std::string &file, const std::vector<InputFile> &inputs) {
  const std::filesystem::path stem(partial_stem(file));
  const std::string start = stem.filename().string(), end = ".tmp";
  std::filesystem::path dir = stem.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
      continue;
    const pid_t pid = partial_pid(name.substr(start.size(), name.size() - start.size() - end.size()));
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        !same_input(inputs, st))
      unlink(it->path().c_str());
  }
}

void remove_partial() {
  unlink(partial_path.c_str());
  partial = nullptr;
}

// Creates the temporary file beside `file` with the permission bits `mode`;
// -1 when it cannot be created (errno says why).
int open_partial(const std::string &file, mode_t mode) {
  const std::string stem = partial_stem(file) + std::to_string(getpid());
  sigset_t old;
  hold_stop_signals(&old);
  int fd = -1;
  for (int n = 0; n < 100 && fd < 0; ++n) {
    partial_path = stem + (n ? "." + std::to_string(n) : std::string()) + ".tmp";
    fd = open(partial_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) partial = partial_path.c_str();
    if (fd < 0 && errno != EEXIST) break;
  }
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (fd >= 0 && fchmod(fd, mode) != 0) {
    const int failed = errno;
    close(fd);
    remove_partial();
    errno = failed;
    return -1;
  }
  errno = error;
  return fd;
}

// How long a FIFO at the details file's name is waited for a reader.
const int kReaderWaitSeconds = 10;

// Opens the device or FIFO at `details` for writing in place; -1 with the
// reason when it cannot be, or is no longer the object `name` found. A FIFO
// that no process reads is waited for, a few seconds at most.
int open_in_place(const std::string &details, const quorix::OutputName &name, std::string *why) {
  struct stat st;
  const bool fifo = stat(details.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  int fd = -1;
  for (int wait = 0; fd < 0; ++wait) {
    fd = open(details.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno != ENXIO || !fifo || wait >= kReaderWaitSeconds * 20) {
      *why = errno == ENXIO && fifo ? "no process reads the FIFO (waited " + std::to_string(kReaderWaitSeconds) + " s)"
                            : std::strerror(errno);
      return -1;
    }
    usleep(50000);
  }
  if (fstat(fd, &st) != 0 || st.st_dev != name.dev || st.st_ino != name.ino || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    *why = "the name changed while it was opened";
    return -1;
  }
  return fd;
}

// Ends the run with status 1 when the details file may not go to its name
// (another user's link, file, FIFO, socket or device, or a folder). Nothing is
// written then; a temporary file already made is removed.
void refuse_output_name(const std::string &details, const quorix::OutputName &name, bool partial_made) {
  if (name.kind != quorix::OutputName::kRefused) return;
  if (partial_made) remove_partial();
  std::fflush(stdout);
  std::fprintf(stderr, "quorix: %s %s; the details file does not replace it (choose another -p)\n", details.c_str(),
               name.why.c_str());
  std::exit(1);
}

// ": " and the system's text for errno `error`; nothing when it is 0.
std::string reason(int error) { return error ? std::string(": ") + std::strerror(error) : std::string(); }

// Prints the read and tool counts of an ensemble file that is not decided.
void print_counts(quorix::EnsembleStream &stream) {
  size_t reads = 0;
  if (!stream.count_rest(&reads)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", stream.error().c_str());
    std::exit(1);
  }
  std::printf("Num of reads= %zu\n", reads);
  std::printf("Num of used tools= %u\n", stream.numTools());
}

// Ends the run with status 1 before anything is written when `file`, found
// by name as no -d was given, or a link at its name, belongs to a user
// `owners` refuses.
void refuse_foreign_side_input(const std::string &file, const quorix::Owners &owners) {
  struct stat st;
  const char *kind = nullptr;
  if (lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !owners.allow(st.st_uid))
    kind = "a symbolic link";
  else if (stat(file.c_str(), &st) == 0 && !owners.allow(st.st_uid))
    kind = "a file";
  if (!kind) return;
  std::fprintf(stderr,
               "quorix: %s is %s of another user (%s), found in the current folder as no taxonomy folder (-d) was "
               "given; it is read only when it belongs to you or to the owner of the ensemble file (%s). Naming its "
               "folder with -d uses it.\n",
               file.c_str(), kind, quorix::user_name(st.st_uid).c_str(), quorix::user_name(owners.other).c_str());
  std::exit(1);
}

// What the command line asks for.
struct CommandLine {
  std::string input, prefix, taxdir;
  int32_t numThreads = 1;
  quorix::VoteParams params;
};

CommandLine parse_command_line(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("less than the required minimum number of options\n", stderr);
    usage(argv[0]);
  }

  static const struct option long_options[] = {
      {"v", no_argument, nullptr, 'v'},       {"i", required_argument, nullptr, 'i'},
      {"p", required_argument, nullptr, 'p'}, {"d", required_argument, nullptr, 'd'},
      {"s", required_argument, nullptr, 's'}, {"n", required_argument, nullptr, 'n'},
      {"k", required_argument, nullptr, 'k'}, {"a", required_argument, nullptr, 'a'},
      {nullptr, 0, nullptr, 0}};

  CommandLine cl;
  std::string threads_text = "1", penalty_text = "2", agreed_text = "0";
  int c, index = 0;
  while ((c = getopt_long_only(argc, argv, "", long_options, &index)) != -1) {
    switch (c) {
      case 'i': cl.input = optarg; break;
      case 'p': cl.prefix = optarg; break;
      case 'd': cl.taxdir = optarg; break;
      case 'n': threads_text = optarg; break;
      case 'k': penalty_text = optarg; break;
      case 'a': agreed_text = optarg; break;
      case 's':
      case 'v': break;
      default:
        std::fputs("Invalid parameters.\n", stderr);
        usage(argv[0]);
    }
    if ((c == 'i' || c == 'p' || c == 'd') && !*optarg) {
      std::fprintf(stderr, "Invalid parameters. The value of -%c is empty.\n", c);
      usage(argv[0]);
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "Invalid parameters. A word that belongs to no option: \"%s\".\n", argv[optind]);
    usage(argv[0]);
  }
  cl.numThreads = int32_t(option_number(argv[0], "The number of threads (-n)", threads_text, INT32_MIN, INT32_MAX));
  cl.params.penalty = int32_t(option_number(argv[0], "The penalty (-k)", penalty_text, INT32_MIN, INT32_MAX));
  // Stored unsigned: a negative count is larger than any number of tools.
  cl.params.minNumAgreed = uint32_t(
      option_number(argv[0], "The minimum number of agreeing tools (-a)", agreed_text, INT32_MIN, UINT32_MAX));
  // A penalty below 1 would reward disagreement or divide by zero.
  if (cl.params.penalty <= 0) {
    std::fputs("Invalid parameters. The penalty (-k) must be at least 1.\n", stderr);
    usage(argv[0]);
  }
  return cl;
}

int run(int argc, char **argv) {
  using namespace quorix;
  set_up_signals();
  CommandLine cl = parse_command_line(argc, argv);
  VoteParams &params = cl.params;

  // Without a taxonomy folder the files are looked for in the current one,
  // and read when they belong to the user or to the owner of the ensemble.
  const bool found_by_name = cl.taxdir.empty();
  if (found_by_name) cl.taxdir = ".";
  const std::string nodes = cl.taxdir + "/nodes_quorix.dmp";
  const std::string names = cl.taxdir + "/names_quorix.dmp";
  const std::string details = cl.prefix + "_QUORIX_Details.txt";
  Owners owners{geteuid(), geteuid()};
  struct stat ens;
  if (!cl.input.empty() && stat(cl.input.c_str(), &ens) == 0) owners.other = ens.st_uid;
  if (found_by_name)
    for (const std::string &file : {nodes, names}) refuse_foreign_side_input(file, owners);
  const size_t longest = longest_name(details);
  const std::string details_base = std::filesystem::path(details).filename().string();
  if (details_base.size() > longest) {
    std::fprintf(
        stderr,
        "quorix: %s: the name is longer than %zu bytes, the longest name of a file there (choose a shorter -p)\n",
        details.c_str(), longest);
    return 1;
  }
  const std::vector<InputFile> inputs = input_files(cl.input, nodes, names);
  refuse_outputs_on_inputs(inputs, details);
  const OutputName target = examine_output(details);
  refuse_output_name(details, target, false);
  const bool in_place = target.kind == OutputName::kInPlace;
  if (!in_place) remove_dead_partials(target.file, inputs);
  // A new file takes the umask; one that replaces the user's own file, its bits.
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = target.kind == OutputName::kOwnFile ? target.mode : 0666 & ~mask;
  std::printf("NodesFilename= %s\n", nodes.c_str());
  std::printf("NamesFilename= %s\n", names.c_str());
  std::fflush(stdout);

  // Below 1 counts as 1; past a few hundred the blocks run out of pieces to
  // share, and asking for more threads only risks not getting them.
  const int threads = std::max<int32_t>(1, std::min<int32_t>(cl.numThreads, 256));
  Taxonomy tax;
  load_taxonomy(nodes, names, tax, threads, stderr, found_by_name ? &owners : nullptr);

  StreamSettings settings;
  settings.threads = threads;
  EnsembleStream stream(settings);
  if (!stream.open(cl.input)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n",
                 cl.input.empty() ? "Error opening file:\nquorix: no ensemble file given (-i)"
                                  : stream.error().c_str());
    return 1;
  }
  params.numTools = stream.numTools();
  if (params.minNumAgreed > params.numTools) {
    print_counts(stream);
    std::fflush(stdout);
    std::fputs("It's not allwed that minNumAgreed > numTools \n", stderr);
    return 1;
  }

  std::string why;
  const int out = in_place ? open_in_place(details, target, &why) : open_partial(target.file, mode);
  if (out < 0) {
    if (!in_place) why = std::strerror(errno);
    print_counts(stream);
    std::fflush(stdout);
    std::fprintf(stderr, "Error opening Output file: %s: %s\n", details.c_str(), why.c_str());
    return 1;
  }
  Spool messages;
  std::fflush(stdout);  // before the warnings
  StreamResult res = stream.run(tax, params, out, messages, stderr);
  if (close(out) != 0 && !res.write_failed) {
    res.write_failed = true;
    res.write_error = errno;
  }

  std::printf("Num of reads= %zu\n", res.reads);
  std::printf("Num of used tools= %u\n", params.numTools);
  std::fflush(stdout);
  if (res.read_failed || res.write_failed) {
    remove_partial();
    if (res.read_failed)
      std::fprintf(stderr, "%s\n", stream.error().c_str());
    else
      std::fprintf(stderr, "Error writing Output file: %s%s\n", details.c_str(), reason(res.write_error).c_str());
    return 1;
  }
  errno = 0;
  const bool copied = messages.copy_to(stdout);
  const int copy_error = copied ? 0 : errno;
  std::printf("Min Number of Agreed= %u\n", params.minNumAgreed);
  std::printf("QUORIX classification executed in= %g\n", res.seconds);
  // The log is part of the run: a run whose log is lost has failed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !copied) {
    const int error = copy_error ? copy_error : errno;
    remove_partial();
    std::fprintf(stderr, "%s%s\n",
                 copied || std::ferror(stdout) ? "Error writing standard output" : "Cannot write the normalisation messages",
                 reason(error).c_str());
    return 1;
  }
  if (in_place) return 0;
  // From here a stop waits: the run ends either way, and its status tells
  // whether the details file is there. The file takes the place of the one
  // the name leads to; the user's links there stay.
  hold_stop_signals();
  refuse_output_name(details, examine_output(details), true);
  if (rename(partial_path.c_str(), target.file.c_str()) != 0) {
    const int error = errno;
    remove_partial();
    std::fprintf(stderr, "Error writing Output file: %s%s\n", details.c_str(), reason(error).c_str());
    return 1;
  }
  partial = nullptr;
  return 0;
}

// Opens /dev/null (read only) at each of the descriptors 0-2 that is closed,
// before anything else is opened: no file of the run lands there, and a
// write to standard output or error fails as it would have.
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", O_RDONLY) != fd) std::_Exit(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  hold_standard_descriptors();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    if (partial) remove_partial();
    std::fflush(stdout);
    std::fputs("Not enough memory for the input\n", stderr);
    return 1;
  }
}
