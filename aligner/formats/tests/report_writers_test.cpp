// Matrix writers, local alignment reports, EST/exon/cache outputs and the
// pairwise library files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formats/est_outputs.h"
#include "formats/local_reports.h"
#include "formats/matrix_writers.h"
#include "formats/pair_files.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"

using zvt::make_aln;
using zvt::make_seq;
using zvw::lines_of;
using zvw::path;
using zvw::slurp;

namespace {

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

// Runs f in a child whose standard output goes to file; the child ends with
// status 0 (f ends the process itself).
template <class F>
std::string stdout_of_exiting(const std::string &file, F f)
{
  // The body runs in a child process, so redirecting stdout leaves the test's own output alone,
  // and whatever f changes or frees in memory is lost with the child. That is why one Sequence can
  // serve several calls in a row. A failed freopen aborts, which does not match exit status 0.
  EXPECT_EXIT(
      {
        if (!freopen(file.c_str(), "w", stdout)) abort();
        f();
        fflush(stdout);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  return slurp(file);
}

TEST(MatrixWriters, AlignmentStatisticsOfTwoIdenticalRows) {
  // Set names are file names of at most 100 characters: a name relative to
  // the test folder.
  zvw::In_dir here(zvw::test_dir());
  FILE *fp = fopen("aaaa.fasta", "w");
  fprintf(fp, ">x\nAAAA\n>y\nAAAA\n");
  fclose(fp);
  // The sequence's name is the path of the alignment to read; its residue "A" is a mere filler.
  Sequence *S = make_seq({{"aaaa.fasta", "A"}});
  const std::string out = stdout_of_exiting(path("aln2mat.txt"), [&] { aln2mat(S); });
  const auto lines = lines_of(out);
  ASSERT_GE(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], "# MONOAA_MATRIX_FORMAT_01");
  EXPECT_EQ(lines[1], "# BLAST_MATRIX FORMAT");
  // a against a is 2; a against r never occurs, but r was never counted: 0.
  EXPECT_EQ(lines[4].substr(0, 13), "A     2     0") << lines[4];
  const std::string proba = stdout_of_exiting(path("proba.txt"), [&] { aln2proba_mat(S); });
  EXPECT_NE(proba.find("\na a 1.00000\n"), std::string::npos) << proba.substr(0, 200);
  EXPECT_NE(proba.find("\na c 0.00000\n"), std::string::npos);
  const std::string diaa = stdout_of_exiting(path("diaa.txt"), [&] { aln2mat_diaa(S); });
  EXPECT_NE(diaa.find("\naa aa 6 6\n"), std::string::npos) << diaa.substr(0, 200);
  free_sequence(S, -1);
}

TEST(MatrixWriters, BlastLayoutAgeMatrixAndTransitions) {
  int **M = declare_int(256, 256);
  const std::string empty = path("empty.mat");
  // With an empty alphabet just the header lines and a blank column line are written, and the
  // result is still 1; a path that cannot be opened gives 0.
  ASSERT_EQ(output_mat(M, empty.c_str(), "", 'a'), 1);
  EXPECT_EQ(slurp(empty), "# BLAST_MATRIX FORMAT\n#ALPHABET=\n  \n");
  EXPECT_EQ(output_mat(M, "/nonexistent-dir/x.mat", "ab", 'a'), 0);
  free_int(M, -1);

  const std::string age = path("age.mat");
  output_age_matrix(age.c_str(), 0);
  const auto rows = lines_of(slurp(age));
  ASSERT_EQ(rows.size(), 14u);
  // Three lines come before the matrix, so index 3 is the first of eleven rows and 13 the last.
  // Row A falls by one per class, from 0 to -9; the last column is the gap's, a flat -1.
  EXPECT_EQ(rows[3], "A     0    -1    -2    -3    -4    -5    -6    -7    -8    -9    -1");
  EXPECT_EQ(rows[13], "-    -1    -1    -1    -1    -1    -1    -1    -1    -1    -1    -1");

  // The row holds a twice and r once, and both frequencies are taken over 2: 2/2 = 1.00000 and 1/2
  // = 0.50000. The pair aa never occurs, so its log odd is the fixed -999.000 and not the
  // logarithm of zero.
  Alignment *A = make_aln({{"s", "A-RA"}});
  const std::string tr = path("tr.mat");
  output_transitions(tr.c_str(), A);
  const std::string t = slurp(tr);
  EXPECT_NE(t.find("# a tot:      2 freq: 1.00000\n"), std::string::npos) << t;
  EXPECT_NE(t.find("# r tot:      1 freq: 0.50000\n"), std::string::npos) << t;
  EXPECT_NE(t.find("# aa tot:      0 freq: 0.00000 log_odd:  -999.000\n"), std::string::npos) << t;
  free_aln(A);
}

TEST(MatrixWriters, AgeClassesAndMatrixComparison) {
  Sequence *S = make_seq({{"s", "MMMMMMMMMMMM"}});
  // The year is read from the comment text, so it must be set before seq2year runs.
  set_text_row(S->seq_comment, 0, "x_FIRSTYEAR1990_");
  seq2year(S, 10);
  EXPECT_EQ(S->seq[0][0], 'j');
  EXPECT_EQ(S->seq[0][10], 'a');
  EXPECT_STREQ(S->name[0], "s_agechannel10");
  // A second call replaces the suffix of the first: the name does not become
  // "s_agechannel10_agechannel1".
  seq2year(S, 1);
  EXPECT_STREQ(S->name[0], "s_agechannel1");
  free_sequence(S, -1);

  int **a = declare_int(256, 256), **b = declare_int(256, 256);
  // Two all-zero matrices leave nothing to compare, and the result is null.
  EXPECT_EQ(mat2cmp(a, b), nullptr);
  // The value pairs (1,2), (2,4) and (3,6) lie on one line, hence a correlation of 1.0 in r[0] and
  // the 3 pairs in r[2].
  a[0][0] = 1, a[1][1] = 2, a[2][2] = 3;
  b[0][0] = 2, b[1][1] = 4, b[2][2] = 6;
  double *r = mat2cmp(a, b);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r[0], 1.0, 1e-9);
  EXPECT_EQ((int)r[2], 3);
  vfree(r);
  free_int(a, -1);
  free_int(b, -1);
  EXPECT_EQ(is_matrix("blosum62mt"), 1);
  EXPECT_EQ(is_matrix("no_such_matrix_name"), 0);
  EXPECT_EQ(is_matrix(nullptr), 0);
}

TEST(LocalReports, LalignBlocksNumbersAndHeaderOnce) {
  std::string r1, r2;
  for (int i = 0; i < 130; i++) {
    // Both rows repeat the same ten letters, and the second has a gap at index 3. That leaves 130
    // - 1 = 129 aligned pairs, all identical, which is the "100.0% identity in 129 aa" checked
    // below.
    r1 += "ACDEFGHIKL"[i % 10];
    r2 += i == 3 ? '-' : "ACDEFGHIKL"[i % 10];
  }
  Alignment *C = make_aln({{"a", "X"}, {"b", "X"}});
  // The alignments to report hang on C->next; C itself carries the input names. An alignment with
  // no next, as in the last check, returns 0.
  C->next = make_aln({{"seqA", r1}, {"seqB", r2}});
  C->next->score_aln = 77;
  const std::string f = path("lalign.txt");
  // The header is printed once per process, so the state is reset here to make the result
  // independent of earlier calls.
  reset_lalign_header();
  ASSERT_EQ(output_lalign(f.c_str(), C), 1);
  const std::string t = slurp(f);
  EXPECT_EQ(t.rfind(" Lalign mode: best local alignments between two sequences\n", 0), 0u) << t;
  EXPECT_NE(t.find(" 100.0% identity in 129 aa overlap; score: 77\n\n"), std::string::npos) << t;
  const auto lines = lines_of(t);
  int blocks = 0;
  for (const auto &l : lines) blocks += l.rfind("seqA", 0) == 0;
  EXPECT_EQ(blocks, 3);
  // Row 0 reaches residue 10 in column 10 (index 9) of the first block.
  EXPECT_NE(t.find("\n" + std::string(16 + 9, ' ') + "10  "), std::string::npos) << t;
  EXPECT_EQ(t.substr(t.size() - 14), "\n\n----------\n\n");
  // A second report of the process appends without a header.
  output_lalign(f.c_str(), C);
  const std::string twice = slurp(f);
  // Starting at offset 10 passes the header at the top of the file; any match after it would be a
  // repeated one.
  EXPECT_EQ(twice.find(" Lalign mode", 10), std::string::npos);
  Alignment *none = make_aln({{"a", "A"}});
  EXPECT_EQ(output_lalign(f.c_str(), none), 0);
  free_aln(none);
  free_aln(C);
}

TEST(LocalReports, GlalignReliabilityAndRnaFiles) {
  Alignment *C = make_aln({{"g1", "A"}, {"g2", "A"}});
  C->next = make_aln({{"g1", "AC"}, {"g2", "A-"}});
  Alignment *S = make_aln({{"g1", "99"}, {"g2", "9-"}, {"cons", "xx"}});
  // Lowering nseq to 2 takes the cons row out of the count but leaves it stored at index nseq,
  // where the per-column values are read. Its cells are numbers, not letters: 7 prints as 7 and
  // 127 as -1.
  S->nseq = 2;
  S->seq_al[2][0] = 7;
  S->seq_al[2][1] = 127;
  S->score_aln = 42;
  const std::string f = path("glalign.txt");
  ASSERT_EQ(output_glalign(f.c_str(), C, S), 1);
  const std::string t = slurp(f);
  EXPECT_NE(t.find("Genome List\n\tGenome g1\n\tGenome g2\nAlignment List\nAlignment 1 Len 2 Score 42\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\t   1    1 [ 7 ]\n\t   2 ---- [ -1 ]\n"), std::string::npos) << t;
  Alignment *bare = make_aln({{"g1", "A"}});
  EXPECT_EQ(output_glalign(path("none.txt").c_str(), bare, nullptr), 0);
  EXPECT_FALSE(exists(path("none.txt")));

  Alignment *R = make_aln({{"r1", "AC-GU"}, {"r2", "ACCGU"}, {"r3", "AC-GA"}});
  // The structure has 4 characters for r1's 4 residues, while the row has 5 columns. The gap
  // column gets a '.', so "(..)" is written as "(...)".
  Sequence *ST = make_seq({{"r1", "(..)"}});
  const std::string base = path("rna");
  ASSERT_EQ(output_rnalign(base.c_str(), R, ST), 1);
  EXPECT_EQ(slurp(base + ".mss"), "ST\n(...)\n\nAS r1\n AC-GU\n\nAS r2\n ACCGU\n\n");
  EXPECT_EQ(slurp(base + ".one_rna"), ">r3\nAC-GA\n");
  free_sequence(ST, -1);
  free_aln(R);
  free_aln(bare);
  free_aln(S);
  free_aln(C);
}

TEST(LocalReports, ScoreDisplayCells) {
  Alignment *A = make_aln({{"s1", "xxxxxx"}, {"cons", "xxxxxx"}});
  A->nseq = 1;
  // One cell for each display case, in order: 127 prints '-', 126 '*', 3 its digit, 10 is capped
  // at '9', 11 gives '#' and -4 gives '.'.
  const signed char cells[] = {127, 126, 3, 10, 11, -4};
  for (int c = 0; c < 6; c++) A->seq_al[0][c] = (char)cells[c];
  memcpy(A->seq_al[1], A->seq_al[0], 6);
  const std::string f = path("score.txt");
  FILE *fp = fopen(f.c_str(), "w");
  output_Alignment_score(A, fp);
  fclose(fp);
  const std::string t = slurp(f);
  EXPECT_NE(t.find("s1:"), std::string::npos);
  EXPECT_NE(t.find("-*39#.\n"), std::string::npos) << t;
  const size_t cons = t.find("\nCONS ");
  ASSERT_NE(cons, std::string::npos) << t;
  // Takes the last six cells and the newline of the CONS line, so the check does not depend on the
  // width of the label.
  EXPECT_EQ(t.substr(t.find('\n', cons + 1) - 6, 7), "-*39#.\n") << t;
  EXPECT_EQ(output_Alignment_score(A, nullptr), nullptr);
  free_aln(A);
}

TEST(EstOutputs, CleaningCacheMarksAndExonScores) {
  Alignment *A = make_aln({{"cons", "AAC"}});
  A->P = static_cast<Profile *>(vcalloc(1, sizeof(Profile)));
  A->P->max_len = 3;
  A->P->count = declare_int(7, 3);
  // Listed by column here, but the profile is indexed by symbol first, so the loop below swaps the
  // indices. Column 0 ties the first and fifth counts at 1 and is cleaned to '-', column 1 ties
  // two symbols at 2 and becomes 'n', and column 2 has a single symbol and keeps its C.
  const int counts[3][5] = {{1, 0, 0, 0, 1}, {2, 2, 1, 0, 0}, {4, 0, 0, 0, 0}};
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 5; k++) A->P->count[k][c] = counts[c][k];
  const std::string prf = path("est.prf");
  output_est_prf(prf.c_str(), A);
  EXPECT_NE(slurp(prf).find("\n   1    0    0    0               1 A\n"), std::string::npos) << slurp(prf);
  clean_est(A);
  EXPECT_STREQ(A->seq_al[0], "-nC");
  free_int(A->P->count, -1);
  vfree(A->P);
  // Without a profile clean_est ends the process with status 1, so the call is checked in a child.
  A->P = nullptr;
  EXPECT_EXIT(clean_est(A), testing::ExitedWithCode(1), "EST profile");
  free_aln(A);

