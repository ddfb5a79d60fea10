#pragma once
// Orientation and clustering of ESTs read in either orientation: the longest
// reliable exact-match stretch of every pair, forward and against the
// reverse complement, a stochastic search for the orientations that agree
// best with them, single-linkage clusters, and the reversed sequences turned
// into their reverse complements.
// Process-wide and kept: the match matrix (grown to the longest sequences
// seen) and the stretch list (grown by 10000 entries when full). SHC
// returns a new int vector (vfree); the stretch list is owned here.
// Progress and the cluster report go to stderr. Random draws come from the
// pairwise engines' additive generator.

struct Sequence;

// Length of the longest diagonal stretch of matches (equal letters, or n on
// either side) that is not over 70% t, nor 70% a, in both strings; 0 when
// there is none.
int get_best_match(const char *first, const char *second);
// Stretches of the match matrix (rows x columns) that pass the filter, five
// ints each: length, start in first, start in second, end in first, end in
// second. *count receives their number.
int **extract_m_diag_streches(int **match, int rows, int columns, const char *first, const char *second,
                              int *count);
// Gives cluster to sequence (when unassigned) and to every unassigned
// sequence linked to it, directly or through others, by a score above
// threshold; a positive number when it assigned anything, else 0.
int search_for_cluster(int sequence, int cluster, int *cluster_vector, int threshold, int n, int **scores);
// +1 (as stored) or -1 (reverse complement) per sequence.
int *SHC(int n, int **reverse_scores, int **forward_scores);
// Orients and clusters S in place (reversed sequences become their reverse
// complement, named "i_" and the old name); cluster_vector (n ints) receives
// each sequence's cluster from 0. Returns the number of clusters.
int process_est_sequence(Sequence *S, int *cluster_vector);
