/*
 * Turns sequence files of several formats into Sequence sets and tells FASTA and PIR files,
 * aligned or not, apart. The FASTA variants share read_fasta, which indexes the records of the
 * text as offsets, sizes the rows from the counted residues and then fills them. The smaller
 * readers gather Text_record values that records2set turns into a set. copy_name cuts names to 100
 * characters, and translate_name may move a name to another block, so its result is stored back.
 * Damaged input mostly ends the run with the file and line in the message.
 */
#include "formats/seq_readers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "alnutil/aln_convert.h"
#include "formats/fallback_reader.h"
#include "formats/fasta_headers.h"
#include "formats/format_identify.h"
#include "formats/format_lists.h"
#include "alphabet/name_codes.h"
#include "formats/pdb_struc.h"
#include "formats/text_checks.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "system/scripts.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "base/text_case.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

const int kMaxName = 100;

// dest needs 101 bytes. A longer word is cut to 100 characters, so two long names can become equal
// here.
void copy_name(char *dest, const std::string &word) {
  if ((int)word.size() > kMaxName)
    add_warning(stderr, "\nWARNING: Seq Name Too long: [%s]. Truncated to %d", word.c_str(), kMaxName);
  snprintf(dest, kMaxName + 1, "%s", word.c_str());
}

// Replaces row i's string by a new block of exactly len + 1 bytes.
void size_row(char **rows, int i, long len) {
  vfree(rows[i]);
  rows[i] = static_cast<char *>(vcalloc((size_t)len + 1, 1));
}

// The same, for a row whose len bytes are written right after: only the
// terminator is set here.
char *size_row_to_fill(char **rows, int i, long len) {
  vfree(rows[i]);
  rows[i] = static_cast<char *>(vcalloc_nomemset((size_t)len + 1, 1));
  rows[i][len] = '\0';
  return rows[i];
}

// A set of n records whose strings are sized later (size_row).
Sequence *new_set(int n) {
  Sequence *S = declare_sequence(0, 0, n);
  return S;
}

// The first row seeds both extremes, so values left from before have no effect. A row without a
// string keeps its len.
void set_lengths(Sequence *S) {
  for (int i = 0; i < S->nseq; i++) {
    if (S->seq[i]) S->len[i] = (int)strlen(S->seq[i]);
    if (i == 0 || S->len[i] > S->max_len) S->max_len = S->len[i];
    if (i == 0 || S->len[i] < S->min_len) S->min_len = S->len[i];
  }
}

// Removes one character at most: "seq1,;" becomes "seq1,".
void drop_last(std::string &w, const char *chars) {
  if (!w.empty() && strchr(chars, w.back())) w.pop_back();
}

// Header records of a FASTA-like file: name, comment, residue span.
struct Fasta_record {
  // Places are offsets into the file's text, so a record is of use only as long as that text is
  // held.
  size_t word = 0, word_len = 0;        // the name's place in the text
  size_t comment = 0, comment_len = 0;  // the comment's
  size_t title = 0, title_len = 0;      // a PIR title line's (plain variant)
  long first = 0, last = 0;  // 1-based positions
  long count = 0;            // residues kept by the variant
  size_t body = 0, end = 0;  // the record's text after its header line
};

// FASTA_PLAIN alone looks for PIR titles, replaces "PDB" records and obeys the disk mode.
// FASTA_SUB alone lower-cases the residues and stores no comment.
enum Fasta_kind { FASTA_PLAIN, FASTA_RAW, FASTA_NUM, FASTA_SUB };

// White space as isspace sees it in the C locale.
inline bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool keep_residue(int c, Fasta_kind kind) {
  switch (kind) {
    case FASTA_PLAIN: return !blank(c);
    case FASTA_RAW: return c != '\n' && c != '\r';
    case FASTA_NUM: return isalnum(c) || is_gap((char)c);
    case FASTA_SUB: return isalpha(c) || is_gap((char)c);
  }
  return false;
}

// Per byte: kept as a residue by the variant, and the byte the row gets.
struct Fasta_bytes {
  // keep is exactly 0 or 1, since it is added to counts and to the write pointer instead of being
  // tested.
  unsigned char keep[256];
  char out[256];
  explicit Fasta_bytes(Fasta_kind kind) {
    for (int c = 0; c < 256; c++) {
      keep[c] = keep_residue(c, kind);
      out[c] = kind == FASTA_SUB ? (char)tolower(c) : (char)c;
    }
  }
};

// The records of a FASTA text: each '>' outside a header line opens one
// (fasta_headers.h). Ends the run on a kept residue byte that is not
// printable ASCII.
std::vector<Fasta_record> fasta_records(std::string_view t, const char *file, Fasta_kind kind) {
  std::vector<Fasta_record> recs;
  const Fasta_bytes bytes(kind);
  const size_t n = t.size();
  size_t headers = 0;
  each_fasta_header(t, [&](size_t) { headers++; });
  recs.reserve(headers);
  for (size_t i = first_fasta_header(t); i < n;) {
    Fasta_record r;
    const size_t at = i;
    size_t k = i + 1;
    while (k < n && (t[k] == ' ' || t[k] == '\t')) k++;
    size_t b = k;
    while (k < n && !blank((unsigned char)t[k])) k++;
    r.word = b;
    r.word_len = k - b;
    size_t e = k;
    while (e < n && t[e] != '\n' && t[e] != '\r') e++;
    if (kind != FASTA_SUB) {
      r.comment = k;
      // 999 characters and a terminator fill the comment row of 1000 bytes.
      r.comment_len = std::min<size_t>(e - k, 999);
    }
    // CR LF is passed as one line end. The search for the next header starts after it, so a '>'
    // further along a header line opens no record.
    if (e < n) e += (t[e] == '\r' && e + 1 < n && t[e + 1] == '\n') ? 2 : 1;
    r.body = e;
    r.end = i = next_fasta_header(t, e);
    if (kind == FASTA_PLAIN) {
      const std::string_view title = fasta_title(t, at, e);
      if (!title.empty()) {
        r.title = (size_t)(title.data() - t.data());
        r.title_len = title.size();
        // The title line lies between header and residues; moving body past it keeps its letters
        // out of the count.
        r.body = fasta_residues_begin(t, at, e);
      }
    }
    const unsigned char *body = reinterpret_cast<const unsigned char *>(t.data());
    size_t f = r.body;
    while (f < r.end && blank(body[f])) f++;
    // For a line ">s1" and a line "ACGT", both ended by LF, first is 5, last is 9 (the closing LF
    // counts) and count is 4. A record with an empty body keeps 0 for first and last.
    if (f < r.end) r.first = (long)f + 1;
    if (r.end > r.body) r.last = (long)r.end;
    long count = 0;
    unsigned wide = 0;
    for (size_t p = r.body; p < r.end; p++) {
      const unsigned char c = body[p];
      count += bytes.keep[c];
      // c >> 7 is 1 from 0x80 up, so wide ends as 1 if a kept byte is not ASCII. The slower second
      // loop, which finds the byte for the message, runs in that case alone.
      wide |= bytes.keep[c] & (c >> 7);
    }
    r.count = count;
    for (size_t p = r.body; wide && p < r.end; p++)
      if (bytes.keep[body[p]] && body[p] >= 0x80)
        residue_byte_error(file, line_of(t, p), std::string(t.substr(r.word, r.word_len)).c_str(), body[p]);
    recs.push_back(std::move(r));
  }
  return recs;
}

