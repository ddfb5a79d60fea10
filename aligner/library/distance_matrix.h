#pragma once
// Distance matrices of a library's sequences: the similarity, score and
// distance tables of every sequence pair, cached in CL->distance_matrix.
// Stand-in: of the distance-matrix modes only "no" (every pair 100% similar)
// is computed; the others stop with "not available in this build".
//
// A record returned is either the library's cached record (filled in place)
// or a new one that the caller stores in the library or frees with
// free_distance_matrix.
struct Alignment;
struct Constraint_list;
struct Distance_matrix;

// mode and sim_mode default to the library's names; the cached record is
// returned when its names match and no alignment is given.
Distance_matrix *cl2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode, const char *sim_mode,
                                    int print);
Distance_matrix *seq2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode, const char *sim_mode,
                                     int print);
