#pragma once
// The fast aligner's work files: the index of sequence positions in the
// input FASTA file, leaf profiles read from it, the profile file used as a
// stack of merged profiles, the edit records of the merges, and the writer
// that replays the edit paths from the root down to every sequence.
//
// Ownership: make_index_of_file returns an accounted offset array (vfree).
// The profile, edit and pattern files are opened and closed by the caller.
// Malformed input ends the run with a message (rapsel_fatal).
#include <cstdio>

#include "rapsel/rapsel_common.h"

// Longest header line the aligner accepts (characters without the line end).
enum { RAPSEL_HEADER_MAX = 299 };

// Offsets of the '>' of the n records (entry 0 the first) and the end of
// the file (entry n); returns n. A record opens at every '>' outside a
// header line, at a line start or after blanks or residues
// (rapsel_record_start); its header runs to the line end. A missing file
// prints "FILE NOT FOUND"; a control character (NUL included; tab and CR
// are text) ends the run naming its line.
int make_index_of_file(const char *file, long **index);

// Reads the sequence whose '>' is at pos into a leaf profile: its residues
// run up to the next record's '>' (blanks and tabs just before it aside).
void file_pos2profile(FILE *fp, long pos, Rapsel_profile *profile, int number, Rapsel_param *param);
// Reads the profile record at pos of the profile file.
void profile_file2profile(Rapsel_profile *profile, FILE *fp, long pos, Rapsel_param *param);
// Appends a profile record made of the first len columns of table.
void write2file(int **table, int len, FILE *fp, int node, int nseq, Rapsel_param *param);
// Appends one column line: "M" the sum of the two columns, "D" the column of
// c1, any other letter the column of c0.
void combine_profiles2file(int **c0, int **c1, int col0, int col1, Rapsel_param *param, FILE *fp, char kind);

// Writes every sequence below node. pattern holds the node's pattern ("X"
// for its columns, "-" elsewhere) and a line end, already written to the
// pattern stack file, which is positioned after it; step is -(aln_len + 1).
void edit2alignment(FILE *seq_fp, long *index, FILE *edit_fp, long *edit_offsets, int node, int nseq, char *pattern,
                    int aln_len, FILE *stack_fp, int step, FILE *out);
// Writes one sequence (header and aligned row) under pattern; its residues
// are read as file_pos2profile reads them.
void edit_seq2aligned_seq(const char *pattern, FILE *seq_fp, long pos, FILE *out);
