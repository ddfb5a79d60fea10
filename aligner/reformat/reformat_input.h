#pragma once
// Reading one input of the reformatting tool by format name.
// Ownership: read_data_structure returns a new data set (vfree the record; its
// alignment with free_aln, its sequences with free_sequence); null when there
// is nothing to read or the format is unknown.
#include "reformat/output_dispatch.h"

// With plain set (a conversion to unaligned sequences with no step),
// sequence files read without rm_gap give an alignment whose rows are the
// sequences as read, unpadded, with the set's names, comments and residues
// (held once); the data set then has no sequence set.
Sequence_data_struc *read_data_structure(const char *format, const char *file, Action_data_struc *settings,
                                         int plain = 0);
// 1 when the format name is one read_data_structure knows.
int reformat_input_format_is_known(const char *format);
