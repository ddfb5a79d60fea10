/*
 * Rewrites the characters of alignment rows, mostly in place. The filters share
 * filter_aln_convert, which chooses positions with the help of the score alignment ST and changes
 * them by a fixed code or by a list of conversion rules; its wrappers only supply the arguments.
 * The keep functions build rules that map kept characters to themselves and the rest to r. Further
 * functions complement bases, handle case, widen columns or compare two bases, while
 * aln2collapsed_aln replaces groups of rows by their consensus in a new alignment.
 */
#include "alnutil/residue_filters.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/column_counts.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

char *complement_string(const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char *c = (char *)vcalloc(n + 1, sizeof(char));
  static const char kFrom[] = "ATGCatgc", kTo[] = "TACGtacg";
  for (size_t i = 0; i < n; i++) {
    const char *p = strchr(kFrom, s[i]);
    c[i] = p ? kTo[p - kFrom] : s[i];
  }
  return invert_string2(c);
}

namespace {

// The score of position c of a row of ST: digits read as their value.
int st_score(const char *row, int c)
{
  // Scores may be stored as digits or as raw bytes: the character '7' and the byte 7 both read as
  // 7, and 127 stays 127.
  unsigned char x = (unsigned char)row[c];
  return x >= '0' && x <= '9' ? x - '0' : x;
}

int find_consensus(Alignment *ST)
{
  // The order of the names counts before the order of the rows, and the search includes the row at
  // index nseq, just past the counted ones.
  for (const char *name : {"con", "cons", "Cons"})
    for (int i = 0; i <= ST->nseq && i < ST->max_n_seq; i++)
      if (ST->name[i] && !strcmp(ST->name[i], name)) return i;
  return -1;
}

char apply_code(char c, int code)
{
  switch (code) {
  case FILTER_UPPER:
    return (char)toupper((unsigned char)c);
  case FILTER_LOWER:
    return (char)tolower((unsigned char)c);
  case FILTER_GAP:
    return '-';
  case FILTER_SWITCH:
    if (isupper((unsigned char)c)) return (char)tolower((unsigned char)c);
    if (islower((unsigned char)c)) return (char)toupper((unsigned char)c);
    return c;
  default:
    return c;
  }
}

}  // namespace

Alignment *filter_aln_convert(Alignment *A, Alignment *ST, int use_cons, int v, int n, char **rules)
{
  if (!A) return A;
  // The score rows are read by A's column numbers below, so an ST of another width is first fitted
  // to A.
  if (ST && ST->len_aln != A->len_aln) ST = STseq2STaln(A, ST);
  int cons = -1;
  if (ST && use_cons) {
    cons = find_consensus(ST);
    if (cons < 0) fprintf(stderr, "WARNING: Could Not Use the Consensus Sequence [WARNING:%s]\n", "ZORVAK");
  }
  bool fixed = !ST || v == 10;
  A->residue_case = 2;
  for (int i = 0; i < A->nseq; i++) {
    const char *row = nullptr;
    if (!fixed) {
      // Without a consensus row, each row looks for its namesake in ST; rows that have none are
      // left unchanged.
      int k = cons >= 0 ? cons : name_is_in_list(A->name[i], ST->name, ST->nseq, 100);
      if (k < 0) continue;
      row = ST->seq_al[k];
    }
    for (int c = 0; c < A->len_aln; c++) {
      int score = fixed ? 11 : st_score(row, c);
      // v -1 takes every position, and a score of 127 is taken whatever v is.
      if (v != -1 && score != v && score != 127) continue;
      char &x = A->seq_al[i][c];
      // n has two meanings: the number of rules when rules is given, otherwise the filter code.
      x = rules ? convert(x, n, rules) : apply_code(x, n);
    }
  }
  return A;
}

Alignment *filter_aln_lower_upper(Alignment *A, Alignment *ST, int use_cons, int v)
{
  return filter_aln_convert(A, ST, use_cons, v, FILTER_UPPER, nullptr);
}