// Row k receives the residues its record keeps (the row has room for
// r.count residues and a terminator).
void fill_fasta_row(std::string_view t, const Fasta_record &r, const Fasta_bytes &bytes, char *row) {
  // Each byte is written, but the pointer moves on only past a kept one, so the next byte
  // overwrites a dropped one: in "AC GT" the G replaces the blank. A dropped byte at the end lands
  // on row[count], where the terminator then goes, so count + 1 bytes are enough.
  char *o = row;
  for (size_t i = r.body; i < r.end; i++) {
    const unsigned char c = (unsigned char)t[i];
    *o = bytes.out[c];
    o += bytes.keep[c];
  }
  row[r.count] = '\0';
}

// The environment variable counts as soon as it exists, even when empty.
bool on_disk_mode() {
  return get_int_variable("use_disk") != 0 || getenv("SEQ_ON_DISK_4_ZORVAK") != nullptr;
}

// Replaces the row of a record whose residues are the word PDB by the sequence of the structure
// the record is named after: SEQRES first, then ATOM. On failure the row stays "PDB" with a
// warning, but get_pdb_struc ends the run for an unresolved name beginning with 'P'.
void pdb_substitution(Sequence *S, int i) {
  Sequence *P = nullptr;
  const char *pdb = get_pdb_struc(S->name[i], 0, 0);
  if (pdb) {
    // get_pdb_sequence_from_field resolves the name again and so rewrites the buffer pdb points
    // into.
    std::string file = pdb;
    P = get_pdb_sequence_from_field(file.c_str(), "SEQRES");
    if (!P) {
      P = get_pdb_sequence_from_field(file.c_str(), "ATOM");
      if (P) add_warning(stderr, "Warning: Read Sequence from ATOM field in %s [%s:WARNING]", file.c_str(), PROGRAM);
    }
  }
  if (P && P->seq[0]) {
    size_row(S->seq, i, (long)strlen(P->seq[0]));
    strcpy(S->seq[i], P->seq[0]);
  } else {
    add_warning(stderr, "\nWARNING: failed to extract sequence from %s [%s:WARNING]\n", S->name[i], PROGRAM);
    add_warning(stderr, "WARNING: Could not fetch PDB file: %s", S->name[i]);
  }
  free_sequence(P, -1);
}

// Null means a file that cannot be opened or holds no header. In disk mode the rows stay null and
// just names, comments, coordinates and lengths are set, so a caller must not count on S->seq[i].
Sequence *read_fasta(const char *file, Fasta_kind kind) {
  std::vector<Fasta_record> recs;
  Sequence *S = nullptr;
  const bool disk = kind == FASTA_PLAIN && on_disk_mode();
  {
    File_text input(file);
    if (!input.opened()) return nullptr;
    const std::string_view text = input.text();
    check_text(file, text);
    recs = fasta_records(text, file, kind);
    if (recs.empty()) return nullptr;
    S = new_set((int)recs.size());
    const Fasta_bytes bytes(kind);
    if (!disk) {  // the rows carved from one block
      // Counts of 4 and 6 ask for 5 + 7 = 12 bytes, terminators included. Rows from
      // ZV_LARGEST_CARVED_ROW up are left out of the sum.
      size_t room = 0;
      for (const Fasta_record &r : recs)
        if ((size_t)r.count < ZV_LARGEST_CARVED_ROW) room += (size_t)r.count + 1;
      reserve_rows(S->seq, recs.size(), room);
    }
    for (int i = 0; i < S->nseq; i++) {
      vfree(S->seq[i]);
      S->seq[i] = nullptr;
      if (!disk) {
        S->seq[i] = static_cast<char *>(vcalloc_row(S->seq, (size_t)recs[i].count + 1, 1));
        fill_fasta_row(text, recs[i], bytes, S->seq[i]);
      }
    }
    std::string w, comment;
    for (int i = 0; i < S->nseq; i++) {
      const Fasta_record &r = recs[i];
      w.assign(text.substr(r.word, r.word_len));
      drop_last(w, ",;");
      // A header such as ">," is nameless too, as the comma has just been dropped.
      if (w.empty()) nameless_sequence_error(file, line_of(text, r.word), i + 1);
      copy_name(S->name[i], w);
      S->name[i] = translate_name(S->name[i]);
      if (kind != FASTA_SUB) {
        comment.assign(text.substr(r.comment, r.comment_len));
        // The title is joined by one space; a header comment of blanks alone is dropped first. The
        // result is cut to 999 characters again, since the two parts together can exceed the row.
        if (r.title_len) {  // a PIR title follows the header's own comment
          if (comment.find_first_not_of(" \t") != std::string::npos) comment += ' ';
          else comment.clear();
          comment.append(text.substr(r.title, r.title_len));
          if (comment.size() > 999) comment.resize(999);
        }
        set_text_row(S->seq_comment, i, comment.c_str(), 1000);
      }
      S->len[i] = (int)r.count;
      S->fasta_coor[i][0] = (int)r.first;
      S->fasta_coor[i][1] = (int)r.last;
      // This runs before set_lengths, which then measures the substituted row in place of the
      // count stored above.
      if (kind == FASTA_PLAIN && S->seq[i] && strcmp(S->seq[i], "PDB") == 0) pdb_substitution(S, i);
    }
  }
  const int n = S->nseq;
  if (!disk) set_lengths(S);
  else
    for (int i = 0; i < n; i++) {
      if (i == 0 || S->len[i] > S->max_len) S->max_len = S->len[i];
      if (i == 0 || S->len[i] < S->min_len) S->min_len = S->len[i];
    }
  return S;
}

