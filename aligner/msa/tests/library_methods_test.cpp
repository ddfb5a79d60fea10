// Internal library methods: the pairwise lists by method name (gap costs,
// matrices, engines, library use), the pair runner and the job actions
// (posterior pairs, matrix alignments, K best local alignments, unknown
// functions).
#include "msa/library_methods.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/templates.h"
#include "alphabet/matrices.h"
#include "alphabet/seq_type.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/lib_jobs.h"
#include "library/matrix_scores.h"
#include "methods/method_file.h"
#include "library/profile_scores.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "msa/two_sequences.h"
#include "pairwise/kbest_local.h"
#include "pairhmm/proba_pair.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

const char PROT_A[] = "MKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKDWWHHPCCRNDQ";
// PROT_B has 44 residues against 46 in PROT_A: besides a few substitutions it lacks two residues
// (D and one W) before HHPCC. An alignment of the two therefore has at most 44 residue pairs.
const char PROT_B[] = "MKVLSAGIVGLLLAQPVMAEEKKGFLSALTDAMKWHHPCCRNEQ";

// A protein run: its sequences, its library and one method; freed together.
struct Lib_run {
  Sequence *S = nullptr;
  Constraint_list *CL = nullptr;
  ZV_method *M = nullptr;
  Job_ZV *job = nullptr;

  // Sets up an empty library on the given sequences. The "default" matrix name and extension mode
  // leave both choices to the method, and tests overwrite these fields before they call
  // method2pw_cl.
  explicit Lib_run(const std::vector<std::string> &seqs, const char *type = "PROTEIN") {
    // Starting at 1 keeps the declared width positive even when the sequences are empty.
    int w = 1;
    for (const std::string &s : seqs) w = std::max(w, (int)s.size());
    S = declare_sequence(1, w, (int)seqs.size());
    for (size_t k = 0; k < seqs.size(); k++) {
      snprintf(S->name[k], 100, "s%d", (int)k);
      strcpy(S->seq[k], seqs[k].c_str());
      S->len[k] = (int)seqs[k].size();
    }
    snprintf(S->type, 30, "%s", type);
    store_seq_type(type);
    connect_pair_services();
    CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    snprintf(CL->matrix_name, sizeof CL->matrix_name, "default");
    snprintf(CL->method_evaluate_mode, sizeof CL->method_evaluate_mode, "default");
    CL->lalign_n_top = 10;
  }
  // The method from a method file of these lines.
  ZV_method *method(const std::string &lines) {
    // ZV_TEST_PRIVATE_DIR must be set, as a std::string cannot be built from a null pointer. M
    // holds one method, the one the destructor frees, so call this once per run.
    const std::string file = std::string(getenv("ZV_TEST_PRIVATE_DIR")) + "/test.method";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the next line reads it.
    std::ofstream(file) << "ZV_METHOD_FORMAT_01\n" << lines;
    M = method_file2ZV_method(file.c_str());
    return M;
  }
  // seq_c is a count followed by that many sequence indexes from 0: "2 0 1" pairs sequences 0 and
  // 1. The job carries the pointers M and CL, so method() has to come first.
  Job_ZV *pair_job(const char *seq_c = "2 0 1") {
    job = print_lib_job(nullptr, "param->ZVM=%p param->seq_c=%s io->CL=%p", M, seq_c, CL);
    return job;
  }
  ~Lib_run() {
    // The job refers to the method and the library, so it goes first. The method's own pair list
    // goes before the method, and the library before the sequences it was declared on.
    if (job) delete_job(job);
    if (M) {
      M->pw_cl = free_method_pw_cl(M->pw_cl);
      free_ZV_method(M);
    }
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
    free_proba_pair_wise();
  }
  // Entries (s1 < s2 direction) of sequence 0 with sequence 1: (r1, r2, weight).
  std::vector<std::vector<int>> pairs01() const {
    std::vector<std::vector<int>> out;
    for (int r = 1; r <= S->len[0]; r++) {
      int *row = CL->residue_index[0][r];
      for (int p = 1; row && p < row[0]; p += ENTRY_FIELDS)
        if (row[p + SEQ2] == 1) out.push_back({r, row[p + R2], row[p + WE]});
    }
    return out;
  }
};

