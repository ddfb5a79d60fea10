// K-tuple distances and similarities, the ktup_msa library pairs, and the
// diagonal scorers and selectors of the banded engines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "pairwise/diagonals.h"
#include "pairwise/ktup.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

// A constant cost of 1 makes diagonal scores plain counts of matched residues, so the expected
// values can be worked out by hand.
int unit_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return 1; }

// The diagonal table's scores and hits by diagonal number.
struct Diagonals {
  std::vector<int> score, hits;
  int best;
  // Takes over the table and frees it. Its rows 1 to l1 + l2 - 1 are sorted by score and hold
  // number, score and hits, so they are re-indexed here by diagonal number.
  Diagonals(int **diag, int l1, int l2) : score((size_t)(l1 + l2 + 1)), hits((size_t)(l1 + l2 + 1)) {
    for (int r = 1; r < l1 + l2; r++) {
      score[(size_t)diag[r][0]] = diag[r][1];
      hits[(size_t)diag[r][0]] = diag[r][2];
    }
    // The sort is ascending, so the last row names the best diagonal.
    best = diag[l1 + l2 - 1][0];
    free_int(diag, -1);
  }
};

// Element 0 holds the count and the diagonals follow it. The list is freed here, so it must not be
// used after the call.
std::vector<int> diag_list(int *list) {
  std::vector<int> v(list + 1, list + 1 + list[0]);
  vfree(list);
  return v;
}

struct Two_rows {
  Alignment *A;
  Constraint_list *CL;
  zvp::Call call{1, 1};
  Two_rows(const std::string &a, const std::string &b, int diag_mode = 0) {
    A = zvp::make_aln({a, b});
    CL = zvp::test_list(-10, -1, 0, unit_cost);
    CL->diag_mode = diag_mode;
  }
  // The diagonal of residues i and j, counted from 0, has the number l1 - i + j, so the main
  // diagonal is l1.
  Diagonals rate(int k) {
    int **d = evaluate_diagonals(A, call.ns, call.ls, CL, 1, 0, nullptr, k);
    return Diagonals(d, (int)strlen(A->seq_al[0]), (int)strlen(A->seq_al[1]));
  }
  ~Two_rows() {
    free_aln(A);
    vfree(CL);
  }
};

TEST(KtupDistMat, IdenticalDisjointAndShortStrings) {
  char a[] = "ACDEFGHIKLMNPQ", b[] = "ACDEFGHIKLMNPQ", c[] = "WWWWWWWWWWWWWW", d[] = "ACDE";
  char *set[] = {a, b, c};
  int **D = ktup_dist_mat(set, 3, 6, "PROTEIN");
  EXPECT_EQ(D[0][1], 100);
  EXPECT_EQ(D[1][0], 100);
  EXPECT_EQ(D[0][0], 0);
  EXPECT_EQ(D[0][2], 70);  // no shared word: 30 units of distance
  EXPECT_EQ(D[2][1], 70);
  free_int(D, -1);
  // The shortest string sets the word length 4: its one word is a's first,
  // so from d's side nothing is missing.
  char *short_set[] = {a, d};
  D = ktup_dist_mat(short_set, 2, 6, "PROTEIN");
  EXPECT_EQ(D[0][1], 100);
  free_int(D, -1);
  // An empty set gives a null result, with nothing to free.
  EXPECT_EQ(ktup_dist_mat(nullptr, 0, 6, "PROTEIN"), nullptr);
}

TEST(KtupCodes, RollingWordCodesAndCommonWords) {
  int *code = code_seq("AIDAI", "PROTEIN");  // mafft groups: A 0, I 1, D 2
  // Five residue codes plus the end mark; element 0 holds their number.
  ASSERT_EQ(code[0], 6);
  EXPECT_EQ(std::vector<int>(code + 1, code + 7), (std::vector<int>{0, 1, 2, 0, 1, KTUP_END}));
  long tsize = 0;
  int *points = makepointtable(code, 2, &tsize);
  // Six groups and words of two give 6 * 6 = 36 possible codes. Those of AIDAI are AI = 0 * 6 + 1
  // = 1, ID = 1 * 6 + 2 = 8, DA = 2 * 6 + 0 = 12, and AI again.
  EXPECT_EQ(tsize, 36);
  EXPECT_EQ(std::vector<int>(points, points + 5), (std::vector<int>{1, 8, 12, 1, KTUP_END}));
  int *table = makecompositiontable(points, tsize);
  EXPECT_EQ(table[1], 2);
  // Compared with itself, the string shares all four of its words. The same table serves the next
  // comparison too, so this call must leave its counts unchanged.
  EXPECT_EQ(commonsextet(table, points, tsize), 4);
  int *other_code = code_seq("AIAIAI", "PROTEIN");
  int *other = makepointtable(other_code, 2, &tsize);
  // The second string has AI three times, but the first has it only twice, and the smaller count
  // is taken.
  EXPECT_EQ(commonsextet(table, other, tsize), 2);  // AI twice in both, IA never in the first
  for (int *p : {code, points, table, other_code, other}) vfree(p);
}

