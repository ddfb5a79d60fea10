#include "formats/aln_readers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/reconcile.h"
#include "alnutil/seq_names.h"
#include "formats/format_identify.h"
#include "formats/seq_readers.h"
#include "formats/text_checks.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_text.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

bool exists(const char *f) { return f && file_exists(nullptr, f); }

Alignment *rows_from(Sequence *S, Alignment *A) {
  if (!A) A = declare_aln(nullptr);
  if (!S) {
    A->nseq = 0;
    return A;
  }
  return seq2aln(S, A, 0);
}

// The lines of a text input (LF, CR LF or lone CR line ends); a control
// byte ends the run.
std::vector<std::string> read_lines(const char *file) {
  std::vector<std::string> lines;
  File_text input(file);
  std::string t(input.text());
  check_text(file, t);
  normalise_line_ends(t);
  size_t b = 0;
  while (b < t.size()) {
    size_t e = t.find('\n', b);
    if (e == std::string::npos) e = t.size();
    lines.push_back(t.substr(b, e - b));
    b = e + 1;
  }
  return lines;
}

// A row's name as the file writes it: a Stockholm annotation line
// ("#=GR a SS") without the converter's protection of '#' and blanks.
std::string shown_name(const std::string &name) {
  if (name.compare(0, 16, "_stockholmhasch_") != 0) return name;
  std::string shown = "#" + name.substr(16);
  for (size_t at; (at = shown.find("_stockholmspace_")) != std::string::npos;) shown.replace(at, 16, " ");
  return shown;
}

// A converted alignment holds rows, and only printable residues.
void check_converted_rows(const char *file, Sequence *S, bool msf) {
  if ((!S || S->nseq == 0) && msf)
    printf_exit(1, stderr, "\nERROR: file %s does not have a legal msf format [FATAL:%s]", file, PROGRAM);
  if (!S || S->nseq == 0) printf_exit(1, stderr, "\nERROR: file %s holds no alignment row [FATAL:%s]\n", file, PROGRAM);
  if (!S) return;
  std::vector<std::string> shown(S->name, S->name + S->nseq);
  std::vector<char *> names;
  for (std::string &n : shown) {
    n = shown_name(n);
    names.push_back(&n[0]);
  }
  check_printable_rows(file, S->nseq, names.data(), S->seq);
}

// Row lines of a block alignment (after the header line, or after the "//"
// line of an MSF file; '#' lines are annotations) hold, after their name,
// printable residues only. text has LF line ends.
void check_row_bytes(const char *file, std::string_view text, bool msf) {
  const char *t = text.data(), *end = t + text.size();
  bool body = false;
  long line = 0;
  for (const char *l = t; l < end; l++) {
    const char *e = static_cast<const char *>(memchr(l, '\n', (size_t)(end - l)));
    if (!e) e = end;
    line++;
    const char *b = l;
    while (b < e && (*b == ' ' || *b == '\t')) b++;
    if (!body) {
      body = msf ? std::string_view(l, (size_t)(e - l)).find("//") != std::string_view::npos : b < e;
      l = e;
      continue;
    }
    if (b < e && *b != '#') {
      const char *w = b;
      while (w < e && *w != ' ' && *w != '\t') w++;
      for (const char *k = w; k < e; k++)
        if ((unsigned char)*k >= 0x80)
          residue_byte_error(file, line, std::string(b, (size_t)(w - b)).c_str(), (unsigned char)*k);
    }
    l = e;
  }
}

std::string first_word(const std::string &l, size_t *end = nullptr) {
  size_t b = l.find_first_not_of(" \t");
  if (b == std::string::npos) {
    if (end) *end = l.size();
    return "";
  }
  size_t e = l.find_first_of(" \t", b);
  if (e == std::string::npos) e = l.size();
  if (end) *end = e;
  return l.substr(b, e - b);
}

bool has_alnum(const std::string &l) {
  for (char c : l)
    if (isalnum((unsigned char)c)) return true;
  return false;
}

// Sizes A for n rows of width w and sets the rows, names and lengths.
Alignment *fill_rows(Alignment *A, const std::vector<std::string> &names, const std::vector<std::string> &rows) {
  size_t w = 1;
  for (const std::string &r : rows) w = std::max(w, r.size() + 1);
  int n = (int)rows.size();
  A = realloc_aln2(A ? A : declare_aln(nullptr), n + 1, (int)w);
  for (int i = 0; i < n; i++) {
    snprintf(A->name[i], 101, "%s", names[i].c_str());
    memcpy(A->seq_al[i], rows[i].c_str(), rows[i].size() + 1);
    int len = 0;
    for (char c : rows[i])
      if (!is_gap(c)) len++;
    A->len[i] = len;
    A->order[i][0] = i;
    A->order[i][1] = 0;
  }
  A->nseq = n;
  A->len_aln = n ? (int)rows[0].size() : 0;
  return A;
}

bool lengths_differ(const Sequence *S) {
  for (int i = 1; S && i < S->nseq; i++)
    if (S->len[i] != S->len[0]) return true;
  return false;
}

// Line ends as the Clustal converter turns them: CR LF, LF CR, then every
// other CR, into LF.
std::string converter_line_ends(std::string t) {
  std::string o;
  o.reserve(t.size());
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;  // CR LF: the LF stays
    if (t[i] == '\n' && i + 1 < t.size() && t[i + 1] == '\r') {
      o += '\n';
      i++;
      continue;
    }
    o += t[i] == '\r' ? '\n' : t[i];
  }
  return o;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words of a line split at white space (leading white space ignored).
std::vector<std::string> words_of(const std::string &l) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < l.size()) {
    while (i < l.size() && is_blank_char(l[i])) i++;
    size_t b = i;
    while (i < l.size() && !is_blank_char(l[i])) i++;
    if (i > b) w.push_back(l.substr(b, i - b));
  }
  return w;
}

// The number of sequences a "#=GF SQ" line announces, and that line.
struct Announced_rows {
  long count = -1;  // -1: no such line
  long line = 0;
};

