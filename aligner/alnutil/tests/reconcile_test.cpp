/*
 * Checks how rows are matched by name to reference sequences and how their residues are
 * renumbered. fix_aln_seq reorders the alignment and stores the numbers in its res_cache, which
 * aln2pos_simple then follows, while the set and index functions return tables that the caller
 * frees. In res_cache and the set tables residues count from 1 and 0 means no counterpart.
 * get_res_index and change_residue_coordinate count from 0 and use -1 instead.
 */
#include "alnutil/reconcile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;
using V = std::vector<int>;
using SV = std::vector<std::string>;

namespace {
// The expected numbers below are positions in this string of 19 residues, so a change to it alters
// them.
const char *kSeq = "MKVLAAGIVGLLLAAHWQT";
}

TEST(Reconcile, RowsMappedOntoTheirSequences) {
  Sequence *S = make_seq({{"same", kSeq}, {"short", kSeq}, {"longer", kSeq}});
  std::string lacking = std::string("--") + (kSeq + 2);               // lacks residues 1 and 2
  std::string extra = std::string(kSeq, 10) + "W" + (kSeq + 10);     // one residue more
  std::string lower = kSeq;
  for (char &c : lower) c = (char)tolower(c);
  lower += "-";
  // The extra residue makes one row 20 long, so the others are padded with gaps to the same width.
  Alignment *A = make_aln({{"ghost", std::string(20, 'A')}, {"longer", extra}, {"short", lacking + "-"},
                           {"same", lower}});
  fix_aln_seq(A, S);
  EXPECT_EQ(names_of(A), (SV{"same", "short", "longer"}));  // reordered, ghost dropped
  ASSERT_NE(A->res_cache, nullptr);
  EXPECT_EQ(ints(A->res_cache[0], 4), (V{-1, 1, 2, 3}));
  EXPECT_EQ(A->res_cache[1][1], 3);
  // This row lacks residues 1 and 2, so its first residue is number 3 and its 17th is 17 + 2 = 19.
  EXPECT_EQ(A->res_cache[1][17], 19);
  EXPECT_EQ(A->res_cache[2][10], 10);
  // The inserted W is the 11th residue and has no counterpart, hence 0. From the 12th on the
  // numbers lag by one.
  EXPECT_EQ(A->res_cache[2][11], 0);
  EXPECT_EQ(A->res_cache[2][12], 11);
  EXPECT_EQ(A->order[2][0], 2);
  int **pos = aln2pos_simple(A, A->nseq);
  EXPECT_EQ(ints(pos[1], 4), (V{-1, -1, 3, 4}));  // residue numbers of the reference
  free_int(pos, -1);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(ReconcileDeathTest, DifferentSequencesWithTheSameName) {
  Sequence *S = make_seq({{"p", "WWWWWWWWWWWWWWWWWWWW"}});
  Alignment *A = make_aln({{"p", "YYYYYYYYYYYYYYYYYYYY"}});
  // Twenty W against twenty Y have no identical residue, so the shared name can't mean the same
  // sequence and the program exits.
  EXPECT_EXIT(fix_aln_seq(A, S), testing::ExitedWithCode(1),
              "Two different sequences have the same name: p.*rename it with a non-PDB identifier such as seq_p");
  free_aln(A);
  free_sequence(S, -1);
}

// A row that its sequence holds whole is mapped by where it stands, without
// an alignment; only a row that differs is aligned (and printed).
TEST(Reconcile, DebugPrintsTheAlignment) {
  Sequence *S = make_seq({{"s", kSeq}, {"t", kSeq}});
  // Both rows start at residue 2 of the reference. The W replaces residue 6, which keeps this row
  // from being found whole in its sequence, so it is aligned and printed.
  std::string changed = kSeq + 1;
  changed[4] = 'W';
  Alignment *A = make_aln({{"s", changed}, {"t", std::string(kSeq + 1)}});
  setenv("DEBUG_RECONCILIATION", "1", 1);
  testing::internal::CaptureStderr();
  fix_aln_seq(A, S);
  std::string err = testing::internal::GetCapturedStderr();
  // The variable belongs to the whole process and would make later tests print as well.
  unsetenv("DEBUG_RECONCILIATION");
  EXPECT_NE(err.find("[DEBUG_RECONCILIATION:fix_aln_seq]\nReconciliation of s\nA=Ref_sequence\nB=New_seq"),
            std::string::npos);
  EXPECT_EQ(err.find("Reconciliation of t"), std::string::npos);
  EXPECT_EQ(A->res_cache[0][1], 2);
  EXPECT_EQ(A->res_cache[1][1], 2);
  EXPECT_EQ(A->res_cache[1][18], 19);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(Reconcile, SetAgainstSet) {
  Sequence *S1 = make_seq({{"a", "mkvlaagivg"}, {"b", "KVLAAGIVG"}, {"c", "AAAA"}, {"d", "WWWWWW"}});
  strcpy(S1->type, "PROTEIN");
  Sequence *S2 = make_seq({{"b", "MKVLAAGIVG"}, {"a", "MKVLAAGIVG"}, {"d", "KKKKKK"}});
  testing::internal::CaptureStderr();
  int **t = fix_seq_seq(S1, S2);
  std::string err = testing::internal::GetCapturedStderr();
  // Cell 0 is the index of the sequence with the same name in S2, and the cells after it are
  // residue numbers. Both a and b could match either sequence there, so the name decides: a goes
  // to 1 and b to 0.
  EXPECT_EQ(ints(t[0], 4), (V{1, 1, 2, 3}));
  EXPECT_EQ(ints(t[1], 4), (V{0, 2, 3, 4}));
  EXPECT_EQ(t[2][0], -1);
  // A name absent from S2 gives -1. Sequence d still gets its index although nothing in it
  // matches, and the doubt is reported on stderr.
  EXPECT_EQ(t[3][0], 2);
  EXPECT_NE(err.find("Unreliable reconciliation for sequence d. If it is a PDB, check source file"), std::string::npos);
  free_int(t, -1);
  Alignment *A = make_aln({{"b", "-KVL-AAGIVG"}});
  t = fix_aln_seq_new(A, S2);
  EXPECT_EQ(ints(t[0], 3), (V{0, 2, 3}));
  free_int(t, -1);
  free_aln(A);
  free_sequence(S1, -1);
  free_sequence(S2, -1);
}

TEST(Reconcile, HiddenResidues) {
  Sequence *S = make_seq({{"s", "ABCDEF"}, {"t", "GHIJ"}});
  Alignment *A = make_aln({{"s", "-BC-D"}, {"t", "GHIJ-"}});
  A->S = S;
  // One residue of the sequence precedes the row, so B counts as residue 2. The row covers 2 to 4,
  // and 1, 5 and 6 come out as hidden marks.
  A->order[0][1] = 1;
  Sequence *D = get_defined_residues(A);  // no res_cache: residues numbered from the order record
  EXPECT_STREQ(D->seq[0], ">BCD>>");
  EXPECT_STREQ(D->seq[1], "GHIJ");
  Alignment *B = make_aln({{"t", "GH-IJ"}});
  // Row 0 of B belongs to sequence 1, and res_cache is filled under that sequence index, not under
  // the row number.
  B->order[0][0] = 1;
  B->res_cache = declare_int(2, 6);
  for (int r = 1; r <= 4; r++) B->res_cache[1][r] = r;
  strcpy(D->seq[1], "G>I>");
  // Residues 2 and 4 are hidden in D, so H and J are overwritten, while the gap between them keeps
  // its column.
  thread_defined_residues_on_aln(B, D);
  EXPECT_STREQ(B->seq_al[0], "G>-I>");
  EXPECT_EQ(verify_aln(A, S, "check"), 1);
  int **cols = fix_seq_aln(S, A, nullptr);
  // Cell k is the column, counted from 1, of the row's k-th residue: B, C and D stand in columns
  // 2, 3 and 5.
  EXPECT_EQ(ints(cols[0], 4), (V{0, 2, 3, 5}));
  EXPECT_EQ(ints(cols[1], 5), (V{0, 1, 2, 3, 4}));
  free_int(cols, -1);
  // X sits at index 2 of the row. One skipped residue and B come before it, so it is compared with
  // index 2 of ABCDEF, which is C.
  A->seq_al[0][2] = 'X';
  EXPECT_EXIT(verify_aln(A, S, "check"), testing::ExitedWithCode(1), "check\nResidue \\[X 2, C 2\\] line 0 seq 0");
  free_aln(B);
  free_sequence(D, -1);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(Reconcile, ResidueIndexBetweenVersions) {
  int *idx = get_res_index("ACDEF", "ACDEF");
  EXPECT_EQ(ints(idx, 6), (V{0, 1, 2, 3, 4, -1}));
  vfree(idx);
  idx = get_res_index("MKVLAAGIVG", "MKVAAGIVG");
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[9], 8);
  // Ten residues plus the closing -1 make 11 cells. The missing L shifts what follows it by one,
  // so index 9 maps to 8.
  EXPECT_EQ(read_array_size(idx, sizeof(int)), 11);
  vfree(idx);
  EXPECT_EQ(get_res_index(nullptr, "A"), nullptr);
  const char *a = "WWKVLAAGIVG", *b = "KVLAAGIVG";
  // Index 2 of a is the K that opens b. Index 0 is a W with no partner, and 50 lies beyond the
  // end, so both give -1.
  EXPECT_EQ(change_residue_coordinate(a, b, 2), 0);
  EXPECT_EQ(change_residue_coordinate(a, b, 0), -1);
  EXPECT_EQ(change_residue_coordinate(a, b, 50), -1);
}