std::string method_lines(const char *exe, const std::string &extra = "") {
  return std::string("EXECUTABLE ") + exe + "\nALN_MODE pairwise\nOUT_MODE fL\nIN_FLAG no_name\nOUT_FLAG no_name\n" +
         "SEQ_TYPE S\n" + extra;
}

// 10 x the mean of the 380 off-diagonal pairs of the lower-case amino acids,
// truncated toward zero.
int ten_times_mean_mismatch(const char *matrix) {
  // The letters are lower case but the offset is 'A', so the indexes run from 32 for 'a' to 56 for
  // 'y'.
  int **m = read_matrice(matrix);
  const char *aa = "acdefghiklmnpqrstvwy";
  double sum = 0;
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 20; j++)
      if (i != j) sum += m[aa[i] - 'A'][aa[j] - 'A'];
  free_int(m, -1);
  // 20 x 19 = 380 ordered pairs. A sum of -400 would give -4000 / 380 = -10.5, and the cast makes
  // that -10.
  return (int)(10 * sum / 380);
}

TEST(Method2PwCl, GapCostsFromTheMethodOrFromTheMatrix) {
  Lib_run run({PROT_A, PROT_B});
  ZV_method *M = run.method(method_lines("slow_pair", "GOP -12\nGEP -2\n"));
  Constraint_list *PW = method2pw_cl(M, run.CL);
  ASSERT_NE(PW, nullptr);
  EXPECT_EQ(PW->gop, -12);
  EXPECT_EQ(PW->gep, -2);
  free_method_pw_cl(PW);

  // With no GOP or GEP line the opening cost is derived from the matrix and the extension is -1. A
  // second run is needed because each one holds a single method.
  Lib_run plain({PROT_A, PROT_B});
  M = plain.method(method_lines("slow_pair"));
  PW = method2pw_cl(M, plain.CL);
  const int expected = ten_times_mean_mismatch("blosum62mt");
  // Guards the helper itself: a mean of zero or more could not serve as a gap penalty.
  EXPECT_LT(expected, 0);
  EXPECT_EQ(PW->gop, expected);
  EXPECT_EQ(PW->gep, -1);
  // The list's matrix is its own blosum62mt.
  EXPECT_NE(PW->matrix, plain.CL->matrix);
  EXPECT_EQ(PW->matrix['W' - 'A']['W' - 'A'], 11);
  free_method_pw_cl(PW);
}

TEST(Method2PwCl, MethodMatrixOverridesTheRunAndTheTypeDefault) {
  Lib_run run({PROT_A, PROT_B});
  // The run asks for idmat, so finding the pam250mt values in the list shows that the MATRIX line
  // of the method wins. The gap opening follows that matrix too.
  snprintf(run.CL->matrix_name, sizeof run.CL->matrix_name, "idmat");
  ZV_method *M = run.method(method_lines("slow_pair", "MATRIX pam250mt\n"));
  Constraint_list *PW = method2pw_cl(M, run.CL);
  int **pam = read_matrice("pam250mt");
  EXPECT_EQ(PW->matrix['W' - 'A']['W' - 'A'], pam['W' - 'A']['W' - 'A']);
  EXPECT_EQ(PW->gop, ten_times_mean_mismatch("pam250mt"));
  free_int(pam, -1);
  free_method_pw_cl(PW);

  // DNA: the identity matrix and its group.
  Lib_run dna({"ACGTACGT", "ACGTTCGT"}, "DNA");
  M = dna.method(method_lines("proba_pair"));
  PW = method2pw_cl(M, dna.CL);
  EXPECT_STREQ(PW->sim_matrix, "idmat");
  // The word length depends on the sequence type: 5 here, against 2 for the protein defaults
  // tested further down.
  EXPECT_EQ(PW->ktup, 5);
  free_method_pw_cl(PW);
}

