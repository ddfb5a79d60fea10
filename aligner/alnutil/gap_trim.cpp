/*
 * Trims alignments and sequence sets by gap content, by ends, by shared names or by characters.
 * The two gap trimmers count gaps per column, charge them to the rows that hold residues there,
 * and cut the list of rows sorted by that score. The name-based functions look up the names of one
 * input in the other and build their result from the hits. Some functions build new objects while
 * others edit or free their arguments, so check ownership before reusing an input.
 */
#include "alnutil/gap_trim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/alnutil_text.h"
#include "alnutil/msa_services.h"
#include "alnutil/profiles.h"
#include "alnutil/seq_sets.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

using alnutil::copy_text;
using alnutil::set_row;

namespace {

// Rows sorted by score, ascending (equal scores keep their row order).
std::vector<int> rows_by_score(const std::vector<long long> &score) {
  std::vector<int> order(score.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[(size_t)a] < score[(size_t)b]; });
  return order;
}

// Per column, rows holding '-' (g) and rows holding something else (r).
void column_gaps(Alignment *A, int c, int &g, int &r) {
  g = r = 0;
  for (int i = 0; i < A->nseq; i++) (A->seq_al[i][c] == '-' ? g : r)++;
}

}  // namespace

Alignment *gap_trim(Alignment *A, int p) {
  if (!A) return nullptr;
  if (p == 0) p = 50;
  std::vector<long long> score((size_t)A->nseq, 0);
  long long total = 0;
  for (int c = 0; c < A->len_aln; c++) {
    int g, r;
    column_gaps(A, c, g, r);
    if (r == 0) continue;
    for (int i = 0; i < A->nseq; i++)
      if (A->seq_al[i][c] != '-') {
        // Integer division comes first, so a column weighs nothing until its gaps at least equal
        // its residues: 6 gaps and 4 residues add 100, 3 gaps and 7 residues add 0.
        score[(size_t)i] += 100LL * (g / r);
        total += 100LL * (g / r);
      }
  }
  std::vector<int> kept;
  long long sum = 0;
  int removed = 0;
  for (int i : rows_by_score(score)) {
    sum += score[(size_t)i];
    // Scores of 100, 200 and 700 with p = 50 give a limit of 500; the running sums 100 and 300
    // stay below it, 1000 does not, so two rows are kept.
    if (total * (100 - p) / 100 > sum) {
      kept.push_back(i);
    } else {
      fprintf(stderr, ">%s\n", A->name[i]);
      removed++;
    }
  }
  HERE("Removed %d Sequences\n", removed);
  if (kept.empty()) {
    Alignment *B = declare_aln2(1, A->len_aln + 1);
    B->nseq = 0;
    B->len_aln = A->len_aln;
    return B;
  }
  return extract_sub_aln(A, (int)kept.size(), kept.data());
}

int aln2gap_trimmed(Alignment *A, int n, const char *kept_file, const char *removed_file) {
  if (!A || n >= A->nseq) return 0;
  std::vector<long long> score((size_t)A->nseq, 0);
  for (int c = 0; c < A->len_aln; c++) {
    int g, r;
    column_gaps(A, c, g, r);
    // Multiplying before dividing keeps sparse gaps visible, unlike in gap_trim: 3 gaps and 7
    // residues add 42. The test on r avoids a division by zero in a column of gaps only.
    for (int i = 0; r > 0 && i < A->nseq; i++)
      if (A->seq_al[i][c] != '-') score[(size_t)i] += (long long)g * 100 / r;
  }
  std::vector<int> order = rows_by_score(score);
  // A negative n is a percentage: -25 with 40 rows gives 10. The clamp below stops values under
  // -100 from asking for more rows than exist.
  if (n < 0) n = -n * A->nseq / 100;
  n = std::min(std::max(n, 0), A->nseq);
  int keep = A->nseq - n;
  FILE *fp = vfopen(removed_file, "w");
  // The order is ascending, so the gappiest rows are at its end. Ungapping them in place is
  // acceptable because A is freed before returning.
  for (int k = keep; k < A->nseq; k++) {
    int i = order[(size_t)k];
    ungap(A->seq_al[i]);
    fprintf(fp, ">%s\n%s\n", A->name[i], A->seq_al[i]);
  }
  vfclose(fp);
  // Marks the columns where a kept row has a character other than '-'; columns filled by removed
  // rows alone are left out of the kept file.
  std::vector<bool> used((size_t)A->len_aln, false);
  for (int k = 0; k < keep; k++)
    for (int c = 0; c < A->len_aln; c++) used[(size_t)c] = used[(size_t)c] || A->seq_al[order[(size_t)k]][c] != '-';
  fp = vfopen(kept_file, "w");
  for (int k = 0; k < keep; k++) {
    int i = order[(size_t)k];
    std::string row;
    for (int c = 0; c < A->len_aln; c++)
      if (used[(size_t)c]) row += A->seq_al[i][c];
    fprintf(fp, ">%s\n%s\n", A->name[i], row.c_str());
  }
  vfclose(fp);
  free_aln(A);
  return 1;
}

