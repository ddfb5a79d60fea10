/*
 * Checks alignments in which one sequence stands for a whole profile. The profile hangs on the
 * sequence's template record and is reached through the alignment's S pointer, so S must be set
 * before expanding or counting. Expansion replaces the row by the profile's members, while
 * counting takes the members' residues in its place. At the end the templates are freed before the
 * sequence set that refers to them.
 */
#include "alnutil/profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/column_counts.h"
#include "alnutil/templates.h"
#include "base/arrays.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;
using V = std::vector<int>;

namespace {

// Sequence i of S gets the profile P (owned by its new "_R_" record).
void give_profile(Sequence *S, int i, Alignment *P) {
  // The profile is put straight into the record, and seq2R_template_profile later hands back that
  // same alignment, which lets a test switch on its expand flag.
  X_template *X = fill_X_template(S->name[i], "p.aln", "_R_");
  X->R = P;
  set_seq_template(S, i, X);
}

}  // namespace

TEST(Profiles, ProfileRowExpandsIntoItsMembers) {
  Sequence *S = make_seq({{"a", "ACD"}, {"prf", "ACE"}, {"c", "AC"}, {"d", "ACD"}});
  give_profile(S, 1, make_aln({{"m1", "AC-E"}, {"m2", "ACKE"}, {"m3", "A--E"}}));
  Alignment *A = make_aln({{"a", "ACD-"}, {"prf", "AC-E"}, {"c", "AC--"}, {"d", "A-CD"}});
  A->S = S;
  EXPECT_EQ(prf_in_seq(S), 1);
  // The count is the four rows, prf included, plus its three members. Expansion below drops prf
  // itself, so it yields 4 - 1 + 3 = 6 rows.
  EXPECT_EQ(sub_aln2nseq_prf(A, 0, nullptr), 4 + 3);
  EXPECT_EQ(expand_aln(A), A);  // the expand flag is not set
  seq2R_template_profile(S, 1)->expand = 1;
  Alignment *E = expand_aln(A);
  ASSERT_NE(E, A);
  EXPECT_EQ(E->nseq, 6);
  // Ordinary rows keep their order and the members follow at the end. The profile's fourth column,
  // E, is missing from the result because prf has just three residues to address columns with.
  EXPECT_EQ(names_of(E), (SV{"a", "c", "d", "m1", "m2", "m3"}));
  // prf's residues A C E sit in columns 0, 1, 3: profile columns 0, 1, 2.
  EXPECT_EQ(rows_of(E), (SV{"ACD-", "AC--", "A-CD", "AC--", "AC-K", "A---"}));
  free_aln(E);
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(Profiles, ScoreAlignmentExpandsInStep) {
  Sequence *S = make_seq({{"a", "AC"}, {"prf", "AC"}});
  give_profile(S, 1, make_aln({{"m1", "A-"}, {"m2", "AC"}}));
  seq2R_template_profile(S, 1)->expand = 1;
  Alignment *M = make_aln({{"a", "A-C"}, {"prf", "AC-"}});
  M->S = S;
  // The literal is split because a hex escape takes in every hex digit that follows, so the 8
  // would otherwise become part of it. The byte 0x7f marks the cells where the master has a gap.
  Alignment *N = make_aln({{"a", "9\x7f" "8"}, {"prf", "57\x7f"}, {"cons", "123"}});
  N->nseq = 2;  // the third row is the per-column row after the last
  N->S = S;
  N->score_seq[1] = 42;
  N->score_aln = 7;
  Alignment *E = expand_number_aln(M, N);
  ASSERT_EQ(E->nseq, 3);
  EXPECT_EQ(names_of(E), (SV{"a", "m1", "m2"}));
  // Row prf has the scores 5 and 7. Member m1 has a gap in its second column, so the 7 is replaced
  // by the gap mark, while m2 keeps both.
  EXPECT_EQ(std::string(E->seq_al[1]), std::string("5\x7f\x7f"));
  EXPECT_EQ(std::string(E->seq_al[2]), std::string("57\x7f"));
  // The per-column row moves from index 2 to index 3, staying just after the last counted row.
  EXPECT_STREQ(E->seq_al[3], "123");
  EXPECT_EQ(E->score_seq[2], 42);
  EXPECT_EQ(E->score_aln, 7);
  free_aln(E);
  free_aln(M);
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(ProfilesDeathTest, ScoreAlignmentShorterThanItsMaster) {
  Alignment *M = make_aln({{"a", "A"}, {"b", "A"}});
  Alignment *N = make_aln({{"a", "9"}});
  // The counts in the message are the score alignment's rows first, then the master's. The
  // parentheses are escaped because the text is a regular expression.
  EXPECT_EXIT(expand_number_aln(M, N), testing::ExitedWithCode(1), "Using as a master an expanded aln \\(1 2\\)");
  free_aln(M);
  free_aln(N);
}

TEST(Profiles, ColumnCountsOfAProfile) {
  Alignment *P = make_aln({{"m1", "AC"}, {"m2", "AK"}});
  aln2profile(P);
  ASSERT_NE(P->P, nullptr);
  EXPECT_STREQ(P->P->alphabet, "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY");
  EXPECT_NE(P->P->count, nullptr);
  EXPECT_NE(P->P->cons_count, nullptr);
  aln2profile(P);  // rebuilt, nothing leaks
  free_aln(P);
}

TEST(Profiles, ProfileRowCountsAsItsMembers) {
  Sequence *S = make_seq({{"a", "AC"}, {"prf", "AC"}});
  give_profile(S, 1, make_aln({{"m1", "AK"}, {"m2", "A-"}, {"m3", "GK"}}));
  Alignment *A = make_aln({{"a", "AC"}, {"prf", "AC"}});
  A->S = S;
  // column 0: A of row a, then the members' A, A, G; column 1: C, then K, -, K
  int **t = aln2count_mat2(A);
  // From the fourth cell on, entries are triples of residue, count and percentage: A is 3 of 4, so
  // 75. In column 1 the gap is left out of the total, so C is 1 of 3, truncated to 33.
  EXPECT_EQ(ints(t[0], 9), (V{2, 8, 0, 'a', 3, 75, 'g', 1, 25}));
  EXPECT_EQ(ints(t[1], 9), (V{2, 8, 1, 'c', 1, 33, 'k', 2, 66}));
  EXPECT_EQ(t[2][1], 4);
  free_int(t, -1);
  int row = 1;
  // With prf as the single selected row, the total is its three members: A is 2 of 3, truncated to
  // 66.
  t = sub_aln2count_mat2(A, 1, &row);
  EXPECT_EQ(ints(t[0], 6), (V{2, 8, 0, 'a', 2, 66}));
  free_int(t, -1);
  aln2profile(A);
  EXPECT_EQ(A->P->count2[2][1], 4);
  EXPECT_EQ(ints(A->P->count2[1], 9), (V{2, 8, 1, 'c', 1, 33, 'k', 2, 66}));
  free_aln(A);
  free_seq_templates(S);
  free_sequence(S, -1);
}
