// Letter profiles and sequence-to-profile placement.
#include "pairwise/letter_profile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

// The kept tables of add_sequence2prf: (rows x cols) each.
struct Placement_tables {
  int **match = nullptr, **gap = nullptr, **best = nullptr, **choice = nullptr;
  int rows = 0, cols = 0;
  void release() {
    for (int **t : {match, gap, best, choice}) free_int(t, -1);
    match = gap = best = choice = nullptr;
    rows = cols = 0;
  }
  void fit(int r, int c) {
    if (r <= rows && c <= cols) return;
    // The new sizes must be taken before release, which sets rows and cols to 0. Neither side
    // shrinks, and the old contents are lost.
    const int nr = std::max(r, rows), nc = std::max(c, cols);
    release();
    match = declare_int(nr, nc);
    gap = declare_int(nr, nc);
    best = declare_int(nr, nc);
    choice = declare_int(nr, nc);
    rows = nr;
    cols = nc;
  }
};
Placement_tables tables;

int letter(char c) {
  const int l = tolower((unsigned char)c);
  return l >= 'a' && l <= 'z' ? l - 'a' : -1;
}

}  // namespace

// A cell is the count-weighted sum of scores divided by the number of letters in the column; gaps
// and other signs do not count. A letter scoring 4, 4 and 0 against a column's three residues gets
// 100 * 8 / 3, cut to 266.
int **aln2prf(Alignment *A, const char *matrix_name) {
  int **M = read_matrice(matrix_name);
  if (!M) printf_exit(1, stderr, "\nERROR: %s is not a substitution matrix [FATAL:%s]\n", matrix_name, PROGRAM);
  const int len = A->len_aln;
  int **profile = declare_int(len > 0 ? len : 1, 26);
  for (int c = 0; c < len; c++) {
    long count[26] = {0}, total = 0;
    for (int i = 0; i < A->nseq; i++) {
      const int y = letter(A->seq_al[i][c]);
      if (y < 0) continue;
      count[y]++;
      total++;
    }
    if (!total) continue;
    for (int x = 0; x < 26; x++) {
      long sum = 0;
      for (int y = 0; y < 26; y++) sum += count[y] * M[x][y];
      profile[c][x] = (int)(100.0 * (double)sum / (double)total);
    }
  }
  free_int(M, -1);
  return profile;
}

// Each cell either places residue i in column j or skips the column; no move leaves a residue out.
// A run of k skipped columns costs G + (k - 1) E, so with gop -10 and gep -1 three columns cost
// -1200.
char *add_sequence2prf(char *seq, char *out, int **profile, int n, int gop, int gep) {
  if (!seq) {
    tables.release();
    return nullptr;
  }
  const int L = (int)strlen(seq);
  for (int i = 0; i < L; i++) seq[i] = (char)tolower((unsigned char)seq[i]);
  if (!out) out = (char *)vcalloc((size_t)L + n + 1, sizeof(char));
  tables.fit(L + 1, n + 1);
  const int G = 100 * gop, E = 100 * gep;
  // Columns before the first residue are skipped at no cost, while those after the last one are
  // charged as a gap.
  for (int j = 0; j <= n; j++) tables.best[0][j] = 0;
  for (int i = 1; i <= L; i++) {
    tables.match[i][0] = 2 * G;
    tables.gap[i][0] = G;
    tables.best[i][0] = UNDEFINED;  // residues before the first column: no placement
    const int x = letter(seq[i - 1]);
    for (int j = 1; j <= n; j++) {
      tables.gap[i][j] = std::max(G + tables.match[i][j - 1], E + tables.gap[i][j - 1]);
      tables.match[i][j] = (x >= 0 ? profile[j - 1][x] : 0) + tables.best[i - 1][j - 1];
      if (tables.match[i][j] > tables.gap[i][j]) {
        tables.best[i][j] = tables.match[i][j];
        tables.choice[i][j] = 1;
      } else {
        tables.best[i][j] = tables.gap[i][j];
        tables.choice[i][j] = 0;
      }
    }
  }
  // Goes back from the last column and writes one character for each, so out needs room for n + 1.
  // Once i is 0 the remaining columns become gaps without reading row 0 of choice, which is not
  // filled.
  int i = L, k = 0;
  for (int j = n; j >= 1; j--) {
    if (i > 0 && tables.choice[i][j] == 1) out[k++] = seq[--i];
    else out[k++] = '-';
  }
  std::reverse(out, out + k);
  out[k] = '\0';
  return out;
}

int ns2s(int *ns, int **ls, int *max1, int *max2, int *max) {
  int m[2] = {-1, -1};
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) m[g] = std::max(m[g], ls[g][k]);
  if (max1) *max1 = m[0];
  if (max2) *max2 = m[1];
  const int result = std::max(m[0], m[1]);
  if (max) *max = result;
  return result;
}
