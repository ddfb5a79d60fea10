#pragma once
// The k-means alignment mode for large sets. The sequences are split by
// k-means into groups that child runs of the aligner align, and the group
// alignments are joined by child runs on profile inputs, so that no child
// sees more than k sequences or profiles: recursively from the top
// ("topdown"), along a k-means or outside guide tree in blocks of k
// ("bottomup"), or along a tree of k-mer k-means clusters whose nodes are
// aligned in a private folder ("km_fast"). Also the one-pass refitting of
// the rows of an alignment to its own profile (kmir).
//
// Child runs are the running executable started from an argument vector
// (never through a shell); a failed child ends the process. Every
// "kmzorvak" word is left out of the words passed to child runs.
//
// Ownership: the km_zorvak_align1 family takes ownership of the alignments
// it is given (each freed with its set, free_sequence(free_aln(A))) and
// returns a new one (null for a join whose child writes the final output);
// kmir changes the alignment in place. Temporary names belong to the run.
struct Alignment;
struct KM_node;
struct Sequence;
struct SeqSet;

// Reads the mode's settings, runs the chosen strategy and ends the process
// (status 0, or the status of the failure).
[[noreturn]] void km_zorvak(int argc, char **argv);

// The number of joins that "topdown" reports for aln, added to count.
int km_zorvak_count(Alignment *aln, int k, int count);
// The "topdown" strategy: at most k rows aligned by one child run, more
// split by k-means, each part aligned so, and the parts joined.
Alignment *km_zorvak_align1(char *method, Alignment *aln, int k, int nargs, char **args, int nit, int depth);
Alignment *km_align_seq_slow(char *method, Alignment *aln, int nargs, char **args, int nit, int depth);
Alignment *km_align_seq_slow_withZV(Alignment *aln, int nargs, char **args, int nit, int depth);
// Joins n alignments in one child run; at depth 0 the child writes the
// final output where the passed words say, and null is returned.
Alignment *km_align_profile(Alignment **alns, int n, int nargs, char **args, int nit, int depth);
// Joins n alignments k at a time, level by level; the last join runs at
// depth, the levels before it at depth + 1.
Alignment *km_align_kprofile(Alignment **alns, int n, int k, int nargs, char **args, int nit, int depth);

// The "bottomup" strategy: along a "kmeans" or "cotree" guide tree in
// blocks of k.
void km_zorvak_align2(Sequence *seqs, char *tree_kind, int k, int nargs, char **args);
// The "km_fast" strategy: a tree of 2-mer k-means clusters of at most
// max_leaf sequences, its nodes aligned in a private folder into outfile.
void km_zorvak_align3(char *seq_file, int k, int max_leaf, char *method, char *outfile, int n_core, int gap_open,
                      int gap_ext, char *init);
void traverse_km_tree(KM_node *root, int *order, const SeqSet *seqs, char *outfile, int n_core, int gap_open,
                      int gap_ext, char *method);
// A new unique folder from the template (its "XXXXXX" replaced); the
// process ends with status 255 when it cannot be made. Caller frees (free).
char *my_make_temp_dir(char *templ, char *caller);

// Every row of aln, ungapped, aligned once to the fixed column profile of
// aln (blosum62mt, gap opening -10, extension -1). Returns aln.
Alignment *kmir(Alignment *aln);
