// The state-model engines: the generic engine running an affine model
// agrees with a plain dynamic programming on random pairs; the cDNA model
// aligns a frame-shifted coding pair across the shift and refuses groups of
// more than one sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "pairwise/cdna_pair.h"
#include "pairwise/dp_model.h"
#include "pairwise/ssec_model.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvp;

namespace {

// The same -10 is written again in the reference model's lambdas; the score comparison holds only
// while both agree.
int gap_ext = -10;
int ge_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return gap_ext; }
int no_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return 0; }

// Substitution (0), group-1 residue against a gap (1), group-2 residue
// against a gap (2); every gap run opens at go and extends at ge.
Dp_Model *affine_model(int l1, int l2, int go, Constraint_list *CL) {
  // The *_at fields name the columns of state and cost_fn that hold each attribute, so they must
  // match the order in rows and in the cost_fn assignments below.
  Dp_Model *M = declare_dp_model(5, 3);
  M->type_at = 0, M->emits1_at = 1, M->emits2_at = 2, M->row_step_at = 3, M->diag_step_at = 4;
  M->cost_at = 0, M->term_cost_at = 1, M->start_cost_at = 2;
  M->CL = CL;
  // The two steps lead back to the previous cell: a pair comes from the row above on the same
  // diagonal (-1, 0), a lone group-1 residue from the row above one diagonal higher (-1, 1), a
  // lone group-2 residue from the same row one diagonal lower (0, -1).
  const int rows[3][5] = {{0, 1, 1, -1, 0}, {1, 1, 0, -1, 1}, {2, 0, 1, 0, -1}};
  for (int s = 0; s < 3; s++) {
    for (int k = 0; k < 5; k++) M->state[s][k] = rows[s][k];
    M->cost_fn[s][0] = s == 0 ? table_cost : ge_cost;
    M->cost_fn[s][1] = no_cost;
    M->cost_fn[s][2] = ge_cost;
  }
  for (int a = 0; a < 3; a++) {
    // Entering a gap state costs go, even from the other gap state; staying or returning to
    // substitution is free, as the price per column comes from cost_fn. With go -100 and ge -10,
    // three gap columns after a pair add up to -100 + 3 * -10 = -130.
    for (int b = 0; b < 3; b++) M->trans[a][b] = b == 0 || a == b ? 0 : go;
    // Indices 3 and 4 are start and end: a leading gap pays go like an inner one, and closing the
    // path is free.
    M->trans[3][a] = a == 0 ? 0 : go;
    M->trans[a][4] = 0;
  }
  dp_model_fill_pred(M);
  // The band holds its diagonal count, then the diagonals in rising order; all l1 + l2 - 1 are
  // listed, so no cell is excluded. Lengths 1 and 5 give 5, then 1 to 5, and one zero left over.
  M->band = static_cast<int *>(vcalloc((size_t)(l1 + l2 + 1), sizeof(int)));
  M->band[0] = l1 + l2 - 1;
  for (int d = 1; d <= l1 + l2 - 1; d++) M->band[d] = d;
  return M;
}

std::string word(std::mt19937 &rng, int len) {
  std::string s;
  for (int k = 0; k < len; k++) s += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  return s;
}

}  // namespace