// A Stockholm file holds one record: nothing but blank lines after its "//",
// and no second "# STOCKHOLM" line before it (the first record's "//" line
// is missing). Returns what its "#=GF SQ" line announces.
Announced_rows check_single_stockholm_record(const char *file) {
  std::vector<std::string> lines = read_lines(file);
  bool ended = false, opened = false;
  Announced_rows announced;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::vector<std::string> w = words_of(lines[i]);
    if (announced.line == 0 && w.size() >= 3 && w[0] == "#=GF" && w[1] == "SQ") {
      announced.line = (long)i + 1;
      errno = 0;
      char *end = nullptr;
      const long n = strtol(w[2].c_str(), &end, 10);
      // a count past its type announces more rows than any file holds
      if (!*end && n >= 0) announced.count = errno == ERANGE ? LONG_MAX : n;
      else announced.line = 0;
    }
    bool blank = lines[i].find_first_not_of(" \t") == std::string::npos;
    if (ended && !blank)
      printf_exit(1, stderr, "\nERROR: file %s line %ld: a second Stockholm record; a file holds one [FATAL:%s]\n",
                  file, (long)i + 1, PROGRAM);
    if (lines[i].compare(0, 11, "# STOCKHOLM") == 0) {
      if (opened)
        printf_exit(1, stderr,
                    "\nERROR: file %s line %ld: a second Stockholm record begins before the // line of the first: "
                    "its // line is missing, and a file holds one record [FATAL:%s]\n",
                    file, (long)i + 1, PROGRAM);
      opened = true;
    }
    if (lines[i].compare(0, 2, "//") == 0) ended = true;
  }
  return announced;
}

bool all_digits(const std::string &w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!isdigit((unsigned char)c)) return false;
  return true;
}

// What the block walk of a Clustal or Stockholm text sees besides the rows:
// whether it is Stockholm and closed by its "//" line, and the first row
// that holds fewer columns than the widest row of its block (cut_name empty
// when none).
struct Block_shape {
  bool stockholm = false, terminated = false;
  std::string cut_name;
  long cut_line = 0;
  size_t cut_width = 0, block_width = 0;
  long last_line = 0;  // the last line that is not blank
};

// One row line of a block: the row's name, its piece and its line.
struct Block_line {
  std::string name, piece;
  long line;
};

using Block = std::vector<Block_line>;

// The line that holds a name already met in its block, block.size() when
// none.
size_t repeated_name_at(const Block &block) {
  std::unordered_set<std::string_view> seen;
  for (size_t k = 0; k < block.size(); k++)
    if (!seen.insert(block[k].name).second) return k;
  return block.size();
}

// Blocks written one after the other without a blank line: each block is
// cut before every name already met in it. repeat[b] is, for the parts of
// a block so cut, the first line of that block whose name was met before
// in it (the line 0 for the other blocks).
std::vector<Block> cut_at_repeated_names(std::vector<Block> blocks, std::vector<Block_line> *repeat) {
  std::vector<Block> cut;
  repeat->clear();
  for (Block &block : blocks) {
    const size_t at = repeated_name_at(block);
    const Block_line first_repeat = at < block.size() ? Block_line{block[at].name, "", block[at].line}
                                                      : Block_line{"", "", 0};
    std::unordered_set<std::string> seen;
    cut.emplace_back();
    repeat->push_back(first_repeat);
    for (Block_line &l : block) {
      if (!seen.insert(l.name).second) {
        cut.emplace_back();
        repeat->push_back(first_repeat);
        seen = {l.name};
      }
      cut.back().push_back(std::move(l));
    }
  }
  return cut;
}

// Clustal rows are joined by name, except in a file whose blocks all list
// the same names in the same order while some name comes twice in a block:
// the name column of another tool may cut two names to one, and such rows
// are joined by their place. A file of one block that names a row twice is
// blocks written one after the other without a blank line, unless the name
// comes again on its second line (a first block of one row). In Stockholm,
// where names are unique, a name met twice always starts a block.
bool join_by_place(const std::vector<Block> &blocks, bool stockholm) {
  if (stockholm || blocks.empty()) return false;
  bool repeat = false;
  for (const Block &b : blocks) repeat = repeat || repeated_name_at(b) < b.size();
  if (!repeat) return false;
  if (blocks.size() == 1) return repeated_name_at(blocks[0]) < 2;
  for (const Block &b : blocks) {
    if (b.size() != blocks[0].size()) return false;
    for (size_t k = 0; k < b.size(); k++)
      if (b[k].name != blocks[0][k].name) return false;
  }
  return true;
}

void find_cut_row(const std::vector<std::vector<Block_line>> &blocks, Block_shape *shape) {
  for (const auto &block : blocks) {
    size_t widest = 0;
    for (const Block_line &l : block) widest = std::max(widest, l.piece.size());
    for (const Block_line &l : block)
      if (l.piece.size() < widest) {
        shape->cut_name = shown_name(l.name);
        shape->cut_line = l.line;
        shape->cut_width = l.piece.size();
        shape->block_width = widest;
        return;
      }
  }
}

// The message for a block that does not hold the rows of the first one
// (last: the file ends with that block).
void report_uneven_block(const char *file, const std::vector<Block_line> &block,
                         const std::vector<Block_line> &first, const Block_shape &shape, bool last) {
  // the first row of the first block that this block lacks, else its first
  // row that the first block lacks
  std::string missing;
  for (const Block_line &f : first)
    if (std::none_of(block.begin(), block.end(), [&](const Block_line &l) { return l.name == f.name; })) {
      missing = " (row " + shown_name(f.name) + " is missing)";
      break;
    }
  for (const Block_line &l : block)
    if (missing.empty() &&
        std::none_of(first.begin(), first.end(), [&](const Block_line &f) { return l.name == f.name; }))
      missing = " (row " + shown_name(l.name) + " at line " + std::to_string(l.line) +
                " is not a row of the first block)";
  if (!shape.stockholm && last && block.size() < first.size()) {
    fprintf(stderr,
            "ERROR: %s is NOT an MSA in Clustalw format: its last block, at line %ld, holds %zu rows where the first "
            "block holds %zu%s: the file is cut short [ERROR]\n",
            file, block.empty() ? 0L : block[0].line, block.size(), first.size(), missing.c_str());
    return;
  }
  if (!shape.stockholm) {
    fprintf(stderr,
            "ERROR: %s is NOT an MSA in Clustalw format: make sure there is no blank line within a block [ERROR]\n",
            file);
    return;
  }
  fprintf(stderr,
          "ERROR: %s is NOT a complete Stockholm alignment: the block at line %ld holds %zu rows where the first "
          "block holds %zu%s%s [ERROR]\n",
          file, block.empty() ? 0L : block[0].line, block.size(), first.size(), missing.c_str(),
          shape.terminated ? "" : ", and no // line closes the alignment: the file is cut short");
}

