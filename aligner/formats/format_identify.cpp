// Format identification by content and the single-format file tests.
#include "formats/format_identify.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>
#include <vector>

#include "formats/fasta_headers.h"
#include "formats/format_lists.h"
#include "formats/text_checks.h"
#include "alphabet/matrices.h"
#include "methods/method_table.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "base/memory.h"

namespace {

const char kProgram[] = "ZORVAK";

bool exists(const char *file) { return file && check_file_exists(file); }

// ---- Lines and words of a text ----

// The line that starts at *at (LF, CR LF or a lone CR ends it), without its
// line end; *at moves to the next line.
std::string_view next_line(std::string_view t, size_t *at) {
  const size_t b = *at;
  size_t e = b;
  while (e < t.size() && t[e] != '\n' && t[e] != '\r') e++;
  size_t next = e;
  if (next < t.size()) next += (t[next] == '\r' && next + 1 < t.size() && t[next + 1] == '\n') ? 2 : 1;
  *at = next;
  return t.substr(b, e - b);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool blank_line(std::string_view l) { return std::all_of(l.begin(), l.end(), blank); }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The words of a line split at white space.
template <typename Visit>
void each_word(std::string_view l, Visit &&visit) {
  size_t i = 0;
  while (i < l.size()) {
    while (i < l.size() && blank(l[i])) i++;
    const size_t b = i;
    while (i < l.size() && !blank(l[i])) i++;
    if (i > b && !visit(l.substr(b, i - b))) return;
  }
}

std::string_view first_word(std::string_view l) {
  std::string_view w;
  each_word(l, [&](std::string_view x) {
    w = x;
    return false;
  });
  return w;
}

// The first line of the text that holds something else than white space
// ("" when none): the header line of a block layout.
std::string_view header_line(std::string_view t) {
  size_t at = 0;
  while (at < t.size()) {
    std::string_view l = next_line(t, &at);
    if (!blank_line(l)) return l;
  }
  return {};
}

// True when one of the first n lines satisfies test (all lines when n is 0).
template <typename Test>
bool some_line(std::string_view t, int n, Test &&test) {
  size_t at = 0;
  for (int k = 0; at < t.size() && (n <= 0 || k < n); k++)
    if (test(next_line(t, &at))) return true;
  return false;
}

bool line_holds(std::string_view t, std::string_view token) {
  return some_line(t, 0, [&](std::string_view l) { return l.find(token) != std::string_view::npos; });
}

// ---- The layouts, in the order of identification ----
// Each probe looks at the structure of the whole file: the header line a
// layout opens with, then the evidence that the layout's records carry.
// Words inside the records of another layout are never evidence.

// "# STOCKHOLM" opens one of the first two lines.
bool stockholm_text(std::string_view t) {
  return some_line(t, 2, [](std::string_view l) { return starts_with(l, "# STOCKHOLM"); });
}

// 100: an XML report (its header line an XML tag, a search result element);
// 101: a text report (its header line opens with the BLAST program's name,
// with the statistics line "Lambda" and the reference to its first author);
// else 0.
int blast_text(std::string_view t) {
  const std::string_view first = first_word(header_line(t));
  if (starts_with(first, "<")) return line_holds(t, "<SequenceSimilaritySearchResult>") ? 100 : 0;
  if (first.empty() || !isalpha((unsigned char)first[0]) || first.find("BLAST") == std::string_view::npos) return 0;
  return line_holds(t, "Lambda") && line_holds(t, "Altschul,") ? 101 : 0;
}

// An ATOM or HETATM record with its coordinates (columns 31-54: three
// numbers of 8 columns).
bool atom_record(std::string_view l) {
  if (!starts_with(l, "ATOM  ") && !starts_with(l, "HETATM")) return false;
  if (l.size() < 54) return false;
  for (size_t c = 30; c < 54; c += 8) {  // blanks, an optional '-', digits with a '.'
    std::string_view f = l.substr(c, 8);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    if (!f.empty() && f.front() == '-') f.remove_prefix(1);
    const size_t point = f.find('.');
    if (f.empty() || point == std::string_view::npos || f.size() == 1) return false;
    for (size_t k = 0; k < f.size(); k++)
      if (k != point && !isdigit((unsigned char)f[k])) return false;
  }
  return true;
}

// The header line is a PDB record, and a line is an atom record with its
// coordinates (a file of atom records alone is one too).
bool pdb_text(std::string_view t) {
  static const char *const records[] = {
      "HEADER", "OBSLTE", "TITLE",  "SPLIT",  "CAVEAT", "COMPND", "SOURCE", "KEYWDS", "EXPDTA", "NUMMDL",
      "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE", "JRNL",   "REMARK", "DBREF",  "SEQADV", "SEQRES", "MODRES",
      "HET",    "FORMUL", "HELIX",  "SHEET",  "SSBOND", "LINK",   "CISPEP", "SITE",   "CRYST1", "ORIGX",
      "SCALE",  "MTRIX",  "MODEL",  "ATOM",   "ANISOU", "TER",    "HETATM", "ENDMDL", "CONECT", "MASTER",
      "END",    "USER",   "FTNOTE", "TURN",   "SIGATM", "SIGUIJ", "TVECT"};
  const std::string_view head = header_line(t);
  if (std::none_of(std::begin(records), std::end(records), [&](const char *r) { return starts_with(head, r); }))
    return false;
  return some_line(t, 0, atom_record);
}

bool all_digits(std::string_view w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return isdigit((unsigned char)c) != 0; });
}