void warn_inner_stop_names(const char *file, const std::vector<std::string> &names) {
  if (names.empty()) return;
  add_warning(stderr,
              "WARNING: file %s: %zu sequence%s a '*' (a stop codon) inside the residues; the '*' is removed and the "
              "residues on both sides joined: %s [%s:WARNING]",
              file ? file : "", names.size(), names.size() > 1 ? "s hold" : " holds", name_list_text(names).c_str(),
              PROGRAM);
}

// True when the residues hold a '*' that a residue follows.
bool has_inner_stop(const char *s) {
  const char *star = s ? strchr(s, '*') : nullptr;
  if (!star) return false;
  // "MK*LV" is true; "MK*" and "MK*-" are false, as the end or gaps alone follow.
  for (const char *p = star + 1; *p; p++)
    if (!is_gap(*p) && !blank((unsigned char)*p)) return true;
  return false;
}

// Records read from a whole file held in memory, for the small readers.
struct Text_record {
  std::string name, comment, residues;
};

Sequence *records2set(const std::vector<Text_record> &recs) {
  // An empty list gives a set of no records, not null, so readers can loop over nseq without a
  // test.
  if (recs.empty()) return declare_sequence(0, 0, 0);
  Sequence *S = new_set((int)recs.size());
  for (size_t i = 0; i < recs.size(); i++) {
    copy_name(S->name[i], recs[i].name);
    set_text_row(S->seq_comment, (int)i, recs[i].comment.c_str(), 1000);
    size_row(S->seq, (int)i, (long)recs[i].residues.size());
    // No terminator is copied: size_row cleared the block, whose last byte is therefore 0.
    memcpy(S->seq[i], recs[i].residues.data(), recs[i].residues.size());
  }
  set_lengths(S);
  return S;
}


// The whole text of an input file past its byte-order mark, refused when it
// holds a control byte, with its line ends turned into LF; a file that
// cannot be opened ends the run.
std::string input_text(const char *file) {
  File_text input(file);
  if (!input.opened()) {
    fprintf(stderr, "\nCOULDN'T OPEN %s", file ? file : "(null)");
    myexit(1);
  }
  std::string t(skip_byte_order_mark(input.text()));
  check_text(file, t);
  normalise_line_ends(t);
  return t;
}

// Line ends are not skipped: on a line with no further word the result is empty and i stays at the
// line's end. Otherwise i is left just after the word.
std::string word_at(const std::string &t, size_t &i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
  size_t b = i;
  while (i < t.size() && !isspace((unsigned char)t[i])) i++;
  return t.substr(b, i - b);
}

void to_line_end(const std::string &t, size_t &i) {
  while (i < t.size() && t[i] != '\n') i++;
  if (i < t.size()) i++;
}

// The records of a text whose headers open with mark: the word after the
// mark names the record, the text from the next line up to a `stop`
// character holds its residues, each kept as `keep` gives it (0: left out).
// at_name sees each name with its offset, may change it, and says whether
// the record is kept.
template <class Stop, class Keep, class Name>
std::vector<Text_record> marked_records(const std::string &t, char mark, Stop stop, Keep keep, Name at_name) {
  // After a record the search goes on from where stop ended it, so text between a stop character
  // and the next mark is ignored. at_name gets the number of records kept so far, and a record it
  // refuses is still read to its end.
  std::vector<Text_record> recs;
  size_t i = 0;
  while ((i = t.find(mark, i)) != std::string::npos) {
    i++;
    Text_record r;
    r.name = word_at(t, i);
    const bool kept = at_name(r.name, i, recs.size());
    to_line_end(t, i);
    while (i < t.size() && !stop((unsigned char)t[i]))
      if (const char c = keep((unsigned char)t[i++])) r.residues += c;
    if (kept) recs.push_back(r);
  }
  return recs;
}

}  // namespace

// Twelve names give the first ten and ", and 2 more".
std::string name_list_text(const std::vector<std::string> &names) {
  std::string t;
  for (size_t i = 0; i < names.size() && i < 10; i++) t += (i ? ", " : "") + names[i];
  if (names.size() > 10) t += ", and " + std::to_string(names.size() - 10) + " more";
  return t;
}

// Reads the next word, which may lie lines ahead, and puts the white space after it back into the
// stream. The result is the word's full length even where copy_name cut it; 0 means no word was
// left or an argument was null.
int fscanf_seq_name(FILE *stream, char *dest) {
  if (!dest || !stream) return 0;
  std::string w;
  int c;
  while ((c = getc_unlocked(stream)) != EOF && isspace(c)) {
  }
  while (c != EOF && !isspace(c)) {
    w += (char)c;
    c = getc_unlocked(stream);
  }
  if (c != EOF) ungetc(c, stream);
  if (w.empty()) return 0;
  copy_name(dest, w);
  return (int)w.size();
}