// Adds the pieces of one block to the rows of their names (row_of: the
// first block's names). A block that holds a name the first block lacks,
// or lacks one of its rows, is refused with its message. repeat: the
// line whose name was met before in the lines between the same two blank
// lines (line 0 when none; in Clustal, that name is then the fault); last:
// the file ends with the block; several: the file holds blank-line
// separated blocks that do not all list the same names in the same order.
bool join_block_by_name(const char *file, const Block &block, const Block &first,
                        const std::unordered_map<std::string, size_t> &row_of, const Block_shape &shape,
                        const Block_line &repeat, bool last, bool several, std::vector<std::string> &rows) {
  const char *what = shape.stockholm ? "a valid Stockholm alignment" : "an MSA in Clustalw format";
  if (block.size() != first.size() && repeat.line && !shape.stockholm) {
    fprintf(stderr, "ERROR: %s is NOT %s: row %s at line %ld appears twice in its block%s [ERROR]\n", file, what,
            repeat.name.c_str(), repeat.line,
            several ? ", and the blocks do not all list the same names in the same order (the only blocks whose rows "
                      "are joined by place)"
                    : "");
    return false;
  }
  if (block.size() != first.size()) {
    report_uneven_block(file, block, first, shape, last);
    return false;
  }
  for (const Block_line &l : block)
    if (!row_of.count(l.name)) {
      fprintf(stderr, "ERROR: %s is NOT %s: row %s at line %ld is not a row of the first block [ERROR]\n", file,
              what, shown_name(l.name).c_str(), l.line);
      return false;
    }
  for (const Block_line &l : block) rows[row_of.at(l.name)] += l.piece;
  return true;
}

// The Clustal converter's rows of the text of file, its line ends already
// turned as the converter turns them; *shape (when given) receives what
// the walk saw of the blocks.
Sequence *clustal_text_rows(const char *file, const std::string &text, int *status, Block_shape *shape = nullptr) {
  *status = 0;
  Block_shape seen;
  bool seen_header = false, in_block = false;
  std::vector<std::vector<Block_line>> blocks;
  size_t b = 0;
  long line_no = 0;
  while (b <= text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(b, e - b);
    b = e + 1;
    line_no++;
    bool header = line.compare(0, 11, "# STOCKHOLM") == 0;
    if (header) seen.stockholm = true;
    if (line.find_first_not_of(" \t\r") != std::string::npos) seen.last_line = line_no;
    line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));
    bool conservation = true;
    for (char c : line)
      if (c != '.' && c != ':' && c != '*' && !is_blank_char(c)) conservation = false;
    if (conservation) {
      in_block = false;
      continue;
    }
    if (!seen_header) {
      seen_header = true;
      continue;
    }
    if (seen.stockholm && !header) {
      if (line == "//") {
        seen.terminated = true;
        continue;
      }
      bool annotation = line.size() > 4 && line.compare(0, 3, "#=G") == 0 && (line[3] == 'C' || line[3] == 'R') &&
                        is_blank_char(line[4]);
      if (line[0] == '#' && !annotation) continue;
      if (line[0] == '#') {
        std::vector<std::string> w = words_of(line.substr(1));
        if (w.size() < 3) continue;
        std::string piece = w.back();
        w.pop_back();
        std::string joined = "_stockholmhasch_";
        for (size_t k = 0; k < w.size(); k++) joined += (k ? "_stockholmspace_" : "") + w[k];
        line = joined + " " + piece;
      }
    }
    if (!in_block) {
      blocks.emplace_back();
      in_block = true;
    }
    std::vector<std::string> w = words_of(line);
    if (w.size() > 2 && all_digits(w.back())) w.pop_back();  // residue count at the line end
    std::string piece;
    for (size_t k = 1; k < w.size(); k++) piece += w[k];
    blocks.back().push_back({w[0], piece, line_no});
  }
  const bool by_place = join_by_place(blocks, seen.stockholm);
  const bool several = blocks.size() > 1;
  std::vector<Block_line> repeat(blocks.size(), Block_line{"", "", 0});
  if (!by_place) blocks = cut_at_repeated_names(std::move(blocks), &repeat);
  size_t n = blocks.empty() ? 0 : blocks[0].size();
  std::vector<std::string> names(n), rows(n);
  std::unordered_map<std::string, size_t> row_of;  // by name: the row of each name of the first block
  for (size_t k = 0; k < n && !by_place; k++) row_of.emplace(blocks[0][k].name, k);
  for (size_t b = 0; b < blocks.size(); b++) {
    const Block &block = blocks[b];
    if (!by_place && !join_block_by_name(file, block, blocks[0], row_of, seen, repeat[b], b + 1 == blocks.size(),
                                         several, rows)) {
      *status = 1;
      return nullptr;
    }
    if (!by_place) continue;
    for (size_t k = 0; k < n; k++) {  // by place: every block lists the first's names
      names[k] = block[k].name;
      rows[k] += block[k].piece;
    }
  }
  for (size_t k = 0; k < n && !by_place; k++) names[k] = blocks[0][k].name;
  if (shape) {
    find_cut_row(blocks, &seen);
    *shape = seen;
  }
  for (size_t k = 0; k < n; k++)
    if (names[k].compare(0, 16, "_stockholmhasch_") != 0)
      for (char &c : rows[k])
        if (c == '.') c = '-';
  return fasta_records2sequence(names, rows);
}

