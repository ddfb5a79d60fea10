// The evaluation steps of the reformatting tool and the dispatcher rows of
// the library, local-alignment, exon and matrix outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "reformat/output_dispatch.h"
#include "reformat/pair_reports.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

using zvt::make_aln;
using zvw::path;
using zvw::slurp;

namespace {

// These tests check the program at two levels. The evaluation and weighting tests run the built
// binary through the shell in a folder of their own, then compare exit status, captured output and
// the files left behind; Outcome carries the first two. The dispatcher tests call main_output in
// the test process on small hand-made data sets and read back the file it wrote. Calls expected to
// end the run go through EXPECT_EXIT, which isolates them in a child process, so the data sets
// stay usable afterwards.
struct Outcome {
  int status;
  std::string out, err;
};

// zorvak with the given arguments in folder dir (made, with its own home
// and temporary folder).
Outcome zorvak(const std::string &dir, const std::string &args)
{
  const std::string home = dir + "/home";
  std::system(("mkdir -p '" + home + "'").c_str());
  // The arguments are pasted in unquoted so that the shell splits them into words; a caller must
  // quote shell characters itself. The redirections come after the cd, so both captures land in
  // the folder and a second run there overwrites them.
  const std::string command = "cd '" + dir + "' && HOME='" + home + "' TMPDIR='" + home + "' '" + ZV_ZORVAK + "' " +
                              args + " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  // A status of -1 marks a command that did not exit normally, which no expected exit code can
  // match.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir + "/out.txt"), slurp(dir + "/err.txt")};
}

std::string folder_with_alignment(const std::string &name)
{
  const std::string dir = path(name);
  std::system(("mkdir -p '" + dir + "'").c_str());
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // program reads it.
  std::ofstream(dir + "/a.fasta") << ">s1\nAC\n>s2\nAW\n";
  return dir;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

// A and C always score positively against themselves under blosum62, C
// against W negatively: the residues of column 1 score 9, those of column 2
// score 0.
TEST(EvaluateStep, MatrixEvaluationAsScoreDigits)
{
  const std::string dir = folder_with_alignment("evaluate_matrix");
  const Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +evaluate blosum62mt -output score_ascii");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\ns1   90\ns2   90\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ns1   :  50\n"), std::string::npos) << r.out;
}

TEST(EvaluateStep, UnknownOrMissingModeEndsTheRun)
{
  const std::string dir = folder_with_alignment("evaluate_unknown");
  Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +evaluate bogus -output score_ascii");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("+evaluate mode [bogus] is unknown[FATAL]"), std::string::npos) << r.err;
  // The word after +evaluate is now the option -output. The empty brackets expected in the message
  // show that it must not be taken as the mode.
  r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +evaluate -output score_ascii");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("+evaluate mode [] is unknown"), std::string::npos) << r.err;
}

// Pair scores: column 1 against itself 4 positive pairs of 4, column 2
// against itself 2 of 4 (C-C and W-W), the two columns never positive.
TEST(EvaluateStep, HitMatrixFilesNamedAfterTheInput)
{
  const std::string dir = folder_with_alignment("hit_matrix");
  const Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +aln2hitMat _MODE_pairscore");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[START] aln to hit matrix\n\t   Mode:pairscore\n\t   Matrix:blosum62mt\n"), std::string::npos)
      << r.out;
  // Two rows against two rows give four ordered pairs per cell, self pairs included. For column 2
  // these are C-C, C-W, W-C and W-W; two are positive, hence 50.00. The file name is built from
  // a.fasta.
  EXPECT_EQ(slurp(dir + "/a_aln.hit_matrix"), "100.00   0.00 \n  0.00  50.00 \n");
  EXPECT_NE(slurp(dir + "/a.alnhit_html").find("<span class=value9>&nbsp;</span>"), std::string::npos);
  // Unlike an unknown +evaluate mode, an unknown mode here prints the help and ends with status 0.
  const Outcome help = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +aln2hitMat _MODE_other");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("+aln2hitMat| _MATRIX_  : matrix used"), std::string::npos) << help.out;
}

