#pragma once
// Distance matrices of a library's sequences: the similarity, score and
// distance tables of every sequence pair under a distance-matrix mode
// ("ktup2", "very_fast", "fast", "idscore", "ktup", "aln", "cscore",
// "geometric", "slow", "clustalw", "no", "random") and a similarity measure,
// cached in CL->distance_matrix.
// The alignment engines, the k-tuple table and the quick multiple alignment
// live in higher layers, which connect them (connect_distance_matrix_engines);
// a mode whose engine is not connected stops the run with "... is not
// available in this build".
//
// The rows of the library's reference alignment are read from a copy: the
// caller's alignment keeps its gaps.
//
// A record returned is either the library's cached record (filled in place)
// or a new one that the caller stores in the library or frees with
// free_distance_matrix. The table of the "geometric" mode is kept for the
// process.
struct Alignment;
struct Constraint_list;
struct Distance_matrix;

typedef int (*Dm_pair_wise_func)(Alignment *A, int *ns, int **ls, Constraint_list *CL);
typedef int **(*Ktup_matrix_func)(char **seqs, int n, int k, const char *type);
typedef Alignment *(*Quick_aln_func)(Alignment *A, int n, Constraint_list *CL);

// pair_wise aligns two row groups by CL->dp_mode (the pairwise dispatch);
// linked_pair_wise scores from the library alone; null leaves a slot as it is.
void connect_distance_matrix_engines(Dm_pair_wise_func pair_wise, Dm_pair_wise_func linked_pair_wise,
                                     Ktup_matrix_func ktup_dist_mat, Quick_aln_func very_fast_aln);

// mode and sim_mode default to the library's names; the cached record is
// returned when its names match and no alignment is given.
Distance_matrix *cl2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode, const char *sim_mode,
                                    int print);
Distance_matrix *seq2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode, const char *sim_mode,
                                     int print);
