/*
 * Rebuilds the rows of two groups in place, spreading the old characters over the columns their
 * path row marks with 1.
 */
#include "pairwise/dp_path.h"

#include <cstring>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/memory.h"

void path2aln_rows(Alignment *A, int *ns, int **ls, char **path, int len) {
  if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, 2 * len + 1);
  std::string row;
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) {
      char *old = A->seq_al[ls[g][k]];
      const size_t have = strlen(old);
      size_t next = 0;
      // The new row is built aside, because old is both the source and the target.
      row.assign((size_t)len, '-');
      for (int c = 0; c < len; c++)
        if (path[g][c] == 1) row[(size_t)c] = next < have ? old[next++] : '-';
      memcpy(old, row.c_str(), (size_t)len + 1);
    }
  A->len_aln = len;
  A->nseq = ns[0] + ns[1];
}

