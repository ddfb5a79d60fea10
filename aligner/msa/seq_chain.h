#pragma once
// Chains of similar sequences: for every pair of sequences of interest, the
// rows of a large alignment that lead from one to the other in steps of at
// least a minimum similarity, searched depth first (most similar neighbour
// first, a budget of 10000 steps per search). The neighbour lists are built
// for the alignment searched, once per call. Reports go to standard error.
// seq2seq_chain returns a new alignment (free_aln); aln2seq_chain a new
// array of chain marks (vfree) or null.

struct Alignment;

Alignment *seq2seq_chain(Alignment *large, Alignment *interest, const char *unused);
// Marks (depth on the chain from 1, 0 off it) of a chain from row start to
// row target of A under the similarity table, or null when none is found.
int *aln2seq_chain(Alignment *A, int **sim, int start, int target, int min_sim, int max_depth);
