/*
 * Looks up the alignments that stand behind single sequences as templates and uses them to count,
 * profile or expand rows. The lookup goes from a row through order[r][0] to its sequence in S, and
 * from there to the R of its template. Both expansions start a new alignment from the plain rows
 * and stack one block of members per expanding row, in the same order, so an alignment and its
 * scores stay in step. The scores are expanded against the master as it was before its own
 * expansion.
 */
#include "alnutil/profiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/alnutil_text.h"
#include "alnutil/column_counts.h"
#include "alnutil/templates.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {

// The profile of the sequence of row r, when it is to be expanded.
Alignment *expanding_profile(Alignment *A, int r) {
  if (!A->S || !A->order) return nullptr;
  Alignment *P = seq2R_template_profile(A->S, A->order[r][0]);
  return P && P->expand ? P : nullptr;
}

// The new alignment's first rows: the plain rows of A (none: no row).
Alignment *plain_rows(Alignment *A, const std::vector<int> &plain) {
  if (!plain.empty()) return extract_sub_aln(A, (int)plain.size(), plain.data());
  // Without plain rows, one row is still declared and then marked as uncounted, so that members
  // can be stacked on an empty alignment of A's width.
  Alignment *B = declare_aln2(1, A->len_aln + 1);
  B->nseq = 0;
  B->len_aln = A->len_aln;
  return B;
}

void dump_rows(Alignment *A) {
  for (int i = 0; A && i < A->nseq; i++) fprintf(stderr, "%-15s %s\n", A->name[i], A->seq_al[i]);
  fprintf(stderr, "\n");
}

}  // namespace

Alignment *seq2R_template_profile(Sequence *S, int i) {
  X_template *X = seq_has_template(S, i, "_R_");
  return X ? X->R : nullptr;
}

int prf_in_seq(Sequence *S) {
  for (int i = 0; S && i < S->nseq; i++)
    if (seq2R_template_profile(S, i)) return 1;
  return 0;
}

char *profile2P_template_file(Sequence *S, int i) {
  Alignment *P = seq2R_template_profile(S, i);
  if (!P || P->nseq == 0 || !P->S) return nullptr;
  for (int r = 0; r < P->nseq; r++) {
    // The template file belongs to a sequence of P->S, so the row is first matched to one by name.
    int k = name_is_in_list(P->name[r], P->S->name, P->S->nseq, 100);
    char *file = k >= 0 ? seq2P_template_file(P->S, k) : nullptr;
    if (file) return file;
  }
  return nullptr;
}

int sub_aln2nseq_prf(Alignment *A, int n, int *rows) {
  if (!A) return n;
  std::vector<int> list;
  if (n == 0) {
    n = A->nseq;
    for (int i = 0; i < n; i++) list.push_back(i);
  } else {
    list.assign(rows, rows + n);
  }
  // A profile's own row stays in the count: three rows, one of them with a four-member profile,
  // give 7. Listed rows outside A add only themselves.
  int total = n;
  for (int r : list) {
    Alignment *P = A->S && A->order && r >= 0 && r < A->nseq ? seq2R_template_profile(A->S, A->order[r][0]) : nullptr;
    if (P) total += P->nseq;
  }
  return total;
}

Alignment *aln2profile(Alignment *A) {
  if (!A) return A;
  if (!A->P) A->P = declare_profile("acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY", A->len_aln + 1);
  // An existing P is kept and only its three count tables are replaced, so the old ones are
  // released first.
  free_int(A->P->cons_count, -1);
  free_int(A->P->count, -1);
  free_int(A->P->count2, -1);
  A->P->count = aln2count_mat(A);
  A->P->count2 = sub_aln2count_mat2(A, 0, nullptr);
  // The consensus as the only row of an alignment of A's width.
  char *cons = sub_aln2cons_seq_mat(A, A->nseq, nullptr, "blosum62mt");
  Alignment *C = declare_aln2(1, A->len_aln + 1);
  alnutil::set_row(C, 0, cons ? cons : "");
  C->nseq = 1;
  C->len_aln = A->len_aln;
  A->P->cons_count = sub_aln2count_mat2(C, 0, nullptr);
  free_aln(C);
  vfree(cons);
  return A;
}

