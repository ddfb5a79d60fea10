/*
 * Reads the whole file into lines, passes over the header block, and takes the names and the row
 * order from the first block after it. That block is then gone through again along with the later
 * ones, each chunk being appended to the row its name points to. Both passes use parse to split a
 * line. The finished rows are copied into the alignment at the end.
 */
#include "formats/gotoh_reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "base/strings.h"

namespace {

struct Gotoh_line {
  std::string chunk, name;
};

// "integer chunk name [name]"; false when the line does not hold the three fields.
bool parse(const std::string &l, Gotoh_line &out) {
  std::istringstream in(l);
  std::string number, chunk, name, fourth;
  if (!(in >> number >> chunk >> name)) return false;
  char *end = nullptr;
  strtol(number.c_str(), &end, 10);
  // The first field must be a number to its last character: "12" passes, "12a" does not.
  if (end == number.c_str() || *end) return false;
  // When there is a fourth field it replaces the third as the name.
  if (in >> fourth) name = fourth;
  if (!chunk.empty() && chunk.back() == '|') chunk.pop_back();
  out.chunk = chunk;
  out.name = name.substr(0, 100);
  return true;
}

}  // namespace

Alignment *read_gotoh_aln(const char *file, Alignment *A) {
  if (!file || !check_file_exists(file)) return nullptr;
  std::vector<std::string> lines;
  {
    std::ifstream in(file, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
  }
  auto blank = [&](size_t i) { return isblanc(lines[i].c_str()) != 0; };
  size_t i = 0;
  while (i < lines.size() && blank(i)) i++;
  while (i < lines.size() && !blank(i)) i++;  // header block
  while (i < lines.size() && blank(i)) i++;
  std::vector<std::string> names;
  std::unordered_map<std::string, int> row_of;  // a name's last row
  Gotoh_line g;
  // This pass runs on k and leaves i at the start of the block, because the residues of the same
  // lines are collected below.
  for (size_t k = i; k < lines.size() && !blank(k) && parse(lines[k], g); k++) {
    if (row_of.count(g.name)) {
      fprintf(stderr, "\nWARNING (get_amps_seq_name): Sequence %s Duplicated in File %s ", g.name.c_str(), file);
      if (!getenv("ALLOW_DUPLICATE")) {
        fprintf(stderr, " [FATAL:%s]\n", PROGRAM);
        myexit(1);
        return nullptr;
      }
    }
    row_of[g.name] = (int)names.size();
    names.push_back(g.name);
  }
  const size_t n = names.size();
  std::vector<std::string> rows(n);
  // Case is kept only when the caller passes an alignment whose residue_case is 2; otherwise
  // residues become lower case.
  const bool keep_case = A && A->residue_case == 2;
  while (i < lines.size() && n) {
    size_t matched = 0;
    // A block ends after n matched lines. Lines that do not parse or carry an unknown name are
    // passed over without being counted.
    for (; i < lines.size() && matched < n; i++) {
      if (!parse(lines[i], g)) continue;
      const auto at = row_of.find(g.name);
      if (at == row_of.end()) continue;
      const int r = at->second;
      for (char c : g.chunk)
        if (isgraph((unsigned char)c)) rows[r] += keep_case ? c : (char)tolower((unsigned char)c);
      matched++;
    }
    while (i < lines.size() && blank(i)) i++;
  }
  // The width includes the closing null character, and starts at 1 so that a file without rows
  // still gets a valid size.
  size_t w = 1;
  for (const std::string &r : rows) w = std::max(w, r.size() + 1);
  A = realloc_aln2(A ? A : declare_aln(nullptr), (int)n + 1, (int)w);
  for (size_t k = 0; k < n; k++) {
    snprintf(A->name[k], 101, "%s", names[k].c_str());
    memcpy(A->seq_al[k], rows[k].c_str(), rows[k].size() + 1);
    int len = 0;
    for (char c : rows[k])
      if (!is_gap(c)) len++;
    A->len[k] = len;
  }
  A->nseq = (int)n;
  // The first row's length, gaps included, stands for the alignment, while len above counts
  // residues only.
  A->len_aln = n ? (int)rows[0].size() : 0;
  return A;
}
