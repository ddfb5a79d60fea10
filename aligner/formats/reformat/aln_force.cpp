// Residue pairs forced into one column.
#include "formats/reformat/aln_force.h"

#include <string>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_ungap.h"
#include "runtime/alignment.h"
#include "runtime/residues.h"

namespace {

// The column of residue res of row, or -1.
int residue_column(Alignment *A, int row, int res)
{
  for (int c = 0, r = 0; c < A->len_aln; c++) {
    if (is_gap(A->seq_al[row][c])) continue;
    if (r++ == res) return c;
  }
  return -1;
}

}  // namespace

Alignment *add_constraint2aln(Alignment *A, int row1, int res1, int row2, int res2)
{
  if (!A || row1 < 0 || row2 < 0 || row1 >= A->nseq || row2 >= A->nseq) return A;
  const int c1 = residue_column(A, row1, res1), c2 = residue_column(A, row2, res2);
  if (c1 < 0 || c2 < 0) return A;
  for (int i = 0; i < A->nseq; i++)
    for (int c = 0; c < A->len_aln; c++)
      if (is_gap(A->seq_al[i][c])) A->seq_al[i][c] = '-';
  if (c1 == c2) return A;
  const int right = c1 > c2 ? c1 : c2, left = c1 > c2 ? c2 : c1;
  const int row = c1 > c2 ? row2 : row1;  // the row of the residue further left
  const int k = right - left;
  if (right == A->len_aln - 1) {
    A = realloc_aln2(A, A->nseq, A->len_aln + k + 1);
    for (int i = 0; i < A->nseq; i++) {
      std::string padded = std::string(A->seq_al[i]) + std::string((size_t)k, '-');
      padded.copy(A->seq_al[i], padded.size());
      A->seq_al[i][padded.size()] = '\0';
    }
    A->len_aln += k;
  } else {
    A = insert_gap_col(A, right + 1, k);
  }
  // the segment left..right of that row slides k columns into the gaps
  char *s = A->seq_al[row];
  for (int c = right; c >= left; c--) s[c + k] = s[c];
  for (int c = left; c < left + k; c++) s[c] = '-';
  return ungap_aln_n(A, 100);
}