Alignment *expand_aln(Alignment *A) {
  if (!A) return nullptr;
  std::vector<int> plain, expanded;
  for (int r = 0; r < A->nseq; r++) (expanding_profile(A, r) ? expanded : plain).push_back(r);
  if (expanded.empty()) return A;
  Alignment *B = plain_rows(A, plain);
  B->residue_case = A->residue_case;
  for (int r : expanded) {
    Alignment *P = expanding_profile(A, r);
    Alignment *W = copy_aln(P, nullptr);
    // The copied profile may be narrower than A, so it is widened before rows of A's width are
    // written to it.
    W = realloc_aln2(W, W->nseq, std::max(A->len_aln, W->len_aln) + 1);
    const char *row = A->seq_al[r];
    for (int o = 0; o < P->nseq; o++) {
      std::string out((size_t)A->len_aln, '-');
      // b moves only on residues of the row, so the b-th residue takes column b of the profile.
      // Row A-CD and member XY- give X-Y-.
      for (int k = 0, b = 0; k < A->len_aln; k++) {
        if (is_gap(row[k])) continue;
        out[(size_t)k] = b < P->len_aln ? P->seq_al[o][b] : '-';
        b++;
      }
      alnutil::set_row(W, o, out.c_str());
    }
    W->len_aln = A->len_aln;
    B = stack_aln(B, W);
    free_aln(W);
  }
  free_aln(A);
  return B;
}

Alignment *expand_number_aln(Alignment *master, Alignment *numbers) {
  if (!master || !numbers) return numbers;
  if (numbers->nseq < master->nseq) {
    fprintf(stderr, "\n[ERROR:expand_number_aln] Using as a master an expanded aln (%d %d) [FATAL:%s]",
            numbers->nseq, master->nseq, PROGRAM);
    dump_rows(master);
    dump_rows(numbers);
    myexit(1);
    return numbers;
  }
  std::vector<int> plain, expanded;
  for (int r = 0; r < numbers->nseq; r++) (expanding_profile(numbers, r) ? expanded : plain).push_back(r);
  if (expanded.empty()) return numbers;
  Alignment *B = plain_rows(numbers, plain);
  for (int j : expanded) {
    Alignment *P = expanding_profile(numbers, j);
    Alignment *W = copy_aln(P, nullptr);
    W = realloc_aln2(W, W->nseq, std::max(numbers->len_aln, W->len_aln) + 1);
    const char *m = j < master->nseq ? master->seq_al[j] : "";
    int mlen = (int)strlen(m);
    for (int o = 0; o < P->nseq; o++) {
      // 127 fills the places without a score: gaps of the master row, gaps of the member and
      // columns past the profile's end. With master A-C and member G-, only column 0 takes its
      // score from row j.
      std::string out((size_t)numbers->len_aln, (char)127);
      for (int k = 0, e = 0; k < numbers->len_aln; k++) {
        if (k >= mlen || is_gap(m[k])) continue;
        bool gap = e >= P->len_aln || is_gap(P->seq_al[o][e]);
        out[(size_t)k] = gap ? (char)127 : numbers->seq_al[j][k];
        e++;
      }
      alnutil::set_row(W, o, out.c_str());
      W->score_seq[o] = numbers->score_seq ? numbers->score_seq[j] : 0;
    }
    W->len_aln = numbers->len_aln;
    B = stack_aln(B, W);
    free_aln(W);
  }
  // The row after the last (per-column values) goes back after the last row.
  Alignment *last = extract_sub_aln(numbers, 1, &numbers->nseq);
  B = stack_aln(B, last);
  // The stacked row stays stored at index nseq, just past the counted rows, where numbers had it.
  B->nseq--;
  free_aln(last);
  B->score_aln = B->score = numbers->score_aln;
  free_aln(numbers);
  return B;
}
