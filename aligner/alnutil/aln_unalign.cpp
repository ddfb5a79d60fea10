// Unaligning residues.
#include "alnutil/aln_unalign.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/aln_residues.h"
#include "alnutil/aln_ungap.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// A character that is not a digit is never low, so gaps and letters in a score row break a run.
bool low(char c, int t) { return isdigit((unsigned char)c) && c - '0' <= t; }

// Every residue upper case, lower case where the score row of the same name
// holds a digit at most t.
void mark_low_residues(Alignment *A, Alignment *score, int t)
{
  for (int i = 0; i < A->nseq; i++) {
    // A row without a namesake in the score alignment gets no score text and comes out entirely
    // upper case.
    const int k = score ? name_is_in_list(A->name[i], score->name, score->nseq, 100) : -1;
    const char *srow = k >= 0 ? score->seq_al[k] : nullptr;
    const int slen = srow ? (int)strlen(srow) : 0;
    for (int c = 0; c < A->len_aln; c++) {
      char &x = A->seq_al[i][c];
      if (is_gap(x)) continue;
      x = (char)toupper((unsigned char)x);
      // Reads the score at the same column index, so marking has to happen before either alignment
      // changes its layout.
      if (c < slen && low(srow[c], t)) x = (char)tolower((unsigned char)x);
    }
  }
}

bool is_lower(char c) { return islower((unsigned char)c) != 0; }

// Counts every residue met against its sequence index and residue number
// (the residue-number table); again() tells a residue met a second time.
class Repeat_counter {
 public:
  explicit Repeat_counter(Alignment *A) : A_(A), pos_(aln2pos_simple_2(A))
  {
    // Sizes the table for the highest sequence index and the largest start offset plus the
    // alignment length. Rows sharing a sequence index share one line of counts, which is how a
    // residue repeated in another row is noticed.
    int max_seq = 0, max_offset = 0;
    for (int i = 0; i < A->nseq; i++) {
      max_seq = std::max(max_seq, seq_index(i));
      max_offset = std::max(max_offset, A->order ? A->order[i][1] : 0);
    }
    count_.assign((size_t)max_seq + 1, std::vector<int>((size_t)(max_offset + A->len_aln + 1), 0));
  }
  ~Repeat_counter() { free_int(pos_, -1); }
  // The destructor frees pos_, so a copy would free the same table twice.
  Repeat_counter(const Repeat_counter &) = delete;
  Repeat_counter &operator=(const Repeat_counter &) = delete;

  // Each call counts the residue, so ask once per cell: the first call for a residue returns false
  // and the next one true. Gaps have no positive number in the table and are neither counted nor
  // reported.
  bool again(int row, int column)
  {
    const int e = pos_[row][column];
    if (e <= 0) return false;
    std::vector<int> &cells = count_[(size_t)seq_index(row)];
    if ((size_t)e >= cells.size()) cells.resize((size_t)e + 1, 0);
    return cells[(size_t)e]++ > 0;
  }

 private:
  // A negative index is raised to 0 so that it can address the count table.
  int seq_index(int row) const { return A_->order ? std::max(0, A_->order[row][0]) : row; }
  Alignment *A_;
  int **pos_;
  std::vector<std::vector<int>> count_;
};

}  // namespace

// With start 1 and n 2, "ABCD" is first spread to "A--BCD" and then becomes "ABC--D", while the
// other rows keep the new gaps. The row must hold n characters from start on.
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

// The new layout is built on the score alignment, whose digits show where the runs are; the
// sequences of A are then threaded through it and copied back by name.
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
      // Steps over the moved run and the gaps it left: a run of 2 at column 3 now fills 3 and 4,
      // leaves 5 and 6 empty, and the scan resumes at 7. Stopping short would find the same run
      // again and never finish.
      c += 2 * n;
    }
  }
  Sequence *S = aln2seq_main(A, 1);
  score = thread_seq_struc2aln(score, S);
  free_sequence(S, -1);
  // The inserted columns have made the score rows longer, so A needs the room before the copies
  // below.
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
    // In "Ab--C" the lower-case residue at column 1 can move 2 places. The smallest such run wins,
    // so no row is pushed onto a residue.
    for (int c = column + 1; c < A->len_aln && A->seq_al[i][c] == '-'; c++) s++;
    if (s < best) best = s;
  }
  return best;
}

Alignment *unalign_aln_2(Alignment *A, Alignment *score, int t)
{
  if (!A) return A;
  if (score) mark_low_residues(A, score, t);
  // First pass: a column holding 'a' over 'B' becomes 'a' over '-' followed by '-' over 'B'.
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
    // The old column, now at c + 1, has no lower-case residue left and needs no visit.
    c++;
  }
  // Second pass, from right to left: columns further right have already slid or gone, which can
  // open gaps for those before them, and dropping a column does not renumber the ones still to
  // come.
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
    // A positive shift means that each lower-case residue of the column has at least that many '-'
    // after it.
    const int s = max_shift(A, c);
    if (s > 0 && s < A->len_aln) A = shift_column(A, c, c + s);
  }
  return A;
}

