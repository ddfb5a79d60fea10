#pragma once
// The fast aligner's oligomer feature tree ("oligotree", the default tree
// method): every sequence becomes a normalised vector of counts of
// oligomer pairs at distances 0 to g; the set is split top-down at the
// median of the dimension of largest variance until single sequences
// remain. The tree file lists "first second parent" lines in post-order.
//
// Ownership: the records and vectors live for one tree build.
#include <cstdio>
#include <string>
#include <vector>

struct Cluster_info {
  int seq_number;
  const int *split_dim;          // the build's shared split dimension
  std::vector<double> features;  // D = c * c * (g + 1) entries
};

// Builds the tree of the FASTA file into tree_file: g the largest distance,
// k the oligomer length, alphabet_size the code base.
void compute_oligomer_distance_tree(const char *seq_file, const int *char2index, const char *tree_file, int g,
                                    int k, int alphabet_size);
// The sequences of the file, upper-cased (lines before the first header
// join the first sequence). Records open as make_index_of_file opens them.
std::vector<std::string> feature_extract(const char *seq_file);
// The oligomer codes of one sequence.
std::vector<int> recode_sequence(const std::string &seq, int k, const int *char2index, int alphabet_size);
// The normalised feature vector of a code list (a vector of zeros when the
// sequence has no oligomer).
std::vector<double> get_features(const std::vector<int> &codes, int g, int codes_count);
// Writes the subtree of records lo..hi and returns its root number.
int cluster_recursive(int lo, int hi, std::vector<Cluster_info> &records, int *split_dim, FILE *tree, int *node);
