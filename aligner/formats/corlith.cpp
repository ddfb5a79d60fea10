// Converter of corlith list files (declared in seq_readers.h).
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formats/seq_readers.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"

namespace {

// Entry names become file names in the current directory: no directory part.
std::string file_safe(std::string name) {
  for (char &c : name)
    if (c == '/') c = '_';
  return name.empty() ? std::string("_") : name;
}

// Copies the result of shell_quote into a string and frees the C block at once, so callers own
// nothing.
std::string quoted(const std::string &word) {
  char *q = shell_quote(word.c_str());
  std::string s = q;
  vfree(q);
  return s;
}

void append(const char *file, const std::string &text) {
  if (FILE *fp = vfopen_or_null(file, "a")) {
    fputs(text.c_str(), fp);
    vfclose(fp);
  }
}

}  // namespace

// Splits one entry into its ">P1;" records and writes them to <name>.pep, with the comment lines
// alone in <name>.check. Both files are attempted even when no record is found, and a file that
// cannot be opened is skipped without changing the returned record count.
int process_corlith_entry(const char *text, const char *name) {
  std::string t = text ? text : "", n = file_safe(name ? name : "");
  struct Record {
    std::string name, comment, residues;
  };
  std::vector<Record> recs;
  size_t i = 0;
  while ((i = t.find(">P1;", i)) != std::string::npos) {
    i += 4;
    Record r;
    size_t e = t.find('\n', i);
    r.name = t.substr(i, e == std::string::npos ? std::string::npos : e - i);
    // The name ends at the first blank or carriage return. A header that is the last line, with no
    // newline, is dropped by the break below.
    r.name = r.name.substr(0, r.name.find_first_of(" \t\r"));
    if (e == std::string::npos) break;
    i = e + 1;
    e = t.find('\n', i);
    r.comment = t.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (!r.comment.empty()) r.comment.pop_back();  // the comment line loses its last character
    i = e == std::string::npos ? t.size() : e + 1;
    // The '*' ends the residues; without one they run to the end of the text. "MK-V 1" becomes
    // "mk-v1": letters are lower-cased, other printable symbols stay, blanks and line ends go.
    while (i < t.size() && t[i] != '*') {
      unsigned char c = (unsigned char)t[i++];
      if (isalpha(c)) r.residues += (char)tolower(c);
      else if (isprint(c) && c != ' ') r.residues += (char)c;
    }
    recs.push_back(r);
  }
  FILE *pep = vfopen_or_null((n + ".pep").c_str(), "w");
  FILE *check = vfopen_or_null((n + ".check").c_str(), "w");
  for (const Record &r : recs) {
    if (pep) fprintf(pep, ">%s %s\n%s\n", r.name.c_str(), r.comment.c_str(), r.residues.c_str());
    if (check) fprintf(check, "%s\n", r.comment.c_str());
  }
  if (pep) vfclose(pep);
  if (check) vfclose(check);
  return (int)recs.size();
}

int get_corlith_list_zv_seq(const char *file) {
  char *text = file2string(file);
  if (!text) return 0;
  std::string t = text;
  vfree(text);
  // These files are emptied first because append only adds to them, and lists from an earlier run
  // would otherwise stay in front.
  for (const char *f : {"corlith_seq_list_large", "make_dir", "corlith_length"})
    if (FILE *fp = vfopen_or_null(f, "w")) vfclose(fp);
  for (int k = 0; k <= 8; k++) {
    std::string f = "corlith_nseq" + std::to_string(k);
    if (FILE *fp = vfopen_or_null(f.c_str(), "w")) {
      fprintf(fp, "%d", k);
      vfclose(fp);
    }
  }
  std::map<int, int> per_count;  // grows with the largest count met
  int entries = 0;
  // Walks entries of the form #name#, one skipped character, body, '#'. For "#a/b#" followed by a
  // newline and one record, the files are a_b.pep and a_b.check and the return value of
  // process_corlith_entry is 1. An entry without its closing '#' ends the walk.
  size_t i = t.find('#');
  while (i != std::string::npos && i < t.size()) {
    while (i < t.size() && t[i] == '#') i++;
    size_t e = t.find('#', i);
    if (e == std::string::npos) break;
    std::string name = t.substr(i, e - i);
    i = e;
    while (i < t.size() && t[i] == '#') i++;
    if (i < t.size()) i++;  // the first character after the run
    e = t.find('#', i);
    if (e == std::string::npos) break;
    std::string body = t.substr(i, e - i);
    int n = process_corlith_entry(body.c_str(), name.c_str());
    std::string safe = file_safe(name), q = quoted(safe);
    // Entries of up to 8 records go to the list of their own count, larger ones share
    // corlith_seq_list_large.
    std::string list = n <= 8 ? "corlith_nseq" + std::to_string(n) : std::string("corlith_seq_list_large");
    append(list.c_str(), safe + ".pep\n");
    // Only the command text is written here. The names are quoted because they come from the input
    // and become shell words.
    append("make_dir", "mkdir " + q + "\nmv " + quoted(safe + ".pep") + " " + q + "\nmv " + quoted(safe + ".check") +
                           " " + q + "\n");
    per_count[n]++;
    entries++;
    i = t.find('#', e + 1);  // text after the closing '#' is ignored
  }
  if (!per_count.empty()) {
    std::string lines;
    // The map is ordered, so its last key is the largest count. Counts 1, 1 and 3 print 0: 0, 1:
    // 2, 2: 0 and 3: 1.
    for (int k = 0; k <= per_count.rbegin()->first; k++)
      lines += std::to_string(k) + ": " + std::to_string(per_count.count(k) ? per_count[k] : 0) + "\n";
    append("corlith_length", lines);
  }
  return entries;
}