TEST(Method2PwCl, RowsChooseEngineScorerAndLibraryUse) {
  struct Case {
    const char *name;
    const char *dp_mode;  // null: engine set directly
    bool library_kept;
    Residue_pair_func scorer;
    int extend_jit;
  };
  // Only islow_pair keeps the library, and with it the scorer that reads the library and
  // extend_jit 1. The other rows score from the matrix and drop the residue index.
  const Case cases[] = {
      {"slow_pair", "myers_miller_pair_wise", false, evaluate_matrix_score, 0},
      {"islow_pair", "myers_miller_pair_wise", true, residue_pair_extended_list, 1},
      {"proba_pair", "proba_pair_wise", false, evaluate_matrix_score, 0},
      {"lalign_id_pair", nullptr, false, evaluate_matrix_score, 0},
      {"fast_pair", "fasta_pair_wise", false, evaluate_matrix_score, 0},
  };
  for (const Case &c : cases) {
    Lib_run run({PROT_A, PROT_B});
    // 7 and 5 are marker values: 7 must survive in the lalign list, while extend_jit must be
    // replaced by the 0 or 1 of the row.
    run.CL->lalign_n_top = 7;
    run.CL->extend_jit = 5;
    ZV_method *M = run.method(method_lines(c.name));
    Constraint_list *PW = method2pw_cl(M, run.CL);
    ASSERT_NE(PW, nullptr) << c.name;
    EXPECT_EQ(PW->pw_parameters_set, 1);
    // The pair list points back to the run's list it was made from, so that list has to outlive
    // it.
    EXPECT_EQ(PW->copy_source, run.CL);
    EXPECT_EQ(PW->maximise, 1);
    EXPECT_EQ(PW->tg_mode, 1);
    EXPECT_STREQ(PW->sim_matrix, "torvanel") << c.name;
    if (c.dp_mode) {
      EXPECT_STREQ(PW->dp_mode, c.dp_mode) << c.name;
    } else {
      EXPECT_EQ(PW->pair_wise, sim_pair_wise_lalign) << c.name;
      EXPECT_EQ(PW->lalign_n_top, 7) << c.name;
    }
    EXPECT_EQ(PW->residue_index != nullptr, c.library_kept) << c.name;
    EXPECT_EQ(PW->evaluate_residue_pair, c.scorer) << c.name;
    EXPECT_EQ(PW->get_dp_cost, slow_get_dp_cost) << c.name;
    EXPECT_EQ(PW->extend_jit, c.extend_jit) << c.name;
    free_method_pw_cl(PW);
  }
}

TEST(Method2PwCl, OutsideMethodsGetNoList) {
  Lib_run run({PROT_A, PROT_B});
  ZV_method *M = run.method("EXECUTABLE clustalo\nALN_MODE multiple\nOUT_MODE aln\n");
  // A method run by an outside program has no pair list, so callers must be ready for null.
  EXPECT_EQ(method2pw_cl(M, run.CL), nullptr);
  EXPECT_EQ(method_uses_structure(M), 0);
}

// The rows of the blast-profile, dipeptide, transmembrane, file-matrix and
// cDNA scorers; the cDNA rows also take the plain column cost.
TEST(Method2PwCl, SpecialScorerRows) {
  struct Case {
    const char *name;
    Residue_pair_func scorer;
    Dp_cost_func cost;  // null: the run's is kept
  };
  const Case cases[] = {
      {"blast_pair", evaluate_blast_profile_score, nullptr},
      {"lalign_blast_pair", evaluate_blast_profile_score, nullptr},
      {"diaa_slow_pair", evaluate_diaa_matrix_score, slow_get_dp_cost},
      {"tm_slow_pair", evaluate_tm_matrix_score, slow_get_dp_cost},
      {"tm_lalign_id_pair", evaluate_tm_matrix_score, slow_get_dp_cost},
      {"monoaa_slow_pair", evaluate_monoaa_matrix_score, slow_get_dp_cost},
      {"cdna_fast_pair_x", evaluate_cdna_matrix_score, get_dp_cost},
      {"cdna_cfast_pair", evaluate_cdna_matrix_score, get_dp_cost},
  };
  for (const Case &c : cases) {
    Lib_run run({PROT_A, PROT_B});
    // The run gets a column cost that no row of the table sets, so a kept cost can be told from a
    // replaced one.
    run.CL->get_dp_cost = fast_get_dp_cost;
    Constraint_list *PW = method2pw_cl(run.method(method_lines(c.name)), run.CL);
    ASSERT_NE(PW, nullptr) << c.name;
    EXPECT_EQ(PW->evaluate_residue_pair, c.scorer) << c.name;
    EXPECT_EQ(PW->get_dp_cost, c.cost ? c.cost : fast_get_dp_cost) << c.name;
    EXPECT_EQ(PW->residue_index, nullptr) << c.name;
    free_method_pw_cl(PW);
  }
}

