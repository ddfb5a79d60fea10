// Refinement of a finished alignment: every operation keeps every sequence
// whole in its row, all rows of one width, and writes its log lines; the
// pair-deficit realignment raises the library support of a poor alignment.
#include "msa/refinement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library/aln2lib.h"
#include "library/triplet_scores.h"
#include "matrix_run.h"
#include "msa/iterative_aln.h"
#include "trees/newick_trees.h"
#include "records/alignment.h"
#include "base/residues.h"
#include "records/tests/test_util.h"
#include "system/tmp_files.h"

namespace {

// A small family, aligned, and its sequences.
const zvt::Rows family = {{"a", "MKV-LLAGHEWDRT-YPLKS"}, {"b", "MKVELLAGHEQDRTAYPLKS"}, {"c", "MRV-LIAGHDQDRS-YPIKS"},
                          {"d", "-KVELLSGHE-DKTAYPLRS"}, {"e", "MRVE-IAGNDWDRT-FPLKS"}, {"f", "MKIE-LAGHEQDRTAY-LKS"}};

zvt::Rows sequences() {
  zvt::Rows rows;
  for (const auto &r : family) rows.emplace_back(r.first, zvt::ungapped(r.second.c_str()));
  return rows;
}

int count(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) n++;
  return n;
}

// A run whose library holds the family's own alignment, scored through it;
// A starts as the family's alignment.
struct Library_run : zvmsa::Matrix_run {
  explicit Library_run(bool aligned = true) : Matrix_run(sequences(), "linked_pair_wise", true) {
    Alignment *R = zvt::make_aln(family);
    R->S = S;
    aln2constraint_list(R, CL, "100");
    free_aln(R);
    CL->evaluate_residue_pair = residue_pair_extended_list;
    snprintf(CL->tree_mode, sizeof CL->tree_mode, "nj");
    if (aligned) {
      free_aln(A);
      A = zvt::make_aln(family);
      A->S = S;
    }
  }
  // The library support of every residue pair the alignment makes.
  long support() const {
    long total = 0;
    std::vector<int> res((size_t)A->nseq, 0);
    for (int c = 0; c < A->len_aln; c++) {
      for (int r = 0; r < A->nseq; r++) res[(size_t)r] += !is_gap(A->seq_al[r][c]);
      for (int i = 0; i < A->nseq; i++)
        for (int j = i + 1; j < A->nseq; j++)
          if (!is_gap(A->seq_al[i][c]) && !is_gap(A->seq_al[j][c]))
            total += residue_pair_extended_list(CL, A->order[i][0], res[(size_t)i], A->order[j][0], res[(size_t)j]);
    }
    return total;
  }
};

}  // namespace

// Every operation that realigns parts against the rest keeps an alignment
// of the family.
TEST(Refinement, EveryOperationKeepsTheSequencesWhole) {
  struct Case {
    const char *name;
    std::function<void(Alignment *, Constraint_list *)> run;
    const char *log;    // a line the log gets ("" none)
    const char *debug;  // a line the standard error gets ("" none)
  };
  const std::vector<Case> cases = {
      {"iterate_aln", [](Alignment *A, Constraint_list *CL) { iterate_aln(A, 4, CL); },
       "Iterated Refinement: 4 cycles START: score= ", ""},
      {"realign_twoseq", [](Alignment *A, Constraint_list *CL) { for (int k = 0; k < 3; k++) realign_twoseq(A, CL); },
       "", "S1="},
      {"realign_aln", [](Alignment *A, Constraint_list *CL) { realign_aln(A, CL); }, "", ""},
      {"realign_aln_random_bipart", [](Alignment *A, Constraint_list *CL) { realign_aln_random_bipart(A, CL); }, "",
       "G+: "},
      {"realign_aln_random_bipart_n",
       [](Alignment *A, Constraint_list *CL) { realign_aln_random_bipart_n(A, CL, 2); }, "", ""},
      {"realign_aln_best", [](Alignment *A, Constraint_list *CL) { realign_aln_best(A, CL); }, "", "::G1"},
      {"tree_realign", [](Alignment *A, Constraint_list *CL) { tree_realign(A, CL); },
       "\nPROGRESSIVE_ALIGNMENT [Tree Based]\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Library_run r;
    srand(7);
    testing::internal::CaptureStderr();
    c.run(r.A, r.CL);
    const std::string err = testing::internal::GetCapturedStderr();
    r.A->len_aln = (int)strlen(r.A->seq_al[0]);
    r.expect_alignment_of(sequences());
    for (int i = 0; i < r.A->nseq; i++) EXPECT_STREQ(r.A->name[i], family[(size_t)i].first.c_str());
    if (c.log[0]) {
      EXPECT_NE(r.log_text().find(c.log), std::string::npos) << r.log_text();
    }
    if (c.debug[0]) {
      EXPECT_NE(err.find(c.debug), std::string::npos) << err;
    }
  }
}

TEST(Refinement, IterationLogAndBestGrouping) {
  Library_run r;
  srand(3);
  iterate_aln(r.A, 3, r.CL);
  const std::string log = r.log_text();
  EXPECT_EQ(count(log, "\n\tIteration Cycle: "), 3) << log;
  EXPECT_NE(log.find("\nIterated Refinement: Completed Improvement="), std::string::npos) << log;
  // the grouping names every row after its group while it is printed
  srand(11);
  testing::internal::CaptureStderr();
  realign_aln_best(r.A, r.CL);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, "1::G1"), 1) << err;
  EXPECT_EQ(count(err, "2::G2"), 1) << err;
}