int check_seq_name(char *name) {
  if (!name) return 0;
  name[strcspn(name, " ")] = '\0';
  int n = (int)strlen(name);
  if (n > kMaxName) add_warning(stderr, "\nWARNING: Seq Name Too long: [%s]. Truncated to %d", name, kMaxName);
  return n;
}

// Ends the name at its first white space and writes '_' for the listed characters: "s1(2) x"
// becomes "s1_2_". The text is changed in place, but a longer decoded name may need another block,
// so the caller must use the returned pointer.
char *translate_name(char *name) {
  if (!name) return name;
  for (char *p = name; *p; p++) {
    if (isspace((unsigned char)*p)) {
      *p = '\0';
      break;
    }
    if (strchr(";(),:#><'", *p)) *p = '_';
    // the replacement character U+FFFD as a whole; other UTF-8 bytes stay
    if (!strncmp(p, "\xEF\xBF\xBD", 3)) {
      // Three bytes become three underscores, so the length is unchanged; the loop's own step
      // passes the third.
      memset(p, '_', 3);
      p += 2;
    }
  }
  const char *decoded = decode_name(name, ZV_DECODE);
  if (!decoded || decoded == name) return name;
  std::string d = decoded;
  long room = is_dynamic_memory(name) ? read_array_size_new(name) : (long)strlen(name) + 1;
  if ((long)d.size() + 1 > room) name = static_cast<char *>(vrealloc(name, d.size() + 1));
  strcpy(name, d.c_str());
  return name;
}

char **translate_names(int n, char **names) {
  for (int i = 0; names && i < n; i++) names[i] = translate_name(names[i]);
  return names;
}

Sequence *clean_sequence(Sequence *S) {
  if (!S) return S;
  clean_string(S->nseq, S->seq_comment);
  translate_names(S->nseq, S->name);
  return S;
}

// words and lengths must match in number. The rows come back with a terminator at the given length
// but no contents, so the caller has to write them before anything measures or prints them. An
// empty list gives null, unlike records2set.
Sequence *fasta_records2sequence(const std::vector<std::string> &words, const std::vector<long> &lengths) {
  int n = (int)words.size();
  if (n == 0) return nullptr;
  Sequence *S = new_set(n);
  for (int i = 0; i < n; i++) {
    std::string w = words[i];
    drop_last(w, ",;");
    copy_name(S->name[i], w);
    S->name[i] = translate_name(S->name[i]);
    size_row_to_fill(S->seq, i, lengths[i]);
    S->len[i] = (int)lengths[i];
    if (i == 0 || S->len[i] > S->max_len) S->max_len = S->len[i];
    if (i == 0 || S->len[i] < S->min_len) S->min_len = S->len[i];
  }
  return S;
}

Sequence *fasta_records2sequence(const std::vector<std::string> &words, const std::vector<std::string> &rows) {
  std::vector<long> lengths;
  for (const std::string &r : rows) lengths.push_back((long)r.size());
  Sequence *S = fasta_records2sequence(words, lengths);
  for (int i = 0; S && i < S->nseq; i++) memcpy(S->seq[i], rows[i].data(), rows[i].size());
  return S;
}

Sequence *get_fasta_sequence(const char *file, const char *) { return read_fasta(file, FASTA_PLAIN); }
Sequence *get_fasta_sequence_raw(const char *file, const char *) { return read_fasta(file, FASTA_RAW); }
Sequence *get_fasta_sequence_num(const char *file, const char *) { return read_fasta(file, FASTA_NUM); }
Sequence *get_sub_fasta_sequence(const char *file, const char *) { return read_fasta(file, FASTA_SUB); }

// Each '>' starts a record: a type code and a name, one title line kept as the comment, then
// residues up to the next '>'. ">P1;seq1" gives the name seq1. Letters are lower-cased, and '*'
// and white space are left out. With comment_file, the titles are also written there, one per
// line.
Sequence *get_pir_sequence(const char *file, const char *comment_file) {
  std::string t = input_text(file);
  refuse_pir_records_without_star(file);
  std::vector<Text_record> recs;
  size_t i = 0;
  while ((i = t.find('>', i)) != std::string::npos) {
    i++;
    // the type code of a PIR header (">P1;", ">DL;" ...) is not part of the name
    if (i + 3 <= t.size() && t[i + 2] == ';' && is_pir_name(t.substr(i, 3).c_str())) i += 3;
    Text_record r;
    r.name = word_at(t, i);
    drop_last(r.name, ",");
    if (r.name.empty()) nameless_sequence_error(file, line_of(t, i), (int)recs.size() + 1);
    to_line_end(t, i);
    size_t e = t.find('\n', i);
    if (e == std::string::npos) e = t.size();
    r.comment = t.substr(i, std::min<size_t>(e - i, 998));
    if (!r.comment.empty() && r.comment.back() == '\r') r.comment.pop_back();
    i = e;
    bool star = false;
    while (i < t.size() && t[i] != '>') {
      unsigned char c = (unsigned char)t[i++];
      if (c == '*') star = true;
      if (isspace(c) || c == '*') continue;
      // star stays set across white space and further '*', so in "MK*" followed by a line "LV" the
      // L ends the run. A gap clears it and is kept in the row.
      if (star && !is_gap((char)c))
        printf_exit(1, stderr,
                    "\nERROR: file %s line %ld: residues after the '*' that closes record %s: the header of the next "
                    "record is missing [FATAL:%s]\n",
                    file, line_of(t, i - 1), r.name.c_str(), PROGRAM);
      star = false;
      if (c >= 0x80) residue_byte_error(file, line_of(t, i - 1), r.name.c_str(), c);
      r.residues += isalpha(c) ? (char)tolower(c) : (char)c;
    }
    recs.push_back(r);
  }
  Sequence *S = records2set(recs);
  for (int k = 0; k < S->nseq; k++) S->name[k] = translate_name(S->name[k]);
  if (comment_file) {
    if (FILE *out = fopen(comment_file, "w")) {
      for (int k = 0; k < S->nseq; k++) fprintf(out, "%s\n", S->seq_comment[k]);
      fclose(out);
    }
  }
  return S;
}