// The MSF line: a word "MSF:" followed by the alignment's length ("MSF: 143"
// or "MSF:143"); a word that begins with '*' makes the rest of the line a
// comment.
bool msf_line(std::string_view l) {
  bool found = false, length = false;
  each_word(l, [&](std::string_view w) {
    if (found) {
      length = all_digits(w);
      return false;
    }
    if (w[0] == '*') return false;
    if (!starts_with(w, "MSF:")) return true;
    found = true;
    length = all_digits(w.substr(4));
    return w.size() == 4;
  });
  return found && length;
}

// The MSF header: an MSF line among the first 30 lines, then nothing but
// blank lines and "Name:" lines up to the "//" line that ends the header.
// A word MSF: inside another layout's records (a NEXUS comment, a PHYLIP
// row) does not open that structure.
bool msf_text(std::string_view t) {
  size_t at = 0;
  for (int k = 0; at < t.size() && k < 30; k++) {
    if (!msf_line(next_line(t, &at))) continue;
    while (at < t.size()) {
      const std::string_view w = first_word(next_line(t, &at));
      if (starts_with(w, "//")) return true;
      if (!w.empty() && !starts_with(w, "Name:")) break;
    }
  }
  return false;
}

// The header line's first word begins with ID, and a line's first word
// begins with SQ.
bool swissprot_text(std::string_view t) {
  if (!starts_with(first_word(header_line(t)), "ID")) return false;
  return some_line(t, 0, [](std::string_view l) { return starts_with(first_word(l), "SQ"); });
}

// The header line, neither a FASTA header nor a tree, holds a word that
// begins with a Clustal (or KELDA) word; a word that begins with '*' makes
// the rest of the line a comment.
bool clustal_text(std::string_view t) {
  static const char *const words[] = {"KELDA", "CLUSTAL", "ClustalW", "clustalw",
                                      "clustal", "ZORVAK_MSA", "INTERLEAVED_MSA"};
  const std::string_view head = header_line(t);
  if (starts_with(head, ">")) return false;  // a FASTA header
  if (starts_with(first_word(head), "(")) return false;  // a tree: leaf names are no header words
  bool found = false;
  each_word(head, [&](std::string_view w) {
    if (w[0] == '*') return false;
    for (const char *k : words) found = found || starts_with(w, k);
    return !found;
  });
  return found;
}

// A row line of a Clustal block: a name at the start of the line, a piece
// of residues and gaps, and perhaps the count of residues so far.
bool clustal_row_line(std::string_view l) {
  if (l.empty() || blank(l[0])) return false;
  int n = 0;
  bool row = true;
  each_word(l, [&](std::string_view w) {
    n++;
    if (n == 2)
      row = std::all_of(w.begin(), w.end(), [](char c) { return isalpha((unsigned char)c) || strchr("-.*", c); });
    if (n == 3) row = all_digits(w);
    return row && n < 3;
  });
  return row && (n == 2 || n == 3);
}

