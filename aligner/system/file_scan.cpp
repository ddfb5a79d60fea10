/*
 * Searches files and in-memory texts for tokens, words and patterns, and counts, filters, expands
 * or converts line-based files. Stream searches carry a position: a caller passes the stream back
 * to go on after the last match, and get_parameter keeps such a stream between its calls. The text
 * searches load the contents through File_text and work on views of it, which must not outlive
 * that object. content_path resolves a name, the standard input included, for the word searches
 * and scan_file_tokens. The token searches of search_file take regular files only. Lists and
 * arrays are returned as new blocks, filtered copies as the names of temporary files.
 */
#include "system/file_scan.h"

// Must be defined before pcre2.h is included: it makes the generic pcre2_ names stand for the
// 8-bit library, which fits the char texts matched here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <fcntl.h>
#include <pcre2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/file_access.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "system/output_open.h"
#include "system/tmp_files.h"

namespace {

// Shared by successive find_token_in_file calls, so it keeps the size it has grown to. A pointer
// into it holds only until the next read_word, which may move the block.
std::vector<char> word_buffer;

// Reads the next white-space separated word into buf and leaves the stream
// just after it; false at the end of the file.
bool read_word(FILE *fp, std::vector<char> &buf) {
  int c;
  while ((c = getc(fp)) != EOF && isspace(c)) {
  }
  if (c == EOF) return false;
  size_t len = 0;
  while (c != EOF && !isspace(c)) {
    // Keeps one place free for the closing null: a buffer of 16 grows to 48 when the sixteenth
    // character arrives.
    if (len + 1 >= buf.size()) buf.resize(buf.size() * 2 + 16);
    buf[len++] = static_cast<char>(c);
    c = getc(fp);
  }
  buf[len] = '\0';
  // The separator goes back because it may be the line feed. skip_line would otherwise miss the
  // end of this line and swallow the next one.
  if (c != EOF) ungetc(c, fp);
  return true;
}

void skip_line(FILE *fp) {
  int c;
  while ((c = getc(fp)) != EOF && c != '\n') {
  }
}

// stat follows links, so a link to a regular file counts; pipes, devices and folders do not.
bool regular_file(const char *name) {
  struct stat s;
  return name && stat(name, &s) == 0 && S_ISREG(s.st_mode);
}

// The first nlines lines of a text (all of it when nlines is 0), each with
// its line feed.
std::string_view first_lines(std::string_view text, int nlines) {
  // With nlines 2, "a\nb\nc" gives "a\nb\n": the position moves from 0 to 2 to 4. A text with
  // fewer lines comes back whole.
  if (nlines <= 0) return text;
  size_t at = 0;
  for (int i = 0; i < nlines && at < text.size(); i++) {
    const size_t e = text.find('\n', at);
    if (e == std::string_view::npos) return text;
    at = e + 1;
  }
  return text.substr(0, at);
}

// Searches needle in the first nlines lines (all when 0) of a regular file.
// An anchored needle matches only at the start of a line.
int search_file(const char *name, const std::string &needle, bool anchored, int nlines) {
  if (!regular_file(name)) return 0;
  File_text file(name);
  const std::string_view text = first_lines(file.text(), nlines);
  // An empty needle is found in any text that has at least one character.
  if (needle.empty()) return !text.empty();
  // The first line has no line feed before it, so the search for "\n" plus needle below cannot see
  // a match there.
  if (anchored && text.substr(0, needle.size()) == needle) return 1;
  const std::string n = anchored ? "\n" + needle : needle;
  return memmem(text.data(), text.size(), n.data(), n.size()) != nullptr;
}

// A stream on an existing file (its kept text when it is kept).
FILE *open_existing(const char *name) {
  if (!name) return nullptr;
  const char *found = check_file_exists(name);
  // Special names are refused here, so a caller that wants the standard input must first turn it
  // into its copy, as content_path does.
  if (!found || filename_is_special(found)) return nullptr;
  if (FILE *kept = open_kept_text(found)) return kept;
  return fopen(found, "r");
}

// Appends to lines, each entry with the line ending it was read with; strip_newline removes it
// where a bare name is needed. Returns false and adds nothing when the file cannot be opened.
bool read_lines(const char *name, std::vector<std::string> &lines) {
  FILE *fp = name ? open_kept_text(name) : nullptr;
  if (!fp && name) fp = fopen(name, "r");
  if (!fp) return false;
  char *buf = nullptr;
  while (char *line = vfgets(buf, fp)) {
    // Keeps the last non-null result: the null that ends the loop must not overwrite the buffer
    // that is still to be freed.
    buf = line;
    lines.emplace_back(line);
  }
  vfree(buf);
  fclose(fp);
  return true;
}

std::string strip_newline(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

char **new_list(const std::vector<std::string> &entries) {
  // The extra last entry is the null at which count_strings_in_file stops.
  char **list = static_cast<char **>(vcalloc(entries.size() + 1, sizeof(char *)));
  for (size_t i = 0; i < entries.size(); i++) list[i] = new_string(entries[i]);
  return list;
}

}  // namespace

// Returns the stream placed just after the first word that begins with token, so "AB" also matches
// "ABC". A token starting with a line feed is compared only with the first word of each line. From
// a word starting with "*" the rest of the line is ignored. Without a match the stream is closed,
// even one the caller passed in, so the caller must drop its pointer when null comes back.
FILE *find_token_in_file(const char *name, FILE *fp, const char *token) {
  if (!token) return nullptr;
  if (!fp) {
    fp = open_existing(name);
    if (!fp) return nullptr;
  }
  if (word_buffer.size() < 2) word_buffer.assign(1024, '\0');
  const bool anchored = token[0] == '\n';
  const char *text = anchored ? token + 1 : token;
  const size_t tlen = strlen(text);
  while (read_word(fp, word_buffer)) {
    const char *w = word_buffer.data();
    if (w[0] == '*') {
      skip_line(fp);
      continue;
    }
    if (strncmp(w, text, tlen) == 0) return fp;
    // The first word did not match, and an anchored token may not match later in the line.
    if (anchored) skip_line(fp);
  }
  vfclose(fp);
  return nullptr;
}

// The limit n applies only when the search starts from a name; a given stream is searched to its
// end. The word is located in the loaded text, then a fresh stream is moved to the offset after
// it, where find_token_in_file would have left its own.
FILE *find_token_in_file_nlines(const char *name, FILE *fp, const char *token, int n) {
  if (fp) return find_token_in_file(nullptr, fp, token);
  const char *path = content_path(name);
  if (!path || !token) return nullptr;
  size_t after;
  {
    File_text file(path);
    after = find_word_in_text(file.text(), token, n);
  }
  if (after == std::string_view::npos) return nullptr;
  FILE *in = open_existing(path);
  if (in && fseek(in, static_cast<long>(after), SEEK_SET) != 0) {
    fclose(in);
    in = nullptr;
  }
  return in;
}

// A call with a name starts at the top of that file; a call with a null name goes on after the
// line read last. The token "CLOSE THE FILE" ends the search and closes the kept stream. That
// stream is static, so two searches cannot be interleaved.
char **get_parameter(const char *token, int *n, const char *name) {
  static FILE *fp = nullptr;
  if (n) *n = 0;
  if (token && strcmp(token, "CLOSE THE FILE") == 0) {
    if (fp) fclose(fp);
    fp = nullptr;
    return nullptr;
  }
  if (name) {
    if (fp) fclose(fp);
    fp = nullptr;
    FILE *in = open_existing(name);
    if (!in) return nullptr;
    // A failed search has already closed the stream and returns null, so fp never keeps a closed
    // stream.
    fp = find_token_in_file(nullptr, in, token);
  } else if (fp) {
    fp = find_token_in_file(nullptr, fp, token);
  }
  if (!fp) return nullptr;
  char rest[10000];
  if (!fgets(rest, sizeof rest, fp)) rest[0] = '\0';
  char **words = string2list2(rest, "\n \t,;");
  // The first entry holds the number of entries as text, itself included: "3" gives 2 parameters,
  // found at words[1] and words[2].
  if (words && n) *n = atoi(words[0]) - 1;
  return words;
}

// Gives the path whose contents can be loaded, or null for a name that cannot be read or has no
// contents. The pointer is not the caller's to free.
const char *content_path(const char *name) {
  if (!can_read_file(name)) return nullptr;
  const char *found = check_file_exists(name);
  if (!found) return nullptr;
  // Must come before the special-name test, which would refuse the standard input.
  if (!strcmp(found, "stdin") || !strcmp(found, "STDIN")) return get_stdin_copy();
  return filename_is_special(found) ? nullptr : found;
}

// The in-memory counterpart of find_token_in_file, with the same prefix, line-start and "*" rules.
// Returns the offset just after the matching word, or npos. In "* x\nabc def" the token "abc"
// gives 7: the first line is skipped, and the word covers offsets 4 to 6.
size_t find_word_in_text(std::string_view text, const char *token, int nlines) {
  if (!token) return std::string_view::npos;
  const bool anchored = token[0] == '\n';
  const std::string_view want(anchored ? token + 1 : token);
  const std::string_view t = first_lines(text, nlines);
  const char *const data = t.data();
  const size_t n = t.size();
  auto space = [](char c) { return isspace(static_cast<unsigned char>(c)) != 0; };
  // Called with i on a line feed, it steps over just that one, so a word that ends its line does
  // not cost the next line.
  auto line_end = [&](size_t i) {
    while (i < n && data[i] != '\n') i++;
    return i < n ? i + 1 : n;
  };
  size_t i = 0;
  while (i < n) {
    while (i < n && space(data[i])) i++;
    if (i == n) break;
    const size_t b = i;
    while (i < n && !space(data[i])) i++;
    const std::string_view word(data + b, i - b);
    if (word[0] == '*') {
      i = line_end(i);
      continue;
    }
    if (word.substr(0, want.size()) == want) return i;
    if (anchored) i = line_end(i);
  }
  return std::string_view::npos;
}

int file_has_word(const char *name, const char *token) { return file_has_word_in_lines(name, token, 0); }

int file_has_word_in_lines(const char *name, const char *token, int n) {
  const char *path = content_path(name);
  if (!path) return 0;
  File_text file(path);
  return find_word_in_text(file.text(), token, n) != std::string_view::npos;
}

void scan_file_tokens(const char *name, const char *const *tokens, int n, int *found) {
  // Cleared first, so that a file that cannot be read reports every token as absent.
  for (int i = 0; i < n; i++) found[i] = 0;
  const char *path = content_path(name);
  if (!path) return;
  File_text file(path);
  scan_text_tokens(file.text(), tokens, n, found);
}

// Finds tokens anywhere in the text, inside words and on "*" lines too, unlike find_word_in_text.
// The entries of tokens must not be null.
void scan_text_tokens(std::string_view text, const char *const *tokens, int n, int *found) {
  for (int i = 0; i < n; i++) {
    const char *token = tokens[i];
    const size_t len = strlen(token);
    // an anchored token also matches at the start of the text
    found[i] = memmem(text.data(), text.size(), token, len) != nullptr ||
               (token[0] == '\n' && text.substr(0, len - 1) == std::string_view(token + 1));
  }
}

// A leading line feed in token is taken off and becomes the anchor, so the token can also match on
// the first line.
int token_is_in_file_n(const char *name, const char *token, int n) {
  if (!name || !token) return 0;
  const bool anchored = token[0] == '\n';
  return search_file(name, anchored ? token + 1 : token, anchored, n);
}

int token_is_in_file(const char *name, const char *token) {
  return token_is_in_file_n(name, token, 0);
}

// The text is taken literally: a leading line feed must really be in the file, so such a text does
// not match on the first line.
int check_file_for_token(const char *name, const char *text) {
  if (!name || !text) return 0;
  return search_file(name, text, false, 0);
}

const char *festrstr(const char *name, const char *fmt, ...) {
  if (!name || !fmt) return nullptr;
  va_list ap;
  va_start(ap, fmt);
  int len = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (len < 0) return nullptr;
  std::string text(static_cast<size_t>(len) + 1, '\0');
  // The first vsnprintf, which only measures, has used up the argument list, so it is started
  // again for the writing pass.
  va_start(ap, fmt);
  vsnprintf(&text[0], text.size(), fmt, ap);
  va_end(ap);
  text.resize(static_cast<size_t>(len));
  return search_file(name, text, false, 0) ? name : nullptr;
}

// Words b, a, b give "a 1" and "b 2". Null entries are skipped and the input words are left
// untouched.
char **count_strings(char **words, int n) {
  std::map<std::string, int> counts;  // byte order
  for (int i = 0; i < n; i++)
    if (words[i]) counts[words[i]]++;
  std::vector<std::string> out;
  for (const auto &c : counts) out.push_back(c.first + " " + std::to_string(c.second));
  return new_list(out);
}

// Counts the first word of each line; blank lines have none and are left out. Returns out itself,
// or a temporary name when out is null.
char *count_strings_in_file(const char *in, const char *out) {
  std::vector<std::string> lines;
  read_lines(in, lines);
  std::vector<std::string> kept;
  for (const std::string &l : lines) {
    char word[10000];
    if (sscanf(l.c_str(), "%9999s", word) == 1) kept.push_back(word);
  }
  std::vector<char *> words;
  // Pointers are taken only once kept is complete: adding to it could move the strings.
  for (std::string &w : kept) words.push_back(&w[0]);
  char **counted = count_strings(words.data(), static_cast<int>(words.size()));
  const char *target = out ? out : vtmpnam(nullptr);
  FILE *fp = open_output_stream(target, "w");
  if (fp) {
    for (char **c = counted; *c; c++) fprintf(fp, "%s\n", *c);
    fclose(fp);
  }
  for (char **c = counted; *c; c++) vfree(*c);
  vfree(counted);
  return const_cast<char *>(target);
}

// Puts the lines of file in the place of list[index]. With a, F, c, index 1 and a file holding x
// and y, the result is a, x, y, c and *n becomes 4. Empty lines and lines equal to tag are left
// out. When the file cannot be read, the entry simply disappears.
char **expand_flist(const char *file, char **list, int index, int *n, const char *tag) {
  std::vector<std::string> entries;
  for (int i = 0; i < index; i++) entries.emplace_back(list[i]);
  std::vector<std::string> lines;
  read_lines(file, lines);
  for (const std::string &l : lines) {
    std::string name = strip_newline(l);
    if (name.empty() || (tag && name == tag)) continue;
    entries.push_back(name);
  }
  for (int i = index + 1; i < *n; i++) entries.emplace_back(list[i]);
  // The old list is freed after its entries are copied, so callers must go on with the returned
  // one.
  free_char(list, -1);
  *n = static_cast<int>(entries.size());
  return new_list(entries);
}

// Expands entries that name list files, either as tag followed by the file name or as an existing
// file whose first line contains tag. Entries brought in by a list are examined in turn.
char **list2expanded_flist(char **list, int *n, const char *tag) {
  if (!list || !tag) return list;
  const size_t tlen = strlen(tag);
  // the list files each entry came from: a file that lists itself, directly
  // or through others, is not opened again
  std::vector<std::set<std::string>> from(static_cast<size_t>(*n));
  int i = 0;
  while (i < *n) {
    std::string entry = list[i] ? list[i] : "";
    std::string file;
    if (entry.compare(0, tlen, tag) == 0) {
      file = entry.substr(tlen);
    } else if (file_exists(nullptr, entry.c_str())) {
      FILE *fp = fopen(entry.c_str(), "r");
      char *first = fp ? vfgets(nullptr, fp) : nullptr;
      if (first && strstr(first, tag)) file = entry;
      vfree(first);
      if (fp) fclose(fp);
    }
    if (file.empty()) {
      i++;
      continue;
    }
    std::set<std::string> ancestors = from[i];
    // The entry's own file joins the ancestors handed to the entries it brings in. Finding it
    // there already means a cycle; the cleared set then marks the entry to be dropped.
    if (!ancestors.insert(file).second) {
      add_warning(stderr, "File list %s lists itself: ignored", file.c_str());
      ancestors.clear();
    }
    const int before = *n;
    list = ancestors.empty() ? expand_flist("", list, i, n, tag) : expand_flist(file.c_str(), list, i, n, tag);
    // The entry itself is replaced, hence the plus one: going from 3 entries to 5 means 3 came in,
    // and an entry that vanished gives 0.
    const int added = *n - before + 1;
    // Keeps from parallel to list. The index i stays where it is, so the first new entry is
    // examined next.
    from.erase(from.begin() + i);
    from.insert(from.begin() + i, static_cast<size_t>(added), ancestors);
  }
  return list;
}

// Lengths include the line feed: "ab\nabcd" gives 3 for the first line and 5 for the last, so the
// result is 5.
int measure_longest_line_in_file(const char *name) {
  if (!name) return 0;
  File_text file(name);
  const std::string_view t = file.text();
  int longest = 0;
  size_t at = 0;
  while (at < t.size()) {
    size_t e = t.find('\n', at);
    if (e == std::string_view::npos) {  // a last line without its line feed counts one more
      longest = std::max(longest, static_cast<int>(t.size() - at) + 1);
      break;
    }
    longest = std::max(longest, static_cast<int>(e - at) + 1);
    at = e + 1;
  }
  return longest;
}

int count_n_char_x_in_file(const char *name, char x) {
  if (!name) return 0;
  File_text file(name);
  const std::string_view t = file.text();
  return static_cast<int>(std::count(t.begin(), t.end(), x));
}

// Counts line feeds, so a last line without one is not counted.
int count_n_line_in_file(const char *name) { return count_n_char_x_in_file(name, '\n'); }

// Takes the size from the file system without reading the contents; 0 also stands for a missing
// file.
long count_n_char_in_file(const char *name) {
  struct stat s;
  if (!name || stat(name, &s) != 0) return 0;
  return static_cast<long>(s.st_size);
}

long file2size(const char *name) { return count_n_char_in_file(name); }

// Returns 0 when there is no file to read and EOF when it holds only white space. The unsigned
// conversion keeps a byte of value 255 from looking like EOF.
int get_first_non_white_char(const char *name) {
  if (!name) return 0;
  File_text file(name);
  if (!file.opened()) return 0;
  for (char c : file.text())
    if (!isspace(static_cast<unsigned char>(c))) return static_cast<unsigned char>(c);
  return EOF;
}

char *remove_charset_from_file(const char *name, const char *set) {
  char *out = vtmpnam(nullptr);
  FILE *in = name ? fopen(name, "rb") : nullptr;
  FILE *fp = open_output_stream(out, "wb");
  if (in && fp) {
    int c;
    // strchr also finds the closing null of set, so zero bytes need their own test to be kept. A
    // null set copies everything.
    while ((c = getc(in)) != EOF)
      if (!set || !strchr(set, c) || c == 0) putc(c, fp);
  }
  if (in) fclose(in);
  if (fp) fclose(fp);
  return out;
}

// Drops a line only when its very first character is a comment character; an indented comment
// stays. A null set keeps all lines.
char *strip_file_from_comments(const char *comment_characters, const char *name) {
  char *out = vtmpnam(nullptr);
  std::vector<std::string> lines;
  read_lines(name, lines);
  FILE *fp = open_output_stream(out, "w");
  if (fp) {
    for (const std::string &l : lines)
      if (l.empty() || !comment_characters || !strchr(comment_characters, l[0]))
        fputs(l.c_str(), fp);
    fclose(fp);
  }
  return out;
}

// Parentheses and single quotes in the text become spaces before matching, so a pattern asking for
// one of them literally finds nothing. A pattern that does not compile counts as no match.
int perl_strstr(const char *text, const char *regular_expression) {
  if (!text || !regular_expression) return 0;
  std::string t(text);
  for (char &c : t)
    if (c == '(' || c == ')' || c == '\'') c = ' ';
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code *re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regular_expression),
                                 PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
  if (!re) return 0;
  pcre2_match_data *md = pcre2_match_data_create_from_pattern(re, nullptr);
  int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), 0, 0, md, nullptr);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return rc >= 0 ? 1 : 0;
}

