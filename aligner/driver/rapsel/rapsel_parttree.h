#pragma once
// The fast aligner's PartTree guide tree ("parttree"): k-tuple count tables
// of every sequence in a temporary file, recursive splits around seed
// sequences joined by UPGMA, the members of each seed's cluster split
// again until a cluster is no larger than the seed count.
//
// Ownership: everything lives for one tree build.

// Writes the tree of the FASTA file into tree_file: ktup the tuple length,
// subset_size the seeds per split, the type flag (1 nucleotides).
void make_partTree(const char *seq_file, const char *tree_file, int ktup, int subset_size, int type_is_dna,
                   int variant);
