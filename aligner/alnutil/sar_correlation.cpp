/*
 * Correlates residue similarity with activity similarity over all row pairs of an alignment. Each
 * pair yields one integer percentage from the matrix scores and one from the activity rows, and
 * return_r works on the table of these two columns.
 */
#include "alnutil/sar_correlation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alphabet/matrices.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "base/residues.h"

namespace {

// Gaps, symbols and letters outside the matrix score 0, so they add nothing instead of indexing
// beyond a row.
int cell_score(int **M, long width, char a, char b) {
  if (!M || !isalpha((unsigned char)a) || !isalpha((unsigned char)b)) return 0;
  int x = toupper((unsigned char)a) - 'A', y = toupper((unsigned char)b) - 'A';
  if (x < 0 || y < 0 || x >= width || y >= width) return 0;
  return M[x][y];
}

// Activity similarity of two activity rows over the length of p (places
// beyond the end of q read as 'O').
int activity_similarity(const char *p, const char *q) {
  int o = 0, t = 0;
  size_t lq = strlen(q);
  for (size_t c = 0; p[c]; c++) {
    bool ip = p[c] != 'O', iq = c < lq && q[c] != 'O';
    o += ip && iq;
    t += ip != iq;
  }
  return o ? (int)((double)o * 100 / (o + t)) : 0;
}

}  // namespace

double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int verbose) {
  if (!A || !SAR) return 0;
  static int **M = read_matrice("blosum62mt");
  long width = M && M[0] ? read_array_size(M[0], sizeof(int)) : 0;
  std::vector<double> x, y;
  for (int i = 0; i < A->nseq; i++)
    for (int k = i + 1; k < A->nseq; k++) {
      long sum = 0, norm = 0;
      for (int c = 0; c < A->len_aln; c++) {
        int w = flags ? flags[c] : 1;
        if (!w) continue;
        char a = A->seq_al[i][c], b = A->seq_al[k][c];
        // A gap ends the whole calculation, not just this pair.
        if (is_gap(a) || is_gap(b)) return 0;
        // With self scores 4 and 6 and a pair score of 3 at weight 1, a column adds 6 to norm and
        // 3 to sum, which is 50 percent.
        norm += std::max(cell_score(M, width, a, a), cell_score(M, width, b, b));
        sum += (long)cell_score(M, width, a, b) * w;
      }
      int residue_sim = norm ? (int)(sum * 100 / norm) : 0;
      const char *p = i < SAR->nseq ? SAR->seq_al[i] : "", *q = k < SAR->nseq ? SAR->seq_al[k] : "";
      int activity_sim = activity_similarity(p, q);
      x.push_back(residue_sim);
      y.push_back(activity_sim);
      if (verbose == 34) fprintf(stdout, "SIM: %d %d [%s %s]\n", residue_sim, activity_sim, A->name[i], A->name[k]);
    }
  std::vector<double *> rows;
  // Sized in full before the loop, because rows keeps pointers into it that a reallocation would
  // break.
  std::vector<double> store(2 * x.size());
  for (size_t n = 0; n < x.size(); n++) {
    store[2 * n] = x[n];
    store[2 * n + 1] = y[n];
    rows.push_back(&store[2 * n]);
  }
  double *r = return_r(rows.data(), (int)rows.size());
  double value = r[0];
  vfree(r);
  return value;
}