// Refuses, with its message, a Clustal block cut inside a row, and a
// Stockholm alignment cut short (a row cut, or no closing "//" line).
// Returns 1 when the rows are refused.
int refuse_cut_blocks(const char *file, const Block_shape &shape) {
  const bool cut = !shape.cut_name.empty();
  if (shape.stockholm && (cut || !shape.terminated)) {
    const std::string end_text =
        "no // line closes the alignment: the file is cut short after line " + std::to_string(shape.last_line);
    const char *no_end = shape.terminated ? "" : end_text.c_str();
    if (cut)
      fprintf(stderr,
              "ERROR: %s is NOT a complete Stockholm alignment: row %s at line %ld holds %zu columns where its "
              "block holds %zu%s%s [ERROR]\n",
              file, shape.cut_name.c_str(), shape.cut_line, shape.cut_width, shape.block_width,
              *no_end ? ", and " : "", no_end);
    else
      fprintf(stderr, "ERROR: %s is NOT a complete Stockholm alignment: %s [ERROR]\n", file, no_end);
    return 1;
  }
  if (!cut) return 0;
  fprintf(stderr,
          "ERROR: %s is NOT an MSA in Clustalw format: row %s at line %ld holds %zu columns where its block holds "
          "%zu: the block is cut [ERROR]\n",
          file, shape.cut_name.c_str(), shape.cut_line, shape.cut_width, shape.block_width);
  return 1;
}

// Walks the row lines of an MSF text with LF line ends (after its "//"
// line): row(k, name, residues) for each, k counting the lines of the block;
// an empty line or a line of numbers ends a block. Returns false when a
// row's name is not that of row k in the first block (names then holds
// those names).
template <typename Row>
bool msf_row_lines(std::string_view text, std::vector<std::string> &names, Row &&row) {
  const char *t = text.data(), *end = t + text.size();
  bool body = false;
  size_t k = 0;
  for (const char *l = t; l < end; l++) {
    const char *e = static_cast<const char *>(memchr(l, '\n', (size_t)(end - l)));
    if (!e) e = end;
    const char *line = l;
    l = e;
    if (!body) {
      body = std::string_view(line, (size_t)(e - line)).find("//") != std::string_view::npos;
      continue;
    }
    bool numbers = line < e;
    for (const char *c = line; c < e && numbers; c++)
      if (!is_blank_char(*c) && !isdigit((unsigned char)*c)) numbers = false;
    const char *nb = line;
    while (nb < e && is_blank_char(*nb)) nb++;
    const char *ne = nb;
    while (ne < e && !is_blank_char(*ne)) ne++;
    const char *rb = ne;
    while (rb < e && is_blank_char(*rb)) rb++;
    if (numbers || nb == e || rb == e) {
      k = 0;
      continue;
    }
    std::string_view name(nb, (size_t)(ne - nb));
    if (k < names.size() && names[k] != name) {
      fprintf(stderr, "%s Vs %.*s\n", names[k].c_str(), (int)name.size(), name.data());
      return false;
    }
    if (k >= names.size()) names.emplace_back(name);
    row(k, rb, e);
    k++;
  }
  return true;
}

// The MSF converter's rows of a text with LF line ends: the row lengths are
// counted in a first pass, the rows filled in a second one. *check_sums
// (when given) receives each row's GCG check sum, computed over the row as
// written ('~' and '.' gaps included).
Sequence *msf_text_rows(std::string_view text, int *status, std::vector<std::string> *row_names = nullptr,
                        std::vector<long> *check_sums = nullptr) {
  *status = 0;
  std::vector<std::string> names;
  std::vector<long> lengths;
  // per byte: 1 for a residue, and the residue as written
  static const auto table = [] {
    std::array<std::pair<char, char>, 256> t{};
    for (int c = 0; c < 256; c++)
      t[(size_t)c] = {(char)!is_blank_char((char)c), c == '.' || c == '~' ? '-' : (char)c};
    return t;
  }();
  bool ok = msf_row_lines(text, names, [&](size_t k, const char *b, const char *e) {
    if (k >= lengths.size()) lengths.resize(k + 1);
    long n = 0;
    for (const char *c = b; c < e; c++) n += table[(unsigned char)*c].first;
    lengths[k] += n;
  });
  if (!ok) {
    *status = 1;
    return nullptr;
  }
  Sequence *S = fasta_records2sequence(names, lengths);
  if (!S) return nullptr;
  std::vector<long> filled(names.size()), sums(names.size());
  msf_row_lines(text, names, [&](size_t k, const char *b, const char *e) {
    char *o = S->seq[k] + filled[k];
    long at = filled[k], sum = 0;
    for (const char *c = b; c < e; c++) {
      const auto &r = table[(unsigned char)*c];
      *o = r.second;
      o += r.first;
      if (r.first) sum += (long)toupper((unsigned char)*c) * (at++ % 57 + 1);
    }
    sums[k] = (sums[k] + sum) % 10000;
    filled[k] = o - S->seq[k];
  });
  // a blank after a row's last residue was written over its terminator
  for (size_t k = 0; k < names.size(); k++) S->seq[k][lengths[k]] = '\0';
  if (row_names) *row_names = names;
  if (check_sums) *check_sums = sums;
  return S;
}

// A number of an MSF header past the int that holds it.
const long kPastType = -2;

// The number that the word `key` gives at words[i] ("Len: 143" or
// "Len:143"); -1 when words[i] is not that word or no number follows,
// kPastType when the number is larger than an int.
long number_after(const std::vector<std::string> &words, size_t i, const char *key) {
  const size_t n = strlen(key);
  if (words[i].compare(0, n, key) != 0) return -1;
  const std::string v = words[i].size() > n ? words[i].substr(n) : i + 1 < words.size() ? words[i + 1] : "";
  if (!all_digits(v)) return -1;
  const size_t lead = std::min(v.find_first_not_of('0'), v.size());
  if (v.size() - lead > 10 || strtoll(v.c_str(), nullptr, 10) > INT_MAX) return kPastType;
  return atol(v.c_str());
}

