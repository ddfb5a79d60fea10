// Library weighting and reference maxima.
#include "library/lib_weights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/aln_reports.h"
#include "library/compact_rows.h"
#include "library/constraint_list.h"
#include "library/packed_library.h"
#include "library/residue_pairs.h"
#include "base/array_stats.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/program_info.h"
#include "records/small_records.h"

namespace {

// Starts every weight at 1, which leaves entries unscaled. compute_zorvak_weight relies on that
// start too: its later division 2 / w never meets a zero.
Weights *unit_weights(Constraint_list *CL, const char *name)
{
  Weights *W = declare_weights(CL->S->nseq);
  snprintf(W->mode, 500, "%s", name);
  for (int i = 0; i < CL->S->nseq; i++) {
    snprintf(W->seq_name[i], 200, "%s", CL->S->name[i]);
    W->seq_weight[i] = 1;
  }
  return W;
}

void attach_weights(Constraint_list *CL, Weights *W)
{
  // Handing in the Weights already attached must not free them, hence the second test.
  if (CL->weights && CL->weights != W) free_weights(CL->weights);
  CL->weights = W;
}

}  // namespace

// An entry is scaled by the smaller weight of its two sequences and cut to an integer: 75 with
// sequence weights 0.5 and 1.2 becomes 37. A mode that is neither "zorvak" nor an existing file
// attaches unit weights and leaves entries and maxima as they are. An empty library comes back
// untouched.
Constraint_list *weight_constraint_list(Constraint_list *CL, const char *mode)
{
  if (!CL || CL->ne == 0) return CL;
  Weights *W;
  if (mode && strcmp(mode, "zorvak") == 0) {
    W = compute_zorvak_weight(CL);
  } else if (mode && check_file_exists(mode)) {
    W = read_seq_weight(CL->S->name, CL->S->nseq, mode);
  } else {
    attach_weights(CL, unit_weights(CL, "no_seq_weight"));
    return CL;
  }
  // The loop edits residue_index rows in place, so a packed library has to be opened into rows
  // first.
  unpack_packed_library(CL);
  for (int s1 = 0; s1 < CL->S->nseq; s1++)
    for (int r = 1; r <= CL->S->len[s1]; r++) {
      int *row = CL->residue_index[s1][r];
      // row[0] is the end index of the row's entries, which start at 1; a row holding 1 there has
      // none.
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        float f = std::min(W->seq_weight[s1], W->seq_weight[row[g + SEQ2]]);
        row[g + WE] = (int)((float)row[g + WE] * f);
      }
    }
  // The maxima must follow the scaled entries, since scores are divided by them.
  evaluate_constraint_list_reference(CL);
  attach_weights(CL, W);
  return CL;
}

// Sequences with many close relatives get small weights. For three sequences where only the first
// two are alike (100%), the sums are 1001, 1001 and 1, which end as about 0.003, 0.003 and 2.994.
Weights *compute_zorvak_weight(Constraint_list *CL)
{
  if (!CL->distance_matrix || !CL->distance_matrix->similarity_matrix)
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: the library has no similarity matrix to weigh its sequences [FATAL:%s]\n",
                PROGRAM);
  int **sim = CL->distance_matrix->similarity_matrix;
  int n = CL->S->nseq;
  Weights *W = unit_weights(CL, "zorvak");
  float *w = W->seq_weight;
  for (int j = 0; j < n; j++)
    for (int k = j + 1; k < n; k++) {
      // Similarity in percent is brought to 0..10 and cubed below, so close pairs dominate: 50%
      // adds 125, 100% adds 1000. A pair with an empty sequence adds 1.
      float b = (CL->S->len[j] == 0 || CL->S->len[k] == 0) ? 1.0f : (float)sim[j][k] / 100.0f * 10.0f;
      float c = b * b * b;
      w[j] += c;
      w[k] += c;
    }
  float s = 0;
  for (int k = 0; k < n; k++) {
    w[k] = CL->S->len[k] ? 2.0f / w[k] : 0.0f;
    s += w[k];
  }
  // Rescales the weights to sum to the number of sequences, so the average weight is 1; an
  // all-empty set keeps its zeros.
  for (int k = 0; k < n; k++) w[k] = s > 0 ? ((float)n / s) * w[k] : w[k];
  return W;
}