TEST(KtupComparison, SelfAndDisjoint) {
  EXPECT_EQ(ktup_comparison_hasch("ACDEFGHIKL", "ACDEFGHIKL", 2), 100);
  EXPECT_EQ(ktup_comparison_hasch("ACDEFGHIKL", "WWWWWWWWWW", 2), 0);
  EXPECT_EQ(ktup_comparison_str("ACDEFGHIKL", "ACDEFGHIKL", 2), 100);
  EXPECT_EQ(ktup_comparison_str("ACDEFGHIKL", "WWWWWWWWWW", 2), 0);
}

TEST(PrecomputedPairWise, CaseSensitiveIdentityOfAlignedRows) {
  Alignment *A = zvp::make_aln({"AC-Da", "ACKDA"});
  zvp::Call call(1, 1);
  // The gapped column is skipped, and a against A counts as a mismatch, which leaves 3 identities
  // in 4 pairs.
  EXPECT_EQ(precomputed_pair_wise(A, call.ns, call.ls, nullptr), 100 * 3 / 4);
  EXPECT_EQ(A->score_aln, 75);
  free_aln(A);
  A = zvp::make_aln({"", ""});
  // Rows without any aligned pair must give 0 instead of dividing by zero.
  EXPECT_EQ(precomputed_pair_wise(A, call.ns, call.ls, nullptr), 0);
  free_aln(A);
}

TEST(PrecomputedPairWiseDeathTest, RowsOfDifferentLengths) {
  EXPECT_DEATH(
      {
        Alignment *A = zvp::make_aln({"ACD", "AC"});
        zvp::Call call(1, 1);
        precomputed_pair_wise(A, call.ns, call.ls, nullptr);
      },
      "improper use of the function precomputed pairwise");
}

TEST(KtupMsa, SharedWordsBecomePairs) {
  // KL is the only two-letter word the sequences share, at residues 4-5 of the first and 8-9 of
  // the second.
  Sequence *S = zvt::make_seq({{"a", "MMMKLAA"}, {"b", "WWWWWWWKLCC"}});
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  hasch2constraint_list(S, CL);
  int e[8] = {0};
  e[SEQ1] = 0, e[R1] = 4, e[SEQ2] = 1, e[R2] = 8;
  // A positive index means the entry is in the library; the absent pair further down gives 0 or
  // less.
  EXPECT_GT(get_entry_index(e, CL), 0);
  e[R1] = 5, e[R2] = 9;
  EXPECT_GT(get_entry_index(e, CL), 0);
  e[SEQ1] = 1, e[R1] = 9, e[SEQ2] = 0, e[R2] = 5;  // both directions
  EXPECT_GT(get_entry_index(e, CL), 0);
  // Residues 6 and 10 directly follow the shared word on the same diagonal, so this shows that
  // pairs stop at the end of the word.
  e[SEQ1] = 0, e[R1] = 6, e[SEQ2] = 1, e[R2] = 10;  // not the pair of another word
  EXPECT_LE(get_entry_index(e, CL), 0);
  free_constraint_list(CL);
  free_sequence(S, -1);
}

TEST(KtupMsa, WordTrieAndDayhoff) {
  Word_node **list = seq2hasch(0, "KLKLK", 2, nullptr);  // words at 0..2: KL LK KL
  // Passing the list back in adds the second sequence to it. Entries start at index 1 and end with
  // a null, and KL now counts two from the first sequence and one from the second.
  list = seq2hasch(1, "KLA", 2, list);                   // KL
  ASSERT_NE(list[1], nullptr);
  EXPECT_EQ(list[1]->n, 3);
  EXPECT_EQ(list[2]->n, 1);
  EXPECT_EQ(list[3], nullptr);
  // One of the two distinct words occurs in both sequences, hence 50.
  EXPECT_EQ(hasch2sim(list, 2), 50);  // KL in both sequences, LK in one
  list = cleanhasch(list);
  // Cleaning removes the entries but keeps the list itself, which still has to be freed.
  EXPECT_EQ(list[1], nullptr);
  free_word_list(list);
  char s[] = "AgDfHiXc";
  // Letters map to a lower-case representative of their group, so g becomes a, while X passes
  // through unchanged.
  EXPECT_STREQ(dayhoff_translate(s), "aadfhiXc");
}

TEST(Diagonals, IdenticalRowsPutTheMainDiagonalFirst) {
  const std::string s = "ACDEFGHIKL";
  Two_rows t(s, s);
  int **d = evaluate_diagonals(t.A, t.call.ns, t.call.ls, t.CL, 1, 0, nullptr, 3);
  // Two rows of ten have 10 + 10 - 1 = 19 diagonals, so row 19 is the best one, and the main
  // diagonal has the number 10.
  EXPECT_EQ(d[19][0], 10);
  // Ten residues hold 10 - 3 + 1 = 8 words of three, each worth 3 at unit cost.
  EXPECT_EQ(d[19][1], 8 * 3);
  EXPECT_EQ(diag_list(extract_N_diag(10, 10, d, 1, 0)), (std::vector<int>{1, 10, 19}));
  // A radius of 2 widens each selected diagonal: 10 becomes 8 to 12, and the outer ones are
  // clipped to 1 to 3 and 17 to 19.
  EXPECT_EQ(diag_list(extract_N_diag(10, 10, d, 1, 2)), (std::vector<int>{1, 2, 3, 8, 9, 10, 11, 12, 17, 18, 19}));
  free_int(d, -1);
}