Alignment *filter_aln_upper_lower(Alignment *A, Alignment *ST, int use_cons, int v)
{
  return filter_aln_convert(A, ST, use_cons, v, FILTER_LOWER, nullptr);
}

Alignment *filter_aln_switchcase(Alignment *A, Alignment *ST, int, int v)
{
  return filter_aln_convert(A, ST, 0, v, FILTER_SWITCH, nullptr);
}

Alignment *filter_aln(Alignment *A, Alignment *ST, int v)
{
  return filter_aln_convert(A, ST, 0, v, FILTER_GAP, nullptr);
}

Alignment *filter_convert_aln(Alignment *A, Alignment *ST, int use_cons, int v, int n, ...)
{
  std::vector<char *> rules(n > 0 ? n : 0);
  va_list ap;
  va_start(ap, n);
  // va_arg cannot tell where the list ends, so the caller must pass at least n rules, each a char
  // pointer.
  for (int i = 0; i < n; i++) rules[i] = va_arg(ap, char *);
  va_end(ap);
  return filter_aln_convert(A, ST, use_cons, v, n, rules.data());
}

namespace {

// One "xx" rule per kept character, then "#r".
std::vector<std::string> keep_rules(const char *chars, char r)
{
  std::vector<std::string> rules;
  // Kept characters AC with r x give the rules AA, CC and #x.
  for (const char *p = chars ? chars : ""; *p; p++) rules.push_back(std::string(2, *p));
  rules.push_back(std::string("#") + r);
  return rules;
}

std::vector<char *> pointers(std::vector<std::string> &rules)
{
  std::vector<char *> p;
  // The pointers lead into the strings of rules, which must outlive them and not be resized.
  for (std::string &s : rules) p.push_back(&s[0]);
  return p;
}

}  // namespace

Alignment *filter_keep_residues_in_aln(Alignment *A, Alignment *ST, int use_cons, int v, const char *chars, char r)
{
  std::vector<std::string> rules = keep_rules(chars, r);
  std::vector<char *> p = pointers(rules);
  return filter_aln_convert(A, ST, use_cons, v, (int)p.size(), p.data());
}

Alignment *keep_residues_in_aln(Alignment *A, const char *chars, char r)
{
  return filter_keep_residues_in_aln(A, nullptr, 0, -1, chars, r);
}

Sequence *keep_residues_in_seq(Sequence *S, const char *chars, char r)
{
  if (!S) return S;
  std::vector<std::string> rules = keep_rules(chars, r);
  std::vector<char *> p = pointers(rules);
  for (int i = 0; i < S->nseq; i++) {
    for (char *c = S->seq[i]; *c; c++) *c = convert(*c, (int)p.size(), p.data());
    // Ungapping comes after the conversion, so with r '-' the characters not kept disappear from
    // the sequence.
    ungap(S->seq[i]);
  }
  return S;
}

int column_is_lower(Alignment *A, int col)
{
  for (int i = 0; i < A->nseq; i++) {
    char c = A->seq_al[i][col];
    if (!is_gap(c) && !islower((unsigned char)c)) return 0;
  }
  // A column of gaps alone also counts as lower.
  return 1;
}

Alignment *RmLowerInAln(Alignment *A, const char *sym)
{
  char s = sym && sym[0] ? sym[0] : '-';
  for (int i = 0; i < A->nseq; i++)
    for (int c = 0; c < A->len_aln; c++) {
      char &x = A->seq_al[i][c];
      if (!is_gap(x) && islower((unsigned char)x)) x = s;
    }
  return A;
}

Alignment *aln2case_aln(Alignment *A, const char *up, const char *low)
{
  char u = up && up[0] ? up[0] : 'u', l = low && low[0] ? low[0] : 'l';
  Alignment *B = copy_aln(A, nullptr);
  for (int i = 0; i < B->nseq; i++)
    for (int c = 0; c < B->len_aln; c++) {
      char &x = B->seq_al[i][c];
      // The change is made on a copy, so A keeps its residues. By default Ac-G becomes ul-u;
      // characters without case, such as digits, count as lower.
      if (!is_gap(x)) x = isupper((unsigned char)x) ? u : l;
    }
  return B;
}