// The header of an MSF text with LF line ends (the lines before its "//"
// line): the alignment's length on the MSF line and, per "Name:" line, the
// row's Len: and Check: (-1 where not given).
struct Msf_header {
  long length = -1;
  std::vector<std::string> names;
  std::vector<long> lens, checks, lines;  // lines: of the Name: lines
  long end = 0;                           // the "//" line (0 when none)
  long last = 0;                          // the text's last line
  long past_type = 0;                     // the first line with a number past its type
  std::string past_word;                  // its key and number
};

Msf_header msf_header(std::string_view text) {
  Msf_header h;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    const std::string line(text.substr(b, e - b));
    b = e + 1;
    h.last++;
    if (line.find("//") != std::string::npos) {
      h.end = h.last;
      break;
    }
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i < w.size() && !h.past_type; i++)
      for (const char *key : {"MSF:", "Len:", "Check:"})
        if (number_after(w, i, key) == kPastType) {
          h.past_type = h.last;
          h.past_word = w[i].size() > strlen(key) ? w[i] : w[i] + " " + w[i + 1];
        }
    for (size_t i = 0; i < w.size(); i++) {
      if (h.length < 0) h.length = number_after(w, i, "MSF:");
      if (w[i].compare(0, 5, "Name:") != 0) continue;
      if (w[i].size() == 5 && i + 1 == w.size()) break;
      h.names.push_back(w[i].size() > 5 ? w[i].substr(5) : w[++i]);
      h.lines.push_back(h.last);
      h.lens.push_back(-1);
      h.checks.push_back(-1);
      for (size_t k = i + 1; k < w.size(); k++) {
        if (h.lens.back() < 0) h.lens.back() = number_after(w, k, "Len:");
        if (h.checks.back() < 0) h.checks.back() = number_after(w, k, "Check:");
      }
      break;
    }
  }
  return h;
}

// Refuses, with a line per row, MSF rows that disagree with the header's
// lengths: a row shorter than its Len: (or than the MSF: length when its
// Name: line gives none), and a Name: line without a row. A row whose check
// sum (check_sums, as GCG computes it over the row as written) is not its
// Check: is read as it stands, with one warning naming such rows. names
// are the rows' names as written. Returns 1 when the rows are refused.
int refuse_rows_against_header(const char *file, std::string_view text, const std::vector<std::string> &names,
                               const std::vector<long> &check_sums, const Sequence *S) {
  const Msf_header h = msf_header(text);
  if (h.past_type) {
    fprintf(stderr, "ERROR: file %s line %ld: %s is past the largest number an MSF header gives (%d)\n", file,
            h.past_type, h.past_word.c_str(), INT_MAX);
    return 1;
  }
  std::unordered_map<std::string, size_t> named;
  for (size_t k = 0; k < h.names.size(); k++) named.emplace(h.names[k], k);
  int refused = 0;
  std::vector<std::string> other_sums;  // "name (sum where the header gives check)"
  for (size_t r = 0; r < names.size() && (int)r < S->nseq; r++) {
    const auto at = named.find(names[r]);
    const long len = at != named.end() && h.lens[at->second] >= 0 ? h.lens[at->second] : h.length;
    const long check = at != named.end() ? h.checks[at->second] : -1;
    if (len >= 0 && S->len[r] < len) {
      fprintf(stderr, "ERROR: file %s line %ld: row %s holds %d columns where its header gives Len: %ld\n", file,
              at != named.end() ? h.lines[at->second] : 1L, names[r].c_str(), S->len[r], len);
      refused = 1;
    } else if (check >= 0 && r < check_sums.size() && check_sums[r] != check) {
      other_sums.push_back(names[r] + " (" + std::to_string(check_sums[r]) + " where the header gives " +
                           std::to_string(check) + ")");
    }
    if (at != named.end()) named.erase(at);
  }
  for (size_t k = 0; k < h.names.size(); k++)
    if (named.count(h.names[k])) {
      fprintf(stderr, "ERROR: file %s line %ld: the header names row %s, which the alignment does not hold\n",
              file, h.lines[k], h.names[k].c_str());
      refused = 1;
    }
  if (!refused && !other_sums.empty())
    add_warning(stderr,
                "WARNING: file %s: the check sums of %zu MSF rows are not their header's Check:; the rows are read as "
                "written: %s [%s:WARNING]",
                file, other_sums.size(), name_list_text(other_sums).c_str(), PROGRAM);
  return refused;
}

}  // namespace

Sequence *clustal_rows(const char *file, int *status) {
  File_text text(file);
  return clustal_text_rows(file, converter_line_ends(std::string(skip_byte_order_mark(text.text()))), status);
}

Sequence *msf_rows(const char *file, int *status) {
  File_text text(file);
  text.normalise_line_ends_lf();
  return msf_text_rows(text.text(), status);
}

void warn_unequal_rows(const char *file, const Sequence *S) {
  if (!S || S->nseq < 2 || !lengths_differ(S)) return;
  int longest = 0;
  for (int i = 0; i < S->nseq; i++) longest = std::max(longest, S->len[i]);
  std::vector<std::string> shorter;  // "name (length)"
  for (int i = 0; i < S->nseq; i++)
    if (S->len[i] != longest) shorter.push_back(std::string(S->name[i]) + " (" + std::to_string(S->len[i]) + ")");
  add_warning(stderr,
              "WARNING: file %s: the alignment's rows differ in length; padded with gaps to %d columns: %s "
              "[%s:WARNING]",
              file ? file : "", longest, name_list_text(shorter).c_str(), PROGRAM);
}

Alignment *clean_aln(Alignment *A) {
  if (!A) return A;
  clean_string(A->nseq, A->seq_comment);
  clean_string(A->nseq, A->aln_comment);
  for (int i = 0; i < A->nseq; i++) A->name[i] = translate_name(A->name[i]);
  if (Sequence *S = A->S) {
    clean_string(S->nseq, S->seq_comment);
    clean_string(S->nseq, S->aln_comment);
    for (int i = 0; i < S->nseq; i++) S->name[i] = translate_name(S->name[i]);
  }
  return A;
}