// "AcG" over "AtG" becomes "Ac-G" over "A-tG". One upper-case partner is enough to keep a pair
// aligned.
Alignment *unalign_residues(Alignment *A, int r1, int r2)
{
  if (!A || r1 < 0 || r2 < 0 || r1 >= A->nseq || r2 >= A->nseq) return A;
  std::string a, b;
  for (int c = 0; c < A->len_aln; c++) {
    char x = A->seq_al[r1][c], y = A->seq_al[r2][c];
    if (!x || !y) break;
    if (!is_gap(x) && !is_gap(y) && !isupper((unsigned char)x) && !isupper((unsigned char)y)) {
      a += x, a += '-';
      b += '-', b += y;
      continue;
    }
    a += x == '.' ? '-' : x;
    b += y == '.' ? '-' : y;
  }
  // The new rows can reach twice the old length, so the buffers grow first when text and
  // terminator would not fit.
  if ((int)a.size() + 1 > A->declared_len) realloc_aln2(A, A->max_n_seq, (int)a.size() + 1);
  strcpy(A->seq_al[r1], a.c_str());
  strcpy(A->seq_al[r2], b.c_str());
  A->len_aln = (int)a.size();
  return A;
}

Alignment *trunkate_local_aln(Alignment *A)
{
  if (!A || A->nseq == 0) return A;
  Repeat_counter counter(A);
  std::vector<bool> ended((size_t)A->nseq, false);
  for (int c = 0; c < A->len_aln; c++)
    for (int i = 0; i < A->nseq; i++) {
      // An ended row is no longer counted, so its cut part cannot make residues of other rows look
      // repeated.
      if (ended[(size_t)i] || c >= (int)strlen(A->seq_al[i])) continue;
      if (counter.again(i, c)) {
        A->seq_al[i][c] = '\0';
        ended[(size_t)i] = true;
      }
    }
  int len = A->len_aln;
  // The terminators written above make strlen give the cut lengths: rows of 8, 5 and 8 all end at
  // 5.
  for (int i = 0; i < A->nseq; i++) len = std::min(len, (int)strlen(A->seq_al[i]));
  for (int i = 0; i < A->nseq; i++) A->seq_al[i][len] = '\0';
  A->len_aln = len;
  return A;
}

// Counts afresh from start, so a residue is repeated when it was met earlier in this walk, not
// elsewhere in the alignment. A repeat within the start column itself returns the column before it
// in walking order.
int get_nol_aln_border(Alignment *A, int start, int direction)
{
  if (!A || (direction != 1 && direction != -1)) return start;
  Repeat_counter counter(A);
  int c = start;
  for (; c >= 0 && c < A->len_aln; c += direction)
    for (int i = 0; i < A->nseq; i++)
      if (!is_gap(A->seq_al[i][c]) && counter.again(i, c)) return c - direction;
  return direction == 1 ? A->len_aln - 1 : 0;
}

Alignment *extract_nol_local_aln(Alignment *A, int start, int end)
{
  if (!A) return nullptr;
  Alignment *B = copy_aln(A, nullptr);
  Alignment *X = extract_aln2(B, start, end, "cons");
  // The extraction may hand back its argument or a different alignment; the copy is freed in the
  // second case alone, and A stays untouched.
  if (X != B) free_aln(B);
  return trunkate_local_aln(X);
}

int **minimise_repeat_coor(int **coor, int n, Sequence *)
{
  int **out = declare_int(n > 0 ? n : 1, 3);
  int shortest = 0;
  // The first entry seeds the minimum: lengths 12, 7 and 9 all become 7. An empty list still
  // returns a table with one row.
  for (int i = 0; i < n; i++) shortest = i == 0 ? coor[i][2] : std::min(shortest, coor[i][2]);
  for (int i = 0; i < n; i++) {
    out[i][0] = coor[i][0];
    out[i][1] = coor[i][1];
    out[i][2] = shortest;
  }
  return out;
}

Alignment *local_maln2global_maln(const char *query, Alignment *A)
{
  int start = 0, end = 0;
  if (!A || A->nseq == 0 || strncmp(A->name[0], "QUERY", 5) != 0 ||
      sscanf(A->name[0], "QUERY_%d_%d", &start, &end) != 2)
    printf_exit(1, stderr, "\nUnappropriate format for the alignment [%s:FATAL]", PROGRAM);
  const int L = (int)strlen(query);
  // The rows of A are overwritten below, so the local text is read from a copy.
  Alignment *B = copy_aln(A, nullptr);
  if (L + 1 > A->declared_len) realloc_aln2(A, A->max_n_seq, L + 1);
  for (int i = 0; i < A->nseq; i++) {
    for (int c = 0; c < L; c++) {
      // Converts a query column to a local one, with start counted from 1: for start 11, query
      // column 10 reads local column 0. This holds when the local alignment has one column per
      // query residue of its range.
      const int k = c - (start - 1);
      char x = '-';
      if (i == 0) x = query[c];
      else if (c >= start - 1 && c <= end - 1 && k < B->len_aln) x = B->seq_al[i][k];
      A->seq_al[i][c] = x;
    }
    A->seq_al[i][L] = '\0';
  }
  A->len_aln = L;
  free_aln(B);
  return A;
}
