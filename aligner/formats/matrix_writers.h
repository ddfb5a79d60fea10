#pragma once
// Matrix writers and matrices learned from sequences or alignments: the
// BLAST matrix layout (output_mat), the GORBEL layout, the lower-triangle
// initialiser list, the age matrices and age-channel sequences, transition
// and paired-row substitution log-odds, the comparison of two matrices and
// the three substitution statistics of a list of alignment files (aln2mat,
// aln2proba_mat, aln2mat_diaa).
//
// The write_ forms take an open stream and close nothing.
// Tables are 256 x 256 int arrays indexed [x - offset][y - offset]; the
// tables passed in stay the caller's. seq2latmat returns a new table (free
// with free_int(m, -1)); mat2cmp a new array of three doubles (vfree).
// Per-process state: the first-call flag of output_gorbel_age_channel.
#include <cstdio>

struct Alignment;
struct Sequence;

// BLAST layout of M over the alphabet; 1, or 0 when the file cannot be made.
int output_mat(int **M, const char *file, const char *alphabet, int offset);
void write_mat(FILE *fp, int **M, const char *alphabet, int offset);
int output_blast_mat(int **M, const char *file);
int output_header_mat(int **M, const char *file);
void write_header_mat(FILE *fp, int **M);
int output_gorbel_mat(int **M, const char *file, float gap, const char *alphabet);
int output_age_matrix(const char *file, int modulo);
void write_age_matrix(FILE *fp, int modulo);
// Each residue replaced by its age class: a letter counting years (from
// "_FIRSTYEAR<n>" in the comment, else 1) in steps of modulo.
Sequence *seq2year(Sequence *S, int modulo);
Sequence *output_gorbel_age_channel(Sequence *S, const char *prefix, int modulo);
// Sequences to a lateral (neighbour transition) matrix: log-odds of each
// residue following another, written to file in the BLAST matrix layout.
int **seq2latmat(Sequence *S, const char *file);
// The transition log-odds matrix followed by its counts as "#" lines.
int output_transitions(const char *file, Alignment *A);
void write_transitions(FILE *fp, Alignment *A);
int output_conservation_statistics(const char *file, Alignment *A);
// {r, r squared, cells}, or null when no cell is set; a null table ends the run.
double *mat2cmp(int **M1, int **M2);
int is_matrix(const char *name);

// Statistics of the alignments named by S's sequence names, printed on the
// standard output; each ends the process with status 0.
void aln2mat(Sequence *S);
// The probability of each aligned residue pair.
void aln2proba_mat(Sequence *S);
// The same counts over aligned di-amino-acid pairs (two columns at a time).
void aln2mat_diaa(Sequence *S);
