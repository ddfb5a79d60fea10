/*
 * Reads a sequence file whose layout is guessed from its first line that is neither empty nor
 * indented. The path runs from cw_read_sequences through get_sequence to readseqs, which fills the
 * symbol table, loads the lines, lets check_infile set the layout and count, and then picks the
 * block, EMBL or sequential reader. Names are cut and checked for duplicates before C arrays are
 * allocated. The table, lines, layout and cursor are shared by the whole file, so one read must
 * finish before another starts.
 */
#include "formats/fallback_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/console.h"
#include "formats/seq_readers.h"
#include "formats/text_checks.h"
#include "alphabet/seq_type.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/text_case.h"
#include "system/file_text.h"

// The accepted symbols, in upper case. J and O are absent, so add_residues drops them along with
// digits and blanks.
const char *amino_acid_codes = "ABCDEFGHIKLMNPQRSTUVWXYZ-";

namespace {

const int kMaxNames = 100;
const int kMaxResidues = 10000;

enum { UNKNOWN_LAYOUT, EMBLSWISS, PIR, PEARSON, GDE, CLUSTAL, MSF };

// Maps a character to its upper-case symbol, with 0 for one to drop. It is all zero until
// fill_chartab runs, and add_residues would then accept nothing.
char chartab[128];
std::vector<std::string> lines;  // the file being read
int layout = UNKNOWN_LAYOUT;
size_t cursor = 0;  // next line for the sequential layouts

bool starts(const std::string &l, const char *code) { return linetype(l.c_str(), code); }
bool blank(const std::string &l) { return blankline(l.c_str()); }

// Takes at most kMaxNames characters after the leading blanks. The copy into a terminated buffer
// is needed because rtrim and blank_to_ edit C strings in place.
std::string clean_name(const std::string &line, size_t from) {
  while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) from++;
  std::string n = from < line.size() ? line.substr(from, kMaxNames) : std::string();
  std::vector<char> b(n.begin(), n.end());
  b.push_back('\0');
  rtrim(b.data());
  blank_to_(b.data());
  return b.data();
}

// The name of an EMBL/SwissProt ID line (from its sixth character), without
// the ';' that ends an EMBL name word ("ID   DD231055; SV 1; ...").
std::string id_line_name(std::string line) {
  // The min covers a line with nothing after the tag, where the search gives npos. The ';' must go
  // before clean_name, which would turn it into '_': the example would end up as "DD231055_".
  const size_t b = std::min(line.find_first_not_of(" \t", 5), line.size());
  size_t e = line.find_first_of(" \t", b);
  if (e == std::string::npos) e = line.size();
  if (e > b && line[e - 1] == ';') line.erase(e - 1, 1);
  return clean_name(line, 5);
}

// Appends the accepted symbols of text; false once the sequence is full.
bool add_residues(std::string &seq, const std::string &text, const std::string &name, size_t from = 0,
                  bool msf = false) {
  for (size_t i = from; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    // MSF writes gaps as '.', which the table would drop, shifting the row against the others.
    // Both replacements must therefore come before the lookup.
    if (msf && c == '*') c = 'X';
    if (msf && c == '.') c = '-';
    if (c >= 128 || !chartab[c]) continue;
    // Tested only when a further accepted symbol arrives, so a sequence of exactly 10000 residues
    // gives no warning. Callers stop adding after false, which keeps the warning to one per
    // sequence.
    if ((int)seq.size() >= kMaxResidues) {
      warning("Sequence %s truncated to %d residues", name.c_str(), kMaxResidues);
      return false;
    }
    seq += chartab[c];
  }
  return true;
}

// Sets layout and counts the sequences. For sequential layouts the count is the number of header
// lines, for block layouts the number of lines in the first block.
int check_infile(int *count) {
  layout = UNKNOWN_LAYOUT;
  *count = 0;
  size_t i = 0;
  while (i < lines.size() && (lines[i].empty() || lines[i][0] == ' ' || lines[i][0] == '\t')) i++;
  if (i == lines.size()) return layout;
  // Seven characters are enough for "CLUSTAL", and upper-casing makes the tags case-blind. A ';'
  // in the fourth place, as in ">P1;", tells PIR from PEARSON.
  std::string head = lines[i].substr(0, 7);
  for (char &c : head) c = (char)toupper((unsigned char)c);
  if (starts(head, "ID")) layout = EMBLSWISS, *count = 1;
  else if (starts(head, "CLUSTAL")) layout = CLUSTAL;
  else if (starts(head, "PILEUP")) layout = MSF;
  else if (head[0] == '>') layout = head.size() > 3 && head[3] == ';' ? PIR : PEARSON, *count = 1;
  else if (head[0] == '%' || head[0] == '#') layout = GDE, *count = 1;
  else if (head[0] == '"') layout = GDE;
  else return layout;
  size_t k = i + 1;
  if (layout == CLUSTAL || layout == MSF) {
    // CLUSTAL passes over its heading and the line after it; MSF passes over everything up to the
    // first line that starts with '/'. The next run of non-blank lines is the first block.
    if (layout == CLUSTAL) k = i + 2;
    else
      while (k < lines.size() && !starts(lines[k], "/")) k++;
    if (layout == MSF) k++;
    while (k < lines.size() && blank(lines[k])) k++;
    while (k < lines.size() && !blank(lines[k])) k++, (*count)++;
    return layout;
  }
  for (; k < lines.size(); k++) {
    const std::string &l = lines[k];
    if ((layout == EMBLSWISS && starts(l, "ID")) || ((layout == PIR || layout == PEARSON) && starts(l, ">")) ||
        (layout == GDE && (starts(l, "%") || starts(l, "#"))))
      (*count)++;
  }
  return layout;
}

