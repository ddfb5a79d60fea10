// The pairwise dispatch: mode lookup by name and by engine, unknown and
// unavailable modes, empty groups, and the two-sequence aligner it serves.
#include "msa/pair_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/pair_services.h"
#include "alnutil/reconcile.h"
#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "matrix_run.h"
#include "msa/two_sequences.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/myers_miller.h"
#include "pairhmm/pair_buffers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

zvt::Rows named_rows(const std::vector<std::string> &rows) {
  zvt::Rows named;
  for (size_t k = 0; k < rows.size(); k++) named.emplace_back("s" + std::to_string(k), rows[k]);
  return named;
}

// The rows s0, s1, ... scored with BLOSUM 62 through the default column
// cost (end gaps free), the first n1 rows against the others.
struct Pair_setup : zvmsa::Matrix_run {
  int *ns;
  int **ls;
  Pair_setup(const std::vector<std::string> &rows, int n1, const char *dp_mode)
      : Matrix_run(named_rows(rows), dp_mode) {
    CL->tg_mode = 2;
    ns = static_cast<int *>(vcalloc(2, sizeof(int)));
    ns[0] = n1;
    ns[1] = (int)rows.size() - n1;
    ls = declare_int(2, (int)rows.size());
    for (int k = 0; k < ns[0]; k++) ls[0][k] = k;
    for (int k = 0; k < ns[1]; k++) ls[1][k] = n1 + k;
  }
  ~Pair_setup() {
    vfree(ns);
    free_int(ls, -1);
  }
  int align() { return pair_wise(A, ns, ls, CL); }
};

int matrix_value(const char *m, char a, char b) {
  int **M = read_matrice(m);
  const int v = M[a - 'A'][b - 'A'];
  free_int(M, -1);
  return v;
}

}  // namespace

