// End-of-run tips.
#include "driver/tips.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/debug_env.h"
#include "base/program_info.h"

namespace {

// Order matters here: an entry's position plus one is the number printed for it, and the entry at
// index 0 is the one that mode "one" shows on each call. That first entry also carries its own
// line end, unlike the others.
const std::vector<std::string> &tip_table() {
  static const std::vector<std::string> tips = {
      "Get the most accurate protein alignments with: zorvak <yourseq> -special_mode accurate [Slow]\n",
      "Change the Width of your MSA with the environement variable ALN_LINE_LENGTH (all formats)",
      // the option is "-profile" (there is no "-profiles")
      "Align 2 or more profiles with -profile= aln1, aln2",
      "-special_mode=ristral to fetch your structures automatically",
      "-special_mode=psizorvak to expand your sequences",
      "-special_mode=accurate The best we can do [slow]",
      "-special_mode=3dzorvak to combine sequences and structures",
      "-special_mode=mzorvak to combine alternative msa methods",
      "-special_mode=dmzorvak to combine alternative msa methods on debian",
      "-usetree=<file> to use your own guide tree",
      "-infile=<aln> -special_mode=evaluate to evaluate your own alignment",
      "-other_pg seq_reformat to access seq_reformat",
      "-other_pg extract_from_pdb to use our pdb retriever",
      std::string("All the latest versions on ") + ZV_WEB_ADDRESS,
      "-version to check for updates",
      "-output=html will produce a colored output",
      "-outorder=aligned will order the sequences according to the guide tree in newick",
      "-special_mode=quickaln will produce fast/low accuracy alignments",
      "-other_pg seq_reformat -in <aln> -action +trim %50 Will reduce the redundancy of your MSA",
      // "-tip" takes none, all or one
      "-tip=all to see all the tips, -tip=none will prevent them all",
      "-other_pg unpack_all will unpack all the perl scripts within zorvak",
  };
  return tips;
}

}  // namespace

FILE *zorvak_tip(FILE *stream, const char *mode) {
  const std::vector<std::string> &tips = tip_table();
  // A null mode counts as "none"; both pointers are tested before strcmp, which must not receive
  // null.
  if (!stream || !mode || !strcmp(mode, "none")) return stream;
  fprintf(stream, "\n# TIP :See The Full Documentation on %s\n", ZV_WEB_ADDRESS);
  if (!strcmp(mode, "all")) {
    // Tips go through %s, not as the format itself, because one of them holds a literal "%50".
    for (size_t i = 0; i < tips.size(); i++) fprintf(stream, "# TIP %d: %s\n", (int)i + 1, tips[i].c_str());
  } else if (!strcmp(mode, "one")) {
    vsrand(0);
    // The draw leaves out the first tip, printed anyway, so the table needs at least two entries
    // or the modulo divides by zero. With 21 tips k runs from 0 to 19; k = 19 prints tips[20] as
    // TIP 21.
    const int k = rand() % ((int)tips.size() - 1);
    // No line end in this format: the first tip's text brings its own.
    fprintf(stream, "# TIP %2s:  %s", "1", tips[0].c_str());
    fprintf(stream, "# TIP %2d:  %s\n", k + 2, tips[k + 1].c_str());
  }
  fprintf(stream, "\n");
  return stream;
}
