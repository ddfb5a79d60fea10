// Start-up: the command line into the options, the reads file into the read
// table and its two buffers, the other input files and the files the run
// writes opened (a.inputs, a.results.files), the quality file into every
// read's qual/rqual, the score matrices and the alignment work arrays. Everything allocated
// here is held by the record and freed with it.
#pragma once

#include "assembly.h"

namespace vesk {

int parse_options(Assembly &a, int argc, char **argv);  // returns 0, fatal on errors
void print_usage(const char *prog);
void read_reads(Assembly &a, const char *fname);
// Opens the inputs beside the reads file into a.inputs ("<fname>.qual" and
// "<fname>.con" when they exist, the -w file), then every file the run
// writes (open_outputs, common.h); ends the run before any file is made
// when an input cannot be opened, when an output of the run would be one
// of the inputs (by name, through a link or as a hard link) or when an
// output may not be written at its name.
void open_inputs(Assembly &a, const char *fname);
// Reads the quality file opened by open_inputs; returns 1 when there was one.
int ReadQual(Assembly &a, const char *fname);
// The score of every pair of characters; `overlap` adds half a match for
// the ambiguity codes R and Y against the bases they stand for.
void build_matrix(const Options &opt, int mat[128][128], bool overlap);
// INIT: the work arrays for reads of at most L bases (freeing earlier ones).
void INIT(Assembly &a, int L);

}  // namespace vesk
