// Rows of an alignment as a sequence set, and removal of gap-only columns.
#include "alnutil/aln_rows.h"

#include <cstring>

#include "runtime/alignment.h"
#include "runtime/residues.h"
#include "runtime/sequence.h"

// Copies the rows of an alignment into a new set without their gaps, and squeezes gap-only columns
// out of an alignment in place. The two functions are independent: the first leaves its input
// untouched, the second overwrites the rows.
Sequence *aln_rows2sequence(Alignment *A)
{
  if (!A || A->nseq <= 0 || !A->seq_al) return nullptr;
  int longest = 0, shortest = -1;
  for (int i = 0; i < A->nseq; i++) {
    // Lengths are measured in a first pass because declare_sequence needs the extremes before
    // anything is copied.
    int l = seq2res_len(A->seq_al[i]);
    if (l > longest) longest = l;
    if (shortest < 0 || l < shortest) shortest = l;
  }
  Sequence *S = declare_sequence(shortest, longest, A->nseq);
  for (int i = 0; i < A->nseq; i++) {
    int k = 0;
    for (const char *c = A->seq_al[i]; *c; c++)
      if (!is_gap(*c)) S->seq[i][k++] = *c;
    S->seq[i][k] = '\0';
    S->len[i] = k;
    if (A->name) strncpy(S->name[i], A->name[i], 100);
    if (A->seq_comment) strncpy(S->seq_comment[i], A->seq_comment[i], 999);
    if (A->aln_comment) strncpy(S->aln_comment[i], A->aln_comment[i], 999);
    if (A->file) strncpy(S->file[i], A->file[i], 300);
  }
  return S;
}

Alignment *remove_gap_columns(Alignment *A)
{
  if (!A || !A->seq_al) return A;
  int kept = 0;
  for (int c = 0; c < A->len_aln; c++) {
    // With no rows every column counts as all gaps, and the length becomes 0.
    bool all_gaps = true;
    for (int i = 0; i < A->nseq && all_gaps; i++) all_gaps = is_gap(A->seq_al[i][c]);
    if (all_gaps) continue;
    // kept never exceeds c, so no unread column is overwritten: "A-C" and "G-T" become "AC" and
    // "GT" with kept = 2.
    for (int i = 0; i < A->nseq; i++) A->seq_al[i][kept] = A->seq_al[i][c];
    kept++;
  }
  for (int i = 0; i < A->nseq; i++) A->seq_al[i][kept] = '\0';
  A->len_aln = kept;
  return A;
}