// Every subtree of the guide tree against the rest; two rows, one call.
TEST(Refinement, TreeWalkRealignsEverySubtree) {
  Library_run r;
  const std::string file = vtmpnam(nullptr);
  std::ofstream(file) << "(((a:1,b:1):1,c:1):1,((d:1,e:1):1,f:1):1);\n";
  Tree_node_lists T = read_tree(file.c_str(), nullptr, r.S->nseq, r.S->name);
  tnode *root = T[3][0];
  tree_realn(root->left, root->right, r.A, r.S->nseq, r.CL);
  r.A->len_aln = (int)strlen(r.A->seq_al[0]);
  r.expect_alignment_of(sequences());
  EXPECT_NE(r.log_text().find("\nPROGRESSIVE_ALIGNMENT [Tree Based]\n"), std::string::npos);
  free_read_tree(T);

  const zvt::Rows two = {{"x", "MKVLLAGHEW"}, {"y", "MKVLAGHEW"}};
  zvmsa::Matrix_run p(two, "gotoh_pair_wise", true);
  tree_realn(nullptr, nullptr, p.A, 2, p.CL);
  p.A->len_aln = (int)strlen(p.A->seq_al[0]);
  p.expect_alignment_of(two);
  EXPECT_NE(p.log_text().find("\nPAIRWISE_ALIGNMENT [No Tree]\n"), std::string::npos);
}

// Pairs that the alignment supports less than their own pairwise
// alignment are realigned, row by row: a row shifted out of register comes
// back.
TEST(Refinement, PairDeficitRealignmentRaisesTheSupport) {
  Library_run r;
  int **ref = seq2ecl_mat(r.CL);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(ref[i][i], 0);
    for (int j = 0; j < 6; j++) EXPECT_EQ(ref[i][j], ref[j][i]);
  }
  EXPECT_GT(ref[0][1], 0);
  free_int(ref, -1);
  // row d moved three columns to the right
  std::string d = std::string("---") + family[3].second;
  Alignment *shifted = zvt::make_aln(family);
  for (int i = 0; i < shifted->nseq; i++) {
    std::string row = i == 3 ? d : family[(size_t)i].second + "---";
    strcpy(shifted->seq_al[i], row.c_str());
  }
  shifted->len_aln = (int)d.size();
  free_aln(r.A);
  r.A = shifted;
  r.A->S = r.S;
  const long before = r.support();
  realign_aln_clust(r.A, r.CL);
  r.A->len_aln = (int)strlen(r.A->seq_al[0]);
  r.expect_alignment_of(sequences());
  EXPECT_GT(r.support(), before);
  EXPECT_EQ(r.support(), Library_run().support()) << "the family's own alignment back";
  EXPECT_NE(r.log_text().find("\nSEQ: "), std::string::npos) << r.log_text();
  EXPECT_EQ(realign_aln_clust(nullptr, r.CL), nullptr);
}

TEST(Refinement, TreeColumnsDropAtThirtyFivePercentGaps) {
  // columns with 0, 1, 2 and 3 gaps in 5 rows: 0 %, 20 %, 40 %, 60 %
  Alignment *A = zvt::make_aln({{"a", "AAAA"}, {"b", "CCCC"}, {"c", "DDD-"}, {"d", "EE--"}, {"e", "F---"}});
  Alignment *B = ungap_aln4tree(A);
  EXPECT_EQ(B->len_aln, 2);
  EXPECT_STREQ(B->seq_al[4], "F-");
  EXPECT_EQ(A->len_aln, 4);
  free_aln(B);
  free_aln(A);
}