TEST(StateModel, AffineModelAgreesWithThePlainDynamicProgramming) {
  std::mt19937 rng(31);
  std::vector<std::pair<int, int>> lengths = {{1, 1}, {1, 5}, {5, 1}, {2, 2}};
  while (lengths.size() < 60) lengths.push_back({1 + (int)(rng() % 50), 1 + (int)(rng() % 50)});
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  for (auto [l1, l2] : lengths) {
    SCOPED_TRACE("l1=" + std::to_string(l1) + " l2=" + std::to_string(l2));
    cost_table.assign((size_t)l1 + 1, std::vector<int>((size_t)l2 + 1));
    for (auto &row : cost_table)
      for (int &x : row) x = (int)(rng() % 200000) - 100000;
    Alignment *A = make_aln({word(rng, l1), word(rng, l2)});
    Call c(1, 1);
    Dp_Model *M = affine_model(l1, l2, -100, CL);
    Dp_Result *R = make_fast_generic_dp_pair_wise(A, c.ns, c.ls, M);
    const Model m = make_model(
        l1, l2, [](int) { return -100; }, [](int) { return -10; }, [](int) { return -100; },
        [](int) { return -10; }, [](int i, int j) { return cost_table[(size_t)i - 1][(size_t)j - 1]; });
    const Reference ref = reference_dp(m);
    ASSERT_EQ(R->score, ref.score);
    ASSERT_EQ(R->path[0], M->start);
    ASSERT_EQ(R->path[R->len], M->end);
    // Rebuilds the gap pattern of each row from the states between start and end. Scoring it again
    // catches a traceback that does not earn the score reported with it.
    std::string p1, p2;
    for (int k = 1; k < R->len; k++) {
      p1 += R->path[k] == 2 ? '-' : 'x';
      p2 += R->path[k] == 1 ? '-' : 'x';
    }
    // a gap of each group side by side may come in either order
    ASSERT_EQ(score_path(m, p1, p2), ref.score);
    free_dp_result(R);
    free_dp_model(M);
    free_aln(A);
  }
  vfree(CL);
  make_fast_generic_dp_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Rows 0 and 3 of B are the first reading frames of the two sequences. Frame rows of lengths 4 and
// 1 give {4, 1, 2, 3, 4, 0}: count, diagonals, closing zero.
std::vector<int> full_frame_band(Alignment *B) {
  const int f1 = (int)strlen(B->seq_al[0]), f2 = (int)strlen(B->seq_al[3]);
  std::vector<int> band = {f1 + f2 - 1};
  for (int d = 1; d <= f1 + f2 - 1; d++) band.push_back(d);
  band.push_back(0);
  return band;
}

}  // namespace

// One nucleotide deleted in the middle of the second sequence: the codons
// before the deletion pair in frame, those after it in the shifted frame.
TEST(CdnaModel, AFrameShiftedCodingPairAlignsAcrossTheShift) {
  std::mt19937 rng(5);
  const std::string a = coding_dna(rng, 60);
  std::string b = a;
  // Index 91 is the middle base of the codon at 90 to 92; beyond it, a base at position p of a
  // corresponds to p - 1 in b.
  b.erase(91, 1);
  Cdna_list s(1);
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  Alignment *B = dna_aln2_3frame_cdna_aln(A, c.ns, c.ls);
  std::vector<int> band = full_frame_band(B);
  make_fasta_cdna_pair_wise(A, B, c.ns, c.ls, s.CL, band.data());
  const std::string r1 = A->seq_al[0], r2 = A->seq_al[1];
  ASSERT_EQ(r1.size(), r2.size());
  EXPECT_EQ(A->len_aln, (int)r1.size());
  std::string u1, u2;
  int before = 0, after = 0, p1 = 0, p2 = 0;
  for (size_t k = 0; k < r1.size(); k++) {
    if (r1[k] != '-') u1 += r1[k], p1++;
    if (r2[k] != '-') u2 += r2[k], p2++;
    if (r1[k] == '-' || r2[k] == '-') continue;
    // p1 and p2 count residues seen so far, so p1 == p2 + 1 is the shift left by the missing base.
    // Positions 85 to 100 count for neither sum, which leaves room for where the gap lands; before
    // can reach 84 at most.
    before += p1 < 85 && p1 == p2;
    after += p1 > 100 && p1 == p2 + 1;
  }
  EXPECT_EQ(u1, a);
  EXPECT_EQ(u2, b);
  EXPECT_GE(before, 80);
  EXPECT_GE(after, 75);
  int codon_columns = 0;
  for (int k = 0; k < A->len_aln; k++) codon_columns += A->cdna_cache[0][k];
  EXPECT_GE(codon_columns, 170);
  free_aln(B);
  free_aln(A);
}

