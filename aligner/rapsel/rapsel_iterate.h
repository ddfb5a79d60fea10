#pragma once
// Gap iteration of the fast aligner ("--gap_iterate"): the sequences of an
// alignment are split by whether they have a gap in column 58; the two
// groups are re-aligned to each other as profiles with the Gotoh engine and
// the alignment is rewritten with the new gap pattern of each group.
//
// Ownership: the work files live in the run's temporary folder; a Gotoh
// record made here is freed here.
#include <cstdio>
#include <string>
#include <vector>

#include "rapsel/rapsel_common.h"
#include "rapsel/rapsel_dp.h"

// gotoh: the run's Gotoh record, or null to make one for this alignment.
void iterate(Rapsel_param *param, Gotoh_param *gotoh, const char *aln_file, const char *out_file, int value);

// Splits the alignment's rows into the two group profiles (gap in the
// split column: profile 0) and writes the work files; returns the rows.
int split_set(FILE *aln, Rapsel_profile *p0, Rapsel_profile *p1, int length, int split_column,
              const int *char2index, const char *group_file);
// The two groups' patterns ("X" own column, "-" a column of the other
// group) from the edit record of their alignment.
void edit2seq_pattern(FILE *edit, std::string *pattern0, std::string *pattern1);
// Rewrites every row with its group's pattern, without its group's removed
// columns.
void write_iterated_aln(const char *aln_file, const char *result_file, const char *group_file,
                        const std::string &pattern0, const std::vector<int> &removed0, const std::string &pattern1,
                        const std::vector<int> &removed1);
