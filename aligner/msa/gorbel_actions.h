#pragma once
// Gorbel sequence actions of the reformatting tool: all-pairs gorbel
// alignments with their report or value matrix, a neighbour-joining tree
// from those values, sorting by gorbel distance, and two perturbations of
// the sequences. The matrix argument is one matrix name or a file listing
// one name per channel. Sets are changed in place (channels are joined);
// returned tables (free_double), trees (free_tree) and alignments
// (free_aln) are new.
#include <cstdio>

#include "trees/tree_nodes.h"

struct Alignment;
struct Sequence;

// The n x n values of the pairs after joining the channels (report or
// matrix on the standard output as the parameters say).
double **gorbel_seq2gorbel_aln(Sequence *S, const char *matrix, const char *parameters);
tnode *gorbel_seq2gorbel_tree(Sequence *S, const char *matrix, const char *parameters);
// Progressive alignment under the first channel's matrix along the gorbel,
// quick or given guide tree; rows in tree order.
Alignment *gorbel_seq2gorbel_msa(Sequence *S, const char *matrix, const char *parameters);
// Null (after the usage line) without "_IDSORT_", "_MASTERSORT" or "_TREESORT_".
Alignment *gorbel_seq2gorbel_sort(Sequence *S, const char *matrix, const char *parameters);
Sequence *gorbel_seq2random_seq(Sequence *S, const char *symbols);
Sequence *gorbel_seq2noisy_seq(Sequence *S, int percentage, const char *symbols);
// The distance-matrix layout "# ZV_DISTANCE_MATRIX_FORMAT_01" of n names.
void output_gorbel_distance_matrix(double **value, char **names, int n, FILE *fp);
