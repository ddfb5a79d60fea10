// quorix_gendata: writes a generated taxonomy and ensemble file.
//   quorix_gendata -d DIR [-N nodes] [-r reads] [-t tools] [-o ensemble] [-s seed] [-u unknown-rate]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen.h"

// Reads the options, builds the taxonomy in memory and writes whichever of the two outputs was
// named. The tree is built even when only -o is given, because the ensemble lines are made from
// it; running twice with the same -N and -s therefore gives matching files. Bad usage ends with
// status 2, a failed write with 1, and a failed taxonomy write skips the ensemble.
int main(int argc, char **argv) {
  std::string dir, ensemble;
  // Without -r, reads stays 0 and write_ensemble is asked for no lines, even when -o is given.
  size_t nodes = 100000, reads = 0;
  unsigned tools = 3;
  uint64_t seed = 1;
  double unknown = 0.0;
  int c;
  while ((c = getopt(argc, argv, "d:N:r:t:o:s:u:")) != -1) {
    switch (c) {
      case 'd': dir = optarg; break;
      case 'N': nodes = std::strtoull(optarg, nullptr, 10); break;
      case 'r': reads = std::strtoull(optarg, nullptr, 10); break;
      case 't': tools = unsigned(std::strtoul(optarg, nullptr, 10)); break;
      case 'o': ensemble = optarg; break;
      case 's': seed = std::strtoull(optarg, nullptr, 10); break;
      case 'u': unknown = std::strtod(optarg, nullptr); break;
      default:
        std::fprintf(stderr, "usage: %s -d DIR [-N nodes] [-r reads] [-t tools] [-o ensemble] [-s seed] [-u rate]\n",
                     argv[0]);
        return 2;
    }
  }
  if (dir.empty() && ensemble.empty()) {
    std::fprintf(stderr, "%s: nothing to write (give -d and/or -o)\n", argv[0]);
    return 2;
  }
  quorix::gen::GenTaxonomy tax = quorix::gen::make_taxonomy(nodes, seed);
  if (!dir.empty() && !quorix::gen::write_taxonomy(dir, tax)) {
    std::fprintf(stderr, "%s: cannot write the taxonomy files in %s\n", argv[0], dir.c_str());
    return 1;
  }
  if (!ensemble.empty() && !quorix::gen::write_ensemble(ensemble, tax, reads, tools, seed, unknown)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], ensemble.c_str());
    return 1;
  }
  return 0;
}
