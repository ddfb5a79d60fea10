// Runs of the built zorvak that reduce or build the library in other ways:
// filtering and shrinking, the k-tuple library, the fold libraries of the
// "rna4" extension, master-sequence libraries (child runs of the program
// itself) and the gene-prediction action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

int count_of(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) n++;
  return n;
}

}  // namespace

TEST(LibraryVariants, FilteredAndShrunkLibrariesAlign) {
  Sandbox box;
  const std::string out = box.path("three.aln");
  const Zorvak_run run = box.run({DATA + "/three.fa", "-method", "fast_pair", "-extend", "30", "-filter_lib", "30",
                                  "-shrink_lib", "1", "-outfile", out, "-output", "clustalw_aln"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("is not available in this build"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("SHRINK Constraint List ["), std::string::npos) << run.err;
  EXPECT_NE(read_file(out).find("prot3"), std::string::npos);
}

// "ktup_msa": one job adds the pairs of the words that the sequences share.
TEST(LibraryVariants, KtupMsaLibraryAligns) {
  Sandbox box;
  const std::string out = box.path("ktup.fasta_aln");
  const Zorvak_run run = box.run({DATA + "/three.fa", "-in", "Mktup_msa", "-output", "fasta_aln", "-outfile", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(out), read_file(DATA + "/run/three_ktup_msa.fasta_aln"));
}

// The "rna4" extension folds every sequence first; the fold libraries are
// files of the run's temporary folder.
TEST(LibraryVariants, Rna4ExtensionFoldsTheSequences) {
  Sandbox box;
  const std::string out = box.path("rna4.fasta_aln");
  const Zorvak_run run =
      box.run({DATA + "/rna.fa", "-extend_mode", "rna4", "-output", "fasta_aln", "-outfile", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(out), read_file(DATA + "/run/rna_rna4.fasta_aln"));
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(box.dir())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"home", "tmp", "rna.dnd", "rna4.fasta_aln"}));
}

// Method files naming the internal methods of the special scorers: without
// profiles or transmembrane templates they score by the matrix.
TEST(LibraryVariants, MethodFilesOfTheSpecialScorers) {
  for (const char *exe : {"blast_pair", "lalign_blast_pair", "tm_slow_pair"}) {
    SCOPED_TRACE(exe);
    Sandbox box;
    const std::string method = box.write(std::string(exe) + ".zv_method",
                                         std::string("ZV_METHOD_FORMAT_01\nEXECUTABLE ") + exe +
                                             "\nALN_MODE pairwise\nOUT_MODE fL\nIN_FLAG no_name\nOUT_FLAG no_name\n"
                                             "SEQ_TYPE S\nADDRESS built_in\nPROGRAM zorvak\n");
    const std::string out = box.path("out.fasta_aln");
    const Zorvak_run run =
        box.run({DATA + "/three.fa", "-in", "M" + method, "-output", "fasta_aln", "-outfile", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = read_file(out);
    for (const char *name : {">prot1\n", ">prot2\n", ">prot3\n"}) EXPECT_EQ(count_of(text, name), 1) << text;
  }
}

// Method files naming the residue and dipeptide matrix methods: they read
// their matrix from the working folder; a missing file stops the run with
// its name, a given one is used.
TEST(LibraryVariants, MatrixFileMethods) {
  const std::pair<const char *, const char *> cases[] = {{"monoaa_slow_pair", "monoaa_mat.mat"},
                                                         {"diaa_slow_pair", "diaa_mat.mat"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    Sandbox box;
    const std::string method = box.write(std::string(c.first) + ".zv_method",
                                         std::string("ZV_METHOD_FORMAT_01\nEXECUTABLE ") + c.first +
                                             "\nALN_MODE pairwise\nOUT_MODE fL\nIN_FLAG no_name\nOUT_FLAG no_name\n"
                                             "SEQ_TYPE S\nADDRESS built_in\nPROGRAM zorvak\n");
    const std::string seqs = box.write("short.fa", ">s1\nRVRRTWHGTSYGERLFDV\n>s2\nRVRRTWHKTSYGERLFKDL\n"
                                                   ">s3\nRVRRTWHGTSHGERLFVV\n");
    const std::vector<std::string> args = {seqs, "-in", "M" + method, "-output", "fasta_aln", "-outfile",
                                           box.path("out.fasta_aln")};
    const Zorvak_run missing = box.run(args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(std::string("the matrix file ") + c.second + " could not be read"), std::string::npos)
        << missing.err;
    const std::string pairs = c.second[0] == 'm' ? "# residues\nr r 5 0\nw w 8 0\nr w -2 0\n"
                                                 : "# dipeptides\nrv rv 6 0\nrv wh 1 0\nhg hg 4 0\n";
    box.write(c.second, pairs);
    const Zorvak_run given = box.run(args);
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(count_of(read_file(box.path("out.fasta_aln")), ">s"), 3);
  }
}

TEST(LibraryVariants, MasterSequenceLibraryFromChildRuns) {
  Sandbox box;
  const std::string lib = box.path("plib.zv_lib");
  // "_PLIB_3": two masters are added, a third is announced
  // the method names the program: it must be on the search path
  const std::string bin = std::filesystem::path(ZORVAK_BIN).parent_path().string();
  const Zorvak_run run = box.run({DATA + "/three.fa", "-method", "plib_msa", "-master", "_n_2_LONG_PLIB_3",
                                  "-lib_only", "1", "-out_lib", lib},
                                 {"PATH=" + bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.err, "\n\tMaster Sequence: "), 2) << run.err;
  const std::string text = read_file(lib);
  EXPECT_EQ(text.compare(0, 19, "! ZV_LIB_FORMAT_01\n"), 0) << text;
  EXPECT_NE(text.find("#1 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#1 3\n"), std::string::npos) << text;
}

TEST(LibraryVariants, GenePredictionWritesThePredictedGenes) {
  Sandbox box;
  const std::string out = box.path("genes.fasta_seq");
  const Zorvak_run run = box.run({DATA + "/genes.fa", "-genepred", "-type", "DNA", "-relax_lib", "0", "-output",
                                  "fasta_seq", "-outfile", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("\nSCORE_MODE: nsd\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Selected Cycle: "), std::string::npos) << run.err;
  const std::string text = read_file(out);
  EXPECT_EQ(count_of(text, ">gene"), 3) << text;
}