// The conservation line under a block: blanks, then '*', ':' and '.' only.
bool conservation_line(std::string_view l) {
  return !l.empty() && blank(l[0]) &&
         std::all_of(l.begin(), l.end(), [](char c) { return blank(c) || c == '*' || c == ':' || c == '.'; });
}

// Clustal blocks under another program's header line ("MUSCLE (3.8)
// multiple sequence alignment", "PROBCONS version 1.12 multiple sequence
// alignment"): a header line that names a multiple sequence alignment, a
// blank line after it, then nothing but blocks of row lines, each perhaps
// followed by its conservation line, between blank lines.
bool clustal_blocks_text(std::string_view t) {
  size_t at = 0;
  std::string_view head;
  while (at < t.size() && blank_line(head = next_line(t, &at))) {
  }
  if (head.empty() || !isalpha((unsigned char)head[0]) ||
      head.find("multiple sequence alignment") == std::string_view::npos)
    return false;
  if (at >= t.size() || !blank_line(next_line(t, &at))) return false;
  bool rows = false;
  while (at < t.size()) {
    const std::string_view l = next_line(t, &at);
    if (blank_line(l) || conservation_line(l)) continue;
    if (!clustal_row_line(l)) return false;
    rows = true;
  }
  return rows;
}

bool conc_text(std::string_view t) { return find_word_in_text(t, "CONC_MSF_FORMAT_01", 0) != std::string_view::npos; }

bool lib_text(std::string_view t) {
  static const char *const tokens[] = {"ZV_LIB_FORMAT_01", "ZORVAK_LIB_FORMAT_01", "SEQ_1_TO_N"};
  int f[3];
  scan_text_tokens(t, tokens, 3, f);
  return f[0] || f[1] || f[2];
}

bool lib_02_text(std::string_view t) { return line_holds(t, "ZV_LIB_FORMAT_02"); }

// A line that begins with '(' and whose last character that is not white
// space is ';'.
bool tree_line(std::string_view l) {
  if (l.empty() || l[0] != '(') return false;
  size_t e = l.size();
  while (e > 0 && blank(l[e - 1])) e--;
  return l[e - 1] == ';';
}

bool treelist_text(std::string_view t) {
  size_t at = 0;
  if (!tree_line(next_line(t, &at)) || at >= t.size()) return false;
  return tree_line(next_line(t, &at));
}

bool nexus_text(std::string_view t) { return is_nexus_text(t); }

const char *fasta_format(std::string_view t) {
  static const char *const names[] = {nullptr, "fasta_seq", "fasta_aln", "pir_seq", "pir_aln"};
  return names[fast_format_determination_text(t)];
}

// The layouts in the order they are tried; the first that holds names the
// format. A text whose first character that is not white space is '>' is
// FASTA or PIR, so that the layouts after that one are tried only for other
// texts.
struct Layout {
  const char *format;
  bool (*holds)(std::string_view);
};

const Layout kLayouts[] = {
    {"stockholm_aln", stockholm_text},
    {"blast_aln", [](std::string_view t) { return blast_text(t) != 0; }},
    {"pdb_struc", pdb_text},
    {nullptr, [](std::string_view t) { return fasta_format(t) != nullptr; }},
    {"msf_aln", msf_text},
    {"oligo_aln", [](std::string_view t) { return oligo_text(t) != 0; }},
    {"swissprot_seq", swissprot_text},
    {"clustal_aln", clustal_text},
    {"conc_aln", conc_text},
    {"zv_lib", lib_text},
    {"zv_lib_02", lib_02_text},
    {"treelist", treelist_text},
    {"newick_tree", [](std::string_view t) { return newick_text(t) != 0; }},
    {"nexus", nexus_text},
    {"clustal_aln", clustal_blocks_text},
};

// The format of a readable file, kept with its text when the text is kept.
std::string identify(const char *file) {
  const char *path = content_path(file);
  if (!path) return "";
  std::string format;
  if (kept_text_format(path, &format)) return format;
  {
    File_text text(path);
    format = identify_seq_format_text(text.text());
  }
  keep_text_format(path, format);
  return format;
}