  // The gap in row c at index 2 turns that column and its neighbours 1 and 3 into 'x' in every
  // row, while the gap itself stays '-'. The ungapped alignment F gets 'h' throughout.
  Alignment *B = make_aln({{"a", "ACGTA"}, {"b", "ACGTA"}, {"c", "AC-TA"}});
  cache_id(B);
  EXPECT_STREQ(B->seq_al[0], "hxxxh");
  EXPECT_STREQ(B->seq_al[2], "hx-xh");
  Alignment *F = make_aln({{"a", "ACGTA"}, {"b", "ACGTA"}, {"c", "ACGTA"}});
  cache_id(F);
  EXPECT_STREQ(F->seq_al[1], "hhhhh");

  Alignment *E = make_aln({{"e", "A-fC"}});
  const std::string ex = path("wexons.txt");
  EXPECT_EQ(output_wexons(ex.c_str(), E), 0);
  E->score_res = declare_int(1, 3);
  // Scores are indexed by residue, passing over both the gap and the 'f': A takes entry 0 (5), f
  // prints -1, and C takes entry 1 (8). Without score_res the writer returns 0.
  E->score_res[0][0] = 5;
  E->score_res[0][1] = 8;
  EXPECT_EQ(output_wexons(ex.c_str(), E), 1);
  EXPECT_EQ(slurp(ex), ">e\n A 5 f -1  C 8 \n");
  free_int(E->score_res, -1);
  E->score_res = nullptr;