Alignment *aln2collapsed_aln(Alignment *A, int argc, char **argv)
{
  if (!A || argc == 0) return A;
  std::vector<std::vector<std::string>> groups;  // name, members...
  if (argc == 1) {
    FILE *fp = fopen(argv[0], "r");
    if (!fp) printf_exit(1, stderr, "\nERROR: file <%s> does not exist [FATAL:%s]\n", argv[0], "ZORVAK");
    char *line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, fp) > 0) {
      if (line[0] != '>') continue;
      char **words = string2list(line + 1);
      if (!words) continue;
      // words[0] holds the number of entries including itself, so the line >fam a b gives 4 and
      // the group fam, a, b, name first.
      int n = atoi(words[0]);
      std::vector<std::string> g;
      for (int k = 1; k < n; k++) g.push_back(words[k]);
      free_char(words, -1);
      if (!g.empty()) groups.push_back(g);
    }
    free(line);
    fclose(fp);
  } else {
    groups.push_back(std::vector<std::string>(argv, argv + argc));
  }
  std::set<std::string> grouped;
  for (auto &g : groups)
    for (size_t k = 1; k < g.size(); k++) grouped.insert(g[k]);
  // Rows in no group form groups of their own, so they are kept, after the named groups and in A's
  // order.
  for (int i = 0; i < A->nseq; i++)
    if (!grouped.count(A->name[i])) groups.push_back({A->name[i], A->name[i]});
  Alignment *R = declare_aln2((int)groups.size(), A->len_aln + 1);
  R->nseq = 0;
  R->len_aln = A->len_aln;
  for (auto &g : groups) {
    std::vector<int> rows;
    for (size_t k = 1; k < g.size(); k++) {
      int r = name_is_in_list(g[k].c_str(), A->name, A->nseq, 100);
      if (r >= 0) rows.push_back(r);
    }
    // A group with no member in A gets no row, which is why nseq counts the rows as they are
    // written.
    if (rows.empty()) continue;
    char *cons = sub_aln2cons_seq_mat(A, (int)rows.size(), rows.data(), "blosum62mt");
    int k = R->nseq++;
    snprintf(R->name[k], 101, "%s", g[0].c_str());
    memcpy(R->seq_al[k], cons, (size_t)A->len_aln);
    R->seq_al[k][A->len_aln] = '\0';
    vfree(cons);
  }
  // A is read until the last consensus is made; from here on the caller must use the returned
  // alignment.
  free_aln(A);
  R->S = aln2seq_main(R, 1);
  return R;
}

Alignment *complement_aln(Alignment *A)
{
  for (int i = 0; A && i < A->nseq; i++) {
    char *c = complement_string(A->seq_al[i]);
    strcpy(A->seq_al[i], c);
    vfree(c);
  }
  return A;
}

Alignment *aln2X(Alignment *A, int n)
{
  if (!A || n <= 1) return A;
  int len = A->len_aln * n;
  // A row needs len + 1 characters with its terminator, so a declared width equal to len is too
  // small. With n 3, AC becomes AAACCC.
  if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, len + 1);
  // The row at index nseq is widened too, which keeps any per-column values there in line with
  // their columns.
  for (int i = 0; i < A->max_n_seq && i <= A->nseq; i++) {
    std::string row(A->seq_al[i]), wide;
    for (char c : row) wide.append((size_t)n, c);
    snprintf(A->seq_al[i], (size_t)A->declared_len, "%s", wide.c_str());
  }
  A->len_aln = len;
  return A;
}

int is_neutral(char a, char b)
{
  a = (char)tolower((unsigned char)a);
  b = (char)tolower((unsigned char)b);
  // The order of the two bases does not matter: G-C, A-T, A-U and the wobble pairs G-T and G-U
  // give 1; other pairs, equal letters included, give 0.
  auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('g', 'c') || pair('a', 't') || pair('a', 'u') || pair('g', 't') || pair('g', 'u');
}