char *format_string(const std::string &s) {
  char *f = (char *)vcalloc(100, sizeof(char));
  snprintf(f, 100, "%s", s.c_str());
  return f;
}

bool format_contains(const char *file, const char *family) {
  if (!exists(file)) return false;
  return identify(file).find(family) != std::string::npos;
}

bool loads_as_matrix(const char *name) {
  int **m = probe_matrice(name);
  if (!m) return false;
  free_int(m, -1);
  return true;
}

// A file's text past its byte-order mark.
std::string_view content_of(const File_text &text) { return skip_byte_order_mark(text.text()); }

// A single-format test on the text of a readable file.
int text_test(const char *file, bool (*holds)(std::string_view)) {
  const char *path = content_path(file);
  if (!path) return 0;
  File_text text(path);
  return holds(content_of(text));
}

}  // namespace

const char *read_formats_note() {
  return "Formats read from their contents: FASTA, PIR, SwissProt, Clustal (also the Clustal blocks of MUSCLE, "
         "PROBCONS, MSAPROBS and Kalign under their own first line), MSF, Stockholm, BLAST reports, PDB structures, "
         "libraries and Newick trees. Not read: PHYLIP, SELEX and the alignment (DATA or CHARACTERS) block of a "
         "NEXUS file; convert such a file to FASTA or Clustal first (for example with seqret or clustalo).";
}

std::string identify_seq_format_text(std::string_view text) {
  text = skip_byte_order_mark(text);
  for (const Layout &l : kLayouts)
    if (l.holds(text)) return l.format ? l.format : fasta_format(text);
  return "";
}

char *identify_seq_format(const char *file) {
  // a directory or a device is named for what it is
  if (const std::string kind = not_a_file_kind(file); !kind.empty()) {
    fprintf(stderr, "ERROR: %s is %s, not a file [FATAL:%s]\n", file, kind.c_str(), kProgram);
    fprintf_error(nullptr, "%s is %s, not a file [FATAL:%s]", file, kind.c_str(), kProgram);
    myexit(EXIT_FAILURE);
    return format_string("");
  }
  if (!exists(file)) {
    // Exact text on standard error; the error file gets it too.
    fprintf(stderr, "ERROR: %s Does Not Exist [FATAL:%s]\n", file ? file : "", kProgram);
    fprintf_error(nullptr, "%s Does Not Exist [FATAL:%s]", file ? file : "", kProgram);
    myexit(EXIT_FAILURE);
    return format_string("");
  }
  return format_string(identify(file));
}

char *identify_aln_format(const char *file) { return identify_seq_format(file); }

int is_aln(const char *file) { return format_contains(file, "aln"); }

int is_seq(const char *file) { return format_contains(file, "seq"); }

char identify_format(char **item) {
  if (!item || !*item || !(*item)[0]) return '?';
  char *name = *item;
  char first = name[0];
  char *rest = name + 1;
  if (strchr("ALMSPR", first) && exists(rest)) {
    *item = rest;
    return first;
  }
  if (first == 'X' && loads_as_matrix(rest)) {
    *item = rest;
    return 'X';
  }
  if (first == 'M' && is_method(rest)) {
    *item = rest;
    return 'M';
  }
  if (first == 'W' && !exists(name)) {
    *item = rest;
    return 'W';
  }
  // the kind follows the file's layout: words inside its records never
  // make it a library, a structure or another format
  if (exists(name)) {
    const std::string format = identify(name);
    if (format == "zv_lib") return 'L';
    if (format == "pdb_struc") return 'P';
    if (format.find("seq") != std::string::npos) return 'S';
    if (format.find("aln") != std::string::npos) return 'A';
  }
  if (loads_as_matrix(name)) return 'X';
  if (is_method(name)) return 'M';
  return '?';
}

