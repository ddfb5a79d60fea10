#pragma once
// Gap iteration of the fast aligner ("--gap_iterate"): the sequences of an
// alignment are split by whether they have a gap in column 58; the two
// groups are re-aligned to each other as profiles with the Gotoh engine and
// the alignment is rewritten with the new gap pattern of each group.
//
// Ownership: the work files live in the run's temporary folder; a Gotoh
// record made here is freed here.
#include "driver/rapsel/rapsel_common.h"
#include "driver/rapsel/rapsel_dp.h"

// gotoh: the run's Gotoh record, or null to make one for this alignment.
void iterate(Rapsel_param *param, Gotoh_param *gotoh, const char *aln_file, const char *out_file, int value);