namespace {

// The clustal and msf readers: the text checks, the rows, the message when
// the rows cannot be read, then the checks of the rows.
Alignment *read_block_rows(const char *file, Alignment *A, bool msf) {
  int status = 0;
  Sequence *S = nullptr;
  {
    File_text text(file);
    check_text(file, text.text());
    const std::string converted =
        msf ? std::string() : converter_line_ends(std::string(skip_byte_order_mark(text.text())));
    text.normalise_line_ends_lf();
    check_row_bytes(file, text.text(), msf);
    std::vector<std::string> names;
    std::vector<long> sums;
    Block_shape shape;
    if (msf) {
      const Msf_header h = msf_header(text.text());
      if (!h.end)
        printf_exit(1, stderr,
                    "\nERROR: file %s line %ld: no // line ends the MSF header: the file does not have a legal msf "
                    "format [FATAL:%s]\n",
                    file, h.last, PROGRAM);
    }
    S = msf ? msf_text_rows(text.text(), &status, &names, &sums) : clustal_text_rows(file, converted, &status, &shape);
    if (S && (msf ? refuse_rows_against_header(file, text.text(), names, sums, S) : refuse_cut_blocks(file, shape))) {
      free_sequence(S, -1);
      S = nullptr;
      status = 1;
    }
  }
  if (status) {
    if (msf) printf_exit(1, stderr, "\nERROR: file %s does not have a legal msf format [FATAL:%s]", file, PROGRAM);
    else printf_exit(1, stderr, "Could Not Read File %s [FATAL:%s]\n", file, PROGRAM);
    return nullptr;
  }
  check_converted_rows(file, S, msf);
  return rows_from(S, A);
}

}  // namespace

Alignment *read_aln(const char *file, Alignment *A) { return read_block_rows(file, A, false); }

Alignment *read_stockholm_aln(const char *file, Alignment *A) {
  Kept_file_text input(file);  // read once for the checks and the rows
  const Announced_rows announced = check_single_stockholm_record(file);
  A = read_aln(file, A);
  long sequences = 0;
  for (int i = 0; A && i < A->nseq; i++) {
    if (!strstr(A->name[i], "_stockholm")) {
      sequences++;
      continue;
    }
    A->name[i] = substitute(A->name[i], "_stockholmspace_", " ");
    A->name[i] = substitute(A->name[i], "_stockholmhasch_", "#");
  }
  if (A && announced.line && announced.count != sequences) {
    const std::string count = announced.count == LONG_MAX ? "more" : std::to_string(announced.count);
    printf_exit(1, stderr,
                "\nERROR: file %s line %ld: the #=GF SQ line announces %s sequences where the alignment holds %ld: "
                "rows are missing or the file is damaged [FATAL:%s]\n",
                file, announced.line, count.c_str(), sequences, PROGRAM);
  }
  return A;
}

Alignment *read_msf_aln(const char *file, Alignment *A) { return read_block_rows(file, A, true); }

Alignment *drop_annotation_rows(Alignment *A, int keep_fold) {
  if (!A) return A;
  std::vector<std::string> annotations;
  for (int i = 0; i < A->nseq; i++)
    if (!strncmp(A->name[i], "#=G", 3) && !(keep_fold && !strcmp(A->name[i], "#=GC SS_cons")))
      annotations.emplace_back(A->name[i]);
  if (annotations.empty()) return A;
  for (const std::string &name : annotations) remove_seq_from_aln(A, name.c_str());
  for (int i = 0; i < A->nseq; i++) {
    int residues = 0;
    for (const char *p = A->seq_al[i]; *p; p++) residues += !is_gap(*p);
    A->len[i] = residues;
  }
  return A;
}

// A BLAST report through its converter, then the rows' names made unique:
// each step's status is checked on its own, and a step that fails ends the
// run naming it (a pipe would keep the rows written before the failure).
// The converter merges the pairs of a hit through this program itself, run
// by its own file (ZORVAK_4_ZORVAK, set at start), whatever the search path
// holds.
Alignment *read_blast_aln(const char *file, Alignment *A) {
  if (exists(file)) check_text_file(file);
  const int report = is_blast_file(file);
  if (report != 100 && report != 101)
    printf_exit(1, stderr,
                "\nERROR: %s is not a BLAST report: neither a text report with its statistics (\"Lambda\") and "
                "its reference (\"Altschul,\") nor an XML report [FATAL:%s]\n",
                file, PROGRAM);
  // (script, input, output) of each step
  const std::string rows = vtmpnam(nullptr), tmp = vtmpnam(nullptr);
  std::vector<std::array<const char *, 3>> steps;
  if (report == 100) steps.push_back({"blast_xml2fasta_aln.pl", file, tmp.c_str()});
  else
    steps = {{"blast_aln2fasta_aln.pl", file, rows.c_str()},
             {"fasta_aln2fasta_aln_unique_name.pl", rows.c_str(), tmp.c_str()}};
  for (const auto &step : steps) {
    const int status = printf_system("%s %s >%s ::RETURN_ON_FAILURE::", step[0], shell_quote_text(step[1]).c_str(),
                                     shell_quote_text(step[2]).c_str());
    if (status)
      printf_exit(1, stderr,
                  "\nERROR: the BLAST report %s could not be read: the step %s failed (its message is above) "
                  "[FATAL:%s]\n",
                  file, step[0], PROGRAM);
  }
  return main_read_aln(tmp.c_str(), A);
}

Alignment *input_conc_aln(const char *file, Alignment *A) {
  char *text = file2string(file);
  if (!text) return nullptr;
  std::string t = text;
  vfree(text);
  const std::string sep = "#### ZV REC SEPARATOR ###";
  std::vector<std::string> pieces;
  size_t at = 0;
  for (;;) {
    size_t p = t.find(sep, at);
    pieces.push_back(t.substr(at, p == std::string::npos ? std::string::npos : p - at));
    if (p == std::string::npos) break;
    at = p + sep.size();
    while (at < t.size() && (t[at] == '\n' || t[at] == '\r')) at++;  // the separator's line end
  }
  Alignment *head = nullptr, *last = nullptr;
  for (size_t k = 1; k < pieces.size(); k++) {
    if (!pieces[k].empty() && pieces[k][0] == '#') continue;
    char *tmp = vtmpnam(nullptr);
    FILE *fp = fopen(tmp, "w");
    if (!fp) continue;
    fwrite(pieces[k].data(), 1, pieces[k].size(), fp);
    fclose(fp);
    if (!is_aln(tmp)) continue;
    Alignment *R = main_read_aln(tmp, nullptr);
    if (!R) continue;
    if (!head) head = R;
    else last->next = R;
    last = R;
  }
  if (!head || !A) return head;
  // the first alignment read goes into the given record, which heads the chain
  Alignment *rest = head->next;
  head->next = nullptr;
  copy_aln(head, A);
  free_aln(head);
  A->next = rest;
  return A;
}