char *name2type_name(const char *name) {
  if (!name) return nullptr;
  size_t l = strlen(name);
  char *out = (char *)vcalloc(l + 2, sizeof(char));
  if (strchr("ALSMXPRW", name[0]) && name[0] && !exists(name)) {
    memcpy(out, name, l);
    return out;
  }
  char *copy = (char *)vcalloc(l + 1, sizeof(char));
  memcpy(copy, name, l);
  char *item = copy;
  out[0] = identify_format(&item);
  memcpy(out + 1, item, strlen(item));
  vfree(copy);
  return out;
}

char **identify_list_format(char **list, int n) {
  for (int i = 0; list && i < n; i++) {
    char *item = list[i];
    char kind = identify_format(&item);
    if (kind == '?') {
      fprintf(stderr, "\nERROR: %s not recognised [FATAL:%s]", list[i], kProgram);
      continue;
    }
    size_t l = strlen(item);
    memmove(list[i] + 1, item, l + 1);
    list[i][0] = kind;
  }
  return list;
}

int fast_format_determination(const char *file) {
  const char *path = content_path(file);
  if (!path) return 0;
  File_text text(path);
  return fast_format_determination_text(content_of(text));
}

// The text is taken in pieces of at most 400 characters, as a line reader
// with a 400-character buffer would see it: a piece ends after a line feed,
// at its 400th character, or before a '>' that opens a record inside a
// line.
int fast_format_determination_text(std::string_view text) {
  // blank lines and blanks before the first header are no record
  size_t lead = 0;
  while (lead < text.size() && blank(text[lead])) lead++;
  text.remove_prefix(lead);
  if (text.empty() || text[0] != '>') return 0;
  const size_t kPiece = 400;
  std::string header;
  int headers = 0;
  bool gap = false, pir = true, in_piece = false, in_header = false;
  size_t piece_len = 0;
  char last = '/';  // the last residue character of the current record
  // A PIR file: every header a PIR name, every record closed by '*'. A '*'
  // (a stop codon, or the close of a PIR record) is no sign of an alignment.
  auto end_piece = [&]() {
    if (in_header) {
      if (!is_pir_name(header.c_str() + 1)) pir = false;
      if (headers > 0 && last != '*') pir = false;
      headers++;
      last = '/';
    }
    in_piece = false;
  };
  const char *const data = text.data();
  const size_t got = text.size();
  // Outside a header line every '>' opens a record, as the reader reads it:
  // a piece of residues ends before a '>', which opens a header piece.
  bool header_line = false;  // the line under way is a header line
  size_t header_at = 0;      // its '>'
  // A PIR file's gaps are looked for in all its text; in a file read as
  // FASTA, the title line of a PIR header (fasta_headers.h) holds no residue.
  bool residue_gap = false;
  size_t title_end = 0;  // the end of the last such title line
  for (size_t i = 0; i < got;) {
    if (!in_piece) {
      in_piece = true;
      in_header = data[i] == '>' && !header_line;
      if (in_header) {
        header_line = true;
        header_at = i;
      }
      piece_len = 0;
      header.clear();
    }
    const char *p = data + i;
    size_t room = std::min(got - i, kPiece - piece_len);
    const char *nl = (const char *)memchr(p, '\n', room);  // or the CR of a CR LF or lone CR line end
    if (const char *cr = (const char *)memchr(p, '\r', nl ? (size_t)(nl - p) : room)) nl = cr;
    size_t span = nl ? (size_t)(nl - p) + 1 : room;
    const char *gt = header_line ? nullptr : (const char *)memchr(p, '>', span);
    if (gt) {
      span = (size_t)(gt - p);  // not 0: a piece that begins with '>' is a header
      nl = nullptr;
    }
    const bool header_ends = nl && header_line;
    if (nl) header_line = false;
    if (in_header) {
      header.append(p, span);
    } else {
      if (!gap || !residue_gap) {
        bool piece_gap = false;
        for (const char *g = "-.#~"; *g && !piece_gap; g++) piece_gap = memchr(p, *g, span) != nullptr;
        gap = gap || piece_gap;
        residue_gap = residue_gap || (piece_gap && i >= title_end);
      }
      for (size_t k = span; k > 0; k--)
        if (!blank(p[k - 1])) {
          last = p[k - 1];
          break;
        }
    }
    piece_len += span;
    i += span;
    if (nl || gt || piece_len == kPiece) end_piece();
    if (header_ends) title_end = fasta_residues_begin(text, header_at, fasta_header_end(text, header_at));
  }
  if (in_piece) end_piece();
  if (last != '*') pir = false;
  if (pir) return headers >= 2 && gap ? 4 : 3;
  return headers >= 2 && residue_gap ? 2 : 1;
}

