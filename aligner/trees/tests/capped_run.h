#pragma once
// Runs a built program for the tests under a watch of its resident size, so
// that a run that grows past the cap is ended (SIGKILL to its process group)
// before it can starve the machine: in a private folder with its own home and
// temporary base, standard output and error kept. Used by the large-input
// tests of trees, comparison and rapsel, and by rapsel's end-to-end runs.
#include <string>
#include <vector>

namespace zvcap {

struct Capped_run {
  int status = -1;       // exit status; 128 + signal when killed by one
  bool over_cap = false;  // ended by the watch: the resident size passed the cap
  bool timed_out = false;
  long peak_kb = 0;      // the largest resident size of the run
  std::string out, err;
};

// Runs program with args in dir, HOME and TMP_4_ZORVAK below it; settings
// ("NAME=value") replace those of the same name. cap_mb of resident memory
// (0: no cap), limit_s seconds of wall time (0: no limit).
Capped_run run_in(const std::string &dir, const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &settings, long cap_mb, int limit_s);

// A private folder (mkdtemp under the test's temporary folder) removed with
// the object.
class Capped_dir {
 public:
  Capped_dir();
  ~Capped_dir();
  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes a file below the folder; returns its path.
  std::string write(const std::string &name, const std::string &text) const;
  // Runs program with args in the folder; cap_mb of resident memory, limit
  // seconds of wall time.
  Capped_run run(const std::string &program, const std::vector<std::string> &args, long cap_mb,
                 int limit_s = 60) const;

 private:
  std::string dir_;
};

}  // namespace zvcap
