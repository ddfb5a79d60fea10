// What the readers' fuzz target leaves to a run with ZV_FUZZ_SCRIPTS=1: only
// the formats read through a script or the structure tools; the readers that
// run in process are fuzzed by default.
#include <gtest/gtest.h>

#include "formats/fuzz/fuzz_support.h"

TEST(FuzzSupport, InProcessReadersRunWithoutScripts)
{
  struct Case {
    const char *format;
    bool scripted;
  } cases[] = {{"clustal_aln", false}, {"msf_aln", false}, {"stockholm_aln", false}, {"fasta_aln", false},
               {"pir_seq", false},     {"blast_aln", true},  {"pdb_struc", true}};
  for (const Case &c : cases) EXPECT_EQ(fuzz_scripted_format(c.format), c.scripted) << c.format;
}
