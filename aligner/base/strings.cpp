/*
 * Compares, searches, edits, splits and joins C strings and lists of them, mostly accepting null
 * input. Functions that return new text generally build it in a std::string and pass it to
 * new_string, which copies it into a vcalloc block for the caller to free. Edits that may lengthen
 * a string check the size of its block and may move it, so the caller must continue with the
 * returned pointer. Tokenizers first collect words in a vector, then copy them into a table whose
 * rows share one width.
 */
#include "base/strings.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/memory.h"

namespace {

// Runs of separators yield no empty tokens: "a,,b" split at "," gives a and b. An empty separator
// set returns the whole text as one token.
std::vector<std::string> split_tokens(const char *text, const char *sep) {
  std::vector<std::string> out;
  std::string cur;
  for (const char *p = text; *p; p++) {
    if (strchr(sep, *p)) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A dash before a digit starts a negative number, so "-5" is a value while "-in" is an option.
bool is_option_word(const char *w) { return w[0] == '-' && !isdigit((unsigned char)w[1]); }

}  // namespace

std::string format_text(const char *fmt, va_list ap) {
  if (!fmt) return std::string();
  va_list cp;
  // Measuring uses up an argument list, so it runs on a copy and ap is kept for the real
  // formatting.
  va_copy(cp, ap);
  int n = vsnprintf(nullptr, 0, fmt, cp);
  va_end(cp);
  if (n <= 0) return std::string();
  std::string s((size_t)n, '\0');
  vsnprintf(&s[0], (size_t)n + 1, fmt, ap);
  return s;
}

// A single null gives 1 on whichever side it stands, so the result serves as an equality test but
// not as a sort order.
int vstrcmp(const char *a, const char *b) {
  if (!a && !b) return 0;
  if (!a || !b) return 1;
  return strcmp(a, b);
}

int vstrncmp(const char *a, const char *b, int n) {
  if (!a && !b) return 0;
  if (!a || !b) return 1;
  return strncmp(a, b, n < 0 ? 0 : (size_t)n);
}

int pstrcmp(const void *pa, const void *pb) {
  return strcmp(*static_cast<char *const *>(pa), *static_cast<char *const *>(pb));
}

char *vstrstr(const char *s, const char *p) {
  if (!s || !p) return nullptr;
  return const_cast<char *>(strstr(s, p));
}

// Tests for a prefix only; p further along in s does not count.
char *lstrstr(const char *s, const char *p) {
  if (!s || !p) return nullptr;
  return strncmp(s, p, strlen(p)) == 0 ? const_cast<char *>(s) : nullptr;
}

char *after_strstr(const char *s, const char *p) {
  char *x = vstrstr(s, p);
  return x ? x + strlen(p) : nullptr;
}

char *estrstr(const char *s, const char *fmt, ...) {
  if (!s || !fmt) return nullptr;
  va_list ap;
  va_start(ap, fmt);
  std::string pat = format_text(fmt, ap);
  va_end(ap);
  return const_cast<char *>(strstr(s, pat.c_str()));
}

// Searches from the end, so the last of several equal names wins. len = -1 compares whole names,
// other values only the first len characters.
int name_is_in_list(const char *name, char **list, int n, int len) {
  if (!name || !list) return -1;
  for (int i = n - 1; i >= 0; i--) {
    if (!list[i]) continue;
    if (len == -1 ? strcmp(list[i], name) == 0 : strncmp(list[i], name, len < 0 ? 0 : (size_t)len) == 0)
      return i;
  }
  return -1;
}

int *name_array2index_array(char **names, int n, char **list, int m) {
  if (n <= 0) return nullptr;
  int len = return_maxlen(names, n);
  int l2 = return_maxlen(list, m);
  if (l2 > len) len = l2;
  int *idx = static_cast<int *>(vcalloc(n, sizeof(int)));
  // One character more than the longest name brings the terminators into the comparison, so "seq1"
  // does not match "seq10". Names not found get -1.
  for (int i = 0; i < n; i++) idx[i] = name_is_in_list(names[i], list, m, len + 1);
  return idx;
}

char *check_list_for_dup(char **list, int n) {
  if (!list) return nullptr;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (vstrcmp(list[i], list[j]) == 0) return list[i];
  return nullptr;
}

// n = 0 replaces every match, a positive n the first n. Replacement text is not searched again, so
// "a" to "aa" turns "aaa" into "aaaaaa". s must be a block that read_array_size and vrealloc
// accept, not a literal.
char *substituteN(char *s, const char *pattern, const char *replacement, int n) {
  if (!s || !pattern || !replacement || !pattern[0]) return s;
  size_t lp = strlen(pattern), lr = strlen(replacement);
  std::string out;
  const char *cur = s;
  int done = 0;
  for (const char *hit; (n == 0 || done < n) && (hit = strstr(cur, pattern)); done++) {
    out.append(cur, (size_t)(hit - cur));
    out.append(replacement, lr);
    cur = hit + lp;
  }
  // Without a match the block is neither resized nor moved.
  if (done == 0) return s;
  out.append(cur);
  size_t needed = out.size() + 1;
  size_t capacity = (size_t)read_array_size(s, 1);
  if (capacity < needed) s = static_cast<char *>(vrealloc(s, needed));
  memcpy(s, out.c_str(), needed);
  return s;
}

char *substitute(char *s, const char *pattern, const char *replacement) {
  return substituteN(s, pattern, replacement, 0);
}

char *substitute_old(char *s, const char *pattern, const char *replacement) {
  return substituteN(s, pattern, replacement, 0);
}

char *tild_substitute(char *s, const char *pattern, const char *replacement) {
  if (!s) return s;
  const char *t = strchr(s, '~');
  // Goes ahead only if the first '~' opens the string or follows '/', so "a~b" stays as it is. The
  // first match of pattern is then replaced, wherever it lies.
  if (!t || (t != s && t[-1] != '/')) return s;
  return substituteN(s, pattern, replacement, 1);
}

char *substitute_char(char *s, int c, int r) {
  if (!s || !s[0]) return s;
  // Writing NUL would cut the string at the first match, so r = 0 removes the character instead.
  if (r == 0) return splice_out(s, c);
  for (char *p = s; *p; p++)
    if (*p == (char)c) *p = (char)r;
  return s;
}

char *substitute_char_set(char *s, const char *set, int r) {
  if (!s || !set || r == 0) return s;
  for (char *p = s; *p; p++)
    if (strchr(set, *p)) *p = (char)r;
  return s;
}

char *splice_out(char *s, int c) {
  if (!s) return s;
  char *w = s;
  for (char *p = s; *p; p++)
    if (*p != (char)c) *w++ = *p;
  *w = '\0';
  return s;
}

// Cuts at the first newline, not just a final one: "a\nb" becomes "a".
char *chomp(char *s) {
  if (!s) return s;
  char *nl = strchr(s, '\n');
  if (nl) *nl = '\0';
  return s;
}

char **clean_string(int n, char **list) {
  if (!list) return nullptr;
  for (int i = 0; i < n; i++) {
    if (!list[i]) continue;
    for (unsigned char *p = (unsigned char *)list[i]; *p; p++)
      if (!isgraph(*p) && *p != '\t' && *p != '\n' && *p != ' ') *p = ' ';
  }
  return list;
}

char **string_array_upper(char **list, int n) {
  for (int i = 0; list && i < n; i++)
    for (char *p = list[i]; p && *p; p++) *p = (char)toupper((unsigned char)*p);
  return list;
}

char **string_array_lower(char **list, int n) {
  for (int i = 0; list && i < n; i++)
    for (char *p = list[i]; p && *p; p++) *p = (char)tolower((unsigned char)*p);
  return list;
}

char *invert_string(const char *s) {
  if (!s) return nullptr;
  std::string r(s);
  return new_string(std::string(r.rbegin(), r.rend()));
}

char *invert_string2(char *s) {
  if (!s) return s;
  // j is one past the right-hand character, which keeps the unsigned arithmetic from wrapping on
  // an empty string.
  for (size_t i = 0, j = strlen(s); j > 0 && i < j - 1; i++, j--) std::swap(s[i], s[j - 1]);
  return s;
}

char *string2inverted_string(const char *s) { return invert_string(s); }

char *generate_string(int n, char c) {
  return new_string(std::string(n > 0 ? (size_t)n : 0, c));
}

char *generate_null(int n) { return generate_string(n, '-'); }
char *generate_void(int n) { return generate_string(n, ' '); }

// A start outside the string gives an empty string, and n is clipped to what remains: "abcdef"
// from 4 with n = 10 gives "ef".
char *extract_char(const char *s, int start, int n) {
  if (!s || n < 0) return new_string("");
  size_t l = strlen(s);
  if (start < 0 || (size_t)start >= l) return new_string("");
  return new_string(std::string(s + start, std::min((size_t)n, l - (size_t)start)));
}

// An empty string gives null here, not an empty copy.
char *duplicate_string(const char *s) {
  if (!s || !s[0]) return nullptr;
  return new_string(s);
}

char *vcat(const char *a, const char *b) {
  if (!a && !b) return nullptr;
  return new_string(std::string(a ? a : "") + (b ? b : ""));
}

// s is neither changed nor freed, so assigning the result back to the same variable loses the old
// block.
char *strcatf(const char *s, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string t = fmt ? format_text(fmt, ap) : std::string();
  va_end(ap);
  return new_string(std::string(s ? s : "") + t);
}

// Reuses target when it is large enough; a null s empties it. s must not point into target, whose
// block may move before the copy.
char *update_string(char *target, const char *s) {
  if (!s) {
    if (!target) target = static_cast<char *>(vcalloc(1, 1));
    target[0] = '\0';
    return target;
  }
  size_t need = strlen(s) + 1;
  if (!target || (size_t)read_array_size(target, 1) < need) target = static_cast<char *>(vrealloc(target, need));
  memcpy(target, s, need);
  return target;
}

// Returns the file name without directory and last suffix: "/x/seq.fasta" gives "seq" and
// "a.tar.gz" gives "a.tar".
char *extract_suffixe(const char *path) {
  if (!path) return nullptr;
  std::string p(path);
  size_t slash = p.find_last_of('/');
  size_t dot = p.find_last_of('.');
  // A dot before the last slash belongs to a directory name, so "/b.c/file" gives "file".
  if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
    return new_string(slash == std::string::npos ? p : p.substr(slash + 1));
  p.resize(dot);
  slash = p.find_last_of('/');
  return new_string(slash == std::string::npos ? p : p.substr(slash + 1));
}

// The minus sign counts: -12 gives 3.
int intlen(int i) {
  char buf[24];
  return snprintf(buf, sizeof(buf), "%d", i);
}

FILE *output_string_wrap(int n, const char *s, FILE *stream) {
  if (!s || !stream) return stream;
  for (int i = 0; s[i]; i++) {
    fputc(s[i], stream);
    // A full last line also gets its newline, a partial one does not: with n = 2, "abcd" ends in a
    // newline and "abcde" ends in "e".
    if (n > 0 && (i + 1) % n == 0) fputc('\n', stream);
  }
  return stream;
}

// Copies n lines and returns the offset of the next, or -1 if the text ends before all n are read.
// With n = 1, "ab\ncd" gives "ab\n" and 3, then "cd\n" and 5, then -1. A last line without newline
// gains one, so buffer needs room for that and the NUL.
int get_string_line(int offset, int n, const char *text, char *buffer) {
  buffer[0] = '\0';
  if (n <= 0) return -1;
  size_t w = 0;
  for (int l = 0; l < n; l++) {
    if (text[offset] == '\0') {
      buffer[w] = '\0';
      return -1;
    }
    while (text[offset] && text[offset] != '\n') buffer[w++] = text[offset++];
    buffer[w++] = '\n';
    if (text[offset] == '\n') offset++;
  }
  buffer[w] = '\0';
  return offset;
}

// Each row needs width + 1 bytes. Longer strings are cut to width; a negative width changes
// nothing.
char **pad_string_array(char **list, int n, int width, char c) {
  for (int i = 0; list && i < n; i++) {
    if (!list[i]) continue;
    int l = (int)strlen(list[i]);
    for (int j = l; j < width; j++) list[i][j] = c;
    if (width >= 0) list[i][width] = '\0';
  }
  return list;
}

char **right_pad_string_array(char **list, int n, int width, char c) { return pad_string_array(list, n, width, c); }

char **left_pad_string_array(char **list, int n, int width, char c) {
  for (int i = 0; list && i < n; i++) {
    if (!list[i]) continue;
    std::string s(list[i]);
    if ((int)s.size() < width) s = std::string((size_t)width - s.size(), c) + s;
    // Strings that are too long keep their first width characters, so the cut is on the right
    // although the padding goes on the left.
    if (width >= 0 && (int)s.size() > width) s.resize((size_t)width);
    memcpy(list[i], s.c_str(), s.size() + 1);
  }
  return list;
}

int return_maxlen(char **list, int n) {
  int m = 0;
  for (int i = 0; list && i < n; i++)
    if (list[i] && (int)strlen(list[i]) > m) m = (int)strlen(list[i]);
  return m;
}

// A null entry counts as length 0, and so does an empty list.
int return_minlen(char **list, int n) {
  int m = -1;
  for (int i = 0; list && i < n; i++) {
    int l = list[i] ? (int)strlen(list[i]) : 0;
    if (m == -1 || l < m) m = l;
  }
  return m < 0 ? 0 : m;
}

// Returns the first match from the left among the first n characters, stopping early at the
// terminator.
char *strnrchr(const char *text, int c, int n) {
  if (!text) return nullptr;
  for (int i = 0; i < n && text[i]; i++)
    if (text[i] == (char)c) return const_cast<char *>(text + i);
  return nullptr;
}

int get_shortest_string(char **list, int n, int *length, int *count) {
  if (count) *count = n;
  // An n larger than the block returns 0 and leaves *length untouched, though *count is already
  // set.
  if (n <= 0 || !list || read_array_size(list, sizeof(char *)) < n) return 0;
  int m = return_minlen(list, n);
  if (length) *length = m;
  return m;
}

static int any_char(const char *s, int (*test)(int)) {
  if (!s) return 0;
  for (; *s; s++)
    if (test((unsigned char)*s)) return 1;
  return 0;
}

int haslower(const char *s) { return any_char(s, islower); }
int hasupper(const char *s) { return any_char(s, isupper); }
// A single letter is enough: "12a" passes. The other tests built on any_char work the same way.
int is_alpha_line(const char *s) { return any_char(s, isalpha); }
int is_alnum_line(const char *s) { return any_char(s, isalnum); }

// Blank means without letters or digits, so "--- *" and "" are blank, but null is not.
int isblanc(const char *s) {
  if (!s) return 0;
  return !any_char(s, isalnum);
}

// Checks the characters, not their arrangement: "1-2" and "" pass, while a lower-case e fails.
int is_number(const char *s) {
  if (!s) return 0;
  for (; *s; s++)
    if (!strchr("0123456789.-+E", *s)) return 0;
  return 1;
}

// Entry i lists the characters allowed at position i, '*' allows any, and a null entry must end
// the motif. A string shorter than the motif matches if its own characters do; a longer one fails.
int match_motif(const char *s, char **motif) {
  if (!motif) return 0;
  if (!s) return 0;
  for (int i = 0; s[i]; i++) {
    if (!motif[i]) return 0;
    if (motif[i][0] == '*') continue;
    if (!strchr(motif[i], s[i])) return 0;
  }
  return 1;
}

int satoi(const char *s) { return s ? atoi(s) : 0; }

// Leaves first_row rows free before the tokens and extra_rows after them. All rows get the width
// of the longest token plus its terminator, or min_width if larger.
static char **tokens2list(const std::vector<std::string> &t, int first_row, int extra_rows, int min_width) {
  int w = min_width;
  for (const std::string &x : t)
    if ((int)x.size() + 1 > w) w = (int)x.size() + 1;
  char **list = declare_char((int)t.size() + first_row + extra_rows, w);
  for (size_t i = 0; i < t.size(); i++) memcpy(list[i + first_row], t[i].c_str(), t[i].size() + 1);
  return list;
}

char **get_list_of_tokens(const char *text, const char *separators, int *count) {
  if (count) *count = 0;
  if (!text || !text[0]) return nullptr;
  std::vector<std::string> t;
  // Text that opens with '[' stays whole as a single token, separators included.
  if (text[0] == '[')
    t.push_back(text);
  else
    t = split_tokens(text, separators ? separators : "\n \t,;");
  if (t.empty()) return nullptr;
  if (count) *count = (int)t.size();
  return tokens2list(t, 0, 0, 1);
}

char **string2list2(const char *text, const char *separators) {
  if (!text) return nullptr;
  std::vector<std::string> t = split_tokens(text, separators ? separators : "");
  if (t.empty()) return nullptr;
  // Row 0 holds the row count as text, itself included but not the spare last row: "a b" split at
  // spaces gives "3", "a", "b".
  std::string cnt = std::to_string(t.size() + 1);
  char **list = tokens2list(t, 1, 1, (int)cnt.size() + 1);
  memcpy(list[0], cnt.c_str(), cnt.size() + 1);
  return list;
}

char **string2list(const char *text) { return string2list2(text, "\n \t,;"); }

// The separator follows every entry, the last one too: a and b joined with "," give "a,b,".
char *list2string2(char **list, int n, const char *separator) {
  std::string s;
  for (int i = 0; list && i < n; i++) {
    s += list[i] ? list[i] : "";
    s += separator ? separator : "";
  }
  return new_string(s);
}

char *list2string(char **list, int n) { return list2string2(list, n, " "); }

// Inserts before an existing entry, so it cannot append. The list stores s itself, not a copy, and
// the old block is freed: {x, y} with position 1 becomes {x, s, y}. Invalid arguments return the
// list unchanged.
char **push_string(char *s, char **list, int *count, int position) {
  if (!s || !count || position < 0 || position >= *count) return list;
  char **out = static_cast<char **>(vcalloc(*count + 1, sizeof(char *)));
  for (int i = 0, j = 0; i <= *count; i++) out[i] = (i == position) ? s : list[j++];
  vfree(list);
  (*count)++;
  return out;
}

// Rotates the entries left by k places: {1, 2, 3} with k = 1 becomes {2, 3, 1}.
char **recycle(char **array, int n, int k) {
  if (!array || n <= 1) return array;
  for (int r = 0; r < k; r++) {
    char *first = array[0];
    for (int i = 0; i < n - 1; i++) array[i] = array[i + 1];
    array[n - 1] = first;
  }
  return array;
}

// Gathers repeated options into one, with their values in order: "prog -in a -out b -in c" becomes
// "prog -in a c -out b". Null and empty words are dropped.
char **merge_list(char **words, int *count) {
  int n = *count;
  std::vector<std::string> out;
  std::vector<bool> used(n > 0 ? n : 0, false);
  auto empty = [&](int i) { return used[i] || !words[i] || !words[i][0]; };
  int i = 0;
  // Words ahead of the first option belong to none and keep their order.
  for (; i < n && (empty(i) || !is_option_word(words[i])); i++) {
    if (!empty(i)) out.push_back(words[i]);
    used[i] = true;
  }
  for (; i < n; i++) {
    if (empty(i) || !is_option_word(words[i])) continue;
    std::string opt = words[i];
    out.push_back(opt);
    // Visits every occurrence of the option and takes the values after it up to the next option.
    // Marking them used keeps the outer loop from emitting the option again.
    for (int j = 0; j < n; j++) {
      if (empty(j) || opt != words[j]) continue;
      used[j] = true;
      for (int k = j + 1; k < n; k++) {
        if (empty(k)) continue;
        if (is_option_word(words[k])) break;
        out.push_back(words[k]);
        used[k] = true;
      }
    }
  }
  int width = 300;
  for (const std::string &w : out)
    if ((int)w.size() + 1 > width) width = (int)w.size() + 1;
  // as many rows as words: a caller that grows the list by its count keeps
  // every row
  char **list = declare_char(out.empty() ? 1 : (int)out.size(), width);
  for (size_t k = 0; k < out.size(); k++) memcpy(list[k], out[k].c_str(), out[k].size() + 1);
  // The words were copied, so the input table can go; the caller must switch to the returned list
  // and the updated count.
  free_char(words, -1);
  *count = (int)out.size();
  return list;
}

// The extra byte is for the terminator, which the copy does not write: it relies on vcalloc
// returning zeroed memory.
char *new_string(const std::string &s) {
  char *p = static_cast<char *>(vcalloc(s.size() + 1, 1));
  memcpy(p, s.data(), s.size());
  return p;
}