void warn_inner_stops(const char *file, const Sequence *S) {
  std::vector<std::string> names;
  for (int i = 0; S && i < S->nseq; i++)
    if (has_inner_stop(S->seq[i])) names.emplace_back(S->name[i]);
  warn_inner_stop_names(file, names);
}

void warn_headers_within_lines(const char *file) {
  long first = 0, count = 0;
  {
    File_text input(file);
    const std::string_view t = input.text();
    const size_t opening = first_fasta_header(t);  // ends no record
    each_fasta_header(t, [&](size_t at) {
      if (at == opening || fasta_header_begins_line(t, at)) return;
      if (!count++) first = line_of(t, at);
    });
  }
  if (count)
    add_warning(stderr,
                "WARNING: file %s line %ld: %ld '>' %s not the first character of %s; each such '>' opens a "
                "record, and the rest of its line is the record's header [%s:WARNING]",
                file, first, count, count > 1 ? "are" : "is", count > 1 ? "their lines" : "its line", PROGRAM);
}

// Looks at the last header alone. It passes when residues follow it, or when no record has
// residues, as in a list of names. Otherwise a last line ">b" without a line end ends the run, and
// with a line end it brings a warning.
void check_fasta_end(const char *file) {
  File_text input(file);
  const std::string_view t = input.text();
  size_t last = t.size();
  each_fasta_header(t, [&](size_t at) { last = at; });
  if (last >= t.size()) return;
  auto holds_residues = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++)
      if (!blank((unsigned char)t[k])) return true;
    return false;
  };
  const size_t header_end = fasta_header_end(t, last);
  if (holds_residues(fasta_residues_begin(t, last, header_end), t.size())) return;
  size_t w = last + 1;
  while (w < t.size() && (t[w] == ' ' || t[w] == '\t')) w++;
  size_t e = w;
  while (e < t.size() && !blank((unsigned char)t[e])) e++;
  const std::string name(t.substr(w, e - w));
  bool residues = false;  // else a list of names
  each_fasta_header(t, [&](size_t at) {
    if (!residues && at != last) {
      const size_t end = fasta_header_end(t, at);
      residues = holds_residues(fasta_residues_begin(t, at, end), next_fasta_header(t, end));
    }
  });
  if (!residues) return;
  if (t.back() != '\n' && t.back() != '\r' && header_end == t.size())
    printf_exit(1, stderr,
                "\nERROR: file %s line %ld: the file ends inside the header of its last record, %s, which holds no "
                "residue: the file is cut short [FATAL:%s]\n",
                file, line_of(t, last), name.c_str(), PROGRAM);
  add_warning(stderr,
                "WARNING: file %s line %ld: the last record, %s, holds no residue: it is read as an empty sequence "
                "(is the file cut short?) [%s:WARNING]",
                file, line_of(t, last), name.c_str(), PROGRAM);
}

void refuse_pir_records_without_star(const char *file) {
  File_text input(file);
  const std::string_view t = input.text();
  std::vector<size_t> at;
  const std::vector<std::string> lacking = pir_records_without_star(t, &at);
  if (lacking.empty()) return;
  size_t last = 0;
  each_fasta_header(t, [&](size_t p) { last = p; });
  const std::string more =
      lacking.size() > 1 ? " (and " + std::to_string(lacking.size() - 1) + " more: " +
                               name_list_text(std::vector<std::string>(lacking.begin() + 1, lacking.end())) + ")"
                         : "";
  // One offender that is also the last record points to a file cut at its end, and the message
  // gives the last line with text. Otherwise the first offender is named and the others are
  // listed, ten at most.
  if (at.size() == 1 && at[0] == last)  // the file ends inside its last record
    printf_exit(1, stderr,
                "\nERROR: file %s line %ld: the last record, %s, lacks the closing '*' that every other PIR record of "
                "the file has: the file is cut short [FATAL:%s]\n",
                file, line_of(t, t.find_last_not_of(" \t\r\n")), lacking[0].c_str(), PROGRAM);
  printf_exit(1, stderr,
              "\nERROR: file %s line %ld: record %s%s lacks the closing '*' that the other PIR records of the file "
              "have: the record is cut short, or its '*' is missing [FATAL:%s]\n",
              file, line_of(t, at[0]), lacking[0].c_str(), more.c_str(), PROGRAM);
}

namespace {

// abort is reached only if printf_exit returned; it keeps the promise of [[noreturn]].
[[noreturn]] void entry_error(const char *file, long line, const std::string &what) {
  printf_exit(1, stderr, "\nERROR: file %s line %ld: %s [FATAL:%s]\n", file ? file : "", line, what.c_str(), PROGRAM);
  abort();
}

// An ID line as the entries' walk meets it where an entry is open: "ID" at
// the start of the line, then a blank or the line end (a sequence line
// starts with blanks, and no other line code begins with ID).
bool id_line_start(const std::string &l) {
  // "ID" and "ID   X" match, "IDEM" does not.
  return l.compare(0, 2, "ID") == 0 && (l.size() == 2 || isspace((unsigned char)l[2]));
}

// The entry's name for the messages: the ID line's second word, less an
// EMBL name's ';'.
std::string entry_name(const std::string &id_line) {
  size_t i = 0;
  word_at(id_line, i);
  std::string name = word_at(id_line, i);
  drop_last(name, ";");
  return name;
}

// A gap of an aligned entry's sequence data.
bool embl_gap(char c) { return c == '-' || c == '.' || c == '~'; }

// The length an SQ line gives ("SQ   SEQUENCE   10 AA;", "SQ   Sequence 150
// BP; ..."): the number before the word AA or BP; -1 when none.
long sq_length(const std::string &l) {
  std::vector<std::string> words;
  for (size_t i = 0; i < l.size();) {
    std::string w = word_at(l, i);
    if (!w.empty()) words.push_back(w);
  }
  // In "SQ   SEQUENCE   10 AA;" words 2 and 3, counted from 0, are "10" and "AA;", giving 10.
  // Comparing two letters lets the ';' pass.
  for (size_t k = 1; k + 1 < words.size(); k++)
    if (std::all_of(words[k].begin(), words[k].end(), [](char c) { return isdigit((unsigned char)c) != 0; }) &&
        (words[k + 1].compare(0, 2, "AA") == 0 || words[k + 1].compare(0, 2, "BP") == 0))
      return atol(words[k].c_str());
  return -1;
}

}  // namespace

