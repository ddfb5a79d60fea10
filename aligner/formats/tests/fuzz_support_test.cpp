// What the readers' fuzz target leaves to a run with ZV_FUZZ_SCRIPTS=1: only
// the formats read through a script or the structure tools; the readers that
// run in process are fuzzed by default.
#include <gtest/gtest.h>

#include <cstring>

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

// A record whose residues read PDB once their white space is dropped would
// fetch a structure: such inputs are left out.
TEST(FuzzSupport, StructureRecordsAreLeftOut)
{
  struct Case {
    const char *text;
    bool skipped;
  } cases[] = {{">x\nPDB\n", true}, {">x\nP D\nB\n", true}, {">x\nPD\tB\n", true}, {">x\nPDQ\n", false}};
  for (const Case &c : cases)
    EXPECT_EQ(fuzz_skip_structure_input(reinterpret_cast<const uint8_t *>(c.text), strlen(c.text)), c.skipped)
        << c.text;
}