namespace {

// Groups of two and one DNA rows through the layout.
void align_three(Alignment *A, Constraint_list *CL) {
  Call c(2, 1);
  Alignment *B = dna_aln2_3frame_cdna_aln(A, c.ns, c.ls);
  std::vector<int> band = full_frame_band(B);
  make_fasta_cdna_pair_wise(A, B, c.ns, c.ls, CL, band.data());
}

}  // namespace

// The engine call runs in a forked child, so the parent's A is unchanged and still has to be freed
// here.
TEST(CdnaModelDeathTest, GroupsOfTwoSequencesAreRefused) {
  Cdna_list s(1);
  Alignment *A = make_aln({"ATGAAACCC", "ATGAAACCC", "ATGAAGCCC"});
  EXPECT_DEATH(align_three(A, s.CL), "make_fasta_cdna_pair_wise can only handle two sequences at a time");
  free_aln(A);
}

// The three frame rows of a sequence share one length. In ATGAAACCCG, frame 2 reads GAA and ACC,
// then gives x for the leftover CG and another x to reach four.
TEST(CdnaModel, FrameRowsArePaddedWithX) {
  Alignment *A = make_aln({"ATGAAACCCG", "TGA"});
  Call c(1, 1);
  Alignment *B = dna_aln2_3frame_cdna_aln(A, c.ns, c.ls);
  EXPECT_STREQ(B->seq_al[0], "mkpx");
  EXPECT_STREQ(B->seq_al[1], "onpx");
  EXPECT_STREQ(B->seq_al[2], "etxx");
  EXPECT_STREQ(B->seq_al[3], "o");
  EXPECT_STREQ(B->seq_al[4], "x");
  free_aln(B);
  free_aln(A);
}

// ---- secondary-structure model


TEST(SsecModel, AlignsWithTheUsableClassesAndNamesItsStates) {
  // b has S for the A at position 5 and lacks the H at position 11, so the rows need at least one
  // gap.
  const std::string a = "MKVLAAGICWHDERTY", b = "MKVLSAGICWDERTY";
  zvt::Rows rows = {{"s0", a}, {"s1", b}};
  Sequence *S = zvt::make_seq(rows);
  Constraint_list *CL = test_list(-10, -1, 1, nullptr);
  CL->S = S;
  CL->ssec_matrix = declare_char(20, 20);
  strcpy(CL->ssec_matrix[0], "blosum62mt");
  strcpy(CL->ssec_matrix[1], "pam250mt");  // the turn class has no matrix
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  ssec_pwaln_maln(A, c.ns, c.ls, CL);
  Dp_Result *R = static_cast<Dp_Result *>(A->dp_result);
  ASSERT_NE(R, nullptr);
  // Each class takes three consecutive states, substitution first: state 4 is the first gap state
  // of class 1, and state 6 the substitution of class 2.
  EXPECT_STREQ(R->model->state_name[0], "Substitution blosum62mt");
  EXPECT_STREQ(R->model->state_name[4], "Deletion pam250mt");
  std::string u1, u2;
  for (const char *p = A->seq_al[0]; *p; p++)
    if (*p != '-') u1 += *p;
  for (const char *p = A->seq_al[1]; *p; p++)
    if (*p != '-') u2 += *p;
  EXPECT_EQ(u1, a);
  EXPECT_EQ(u2, b);
  EXPECT_EQ((int)strlen(A->seq_al[0]), A->len_aln);
  for (int k = 1; k < R->len; k++) EXPECT_NE(R->path[k], 6);  // turn substitution unusable
  // a class switch between two substitutions costs 3 x ge
  EXPECT_EQ(R->model->trans[0][3], 3 * -10);
  EXPECT_EQ(R->model->trans[1][5], UNDEFINED);  // no gap to gap across classes
  EXPECT_EQ(clean_maln(A, nullptr, 0, 0), A);
  // The model is reached through R, so it goes before R; likewise ssec_matrix goes before CL.
  free_dp_model(R->model);
  free_dp_result(R);
  free_aln(A);
  free_char(CL->ssec_matrix, -1);
  vfree(CL);
  free_sequence(S, -1);
  make_fast_generic_dp_pair_wise(nullptr, nullptr, nullptr, nullptr);
}