  char *t = thread_aa_seq_on_dna_seq("MK");
  EXPECT_STREQ(t, "MooKoo");
  vfree(t);
  char s1[] = "acgt", s2[] = "xxbx";
  char *list[] = {s1, s2};
  // The second argument limits how many strings are looked at: with 1 just "acgt" is seen, with 2
  // "xxbx" as well.
  EXPECT_EQ(type_is_exon_boundaries(list, 1), 0);
  EXPECT_EQ(type_is_exon_boundaries(list, 2), 1);
  free_aln(E);
  free_aln(F);
  free_aln(B);
}

TEST(PairFiles, OneFilePerPairInsideThePrefixFolder) {
  Alignment *A = make_aln({{"a", "AC-D"}, {"b", "A--D"}, {"../c", "ACKD"}, {"d", "AC-E"}});
  A->residue_case = 2;  // as stored
  const std::string prefix = path("pairs");
  // Four rows make 4 * 3 / 2 = 6 pairs, and the return value counts the files written.
  ASSERT_EQ(output_lib(prefix.c_str(), A), 6);
  // '/' in a name never leaves the folder: "../c" becomes "_._c".
  for (const char *f : {"_a_b", "_a__._c", "_a_d", "_b__._c", "_b_d", "__._c_d"})
    EXPECT_TRUE(exists(prefix + f + ".lib")) << f;
  EXPECT_FALSE(exists(path("c_d.lib")));
  const std::string ab = slurp(prefix + "_a_b.lib");
  // A column where both rows of the pair have a gap is dropped: "AC-D" and "A--D" share the gap at
  // index 2 and are written as "ACD" and "A-D".
  EXPECT_NE(ab.find("\na               ACD\nb               A-D\n"), std::string::npos) << ab;
  EXPECT_EQ(output_pw_lib_kelda_aln(prefix.c_str(), A), 6);
  EXPECT_TRUE(exists(prefix + "_b_d.pw_lib_kelda_aln"));
  EXPECT_STREQ(A->seq_al[0], "AC-D");  // the alignment itself is unchanged
  free_aln(A);
}

}  // namespace
