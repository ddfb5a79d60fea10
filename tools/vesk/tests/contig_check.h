// Contigs as chains of reads, and their check against the reads' known origins.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assem.h"
#include "helpers.h"

namespace vesk_test {

// Lists each contig of an assembly as its reads in order, and loads the reads' true origins from a
// table, so that a test can compare the two by read name. Chain reads come first, left to right,
// and the contained reads follow.
struct Placed {
  int read, orient, pos;
  bool contained;
};

// Every contig: chain reads from a free left end, then their contained reads.
inline std::vector<std::vector<Placed>> list_contigs(const vesk::Assembly &a) {
  using namespace vesk;
  const LayoutNode *const contigs = a.layout.contigs;
  std::vector<std::vector<Placed>> out;
  for (int i = 0; i < a.reads.seg_num; ++i) {
    const LayoutNode &n = contigs[i];
    // Contained reads start no chain, and a chain is taken only from its lower-numbered end, so it
    // is not listed twice.
    if (n.container != -1 || i > n.otherend) continue;
    int o;
    if (n.freeend[1]) o = 1;
    else if (n.freeend[0]) o = 0;
    else continue;
    const int strand = n.strandid[o];
    std::vector<Placed> c;
    int x = i, ox = o;
    std::vector<int> stack;
    while (x >= 0) {
      c.push_back({x, ox, contigs[x].pos[ox], false});
      stack.push_back(x);
      int oo = ox;
      int y = chain_next(a, x, &oo);
      x = y;
      ox = oo;
    }
    // Contained reads can hold others: each one found is pushed too, so nested ones are reached at
    // every depth.
    while (!stack.empty()) {
      int p = stack.back();
      stack.pop_back();
      for (int k = contigs[p].firstcont; k != -1; k = contigs[k].nextcont) {
        int ok = contigs[k].strandid[1] == strand ? 1 : 0;
        c.push_back({k, ok, contigs[k].pos[ok], true});
        stack.push_back(k);
      }
    }
    out.push_back(c);
  }
  return out;
}

struct Origin {
  int start = 0, end = 0;
  char strand = '+';
  std::string kind;
};

inline std::map<std::string, Origin> read_origins(const std::string &file) {
  std::map<std::string, Origin> m;
  std::istringstream in(read_file(file));
  std::string line;
  // The first line holds the column heads and is dropped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name;
    Origin o;
    ls >> name >> o.start >> o.end >> o.strand >> o.kind;
    m[name] = o;
  }
  return m;
}

}  // namespace vesk_test