// Applies W without attaching it: W stays the caller's and CL->weights is unchanged. Each call
// scales the current entries again.
Constraint_list *re_weight_constraint_list(Constraint_list *CL, Weights *W)
{
  unpack_packed_library(CL);
  for (int s1 = 0; s1 < CL->S->nseq; s1++)
    for (int r = 1; r <= CL->S->len[s1]; r++) {
      int *row = CL->residue_index[s1][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS)
        row[g + WE] = (int)((float)row[g + WE] * std::min(W->seq_weight[s1], W->seq_weight[row[g + SEQ2]]));
    }
  return evaluate_constraint_list_reference(CL);
}

Constraint_list *set_weight4constraint_list(Constraint_list *CL, int factor)
{
  if (!CL || !CL->S || !CL->residue_index) return CL;
  unpack_packed_library(CL);
  for (int s1 = 0; s1 < CL->S->nseq; s1++)
    for (int r = 1; r <= CL->S->len[s1]; r++) {
      int *row = CL->residue_index[s1][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) row[g + WE] *= factor;
    }
  return evaluate_constraint_list_reference(CL);
}

// Call this after any change of entry weights or of the residue mask. A library with a matrix gets
// the fixed maximum 20; otherwise each entry's weight is added to the totals of both its residues,
// and the largest total becomes max_ext_value.
Constraint_list *evaluate_constraint_list_reference(Constraint_list *CL)
{
  if (!CL) return CL;
  if (CL->matrix) {
    CL->max_ext_value = CL->max_value = 20;
  } else {
    CL->max_value = 0;
    int best = 0;
    int **mask = CL->fennic ? CL->fennic->residue_mask : nullptr;
    Sequence *S = CL->S;
    std::vector<std::vector<long>> total;
    for (int s = 0; S && s < S->nseq; s++) total.emplace_back(S->len[s] + 1, 0);
    // Entries of undefined weight, or with a masked residue at either end, count for neither
    // maximum.
    auto add = [&](int s1, int r1, int s2, int r2, int w) {
      if (w == UNDEFINED) return;
      if (mask && (mask[s1][r1] == UNDEFINED || mask[s2][r2] == UNDEFINED)) return;
      total[s1][r1] += w;
      total[s2][r2] += w;
      CL->max_value = std::max(CL->max_value, w);
    };
    if (const Packed_library *P = S ? CL->packed : nullptr) {
      // Packed entries name their partner by a position running over all sequences. This table
      // turns it back into a sequence: with bases 0 and 6, position 8 is residue 2 of sequence 1.
      std::vector<int> seq_of(P->base.back());
      for (int s = 0; s < S->nseq; s++)
        std::fill(seq_of.begin() + (long)P->base[(size_t)s], seq_of.begin() + (long)P->base[(size_t)s + 1], s);
      for (int s1 = 0; s1 < S->nseq; s1++)
        for (int r1 = 1; r1 <= S->len[s1]; r1++) {
          for_each_packed_entry(*P, packed_slot(P, s1, r1), [&](size_t y, int w) {
            const int s2 = seq_of[y];
            add(s1, r1, s2, (int)(y - P->base[(size_t)s2]), w);
          });
        }
    }
    for (int s1 = 0; S && !CL->packed && CL->residue_index && s1 < S->nseq; s1++)
      for (int r1 = 1; r1 <= S->len[s1]; r1++) {
        const int *row = CL->residue_index[s1][r1];
        for (int g = 1; g < row[0]; g += ENTRY_FIELDS) add(s1, r1, row[g + SEQ2], row[g + R2], row[g + WE]);
      }
    // Totals are summed as long and capped at the largest int, as the field they go to is filled
    // from an int.
    long mx = 0;
    for (auto &t : total)
      for (long v : t) mx = std::max(mx, v);
    best = mx > 2147483647L ? 2147483647 : (int)mx;
    // Never below 1, because the line after this block and the consistency scores divide by it.
    CL->max_ext_value = best > 0 ? best : 1;
  }
  if (CL->normalise) CL->nomatch = CL->normalise * CL->nomatch / CL->max_ext_value;
  return CL;
}