// Keeps the span from the first to the last column with at least two residues. Sparse columns
// inside that span stay, and without any such column the rows become empty and the length 0.
Alignment *remove_end(Alignment *A) {
  if (!A) return nullptr;
  int first = -1, last = -1;
  for (int c = 0; c < A->len_aln; c++) {
    int n = 0;
    for (int i = 0; i < A->nseq && n < 2; i++) n += !is_gap(A->seq_al[i][c]);
    if (n < 2) continue;
    if (first < 0) first = c;
    last = c;
  }
  Alignment *B = copy_aln(A, nullptr);
  int len = first < 0 ? 0 : last - first + 1;
  for (int i = 0; i < B->nseq; i++) {
    std::string row = first < 0 ? "" : std::string(A->seq_al[i]).substr((size_t)first, (size_t)len);
    set_row(B, i, row.c_str());
  }
  B->len_aln = len;
  return B;
}

// The result takes its rows and their order from the smaller set, or from S1 when both are equal
// in size; the other set serves only for the name look-up.
Sequence *trim_seq(Sequence *S1, Sequence *S2) {
  if (!S1 || !S2) return nullptr;
  Sequence *small = S2->nseq < S1->nseq ? S2 : S1, *ref = small == S1 ? S2 : S1;
  std::vector<int> keep;
  for (int i = 0; i < small->nseq; i++)
    if (name_is_in_list(small->name[i], ref->name, ref->nseq, 301) >= 0) keep.push_back(i);
  // Room for one row is declared even when no name is shared; nseq then ends as 0.
  Sequence *T = declare_sequence(small->min_len, small->max_len, (int)std::max<size_t>(keep.size(), 1));
  int k = 0;
  for (int i : keep) {
    copy_text(T->name[k], small->name[i]);
    alnutil::fit_text(T->seq[k], (long)strlen(small->seq[i]));
    strcpy(T->seq[k], small->seq[i]);
    set_text_row(T->file, k, small->file[i]);
    set_text_row(T->seq_comment, k, small->seq_comment[i]);
    set_text_row(T->aln_comment, k, small->aln_comment[i]);
    T->len[k] = small->len[i];
    k++;
  }
  T->nseq = k;
  return T;
}

// Both alignments are reordered by the same list, the shared names in A's order, so that their
// rows correspond.
Sequence *trim_aln_seq(Alignment *A, Alignment *B) {
  if (!A || !B) return nullptr;
  std::vector<std::string> common;
  for (int i = 0; i < A->nseq; i++)
    if (name_is_in_list(A->name[i], B->name, B->nseq, 300) >= 0) common.emplace_back(A->name[i]);
  std::vector<char *> names;
  for (std::string &s : common) names.push_back(&s[0]);
  for (Alignment *X : {A, B}) {
    reorder_aln(X, names.data(), (int)names.size());
    if (X->res_cache) {
      // order[j][0] is read as the old index of row j. Swapping moves each cache row into the new
      // table and leaves a null behind, so free_int releases only the rows that were not carried
      // over.
      long rows = read_array_size(X->res_cache, sizeof(int *));
      int **T = static_cast<int **>(vcalloc((size_t)std::max(rows, 1L), sizeof(int *)));
      for (int j = 0; j < X->nseq && j < rows; j++) {
        int s = X->order[j][0];
        if (s >= 0 && s < rows) std::swap(T[j], X->res_cache[s]);
      }
      free_int(X->res_cache, -1);
      X->res_cache = T;
    }
    // The rows and the cache now agree, so the order is reset to the identity; leaving the old
    // indices would apply the permutation again on a later use.
    for (int j = 0; j < X->nseq; j++) X->order[j][0] = j;
  }
  Sequence *SA = aln2seq_main(A, 1), *SB = aln2seq_main(B, 1);
  if (!SA) SA = declare_sequence(1, 1, 0);
  SA = merge_seq(SB, SA);
  free_sequence(SB, -1);
  A->S = B->S = SA;
  return SA;
}

