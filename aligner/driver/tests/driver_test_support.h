// Test support: a private folder per test and runs of the built zorvak in
// it with a clean environment (HOME and the temporary base inside the
// folder), capturing status, standard output and standard error.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Zorvak_run {
  int status = -1;
  std::string out, err;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes a file below the folder and returns its path.
  std::string write(const std::string &name, const std::string &text) const;
  // Runs zorvak with the words after the program word, in the folder, with
  // input as its standard input (none when empty).
  Zorvak_run run(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                 const std::string &input = "") const;
  // The same run started in the background: its pid (-1 when it could not
  // start); finish waits for it and collects what it wrote.
  int start(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
            const std::string &input = "") const;
  Zorvak_run finish(int pid) const;
  // A command line run by bash in the folder as a user types it, the built
  // zorvak first on the search path (env as for start); finish collects it.
  int start_command(const std::string &line, const std::vector<std::string> &env = {}) const;
  // Later runs start under a file-size limit of that many bytes (prlimit;
  // 0: none).
  void limit_file_size(long bytes) { file_size_ = bytes; }

 private:
  int spawn(const std::string &program, std::vector<std::string> words, const std::vector<std::string> &env,
            const std::string &input) const;
  std::string dir_;
  long file_size_ = 0;
};

std::string read_file(const std::string &path);
bool path_exists(const std::string &path);
// The value words that the log line of an option shows ("" when the line is
// missing; the n-th line of that option for which > 0).
std::string log_values(const std::string &log, const std::string &option, int which = 0);
// name (up to the first blank) -> row of a FASTA text.
std::map<std::string, std::string> fasta_row_map(const std::string &text);
// Every sequence of the FASTA input is a row of the output (FASTA, or
// Clustal when it begins with its header), and all rows have one length (a
// GoogleTest failure otherwise).
void expect_aligned(const std::string &input, const std::string &output);