Alignment *read_number_aln(const char *file, Alignment *A) {
  std::vector<std::string> lines = read_lines(file);
  size_t i = 0;
  while (i < lines.size() && !has_alnum(lines[i])) i++;
  std::vector<std::string> header;
  while (i < lines.size() && has_alnum(lines[i])) header.push_back(lines[i++]);
  while (i < lines.size() && !has_alnum(lines[i])) i++;
  auto row_line = [](const std::string &l) { return !l.empty() && isalnum((unsigned char)l[0]); };
  std::vector<std::string> names;
  std::unordered_map<std::string, int> row_of;  // a name's last row
  for (size_t k = i; k < lines.size() && row_line(lines[k]); k++) {
    std::string n = first_word(lines[k]).substr(0, 100);
    if (row_of.count(n)) {
      fprintf(stderr, "\nWARNING (read_number_aln): Sequence %s Duplicated in File %s ", n.c_str(), file);
      if (!getenv("ALLOW_DUPLICATE")) {
        fprintf(stderr, " [FATAL:%s]\n", PROGRAM);
        myexit(1);
        return nullptr;
      }
    }
    row_of[n] = (int)names.size();
    names.push_back(n);
  }
  std::vector<std::string> rows(names.size());
  const bool keep_case = A && A->residue_case == 2;
  while (i < lines.size() && !names.empty()) {
    size_t matched = 0;
    for (; i < lines.size() && matched < names.size(); i++) {
      size_t e = 0;
      const auto at = row_of.find(first_word(lines[i], &e));
      if (at == row_of.end()) continue;
      const int r = at->second;
      for (size_t c = e; c < lines[i].size(); c++) {
        unsigned char ch = (unsigned char)lines[i][c];
        if (isgraph(ch) || is_gap((char)ch)) rows[r] += keep_case ? (char)ch : (char)tolower(ch);
      }
      matched++;
    }
  }
  A = fill_rows(A, names, rows);
  // header lines, one per row (the table grows to hold them all)
  if (header.size() > (size_t)A->max_n_seq) A = realloc_aln2(A, (int)header.size(), A->declared_len);
  for (size_t k = 0; k < header.size() && k < (size_t)A->max_n_seq; k++)
    set_text_row(A->aln_comment, (int)k, header[k].c_str(), 1000);
  for (int k = 0; k < A->nseq; k++) set_text_row(A->file, k, file, 300);
  return A;
}

int get_amps_seq_name(char **names, const char *file) {
  std::vector<std::string> lines = read_lines(file);
  int n = 0;
  bool after = false;
  for (const std::string &l : lines) {
    if (!after) {
      after = first_word(l) == "Index";
      continue;
    }
    if (l.empty() || !isspace((unsigned char)l[0])) continue;
    size_t gt = l.find('>');
    if (gt == std::string::npos) continue;
    std::string name = first_word(l.substr(gt + 1)).substr(0, 100);
    if (names) snprintf(names[n], 101, "%s", name.c_str());
    n++;
  }
  return n;
}

Alignment *read_amps_aln(const char *file, Alignment *A) {
  int n = get_amps_seq_name(nullptr, file);
  std::vector<std::string> lines = read_lines(file);
  std::vector<std::string> rows(n);
  size_t i = 0;
  while (i < lines.size() && first_word(lines[i]) != "1*") i++;
  for (i++; i < lines.size(); i++) {
    const std::string &l = lines[i];
    if (l.size() > 1 && l[1] == '*') break;
    for (int k = 0; k < n; k++) {
      size_t c = (size_t)k + 1;
      char ch = c < l.size() ? l[c] : ' ';
      rows[k] += ch == ' ' ? '-' : ch;
    }
  }
  char **names = declare_char(n > 0 ? n : 1, 101);
  get_amps_seq_name(names, file);
  std::vector<std::string> nv;
  for (int k = 0; k < n; k++) nv.push_back(names[k]);
  free_char(names, -1);
  return fill_rows(A, nv, rows);
}

Weights *get_amps_sd_scores(const char *file) {
  std::vector<std::string> lines = read_lines(file);
  size_t i = 0;
  while (i < lines.size() && first_word(lines[i]) != "Index") i++;
  std::vector<std::string> names;
  for (i++; i < lines.size(); i++) {
    std::string w = first_word(lines[i]);
    size_t gt = lines[i].find('>');
    if (w.empty() || !isdigit((unsigned char)w[0]) || gt == std::string::npos) break;
    names.push_back(first_word(lines[i].substr(gt + 1)));
  }
  int n = (int)names.size();
  Weights *W = declare_weights(n);
  for (int k = 0; k < n; k++) snprintf(W->seq_name[k], 200, "%s", names[k].c_str());
  for (; i < lines.size(); i++) {
    std::istringstream in(lines[i]);
    double v[16];
    int got = 0;
    while (got < 16 && in >> v[got]) got++;
    if (got < 16) break;
    int a = (int)v[0] - 1, b = (int)v[1] - 1;  // 1-based indices
    if (a < 0 || b < 0 || a >= n || b >= n) continue;
    W->pair_score_b[a][b] = W->pair_score_b[b][a] = (int)(v[9] + 0.5);
    W->pair_score_a[a][b] = W->pair_score_a[b][a] = (int)(v[14] + 0.5);
  }
  snprintf(W->comment, 1000, "SD WEIGHTS GENERATED WITH THE PROGRAM AMPS IN PAIRWISE MODE");
  return W;
}

