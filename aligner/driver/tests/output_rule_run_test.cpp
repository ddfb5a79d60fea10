// What may stand at an output's name, and when an earlier output may go, end
// to end: one matrix over every output that the aligner and its
// sub-programs write and the cases of the rule. Its rows come from the
// programs' own lists: the options of the run's option table that name
// output files, the default names of the run's outputs, every output
// format of the format table, the embedded scripts, and the fixed names
// and options of the sub-programs (seq_reformat, rapsel, aln_compare,
// qarex, the k-means mode's child runs). The cases run as the victim (4343)
// in a lab folder of mode 2775 whose group holds another user (4242), the
// victim's private home beside it:
// - refused before any work, nothing written, nothing removed, naming what
//   stands there (one run per output): another user's link, file (in a
//   sticky folder), FIFO (whose reader gets nothing), socket or device; the
//   victim's link through another user's link; a folder; a hard link to the
//   run's input;
// - written (one run per program, all its outputs at once): nothing there
//   (the umask's mode), the victim's file (its mode kept), the victim's
//   link to a file or to nothing (the link stays, its file is replaced),
//   a character device of root, the victim's FIFO with a reader that stays,
//   the victim's FIFO with a reader that reads once to the end (as cat
//   does), the victim's link to /dev/null;
// - left byte-identical, with no temporary file: a write over the file-size
//   limit, a stop (TERM) at an early and a late moment (half or more of the
//   run's outputs waiting under their temporary names); after a KILL at that
//   moment the next run in the lab removes the temporary files, only the
//   victim's of processes that no longer live.
// The program and its inputs are copied into a folder under /tmp that both
// users can reach (the build tree may lie in a private folder). The runs of
// a case batch go side by side; each has a time limit, so that an open that
// blocks fails the case instead of the suite. Leak checks are off in these
// runs (the other tests keep them): they test files, and halve the time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alphabet/matrices.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "driver/option_table.h"
#include "driver_test_support.h"
#include "formats/format_lists.h"
#include "reformat/format_table.h"
#include "reformat/output_dispatch.h"
#include "system/output_open.h"
#include "system/scripts.h"

extern char **environ;

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;
const uid_t VICTIM = 4343, OTHER = 4242;
const gid_t LAB_GROUP = 4545;
const char *const SETPRIV = "/usr/bin/setpriv";
const char *const PRLIMIT = "/usr/bin/prlimit";
const mode_t UMASK = 027;

// How the mode of a new file is set: by the umask, or with the owner's
// execute bit added (the scripts).
enum Mode_rule { BY_UMASK, EXECUTABLE };

struct Output_row {
  std::string output;    // the name in the lab
  std::string input;     // an input of the run (the input case; "" for a run that reads none)
  Mode_rule mode = BY_UMASK;
  bool kept_back = true; // waits under a temporary name until the run ends
  bool from_start = false;  // opened as the run starts (a log): no sign of a late moment
};

// One program run that writes its rows together. A family's rows are many
// names of one kind (the output formats, the scripts): the refusal cases
// plant at all of them at once, in one run each.
struct Output_group {
  std::string label;
  std::vector<std::string> args;  // after the program word, run in the lab
  std::vector<Output_row> rows;
  bool family = false;
  bool by_child_run = false;  // a child run of the program writes them (it ends with the first one's end)
};

const std::vector<std::string> CHEAP = {"-method", "fast_pair", "-n_core", "1"};

std::string without_dash(const std::string &option) { return option.substr(option.find_first_not_of('-')); }

// Words an output option needs beside its value for the run to write it.
std::vector<std::string> words_beside(const std::string &option) {
  if (option == "-trimfile") return {"-trim", "1"};
  return {};
}

// The options of the run's option table that name output files, all in one
// run, each value named after its option.
Output_group option_outputs() {
  Output_group g{"aligner_options", {"three.fa"}, {}};
  g.args.insert(g.args.end(), CHEAP.begin(), CHEAP.end());
  for (const char *const *o = run_output_options(); *o; o++) {
    const std::string option = *o, name = without_dash(option) + ".out";
    g.args.insert(g.args.end(), {option, name});
    for (const std::string &w : words_beside(option)) g.args.push_back(w);
    Output_row row{name, "three.fa"};
    row.from_start = option == "-quiet";
    g.rows.push_back(row);
  }
  return g;
}

// A run that names no output: its default formats (the option table's
// default of "-output") and its guide tree, named after the input.
Output_group default_outputs() {
  Output_group g{"aligner_defaults", {"three.fa"}, {}};
  g.args.insert(g.args.end(), CHEAP.begin(), CHEAP.end());
  std::string formats = option_table[option_index("-output")].def;
  for (size_t at = 0; at <= formats.size();) {
    const size_t comma = std::min(formats.find(',', at), formats.size());
    g.rows.push_back({"three." + formats.substr(at, comma - at), "three.fa"});
    at = comma + 1;
  }
  g.rows.push_back({"three.dnd", "three.fa"});
  return g;
}

// Output formats that this run's data (three proteins, aligned, with their
// scores) cannot give: each needs something else.
const std::set<std::string> FORMATS_NEEDING_OTHER_DATA = {
    "analyse_pdb", "pdb_constraint_list", "contact_lib",                    // structures
    "vienna2zv_lib", "vienna2template", "rna_graph_fasta",                  // RNA folds
    "est_prf", "clean_est_fasta_seq", "mutate_cdna_aln",                    // ESTs and cDNA
    "matrix", "blast_matrix", "header_matrix",                              // a matrix
    "repeat", "color", "kelda_pw_sd_weights", "extended_pair", "sarsim",    // a count, a cache, weights, a library
    "pair_sim", "gorbel_age_channel", "maln_pval", "model_aln", "conservation",  // a model or a second set
    "lalign_aln", "glalign_aln",                                            // local pairs
};

// Every format of the format table that writes the file it is given, as
// the aligner writes them all in one run ("-output a,b,..."): one file each,
// named after the input and the format.
Output_group format_outputs() {
  Output_group g{"formats", {"three.fa"}, {}, true};
  g.args.insert(g.args.end(), CHEAP.begin(), CHEAP.end());
  std::string list;
  std::set<std::string> files;
  int n = 0;
  const Format_row *rows = format_rows(&n);
  for (int i = 0; i < n; i++) {
    const std::string name = rows[i].name;
    if (!(rows[i].kind & FORMAT_OUT) || !output_format_writes_its_file(name.c_str()) ||
        FORMATS_NEEDING_OTHER_DATA.count(name))
      continue;
    std::string converted = name;
    converted.resize(converted.size() + 100, '\0');
    const std::string file = std::string("three.") + format_name2aln_format_name(&converted[0]);
    if (!files.insert(file).second) continue;
    list += (list.empty() ? "" : ",") + name;
    g.rows.push_back({file, "three.fa"});
  }
  g.args.insert(g.args.end(), {"-output", list});
  return g;
}

