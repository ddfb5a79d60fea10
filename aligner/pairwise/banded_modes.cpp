/*
 * Aligns two groups inside a band of selected diagonals. Each mode scores the diagonals into a
 * table, picks a list of them and hands it to a banded aligner, either directly or through
 * three-frame copies of cDNA. The two modes that widen their band keep the table, strip the gaps
 * of the last round and align again with more diagonals until the score repeats or a limit is
 * reached. The residue groups are made once per set and kept between calls.
 */
#include "pairwise/banded_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "alnutil/aln_ungap.h"
#include "alnutil/residue_groups.h"
#include "library/constraint_list.h"
#include "pairwise/banded_pair.h"
#include "pairwise/cdna_pair.h"
#include "pairwise/diagonals.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/sorting.h"

namespace {

// A residue-group list made from the sim_matrix of the first call.
struct Groups {
  char **list = nullptr;
  int n = 0;
  void make(Constraint_list *CL) {
    // A later call keeps the first list even if CL brings another matrix.
    if (!list) list = make_group_aa(&n, CL->sim_matrix);
  }
};
// The two cDNA modes share one set, so whichever runs first settles it for both.
Groups fasta_groups, very_fast_groups, cfasta_groups, cdna_groups;

int first_len(Alignment *A, int **ls, int g) { return (int)strlen(A->seq_al[ls[g][0]]); }

int align_on(Alignment *A, int *ns, int **ls, Constraint_list *CL, int *list) {
  // The list is used up here: it is freed after the alignment, so each round needs a newly
  // extracted one.
  const int score = make_fasta_gotoh_pair_wise(A, ns, ls, CL, list);
  vfree(list);
  return score;
}

void ungap_groups(Alignment *A, int *ns, int **ls) {
  ungap_sub_aln(A, ns[0], ls[0]);
  ungap_sub_aln(A, ns[1], ls[1]);
}

int cdna_on(Alignment *A, Alignment *B, int *ns, int **ls, Constraint_list *CL, int *list) {
  const int score = make_fasta_cdna_pair_wise(A, B, ns, ls, CL, list);
  vfree(list);
  return score;
}

}  // namespace

int fasta_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  fasta_groups.make(CL);
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1);
  int **table = evaluate_diagonals(A, ns, ls, CL, CL->maximise, fasta_groups.n, fasta_groups.list, CL->ktup);
  // A nonzero ndiag asks for that many diagonals; with zero the threshold decides how many are
  // taken.
  int *list = CL->ndiag ? extract_N_diag(l1, l2, table, CL->ndiag, 0)
                        : flag_diagonals(l1, l2, table, CL->diagonal_threshold, 0);
  free_int(table, -1);
  return align_on(A, ns, ls, CL, list);
}

int very_fast_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  very_fast_groups.make(CL);
  // This is written into the caller's constraint list and stays 0 after the return.
  CL->diag_mode = 0;
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1);
  int **table = CL->residue_index ? evaluate_diagonals_with_clist(A, ns, ls, CL, CL->maximise, very_fast_groups.n,
                                                                  very_fast_groups.list, CL->ktup)
                                  : evaluate_diagonals_with_ktup(A, ns, ls, CL, CL->maximise, very_fast_groups.n,
                                                                 very_fast_groups.list, CL->ktup);
  int *list = extract_N_diag(l1, l2, table, 20, 5);
  free_int(table, -1);
  return align_on(A, ns, ls, CL, list);
}

int cfasta_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  cfasta_groups.make(CL);
  const int l1 = first_len(A, ls, 0), l2 = first_len(A, ls, 1);
  const int shorter = std::min(l1, l2);
  // The test for an empty sequence keeps log away from 0. For a shorter length of 1000 the
  // logarithm is cut to 6, so the step is 20.
  const int step = CL->ndiag ? CL->ndiag : std::max(20, shorter > 0 ? (int)log((double)shorter) : 1);
  const int last = l1 + l2 - 1;
  int **table = evaluate_diagonals(A, ns, ls, CL, CL->maximise, cfasta_groups.n, cfasta_groups.list, CL->ktup);
  // There are l1 + l2 - 1 diagonals, which caps the band. With step 20 and both lengths 30, the
  // rounds use 40 and then 59.
  int g = std::min(last, step + 20);
  int score = align_on(A, ns, ls, CL, extract_N_diag(l1, l2, table, g, 0));
  if (score != 0) {
    int previous = score;
    while (g < last) {
      // The last round wrote gaps into the rows, while the table and both lengths describe them
      // without these.
      ungap_groups(A, ns, ls);
      g = std::min(last, g + step);
      score = align_on(A, ns, ls, CL, extract_N_diag(l1, l2, table, g, 0));
      // More diagonals left the score as it was, so widening stops.
      if (score == previous) break;
      previous = score;
    }
  }
  free_int(table, -1);
  return score;
}