// Next sequence of a sequential layout; false at the end of the file.
bool get_seq(std::string &name, std::string &seq) {
  name.clear();
  seq.clear();
  auto next_start = [&](const char *code) {
    while (cursor < lines.size() && !starts(lines[cursor], code)) cursor++;
    return cursor < lines.size();
  };
  switch (layout) {
    case PIR: {
      if (!next_start(">")) return false;
      name = clean_name(lines[cursor++], 4);
      cursor++;  // title line
      bool room = true;
      for (; cursor < lines.size(); cursor++) {
        const std::string &l = lines[cursor];
        size_t star = l.find('*');
        // Once the sequence is full the lines are still read, without adding, so that cursor
        // reaches the end of this record. Text after the '*' is ignored.
        if (room) room = add_residues(seq, l.substr(0, star), name);
        if (star != std::string::npos) break;
      }
      cursor++;
      return true;
    }
    case PEARSON: {
      if (!next_start(">")) return false;
      name = clean_name(lines[cursor++], 1);
      bool room = true;
      for (; cursor < lines.size() && !starts(lines[cursor], ">"); cursor++)
        if (room) room = add_residues(seq, lines[cursor], name);
      return true;
    }
    default:  // GDE records are counted; their names are read, their residues left empty
      while (cursor < lines.size() && !starts(lines[cursor], "%") && !starts(lines[cursor], "#")) cursor++;
      if (cursor >= lines.size()) return false;
      name = clean_name(lines[cursor++], 1);
      return true;
  }
}

// The first count sequences of a block layout, in one walk over the blocks:
// the k-th line of every block belongs to sequence k (its name is that of
// its last line).
void get_block_seqs(size_t count, std::vector<std::string> &names, std::vector<std::string> &seqs) {
  names.assign(count, std::string());
  seqs.assign(count, std::string());
  std::vector<char> room(count, 1);
  size_t i = 0;
  while (i < lines.size() && (lines[i].empty() || lines[i][0] == ' ' || lines[i][0] == '\t')) i++;
  if (layout == MSF) {
    while (i < lines.size() && !starts(lines[i], "/")) i++;
  }
  i++;
  while (i < lines.size()) {
    while (i < lines.size() && blank(lines[i])) i++;
    for (size_t k = 0; i < lines.size() && !blank(lines[i]); k++, i++) {
      // Lines beyond the count taken from the first block have no sequence to belong to.
      if (k >= count) continue;
      const std::string &l = lines[i];
      std::string &name = names[k], &seq = seqs[k];
      if (layout == CLUSTAL) {
        name = clean_name(l, 0);
        // CLUSTAL residues start at the fixed column 14. The name taken above still carries the
        // start of the row; readseqs cuts it at the first blank.
        if (l.size() > 14 && room[k]) room[k] = add_residues(seq, l, name, 14);
      } else {
        size_t b = l.find_first_not_of(" \t");
        size_t e = l.find_first_of(" \t", b);
        // On a line with no blank after the name, e is npos; the min then limits the length, and
        // the test below skips the residues.
        name = l.substr(b, std::min<size_t>(e - b, kMaxNames));
        if (e != std::string::npos && room[k]) room[k] = add_residues(seq, l, name, e, true);
      }
    }
  }
}

// Splits the text into lines without carriage returns and keeps a last line that has no newline.
// The cursor is reset here because it survives from the previous read.
bool load(const char *file) {
  lines.clear();
  cursor = 0;
  File_text input(file);
  if (!input.opened()) return false;
  std::string l;
  for (char c : skip_byte_order_mark(input.text())) {
    if (c == '\n') {
      lines.push_back(l);
      l.clear();
    } else if (c != '\r') {
      l += c;
    }
  }
  if (!l.empty()) lines.push_back(l);
  return true;
}

}  // namespace