// The weighting program stand-in checks that clustalw left the tree and the
// distances, writes a weight of 0.25 per row and records the method word.
TEST(MsaWeightStep, WeightsFromTheProgramWithTemporaryWorkFiles)
{
  const std::string dir = folder_with_alignment("msa_weight");
  std::ofstream(dir + "/species.fasta") << ">s1\nA\n>s2\nA\n";
  // The script goes into home before the first run, which would otherwise be the one to create
  // that folder.
  std::system(("mkdir -p '" + dir + "/home'").c_str());
  const std::string weigher = dir + "/home/weigher";
  // The loop shifts one word at a time and keeps the value after each known option. An empty or
  // absent tree or distance file makes the script fail. The sed call turns a row header such as
  // >s1 into the line "s1 0.25", and method_seen is written relative to the working folder.
  std::ofstream(weigher)
      << "#!/bin/sh\n"
         "while [ $# -gt 1 ]; do case \"$1\" in -method) m=$2;; -aln) a=$2;; -tree) t=$2;; -dmatrix) d=$2;;\n"
         "  -weightfile) w=$2;; esac; shift; done\n"
         "[ -s \"$t\" ] && [ -s \"$d\" ] || exit 1\n"
         "printf '%s\\n' \"$m\" > method_seen\n"
         "{ echo SINGLE_SEQ_WEIGHT_FORMAT_01; sed -n 's/^>\\([^ ]*\\).*/\\1 0.25/p' \"$a\"; } > \"$w\"\n";
  std::system(("chmod +x '" + weigher + "'").c_str());
  // The single quotes are for the test's own shell, so the program receives m|touch>hacked as one
  // argument. The weigher must then record exactly that word, and no file named hacked may appear.
  const std::string method = "'m|touch>hacked'";
  Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -in2 species.fasta -action +msa_weight " + method +
                              " +species_weight");
  EXPECT_EQ(r.status, 1) << "no weighting program on the path";
  EXPECT_NE(r.err.find("needs the weighting program durvo_weight"), std::string::npos) << r.err;
  // The child process inherits this variable. It is removed right after the run, before the
  // assertion that could leave the test early, so later tests do not see it.
  setenv("METHOD_4_MSA_WEIGHTS", weigher.c_str(), 1);
  r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -in2 species.fasta -action +msa_weight " + method +
                      " +species_weight");
  unsetenv("METHOD_4_MSA_WEIGHTS");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Species s1 ---> 0.25"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Species s2 ---> 0.25"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir + "/method_seen"), "m|touch>hacked\n");
  EXPECT_FALSE(exists(dir + "/hacked"));
  // the work files went to the run's temporary folder and are gone
  std::system(("ls '" + dir + "' > '" + dir + "/home/listing'").c_str());
  // The listing is stored in home because the shell creates the target before ls runs, and it
  // would otherwise list itself. Any leftover work file in the folder would add a name and break
  // the comparison.
  EXPECT_EQ(slurp(dir + "/home/listing"), "a.fasta\nerr.txt\nhome\nmethod_seen\nout.txt\nspecies.fasta\n");
}

// The data set holds the caller's pointer, not a copy, so each test releases the alignment and the
// structure separately.
Sequence_data_struc *data_set(Alignment *A)
{
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = A;
  return D;
}

TEST(DispatcherRows, LibraryCacheAndOverviewOutputs)
{
  Alignment *A = make_aln({{"a", "AC-D"}, {"b", "A--D"}, {"c", "ACKD"}, {"d", "AC-E"}});
  Sequence_data_struc *D = data_set(A);
  const std::string prefix = path("rows");
  EXPECT_EQ(main_output(D, nullptr, nullptr, "lib", prefix.c_str()), 0);
  // The given name serves as a prefix here: four rows make 4*3/2 = 6 pairs, with one file for
  // each.
  for (const char *pair : {"_a_b", "_a_c", "_a_d", "_b_c", "_b_d", "_c_d"}) EXPECT_TRUE(exists(prefix + pair + ".lib"));
  const std::string cache = path("cache.txt");
  main_output(D, nullptr, nullptr, "cache_id", cache.c_str());
  EXPECT_NE(slurp(cache).find("hx-h"), std::string::npos) << slurp(cache);
  EXPECT_STREQ(A->seq_al[0], "AC-D");  // the data set is not changed
  Alignment *digits = make_aln({{"x", "0099/5"}});
  Sequence_data_struc *E = data_set(digits);
  const std::string ps = path("overview.ps");
  main_output(E, nullptr, nullptr, "compressed_ps", ps.c_str());
  const std::string p = slurp(ps);
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the leading text.
  EXPECT_EQ(p.rfind("%!PS-Adobe-2.0", 0), 0u);
  EXPECT_NE(p.find("1 setlinewidth\n"), std::string::npos);
  EXPECT_EQ(is_output_format_name("extended_pair_a_b"), 1);
  EXPECT_EQ(is_output_format_name("age_matrix10"), 1);
  free_aln(digits);
  vfree(E);
  free_aln(A);
  vfree(D);
}