// Walks the lines through three states: an ID line opens an entry (HEAD), its SQ line starts the
// residues (DATA), and a '/' closes it (OUTSIDE). An ID, SQ or // line missing from this order
// ends the run. The data returned still holds digits and blanks, which the caller filters.
std::vector<Embl_entry> embl_entries(const char *file, const std::string &t) {
  std::vector<Embl_entry> entries;
  enum { OUTSIDE, HEAD, DATA } at = OUTSIDE;
  bool after_entry = false;  // a // line closed an entry: the next line is blank or an ID line
  long line_no = 0, sq_line = 0, length = -1;
  Embl_entry e;
  // With "10 AA" on the SQ line, a total of nine letters and gaps ends the run. A length of -1,
  // where the line gives none, skips the check.
  auto close_entry = [&]() {
    if (length >= 0) {
      // the SQ line counts the gaps of an aligned entry with its residues
      const long letters = (long)std::count_if(e.data.begin(), e.data.end(),
                                               [](char c) { return isalpha((unsigned char)c) || embl_gap(c); });
      if (letters != length)
        entry_error(file, sq_line,
                    "entry " + entry_name(e.id_line) + " holds " + std::to_string(letters) +
                        " residues where its SQ line gives " + std::to_string(length) +
                        ": the entry is cut or damaged");
    }
    entries.push_back(std::move(e));
    e = Embl_entry();
    at = OUTSIDE;
    after_entry = true;
  };
  auto open = [&]() { return "entry " + entry_name(e.id_line) + " (line " + std::to_string(e.line) + ")"; };
  for (size_t b = 0; b < t.size();) {
    size_t end = t.find('\n', b);
    if (end == std::string::npos) end = t.size();
    const std::string l = t.substr(b, end - b);
    b = end + 1;
    line_no++;
    // Text before the first entry is skipped, but after a // line the next line with text must
    // open an entry.
    if (at == OUTSIDE) {
      size_t i = 0;
      const std::string first = word_at(l, i);
      if (first.compare(0, 2, "ID") == 0) {
        e.id_line = l;
        e.line = line_no;
        at = HEAD;
        length = -1;
      } else if (after_entry && !first.empty()) {
        entry_error(file, line_no,
                    "a line outside any entry, after the // line of entry " + entry_name(entries.back().id_line) +
                        ": the ID line of its entry is missing");
      }
      continue;
    }
    // Tested in both inner states before the line is used, so a lost // line is reported and the
    // two entries are not merged.
    if (id_line_start(l))
      entry_error(file, line_no,
                  "an ID line inside " + open() + ": the entry's " +
                      (at == HEAD ? "SQ and // lines are missing" : "// line is missing"));
    if (at == HEAD) {
      size_t i = 0;
      const std::string first = word_at(l, i);
      if (first.compare(0, 2, "SQ") == 0) {
        at = DATA;
        sq_line = line_no;
        length = sq_length(l);
      } else if (first.compare(0, 2, "//") == 0) {
        entry_error(file, line_no, open() + " ends without an SQ line: it holds no sequence");
      }
      continue;
    }
    // the sequence data, up to the '/' of the // line
    const size_t slash = l.find('/');
    e.data.append(l, 0, slash == std::string::npos ? l.size() : slash);
    e.data += '\n';
    if (slash != std::string::npos) close_entry();
  }
  if (at != OUTSIDE)
    entry_error(file, line_no, "the file ends inside " + open() + ", before its // line: the file is cut short");
  return entries;
}

// Letters keep their case here, and the three gap signs become '-'; digits and blanks fall away.
Sequence *get_swissprot_sequence(const char *file, const char *) {
  const std::string t = input_text(file);
  std::vector<Text_record> recs;
  for (const Embl_entry &e : embl_entries(file, t)) {
    Text_record r;
    r.name = entry_name(e.id_line);  // less the ';' of an EMBL name ("ID   DD231055; SV 1; ...")
    if (r.name.empty()) nameless_sequence_error(file, e.line, (int)recs.size() + 1);
    for (char c : e.data)
      if (isalpha((unsigned char)c)) r.residues += c;
      else if (embl_gap(c)) r.residues += '-';
    recs.push_back(std::move(r));
  }
  return records2set(recs);
}

// Residues begin on the line after the header and end at the first blank, tab or '>'; text after a
// blank is ignored up to the next '>'. Letters are lower-cased, other printable characters kept,
// line ends dropped.
Sequence *get_dialign_sequence(const char *file) {
  const std::string t = input_text(file);
  return records2set(marked_records(
      t, '>', [](int c) { return c == ' ' || c == '\t' || c == '>'; },
      [](int c) { return isalpha(c) ? (char)tolower(c) : isprint(c) ? (char)c : '\0'; },
      [&](std::string &name, size_t i, size_t n) {
        drop_last(name, ",");
        if (name.empty()) nameless_sequence_error(file, line_of(t, i), (int)n + 1);
        return true;
      }));
}

// A digit at the start of a word opens a record, and the word is its name; residues run to the
// next digit. "1abc MK.L" gives the name 1abc and the residues "mk-l". A digit inside a word ends
// the residues but opens nothing.
Sequence *get_sequence_dali(const char *file) {
  std::string t = input_text(file);
  std::vector<Text_record> recs;
  size_t i = 0;
  while (i < t.size()) {
    if (!isdigit((unsigned char)t[i]) || (i > 0 && !isspace((unsigned char)t[i - 1]))) {
      i++;
      continue;
    }
    Text_record r;
    r.name = word_at(t, i);
    while (i < t.size() && !isdigit((unsigned char)t[i])) {
      unsigned char c = (unsigned char)t[i++];
      if (isalpha(c)) r.residues += (char)tolower(c);
      else if (c == '.' || c == '-') r.residues += '-';
    }
    recs.push_back(r);
  }
  return records2set(recs);
}

