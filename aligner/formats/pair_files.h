#pragma once
// An alignment split into all its pairwise alignments, one Clustal file per
// pair of rows i < j, named prefix_name-i_name-j with the extension ".lib"
// (output_lib) or ".pw_lib_kelda_aln". Columns where both rows are gaps are
// removed. Row names are made safe for a file name (no '/', no control
// characters, no leading '.'), so every file stays in the prefix's folder.
// The alignment given is not changed. Both return the number of files.
#include <vector>

#include "formats/seq_writers.h"

struct Alignment;

int output_lib(const char *prefix, Alignment *A);
int output_pw_lib_kelda_aln(const char *prefix, Alignment *A);
// The files the two write, extension ".lib" or ".pw_lib_kelda_aln".
std::vector<Row_file> pair_files(const char *prefix, const Alignment *A, const char *extension);