// The residues of one score class change case (or become gaps) in a copy;
// the data sets stay as they were.
TEST(DispatcherRows, ScoreFiltersRewriteOneClass)
{
  Alignment *A = make_aln({{"a", "ACD"}, {"b", "ACE"}});
  A->residue_case = 2;  // as stored
  Sequence_data_struc *D = data_set(A);
  Sequence_data_struc *S = data_set(make_aln({{"a", "590"}, {"b", "590"}}));
  const std::string f = path("filtered.aln");
  main_output(D, nullptr, S, "lower5", f.c_str());
  // The digit ending the format name selects the class. Under scores 590 only column 1 has a 5, so
  // ACD becomes aCD.
  EXPECT_NE(slurp(f).find("\na               aCD\n"), std::string::npos) << slurp(f);
  main_output(D, nullptr, S, "filter0", f.c_str());
  // Column 3 scores 0, so ACE becomes AC-. The capital A also shows that the lower-casing of the
  // previous call did not carry over.
  EXPECT_NE(slurp(f).find("\nb               AC-\n"), std::string::npos) << slurp(f);
  EXPECT_STREQ(S->A->seq_al[0], "590");
  EXPECT_STREQ(A->seq_al[0], "ACD");
  EXPECT_EXIT(main_output(D, nullptr, nullptr, "upper3", f.c_str()), testing::ExitedWithCode(1),
              "You Need an evaluation File");
  // The score alignment is reachable only through S, so it must be freed before S.
  free_aln(S->A);
  vfree(S);
  free_aln(A);
  vfree(D);
}

TEST(DispatcherRows, MatrixOutputsNeedNoAlignment)
{
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->M = declare_int(256, 256);
  D->M[0][0] = 4;  // a against a
  const std::string mat = path("blast.mat");
  EXPECT_EQ(main_output(D, nullptr, nullptr, "blast_matrix", mat.c_str()), 0);
  const std::string m = slurp(mat);
  EXPECT_EQ(m.rfind("# BLAST_MATRIX FORMAT\n#ALPHABET=arndcqeghilkmfpstwyvbzx*\n", 0), 0u);
  // The alphabet begins with a and r, so row A opens with the stored 4 for a against a, then 0 for
  // a against r.
  EXPECT_NE(m.find("\nA     4     0"), std::string::npos) << m;
  const std::string header = path("header.txt");
  main_output(D, nullptr, nullptr, "header_matrix", header.c_str());
  // The first row holds a single number before the line ends.
  EXPECT_EQ(slurp(header).rfind("int new_mat[]={\n  4, \n", 0), 0u) << slurp(header);
  const std::string age = path("age.mat");
  main_output(D, nullptr, nullptr, "age_matrix2", age.c_str());
  EXPECT_NE(slurp(age).find("\nB    -2     0    -2"), std::string::npos) << slurp(age);
  free_int(D->M, -1);
  vfree(D);
  // This data set has neither alignment nor matrix, so the matrix output must end the run.
  Sequence_data_struc *none = declare_sequence_data_struc();
  EXPECT_EXIT(main_output(none, nullptr, nullptr, "matrix", mat.c_str()), testing::ExitedWithCode(1),
              "output matrix needs a matrix");
  vfree(none);
}

TEST(DispatcherRows, LibraryOutputsWithoutLibraryAndModelWithoutPath)
{
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AD"}});
  Sequence_data_struc *D = data_set(A);
  EXPECT_EXIT(main_output(D, nullptr, nullptr, "sp_ascii", path("sp.txt").c_str()), testing::ExitedWithCode(1),
              "output sp_ascii needs a library");
  EXPECT_EXIT(main_output(D, nullptr, nullptr, "aln2lib", path("x.lib").c_str()), testing::ExitedWithCode(1),
              "aln2lib needs an alignment with a library");
  // A missing path is milder than a missing library: the call returns 0, warns on stderr and
  // creates no file. Reading the captured text also ends the capture.
  testing::internal::CaptureStderr();
  EXPECT_EQ(output_model_aln(path("model.txt").c_str(), A), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING Could Not Output Model"), std::string::npos);
  EXPECT_FALSE(exists(path("model.txt")));
  // Without a library the residue pairs of the alignment become one.
  const std::string lib = path("sim.lib");
  main_output(D, nullptr, nullptr, "constraint_list", lib.c_str());
  const std::string l = slurp(lib);
  EXPECT_EQ(l.rfind("! ZV_LIB_FORMAT_01\n", 0), 0u) << l;
  // The two rows form one pair, and its header counts sequences from 1.
  EXPECT_NE(l.find("#1 2\n"), std::string::npos) << l;
  free_aln(A);
  vfree(D);
}

}  // namespace