// The part of the path before its first '-' is a prefix: with "fam-1.pima", records whose name
// begins with "fam" are left out. A path without '-' leaves out none. Names lose what follows
// their first '.'.
Sequence *get_pima_sequence(const char *file) {
  std::string prefix = file;
  size_t dash = prefix.find('-');
  bool have_prefix = dash != std::string::npos;
  prefix = prefix.substr(0, dash);
  return records2set(marked_records(
      input_text(file), '>', [](int c) { return c == '>'; },
      [](int c) { return isalpha(c) ? (char)tolower(c) : isprint(c) && c != ' ' ? (char)c : '\0'; },
      [&](std::string &name, size_t, size_t) {
        name = name.substr(0, name.find('.'));
        drop_last(name, ",");
        return !(have_prefix && name.compare(0, prefix.size(), prefix) == 0);
      }));
}

Sequence *get_gor_sequence(const char *file, const char *) {
  Sequence *S = records2set(marked_records(
      input_text(file), '!', [](int c) { return c == '!'; },
      [](int c) { return isalnum(c) || is_gap((char)c) ? (char)tolower(c) : '\0'; },
      [](std::string &, size_t, size_t) { return true; }));
  for (int k = 0; k < S->nseq; k++) S->name[k] = translate_name(S->name[k]);
  return S;
}

// Writes the listed names as headers without residues and reads them back as FASTA, so the set
// holds one empty sequence per line. The list ends at the first line that is empty or begins with
// white space.
Sequence *get_file_list(const char *file) {
  char ***lines = file2list(file, "\n");
  char *tmp = vtmpnam(nullptr);
  FILE *out = fopen(tmp, "w");
  if (!out) return nullptr;
  for (int i = 0; lines && lines[i]; i++) {
    char *line = lines[i][1];
    if (!line || !line[0] || isspace((unsigned char)line[0])) break;
    fprintf(out, ">%s\n", line);
  }
  // Closed before the read below, which would otherwise miss text still in the buffer.
  fclose(out);
  for (int i = 0; lines && lines[i]; i++) free_char(lines[i], -1);
  vfree(lines);
  return get_fasta_sequence(tmp, nullptr);
}

Sequence *perl_reformat2fasta(const char *program, const char *file) {
  if (perl_script_index(program) < 0)  // embedded scripts are unpacked by my_system
    check_program_is_installed(program, nullptr, nullptr, ZV_CONTACT_ADDRESS, 1);
  char *tmp = vtmpnam(nullptr);
  char *qf = shell_quote(file), *qt = shell_quote(tmp);
  printf_system("%s %s > %s", program, qf, qt);
  vfree(qf);
  vfree(qt);
  return get_fasta_sequence(tmp, nullptr);
}

