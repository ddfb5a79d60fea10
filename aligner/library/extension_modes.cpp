// Extension modes.
#include "library/extension_modes.h"

#include <cstdio>

#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/matrix_scores.h"
#include "library/triplet_scores.h"
#include "base/errors.h"
#include "base/strings.h"

namespace {

// One row of the mode table. With needs_no_matrix set, the row is passed over for a library that
// carries a matrix. With normalise_one set, choosing the row also writes 1 to CL->normalise;
// otherwise that field keeps its earlier value.
struct Mode {
  const char *name;
  bool needs_no_matrix;
  Residue_pair_func scorer;
  Dp_cost_func cost;
  bool normalise_one;
};

// "rna" and "rna1" are two names for the same scorer and cost.
const Mode modes[] = {
    {"rna0", false, residue_pair_extended_list, slow_get_dp_cost, false},
    {"rna1", false, residue_pair_extended_list4rna1, slow_get_dp_cost, false},
    {"rna", false, residue_pair_extended_list4rna1, slow_get_dp_cost, false},
    {"rna2", false, residue_pair_extended_list4rna2, slow_get_dp_cost, false},
    {"rna3", false, residue_pair_extended_list4rna3, slow_get_dp_cost, false},
    {"rna4", false, residue_pair_extended_list4rna4, slow_get_dp_cost, false},
    {"pc", true, residue_pair_extended_list_pc, slow_get_dp_cost, false},
    {"triplet", true, residue_pair_extended_list, get_dp_cost, false},
    {"relative_triplet", true, residue_pair_relative_extended_list, fast_get_dp_cost_2, false},
    {"g_zorvak", true, residue_pair_extended_list_g_zorvak, slow_get_dp_cost, false},
    {"g_zorvak_quadruplets", true, residue_pair_extended_list_g_zorvak_quadruplet, slow_get_dp_cost, false},
    {"fast_triplet", true, residue_pair_extended_list, fast_get_dp_cost, false},
    {"very_fast_triplet", true, residue_pair_extended_list, fast_get_dp_cost_2, false},
    {"slow_triplet", true, residue_pair_extended_list, slow_get_dp_cost, false},
    {"mixt", true, residue_pair_extended_list_mixt, slow_get_dp_cost, false},
    {"quadruplet", true, residue_pair_extended_list_quadruplet, get_dp_cost_quadruplet, false},
    {"test", true, residue_pair_test_function, slow_get_dp_cost_test, false},
    {"ssp", false, evaluate_ssp_matrix_score, slow_get_dp_cost, true},
    {"tm", false, evaluate_tm_matrix_score, slow_get_dp_cost, true},
    {"matrix", false, evaluate_matrix_score, cw_profile_get_dp_cost, true},
    {"curvature", false, evaluate_curvature_score, slow_get_dp_cost, true},
};

}  // namespace

// Matches the name against the table, then falls back on the library's matrix. For example,
// "triplet" on a library with a matrix skips its own row and ends up with evaluate_matrix_score
// and cw_profile_get_dp_cost.
Constraint_list *choose_extension_mode(const char *name, Constraint_list *CL)
{
  if (!CL) {
    fprintf(stderr, "\nWarning: CL was not set");
    return nullptr;
  }
  for (const Mode &m : modes) {
    if (vstrcmp(m.name, name) != 0 || (m.needs_no_matrix && CL->matrix)) continue;
    CL->evaluate_residue_pair = m.scorer;
    CL->get_dp_cost = m.cost;
    if (m.normalise_one) CL->normalise = 1;
    return CL;
  }
  // With a matrix present, a name that found no usable row is accepted silently, even a misspelt
  // one.
  if (CL->matrix) {
    CL->evaluate_residue_pair = evaluate_matrix_score;
    CL->get_dp_cost = cw_profile_get_dp_cost;
    CL->normalise = 1;
    return CL;
  }
  fprintf(stderr, "\nERROR: %s is an unknown extend_mode[FATAL:%s]\n", name ? name : "", "ZORVAK");
  myexit(EXIT_FAILURE);
  return CL;
}

// Must come after choose_extension_mode, which sets the scorer called here. The score itself is
// dropped, because the call matters for what the scorer sets up on its first use.
int initialize_scoring_scheme(Constraint_list *CL)
{
  if (!CL || !CL->evaluate_residue_pair || !CL->S || CL->S->nseq < 2) return 0;
  // Residues count from 1, so residue 1 exists only in a sequence of length 1 or more.
  if (CL->S->len[0] < 1 || CL->S->len[1] < 1) return 0;
  CL->evaluate_residue_pair(CL, 0, 1, 1, 1);
  return 1;
}