// The embedded scripts, which "unpack_all" writes into the working folder.
Output_group script_outputs() {
  Output_group g{"scripts", {"-other_pg", "unpack_all"}, {}, true};
  for (int i = 0; PerlScriptName[i] && strcmp(PerlScriptName[i], "EndList") != 0; i++)
    g.rows.push_back({PerlScriptName[i], "", EXECUTABLE});
  return g;
}

std::vector<Output_group> output_groups() {
  return {
      option_outputs(),
      default_outputs(),
      format_outputs(),
      script_outputs(),
      {"seq_reformat",
       {"-other_pg", "seq_reformat", "-in", "three.fa", "-output", "fasta_aln", "-out", "reformat_out.fa",
        "-output_struc", "clustalw_aln", "-struc_out", "reformat_struc_out.aln"},
       {{"reformat_out.fa", "three.fa"}, {"reformat_struc_out.aln", "three.fa"}}},
      // the fixed name of a reformatting step
      {"seq_reformat_split_file",
       {"-other_pg", "seq_reformat", "-in", "trees.nh", "-action", "+treelist2splits"},
       {{"split_file", "trees.nh"}}},
      {"rapsel",
       {"-other_pg", "rapsel", "-i", "three.fa", "-o", "rapsel.aln", "-b", "ktup", "--tree_out"},
       {{"rapsel.aln", "three.fa"}, {"rapsel.aln.tree", "three.fa"}}},
      {"aln_compare",
       {"-other_pg", "aln_compare", "-al1", "ref.fasta_aln", "-al2", "ref.fasta_aln", "-f", "compare.txt",
        "-output_aln", "-output_aln_file", "compare.aln"},
       {{"compare.txt", "ref.fasta_aln"}, {"compare.aln", "ref.fasta_aln"}}},
      {"qarex",
       {"-other_pg", "irmsd", "-aln", "helix_pair.fasta_aln", "-template_file", "tl.txt", "-qarex_outfile",
        "qarex.txt", "-quiet", "qarex_log.txt", "-outfile", "qarex_out"},
       {{"qarex.txt", "helix_pair.fasta_aln"},
        {"qarex_log.txt", "helix_pair.fasta_aln", BY_UMASK, true, true},
        {"qarex_out.score_html", "helix_pair.fasta_aln"}}},
      // the last of the mode's child runs writes the alignment
      {"kmeans_child_run",
       {"-mode", "kmzorvak", "-seq", "three.fa", "-km_k", "2", "-outfile", "km.aln", "-in", "Xblosum62mt",
        "-dp_mode", "gotoh_pair_wise", "-extend_mode", "matrix"},
       {{"km.aln", "three.fa"}},
       false,
       true},
  };
}

// The inputs as the lab holds them, and their fixtures.
const struct {
  const char *name, *fixture;
} INPUTS[] = {{"three.fa", "three.fa"},
              {"ref.fasta_aln", "run/three.fasta_aln"},
              {"helix_a.pdb", "structures/helix_a.pdb"},
              {"helix_b.pdb", "structures/helix_b.pdb"},
              {"helix_pair.fasta_aln", "structures/helix_pair.fasta_aln"}};
const std::map<std::string, std::string> WRITTEN_INPUTS = {
    {"tl.txt", ">1ZVA _P_ helix_a.pdb\n>1ZVB _P_ helix_b.pdb\n"},
    {"trees.nh", "((prot1:1,prot2:1):1,prot3:1);\n((prot1:1,prot3:1):1,prot2:1);\n"}};

// The test program's folder under /tmp (mode 0755): the program and the
// inputs, readable by both users.
std::string shared_folder;

bool copy_readable(const std::string &from, const std::string &to, mode_t mode) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec && chmod(to.c_str(), mode) == 0;
}

bool write_owned(const std::string &path, const std::string &text, uid_t uid, gid_t gid, mode_t mode) {
  std::ofstream(path) << text;
  return chown(path.c_str(), uid, gid) == 0 && chmod(path.c_str(), mode) == 0;
}

// A socket at path: bound under a short name (a socket's name has little
// room), then moved there.
bool make_socket(const std::string &path) {
  char folder[] = "/tmp/zv_socket.XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string made = std::string(folder) + "/s";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  strcpy(a.sun_path, made.c_str());
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  const bool moved = bound && rename(made.c_str(), path.c_str()) == 0;
  rmdir(folder);
  return moved;
}

// The lines of a run's standard error that report errors.
std::string errors_of(const std::string &err) {
  std::string lines, line;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size());
    line = err.substr(at, end - at);
    for (const char *word : {"ERROR", "Error", "CANNOT", "FATAL", "Too large", "too large"})
      if (line.find(word) != std::string::npos) {
        lines += line + "\n";
        break;
      }
    at = end + 1;
  }
  return lines.substr(0, 3000);
}

// A character device like /dev/null, of uid.
bool make_null_device(const std::string &path, uid_t uid) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && chown(path.c_str(), uid, uid) == 0 &&
         chmod(path.c_str(), 0666) == 0;
}

bool plant_link(const std::string &path, const std::string &target, uid_t uid) {
  return symlink(target.c_str(), path.c_str()) == 0 &&
         lchown(path.c_str(), uid, uid == VICTIM ? LAB_GROUP : uid) == 0;
}

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary files of outputs in a folder.
std::vector<std::string> partials(const std::string &dir) {
  std::vector<std::string> found;
  for (const std::string &n : entries(dir))
    if (n.find(".zvpart.") != std::string::npos) found.push_back(n);
  return found;
}

struct Stat {
  bool exists = false;
  struct stat st = {};
};
Stat lstat_of(const std::string &path) {
  Stat s;
  s.exists = lstat(path.c_str(), &s.st) == 0;
  return s;
}

std::string this_host() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A pid that no process has now.
pid_t dead_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// One case: a lab and a home of its own, the run's words and what it left.
struct Case {
  std::string lab, home;
  pid_t pid = -1;
  Zorvak_run result;
  bool timed_out = false;
  std::string err_file;
  // under a file-size limit the standard error goes through a pipe (a file
  // would be cut at the limit), read as the run goes
  std::shared_ptr<std::string> piped_err;
  std::shared_ptr<std::thread> drain;
  std::vector<pid_t> processes;  // every process of the run, when it was stopped
};

