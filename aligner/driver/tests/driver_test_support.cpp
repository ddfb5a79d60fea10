/*
 * Runs the built zorvak as a child process in a private folder and turns what it wrote into
 * strings and maps that tests can compare. Both ways of starting a run end in spawn, which sends
 * the child's output to .out and .err in the folder; finish waits for the pid, reads the two files
 * and removes them. Their names are fixed, so a Sandbox can have only one run between start and
 * finish. The text helpers need no Sandbox, and expect_aligned builds on the two row maps.
 */
#include "driver_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/tests/test_util.h"

// POSIX leaves this declaration to the program.
extern char **environ;

Sandbox::Sandbox() {
  const char *t = getenv("TMPDIR");
  std::string pattern = std::string(t && *t ? t : "/tmp") + "/zv_driver_test.XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) dir_ = buf.data();
  std::filesystem::create_directories(dir_ + "/home");
  std::filesystem::create_directories(dir_ + "/tmp");
}

Sandbox::~Sandbox() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string Sandbox::write(const std::string &name, const std::string &text) const {
  const std::string p = path(name);
  // The name may hold folders of its own, as in "home/.zorvak_defaults".
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is complete when
  // the path is returned.
  std::ofstream(p) << text;
  return p;
}

Zorvak_run Sandbox::run(const std::vector<std::string> &args, const std::vector<std::string> &env,
                        const std::string &input) const {
  return finish(start(args, env, input));
}

int Sandbox::start(const std::vector<std::string> &args, const std::vector<std::string> &env,
                   const std::string &input) const {
  std::string program = ZORVAK_BIN;
  std::vector<std::string> words = {program};
  if (file_size_ > 0) {
    program = "/usr/bin/prlimit";  // which runs zorvak in its own place (same pid)
    words = {program, "--fsize=" + std::to_string(file_size_), ZORVAK_BIN};
  }
  words.insert(words.end(), args.begin(), args.end());
  return spawn(program, words, env, input);
}

int Sandbox::start_command(const std::string &line, const std::vector<std::string> &env) const {
  const std::string bin = std::filesystem::path(ZORVAK_BIN).parent_path().string();
  std::vector<std::string> with_path = {std::string("PATH=") + bin + ":" +
                                        (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  // The caller's entries come last, so a PATH among them replaces this one when spawn resolves
  // repeated names.
  with_path.insert(with_path.end(), env.begin(), env.end());
  return spawn("/bin/bash", {"bash", "-c", line}, with_path, "");
}

int Sandbox::spawn(const std::string &program, std::vector<std::string> words, const std::vector<std::string> &env,
                   const std::string &input) const {
  std::vector<std::string> envs = {"HOME=" + dir_ + "/home", "TMP_4_ZORVAK=" + dir_ + "/tmp/",
                                   std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  // Of the test's own environment only PATH and the sanitizer settings reach the child.
  for (char **e = environ; *e; e++)
    if (!strncmp(*e, "ASAN_", 5) || !strncmp(*e, "LSAN_", 5) || !strncmp(*e, "UBSAN_", 6)) envs.push_back(*e);
  for (const std::string &e : env) {
    // The key keeps its "=", so "HOME=" cannot match a longer name that begins with HOME. Every
    // entry of env must have one: without it the key is empty and matches all earlier entries.
    const std::string key = e.substr(0, e.find('=') + 1);
    for (std::string &old : envs)
      if (old.compare(0, key.size(), key) == 0) old.clear();
    envs.push_back(e);
  }
  // Pointers are taken only once envs is complete, since a push_back may move its strings.
  std::vector<char *> envp;
  for (std::string &e : envs)
    if (!e.empty()) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  const std::string out = path(".out"), err = path(".err");
  const std::string in = input.empty() ? std::string("/dev/null") : write(".in", input);
  fflush(nullptr);
  // Spawned rather than forked: a fork copies the page tables of this large
  // sanitizer process for every run.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File names in the arguments are relative to the sandbox folder because the child starts there.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave pid undefined, so a failure is set to -1,
  // which finish takes as nothing to wait for.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Zorvak_run Sandbox::finish(int pid) const {
  const std::string out = path(".out"), err = path(".err");
  Zorvak_run r;
  int status = 0;
  // The status stays -1 when the run never started, is the exit code after a normal end, and 128
  // when a signal ended it.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  r.out = read_file(out);
  r.err = read_file(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

// A file that cannot be opened reads as "", the same as an empty one; path_exists tells them
// apart.
std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool path_exists(const std::string &path) {
  struct stat s;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &s) == 0;
}

std::string log_values(const std::string &log, const std::string &option, int which) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, option.size(), option) != 0) continue;
    const size_t tab = line.find('\t');
    // Only blanks may stand between the name and the tab, so "-in" does not match a line for
    // "-infile".
    if (tab == std::string::npos || line.find_first_not_of(' ', option.size()) != tab) continue;
    // Counts down over matching lines only: with which 1 the first match is skipped and the second
    // is used.
    if (which-- > 0) continue;
    // name, type, [flag], then the values
    const size_t flag = line.find(']', tab);
    std::string values = flag == std::string::npos ? "" : line.substr(flag + 1);
    std::string words, w;
    std::istringstream v(values);
    while (v >> w) words += (words.empty() ? "" : " ") + w;
    return words;
  }
  return "";
}

// Lines that follow a header are joined into one row, and records that share a name run together
// under it.
std::map<std::string, std::string> fasta_row_map(const std::string &text) {
  std::map<std::string, std::string> rows;
  std::istringstream in(text);
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>')
      name = line.substr(1, line.find_first_of(" \t") - 1);
    else
      rows[name] += line;
  }
  return rows;
}

// name -> row of a Clustal text: the lines "name residues" after the
// header (conservation lines begin with a blank).
std::map<std::string, std::string> clustal_row_map(const std::string &text) {
  std::map<std::string, std::string> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ' ') continue;
    std::istringstream words(line);
    std::string name, residues;
    // A row's pieces from successive blocks are joined, and a third word on the line is ignored.
    if (words >> name >> residues) rows[name] += residues;
  }
  return rows;
}

void expect_aligned(const std::string &input, const std::string &output) {
  const std::map<std::string, std::string> in = fasta_row_map(input),
                                           out = output.rfind("CLUSTAL", 0) == 0 ? clustal_row_map(output)
                                                                                 : fasta_row_map(output);
  // Equal counts, together with each output name being found in the input below, mean that no
  // sequence is missing.
  ASSERT_EQ(out.size(), in.size()) << output;
  for (const auto &[name, row] : out) {
    EXPECT_EQ(row.size(), out.begin()->second.size()) << name;
    // This must come before in.at, which throws for an unknown name.
    ASSERT_TRUE(in.count(name)) << name;
    EXPECT_EQ(zvt::ungapped(row), in.at(name)) << name;
  }
}
