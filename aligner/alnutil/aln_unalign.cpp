// Unaligning residues.
#include "alnutil/aln_unalign.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/aln_residues.h"
#include "alnutil/aln_ungap.h"
#include "runtime/alignment.h"
#include "runtime/residues.h"
#include "runtime/sequence.h"
#include "runtime/strings.h"

namespace {

bool low(char c, int t) { return isdigit((unsigned char)c) && c - '0' <= t; }

// Every residue upper case, lower case where the score row of the same name
// holds a digit at most t.
void mark_low_residues(Alignment *A, Alignment *score, int t)
{
  for (int i = 0; i < A->nseq; i++) {
    const int k = score ? name_is_in_list(A->name[i], score->name, score->nseq, 100) : -1;
    const char *srow = k >= 0 ? score->seq_al[k] : nullptr;
    const int slen = srow ? (int)strlen(srow) : 0;
    for (int c = 0; c < A->len_aln; c++) {
      char &x = A->seq_al[i][c];
      if (is_gap(x)) continue;
      x = (char)toupper((unsigned char)x);
      if (c < slen && low(srow[c], t)) x = (char)tolower((unsigned char)x);
    }
  }
}

bool is_lower(char c) { return islower((unsigned char)c) != 0; }

}  // namespace

Alignment *unalign_aln_pos(Alignment *A, int row, int start, int n)
{
  if (!A || row < 0 || row >= A->nseq || n <= 0 || start < 0 || start >= A->len_aln) return A;
  A = insert_gap_col(A, start, n);
  for (int k = 0; k < n; k++) {
    A->seq_al[row][start + k] = A->seq_al[row][start + n + k];
    A->seq_al[row][start + n + k] = '-';
  }
  return A;
}

Alignment *unalign_aln(Alignment *A, Alignment *score, int t)
{
  if (!A || !score) return A;
  mark_low_residues(A, score, t);
  for (int i = 0; i < score->nseq; i++) {
    for (int c = 0; c < score->len_aln;) {
      if (!low(score->seq_al[i][c], t)) {
        c++;
        continue;
      }
      int n = 0;
      while (c + n < score->len_aln && low(score->seq_al[i][c + n], t)) n++;
      score = unalign_aln_pos(score, i, c, n);
      c += 2 * n;
    }
  }
  Sequence *S = aln2seq_main(A, 1);
  score = thread_seq_struc2aln(score, S);
  free_sequence(S, -1);
  A = realloc_aln2(A, A->nseq, score->len_aln + 1);
  for (int i = 0; i < A->nseq; i++) {
    const int k = name_is_in_list(A->name[i], score->name, score->nseq, 100);
    if (k >= 0) strcpy(A->seq_al[i], score->seq_al[k]);
  }
  A->len_aln = score->len_aln;
  return ungap_aln_n(A, 100);
}

int max_shift(Alignment *A, int column)
{
  int best = A->len_aln;
  for (int i = 0; i < A->nseq; i++) {
    if (!is_lower(A->seq_al[i][column])) continue;
    int s = 0;
    for (int c = column + 1; c < A->len_aln && A->seq_al[i][c] == '-'; c++) s++;
    if (s < best) best = s;
  }
  return best;
}

Alignment *unalign_aln_2(Alignment *A, Alignment *score, int t)
{
  if (!A) return A;
  if (score) mark_low_residues(A, score, t);
  for (int c = 0; c < A->len_aln && A->nseq > 0 && A->seq_al[0][c]; c++) {
    bool any = false;
    for (int i = 0; i < A->nseq && !any; i++) any = is_lower(A->seq_al[i][c]);
    if (!any) continue;
    A = insert_gap_col(A, c, 1);
    for (int i = 0; i < A->nseq; i++)
      if (is_lower(A->seq_al[i][c + 1])) {
        A->seq_al[i][c] = A->seq_al[i][c + 1];
        A->seq_al[i][c + 1] = '-';
      }
    c++;
  }
  for (int c = A->len_aln - 1; c >= 0; c--) {
    bool movable = true, residues = false;
    for (int i = 0; i < A->nseq && movable; i++) {
      const char x = A->seq_al[i][c];
      movable = is_gap(x) || is_lower(x);
      residues = residues || !is_gap(x);
    }
    if (!movable) continue;
    if (!residues) {
      std::vector<int> keep((size_t)A->len_aln + 1, 1);
      keep[(size_t)c] = 0;
      keep_flagged_columns(A, keep.data());
      continue;
    }
    const int s = max_shift(A, c);
    if (s > 0 && s < A->len_aln) A = shift_column(A, c, c + s);
  }
  return A;
}