// A block is a run of lines that each hold a letter or digit. Each row starts with its number of
// lines, followed by the number of words in each line: "a b\nc\n\nd\n" gives {2, 2, 1} and {1, 1}.
// A max_lines of 0 or less reads all lines.
int **get_file_block_pattern(const char *name, int *nblocks, int max_lines) {
  std::vector<std::string> lines;
  read_lines(name, lines);
  if (max_lines > 0 && static_cast<int>(lines.size()) > max_lines) lines.resize(max_lines);
  std::vector<std::vector<int>> blocks;
  bool in_block = false;
  for (const std::string &l : lines) {
    bool has_text = std::any_of(l.begin(), l.end(),
                                [](char c) { return isalnum(static_cast<unsigned char>(c)); });
    if (!has_text) {
      in_block = false;
      continue;
    }
    if (!in_block) blocks.push_back({0});
    in_block = true;
    int words = 0;
    bool in_word = false;
    for (char c : l) {
      // The closing null that strchr also finds is a separator too, so a zero byte ends a word.
      bool sep = strchr(" \t\n*:,", c) != nullptr || c == '\0';
      if (!sep && !in_word) words++;
      in_word = !sep;
    }
    blocks.back()[0]++;
    blocks.back().push_back(words);
  }
  if (nblocks) *nblocks = static_cast<int>(blocks.size());
  int **m = static_cast<int **>(vcalloc(blocks.size(), sizeof(int *)));
  for (size_t b = 0; b < blocks.size(); b++) {
    m[b] = static_cast<int *>(vcalloc(blocks[b].size(), sizeof(int)));
    std::copy(blocks[b].begin(), blocks[b].end(), m[b]);
  }
  return m;
}

