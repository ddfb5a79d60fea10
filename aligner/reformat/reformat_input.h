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

// The readers of the format table's rows (Format_reader): D's format names
// the variant read.
int input_row_library(Sequence_data_struc *D, const char *file, int plain);
int input_row_tree_list(Sequence_data_struc *D, const char *file, int plain);
int input_row_newick(Sequence_data_struc *D, const char *file, int plain);
int input_row_matrix(Sequence_data_struc *D, const char *file, int plain);
int input_row_alignment(Sequence_data_struc *D, const char *file, int plain);
int input_row_weights(Sequence_data_struc *D, const char *file, int plain);
int input_row_alifold(Sequence_data_struc *D, const char *file, int plain);
int input_row_file_list(Sequence_data_struc *D, const char *file, int plain);
int input_row_perl(Sequence_data_struc *D, const char *file, int plain);
int input_row_sequences(Sequence_data_struc *D, const char *file, int plain);
int input_row_pdb(Sequence_data_struc *D, const char *file, int plain);
int input_row_corlith(Sequence_data_struc *D, const char *file, int plain);
int input_row_gor_struc(Sequence_data_struc *D, const char *file, int plain);