void fill_chartab() {
  memset(chartab, 0, sizeof chartab);
  for (const char *p = amino_acid_codes; *p; p++) {
    chartab[(unsigned char)*p] = *p;
    chartab[tolower((unsigned char)*p)] = *p;
  }
}

// Returns the number of sequences, or 0 with all three outputs null when the file cannot be
// opened, its layout is unknown or two names match.
int readseqs(const char *file, char ***seqs, char ***names, int ***lens) {
  *seqs = nullptr;
  *names = nullptr;
  *lens = nullptr;
  fill_chartab();
  if (!load(file)) return 0;
  int count = 0;
  check_infile(&count);
  if (layout == UNKNOWN_LAYOUT || count <= 0) return 0;
  std::vector<std::string> N, R;
  if (layout == CLUSTAL || layout == MSF) {
    get_block_seqs((size_t)count, N, R);
  } else if (layout == EMBLSWISS) {
    // the entries as the SwissProt reader walks them, cut or joined ones
    // refused; the residues through the table
    std::string text;
    // The text is rebuilt from the cleaned lines, so embl_entries sees plain newlines and no byte
    // order mark.
    for (const std::string &l : lines) text += l + '\n';
    for (const Embl_entry &e : embl_entries(file, text)) {
      N.push_back(id_line_name(e.id_line));
      R.emplace_back();
      add_residues(R.back(), e.data, N.back());
    }
  } else {
    for (int k = 0; k < count; k++) {
      std::string name, seq;
      if (!get_seq(name, seq)) break;
      N.push_back(name);
      R.push_back(seq);
    }
  }
  std::unordered_set<std::string> seen;
  for (std::string &name : N) {
    // Cut first and compare after: "ab one" and "ab two" both become "ab" and count as duplicates.
    // The check comes before the allocations, so its early return leaves nothing to free.
    name = name.substr(0, name.find_first_of(" \t"));
    if (!seen.insert(name.substr(0, kMaxNames)).second) {
      error("Multiple sequences found with same name (first %d chars are significant)", kMaxNames);
      return 0;
    }
  }
  int n = (int)N.size();
  *seqs = static_cast<char **>(vcalloc(n, sizeof(char *)));
  *names = static_cast<char **>(vcalloc(n, sizeof(char *)));
  *lens = declare_int(n, 3);
  for (int k = 0; k < n; k++) {
    (*seqs)[k] = static_cast<char *>(vcalloc(R[k].size() + 1, 1));
    memcpy((*seqs)[k], R[k].data(), R[k].size());
    (*names)[k] = static_cast<char *>(vcalloc(N[k].size() + 1, 1));
    memcpy((*names)[k], N[k].data(), N[k].size());
    (*lens)[k][0] = (int)R[k].size();
  }
  return n;
}

// Flattens the length records into one array, lower-cases the residues that the table made upper
// case, and finds the extreme lengths. The first sequence seeds both extremes; with no sequence
// they stay 0.
int get_sequence(const char *file, int *n, char ***seqs, char ***names, int **lens, int *shortest,
                 int *longest) {
  int **records = nullptr;
  *n = readseqs(file, seqs, names, &records);
  *lens = static_cast<int *>(vcalloc(*n > 0 ? *n : 1, sizeof(int)));
  *shortest = *longest = 0;
  for (int k = 0; k < *n; k++) {
    lower_string((*seqs)[k]);
    (*lens)[k] = records[k][0];
    if (k == 0 || records[k][0] < *shortest) *shortest = records[k][0];
    if (k == 0 || records[k][0] > *longest) *longest = records[k][0];
  }
  free_int(records, -1);
  return *n;
}

Sequence *cw_read_sequences(const char *file) {
  int n = 0, shortest = 0, longest = 0;
  char **seqs = nullptr, **names = nullptr;
  int *lens = nullptr;
  get_sequence(file, &n, &seqs, &names, &lens, &shortest, &longest);
  // The longest length must be known before this call, since the strcpy below relies on rows wide
  // enough for it. A failed read also gets here, with n at 0.
  Sequence *S = declare_sequence(shortest, longest, n);
  for (int k = 0; k < n; k++) {
    strcpy(S->seq[k], seqs[k]);
    // Names keep at most 100 characters, the same length that readseqs compares, so cutting them
    // creates no new duplicates.
    snprintf(S->name[k], 101, "%s", names[k]);
    set_text_row(S->file, k, file, 301);
    S->len[k] = lens[k];
    vfree(seqs[k]);
    vfree(names[k]);
  }
  vfree(seqs);
  vfree(names);
  vfree(lens);
  char *type = get_array_type(S->nseq, S->seq);
  snprintf(S->type, 30, "%s", type);
  vfree(type);
  return S;
}
