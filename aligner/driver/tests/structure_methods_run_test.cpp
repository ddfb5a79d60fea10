// Runs of the built zorvak with the built-in structure methods on structure
// files given as inputs: each file is the structure of the sequence read
// from it, and the records that name this program as their aligner align
// with the structure aligner of the program itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver_test_support.h"

namespace {

const std::string DATA = std::string(ZV_DRIVER_TEST_DATA) + "/structures";

TEST(StructureMethodsRun, PdbPairAlignsTwoStructureFiles) {
  Sandbox box;
  const std::string out = box.path("pair.fasta_aln");
  // no program of the aligner's name on the PATH: the method runs inside
  const Zorvak_run run = box.run({"-in", DATA + "/helix_a.pdb", DATA + "/helix_b.pdb", "-method", "pdb_pair",
                                  "-n_core", "1", "-output", "fasta_aln", "-outfile", out},
                                 {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(out), read_file(DATA + "/helix_pair.fasta_aln"));
  EXPECT_EQ(run.err.find("PG_NOT_INSTALLED"), std::string::npos) << run.err;
  // the pair went to the structure aligner, which keeps its result
  EXPECT_EQ(run.err.find("proba_pair will be used instead"), std::string::npos) << run.err;
  bool kept = false;
  for (const auto &e : std::filesystem::recursive_directory_iterator(box.dir()))
    kept = kept || e.path().filename() == "1ZVA_1ZVB.gotoh_pair_wise.align_pdb";
  EXPECT_TRUE(kept);
}

TEST(StructureMethodsRun, ThreadPairAlignsAStructureWithASequence) {
  Sandbox box;
  const std::string seq = box.write("free.fa", ">free\nMKDLEAKIRLW\n");
  const std::string out = box.path("thread.fasta_aln");
  const Zorvak_run run = box.run({"-in", DATA + "/helix_a.pdb", "S" + seq, "-method", "thread_pair", "-n_core",
                                  "1", "-output", "fasta_aln", "-outfile", out},
                                 {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(out), ">1ZVA\nMKDLEAKIRELW\n>free\nMKDLEAKIRLW-\n");
  EXPECT_EQ(run.err.find("proba_pair will be used instead"), std::string::npos) << run.err;
}

// Structure files attached through a template list are stored as the run's
// outputs and listed at its end, after the alignment files.
TEST(StructureMethodsRun, TemplateFilesAreListedWithTheOutputs) {
  Sandbox box;
  for (const char *pdb : {"helix_a.pdb", "helix_b.pdb"})
    std::filesystem::copy_file(DATA + "/" + pdb, box.path(pdb));
  box.write("hp.fa", ">a\nMKDLEAKIRELW\n>b\nMKDIEAKLRQLW\n");
  box.write("tl.txt", ">a _P_ helix_a.pdb\n>b _P_ helix_b.pdb\n");
  const Zorvak_run run = box.run({"hp.fa", "-template_file", "tl.txt", "-n_core", "1"}, {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t results = run.err.find("OUTPUT RESULTS");
  ASSERT_NE(results, std::string::npos) << run.err;
  const std::string listed = run.err.substr(results);
  EXPECT_NE(listed.find("Name= hp.aln"), std::string::npos) << listed;
  for (const char *pdb : {"helix_a.pdb", "helix_b.pdb"})
    EXPECT_NE(listed.find(std::string("#### File Type= Template PDB struc Format= pdb             Name= ") + pdb),
              std::string::npos)
        << listed;
}

}  // namespace
