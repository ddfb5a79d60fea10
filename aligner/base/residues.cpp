/*
 * Tests characters against sets, counts and rewrites them in C strings, and compares pairs of
 * strings. The rewriting functions work in place and never lengthen a string, so they need no
 * spare room. Gap removal runs through one filter loop with a 256-entry table, and character
 * conversion of strings and lists comes down to one rule matcher applied to each character.
 */
#include "base/residues.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"

int is_in_set(char c, const char *set) {
  if (!set) return 0;
  return c == '\0' || strchr(set, c) != nullptr;
}

// NUCLEOTIDE_LIST and AA_LIST contain '-', and NUL belongs to every set, so the gap test is what
// keeps both out.
int is_dna(char c) { return is_in_set(c, NUCLEOTIDE_LIST) && !is_gap(c); }
int is_rna(char c) { return c == 'U' || c == 'u'; }
int is_aa(char c) { return is_in_set(c, AA_LIST) && !is_gap(c); }

int array_is_in_set(const char *s, const char *set) {
  if (!s) return 1;
  for (; *s; s++)
    if (!is_in_set(*s, set)) return 0;
  return 1;
}

// Number of characters to scan: n when it lies within the string, otherwise all of it. For "ACGT",
// n = 2 gives 2, while 0 or 9 gives 4.
static int scan_len(const char *s, int n) {
  int l = (int)strlen(s);
  return (n <= 0 || n > l) ? l : n;
}

int count_n_symbol_in_array(const char *s, const char *set, int n) {
  if (!s) return 0;
  int m = scan_len(s, n), c = 0;
  for (int i = 0; i < m; i++) c += is_in_set(s[i], set);
  return c;
}

int count_n_res_in_array(const char *s, int n) {
  if (!s) return 0;
  int m = scan_len(s, n), c = 0;
  for (int i = 0; i < m; i++) c += isalpha((unsigned char)s[i]) ? 1 : 0;
  return c;
}

int count_n_gap_in_array(const char *s, int n) {
  if (!s) return 0;
  int m = scan_len(s, n), c = 0;
  // Everything that is not a letter counts here, digits included, not just the characters of
  // GAP_LIST.
  for (int i = 0; i < m; i++) c += isalpha((unsigned char)s[i]) ? 0 : 1;
  return c;
}

int seq2len(const char *s, const char *residues, const char *gaps) {
  if (!s || !s[0] || (!residues && !gaps)) return 0;
  int c = 0;
  for (; *s; s++)
    if ((residues && strchr(residues, *s)) || (gaps && !strchr(gaps, *s))) c++;
  return c;
}

int seq2res_len(const char *s) { return seq2len(s, nullptr, GAP_LIST); }

// A buffer passed in must already hold a valid count in byte 0. New letters are added to those
// present, so one alphabet can be gathered over several sequences. Upper and lower case are
// separate letters.
char *get_alphabet(const char *s, char *alphabet) {
  if (!alphabet) alphabet = static_cast<char *>(vcalloc(200, 1));
  if (!s) return alphabet;
  for (; *s; s++) {
    if (is_gap(*s)) continue;
    int n = (unsigned char)alphabet[0];
    if (n + 2 >= 200) break;  // a 200-byte buffer is full: count byte, letters, NUL
    bool seen = false;
    for (int i = 1; i <= n; i++)
      if (alphabet[i] == *s) seen = true;
    if (seen) continue;
    alphabet[0] = (char)(n + 1);
    alphabet[n + 1] = *s;
  }
  return alphabet;
}

int get_distance2char(const char *s, const char *set) {
  if (!s) return 0;
  int i = 0;
  for (; s[i]; i++)
    if (set && strchr(set, s[i])) break;
  return i;
}

char *mark_internal_gaps(char *s, char c) {
  if (!s) return s;
  int l = (int)strlen(s);
  std::string copy(s);
  bool seen = false;
  // This pass also overwrites the trailing gaps; the next loop restores them from the copy. With c
  // = 'x', "-A-C--" first becomes "-AxCxx", then "-AxC--".
  for (int i = 0; i < l; i++) {
    if (!is_gap(s[i]))
      seen = true;
    else if (seen)
      s[i] = c;
  }
  for (int i = l - 1; i >= 0 && is_gap(copy[i]); i--) s[i] = copy[i];
  return s;
}

char *remove_charset(char *s, const char *set_name) {
  if (!s || !set_name) return s;
  static const auto gaps = [] {
    std::array<bool, 256> t{};
    for (const char *g = GAP_LIST; *g; g++) t[(unsigned char)*g] = true;
    return t;
  }();
  std::array<bool, 256> own{};
  const bool *drop = own.data();
  if (strcmp(set_name, "ungap") == 0) {
    drop = gaps.data();
  } else if (strcmp(set_name, "!alnum") == 0) {
    for (int c = 1; c < 256; c++) own[(size_t)c] = !isalnum(c);
  } else {
    // Any other name is itself the list of characters to drop: "xX" removes both cases of x.
    for (size_t k = 0; k < 255 && set_name[k]; k++) own[(unsigned char)set_name[k]] = true;
  }
  char *w = s;
  for (char *p = s; *p; p++) {
    *w = *p;
    // The write position stays put after a dropped character, so the next one overwrites it.
    w += !drop[(unsigned char)*p];
  }
  *w = '\0';
  return s;
}