Alignment *similarities_file2aln(const char *file) {
  std::vector<std::string> lines = read_lines(file);
  std::vector<std::pair<std::string, int>> entries;
  for (const std::string &l : lines) {
    std::istringstream in(l);
    std::string w;
    while (in >> w)
      if (w == "SEQ_INDEX") {
        std::string name;
        int index = -1;
        if (in >> name >> index) entries.push_back({name, index});
      }
  }
  int n = (int)entries.size();
  Alignment *A = declare_aln2(n + 1, 10);
  for (const auto &e : entries)
    if (e.second >= 0 && e.second < n) snprintf(A->name[e.second], 101, "%s", e.first.c_str());
  A->nseq = n;
  return A;
}

Alignment *undump_msa(Alignment *A, const char *file) {
  if (!A || !exists(file)) return A;
  int longest = measure_longest_line_in_file(file) + 1;
  A = realloc_aln2(A, A->max_n_seq, longest);
  std::vector<std::string> lines = read_lines(file);
  for (const std::string &l : lines) {
    std::istringstream in(l);
    int index;
    std::string row;
    if (!(in >> index >> row) || index < 0 || index >= A->max_n_seq) continue;
    snprintf(A->seq_al[index], (size_t)A->declared_len, "%s", row.c_str());
  }
  return A;
}

Sequence *read_alifold(const char *file) {
  std::vector<std::string> lines = read_lines(file);
  auto strip = [](std::string s) {
    std::string o;
    for (char c : s)
      if (c != ' ' && c != '\t') o += c;
    return o;
  };
  std::string s0 = lines.size() > 0 ? strip(lines[0]) : "";
  std::string s1 = lines.size() > 1 ? strip(lines[1]) : "";
  for (char &c : s0)
    if (c == '_') c = 'z';
  for (char &c : s1)
    if (c == '.') c = 'z';
  if (s1.size() > s0.size()) s1.resize(s0.size());
  int w = (int)std::max(s0.size(), s1.size());
  Sequence *S = declare_sequence(w, w, 2);
  strcpy(S->seq[0], s0.c_str());
  strcpy(S->seq[1], s1.c_str());
  snprintf(S->name[0], 101, "cons");
  snprintf(S->name[1], 101, "#=GC SS_cons");
  S->len[0] = (int)s0.size();
  S->len[1] = (int)s1.size();
  return S;
}

Alignment *alifold2aln(const char *file) {
  Sequence *S = read_alifold(file);
  strcpy(S->seq[0], S->seq[1]);
  S->len[0] = S->len[1];
  return seq2aln(S, nullptr, 0);
}

Alignment *main_read_aln(const char *file, Alignment *A) {
  if (!file) return nullptr;
  std::string name = file;
  if (!exists(file)) {
    if (!file[0] || !exists(file + 1)) return nullptr;
    if (file[0] == 'A' || file[0] == 'S') name = file + 1;
  }
  Kept_file_text input(name.c_str());  // identified and read from one reading
  char *format = identify_seq_format(name.c_str());
  if (!format) return nullptr;
  const char *f = name.c_str();
  std::string fmt = format;
  vfree(format);

  if (fmt == "conc_aln") {
    Alignment *R = input_conc_aln(f, nullptr);
    if (!R || !A) return R;
    copy_aln(R, A);
    free_aln(R);
    return A;
  }
  Alignment *B = declare_aln(nullptr);
  Sequence *read = nullptr;  // the set the reader made (B->S)
  if (fmt == "clustal_aln") B = read_aln(f, B);
  else if (fmt == "stockholm_aln") {
    // the sequences only: the set is made again from the rows left
    B = drop_annotation_rows(read_stockholm_aln(f, B));
    if (B) {
      free_sequence(B->S, -1);
      B->S = nullptr;
    }
  } else if (fmt == "msf_aln") B = read_msf_aln(f, B);
  else if (fmt == "blast_aln") B = read_blast_aln(f, B);
  else if (fmt == "fasta_aln" || fmt == "pir_aln" || fmt == "fasta_seq" || fmt == "pir_seq") {
    bool pir = fmt[0] == 'p';
    if (!pir) {
      refuse_pir_records_without_star(f);
      check_fasta_end(f);
    }
    Sequence *S = pir ? get_pir_sequence(f, nullptr) : get_fasta_sequence(f, nullptr);
    if (S && fmt.find("_seq") != std::string::npos && S->nseq >= 2 && lengths_differ(S)) {
      free_sequence(S, -1);
      S = nullptr;
    }
    if (S && fmt.find("_aln") != std::string::npos) warn_unequal_rows(f, S);
    if (!S) {
      free_aln(B);
      return nullptr;
    }
    if (!pir) {
      warn_headers_within_lines(f);
      warn_inner_stops(f, S);
    }
    B = seq2aln(S, B, 0);
  } else {
    free_aln(B);
    return nullptr;
  }
  if (!B) return nullptr;
  read = B->S;
  if (B->nseq <= 0) {
    free_sequence(free_aln(B), -1);
    return nullptr;
  }
  check_names(f, B->nseq, B->name);
  for (int i = 0; i < B->nseq; i++) set_text_row(B->file, i, f, 300);  // named in the warnings below
  // unique names
  std::unordered_set<std::string_view> seen;
  seen.reserve((size_t)B->nseq);
  for (int i = 0; i < B->nseq; i++) {
    if (!seen.insert(B->name[i]).second) {
      fprintf(stderr, "\nWARNING (main_read_aln): %s is duplicated in File %s ", B->name[i], f);
      B = aln2unique_name_aln(B);
      // the set read with the rows takes the same names: its rows are matched by name
      if (read && read->nseq == B->nseq) name_list2unique_name_list(read->nseq, read->name);
      break;
    }
  }
  Sequence *S = (A && A->S) ? A->S : (read ? read : aln2seq(B));
  if (read && S != read) free_sequence(read, -1);
  ungap_seq(S);
  B->S = S;
  fix_aln_seq(B, S);
  compress_aln(B);
  clean_aln(B);
  if (!A) return B;
  copy_aln(B, A);
  free_aln(B);
  return A;
}