int **evaluate_diagonals_cdna(Alignment *B, int *ns, int **, Constraint_list *, int maximise, int, char **, int k) {
  if (ns[0] != 1 || ns[1] != 1) {
    fprintf(stderr, "\nERROR 2 SEQUENCES ONLY [FATAL:%s", PROGRAM);
    crash("");
  }
  // Rows 0 to 2 of B are the frames of the first sequence and rows 3 to 5 those of the second. The
  // first frame of each sets the table size.
  const int f1 = (int)strlen(B->seq_al[0]), f2 = (int)strlen(B->seq_al[3]);
  int **table = declare_int(f1 + f2, 2);
  for (int r = 0; r < f1 + f2; r++) table[r][0] = r;
  for (int i = 0; i < 3; i++)
    for (int j = 3; j < 6; j++) {
      const int n = (int)(strlen(B->seq_al[i]) + strlen(B->seq_al[j]));
      int **t = evaluate_diagonals_for_two_sequences(B->seq_al[i], B->seq_al[j], maximise, nullptr, k);
      for (int r = 1; r < n; r++) {
        const int d = t[r][0];
        // Frames can differ in length, so a diagonal may fall outside the table and is dropped.
        // Squaring favours one strong frame pair: a single 10 adds 100, two 5s add 50.
        if (d >= 0 && d < f1 + f2) table[d][1] += t[r][1] * t[r][1];
      }
      free_int(t, -1);
    }
  // Sorts rows 1 and up by score, leaving row 0 in place. With two rows in all there is nothing to
  // sort.
  if (f1 + f2 > 2) sort_int(table + 1, 2, 1, 0, f1 + f2 - 2);
  return table;
}

int fasta_cdna_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  cdna_groups.make(CL);
  Alignment *B = dna_aln2_3frame_cdna_aln(A, ns, ls);
  int **table = evaluate_diagonals_cdna(B, ns, ls, CL, CL->maximise, cdna_groups.n, cdna_groups.list, CL->ktup);
  // The lengths come from the frames in B, not from A, because the diagonals are numbered in frame
  // positions.
  const int f1 = (int)strlen(B->seq_al[0]), f2 = (int)strlen(B->seq_al[3]);
  const int score = cdna_on(A, B, ns, ls, CL, extract_N_diag(f1, f2, table, 20, 1));
  free_int(table, -1);
  free_aln(B);
  return score;
}

int cfasta_cdna_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  cdna_groups.make(CL);
  Alignment *B = dna_aln2_3frame_cdna_aln(A, ns, ls);
  int **table = evaluate_diagonals_cdna(B, ns, ls, CL, CL->maximise, cdna_groups.n, cdna_groups.list, CL->ktup);
  const int f1 = (int)strlen(B->seq_al[0]), f2 = (int)strlen(B->seq_al[3]);
  int score = cdna_on(A, B, ns, ls, CL, extract_N_diag(f1, f2, table, 10, 2));
  if (score != 0) {
    int previous = score;
    // After the first round with 10 diagonals come 20, 30 and so on up to 90. The round with 100
    // is the last, whatever its score.
    for (int w = 20;; w += 10) {
      ungap_groups(A, ns, ls);
      if (w >= 100) {
        score = cdna_on(A, B, ns, ls, CL, extract_N_diag(f1, f2, table, 100, 3));
        break;
      }
      score = cdna_on(A, B, ns, ls, CL, extract_N_diag(f1, f2, table, w, 3));
      if (score == previous) break;
      previous = score;
    }
  }
  free_int(table, -1);
  free_aln(B);
  return score;
}
