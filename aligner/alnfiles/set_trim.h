#pragma once
// Trimming of sequence sets given as alignments: greedy removal of redundant
// rows (simple_trimseq), single-linkage clusters of a similarity matrix,
// filters against a reference row or against all others, identity-bound and
// count trimming (trimseq, master_trimseq) and a greedy diverse selection;
// and the k-means splits that go through files (sub-alignments, cluster
// files).
// Ownership: every Alignment returned is new (free_aln) and the inputs stay
// the caller's, except that simple_trimseq frees its input when its end
// filter ran. Alignments made by extract_sub_aln have no Sequence set;
// those made from kept sequences (zv_trimseq's too) point to a new set that
// the caller frees (free_sequence of Alignment.S). simple_trimseq2 returns a free_int table,
// seq2filter a new Sequence or null, seq2kmeans_subset a new array (vfree)
// of new alignments read back from a file, each with its own set
// (free_sequence(free_aln(x))), or of aln itself.

struct Alignment;
struct Sequence;

// Parameter keys (wrapped as "_" + param + "_"): "_%" threshold, "_n"/"_N"
// target count or percentage, "_F" end filter, "_O" outlier bound, "_K"
// forced first rows, "_f" field of the keep pattern (NAME, COMMENT, SEQ);
// flags "_P_", "_min", "_cov", "_T", "_kmeans_", "seq_". R: rows to keep;
// pattern: Perl expression on the "_f" field; dist: "_T" tree order (the
// rows keep their order: the tree is not built here).
Alignment *simple_trimseq(Alignment *A, Alignment *R, const char *param, const char *pattern, int **dist);
// Row 0: {number of clusters}; row c: {members, indices by decreasing score}.
int **simple_trimseq2(int n, int **sim, int threshold);
// Keys "_I", "_i", "_C", "_c" (identity and coverage bounds), flag "_seq_";
// ref: reference row name (row 0 when null).
Alignment *sim_filter(Alignment *A, const char *param, const char *ref);
// Sequences with a partner of similarity strictly between min and max.
Sequence *seq2filter(Sequence *S, int min, int max);

// Token strings: seq, aln, B/T, K<names:...>, L, U, M, W, n, N, p, s, t.
Alignment *trimseq(Alignment *A, Sequence *S, const char *param);
Alignment *master_trimseq(Alignment *A, Sequence *S, const char *param);
// Subsets by distance. seq2subseq2 drops rows outside the identity bounds,
// then the most extreme ones down to n; seq2subseq3 drops the rows out of
// bounds against a protected (master) row. keep: 1 candidate, 2 protected,
// 0 removed (updated); *dist receives the distance matrix used (free_float).
Alignment *seq2subseq2(Alignment *A, Sequence *S, int use_aln, float lower, float upper, int n, int top,
                       const char *mode, float ***dist, int *keep);
Alignment *seq2subseq3(Alignment *A, Sequence *S, int use_aln, float lower, float upper, int n, int top,
                       const char *mode, float ***dist, int *keep);
// The greedy diverse subset: from the most central row, each next the one
// farthest from those chosen, reported on standard error.
Alignment *seq2subseq1(Alignment *A, Sequence *S, int use_aln, int max_percent, int max_n, Alignment *x,
                       const char *mode);

// Reduction by child runs of the running executable ("-trim" runs of the
// rows written as a Clustal file): tokens cut at "#": S<x> or %<x> the
// maximum average similarity, N<n> the number of sequences, K<name> a name
// to protect. Rows without inner gaps are first aligned by the quick
// aligner. A failed child run ends the run with its command.
Alignment *zv_trimseq(Alignment *A, Sequence *S, const char *param);
// The quick aligner of zv_trimseq: returns A refilled with its rows aligned,
// or null; connected by the layer that owns it (null disconnects it).
typedef Alignment *(*Quick_aln_func)(Alignment *A);
void set_trim_quick_aligner(Quick_aln_func aligner);

// One alignment per non-empty k-means cluster of the rows (aln itself when
// k >= nseq); their number in *count.
Alignment **seq2kmeans_subset(Alignment *aln, int k, int *count, const char *mode);
// Writes "<prefix>.cluster_<i>.fasta" for every cluster (prefix "kmeans")
// and ends the run with status 0.
[[noreturn]] void km_seq(Alignment *aln, int k, const char *mode, const char *prefix);