TEST(PairDispatch, GotohWithFreeEndGaps) {
  Pair_setup p({"ACDEF", "ACDEFGHIK"}, 1, "gotoh_pair_wise");
  const int score = p.align();
  int sum = 0;
  for (char c : std::string("ACDEF")) sum += 10 * matrix_value("blosum62mt", c, c);
  EXPECT_EQ(score, sum);
  EXPECT_STREQ(p.A->seq_al[0], "ACDEF----");
  EXPECT_EQ(p.A->len_aln, 9);
  EXPECT_EQ(p.CL->get_dp_cost, get_dp_cost);  // installed when none is set
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

TEST(PairDispatch, LookupByNameAndByEngine) {
  int kind = 0;
  char name[501] = "default";
  EXPECT_EQ(get_pair_wise_function(nullptr, name, &kind), myers_miller_pair_wise);
  EXPECT_STREQ(name, "default");
  EXPECT_EQ(kind, 2);
  strcpy(name, "ssec_pair_wise");
  EXPECT_EQ(get_pair_wise_function(gotoh_pair_wise, name, &kind), gotoh_pair_wise);
  EXPECT_STREQ(name, "gotoh_pair_wise");  // row 3 matches first by its engine
  strcpy(name, "stale_name");
  EXPECT_EQ(get_pair_wise_function(gotoh_pair_wise, name, &kind), gotoh_pair_wise);
  EXPECT_STREQ(name, "gotoh_pair_wise");
  EXPECT_EQ(get_pair_wise_function(myers_miller_pair_wise, nullptr, &kind), myers_miller_pair_wise);
  strcpy(name, "sim_pair_wise_lalign");
  get_pair_wise_function(nullptr, name, &kind);
  EXPECT_EQ(kind, 3);

  Pair_setup p({"MKVLAAGIVG", "MKAAGIVG"}, 1, "default");
  p.align();
  EXPECT_STREQ(p.CL->dp_mode, "default");
  EXPECT_STREQ(p.A->seq_al[1], "MK--AAGIVG");
}

TEST(PairDispatchDeathTest, UnknownUnavailableAndUnsetModes) {
  struct Case {
    const char *mode;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"gotoh_pair_wise_lgp_sticky", "\\[gotoh_pair_wise_lgp_sticky\\] is an unknown mode for dp_mode\\[FATAL\\]"},
      {"no_such_mode", "\\[no_such_mode\\] is an unknown mode for dp_mode\\[FATAL\\]"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(
        {
          Pair_setup p({"ACD", "ACD"}, 1, c.mode);
          p.align();
        },
        testing::ExitedWithCode(1), c.message)
        << c.mode;
  EXPECT_EXIT(
      {
        Pair_setup p({"ACD", "ACD"}, 1, "gotoh_pair_wise");
        p.CL->pw_parameters_set = 0;
        p.align();
      },
      testing::ExitedWithCode(1), "ERROR pw_parameters_set must be set in pair_wise \\[FATAL\\]");
}

// A three-entry size array with -1 is an ordinary call.
TEST(PairDispatch, MasterMarkerOffIsAnOrdinaryCall) {
  Pair_setup p({"ACDEF", "ACDF"}, 1, "myers_miller_pair_wise");
  p.ns = static_cast<int *>(vrealloc(p.ns, 3 * sizeof(int)));
  p.ns[2] = -1;
  p.align();
  EXPECT_STREQ(p.A->seq_al[1], "ACDF-");  // an end gap is cheaper than an inner one
}

TEST(PairDispatch, EmptyGroups) {
  {
    Pair_setup p({"", "", "ACDEFGHIKLMN"}, 2, "gotoh_pair_wise");
    EXPECT_EQ(p.align(), 0);
    EXPECT_STREQ(p.A->seq_al[0], "------------");
    EXPECT_STREQ(p.A->seq_al[1], "------------");
    EXPECT_STREQ(p.A->seq_al[2], "ACDEFGHIKLMN");
    EXPECT_EQ(p.A->len_aln, 12);
  }
  {
    Pair_setup p({"", ""}, 1, "gotoh_pair_wise");
    p.A->len_aln = 5;
    EXPECT_EQ(p.align(), 0);
    EXPECT_EQ(p.A->len_aln, 5);
  }
  {
    Pair_setup p({"ACD", ""}, 1, "gotoh_pair_wise");
    EXPECT_EQ(empty_pair_wise(p.A, p.ns, p.ls, p.CL, 3), 0);
    ASSERT_NE(p.A->next, nullptr);
    EXPECT_EQ(p.A->next->len_aln, 0);
    EXPECT_STREQ(p.A->seq_al[0], "");
    EXPECT_EQ(empty_pair_wise(p.A, p.ns, p.ls, p.CL, 1), 0);
  }
}

TEST(PairDispatchDeathTest, IntegrityCheck) {
  Pair_setup p({"ACD", "ACE"}, 1, "gotoh_pair_wise");
  EXPECT_EQ(check_integrity(p.A, p.CL), 1);
  EXPECT_EXIT(
      {
        strcpy(p.A->seq_al[1], "A-C");
        check_integrity(p.A, p.CL);
      },
      testing::ExitedWithCode(0), "Integrity loss:s1\nAC\n\ns1\nACE");
}

// align_two_sequences through the start-up connection: rows named A and B,
// lower-cased and ungapped, aligned by the named engine; the reconciliation
// of a namesake works through it.
TEST(TwoSequences, AlignedThroughTheConnection) {
  connect_pair_services();
  Alignment *P = align_two_sequences("MKV-LAAGIVG", "MKAAGIVG", "blosum62mt", -10, -1, "myers_miller_pair_wise");
  EXPECT_STREQ(P->name[0], "A");
  EXPECT_STREQ(P->name[1], "B");
  EXPECT_STREQ(P->seq_al[0], "mkvlaagivg");
  EXPECT_STREQ(P->seq_al[1], "mk--aagivg");
  EXPECT_EQ(P->S, nullptr);
  EXPECT_GT(P->score, 0);
  free_aln(P);
  toggle_case_in_align_two_sequences(2);
  P = align_two_sequences("MKVLAAGIVG", "MKAAGIVG", "pam250mt", -10, -1, "fasta_pair_wise");
  EXPECT_STREQ(P->seq_al[0], "MKVLAAGIVG");
  EXPECT_EQ(std::string(P->seq_al[1]).size(), 10u);
  free_aln(P);
  toggle_case_in_align_two_sequences(0);

  Sequence *S1 = declare_sequence(1, 20, 1), *S2 = declare_sequence(1, 20, 1);
  strcpy(S1->name[0], "x");
  strcpy(S2->name[0], "x");
  strcpy(S1->seq[0], "MKVLAAGIVG");
  strcpy(S2->seq[0], "MKAAGIVG");
  S1->len[0] = 10, S2->len[0] = 8;
  int **t = fix_seq_seq(S1, S2);
  EXPECT_EQ(t[0][1], 1);
  EXPECT_EQ(t[0][5], 3);  // the first A of the shorter sequence
  free_int(t, -1);
  free_sequence(S1, -1);
  free_sequence(S2, -1);
  set_align_two_sequences(nullptr);
}

TEST(TwoSequencesDeathTest, NotConnected) {
  EXPECT_EXIT(
      {
        set_align_two_sequences(nullptr);
        align_two_sequences("A", "A", "idmat", 0, 0, "default");
      },
      testing::ExitedWithCode(1), "no pairwise aligner is connected");
}

// The score-only k-tuple engine: words on sequences of ten residues or
// more, the identity of an alignment on shorter ones; rows stay as they are.
TEST(PairDispatch, KtupPairWiseScoresWithoutAligning) {
  connect_pair_services();
  {
    Pair_setup p({"MKVLAAGIVGHH", "MKVLAAGIVGHH"}, 1, "ktup_pair_wise");
    p.CL->ktup = 2;
    EXPECT_EQ(p.align(), 100);
    EXPECT_EQ(p.A->score_aln, 100);
    EXPECT_STREQ(p.A->seq_al[1], "MKVLAAGIVGHH");
  }
  {
    Pair_setup p({"ACDEF", "ACDEW"}, 1, "ktup_pair_wise");
    EXPECT_EQ(p.align(), 80);
    EXPECT_STREQ(p.A->seq_al[1], "ACDEW");
  }
  {
    Pair_setup p({"AC-DE", "ACKDE"}, 1, "precomputed_pair_wise");
    EXPECT_EQ(p.align(), 100);
  }
  set_align_two_sequences(nullptr);
}

// The rows of the Gotoh variants and the local engine run through pair_wise.
TEST(PairDispatch, GotohVariantsAndLocalRowsRun) {
  for (const char *mode : {"gotoh_pair_wise_lgp", "glocal_pair_wise", "test_pair_wise", "gotoh_pair_wise_sw"}) {
    SCOPED_TRACE(mode);
    Pair_setup p({"MKVLAAGICW", "KVLSAGICW"}, 1, mode);
    const int score = p.align();
    const std::string r1 = p.A->seq_al[0], r2 = p.A->seq_al[1];
    EXPECT_EQ(r1.size(), r2.size());
    EXPECT_EQ((int)r1.size(), p.A->len_aln);
    std::string u1, u2;
    for (char c : r1)
      if (c != '-') u1 += c;
    for (char c : r2)
      if (c != '-') u2 += c;
    if (!strcmp(mode, "gotoh_pair_wise_sw")) {
      EXPECT_GT(score, 0);
      EXPECT_NE(std::string("MKVLAAGICW").find(u1), std::string::npos);
    } else {
      EXPECT_EQ(u1, "MKVLAAGICW");
      EXPECT_EQ(u2, "KVLSAGICW");
    }
  }
  free_pair_wise();
}

// The local-domain step: a one-row alignment of the first sequence, then
// the last one (packed index) appended and aligned under the list's mode;
// the series number goes up with each new alignment only.
TEST(AddSeq2Aln, NewAlignmentThenAnAlignedRow) {
  Pair_setup p({"MKVLAAGIVG", "MKAAGIVG"}, 1, "gotoh_pair_wise");
  Alignment *A = add_seq2aln(p.CL, nullptr, p.S);
  ASSERT_EQ(A->nseq, 1);
  int n = -1;
  ASSERT_EQ(sscanf(A->name[0], "s0_%d_1", &n), 1);
  EXPECT_STREQ(A->seq_al[0], "MKVLAAGIVG");
  EXPECT_EQ(A->len_aln, 10);
  int **packed = declare_int(1, 1);
  p.CL->packed_seq_index = packed;
  add_seq2aln(p.CL, A, p.S);
  p.CL->packed_seq_index = nullptr;
  free_int(packed, -1);
  ASSERT_EQ(A->nseq, 2);
  EXPECT_EQ(std::string(A->name[1]), "s1_" + std::to_string(n + 1) + "_2");
  EXPECT_EQ(A->order[1][0], 1);
  EXPECT_STREQ(A->seq_al[0], "MKVLAAGIVG");
  EXPECT_EQ(strlen(A->seq_al[1]), 10u);
  EXPECT_EQ(A->len_aln, 10);
  free_aln(A);
}

// The engines that cannot merge the groups of a progressive alignment, by
// the text that follows the mode's name in the refusal; null: accepted.
TEST(PairDispatch, ProgressiveEngineRefusals) {
  struct Case {
    const char *mode;
    int nseq;
    const char *refusal;
  } cases[] = {
      {"gotoh_pair_wise", 10, nullptr},
      {"linked_pair_wise", 10, nullptr},
      {"default", 10, nullptr},
      {"seq_viterbi_pair_wise", 10, nullptr},
      {"gotoh_pair_wise_sw", 10, "keeps only a local segment of each sequence"},
      {"cfasta_sw_pair_wise", 10, "keeps only a local segment of each sequence"},
      // the top local alignments are reports of their own
      {"sim_pair_wise_lalign", 10, nullptr},
      {"gotoh_pair_wise_lalign", 10, nullptr},
      {"ktup_pair_wise", 10, "only scores the two groups and leaves them unaligned"},
      {"idscore_pair_wise", 10, "only scores the two groups and leaves them unaligned"},
      {"proba_pair_wise", 10, "only adds residue pairs to the library and leaves the groups unaligned"},
      {"subop2_pair_wise", 10, "only adds residue pairs to the library and leaves the groups unaligned"},
      {"domain_pair_wise", 10, "aligns the domains of the local-domain mode only"},
      {"fasta_cdna_pair_wise", 3, "aligns two single sequences only"},
      {"fasta_cdna_pair_wise", 2, nullptr},
      {"gorbel_pair_wise", 3, "aligns two single sequences only"},
      {"fasta_gotoh_pair_wise_sw", 10, "is an unknown mode for dp_mode"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.nseq));
    Pair_setup p({"ACD", "ACD"}, 1, c.mode);
    const char *refusal = progressive_engine_refusal(p.CL, c.nseq);
    if (c.refusal) {
      ASSERT_NE(refusal, nullptr);
      EXPECT_STREQ(refusal, c.refusal);
    } else {
      EXPECT_EQ(refusal, nullptr) << refusal;
    }
    EXPECT_STREQ(p.CL->dp_mode, c.mode);  // the lookup leaves the name alone
  }
  const std::pair<const char *, int> reports[] = {{"seq_viterbi_pair_wise", 1}, {"gotoh_pair_wise_lalign", 1},
                                                  {"sim_pair_wise_lalign", 1},  {"gotoh_pair_wise", 0},
                                                  {"gotoh_pair_wise_sw", 0}};
  for (const auto &r : reports) {
    Pair_setup p({"ACD", "ACD"}, 1, r.first);
    EXPECT_EQ(pair_wise_reports(p.CL), r.second) << r.first;
  }
}

TEST(PairDispatchDeathTest, RefusedEngineEndsTheRunNamingTheMode) {
  EXPECT_EXIT(
      {
        Pair_setup p({"ACD", "ACD"}, 1, "proba_pair_wise");
        check_progressive_engine(p.CL, 5);
      },
      testing::ExitedWithCode(1),
      "-dp_mode proba_pair_wise only adds residue pairs to the library and leaves the groups unaligned: it cannot "
      "build a progressive alignment \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(
      {
        Pair_setup p({"ACD", "ACD"}, 1, "no_such_mode");
        check_progressive_engine(p.CL, 5);
      },
      testing::ExitedWithCode(1), "\\[no_such_mode\\] is an unknown mode for dp_mode \\(-dp_mode\\) \\[FATAL:ZORVAK\\]");
}

// A merge must leave every row of both groups with its residues and all of
// them of one length: an engine that aligns first rows only, given groups
// of two rows, ends the run.
TEST(PairDispatchDeathTest, MergeThatBreaksTheRowsEndsTheRun) {
  EXPECT_EXIT(
      {
        Pair_setup p({"MKVLAAGIVG", "MKVLAAGIVG", "MKAAGIVG", "MKAAGIVG"}, 2, "gorbel_pair_wise");
        p.align();
      },
      testing::ExitedWithCode(1),
      "dp_mode gorbel_pair_wise left rows of unequal length \\(s0: 10, s3: 8\\) while merging two groups");
  // rows of one group of unequal length: the engine takes one column per
  // step of the first row and drops what the other row has beyond it
  EXPECT_EXIT(
      {
        Pair_setup p({"MKVLAAGIVG", "MKVLAAGIVGWWW", "MKAAGIVG"}, 2, "viterbiL_pair_wise");
        p.align();
      },
      testing::ExitedWithCode(1), "dp_mode viterbiL_pair_wise lost or changed residues of the row s1");
}
