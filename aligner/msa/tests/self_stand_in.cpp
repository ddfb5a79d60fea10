// Child runs of the aligner start the running executable: in this test
// program that is the test program itself. When it is started with the
// aligner's words ("-profile", "-special_mode", "-infile=...", "-seq"), it acts as a
// small stand-in before any test runs: it appends its arguments as one line
// to the file named by ZV_CHILD_LOG, writes the rows of its inputs (FASTA
// records, each file's rows kept, all padded with '-' to one width) to the
// output file and ends; with ZV_CHILD_FAIL set it ends with status 3.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string word;
  while (std::getline(in, word, '\0')) args.push_back(word);
  return args;
}

void read_records(const std::string &file, std::vector<std::pair<std::string, std::string>> &rows) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>')
      rows.emplace_back(line.substr(1), "");
    else if (!rows.empty())
      rows.back().second += line;
  }
}

int stand_in(const std::vector<std::string> &args) {
  if (const char *log = getenv("ZV_CHILD_LOG")) {
    std::ofstream out(log, std::ios::app);
    for (size_t i = 1; i < args.size(); i++) out << (i > 1 ? " " : "") << args[i];
    out << "\n";
  }
  if (getenv("ZV_CHILD_FAIL")) return 3;
  std::vector<std::pair<std::string, std::string>> rows;
  std::string outfile;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string &a = args[i];
    if (a == "-profile") {
      for (size_t j = i + 1; j < args.size() && args[j][0] != '-'; j++) read_records(args[j], rows);
    } else if (a == "-seq" && i + 1 < args.size()) {
      read_records(args[i + 1], rows);
    } else if (a.rfind("-infile=", 0) == 0) {
      read_records(a.substr(8), rows);
    } else if (a.rfind("-outfile=", 0) == 0) {
      outfile = a.substr(9);
    } else if (a == "-outfile" && i + 1 < args.size()) {
      outfile = args[i + 1];
    }
  }
  size_t width = 0;
  for (auto &r : rows) width = std::max(width, r.second.size());
  std::ofstream out(outfile);
  for (auto &r : rows) out << ">" << r.first << "\n" << r.second << std::string(width - r.second.size(), '-') << "\n";
  return 0;
}

struct Stand_in_check {
  Stand_in_check() {
    const std::vector<std::string> args = own_arguments();
    for (const std::string &a : args)
      if (a == "-profile" || a == "-special_mode") _exit(stand_in(args));
  }
} stand_in_check;

}  // namespace
