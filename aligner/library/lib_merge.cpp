// Merging libraries.
#include "library/lib_merge.h"

#include "alnutil/reconcile.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "base/arrays.h"
#include "base/memory.h"

// Adds A's entries, one residue row at a time, to B, which is changed in place and returned,
// translating both ends of an entry first when the sequence sets differ and dropping it when
// either end has no counterpart.
Constraint_list *merge_constraint_list(Constraint_list *A, Constraint_list *B, const char *)
{
  if (!A || !B || !A->S || !A->residue_index) return B;
  // tr[i][0] is the sequence's number in B, negative when absent, and tr[i][j] the residue
  // matching j, with 0 for none.
  int **tr = A->S != B->S ? fix_seq_seq(A->S, B->S) : nullptr;
  for (int i = 0; i < A->S->nseq; i++) {
    if (tr && tr[i][0] < 0) continue;
    int ti = tr ? tr[i][0] : i;
    long li = tr ? read_array_size(tr[i], sizeof(int)) : 0;
    for (int j = 1; j <= A->S->len[i]; j++) {
      int tj = tr ? (j < li ? tr[i][j] : 0) : j;
      if (tj <= 0) continue;
      row_changes(A->residue_index[i][j], frozen_row(A, i, j), [&](const int *x, int cons) {
        int s2 = x[SEQ2], r2 = x[R2];
        if (tr) {
          if (tr[s2][0] < 0) return;
          r2 = r2 < read_array_size(tr[s2], sizeof(int)) ? tr[s2][r2] : 0;
          s2 = tr[s2][0];
          if (r2 <= 0) return;
        }
        int e[8] = {s2, r2, x[WE], cons, x[MISC], ti, tj, 0};
        add_entry2list2(e, B);
      });
    }
  }
  free_int(tr, -1);
  return B;
}
