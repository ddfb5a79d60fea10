// Structural pair scores: the pair list, the hashing-mode table and the
// neighbourhood matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "structure/ca_trace.h"
#include "structure/pdb_pair_scores.h"
#include "library/constraint_list.h"
#include "records/sequence.h"
#include "structure_env.h"

namespace {

// Checks scores that compare the surroundings of two residues, each within the structure of its
// own chain. Pair writes two PDB files, makes a sequence set and a caller's list on them, and
// obtains from it the pair list with traces, gap costs and scoring function. The tests then call
// the scoring functions on that list, giving sequence and residue for both sides, with residues
// counted from 1. Setup ends with a call of set_constraint_list4align_pdb on null arguments, made
// before the caller's list is freed.
const char kSeq[] = "ACDEFGHIKLMNPQRSTVWY";

// Two sequences named after PDB files of the working folder (the same
// chain, or a changed copy); the caller's list on them.
struct Pair {
  Sequence *S = nullptr;
  Constraint_list *caller = nullptr;
  // Comes from the setup call with 1 and is not freed separately by the destructor, so use it only
  // while the Pair lives.
  Constraint_list *pair = nullptr;
  Pair(const std::string &tag, const std::vector<Point> &a, const std::vector<Point> &b,
       const char *hasch = "hasch_ca_trace_bubble", const char *dp = "lalign", const char *param = nullptr) {
    const std::string n1 = tag + "_1", n2 = tag + "_2";
    write_pdb("work/" + n1 + ".pdb", kSeq, a, true);
    write_pdb("work/" + n2 + ".pdb", kSeq, b, true);
    // The names equal the file names without their ending. No template is passed, so the name is
    // what links a sequence to its structure.
    char *names[] = {const_cast<char *>(n1.c_str()), const_cast<char *>(n2.c_str())};
    char *seqs[] = {const_cast<char *>(kSeq), const_cast<char *>(kSeq)};
    S = fill_sequence_struc(2, seqs, names, nullptr);
    caller = declare_constraint_list_simple(S);
    // The result of the call with 0 is seen through the caller's list, while the call with 1
    // returns the list to score with.
    set_constraint_list4align_pdb(caller, 0, dp, hasch, param);
    pair = set_constraint_list4align_pdb(caller, 1, dp, hasch, param);
  }
  // The null call comes before the caller's list is freed, and the sequence set goes last because
  // the list was built on it.
  ~Pair() {
    set_constraint_list4align_pdb(nullptr, 0, nullptr, nullptr, nullptr);
    free_constraint_list(caller);
    free_sequence(S, -1);
  }
};

TEST(PairScores, IdenticalNeighbourhoods) {
  const std::vector<Point> p = helix(20);
  Pair x("same", p, p);
  EXPECT_STREQ(x.caller->sim_matrix, "torvanel");
  // Short names are expanded: "lalign" becomes this one and "sw" becomes "gotoh_pair_wise_sw",
  // while the full name "myers_miller_pair_wise" is kept as it is.
  EXPECT_STREQ(x.pair->dp_mode, "sim_pair_wise_lalign");
  // These are the gap costs in force when no parameter file is given.
  EXPECT_EQ(x.pair->gop, -50);
  EXPECT_EQ(x.pair->gep, -20);
  EXPECT_EQ(x.pair->evaluate_residue_pair, evaluate_ca_trace_bubble);
  ASSERT_NE(x.pair->ca_trace[0], nullptr);
  // The trace tables count from 0, so index 9 is the residue 10 scored below. It needs neighbours,
  // or the scores would compare nothing.
  ASSERT_GT(x.pair->ca_trace[0]->bubble->nb[9][0], 0);
  EXPECT_EQ(evaluate_ca_trace_bubble(x.pair, 0, 10, 1, 10), 50);  // 100 less the scale
  EXPECT_EQ(evaluate_ca_trace_sap1_bubble(x.pair, 0, 10, 1, 10), 100);
  EXPECT_EQ(evaluate_ca_trace_sap2_bubble(x.pair, 0, 10, 1, 10), 50);
  // n_ca 0: no window neighbours
  EXPECT_EQ(evaluate_ca_trace_nb(x.pair, 0, 10, 1, 10), 0);
  EXPECT_EQ(evaluate_ca_trace_bubble_2(x.pair, 0, 10, 1, 10), 0);
  // Residue 0 lies before the first one and gives a neutral 0, not the negative score of a
  // mismatch.
  EXPECT_EQ(evaluate_ca_trace_bubble(x.pair, 0, 0, 1, 10), 0);
  // different residues score lower
  EXPECT_LT(evaluate_ca_trace_bubble(x.pair, 0, 10, 1, 3), 50);
}

TEST(PairScores, RotatedCopyScoresAsTheSame) {
  const std::vector<Point> p = helix(20);
  // Rotating and shifting a chain keeps the distances inside it, so the copy must match without
  // being superposed first.
  Pair x("rot", p, rotate_translate(p), "hasch_ca_trace_sap2_bubble", "sw");
  EXPECT_STREQ(x.pair->dp_mode, "gotoh_pair_wise_sw");
  EXPECT_EQ(x.pair->evaluate_residue_pair, evaluate_ca_trace_sap2_bubble);
  // coordinates written to three decimals: at most one point lost
  EXPECT_GE(evaluate_ca_trace_bubble(x.pair, 0, 12, 1, 12), 49);
}

TEST(PairScores, ParameterFileAndWindowScores) {
  const std::string param = write_file("pair.param", "-nca 3\n-max_delta 1.5\n-gapopen -30\n-gapext -7.8\n");
  const std::vector<Point> p = helix(20);
  Pair x("param", p, p, "hasch_ca_trace_transversal", "myers_miller_pair_wise", param.c_str());
  EXPECT_STREQ(x.pair->dp_mode, "myers_miller_pair_wise");
  EXPECT_EQ(x.pair->gop, -30);
  // The -7.8 of the file is cut towards zero to -7, not rounded to -8.
  EXPECT_EQ(x.pair->gep, -7);
  // With -nca 3 there are window neighbours to compare; the same call gave 0 in the first test,
  // where n_ca was 0.
  EXPECT_EQ(evaluate_ca_trace_nb(x.pair, 0, 10, 1, 10), 100);
  EXPECT_EQ(evaluate_ca_trace_transversal(x.pair, 0, 10, 1, 10), 100);
  EXPECT_EQ(evaluate_ca_trace_transversal(x.pair, 0, 1, 1, 10), 0);  // not as many pairs
  EXPECT_EQ(evaluate_ca_trace_bubble_3(x.pair, 0, 10, 1, 10), 100);
}

TEST(PairScores, ChainWithoutStructure) {
  const std::vector<Point> p = helix(20);
  Pair x("missing", p, p);
  // Ends the setup made by x before another list is set up; x stays alive, and its destructor
  // makes the same call once more.
  set_constraint_list4align_pdb(nullptr, 0, nullptr, nullptr, nullptr);
  // The first name reuses the PDB file that x wrote, and the second has no file.
  char *names[] = {const_cast<char *>("missing_1"), const_cast<char *>("no_such_chain")};
  char *seqs[] = {const_cast<char *>(kSeq), const_cast<char *>(kSeq)};
  Sequence *S = fill_sequence_struc(2, seqs, names, nullptr);
  Constraint_list *caller = declare_constraint_list_simple(S);
  Constraint_list *pair = set_constraint_list4align_pdb(caller, 1, "lalign", "hasch_ca_trace_bubble", nullptr);
  set_constraint_list4align_pdb(caller, 0, "lalign", "hasch_ca_trace_bubble", nullptr);
  // A chain without a structure still gets a trace record, but its residues are null.
  for (int r = 0; r < pair->ca_trace[1]->len; r++) EXPECT_EQ(pair->ca_trace[1]->ca[r], nullptr);
  // Nothing matches, so the score is 0 less the scale of 50.
  EXPECT_EQ(evaluate_ca_trace_bubble(pair, 1, 5, 0, 5), -50);
  set_constraint_list4align_pdb(nullptr, 0, nullptr, nullptr, nullptr);
  free_constraint_list(caller);
  free_sequence(S, -1);
}

TEST(PairScoresDeathTest, UnknownHaschMode) {
  for (const char *mode : {"hasch_ca_trace_sphere", "custom_pair_score_function11"}) {
    // The whole setup sits inside the statement because the constructor itself exits. The expected
    // message is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
          const std::vector<Point> p = helix(20);
          Pair x("unknown", p, p, mode);
        },
        testing::ExitedWithCode(1), std::string(mode) + " is an unknown hasch mode, \\[FATAL\\]")
        << mode;
  }
}

}  // namespace
