#pragma once
// The diagonal finders of the fast aligner's sparse engine: the outside
// pairwise programs bl2seq ("blast"; BLAST+'s blastn or blastp where bl2seq
// is not installed or is Debian's wrapper of BLAST+) and blastz ("blastz";
// lastz where blastz is not installed), run from an argument vector and
// found on the PATH, and the own
// k-tuple counter ("ktup"). A diagonal is the triple (position in sequence 0, position in
// sequence 1, length); its number is len0 + position 1 - position 0.
//
// Ownership: the diagonal list is a std::vector the caller owns; the
// finders append to it and return the number of diagonals it holds.
#include <vector>

// Outside finders: the two sequence files, len0, len1, the type flag (1
// nucleotides). A missing program, or one that fails or writes no result,
// ends the run with a message saying what ran and what it printed.
int seq_pair2blast_diagonal(const char *file0, const char *file1, std::vector<int> *diagonals, int len0, int len1,
                            int type_is_dna);
int seq_pair2blastz_diagonal(const char *file0, const char *file1, std::vector<int> *diagonals, int len0,
                             int len1, int type_is_dna);
// The own k-tuple finder on the two sequences (tuple length 1 to 13).
int seq_pair2diagonal_own(const char *seq0, const char *seq1, std::vector<int> *diagonals, int len0, int len1,
                          int type_is_dna, int ktup);
// The fixed band of diagonals around the main ones: an outside finder's
// result when it finds none; the sparse engine joins every finder's
// diagonals with it.
void add_diagonal_band(std::vector<int> *diagonals, int len0, int len1);