TEST(Diagonals, AWordIsScoredOncePerPairOfOccurrences) {
  Two_rows t("KLMxKLMxKLM", "KLMyyKLM");  // KLM three times against twice
  Diagonals d = t.rate(3);
  int hits = 0;
  for (int h : d.hits) hits += h;
  // Three occurrences against two make six hits, and each falls on a diagonal of its own.
  EXPECT_EQ(hits, 6);
  EXPECT_EQ(d.hits[11 - 0 + 0], 1);
  EXPECT_EQ(d.score[11], 3);
}

TEST(Diagonals, SegmentsOfHitsOnOneDiagonal) {
  // "AB" on the main diagonal at starts 1 and 7 (6 apart): two segments of
  // one hit; at 1 and 6 (5 apart): one segment of two hits.
  Two_rows apart("ABcdefAB", "ABghijAB", 1);
  Diagonals d = apart.rate(2);
  // The diagonal takes the score of its best segment, not the sum: each segment holds one word of
  // two residues. In the close case one segment holds both words and scores 4.
  EXPECT_EQ(d.score[8], 2);
  Two_rows close("ABcdeAB", "ABfghAB", 1);
  EXPECT_EQ(close.rate(2).score[7], 4);
  // Shorter words are tried when no word of length k is shared.
  Two_rows none("ABCD", "DCBA", 1);
  // The rows share no word of three or of two letters, only single letters, so the search has to
  // go down to length 1.
  Diagonals n = none.rate(3);
  EXPECT_GT(n.score[n.best], 0);
}

TEST(Diagonals, LibraryPairsRateTheirDiagonals) {
  Sequence *S = zvt::make_seq({{"s0", "ACDE"}, {"s1", "CDE"}});
  Alignment *A = zvp::make_aln({"ACDE", "CDE"});
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  CL->get_dp_cost = unit_cost;
  // Pairs residues 2 to 4 of s0 with 1 to 3 of s1, which is C, D and E on one diagonal.
  for (int r = 2; r <= 4; r++) add_list_entry2list(CL, 5, SEQ1, 0, R1, r, SEQ2, 1, R2, r - 1, WE, 100);
  zvp::Call call(1, 1);
  Diagonals d(evaluate_diagonals(A, call.ns, call.ls, CL, 1, 0, nullptr, 2), 4, 3);
  EXPECT_EQ(d.best, 3);  // 4 + 1 - 2
  // Three library pairs at unit cost; the weight of 100 does not enter the score.
  EXPECT_EQ(d.score[3], 3);
  free_aln(A);
  free_constraint_list(CL);
  free_sequence(S, -1);
}

TEST(Diagonals, TwoStringEntryAndOutstandingDiagonals) {
  int **d = evaluate_diagonals_for_two_sequences("MKVLAAGIVGHHKL", "MKVLAAGIVG", 1, nullptr, 3);
  EXPECT_EQ(d[23][0], 14);
  std::vector<int> kept = diag_list(flag_diagonals(14, 10, d, 0, 0));
  // Diagonals 1 and 23 are the outermost. Diagonal 14 passes through the first residues of both
  // sequences and 10 through their last ones, since 14 - 14 + 10 = 10.
  for (int x : {1, 23, 10, 14}) EXPECT_NE(std::find(kept.begin(), kept.end(), x), kept.end()) << x;
  free_int(d, -1);
}

TEST(DiagonalsDeathTest, WordLengthsThatDoNotFit) {
  // The first byte of the alphabet is its number of letters, written as an octal escape: \3 for
  // ACD here and \24, which is 20, in the next case.
  EXPECT_EXIT(
      {
        int *chain = nullptr;
        int *head = nullptr;
        hasch_seq("ACDEFGHIKLMN", &chain, &head, 10, "\3ACD");
      },
      testing::ExitedWithCode(1), "do not fit");
  // Twenty letters and words of eight would need 20^8 = 25.6 billion codes, more than a 32-bit int
  // can number.
  EXPECT_EXIT(
      {
        int *chain = nullptr;
        int *head = nullptr;
        char alphabet[200] = "\24ACDEFGHIKLMNPQRSTVWY";
        hasch_seq("ACDEFGHIKLMN", &chain, &head, 8, alphabet);
      },
      testing::ExitedWithCode(1), "do not fit");
  // The word length would suit this alphabet, so the empty string alone causes the exit, with its
  // own message.
  EXPECT_EXIT(
      {
        int *chain = nullptr;
        int *head = nullptr;
        hasch_seq("", &chain, &head, 2, "\3ACD");
      },
      testing::ExitedWithCode(1), "empty string");
}

}  // namespace
