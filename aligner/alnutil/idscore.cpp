/*
 * Aligns two strings and reports identity or coverage without a traceback, since every cell
 * carries the counts of its best path. idscore_pairseq keeps two rows for each of three states and
 * converts the counts of the last cell to a percentage. Matrix look-ups go through Table, which
 * checks indices against the stored array sizes.
 */
#include "alnutil/idscore.h"

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/text_case.h"

namespace {

// Score and counts of one state at one cell.
struct Cell {
  int score, id, pairs;
};

// Rows and columns of a declare_int table, read once per alignment.
struct Table {
  int **M;
  long rows, cols;
  explicit Table(int **m) : M(m), rows(m ? read_array_size(m, sizeof(int *)) : 0) {
    cols = rows > 0 && m[0] ? read_array_size(m[0], sizeof(int)) : 0;
  }
  int at(int x, int y) const { return x >= 0 && y >= 0 && x < rows && y < cols ? M[x][y] : 0; }
};

}  // namespace

int matrix_score(int **M, int a, int b, int base) { return Table(M).at(a - base, b - base); }

int idscore_pairseq(char *s1, char *s2, int gop, int gep, int **matrix, const char *mode) {
  if (!s1 || !s2) return 0;
  lower_string(s1);
  lower_string(s2);
  const int l1 = (int)strlen(s1), l2 = (int)strlen(s2);
  const Table M(matrix);
  // D: residue of s1 against a gap; I: residue of s2 against a gap; best: any move.
  std::vector<Cell> D0(l2 + 1), I0(l2 + 1), B0(l2 + 1), D1(l2 + 1), I1(l2 + 1), B1(l2 + 1);
  for (int k = 0; k <= l2; k++) {
    D0[k] = {k * gep, 0, 0};
    B0[k] = {2 * k * gep, 0, 0};
    I0[k] = {0, 0, 0};
  }
  for (int j = 1; j <= l1; j++) {
    I1[0] = {j * gep, 0, 0};
    B1[0] = {2 * j * gep, 0, 0};
    D1[0] = {0, 0, 0};
    const int a = s1[j - 1];
    for (int k = 1; k <= l2; k++) {
      // Opening a gap is free in the last row and column, matching the borders, which are charged
      // without gop.
      const int open = (k == l2 || j == l1) ? 0 : gop;
      int x = B0[k].score + open + gep, y = D0[k].score + gep;
      D1[k] = x < y ? Cell{y, D0[k].id, D0[k].pairs} : Cell{x, B0[k].id, B0[k].pairs};
      x = B1[k - 1].score + open + gep, y = I1[k - 1].score + gep;
      I1[k] = x < y ? Cell{y, I1[k - 1].id, I1[k - 1].pairs} : Cell{x, B1[k - 1].id, B1[k - 1].pairs};
      const int b = s2[k - 1];
      // Characters below 'a', such as '-', give a negative index and score 0.
      const int z = M.at(a - 'a', b - 'a') + B0[k - 1].score;
      // A gap state must beat the pair score strictly, so ties go to the aligned pair.
      if (I1[k].score > z && I1[k].score > D1[k].score)
        B1[k] = I1[k];
      else if (D1[k].score > z)
        B1[k] = D1[k];
      else
        B1[k] = {z, B0[k - 1].id + (a == b), B0[k - 1].pairs + 1};
    }
    // The finished row moves to the 0 vectors, which also hold the answer when s1 is empty.
    std::swap(D0, D1);
    std::swap(I0, I1);
    std::swap(B0, B1);
  }
  const int id = B0[l2].id, pairs = B0[l2].pairs;
  const char *m = mode ? mode : "";
  int num = id, den;
  if (strstr(m, "sim2"))
    den = l1 < l2 ? l1 : l2;
  else if (strstr(m, "sim3"))
    den = l1 > l2 ? l1 : l2;
  else if (strstr(m, "cov"))
    num = pairs, den = l1 > l2 ? l1 : l2;
  else
    den = pairs;
  // With 3 identities in 4 pairs and lengths 5 and 6: sim2 gives 60, sim3 50, cov 66 and the
  // default 75.
  return den ? num * 100 / den : 0;
}
