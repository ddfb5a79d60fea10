/*
 * Predicts which residues of one RNA sequence pair with each other and writes the pairs as a
 * library. nussinov scores intervals of the sequence with basePair, from short to long, and walks
 * the recorded partners back into a bracket string. rna_struc2rna_lib reads that string from left
 * to right and calls display_rna_ss at an opening bracket, which recurses through the nested pairs
 * and returns the closing index. Indices count from 0 in the code and from 1 in the file.
 */
#include "structure/rna_fold.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "library/lib_file.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/tmp_files.h"

namespace {

const signed char (&pair_table())[256][256] {
  static signed char table[256][256];
  static bool built = false;
  if (!built) {
    const char *pairs[] = {"GC", "AU", "GU"};
    for (const char *p : pairs)
      for (int a : {(int)p[0], tolower(p[0])})
        for (int b : {(int)p[1], tolower(p[1])}) table[a][b] = table[b][a] = 1;
    built = true;
  }
  return table;
}

}  // namespace

int basePair(int a, int b) { return pair_table()[(unsigned char)a][(unsigned char)b]; }

char *nussinov(const char *s, int m) {
  const int n = s ? (int)strlen(s) : 0;
  char *fold = static_cast<char *>(vcalloc((size_t)n + 1, 1));
  memset(fold, '.', (size_t)n);
  if (m < 0) m = 0;
  // A sequence too short for one pair stays all dots: with m = 2, two residues are only 1 apart.
  if (n == 0 || n - 1 < m) return fold;
  const size_t w = (size_t)n;
  // N(i, j): most pairs in s[i..j]; P(i, j): partner of j there, or -1
  std::vector<int> N(w * w, 0), P(w * w, -1);
  auto at = [w](int i, int j) { return (size_t)i * w + (size_t)j; };
  auto get = [&](int i, int j) { return i > j || i < 0 || j < 0 ? 0 : N[at(i, j)]; };
  // Spans grow, so both parts that a pair (k, j) leaves, i..k-1 and k+1..j-1, are already scored;
  // spans below m keep 0 pairs and partner -1.
  for (int d = m; d < n; d++)
    for (int i = 0; i + d < n; i++) {
      const int j = i + d;
      int best = get(i, j - 1), partner = -1;
      const int inner = j - 1;
      for (int k = i; k <= j - m; k++) {
        // a k that does not pair with j never beats j unpaired
        if (!basePair(s[k], s[j])) continue;
        const int v = get(i, k - 1) + 1 + get(k + 1, inner);
        // The comparison is strict: on a tie j stays unpaired, or keeps the leftmost partner
        // found.
        if (v > best) best = v, partner = k;
      }
      N[at(i, j)] = best;
      P[at(i, j)] = partner;
    }
  std::vector<std::pair<int, int>> stack = {{0, n - 1}};
  while (!stack.empty()) {
    const int i = stack.back().first, j = stack.back().second;
    stack.pop_back();
    const int k = P[at(i, j)];
    if (k < 0) {
      // Intervals narrower than m hold no pair and are not pushed, which also keeps empty ones off
      // the stack.
      if ((j - 1) - i >= m) stack.push_back({i, j - 1});
      continue;
    }
    fold[k] = '(';
    fold[j] = ')';
    if ((k - 1) - i >= m) stack.push_back({i, k - 1});
    if ((j - 1) - (k + 1) >= m) stack.push_back({k + 1, j - 1});
  }
  return fold;
}

int display_rna_ss(int position, const char *s, const char *fold, FILE *fp) {
  const int n = (int)strlen(fold);
  int i = position;
  while (i < n) {
    if (fold[i] == '(') {
      // The inner pairs are printed before the one that encloses them: "(())" gives 2 3, then 1 4.
      const int close = display_rna_ss(i + 1, s, fold, fp);
      fprintf(fp, "%d %d 100\n", i + 1, close + 1);
      i = close + 1;
    } else if (fold[i] == ')') {
      return i;
    } else {
      i++;
    }
  }
  return i;
}

char *rna_struc2rna_lib(const char *name, const char *s, char *out_file) {
  const char *seq = s ? s : "";
  char *file = out_file ? out_file : vtmpnam(nullptr);
  char *fold = nussinov(seq, 2);
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "! ZV_LIB_FORMAT_01\n");
  fprintf(fp, "1\n%s %d %s\n", name ? name : "", (int)strlen(seq), seq);
  fprintf(fp, "#1 1\n");
  const int n = (int)strlen(fold);
  for (int i = 0; i < n; i++) {
    if (fold[i] == ')') break;  // a closing bracket at the top level ends the list
    if (fold[i] != '(') continue;
    const int close = display_rna_ss(i + 1, seq, fold, fp);
    fprintf(fp, "%d %d 100\n", i + 1, close + 1);
    i = close;
  }
  fprintf(fp, "! SEQ_1_TO_N\n");
  vfclose(fp);
  vfree(fold);
  return file;
}

namespace {
char *fold_lib_writer(const char *name, const char *residues, const char *path) {
  return rna_struc2rna_lib(name, residues, const_cast<char *>(path));
}
}  // namespace

void connect_rna_fold_library(void) { connect_rna_fold_lib_writer(fold_lib_writer); }