// A run's extension mode other than "default" replaces the row's scorer and
// column cost.
TEST(Method2PwCl, RunExtensionModeReplacesTheRowScorer) {
  Lib_run run({PROT_A, PROT_B});
  snprintf(run.CL->method_evaluate_mode, sizeof run.CL->method_evaluate_mode, "tm");
  // normalise starts at 0 so that the 1 found in the pair list is known to be set there, with the
  // run's own list left alone.
  run.CL->normalise = 0;
  Constraint_list *PW = method2pw_cl(run.method(method_lines("slow_pair")), run.CL);
  ASSERT_NE(PW, nullptr);
  EXPECT_EQ(PW->evaluate_residue_pair, evaluate_tm_matrix_score);
  EXPECT_EQ(PW->get_dp_cost, slow_get_dp_cost);
  EXPECT_EQ(PW->normalise, 1);
  EXPECT_EQ(run.CL->normalise, 0);
  free_method_pw_cl(PW);
}

TEST(Method2PwClDeathTest, TypeWithoutDefaultMatrix) {
  // EXPECT_EXIT runs the block in a child process, so the exit ends that process and not the test
  // program. The status and the text on stderr are both checked.
  EXPECT_EXIT(
      {
        Lib_run run({"ABC", "ABD"}, "UNKNOWN");
        method2pw_cl(run.method(method_lines("slow_pair")), run.CL);
      },
      testing::ExitedWithCode(EXIT_FAILURE), "must name its MATRIX");
}

// Proteins threaded on DNA keep their residue letters: the protein defaults.
TEST(Method2PwCl, ProteinDnaTakesTheProteinDefaults) {
  // Each residue is followed by two 'o' to fill its codon: M, K and V stand over ATG, AAA and GTG,
  // which makes both strings 9 long.
  Lib_run run({"MooKooVoo", "ATGAAAGTG"}, "PROTEIN_DNA");
  Constraint_list *PW = method2pw_cl(run.method(method_lines("slow_pair")), run.CL);
  ASSERT_NE(PW, nullptr);
  EXPECT_EQ(PW->matrix['W' - 'A']['W' - 'A'], 11);
  EXPECT_STREQ(PW->sim_matrix, "torvanel");
  EXPECT_EQ(PW->ktup, 2);
  EXPECT_EQ(PW->gop, ten_times_mean_mismatch("blosum62mt"));
  free_method_pw_cl(PW);
}

TEST(Seq2List, ProbaPairOnIdenticalProteinsKeepsTheDiagonalHeaviest) {
  Lib_run run({PROT_A, PROT_A});
  run.method(method_lines("proba_pair"));
  EXPECT_EQ(seq2list(run.pair_job()), run.CL);
  const int L = (int)strlen(PROT_A);
  std::vector<std::vector<int>> pairs = run.pairs01();
  ASSERT_FALSE(pairs.empty());
  // Bounds the pairs kept to an average of four per residue, 4 x 46 = 184 for this sequence.
  EXPECT_LE((int)pairs.size(), 4 * L);
  // Slot 0 is unused because residues count from 1. A residue without a pair keeps -1 and fails
  // the check below.
  std::vector<int> best(L + 1, -1), best_at(L + 1, -1);
  for (const std::vector<int> &p : pairs) {
    EXPECT_LE(p[2], 999);
    // The strict comparison keeps the first entry on a tie, so a partner off the diagonal that
    // comes first with equal weight would fail the test.
    if (p[2] > best[p[0]]) best[p[0]] = p[2], best_at[p[0]] = p[1];
  }
  for (int i = 1; i <= L; i++) EXPECT_EQ(best_at[i], i) << i;
  // The rows of the sequences are left as they were.
  EXPECT_STREQ(run.S->seq[0], PROT_A);
}

