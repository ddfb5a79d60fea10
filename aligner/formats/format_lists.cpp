// Small format utilities.
#include "formats/format_lists.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "formats/text_checks.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "records/sequence.h"

char *format_name2aln_format_name(char *name)
{
  // A null name comes back as null. Otherwise the returned pointer is the argument itself,
  // rewritten in place or left alone when it is neither word, so there is no new string to free.
  if (!name) return name;
  if (strcmp(name, "gcg") == 0) strcpy(name, "msf");
  else if (strcmp(name, "fasta") == 0) strcpy(name, "fasta_aln");
  return name;
}

int oligo_text(std::string_view text)
{
  // With no line end in the text, e is npos and substr takes all of it, so a one-line file still
  // matches. The match is exact: a trailing blank on the line gives 0.
  const size_t e = text.find_first_of("\r\n");
  return text.substr(0, e) == "ALPHABET";
}

int newick_text(std::string_view text)
{
  // bracket comments ("[&R]") may come before the tree
  size_t at = 0;
  // Each pass jumps one comment and the white space after it. In "[&R] (a,b);" the bracket closes
  // at 3 and at becomes 5, the opening parenthesis. When nothing follows the comment, at is npos,
  // which ends the loop and fails the test below.
  while (at < text.size() && text[at] == '[') {
    const size_t end = text.find(']', at);
    if (end == std::string_view::npos) return 0;
    at = text.find_first_not_of(" \t\r\n", end + 1);
  }
  return at < text.size() && text[at] == '(' && text.find(';', at + 1) != std::string_view::npos;
}

int format_is_oligo(const char *file)
{
  if (!can_read_file(file)) return 0;
  File_text text(content_path(file));
  return oligo_text(skip_byte_order_mark(text.text()));
}

int is_newick(const char *file)
{
  if (!can_read_file(file)) return 0;
  File_text text(content_path(file));
  return newick_text(skip_byte_order_mark(text.text()));
}

int is_pir_name(const char *text)
{
  // the NBRF type codes, and EMBOSS's D1 of a DNA or RNA sequence
  static const char *const codes[] = {"P1;", "F1;", "DL;", "DC;", "RL;", "RC;", "N1;", "N3;", "XX;", "D1;"};
  // The length test comes first so that text[2] is never read beyond a shorter string.
  if (!text || strlen(text) < 3 || text[2] != ';') return 0;
  for (const char *c : codes)
    if (strncmp(text, c, 3) == 0) return 1;
  return 0;
}

int ls_compare(const void *a, const void *b)
{
  // qsort hands over the addresses of the array's elements, hence the one dereference before
  // strcmp.
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

int is_strech(const char *alphabet, const char *s1, const char *s2, int len, int start1, int start2)
{
  if (!alphabet || !s1 || !s2 || len <= 0) return 0;
  for (const char *a = alphabet; *a; a++) {
    int count = 0;
    for (int i = 0; i < len; i++)
      if (s1[start1 + i] == *a && s2[start2 + i] == *a) count++;
    // The division drops the fraction, so a letter needs 71 percent or more: with len 10, 7 shared
    // positions give 70 and fail, 8 pass.
    if (100 * count / len > 70) return 1;
  }
  return 0;
}

int evaluate_sol(const int *sol, int n, int **same, int **opposite)
{
  static long best = -1;
  if (best < 0) {
    best = 0;
    // The best possible score takes the larger of the two values for each pair, as if no two
    // choices conflicted.
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) best += same[i][j] > opposite[i][j] ? same[i][j] : opposite[i][j];
  }
  long score = 0;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) score += sol[i] * sol[j] < 0 ? opposite[i][j] : same[i][j];
  return best ? (int)(score * 10000 / best) : 0;
}

namespace {
// Calls f on every residue value by reference, which lets shift_res_weights change the table
// through it. A null S or w means no calls.
template <class F> void each_res(Sequence *S, int **w, F f)
{
  for (int s = 0; S && w && s < S->nseq; s++)
    for (int r = 0; r < S->len[s]; r++) f(w[s][r]);
}
}  // namespace

int res_weights2avg(Sequence *S, int **w)
{
  long sum = 0, n = 0;
  each_res(S, w, [&](int &v) { sum += v; n++; });
  return n ? (int)(sum / n) : 0;
}

int res_weights2min(Sequence *S, int **w)
{
  if (!S || !w || S->nseq < 1) return 0;
  // Starting from a real value rather than 0 keeps 0 from being returned as the minimum of an
  // all-positive table.
  int m = w[0][0];
  each_res(S, w, [&](int &v) { if (v < m) m = v; });
  return m;
}

int res_weights2max(Sequence *S, int **w)
{
  if (!S || !w || S->nseq < 1) return 0;
  int m = w[0][0];
  each_res(S, w, [&](int &v) { if (v > m) m = v; });
  return m;
}

int **shift_res_weights(Sequence *S, int **w, int shift)
{
  each_res(S, w, [&](int &v) { v += shift; });
  return w;
}
