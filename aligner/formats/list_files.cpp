/*
 * Reads small list files (rename pairs, groups, library lists) into the program's own arrays, and
 * writes the letter counts of alignment columns. The readers share lines_of, which gives no lines
 * for a null or unreadable file, so they then return an empty table or list. The counts go to a
 * file of their own, or through a temporary table to an outside program whose p-value is picked
 * from its output.
 */
#include "formats/list_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/column_counts.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

std::vector<std::string> lines_of(const char *file) {
  std::vector<std::string> lines;
  std::ifstream in(file ? file : "", std::ios::binary);
  std::string l;
  while (std::getline(in, l)) {
    // getline removes only the LF, so the CR of a CR LF line end is taken off here.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

}  // namespace

char ***read_rename_file(const char *file, int mode) {
  std::vector<std::string> lines = lines_of(file);
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t width = 100;  // names longer than 100 characters get wider entries
  // Any other mode reads no pairs and returns a table with none filled in.
  if (mode == 1 || mode == 2)
    for (const std::string &l : lines) {
      std::istringstream in(l);
      std::string a, b;
      if (!(in >> a)) continue;  // blank lines are skipped, as the code list starts with one
      // A line with a single word ends the reading; the pairs before it are kept.
      if (!(in >> b)) break;
      // Mode 2 reverses the direction: the line "a b" is stored as b, a.
      if (mode == 2) std::swap(a, b);
      width = std::max(width, std::max(a.size(), b.size()));
      pairs.push_back({a, b});
    }
  // Sized by the number of lines plus one, which leaves at least one entry after the last pair;
  // the extra character in width holds the closing null.
  char ***table = static_cast<char ***>(declare_arrayN(3, sizeof(char), (int)lines.size() + 1, 2, (int)width + 1));
  for (size_t k = 0; k < pairs.size(); k++) {
    memcpy(table[k][0], pairs[k].first.c_str(), pairs[k].first.size() + 1);
    memcpy(table[k][1], pairs[k].second.c_str(), pairs[k].second.size() + 1);
  }
  return table;
}

char ***read_group(const char *file) {
  std::vector<std::string> lines = lines_of(file);
  std::vector<char **> groups;
  for (const std::string &l : lines)
    if (!l.empty() && l[0] == '>') groups.push_back(string2list(l.c_str() + 1));
  // One slot more than there are groups, which the loop below does not fill.
  char ***out = static_cast<char ***>(vcalloc(groups.size() + 1, sizeof(char **)));
  for (size_t k = 0; k < groups.size(); k++) out[k] = groups[k];
  return out;
}

char **read_lib_list(const char *file, int *n) {
  std::vector<std::string> kept;
  for (const std::string &l : lines_of(file))
    if (!l.empty() && l.find("ZV_LIB_LIST_FORMAT_01") == std::string::npos) kept.push_back(l);
  if (n) *n = (int)kept.size();
  size_t w = 1;
  for (const std::string &k : kept) w = std::max(w, k.size() + 1);
  // At least one row is allocated, so an empty list is still a valid array.
  char **list = declare_char(kept.empty() ? 1 : (int)kept.size(), (int)w);
  for (size_t k = 0; k < kept.size(); k++) memcpy(list[k], kept[k].c_str(), kept[k].size() + 1);
  return list;
}

int output_freq_mat(const char *file, Alignment *A) {
  if (!A) return 1;
  FILE *fp = vfopen(file, "w");
  write_freq_mat(fp, A);
  vfclose(fp);
  return 1;
}

void write_freq_mat(FILE *fp, Alignment *A) {
  // Row c holds the counts of the letter 'A' + c for each column, with the gaps in a row of their
  // own. The table belongs to this function and is freed at its end.
  int **counts = aln2count_mat(A);
  for (int c = 0; c < 26; c++) {
    fprintf(fp, "%c |", 'A' + c);
    for (int k = 0; k < A->len_aln; k++) fprintf(fp, "%d ", counts[c][k]);
    fprintf(fp, "\n");
  }
  fprintf(fp, "- |");
  for (int k = 0; k < A->len_aln; k++) fprintf(fp, "%d ", counts[ZV_COUNT_GAP_ROW][k]);
  free_int(counts, -1);
}

float output_maln_pval(const char *file, Alignment *A) {
  // A missing program, a failed run or a result without the value is
  // reported; none of them is read as a p-value of 0.
  char *program = pg2path("gmat-inf-gc-v2c");
  if (!program) {
    add_warning(stderr, "gmat-inf-gc-v2c is not installed: no p-value written to %s [%s:WARNING]", file, PROGRAM);
    return 0;
  }
  vfree(program);
  char *table = vtmpnam(nullptr);
  char *result = vtmpnam(nullptr);
  output_freq_mat(table, A);
  // Both temporary names are quoted because the command goes through a shell.
  printf_system("more %s | gmat-inf-gc-v2c -A abcdefghijklmnopqrstuvwxyz> %s ::RETURN_ON_FAILURE::", shell_quote_text(table).c_str(),
                shell_quote_text(result).c_str());
  float value = 0;
  bool found = false;
  if (file_exists(nullptr, result)) {
    std::ifstream in(result);
    std::string word;
    while (in >> word)
      if (word == "ln(p-value):") {
        if (in >> word) {
          char *end = nullptr;
          value = strtof(word.c_str(), &end);
          // strtof leaves end at the start of the word when it reads no number, so a label
          // followed by other text counts as not found.
          found = end && end != word.c_str();
        }
        break;
      }
  }
  // Removed before the test of found, so that both ways out leave no temporary files.
  vremove(table);
  vremove(result);
  if (!found) {
    add_warning(stderr, "gmat-inf-gc-v2c gave no ln(p-value): no p-value written to %s [%s:WARNING]", file, PROGRAM);
    return 0;
  }
  // Opened only once a value is in hand: a failed run neither creates the file nor empties an
  // existing one.
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "%.6f\n", value);
  vfclose(fp);
  return value;
}
