#include "alnutil/sar_correlation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "formats/alphabet/matrices.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/memory.h"
#include "runtime/residues.h"

namespace {

int cell_score(int **M, long width, char a, char b) {
  if (!M || !isalpha((unsigned char)a) || !isalpha((unsigned char)b)) return 0;
  int x = toupper((unsigned char)a) - 'A', y = toupper((unsigned char)b) - 'A';
  if (x < 0 || y < 0 || x >= width || y >= width) return 0;
  return M[x][y];
}

}  // namespace

double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int) {
  if (!A || !SAR) return 0;
  static int **M = read_matrice("blosum62mt");
  long width = M && M[0] ? read_array_size(M[0], sizeof(int)) : 0;
  std::vector<double> x, y;
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++) {
      double sum = 0, self_i = 0, self_j = 0;
      for (int c = 0; c < A->len_aln; c++) {
        if (flags && !flags[c]) continue;
        char a = A->seq_al[i][c], b = A->seq_al[j][c];
        if (is_gap(a) || is_gap(b)) return 0;
        sum += cell_score(M, width, a, b);
        self_i += cell_score(M, width, a, a);
        self_j += cell_score(M, width, b, b);
      }
      double larger = std::max(self_i, self_j);
      x.push_back(larger ? sum * 100 / larger : 0);
      int both = 0, any = 0;
      if (i < SAR->nseq && j < SAR->nseq) {
        const char *p = SAR->seq_al[i], *q = SAR->seq_al[j];
        for (size_t c = 0; p[c] && q[c]; c++) {
          bool mp = p[c] != 'O' && !is_gap(p[c]), mq = q[c] != 'O' && !is_gap(q[c]);
          both += mp && mq;
          any += mp || mq;
        }
      }
      y.push_back(any ? 100.0 * both / any : 0);
    }
  size_t n = x.size();
  if (n < 2) return 0;
  double mx = 0, my = 0;
  for (size_t k = 0; k < n; k++) mx += x[k], my += y[k];
  mx /= n, my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t k = 0; k < n; k++) {
    sxy += (x[k] - mx) * (y[k] - my);
    sxx += (x[k] - mx) * (x[k] - mx);
    syy += (y[k] - my) * (y[k] - my);
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}