namespace {

// The lines of a library header (vfgets), without their line ends.
struct Header_lines {
  FILE *fp;
  char *buffer = nullptr;
  // The file stays the caller's to close; the destructor frees just the line buffer.
  explicit Header_lines(FILE *f) : fp(f) {}
  ~Header_lines() { vfree(buffer); }
  long number = 0;  // of the last line read
  bool next(std::string &line) {
    char *got = vfgets(buffer, fp);
    line.clear();
    if (!got) return false;
    buffer = got;
    number++;
    line = got;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
};

[[noreturn]] void header_error(const char *path, long line, const std::string &what) {
  printf_exit(1, stderr, "\nERROR: library file %s line %ld: %s [FATAL:%s]\n", path, line, what.c_str(), PROGRAM);
  abort();
}

bool blank_line(const std::string &line) {
  for (char c : line)
    if (!isspace((unsigned char)c)) return false;
  return true;
}

}  // namespace

// Reads the count line and then that many lines of the form "s1 4 ACGT", with the '!' tag lines
// that follow them. 0 means that no count was found and the outputs are untouched. On 1, *n can be
// below the header's count because repeated names are dropped; seqs, names and the genomic array
// with its seg_name strings are the caller's to free.
int read_seq_in_list(const char *path, int *n, char ***seqs, char ***names, Genomic_info **genomic)
{
  {
    File_text text(path);
    check_text(path, text.text());
  }
  FILE *fp = vfopen(path, "r");
  Header_lines lines(fp);
  std::string line;
  auto next_content = [&](bool &ok) {
    while ((ok = lines.next(line)))
      if (!line.empty() && line[0] != '!' && !blank_line(line)) return;
  };
  bool ok;
  next_content(ok);
  int count = 0;
  if (!ok || sscanf(line.c_str(), "%d", &count) != 1) {
    vfclose(fp);
    return 0;
  }
  std::vector<std::string> nm, rs;
  std::vector<Genomic_info> gi;
  bool tagged = false;
  // One sequence line, then its tag lines ("!" lines up to the next sequence).
  bool have = lines.next(line);
  for (int k = 0; k < count; k++) {
    while (have && (line.empty() || line[0] == '!' || blank_line(line))) have = lines.next(line);
    if (!have)
      header_error(path, lines.number,
                   "the header gives " + std::to_string(count) + " sequences and the file ends after " +
                       std::to_string(k) + ": the file is cut short");
    // No word can be longer than its line, so the unlimited %s below fits into res.
    char name[1001] = "", *res = (char *)vcalloc(line.size() + 1, 1);
    int len = 0;
    int got = sscanf(line.c_str(), "%1000s %d %s", name, &len, res);
    if (got < 3 || line[0] == '#') {
      vfree(res);
      header_error(path, lines.number,
                   "sequence " + std::to_string(k + 1) + " of the " + std::to_string(count) +
                       " that the header gives: a line of a name, a length and residues is expected");
    }
    // "s1 5 ACGT" ends the run: the line holds 4 residues.
    if ((long)strlen(res) != len) {
      const long held = (long)strlen(res);
      vfree(res);
      header_error(path, lines.number,
                   "sequence " + std::string(name) + " holds " + std::to_string(held) +
                       " residues where its line gives " + std::to_string(len) + ": the line is cut or damaged");
    }
    // Cut before the comparison below, so names that agree in their first 100 characters are
    // repeats.
    name[100] = '\0';
    lower_string(res);
    Genomic_info g = {nullptr, '|', 1, 2, 0};
    // The loop stops on the next sequence line and leaves it in line, so the outer loop goes on
    // with it without reading.
    while ((have = lines.next(line)) && !line.empty() && line[0] == '!') {
      char tag[201] = "", value[201] = "";
      // A '!' line of fewer than two words is passed over as a comment. File positions count from
      // 1 and are stored from 0: "!ST 11" gives start 10.
      if (sscanf(line.c_str() + 1, "%200s %200s", tag, value) < 2) continue;
      tagged = true;
      if (!strcmp(tag, "SG")) {
        vfree(g.seg_name);
        g.seg_name = (char *)vcalloc(strlen(value) + 1, 1);
        strcpy(g.seg_name, value);
      } else if (!strcmp(tag, "SD"))
        g.strand = value[0];
      else if (!strcmp(tag, "ST"))
        g.start = atoi(value) - 1;
      else if (!strcmp(tag, "EN"))
        g.end = atoi(value) - 1;
      else if (!strcmp(tag, "SL"))
        g.seg_len = atoi(value);
    }
    bool dup = false;
    // The first of several equal names wins.
    for (auto &x : nm) dup = dup || strncmp(x.c_str(), name, 100) == 0;
    if (!dup) {
      nm.push_back(name);
      rs.push_back(res);
      gi.push_back(g);
    } else {
      // A dropped record passes its seg_name to nobody, so the string is freed here.
      vfree(g.seg_name);
    }
    vfree(res);
  }
  vfclose(fp);

  int m = (int)nm.size();
  *n = m;
  // At least one row and one byte are asked for, so a count of 0 still gives arrays to free.
  size_t longest = 1;
  for (auto &r : rs) longest = std::max(longest, r.size() + 1);
  *names = declare_char(std::max(m, 1), 101);
  *seqs = declare_char(std::max(m, 1), (int)longest);
  for (int i = 0; i < m; i++) {
    strcpy((*names)[i], nm[i].c_str());
    strcpy((*seqs)[i], rs[i].c_str());
  }
  if (tagged) {
    *genomic = (Genomic_info *)vcalloc(std::max(m, 1), sizeof(Genomic_info));
    for (int i = 0; i < m; i++) (*genomic)[i] = gi[i];
  } else {
    if (genomic) *genomic = nullptr;
    for (auto &g : gi) vfree(g.seg_name);
  }
  return 1;
}

// True if every record's header word passes is_pir_name and its residues end in '*'. The names in
// the set cannot serve for this: translate_name has turned the ';' of "P1;s1" into '_', so the
// words are taken from the file again.
int format_is_pir(const char *file) {
  Sequence *S = get_fasta_sequence(file, nullptr);
  int ok = S && S->nseq > 0 && S->seq && S->seq[0];
  if (ok) {
    // the header words as written in the file
    File_text input(file);
    const std::string_view t = input.text();
    std::vector<std::string> words;
    each_fasta_header(t, [&](size_t at) {
      size_t k = at + 1;
      while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) k++;
      const size_t b = k;
      while (k < t.size() && !blank((unsigned char)t[k])) k++;
      words.emplace_back(t.substr(b, k - b));
    });
    for (int k = 0; ok && k < S->nseq; k++) {
      const char *w = k < (int)words.size() ? words[k].c_str() : "";
      bool pir_name = strlen(w) > 3 && is_pir_name(w);
      ok = pir_name && S->seq[k] && S->len[k] > 0 && S->seq[k][S->len[k] - 1] == '*';
    }
  }
  free_sequence(S, -1);
  return ok;
}

// The first character is tested before the costly full read. PIR files also start with '>', so
// they are excluded at the end.
int format_is_fasta(const char *file) {
  if (get_first_non_white_char(file) != '>') return 0;
  Sequence *S = get_fasta_sequence(file, nullptr);
  if (!S) return 0;
  free_sequence(S, -1);
  return !format_is_pir(file);
}

// Rows of equal length with a gap somewhere count as an alignment: "AC-T" with "ACGT" gives 0.
// Equal lengths without a gap, or a gap with unequal lengths, still give 1.
int format_is_fasta_seq(const char *file) {
  if (!format_is_fasta(file)) return 0;
  Sequence *S = get_fasta_sequence(file, nullptr);
  int result = 1;
  if (S && S->nseq > 0 && S->seq[0]) {
    bool equal = true, gap = false;
    for (int i = 0; i < S->nseq; i++) {
      if (S->len[i] != S->len[0]) equal = false;
      for (int k = 0; S->seq[i] && S->seq[i][k]; k++)
        if (is_gap(S->seq[i][k])) gap = true;
    }
    result = !(equal && gap);
  }
  free_sequence(S, -1);
  return result;
}

// A nonzero flag accepts FASTA of either kind; 0 asks for what format_is_fasta_seq refuses.
int format_is_fasta_aln(const char *file, int flag) {
  if (!format_is_fasta(file)) return 0;
  return flag ? 1 : !format_is_fasta_seq(file);
}

// One gap in one record makes the file an alignment; lengths play no part, unlike the FASTA test.
int format_is_pir_seq(const char *file) {
  if (!format_is_pir(file)) return 0;
  Sequence *S = get_pir_sequence(file, nullptr);
  int result = 1;
  for (int i = 0; i < S->nseq && result; i++)
    for (int k = 0; S->seq[i][k]; k++)
      if (is_gap(S->seq[i][k])) result = 0;
  free_sequence(S, -1);
  return result;
}

int format_is_pir_aln(const char *file) { return format_is_pir(file) && !format_is_pir_seq(file); }
