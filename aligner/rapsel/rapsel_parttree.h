#pragma once
// The fast aligner's PartTree guide tree ("parttree"): k-tuple count tables
// of every sequence over a reduced alphabet, recursive splits around seed
// sequences joined by UPGMA, the members of each seed's cluster split
// again until a cluster is no larger than the seed count, whose own UPGMA
// tree then ends the split.
//
// Ownership: everything lives for one tree build (make_partTree).
#include <cstdint>
#include <cstdio>
#include <vector>

// One sequence's k-tuple table: (code, count) pairs in increasing code
// order, counts of 32 bits.
typedef std::vector<std::pair<uint32_t, uint32_t>> Ktup_table;

struct Tree_rapsel {
  int node_number = -1;  // slot + n
  int first_child = -1, second_child = -1;
  std::vector<int> members;  // sequences still to split
};

struct PartTree_param {
  int ktup = 6;
  int group_count = 0;
  long code_count = 0;
  int subset_size = 150;
  std::vector<Ktup_table> tables;
  int seq_count = 0;
  std::vector<int> seq_lengths;
  double close_factor = 0.01;
  std::vector<Tree_rapsel> nodes;  // n - 1 slots
  int node_total = 0;
};

// Writes the tree of the FASTA file into tree_file: ktup the tuple length,
// subset_size the seeds per split, the type flag (1 nucleotides); variant
// is always 0.
void make_partTree(const char *seq_file, const char *tree_file, int ktup, int subset_size, int type_is_dna,
                   int variant);
// The tables and lengths of every sequence (records open as
// make_index_of_file opens them); returns n.
int make_pos_len_index_of_file(const char *seq_file, PartTree_param *param, int type_is_dna);
// Sum over all codes of the squared count differences.
uint64_t euclidean_dist(const Ktup_table &a, const Ktup_table &b);
// The recursive split of all slots.
void partTree_r(PartTree_param *param);
// Node lines of the subtree of a slot, children first.
void print_rapsel_tree(const std::vector<Tree_rapsel> &nodes, int slot, FILE *fp, int nseq);

// A UPGMA tree of a distance matrix: nodes[k] holds (first, second) for
// inner nodes, leaves are -1 - leaf index; returns the root's index.
struct Upgma_node {
  int first, second;
};
int upgma_tree(std::vector<std::vector<uint64_t>> dist, std::vector<Upgma_node> *nodes);