TEST(Seq2List, SlowPairAddsTheAlignedPairsOfTheMatrixAlignment) {
  Lib_run run({PROT_A, PROT_B});
  run.method(method_lines("slow_pair"));
  seq2list(run.pair_job());
  std::vector<std::vector<int>> pairs = run.pairs01();
  // One pair per aligned column; the shared prefix is aligned one to one.
  ASSERT_GE(pairs.size(), 40u);
  for (int r = 1; r <= 4; r++) EXPECT_EQ(pairs[r - 1][1], r);
  // Both residue numbers must rise from pair to pair, so no residue is used twice and no two pairs
  // cross.
  for (size_t k = 1; k < pairs.size(); k++) {
    EXPECT_GT(pairs[k][0], pairs[k - 1][0]);
    EXPECT_GT(pairs[k][1], pairs[k - 1][1]);
  }
  EXPECT_STREQ(run.S->seq[0], PROT_A);
  EXPECT_STREQ(run.S->seq[1], PROT_B);
}

TEST(Seq2List, IslowPairReadsTheLibrary) {
  // A library that holds only (1, 3) and (2, 4) pulls the alignment off
  // the diagonal that the matrix alone would choose.
  Lib_run run({"AAAAAA", "AAAAAA"});
  // Links residue r to r + 2 for r = 1 to 4, giving (1, 3), (2, 4), (3, 5) and (4, 6). The
  // sequences are all A, so the matrix has no reason to shift them, and the offset can come only
  // from the library.
  for (int r = 1; r <= 4; r++)
    add_list_entry2list(run.CL, 5, SEQ1, 0, SEQ2, 1, R1, r, R2, r + 2, WE, 1000);
  run.method(method_lines("islow_pair"));
  Alignment *A = fast_pair(run.pair_job());
  // Two leading gaps put residue 1 of the first row over residue 3 of the second, as the library
  // asks.
  EXPECT_STREQ(A->seq_al[0], "--AAAAAA");
  EXPECT_STREQ(A->seq_al[1], "AAAAAA--");
  free_aln(A);
}

TEST(Seq2List, LalignTopThreeGivesDisjointChainedAlignments) {
  // Two copies of a repeat in the first sequence, one in the second.
  const std::string repeat = "WHKMRTWYCFHEQWPM";
  // The repeat has 16 letters. In a it starts at residues 6 and 6 + 16 + 7 = 29, and in b at
  // residue 4.
  const std::string a = "GGSGG" + repeat + "GSGSGSG" + repeat + "SGGSG", b = "PPA" + repeat + "APP";
  Lib_run run({a, b});
  run.CL->lalign_n_top = 3;
  run.method(method_lines("lalign_id_pair"));
  Alignment *A = fast_pair(run.pair_job());
  int links = 0;
  std::set<std::pair<int, int>> seen;
  // The walk begins at A->next because the local alignments hang behind the head, which is not
  // counted as one of them.
  for (Alignment *B = A->next; B; B = B->next) {
    links++;
    // order[i][1] is the number of residues before the local alignment. Adding each letter before
    // the pair is recorded gives numbers from 1 in the whole sequence.
    int r0 = B->order[0][1], r1 = B->order[1][1];
    for (int c = 0; c < B->len_aln; c++) {
      const bool x = B->seq_al[0][c] != '-', y = B->seq_al[1][c] != '-';
      r0 += x, r1 += y;
      if (x && y) {
        // insert reports false for a pair already in the set, so a residue pair shared by two
        // local alignments fails here.
        EXPECT_TRUE(seen.insert({r0, r1}).second) << "pair " << r0 << " " << r1 << " twice";
      }
    }
  }
  EXPECT_GE(links, 2);
  EXPECT_LE(links, 3);
  free_aln(A);

  // Through the job: the library holds the chained pairs, both repeats.
  seq2list(run.job);
  std::vector<std::vector<int>> pairs = run.pairs01();
  int first = 0, second = 0;
  for (const std::vector<int> &p : pairs) {
    // The pairs (6, 4) and (29, 4) are the first letters of the two copies against the one in b.
    // Each must be in the library exactly once.
    if (p[1] == 4 && p[0] == 6) first++;
    if (p[1] == 4 && p[0] == 6 + (int)repeat.size() + 7) second++;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(Seq2List, SelfPairIsAlignedOnItsOwnString) {
  Lib_run run({PROT_A, PROT_B});
  run.method(method_lines("slow_pair", "REVERSE_SEQ 1\n"));
  // Naming sequence 1 twice asks for its alignment with itself. Even with REVERSE_SEQ 1, both rows
  // and the stored sequence must read forwards.
  Alignment *A = fast_pair(run.pair_job("2 1 1"));
  EXPECT_STREQ(A->seq_al[0], PROT_B);
  EXPECT_STREQ(A->seq_al[1], PROT_B);
  EXPECT_STREQ(run.S->seq[1], PROT_B);
  free_aln(A);
}

TEST(Seq2List, ProfileMembersGivePairsOfProfileColumns) {
  // Sequence 0 stands for the profile of one member, m1 "AC-DE"; sequence 1
  // has no profile.
  Lib_run run({"ACQDE", "ACDE"});
  X_template *X = fill_X_template("s0", "prf _R_", "_R_");
  // Width 6 holds the five columns of "AC-DE" and the terminating zero.
  X->R = declare_aln2(1, 6);
  snprintf(X->R->name[0], 101, "m1");
  snprintf(X->R->seq_al[0], 6, "AC-DE");
  X->R->nseq = 1;
  X->R->len_aln = 5;
  // From here the template hangs on the set, and the destructor releases it through
  // free_seq_templates before the set itself goes.
  set_seq_template(run.S, 0, X);
  run.method(method_lines("slow_pair"));
  EXPECT_EQ(profile2list(run.pair_job()), run.CL);
  std::vector<std::pair<int, int>> got;
  for (const std::vector<int> &p : run.pairs01()) got.push_back({p[0], p[1]});
  // Pairs are given in profile columns, not in residues of m1. Its D is residue 3 but stands in
  // column 4, so it gives (4, 3), and E gives (5, 4). Column 3 is a gap in the only member and
  // gives no pair.
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 2}, {4, 3}, {5, 4}};
  EXPECT_EQ(got, expected);
  // The job's set and library are back.
  EXPECT_STREQ(run.S->name[1], "s1");
  EXPECT_EQ(run.CL->S, run.S);
}

