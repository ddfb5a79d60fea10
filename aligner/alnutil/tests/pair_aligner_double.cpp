// The tests of the utilities align two strings through align_two_sequences,
// whose engines live above this folder: a plain global aligner (affine
// gaps, end gaps charged like inner ones) stands in for them here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/idscore.h"
#include "alnutil/pair_services.h"
#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/arrays.h"

namespace {

Alignment *plain_global(const char *s1, const char *s2, const char *matrix, int gop, int gep, const char *) {
  const std::string a = s1 ? s1 : "", b = s2 ? s2 : "";
  int **M = read_matrice(matrix);
  const size_t n = a.size(), m = b.size();
  const int neg = INT_MIN / 4;
  // H best, E gap in a, F gap in b; trace 0 diagonal, 1 from E, 2 from F.
  std::vector<std::vector<int>> H(n + 1, std::vector<int>(m + 1)), E = H, F = H, T = H;
  for (size_t i = 0; i <= n; i++)
    for (size_t j = 0; j <= m; j++) {
      if (i == 0 && j == 0) {
        E[i][j] = F[i][j] = neg;
        continue;
      }
      E[i][j] = j ? std::max(E[i][j - 1] + gep, H[i][j - 1] + gop + gep) : neg;
      F[i][j] = i ? std::max(F[i - 1][j] + gep, H[i - 1][j] + gop + gep) : neg;
      int d = i && j ? H[i - 1][j - 1] + matrix_score(M, toupper(a[i - 1]), toupper(b[j - 1]), 'A') : neg;
      H[i][j] = d, T[i][j] = 0;
      if (E[i][j] > H[i][j]) H[i][j] = E[i][j], T[i][j] = 1;
      if (F[i][j] > H[i][j]) H[i][j] = F[i][j], T[i][j] = 2;
    }
  std::string ra, rb;
  for (size_t i = n, j = m; i || j;) {
    const int t = T[i][j];
    if (t == 0) ra += a[--i], rb += b[--j];
    else if (t == 1) ra += '-', rb += b[--j];
    else ra += a[--i], rb += '-';
  }
  std::reverse(ra.begin(), ra.end());
  std::reverse(rb.begin(), rb.end());
  free_int(M, -1);
  Alignment *A = declare_aln2(2, (int)ra.size() + 1);
  strcpy(A->name[0], "A");
  strcpy(A->name[1], "B");
  strcpy(A->seq_al[0], ra.c_str());
  strcpy(A->seq_al[1], rb.c_str());
  A->nseq = 2;
  A->len_aln = (int)ra.size();
  A->score = A->score_aln = H[n][m];
  return A;
}

class Plain_aligner : public testing::Environment {
 public:
  void SetUp() override { set_align_two_sequences(plain_global); }
};

testing::Environment *const plain_aligner = testing::AddGlobalTestEnvironment(new Plain_aligner);

}  // namespace