// Writes the number of rows, then each row as its length and its values; input_array_int reads
// this back. The sizes come from the blocks themselves, so rows must be accounted blocks. A null
// row is written with length 0.
int output_array_int(const char *name, int **rows) {
  FILE *fp = vfopen(name, "w");
  if (!fp) return 0;
  const long n = rows ? read_array_size(rows, sizeof(int *)) : 0;
  fprintf(fp, "%d\n", static_cast<int>(n));
  for (long r = 0; r < n; r++) {
    const long len = rows[r] ? read_array_size(rows[r], sizeof(int)) : 0;
    fprintf(fp, "%d ", static_cast<int>(len));
    for (long c = 0; c < len; c++) fprintf(fp, "%5d ", rows[r][c]);
    fprintf(fp, "\n");
  }
  fprintf(fp, "\n");
  vfclose(fp);
  return 1;
}

int **input_array_int(const char *name) {
  FILE *fp = vfopen(name, "r");
  if (!fp) return nullptr;
  int n = 0;
  if (fscanf(fp, "%d", &n) != 1 || n < 0) {
    vfclose(fp);
    return nullptr;
  }
  int **rows = static_cast<int **>(vcalloc(static_cast<size_t>(n), sizeof(int *)));
  for (int r = 0; r < n; r++) {
    int len = 0;
    // A missing or negative length ends the reading, and the rows from here on are left
    // unallocated.
    if (fscanf(fp, "%d", &len) != 1 || len < 0) break;
    rows[r] = static_cast<int *>(vcalloc(static_cast<size_t>(len), sizeof(int)));
    for (int c = 0; c < len; c++)
      if (fscanf(fp, "%d", &rows[r][c]) != 1) break;
  }
  vfclose(fp);
  return rows;
}