std::vector<std::string> pir_records_without_star(std::string_view text, std::vector<size_t> *at_list) {
  std::vector<std::string> lacking;
  std::vector<size_t> lacking_at;
  bool all_pir = true, some_star = false, any = false;
  each_fasta_header(text, [&](size_t at) {
    const size_t body = fasta_header_end(text, at);
    std::string_view head = text.substr(at + 1, body - at - 1);
    while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) head.remove_suffix(1);
    all_pir = all_pir && is_pir_name(std::string(head).c_str());
    any = true;
    // the record's last character that is not white space
    char last = '/';
    for (size_t k = next_fasta_header(text, body); k > body; k--)
      if (!blank(text[k - 1])) {
        last = text[k - 1];
        break;
      }
    if (last == '*') some_star = true;
    else {
      lacking.emplace_back(first_word(head));
      lacking_at.push_back(at);
    }
  });
  if (!all_pir || !some_star || !any) {
    lacking.clear();
    lacking_at.clear();
  }
  if (at_list) *at_list = lacking_at;
  return lacking;
}

int is_lib(const char *file) { return text_test(file, lib_text); }
int is_lib_01(const char *file) { return is_lib(file); }
int is_lib_02(const char *file) { return text_test(file, lib_02_text); }
int is_lib_list(const char *file) {
  return text_test(file, [](std::string_view t) { return line_holds(t, "ZV_LIB_LIST_FORMAT_01"); });
}

int is_method(const char *name) {
  if (!name) return 0;
  if (text_test(name, [](std::string_view t) { return line_holds(t, "ZV_METHOD_FORMAT_01"); })) return 1;
  if (char *path = method_name2method_file(name)) {
    // the lookup wrote the method's file; this test only needs the answer
    remove(path);
    return 1;
  }
  return 0;
}

int format_is_kelda(const char *file) { return text_test(file, clustal_text); }
int format_is_conc_aln(const char *file) { return text_test(file, conc_text); }
int is_similarity_matrix_file(const char *file) { return file_has_word(file, "ZV_SIMILARITY_MATRIX_FORMAT_01"); }
int is_distance_matrix_file(const char *file) { return file_has_word(file, "ZV_DISTANCE_MATRIX_FORMAT_01"); }
int is_simple_pdb_file(const char *file) { return file_has_word(file, "SIMPLE_PDB_FORMAT"); }
int is_pdb_file(const char *file) { return text_test(file, pdb_text); }

int is_sap_file(const char *file) {
  if (!can_read_file(file)) return 0;
  FILE *fp = find_token_in_file(file, nullptr, "Percent");
  if (!fp) return 0;
  FILE *second = find_token_in_file(nullptr, fp, "Percent");
  if (second) vfclose(second);
  return second != nullptr;
}

int format_is_msf(const char *file) { return text_test(file, msf_text); }
int is_stockholm_aln(const char *file) { return text_test(file, stockholm_text); }
int is_nexus(const char *file) { return text_test(file, nexus_text); }

bool is_nexus_text(std::string_view t) {
  bool found = false;
  some_line(t, 10, [&](std::string_view l) {
    each_word(l, [&](std::string_view w) {
      found = found || (w.size() >= 6 && strncasecmp(w.data(), "#NEXUS", 6) == 0);
      return !found;
    });
    return found;
  });
  return found;
}
int format_is_swissprot(const char *file) { return text_test(file, swissprot_text); }
int is_treelist(const char *file) { return text_test(file, treelist_text); }
int is_single_seq_weight_file(const char *file) {
  return text_test(file, [](std::string_view t) { return line_holds(t, "SINGLE_SEQ_WEIGHT_FORMAT_01"); });
}

int is_blast_file(const char *file) {
  const char *path = content_path(file);
  if (!path) return 0;
  File_text text(path);
  return blast_text(content_of(text));
}
