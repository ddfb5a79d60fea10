// The contig listing on standard output and the contig links file.
#include "output.h"

#include "assem.h"
#include "common.h"
#include "layout.h"

#include <string>

namespace vesk {

// The rows have to stand in the order of the OutputFile values, since output_file_name indexes the
// table by that value. Reads file "r.fa" with prefix "x" gives "r.fa.x.info" and
// "r.fa.con.x.results".
const OutputNaming kOutputNaming[kOutputFiles] = {
    {kInfoFile, ".", ".info"},          {kContigsFile, ".", ".contigs"}, {kContigQualsFile, ".", ".contigs.qual"},
    {kLinksFile, ".", ".contigs.links"}, {kSingletsFile, ".", ".singlets"}, {kAceFile, ".", ".ace"},
    {kResultsFile, ".con.", ".results"},
};

std::string output_file_name(const Assembly &a, const char *R, OutputFile file) {
  const OutputNaming &n = kOutputNaming[file];
  return std::string(R) + n.infix + a.opt.fnprefix + n.suffix;
}

std::vector<std::string> output_names(const Assembly &a, const char *R) {
  std::vector<std::string> names;
  for (const OutputNaming &n : kOutputNaming) names.push_back(output_file_name(a, R, n.file));
  return names;
}

namespace {
std::string listing_name(const Assembly &a, int read, int o) {
  char buf[64];
  Copynameorient(a, buf, read, o, 50);
  return buf;
}

// Recurses into each contained read before going on to the next, so a nested read stands right
// below its container and names it as parent. The chains end at -1; a loop in them would recurse
// without end.
void DoContained(Assembly &a, int x, const std::string &parent, int strand) {
  const LayoutNode *const contigs = a.layout.contigs;
  for (int c = contigs[x].firstcont; c != -1; c = contigs[c].nextcont) {
    int oc = contigs[c].strandid[1] == strand ? 1 : 0;
    std::string nm = listing_name(a, c, oc);
    std::printf("                    %s is in %s\n", nm.c_str(), parent.c_str());
    ++a.results.reads_num;
    DoContained(a, c, nm, strand);
  }
}
}  // namespace

void PresentLayout(Assembly &a, const char *fname) {
  LayoutNode *const contigs = a.layout.contigs;
  const int seg_num = a.reads.seg_num;
  int &reads_num = a.results.reads_num;
  FILE *links = take_output(a, fname, kLinksFile);
  for (int i = 0; i < seg_num; ++i) contigs[i].contignum = -1;
  std::printf("\nOverlaps            Containments  No. of Constraints Supporting Overlap\n\n");
  int number = 0;
  reads_num = 0;
  for (int i = 0; i < seg_num; ++i) {
    const LayoutNode &n = contigs[i];
    // Passes over contained reads, reads already numbered in an earlier walk, and a read alone in
    // its chain with nothing inside it.
    if (n.container != -1 || n.contignum != -1 || (n.otherend == i && n.firstcont == -1)) continue;
    int o;
    // For orientation o the opposite side must have no link, or the walk would enter a scaffold in
    // its middle and miss the contigs before it.
    if (n.freeend[1] && n.links[0] == 0 && IsRtStrand(a, i, 1)) o = 1;
    else if (n.freeend[0] && n.links[1] == 0 && IsRtStrand(a, i, 0)) o = 0;
    else continue;
    int t = i, ot = o, guard = 0;
    bool first_of_scaffold = true;
    while (true) {
      ++number;
      std::printf("******************* Contig %d ********************\n", number);
      const int strand = contigs[t].strandid[ot];
      int x = t, ox = ot, last = t, olast = ot, steps = 0;
      while (x >= 0) {
        std::string nm = listing_name(a, x, ox);
        if (a.cons.forescon) std::printf("%-60s %3d\n", nm.c_str(), contigs[x].support);
        else std::printf("%s\n", nm.c_str());
        ++reads_num;
        DoContained(a, x, nm, strand);
        // The scaffold's first read keeps -1, since the outer loop is already past it; the others
        // are numbered so that none of them starts a second walk.
        if (!first_of_scaffold) contigs[x].contignum = number;
        first_of_scaffold = false;
        last = x;
        olast = ox;
        int oo = ox;
        int y = chain_next(a, x, &oo);
        x = y;
        ox = oo;
        // A chain cannot hold more than seg_num reads, so a longer walk means a loop.
        if (++steps > seg_num) fatal("Error in contig chain");
      }
      const LayoutNode &L = contigs[last];
      if (L.links[olast] != 0 && ++guard <= seg_num) {
        std::printf("\nThe contigs above and below are linked by %d constraints.\n\n", L.links[olast]);
        // The next pass raises number before printing it, so number + 1 is the contig that
        // follows.
        std::fprintf(links, "\nContig%d and Contig%d are linked by %d constraints.\n", number, number + 1,
                     L.links[olast]);
        t = L.nbr[olast];
        ot = L.nbrorient[olast];
        continue;
      }
      break;
    }
  }
  a.results.contigs_num = number;
  close_output(links);
}

}  // namespace vesk