char *ungap(char *s) { return remove_charset(s, "ungap"); }

char **ungap_array(char **list, int n) {
  for (int i = 0; list && i < n; i++) ungap(list[i]);
  return list;
}

// The first rule that matches decides and its result is not converted again. Rule "abX" turns a
// and b into X; "#-" turns everything into '-'.
char convert(char c, int n, char **rules) {
  for (int r = 0; rules && r < n; r++) {
    const char *rule = rules[r];
    if (!rule || !rule[0]) continue;
    size_t l = strlen(rule);
    char target = rule[l - 1];
    if ((unsigned char)target == 255) continue;
    for (size_t i = 0; i < l; i++)
      if ((i == 0 && rule[0] == '#') || rule[i] == c) return target == '#' ? c : target;
  }
  return c;
}

char convert2(char c, const char *rule) {
  char *rules[1] = {const_cast<char *>(rule)};
  if (!rule || !rule[0]) return (char)255;
  size_t l = strlen(rule);
  // convert returns c unchanged when nothing matches, so the rule is searched here first to tell
  // that case apart.
  for (size_t i = 0; i < l; i++)
    if ((i == 0 && rule[0] == '#') || rule[i] == c) return convert(c, 1, rules);
  return (char)255;
}

char *string_convert(char *s, int n, char **rules) {
  for (char *p = s; p && *p; p++) *p = convert(*p, n, rules);
  return s;
}

char **string_array_convert(char **list, int count, int n, char **rules) {
  for (int i = 0; list && i < count; i++) string_convert(list[i], n, rules);
  return list;
}

// Digits become their values, so '0' becomes a NUL byte: "102" ends as bytes 1, 0, 2. Callers must
// keep the length, as strlen no longer gives it.
char *char2number(char *s) {
  for (char *p = s; p && *p; p++) {
    if (isdigit((unsigned char)*p))
      *p = (char)(*p - '0');
    else if (*p == '~' || *p == 127)
      *p = 127;
  }
  return s;
}

char **char_array2number(char **list, int n) {
  for (int i = 0; list && i < n; i++) char2number(list[i]);
  return list;
}

// Percent identity over the columns without gaps, rounded down. "AC-T" against "ACGA" with gaps
// "-" has 2 matches in 3 columns, giving 66.
int get_string_sim(const char *a, const char *b, const char *gaps) {
  if (!a || !b) return 0;
  size_t la = strlen(a), lb = strlen(b);
  if (la != lb || la == 0) return 0;
  int pos = 0, same = 0;
  for (size_t i = 0; i < la; i++) {
    if (gaps && (strchr(gaps, a[i]) || strchr(gaps, b[i]))) continue;
    pos++;
    same += a[i] == b[i];
  }
  return pos ? (same * 100) / pos : 0;
}

// Finds the longest common run and overwrites everything outside it with c in both strings. Equal
// strings return 0 untouched; with no common character both are filled and the result is -1.
int str_overlap(char *a, char *b, char c) {
  if ((!a && !b) || (a && b && strcmp(a, b) == 0)) return 0;
  int la = a ? (int)strlen(a) : 0, lb = b ? (int)strlen(b) : 0;
  std::vector<int> prev(lb + 1, 0), cur(lb + 1, 0);
  int best = 0, bi = -1, bj = -1;
  for (int i = 0; i < la; i++) {
    for (int j = 0; j < lb; j++) {
      // Length of the common run ending at a[i] and b[j], extending the one that ended a character
      // earlier in both.
      cur[j] = a[i] == b[j] ? ((i == 0 || j == 0) ? 1 : prev[j - 1] + 1) : 0;
      if (cur[j] > best) {
        best = cur[j];
        bi = i;
        bj = j;
      }
    }
    std::swap(prev, cur);
  }
  if (best == 0) {
    for (int i = 0; i < la; i++) a[i] = c;
    for (int j = 0; j < lb; j++) b[j] = c;
    return -1;
  }
  // The run covers bi - best + 1 to bi. For "xABy" and "ABz", best = 2 and bi = 2, so c = '-'
  // leaves "-AB-" and "AB-".
  for (int i = 0; i < la; i++)
    if (i > bi || i <= bi - best) a[i] = c;
  for (int j = 0; j < lb; j++)
    if (j > bj || j <= bj - best) b[j] = c;
  return best;
}

// True at the last character before a run of '-'. Position 0 never counts, and i must lie inside
// the string because s[i + 1] is read.
int is_gop(int i, const char *s) { return i > 0 && s && s[i] != '-' && s[i + 1] == '-'; }