TEST(Seq2ListDeathTest, BadJobsAndUnknownFunctions) {
  EXPECT_EXIT(
      {
        Lib_run run({PROT_A, PROT_B});
        run.method(method_lines("no_such_pair"));
        seq2list(run.pair_job());
      },
      testing::ExitedWithCode(1), "THE FUNCTION no_such_pair DOES NOT EXIST");
  EXPECT_EXIT(
      {
        Lib_run run({PROT_A, PROT_B, PROT_A});
        run.method(method_lines("slow_pair"));
        seq2list(run.pair_job("3 0 1 2"));
      },
      testing::ExitedWithCode(1), "fast_pw_aln can only handle two seq at a time");
  // The set holds sequences 0 and 1, so index 5 must stop the run with a message that names it.
  EXPECT_EXIT(
      {
        Lib_run run({PROT_A, PROT_B});
        run.method(method_lines("slow_pair"));
        seq2list(run.pair_job("2 0 5"));
      },
      testing::ExitedWithCode(1), "sequence 5 of the job");
  EXPECT_EXIT(
      {
        Lib_run run({"ACGT", "ACGA"}, "DNA");
        run.method(method_lines("best_pair4prot"));
        seq2list(run.pair_job());
      },
      testing::ExitedWithCode(1), "Protein Sequences Only with bestprot_pair");
}

// "ktup_msa": the pairs of the two-letter words that the sequences share,
// each word giving the pairs of its two letters.
TEST(Seq2List, KtupMsaAddsThePairsOfSharedWords) {
  // KL is the only two-letter word in both sequences. It starts at residue 4 in the first and 8 in
  // the second, so K gives (4, 8) and L gives (5, 9).
  Lib_run run({"MMMKLAA", "WWWWWWWKLCC"});
  run.method("EXECUTABLE ktup_msa\nALN_MODE multiple\nOUT_MODE fL\nIN_FLAG no_name\nOUT_FLAG no_name\nSEQ_TYPE s\n");
  EXPECT_EQ(seq2list(run.pair_job()), run.CL);
  EXPECT_EQ(run.pairs01(), (std::vector<std::vector<int>>{{4, 8, 100}, {5, 9, 100}}));
  // Two pairs, each stored from both sequences, make 4 entries, while pairs01 reads just the side
  // of sequence 0.
  EXPECT_EQ(run.CL->ne, 4);  // both directions
  EXPECT_STREQ(run.S->seq[0], "MMMKLAA");
}

}  // namespace
