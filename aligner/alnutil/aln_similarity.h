#pragma once
// The identity and similarity measures that the utilities of this folder
// need from the similarity module: the core two-string measure, its
// dispatcher, the direct-count pair matrix and the group average.
// Matrices returned are int tables (free_int) owned by the caller. The
// same-group test runs under the process-wide group cache of
// residue_groups.h, so the first grouping name used decides later ones.

struct Alignment;

int get_seq_sim(const char *s1, const char *s2, const char *gaps, const char *mode);
// Modes that need outside services (cDNA frames, k-tuples, activities) are
// measured here as get_seq_sim does.
int generic_get_seq_sim(char *s1, char *s2, int *frame, const char *mode);
int **fast_aln2sim_mat(Alignment *A, const char *mode);  // nseq x nseq, diagonal 100
// Average similarity over the pairs of two row groups (ns null: all pairs
// a < b); -1 for a null alignment or, without groups, fewer than two rows.
int sub_aln2sim(Alignment *A, int *ns, int **ls, const char *mode);
