// Test helpers: a temporary folder per test, small file writers and looks at
// names.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "assembly.h"
#include "common.h"
#include "input.h"
#include "outputs.h"

namespace vesk_test {

inline std::string make_tmpdir() {
  const char *base = std::getenv("TMPDIR");
  std::string t = std::string(base ? base : "/tmp") + "/vesk_test_XXXXXX";
  char *p = mkdtemp(&t[0]);
  if (!p) std::abort();
  return t;
}

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> dir_entries(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether the name exists (a link to nothing included), and whether it is a
// symbolic link.
inline bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline bool is_link(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline void remove_tree(const std::string &dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

// A temporary folder and a fresh run record per test.
class VeskTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_tmpdir(); }
  void TearDown() override { remove_tree(dir); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // Writes the reads (and qualities when given) and reads them into rec,
  // opening the other inputs as the driver does.
  void load_into(vesk::Assembly &rec, const std::string &fasta, const std::string &qual = "") {
    write_file(path("r.fa"), fasta);
    if (!qual.empty()) write_file(path("r.fa.qual"), qual);
    vesk::read_reads(rec, path("r.fa").c_str());
    vesk::open_inputs(rec, path("r.fa").c_str());
    rec.reads.istherequal = vesk::ReadQual(rec, path("r.fa").c_str());
  }
  void load(const std::string &fasta, const std::string &qual = "") { load_into(run, fasta, qual); }
  std::string dir;
  vesk::Assembly run;
};

// What the run has written to its information file so far (the file is
// under its temporary name until the run commits).
inline std::string info_text(vesk::Assembly &rec) {
  std::fflush(rec.log.infop);
  return read_file(vesk_out::written_name(rec.log.infop));
}

// A socket bound at path (its file stays when the socket is closed).
inline bool make_socket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

template <class Rng>
std::string random_bases(Rng &rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
  return s;
}

inline std::string seq_of(const char *p, int n) { return std::string(p + 1, static_cast<size_t>(n)); }

}  // namespace vesk_test
