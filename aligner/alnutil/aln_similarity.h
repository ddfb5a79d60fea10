#pragma once
// Similarity and distance measures: two aligned strings compared column by
// column under a named mode (head "_" formula: the head names the residue
// grouping or "idscore"/"cov", the formula picks the percentage), the
// dispatcher that adds the cDNA, k-tuple and activity modes, windowed
// similarities, and the pair matrices, lists, averages and maxima over the
// rows of an alignment. Values are integer percentages 0..100, truncated;
// a zero denominator gives 0 (33 for the log-scaled identity).
// The same-group test runs under the process-wide group cache of
// residue_groups.h, so the first grouping name used decides later ones; the
// "idscore" heads keep a "blosum62mt" table for the process. Not reentrant.
// Ownership: every matrix and list returned is new (free_int); the windowed
// measures write into the caller's arrays. The table operations at the end
// change the table in place and read its size from its allocation.

struct Alignment;

// The gap symbols of the aligner ("-.#*~").
extern const char *const ZV_GAPS;

int get_seq_sim(const char *s1, const char *s2, const char *gaps, const char *mode);
// "cdna" (exactly), "ktup<k>", "sarmat2", "sarmat", else get_seq_sim with ZV_GAPS.
int generic_get_seq_sim(const char *s1, const char *s2, int *frame, const char *mode);
float get_seq_fsim2(const char *s1, const char *s2, const char *gaps, const char *mode);
// kind 1: per compared pair, 2: per position, 3: per residue of both strings.
float get_seq_fsim(const char *s1, const char *s2, const char *gaps, const char *grouping, int **matrix, int kind);
int get_seq_sim_2(const char *s1, const char *s2, const char *gaps, char **groups, int n_groups);
int get_seq_sim_3(const char *s1, const char *s2, const char *gaps, int **matrix);
// Codons start where frame holds 1 (every third position without a frame).
// Strings of different lengths end the run.
int get_cdna_seq_sim(int *frame, const char *s1, const char *s2, const char *gaps, const char *mode);
// mode: the window half-width as text. Null (nothing written) when the
// lengths differ.
int *get_seq_winsim(const char *s1, const char *s2, const char *gaps, const char *mode, int *out);
int *get_cdna_seq_winsim(int *frame, const char *s1, const char *s2, const char *gaps, const char *mode, int *out);
int logid_score(int matches, int positions);

// Pair matrices: nseq x nseq, [i][j] == [j][i].
int **aln2sim_mat(Alignment *A, const char *mode);         // "idmat" modes: fast_aln2sim_mat
int **get_sim_aln_array(Alignment *A, const char *mode);   // diagonal 0
int **get_dist_aln_array(Alignment *A, const char *mode);  // 100 - similarity, diagonal 100
int **get_sim_master_aln_array(Alignment *A, int master, const char *mode);
// out[i][j]: the caller's array of len_aln ints for every ordered pair.
int ***get_winsim_aln_array(Alignment *A, const char *mode, int ***out);
int **fast_aln2sim_mat(Alignment *A, const char *mode);    // diagonal 100
// Triples (row of list 0, row of list 1, value), closed by a first value of
// -1; null sizes: every row against every row.
int **fast_aln2sim_list(Alignment *A, const char *mode, int *ns, int **ls);
// Average (maximum) over the pairs of two row groups (ns null: all pairs
// a < b); -1 for a null alignment or, without groups, fewer than two rows.
int sub_aln2sim(Alignment *A, int *ns, int **ls, const char *mode);
int sub_aln2max_sim(Alignment *A, int *ns, int **ls, const char *mode);
int aln2sim(Alignment *A, const char *mode);
int aln2sim2(Alignment *A);                                // column concentration
int **aln2cov(Alignment *A);                               // diagonal 100
int **get_cov_aln_array(Alignment *A, const char *mode);   // diagonal 100
int **get_cov_master_aln_array(Alignment *A, int master, const char *mode);
int aln2coverage(Alignment *A, int ref);
int **aln2dist_mat(Alignment *A);      // identity distance, diagonal 0
int **aln2dist_mat_gap(Alignment *A);  // internal-gap distance, diagonal 0

// In place; v x new / old (0 when old is 0), max - v, max - v.
int **normalize_array(int **table, int old_max, int new_max);
int **sim_array2dist_array(int **table, int max);
int **dist_array2sim_array(int **table, int max);
