// Generated quorix inputs for tests and benchmarks: an NCBI-like taxonomy in
// the prepared layout and an ensemble file of reads classified by several tools.
// The same sizes and seed always give the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorix::gen {

struct GenTaxonomy {
  struct Node {
    uint32_t id, parent;
    const char *rank;
  };
  std::vector<Node> nodes;  // ascending id
  std::vector<uint32_t> species;
  std::vector<uint32_t> strains;  // no_rank nodes under a species
  std::vector<uint32_t> parent_of_species;  // same index as species
};

// Builds a tree of about `count` nodes (at least a few dozen).
GenTaxonomy make_taxonomy(size_t count, uint64_t seed);

// Writes dir/nodes_quorix.dmp and dir/names_quorix.dmp. False on a write error.
bool write_taxonomy(const std::string &dir, const GenTaxonomy &tax);

// Writes `reads` lines of `tools` taxon ids each. A tool reports nothing, an
// ancestor, a strain, another species or (at `unknown_rate`) an id missing from
// the taxonomy now and then, else the read's species. False on a write error.
bool write_ensemble(const std::string &path, const GenTaxonomy &tax, size_t reads, unsigned tools,
                    uint64_t seed, double unknown_rate);

}  // namespace quorix::gen