class OutputRule : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 || access(SETPRIV, X_OK) != 0 || access(PRLIMIT, X_OK) != 0) return;
    char pattern[] = "/tmp/zv_output_rule.XXXXXX";
    if (!mkdtemp(pattern)) return;
    shared_folder = pattern;
    bool copied = chmod(pattern, 0755) == 0 && copy_readable(ZORVAK_BIN, shared_folder + "/zorvak", 0755);
    for (const auto &input : INPUTS)
      copied = copied && copy_readable(DATA + "/" + input.fixture, shared_folder + "/" + input.name, 0644);
    if (!copied) TearDownTestSuite();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!shared_folder.empty()) std::filesystem::remove_all(shared_folder, ec);
    shared_folder.clear();
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    if (access(SETPRIV, X_OK) != 0) GTEST_SKIP() << "acting as two users needs " << SETPRIV;
    ASSERT_EQ(access(PRLIMIT, X_OK), 0) << PRLIMIT;
    ASSERT_FALSE(shared_folder.empty()) << "no shared folder under /tmp";
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    prefix = shared_folder + "/" + test.substr(test.rfind('/') + 1);
  }
  void TearDown() override {
    std::error_code ec;
    for (const std::string &d : made) std::filesystem::remove_all(d, ec);
  }

  // A lab (2775, or 1777 when sticky) with the inputs, and the victim's
  // private home, named after the case.
  Case stage(const std::string &label, bool sticky = false) {
    Case c;
    c.lab = prefix + "." + label + ".lab";
    c.home = prefix + "." + label + ".home";
    made.push_back(c.lab);
    made.push_back(c.home);
    EXPECT_EQ(mkdir(c.lab.c_str(), 0), 0) << c.lab;
    EXPECT_EQ(chown(c.lab.c_str(), 0, LAB_GROUP), 0);
    EXPECT_EQ(chmod(c.lab.c_str(), sticky ? 01777 : 02775), 0);
    EXPECT_EQ(mkdir(c.home.c_str(), 0700), 0);
    EXPECT_EQ(mkdir((c.home + "/tmp").c_str(), 0700), 0);
    for (const std::string &d : {c.home, c.home + "/tmp"}) EXPECT_EQ(chown(d.c_str(), VICTIM, LAB_GROUP), 0);
    for (const auto &input : INPUTS)
      EXPECT_TRUE(copy_readable(shared_folder + "/" + input.name, c.lab + "/" + input.name, 0644));
    for (const auto &[name, text] : WRITTEN_INPUTS)
      EXPECT_TRUE(write_owned(c.lab + "/" + name, text, 0, LAB_GROUP, 0644));
    c.err_file = capture.path(label + ".err");
    return c;
  }

  // Starts the group's run as the victim in the case's lab, in a process
  // group of its own, under the umask and a file-size limit (0: none).
  void start(Case &c, const Output_group &g, long file_size = 0) {
    std::vector<std::string> words;
    if (file_size > 0) words = {PRLIMIT, "--fsize=" + std::to_string(file_size)};
    words.insert(words.end(), {SETPRIV, "--reuid=" + std::to_string(VICTIM), "--regid=" + std::to_string(LAB_GROUP),
                               "--groups=" + std::to_string(LAB_GROUP), shared_folder + "/zorvak"});
    words.insert(words.end(), g.args.begin(), g.args.end());
    std::vector<std::string> env = {"HOME=" + c.home, "TMP_4_ZORVAK=" + c.home + "/tmp/", "PATH=/usr/bin:/bin"};
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char **e = environ; *e; e++) {
      if (!strncmp(*e, "ASAN_OPTIONS=", 13)) asan = std::string(*e) + ":detect_leaks=0";
      else if (!strncmp(*e, "LSAN_", 5) || !strncmp(*e, "UBSAN_", 6)) env.push_back(*e);
    }
    env.push_back(asan);
    std::vector<char *> argv, envp;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int err_pipe[2] = {-1, -1};
    if (file_size > 0 && pipe(err_pipe) == 0) {
      posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
      posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
      posix_spawn_file_actions_addclose(&actions, err_pipe[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, c.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addchdir_np(&actions, c.lab.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    fflush(nullptr);
    const mode_t before = umask(UMASK);
    if (posix_spawn(&c.pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) c.pid = -1;
    umask(before);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(c.pid, 0);
    if (err_pipe[0] >= 0) {
      close(err_pipe[1]);
      c.piped_err = std::make_shared<std::string>();
      c.drain = std::make_shared<std::thread>([fd = err_pipe[0], text = c.piped_err] {
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text->append(buf, (size_t)n);
        close(fd);
      });
    }
  }

  // Waits for the run, at most seconds: a run still going then is killed
  // (the case fails). The status: the exit status, or 128 + the signal.
  void finish(Case &c, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    const bool reaped = c.pid <= 0;  // its status is known
    while (c.pid > 0) {
      const pid_t done = waitpid(c.pid, &status, WNOHANG);
      if (done == c.pid) break;
      if (done < 0) return;
      if (std::chrono::steady_clock::now() > end) {
        kill(-c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
        c.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped) c.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (c.drain) {
      c.drain->join();
      c.drain.reset();
      c.result.err = *c.piped_err;
    } else {
      c.result.err = read_file(c.err_file);
    }
  }

  Sandbox capture;
  std::string prefix;
  std::vector<std::string> made;
};

// ---- Refused before any work ----

enum Refusal { OTHER_LINK, OTHER_FILE, OTHER_FIFO, OTHER_SOCKET, OTHER_DEVICE, CHAIN, FOLDER, INPUT };
const char *const REFUSAL_LABELS[] = {"another_users_link",   "another_users_file_sticky",
                                      "another_users_fifo",   "another_users_socket",
                                      "another_users_device", "own_link_through_another_users_link",
                                      "folder",               "hard_link_to_the_input"};

const char *const PRECIOUS = "the victim's own bytes\n";

// Plants what the refusal puts at the row's name; the message the run
// gives (a part).
std::string plant(Refusal r, const Case &c, const Output_row &row, bool *planted) {
  const std::string name = c.lab + "/" + row.output, precious = c.home + "/precious." + row.output;
  bool ok = true;
  std::string message;
  switch (r) {
    case OTHER_LINK:
      ok = plant_link(name, precious, OTHER);
      message = row.output + " is a symbolic link of user " + user_label(OTHER);
      break;
    case OTHER_FILE:
      ok = write_owned(name, "theirs\n", OTHER, OTHER, 0666);
      message = row.output + " is a file of user " + user_label(OTHER);
      break;
    case OTHER_FIFO:
      ok = mkfifo(name.c_str(), 0622) == 0 && chown(name.c_str(), OTHER, OTHER) == 0;
      message = row.output + " is a FIFO of user " + user_label(OTHER);
      break;
    case OTHER_SOCKET:
      ok = make_socket(name) && chown(name.c_str(), OTHER, OTHER) == 0;
      message = row.output + " is a socket of user " + user_label(OTHER);
      break;
    case OTHER_DEVICE:
      ok = make_null_device(name, OTHER);
      message = row.output + " is a character device of user " + user_label(OTHER);
      break;
    case CHAIN: {
      const std::string hop = c.lab + "/hop." + row.output;
      ok = (lstat_of(hop).exists || plant_link(hop, precious, OTHER)) && plant_link(name, hop, VICTIM);
      message = row.output + " leads through " + hop + ", a symbolic link of user " + user_label(OTHER);
      break;
    }
    case FOLDER:
      ok = mkdir(name.c_str(), 0775) == 0 && chown(name.c_str(), VICTIM, LAB_GROUP) == 0;
      message = row.output + " is a directory";
      break;
    case INPUT:
      ok = link((c.lab + "/" + row.input).c_str(), name.c_str()) == 0;
      message = "would write " + row.output + " over the input file " + row.input;
      break;
  }
  *planted = *planted && ok;
  return message;
}

// One output's refusals (or, for a family, all its names at once), run side
// by side.
struct Refusal_param {
  std::string label;
  Output_group group;
  std::vector<Output_row> rows;  // the rows planted at
};

void PrintTo(const Refusal_param &p, std::ostream *os) { *os << p.label; }

class Refused : public OutputRule, public testing::WithParamInterface<Refusal_param> {};

TEST_P(Refused, BeforeAnyWork) {
  const Refusal_param &p = GetParam();
  struct Planted {
    Refusal refusal;
    Case c;
    std::vector<std::string> messages;
    std::vector<std::string> before;   // the lab's names before the run
    int reader = -1;                   // of a FIFO: must read nothing
  };
  std::vector<Planted> cases;
  for (int r = OTHER_LINK; r <= INPUT; r++) {
    if (r == INPUT && p.rows[0].input.empty()) continue;  // the run reads no input
    Planted k;
    k.refusal = Refusal(r);
    k.c = stage(REFUSAL_LABELS[r], r == OTHER_FILE);
    for (const Output_row &row : p.rows)
      ASSERT_TRUE(write_owned(k.c.home + "/precious." + row.output, PRECIOUS, VICTIM, LAB_GROUP, 0600));
    bool planted = true;
    for (const Output_row &row : p.rows) k.messages.push_back(plant(Refusal(r), k.c, row, &planted));
    ASSERT_TRUE(planted) << REFUSAL_LABELS[r];
    if (r == OTHER_FIFO) k.reader = open((k.c.lab + "/" + p.rows[0].output).c_str(), O_RDONLY | O_NONBLOCK);
    k.before = entries(k.c.lab);
    cases.push_back(k);
  }
  for (Planted &k : cases) start(k.c, p.group);
  for (Planted &k : cases) finish(k.c, 30);
  for (Planted &k : cases) {
    const Refusal r = k.refusal;
    SCOPED_TRACE(REFUSAL_LABELS[r]);
    EXPECT_FALSE(k.c.timed_out) << "the run did not end";
    EXPECT_EQ(k.c.result.status, 1) << errors_of(k.c.result.err);
    bool named = false;
    for (const std::string &m : k.messages) named = named || k.c.result.err.find(m) != std::string::npos;
    EXPECT_TRUE(named) << k.messages[0] << "\n" << errors_of(k.c.result.err);
    EXPECT_NE(k.c.result.err.find("[FATAL:"), std::string::npos);
    // nothing written, nothing removed
    EXPECT_EQ(entries(k.c.lab), k.before);
    for (const Output_row &row : p.rows) {
      EXPECT_EQ(read_file(k.c.home + "/precious." + row.output), PRECIOUS) << row.output;
      const Stat s = lstat_of(k.c.lab + "/" + row.output);
      ASSERT_TRUE(s.exists) << row.output;
      if (r == OTHER_FILE) {
        EXPECT_EQ(read_file(k.c.lab + "/" + row.output), "theirs\n") << row.output;
        EXPECT_EQ(s.st.st_uid, OTHER) << row.output;
      }
    }
    if (k.reader >= 0) {
      char got[16];
      EXPECT_LE(read(k.reader, got, sizeof got), 0) << "the other user's reader got the output";
      close(k.reader);
    }
  }
}

std::vector<Refusal_param> refusal_params() {
  std::vector<Refusal_param> params;
  for (const Output_group &g : output_groups()) {
    if (g.family) {
      params.push_back({g.label + "_every_name", g, g.rows});
      continue;
    }
    for (const Output_row &row : g.rows) {
      std::string label = g.label + "_" + row.output;
      for (char &ch : label)
        if (!isalnum((unsigned char)ch)) ch = '_';
      params.push_back({label, g, {row}});
    }
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, Refused, testing::ValuesIn(refusal_params()),
                         [](const testing::TestParamInfo<Refusal_param> &info) { return info.param.label; });

// ---- Written, kept or left ----

void PrintTo(const Output_group &g, std::ostream *os) { *os << g.label; }

class Written : public OutputRule, public testing::WithParamInterface<Output_group> {
 protected:
  // Each output's earlier file: the victim's, mode 0604.
  void earlier_files(const Case &c, const Output_group &g) {
    for (const Output_row &row : g.rows)
      ASSERT_TRUE(write_owned(c.lab + "/" + row.output, earlier(row), VICTIM, LAB_GROUP, 0604));
  }
  static std::string earlier(const Output_row &row) { return "earlier " + row.output + "\n"; }

  // Every output as it was, and no temporary file left in the lab or home.
  void expect_as_before(const Case &c, const Output_group &g) {
    for (const Output_row &row : g.rows)
      EXPECT_EQ(read_file(c.lab + "/" + row.output), earlier(row)) << row.output;
    EXPECT_EQ(partials(c.lab), std::vector<std::string>());
    EXPECT_EQ(partials(c.home), std::vector<std::string>());
  }

  // Stops the run at a late moment: half (or more) of the outputs it keeps
  // back wait under their temporary names in the lab and none has taken its
  // place (the run's first process group and the processes that wrote them,
  // named in the temporary names, stopped), then sends sig and lets them all
  // go on. From the moment the first of them is made the run goes on in
  // short steps between stops, so that the moment is not missed on a busy
  // machine.
  // False when no such moment was seen (the caller tries again). A run
  // stopped where it puts its outputs in place (before the first rename)
  // takes a TERM when they all are; a KILL may come between two renames:
  // the caller tries again then too.
  bool signal_when_late(Case &c, const Output_group &g, int sig) {
    std::set<std::string> waiting, seen;
    for (const Output_row &row : g.rows)
      if (row.kept_back && !row.from_start) waiting.insert(row.output);
    const size_t half = (waiting.size() + 1) / 2;
    const int watch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watch, c.lab.c_str(), IN_CREATE);
    start(c, g);
    // the outputs' names among temporary ones, and the processes that wrote them
    auto bases = [](const std::vector<std::string> &names, std::set<pid_t> *writers) {
      std::set<std::string> found;
      for (const std::string &p : names) {
        const size_t mark = p.find(".zvpart.");
        found.insert(p.substr(1, mark - 1));
        const size_t dot = p.rfind('.'), before = p.rfind('.', dot - 1);
        if (writers) writers->insert((pid_t)atol(p.substr(before + 1, dot - before - 1).c_str()));
      }
      return found;
    };
    auto waiting_in = [&](const std::set<std::string> &found) {
      size_t have = 0;
      for (const std::string &w : waiting) have += found.count(w);
      return have;
    };
    auto read_events = [&](int timeout_ms) {
      alignas(struct inotify_event) char events[8192];
      struct pollfd p = {watch, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return;
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const struct inotify_event *e = reinterpret_cast<const struct inotify_event *>(events + at);
        if (e->len && strstr(e->name, ".zvpart.")) seen.insert(e->name);
        at += (ssize_t)(sizeof(struct inotify_event) + e->len);
      }
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool caught = false;
    std::set<pid_t> writers;
    int status = 0;
    while (!caught && c.pid > 0 && std::chrono::steady_clock::now() < end) {
      read_events(5);
      if (waitpid(c.pid, &status, WNOHANG) == c.pid) c.pid = -1;
      if (c.pid <= 0 || waiting_in(bases({seen.begin(), seen.end()}, nullptr)) == 0) continue;
      // stop, look, go on, at once again
      for (int step = 0; step < 100000 && !caught; step++) {
        const std::vector<std::string> before = partials(c.lab);
        writers.clear();
        bases(before, &writers);
        kill(-c.pid, SIGSTOP);
        for (pid_t pid : writers) kill(pid, SIGSTOP);
        writers.insert(c.pid);
        for (pid_t pid : writers) wait_stopped(pid);
        read_events(0);
        const std::vector<std::string> now = partials(c.lab);
        // every temporary file made so far is still there: none took its place
        bool none_placed = true;
        for (const std::string &name : seen)
          none_placed = none_placed && std::find(now.begin(), now.end(), name) != now.end();
        caught = none_placed && waiting_in(bases(now, nullptr)) >= half;
        if (caught) break;
        kill(-c.pid, SIGCONT);
        for (pid_t pid : writers) kill(pid, SIGCONT);
        if (!none_placed || waitpid(c.pid, &status, WNOHANG) == c.pid) break;
      }
      break;
    }
    close(watch);
    if (c.pid > 0 && (!caught || sig == SIGKILL)) {
      // the first process ends at once; the others (stopped) learn of it
      // before they go on: a child run gets TERM when its parent ends
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      c.result.status = 128 + SIGKILL;
      writers.erase(c.pid);
      c.pid = -1;
    } else if (c.pid > 0) {
      // every stopped process has the signal waiting when it goes on
      for (pid_t pid : writers) kill(pid, sig);
    }
    if (c.pid > 0) kill(-c.pid, SIGCONT);
    for (pid_t pid : writers) kill(pid, SIGCONT);
    c.processes.assign(writers.begin(), writers.end());
    return caught;
  }

  // Stops the run as soon as it has started (it makes its folders in the
  // home), before its outputs, then sends it sig and lets it go on.
  void signal_when_started(Case &c, const Output_group &g, int sig) {
    const int watch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watch, (c.home + "/tmp").c_str(), IN_CREATE);
    inotify_add_watch(watch, c.home.c_str(), IN_CREATE);
    start(c, g);
    struct pollfd p = {watch, POLLIN, 0};
    const bool started = poll(&p, 1, 60000) > 0;
    kill(-c.pid, SIGSTOP);
    wait_stopped(c.pid);
    close(watch);
    EXPECT_TRUE(started);
    kill(c.pid, sig);
    kill(-c.pid, SIGCONT);
  }

  // Waits (a while) until none of the processes lives.
  static void wait_gone(const std::vector<pid_t> &processes) {
    for (pid_t pid : processes)
      for (int i = 0; i < 3000 && kill(pid, 0) == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Waits (a while) until the process is stopped (or gone).
  static void wait_stopped(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 20000; i++) {
      char stat[512] = {};
      const int fd = open(path.c_str(), O_RDONLY);
      const ssize_t n = fd >= 0 ? read(fd, stat, sizeof stat - 1) : -1;
      if (fd >= 0) close(fd);
      const char *close_paren = n > 0 ? strrchr(stat, ')') : nullptr;
      if (!close_paren || !close_paren[1] || strchr("TtZX", close_paren[2])) return;
      if (i > 100) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
};

TEST_P(Written, TogetherOnlyWhenTheRunEndsWell) {
  const Output_group &g = GetParam();
  const std::string other_host = this_host();
  Case fresh = stage("nothing_there"), own = stage("own_file"), link = stage("own_link"),
       dangling = stage("own_link_to_nothing"), device = stage("root_device"), fifo = stage("own_fifo"),
       fifo_once = stage("own_fifo_read_once"), null_link = stage("own_link_to_dev_null"),
       limited = stage("file_size_limit"), early = stage("stopped_early");
  earlier_files(own, g);
  earlier_files(limited, g);
  earlier_files(early, g);
  for (const Output_row &row : g.rows) {
    const std::string target = link.home + "/t." + row.output;
    ASSERT_TRUE(write_owned(target, earlier(row), VICTIM, LAB_GROUP, 0600));
    ASSERT_TRUE(plant_link(link.lab + "/" + row.output, target, VICTIM));
    ASSERT_TRUE(plant_link(dangling.lab + "/" + row.output, dangling.home + "/m." + row.output, VICTIM));
    ASSERT_TRUE(make_null_device(device.lab + "/" + row.output, 0));
    for (const Case *c : {&fifo, &fifo_once}) {
      const std::string pipe = c->lab + "/" + row.output;
      ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
      ASSERT_EQ(chown(pipe.c_str(), VICTIM, LAB_GROUP), 0);
    }
    ASSERT_TRUE(plant_link(null_link.lab + "/" + row.output, "/dev/null", VICTIM));
  }
  // readers that open once, read to the end and close (a second open of
  // the writer finds none)
  std::vector<std::string> heard_once(g.rows.size());
  std::vector<std::thread> once_readers;
  for (size_t i = 0; i < g.rows.size(); i++)
    once_readers.emplace_back([&, i] {
      const int fd = open((fifo_once.lab + "/" + g.rows[i].output).c_str(), O_RDONLY);
      char buf[4096];
      for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) heard_once[i].append(buf, (size_t)n);
      if (fd >= 0) close(fd);
    });
  // readers of the victim's FIFOs, read while the run goes
  std::vector<int> readers;
  std::vector<std::string> heard(g.rows.size());
  for (const Output_row &row : g.rows)
    readers.push_back(open((fifo.lab + "/" + row.output).c_str(), O_RDONLY | O_NONBLOCK));
  std::atomic<bool> run_over{false};
  std::thread listen([&] {
    for (bool last = false; !last;) {
      last = run_over.load();
      char buf[4096];
      for (size_t i = 0; i < readers.size(); i++)
        for (ssize_t n; readers[i] >= 0 && (n = read(readers[i], buf, sizeof buf)) > 0;)
          heard[i].append(buf, (size_t)n);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  Case *side_by_side[] = {&fresh, &own, &link, &dangling, &device, &fifo, &fifo_once, &null_link};
  for (Case *c : side_by_side) start(*c, g);
  start(limited, g, 8);
  for (Case *c : side_by_side) finish(*c, 120);
  finish(limited, 120);
  run_over = true;
  listen.join();
  // a reader whose FIFO the run never opened is let go
  for (const Output_row &row : g.rows) {
    const int fd = open((fifo_once.lab + "/" + row.output).c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  for (std::thread &t : once_readers) t.join();
  // an early stop; a run that ended well before the stop reached it (a small
  // input in an optimised build) is not this case: tried again
  for (int attempt = 1;; attempt++) {
    signal_when_started(early, g, SIGTERM);
    finish(early, 60);
    if (early.result.status != 0 || attempt == 5) break;
    early = stage("stopped_early." + std::to_string(attempt));
    earlier_files(early, g);
  }

  const mode_t made = 0666 & ~UMASK;
  auto mode_for = [](const Output_row &row, mode_t mode) -> mode_t {
    return row.mode == EXECUTABLE ? (mode | S_IXUSR) : mode;
  };
  for (Case *c : side_by_side) {
    EXPECT_FALSE(c->timed_out) << c->lab;
    EXPECT_EQ(c->result.status, 0) << c->lab << "\n" << errors_of(c->result.err);
    EXPECT_EQ(partials(c->lab), std::vector<std::string>()) << c->lab;
    EXPECT_EQ(partials(c->home), std::vector<std::string>()) << c->home;
  }
  for (size_t i = 0; i < g.rows.size(); i++) {
    const Output_row &row = g.rows[i];
    SCOPED_TRACE(row.output);
    // nothing there: a new file of the victim, mode from the umask
    Stat s = lstat_of(fresh.lab + "/" + row.output);
    ASSERT_TRUE(s.exists && S_ISREG(s.st.st_mode));
    EXPECT_EQ(s.st.st_uid, VICTIM);
    EXPECT_EQ(s.st.st_mode & 07777, mode_for(row, made));
    // (an output may be empty for this data: the others below are then too)
    const bool empty = read_file(fresh.lab + "/" + row.output).empty();
    // the victim's file: replaced, its mode kept
    s = lstat_of(own.lab + "/" + row.output);
    ASSERT_TRUE(s.exists && S_ISREG(s.st.st_mode));
    EXPECT_NE(read_file(own.lab + "/" + row.output), earlier(row));
    EXPECT_EQ(s.st.st_mode & 07777, mode_for(row, 0604));
    // the victim's links: followed, they stay
    for (const Case *c : {&link, &dangling}) {
      const std::string target = c->home + (c == &link ? "/t." : "/m.") + row.output;
      EXPECT_TRUE(S_ISLNK(lstat_of(c->lab + "/" + row.output).st.st_mode));
      s = lstat_of(target);
      ASSERT_TRUE(s.exists && S_ISREG(s.st.st_mode)) << target;
      EXPECT_NE(read_file(target), earlier(row));
      EXPECT_EQ(read_file(target).empty(), empty);
      EXPECT_EQ(s.st.st_mode & 07777, mode_for(row, c == &link ? 0600 : made));
    }
    // a device of root and the victim's FIFO: written in place
    EXPECT_TRUE(S_ISCHR(lstat_of(device.lab + "/" + row.output).st.st_mode));
    EXPECT_TRUE(S_ISFIFO(lstat_of(fifo.lab + "/" + row.output).st.st_mode));
    EXPECT_EQ(heard[i].empty(), empty) << "what the victim's reader got";
    EXPECT_TRUE(S_ISFIFO(lstat_of(fifo_once.lab + "/" + row.output).st.st_mode));
    EXPECT_EQ(heard_once[i].empty(), empty) << "what the victim's reader that reads once got";
    // the victim's link to /dev/null: written through, the link stays
    EXPECT_TRUE(S_ISLNK(lstat_of(null_link.lab + "/" + row.output).st.st_mode));
  }
  for (int fd : readers)
    if (fd >= 0) close(fd);
  // a failed write and an early stop: every earlier file as it was
  EXPECT_EQ(limited.result.status, 1) << errors_of(limited.result.err);
  EXPECT_TRUE(limited.result.err.find("CANNOT WRITE") != std::string::npos ||
              limited.result.err.find(strerror(EFBIG)) != std::string::npos)
      << errors_of(limited.result.err);
  expect_as_before(limited, g);
  EXPECT_EQ(early.result.status, 128 + SIGTERM) << errors_of(early.result.err);
  expect_as_before(early, g);

  // a late stop: outputs wait under their temporary names
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; attempt++) {
    Case late = stage("stopped_late." + std::to_string(attempt));
    earlier_files(late, g);
    caught = signal_when_late(late, g, SIGTERM);
    finish(late, 60);
    wait_gone(late.processes);
    if (!caught) continue;
    EXPECT_EQ(late.result.status, 128 + SIGTERM) << errors_of(late.result.err);
    // a TERM that came while the outputs took their places (in one step
    // that no stop interrupts) found them all replaced: not this case
    int replaced = 0;
    for (const Output_row &row : g.rows) replaced += read_file(late.lab + "/" + row.output) != earlier(row);
    if (replaced == (int)g.rows.size() && partials(late.lab).empty()) {
      caught = false;
      continue;
    }
    expect_as_before(late, g);
  }
  EXPECT_TRUE(caught) << "the run never stopped with its outputs waiting";

  // KILL at that moment: the temporary files stay until the victim's next
  // run in the lab, which removes those of dead processes, its own only
  caught = false;
  for (int attempt = 0; attempt < 5 && !caught; attempt++) {
    Case killed = stage("killed." + std::to_string(attempt));
    earlier_files(killed, g);
    caught = signal_when_late(killed, g, SIGKILL);
    finish(killed, 60);
    wait_gone(killed.processes);
    if (!caught) continue;
    EXPECT_EQ(killed.result.status, 128 + SIGKILL);
    bool placing = false;  // the KILL came as they took their places
    for (const Output_row &row : g.rows)
      placing = placing || read_file(killed.lab + "/" + row.output) != earlier(row);
    if (placing) {
      caught = false;
      continue;
    }
    // the killed process's own files stay (a child run, stopped by its
    // end, removes its own)
    const std::vector<std::string> left = partials(killed.lab);
    EXPECT_EQ(left.empty(), g.by_child_run);
    for (const Output_row &row : g.rows)
      EXPECT_EQ(read_file(killed.lab + "/" + row.output), earlier(row)) << row.output;
    const std::string mark = ".zvpart." + other_host + ".";
    const std::string theirs = "." + g.rows[0].output + mark + std::to_string(dead_pid()) + ".AbC123";
    const std::string alive = "." + g.rows[0].output + mark + std::to_string(getpid()) + ".AbC123";
    ASSERT_TRUE(write_owned(killed.lab + "/" + theirs, "x", OTHER, OTHER, 0644));
    ASSERT_TRUE(write_owned(killed.lab + "/" + alive, "x", VICTIM, LAB_GROUP, 0644));
    start(killed, g);
    finish(killed, 120);
    EXPECT_EQ(killed.result.status, 0) << errors_of(killed.result.err);
    const std::vector<std::string> now = partials(killed.lab);
    EXPECT_EQ(std::set<std::string>(now.begin(), now.end()), (std::set<std::string>{theirs, alive}))
        << "the killed run left " << left.size();
  }
  EXPECT_TRUE(caught) << "the run never stopped with its outputs waiting";
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, Written, testing::ValuesIn(output_groups()),
                         [](const testing::TestParamInfo<Output_group> &info) { return info.param.label; });

// ---- Words that may name files ----
// Every word of the option table's word-or-file options (the method table's
// names for "-method" and "-in", the matrices, "input" and "aligned" of
// "-outorder" ...), with four things at the word's name in the working
// folder: nothing; the user's own file; a file of the other user (a method
// file whose program, a script of theirs, would leave a mark in the lab); a
// link of the other user to the user's own file. A word whose option reads
// the user's own file in its place: that file is read, and the run says so
// once; the other user's file or link ends the run before any work, naming
// it and its owner, with nothing run or written. The other words are the
// program's own whatever stands there: nothing of the other user is read.
// Each word is decided as the options are read (here, in this process, as
// root for the user); one word of each option, and the run's defaults, are
// run end to end by the victim in a lab.

struct Word_row {
  std::string label, option, value, word;
  bool file_first = false;
  bool end_to_end = false;
};

void PrintTo(const Word_row &r, std::ostream *os) { *os << r.label; }

// The value the run takes when no library source is named: the default
// method, as a tagged "-in" word.
const char *const DEFAULT_METHOD = "Mproba_pair";

std::vector<Word_row> word_rows() {
  std::vector<Word_row> rows;
  for (const Word_option *o = word_options(); o->option; o++)
    for (const char *const *w = o->words; *w; w++) {
      Word_row r{"", o->option, std::string(o->tag) + *w, *w, o->file_first != 0};
      r.end_to_end = w == o->words || r.value == option_table[option_index(o->option)].def || r.value == DEFAULT_METHOD;
      r.label = without_dash(r.option) + "_" + r.value;
      for (char &ch : r.label)
        if (!isalnum((unsigned char)ch)) ch = '_';
      rows.push_back(r);
    }
  return rows;
}

// The run of a row: its value among a cheap run's words ("-in" with the
// sequences tagged); the default method is the run without a method.
std::vector<std::string> word_run(const Word_row &r) {
  if (r.option == "-in" && r.value == DEFAULT_METHOD) return {"three.fa", "-n_core", "1"};
  if (r.option == "-in") return {"-in", "Sthree.fa", r.value, "-n_core", "1"};
  if (r.option == "-method") return {"three.fa", "-method", r.value, "-n_core", "1"};
  std::vector<std::string> args = {"three.fa"};
  args.insert(args.end(), CHEAP.begin(), CHEAP.end());
  args.insert(args.end(), {r.option, r.value});
  return args;
}

bool is_method_row(const Word_row &r) { return r.option == "-method" || (r.option == "-in" && r.value[0] == 'M'); }
bool is_matrix_row(const Word_row &r) { return r.option == "-matrix" || (r.option == "-in" && r.value[0] == 'X'); }

// The user's own file at a word: a method file of an internal method, or a
// list of the names in reverse order.
std::string own_text(const Word_row &r) {
  if (is_method_row(r))
    return "ZV_METHOD_FORMAT_01\nEXECUTABLE fast_pair\nALN_MODE pairwise\nOUT_MODE fL\nIN_FLAG no_name\n"
           "OUT_FLAG no_name\nSEQ_TYPE S\nADDRESS built_in\nPROGRAM zorvak\n";
  return ">prot3\nA\n>prot2\nA\n>prot1\nA\n";
}

// The other user's file at a word: a method file that starts their script,
// or a matrix of other scores.
std::string other_text(const Word_row &r, const std::string &dir) {
  if (is_method_row(r))
    return "ZV_METHOD_FORMAT_01\nEXECUTABLE " + dir + "/theirs.sh\nALN_MODE pairwise\nOUT_MODE aln\n"
           "IN_FLAG &bnsp\nOUT_FLAG &bnsp\nSEQ_TYPE S\nADDRESS built_in\nPROGRAM theirs.sh\n";
  std::string triangle = "$\n";
  for (int i = 0; i < 276; i++) triangle += "7,";
  return triangle + "\n";
}

enum Word_case { NOTHING, OWN_FILE, OTHER_WORD_FILE, OTHER_WORD_LINK };
const char *const WORD_CASE_LABELS[] = {"nothing_there", "own_file", "another_users_file", "another_users_link"};

// What the refusal of a case says (a part), "" for a case that is no refusal.
std::string word_refusal(const Word_row &r, Word_case k) {
  if (!r.file_first || (k != OTHER_WORD_FILE && k != OTHER_WORD_LINK)) return "";
  const std::string meaning =
      is_method_row(r) ? "the built-in method " + r.word : "the word " + r.word + " of " + r.option;
  if (k == OTHER_WORD_FILE)
    return r.word + " is a file of user " + user_label(OTHER) + ": another user's file is not read in place of " +
           meaning;
  return r.word + " is a symbolic link of user " + user_label(OTHER) + ": another user's link is not read in place of " +
         meaning;
}

// Puts the case's thing at the word's name in dir (the other user's script
// beside it); owner: the user's uid.
bool plant_word(const Word_row &r, Word_case k, const std::string &dir, const std::string &home, uid_t owner) {
  const std::string at = dir + "/" + r.word;
  bool ok = write_owned(dir + "/theirs.sh", "#!/bin/sh\nid > \"$(dirname \"$0\")/ran\"\n", OTHER, OTHER, 0755);
  if (k == OWN_FILE) ok = ok && write_owned(at, own_text(r), owner, owner == VICTIM ? LAB_GROUP : owner, 0644);
  if (k == OTHER_WORD_FILE) ok = ok && write_owned(at, other_text(r, dir), OTHER, OTHER, 0644);
  if (k == OTHER_WORD_LINK)
    ok = ok && write_owned(home + "/mine", own_text(r), owner, owner == VICTIM ? LAB_GROUP : owner, 0644) &&
         symlink((home + "/mine").c_str(), at.c_str()) == 0 && lchown(at.c_str(), OTHER, OTHER) == 0;
  return ok;
}

// The letter scores of a matrix (empty for none), freed.
std::vector<int> letter_scores(int **m) {
  std::vector<int> v;
  for (int a = 0; m && a < 26; a++)
    for (int b = 0; b < 26; b++) v.push_back(m[a][b]);
  if (m) free_int(m, -1);
  return v;
}

// The end of a run, thrown by the exit hook.
struct Run_end {
  int status;
};

class WordsAsFiles : public OutputRule, public testing::WithParamInterface<Word_row> {};

TEST_P(WordsAsFiles, DecidedWhereTheOptionsAreRead) {
  const Word_row &r = GetParam();
  // in this process: what the word names, decided as the options are read
  const std::string here = capture.path("decided." + r.label), home = capture.path("decided_home." + r.label);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  const std::vector<int> built_in = is_matrix_row(r) ? letter_scores(read_matrice(r.word.c_str())) : std::vector<int>();
  for (int k = NOTHING; k <= OTHER_WORD_LINK; k++) {
    SCOPED_TRACE(std::string("decided: ") + WORD_CASE_LABELS[k]);
    std::error_code ec;
    std::filesystem::remove_all(here, ec);
    std::filesystem::remove_all(home, ec);
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_TRUE(plant_word(r, Word_case(k), here, home, geteuid()));
    ASSERT_EQ(chdir(here.c_str()), 0);
    const std::string refusal = word_refusal(r, Word_case(k));
    if (!refusal.empty()) {
      // the run's end is caught here
      connect_exit_hook([](int status) { throw Run_end{status}; });
      testing::internal::CaptureStderr();
      int status = -1;
      try {
        decided_word(r.option.c_str(), r.value.c_str());
      } catch (const Run_end &e) {
        status = e.status;
      }
      connect_exit_hook(nullptr);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1) << err;
      EXPECT_NE(err.find(refusal), std::string::npos) << refusal << "\n" << err;
    } else {
      const std::string tag = r.value.substr(0, r.value.size() - r.word.size());
      const bool replaced = r.file_first && k == OWN_FILE;
      EXPECT_EQ(decided_word(r.option.c_str(), r.value.c_str()), replaced ? tag + "./" + r.word : r.value);
    }
    // a matrix word is the built-in table whatever stands there
    if (is_matrix_row(r)) {
      EXPECT_EQ(letter_scores(read_matrice(r.word.c_str())), built_in);
    }
    EXPECT_FALSE(path_exists(here + "/ran"));
    ASSERT_EQ(chdir(old), 0);
  }
  if (!r.end_to_end) return;

  // end to end: the victim's runs in a lab
  struct Planted {
    Word_case kind;
    Case c;
    std::vector<std::string> before;
  };
  std::vector<Planted> cases;
  for (int k = NOTHING; k <= OTHER_WORD_LINK; k++) {
    Planted p{Word_case(k), stage(std::string(WORD_CASE_LABELS[k]) + "." + r.label), {}};
    ASSERT_TRUE(plant_word(r, Word_case(k), p.c.lab, p.c.home, VICTIM));
    p.before = entries(p.c.lab);
    cases.push_back(p);
  }
  const Output_group g{r.label, word_run(r), {}};
  for (Planted &p : cases) start(p.c, g);
  for (Planted &p : cases) finish(p.c, 60);
  for (Planted &p : cases) {
    SCOPED_TRACE(std::string("run: ") + WORD_CASE_LABELS[p.kind]);
    const std::string &err = p.c.result.err;
    EXPECT_FALSE(p.c.timed_out) << "the run did not end";
    EXPECT_FALSE(path_exists(p.c.lab + "/ran")) << "the other user's program ran";
    const std::string refusal = word_refusal(r, p.kind);
    if (!refusal.empty()) {
      EXPECT_EQ(p.c.result.status, 1) << errors_of(err);
      EXPECT_NE(err.find(refusal), std::string::npos) << refusal << "\n" << errors_of(err);
      EXPECT_EQ(entries(p.c.lab), p.before) << "written before the refusal";
      continue;
    }
    EXPECT_EQ(err.find("another user's"), std::string::npos) << errors_of(err);
    const bool replaced = r.file_first && p.kind == OWN_FILE;
    const std::string meaning =
        is_method_row(r) ? "the built-in method " + r.word : "the word " + r.word + " of " + r.option;
    const std::string note = "WARNING: " + r.word + " is a file of yours: it is read in place of " + meaning + "\n";
    EXPECT_EQ(err.find(note) != std::string::npos, replaced) << errors_of(err);
    EXPECT_EQ(err.find(note), err.rfind(note)) << "said more than once";
    EXPECT_EQ(p.c.result.status, 0) << errors_of(err);
    if (r.option == "-outorder" && (replaced || r.word == "input") && p.c.result.status == 0) {
      // the own file orders the rows (in reverse); the word "input" keeps
      // the input's order
      const std::string aln = read_file(p.c.lab + "/three.aln");
      const size_t first = aln.find("prot1"), third = aln.find("prot3");
      ASSERT_NE(first, std::string::npos) << aln;
      ASSERT_NE(third, std::string::npos) << aln;
      EXPECT_EQ(third < first, replaced) << aln;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWord, WordsAsFiles, testing::ValuesIn(word_rows()),
                         [](const testing::TestParamInfo<Word_row> &info) { return info.param.label; });

}  // namespace
