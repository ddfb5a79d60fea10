// Alignments saved as library files and the column-pair hit matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib_test_util.h"
#include "library/evaluation.h"
#include "library/hit_matrix.h"
#include "library/lib_file.h"
#include "library/lib_outputs.h"
#include "library/triplet_scores.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_utils.h"

using namespace zvl;

namespace {

// X and Y aligned residue for residue; the library holds X1-Y1 (weight 100)
// and X2-Y2 (weight 50).
struct Pair_lib {
  // Members are initialised in declaration order: S must stay ahead of CL and A, which are built
  // on it.
  Sequence *S = make_seq({{"X", "ac"}, {"Y", "ad"}});
  Constraint_list *CL = make_lib(S);
  Alignment *A = aln_of(S, {"ac", "ad"});
  Pair_lib()
  {
    add_pair(CL, 0, 1, 1, 1, 100);
    add_pair(CL, 0, 2, 1, 2, 50);
    // Scores are looked up through this function pointer, so it has to be set before a writer asks
    // for pair scores.
    CL->evaluate_residue_pair = residue_pair_non_extended_list;
    // The writers that receive just the alignment find the library through this pointer.
    A->CL = CL;
  }
  ~Pair_lib()
  {
    // free_aln leaves S alone; the set goes with the library in the next call.
    free_aln(A);
    free_constraint_list_full(CL);
  }
};

TEST(LibOutputs, PairScoresOfTheAlignmentsLibrary)
{
  Pair_lib t;
  const std::string out = temp_path("aln2lib");
  ASSERT_EQ(output_aln_library(out.c_str(), t.A), 1);
  const std::string l = slurp(out);
  // rfind with position 0 can match at the start alone, which makes it a prefix test.
  EXPECT_EQ(l.rfind("! ZV_LIB_FORMAT_01\n", 0), 0u) << l;
  // Sequences 0 and 1 are numbered from 1 in the file. The stored weights 100 and 50 come out as
  // 1000 and 500, keeping their 2 to 1 ratio.
  EXPECT_NE(l.find("#1 2\n\t    1     1  1000 \n\t    2     2   500 \n"), std::string::npos) << l;
  remove(out.c_str());
}

TEST(LibOutputs, AttachedLibraryWholeOrOnePair)
{
  Pair_lib t;
  const std::string whole = temp_path("whole");
  // The mode is passed as a writable buffer because output_constraints may change it, as the pair
  // mode below shows.
  std::string mode = "sim";
  output_constraints(whole.c_str(), &mode[0], t.A);
  const std::string w = slurp(whole);
  EXPECT_EQ(w.rfind("! ZV_LIB_FORMAT_01\n2\nX 2 ac\nY 2 ad\n", 0), 0u) << w;
  EXPECT_NE(w.find("#1 2\n"), std::string::npos) << w;

  const std::string pair = temp_path("pair");
  std::string pair_mode = "extended_pair_Y_X";
  output_constraints(pair.c_str(), &pair_mode[0], t.A);
  // The call cuts the sequence names off the mode in place. The std::string keeps its old length,
  // so the comparison goes through c_str(), which stops at the new end.
  EXPECT_EQ(pair_mode.c_str(), std::string("extended_pair"));
  // The names in the mode set the order: Y comes first although the set holds X first.
  EXPECT_EQ(slurp(pair).rfind("! ZV_LIB_FORMAT_01\n2\nY 2 ad\nX 2 ac\n", 0), 0u) << slurp(pair);

  for (const std::string &f : {whole, pair}) remove(f.c_str());
}

TEST(LibOutputs, NewLibraryFromTheRowsWhenNoneIsAttached)
{
  Alignment *A = declare_aln2(2, 8);
  strcpy(A->name[0], "u");
  strcpy(A->name[1], "v");
  // The gaps sit in different columns, yet both rows reduce to the same two residues, "ac", in the
  // file.
  strcpy(A->seq_al[0], "ac-");
  strcpy(A->seq_al[1], "a-c");
  // Row 1 must point at sequence 1 of the set that is made from the rows.
  A->order[1][0] = 1;
  A->nseq = 2;
  A->len_aln = 3;
  const std::string out = temp_path("rows");
  std::string mode = "sim";
  output_constraints(out.c_str(), &mode[0], A);
  const std::string l = slurp(out);
  EXPECT_EQ(l.rfind("! ZV_LIB_FORMAT_01\n2\nu 2 ac\nv 2 ac\n", 0), 0u) << l;
  EXPECT_EQ(A->S, nullptr);  // the set made from the rows is not left behind
  free_aln(A);
  remove(out.c_str());
}

// Every library file the writers make reads back: each ends with the line
// that tells the readers it is whole ("! SEQ_1_TO_N", or the "! CPU" line
// of a library without entries).
TEST(LibOutputs, EveryLibraryWriterIsReadBack)
{
  Pair_lib t;
  std::vector<std::string> files;
  // Returns a copy, which lives until the end of the calling statement, so c_str() stays valid
  // during the call even when the vector grows later.
  auto file_of = [&](const char *tag) {
    files.push_back(temp_path(tag));
    return files.back();
  };
  output_aln_library(file_of("aln2lib").c_str(), t.A);
  for (const char *mode : {"sim", "extended_pair_Y_X", "extended_lib"}) {
    // A fresh copy for each run, since the call may shorten the mode and a literal must not be
    // written to.
    std::string m = mode;
    output_constraints(file_of("constraints").c_str(), &m[0], t.A);
  }
  // save_constraint_list hands back the open stream; closing it flushes the text before the file
  // is read below.
  vfclose(save_constraint_list(t.CL, 0, 0, file_of("plain").c_str(), nullptr, "lib", nullptr));
  sp_triplet_zorvak_evaluate_output2(t.A, t.CL, file_of("sp").c_str());
  save_contact_constraint_list(t.CL, file_of("contacts").c_str());
  // One sequence and no entries give the file that ends with the "! CPU" line, and the reason the
  // check below accepts a single sequence.
  Sequence *E = make_seq({{"X", "ac"}});
  Constraint_list *empty = make_lib(E);
  vfclose(save_constraint_list(empty, 0, 0, file_of("empty").c_str(), nullptr, "lib", nullptr));
  free_constraint_list_full(empty);
  for (const std::string &f : files) {
    SCOPED_TRACE(slurp(f));
    Constraint_list *R = read_constraint_list_file(nullptr, f.c_str());
    ASSERT_NE(R, nullptr);
    EXPECT_GE(R->S->nseq, 1);
    free_constraint_list_full(R);
    remove(f.c_str());
  }
}

TEST(HitMatrix, IdentityOfColumnPairs)
{
  Sequence *S = make_seq({{"p", "AAW"}, {"q", "AAC"}});
  Alignment *A = aln_of(S, {"AAW", "AAC"});
  const std::string base = temp_path("cols");
  // Output names derive from this file name: the matrix file turns the last dot into an underscore
  // (".x_aln.hit_matrix"), while the HTML name is appended to ".x.aln" as it stands.
  set_text_row(A->file, 0, (base + ".x.aln").c_str());
  testing::internal::CaptureStdout();
  aln2hitMat(A, "_MODE_id__MATRIX_idmat");
  const std::string said = testing::internal::GetCapturedStdout();
  // Progress counts columns from 0, so three columns print 0, 1, 2.
  EXPECT_NE(said.find("Process positions\n0, 1, 2, \n[END] aln to hit matrix\n"), std::string::npos) << said;
  const std::string m = slurp(base + ".x_aln.hit_matrix");
  // Columns 1 and 2 are identical; column 3 (W over C) matches neither.
  EXPECT_EQ(m.substr(0, 22), "100.00 100.00   0.00 \n") << m;
  EXPECT_TRUE(exists(base + ".x.alnhit_html"));
  free_aln(A);
  // The set is freed separately here because no library owns it.
  free_sequence(S, -1);
}

}  // namespace