Sequence *trim_aln_seq_name(Alignment *A, Alignment *B) {
  if (!A || !B) return nullptr;
  std::vector<int> keep;
  for (int i = 0; i < A->nseq; i++)
    if (name_is_in_list(A->name[i], B->name, B->nseq, 300) >= 0) keep.push_back(i);
  Sequence *S = declare_sequence(1, 1, (int)std::max<size_t>(keep.size(), 1));
  for (size_t k = 0; k < keep.size(); k++) copy_text(S->name[k], A->name[keep[k]]);
  S->nseq = (int)keep.size();
  return S;
}

// str_overlap works on ungapped copies. When it returns non-zero, their characters are written
// back over the residues in sequence, so gaps keep their places and the rows their length.
void trim_aln_borders(char **rows1, char **rows2, int n) {
  for (int i = 0; rows1 && rows2 && i < n; i++) {
    std::string a = rows1[i], b = rows2[i];
    ungap(&a[0]);
    ungap(&b[0]);
    // ungap shortens the C string but not the std::string, whose size bounds the loop that writes
    // back.
    a.resize(strlen(a.c_str()));
    b.resize(strlen(b.c_str()));
    if (str_overlap(&a[0], &b[0], '*') == 0) continue;
    for (auto [row, res] : {std::make_pair(rows1[i], &a), std::make_pair(rows2[i], &b)}) {
      size_t k = 0;
      for (char *p = row; *p && k < res->size(); p++)
        if (!is_gap(*p)) *p = (*res)[k++];
    }
  }
}

Alignment *trim_aln_with_seq(Alignment *A, Alignment *B) {
  static int serial = 0;
  if (!A || !B) return nullptr;
  aln2profile(A);
  aln2profile(B);
  Alignment *C = align_two_aln(A, B, "blosum62mt", -8, -1, "myers_miller_pair_wise");
  // The counter is static, so numbering continues over calls and rows of different results do not
  // share a name.
  for (int i = 0; i < C->nseq; i++) snprintf(C->name[i], 101, "tmpname_%d", serial++);
  Alignment *R = copy_aln(C, nullptr);
  std::string first = C->nseq ? C->seq_al[0] : "";
  int len = 0;
  for (int i = 0; i < C->nseq; i++) {
    std::string row;
    // Drops the columns where the first row has a gap: with "A-CD" as first row, a row "WXYZ"
    // becomes "WYZ".
    for (int c = 0; c < C->len_aln; c++)
      if (!is_gap(first[(size_t)c])) row += C->seq_al[i][c];
    set_row(R, i, row.c_str());
    len = (int)row.size();
  }
  R->len_aln = len;
  R->S = aln2seq_main(R, 1);
  free_aln(A);
  free_aln(B);
  free_aln(C);
  return R;
}

// Compacts each string in place; the write position never passes the read position, so no unread
// character is overwritten.
Sequence *seq2clean_seq(Sequence *S, const char *set) {
  static const char kKeep[] = "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWYAGCTUNRYMKSWHBVD-agctunrymkswhbvd";
  for (int i = 0; S && i < S->nseq; i++) {
    char *w = S->seq[i];
    for (const char *r = S->seq[i]; *r; r++) {
      bool drop = set ? strchr(set, *r) != nullptr : strchr(kKeep, *r) == nullptr;
      if (!drop) *w++ = *r;
    }
    *w = '\0';
    S->len[i] = (int)strlen(S->seq[i]);
  }
  return S;
}
