// Alignment queries and score alignments.
#include "alnutil/score_queries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "records/alignment.h"
#include "system/file_utils.h"
#include "base/errors.h"
#include "base/residues.h"
#include "records/small_records.h"

// Looks for a gap directly followed by a residue in the same row. Leading gaps count, so "-AC"
// gives 1, while "AC--" with trailing gaps only gives 0.
int aln_is_aligned(Alignment *A)
{
  if (!A || A->len_aln < 2) return 0;
  for (int i = 0; i < A->nseq; i++)
    for (int c = 0; c + 1 < A->len_aln; c++)
      if (is_gap(A->seq_al[i][c]) && !is_gap(A->seq_al[i][c + 1])) return 1;
  return 0;
}

// A residue alone in its column becomes the given digit and other residues become '1'; gaps stay
// as copied. digit must be 0..9 to give a digit character.
Alignment *aln2gap_cache(Alignment *A, int digit)
{
  Alignment *B = copy_aln(A, nullptr);
  for (int c = 0; c < A->len_aln; c++) {
    int residues = 0;
    for (int i = 0; i < A->nseq; i++) residues += !is_gap(A->seq_al[i][c]);
    for (int i = 0; i < A->nseq; i++)
      if (!is_gap(A->seq_al[i][c])) B->seq_al[i][c] = (char)(residues == 1 ? '0' + digit : '1');
  }
  return B;
}

Alignment *score_aln2score_ascii_aln(Alignment *A, Alignment *score)
{
  // The names are checked before any cell is written.
  for (int i = 0; i < A->nseq; i++)
    if (strcmp(A->name[i], score->name[i])) {
      HERE("Unsorted aln in score_aln2score_ascii");
      myexit(EXIT_FAILURE);
    }
  for (int i = 0; i < A->nseq; i++)
    for (int c = 0; c < A->len_aln; c++) {
      char a = A->seq_al[i][c];
      signed char v = (signed char)score->seq_al[i][c];
      char &out = score->seq_al[i][c];
      // An x residue gets '9' whatever its score. Cells that are already digit characters are left
      // alone, so 7 and '7' both end as '7'.
      if (a == 'x' || a == 'X')
        out = '9';
      else if (isdigit((unsigned char)v))
        continue;
      else if (v <= 9)
        out = (char)('0' + v);
      else if (v == 127)
        out = is_gap(a) ? '-' : '0';
    }
  return score;
}

int aln2struc(Alignment *A, Structure *S)
{
  int layer = S->n_fields - 1;
  for (int i = 0; i < A->nseq && i < S->nseq; i++) {
    int k = 0;
    for (int c = 0; c < A->len_aln; c++) {
      char x = A->seq_al[i][c];
      if (is_gap(x)) continue;
      // k counts residues without gaps, so in "A-CD" the D goes to position 2. Residues beyond the
      // recorded length are dropped.
      if (k < S->len[i]) S->struc[i][k][layer] = x;
      k++;
    }
  }
  return 0;
}

// A row's spread is its largest distance, 100 - sim, to the other flagged rows: similarities 80
// and 60 give 40. Only rows flagged exactly 1 can be chosen, but any nonzero flag takes part in
// the distances. On a tie the earlier row stays.
float extreme_seq(int mode, Alignment *A, float **sim, int *flags, int *index)
{
  *index = -1;
  if (mode != 0 && mode != 1) return -1;
  float best = mode == 0 ? 101 : -1;
  for (int i = 0; i < A->nseq; i++) {
    if (flags[i] != 1) continue;
    float spread = 0;
    for (int j = 0; j < A->nseq; j++)
      if (j != i && flags[j]) spread = std::max(spread, 100 - sim[i][j]);
    if ((mode == 0 && spread < best) || (mode == 1 && spread > best)) {
      best = spread;
      *index = i;
    }
  }
  return best;
}
