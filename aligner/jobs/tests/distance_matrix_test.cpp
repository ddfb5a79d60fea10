// Distance matrices of a library's sequences under the engines that library
// production connects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "jobs/lib_production.h"
#include "msa/two_sequences.h"
#include "pairwise/ktup.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/alignment.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

namespace {

// alpha and beta are near copies: over beta's 34 residues they differ at three places (A/S, A/V,
// E/D), so 31 of 34 match, 91 %. gamma shares only the letters P and Q with them. The exact tables
// and the log text below depend on these strings.
const char *const long_rows[][2] = {{"alpha", "MKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKD"},
                                   {"beta", "MKVLSAGIVGLLLAQPVMAEEKKGFLSALTDAMK"},
                                   {"gamma", "WWWWPPPPHHHHCCCCYYYYRRRRNNNNQQQQ"}};
// Ten residues each: alpha and beta differ in one of them, and gamma has no letter in common with
// either.
const char *const short_rows[][2] = {{"alpha", "MKVLAAGIVG"}, {"beta", "MKVLSAGIVG"}, {"gamma", "WWPPHHCCYR"}};

// The strcpy calls check nothing, so names and rows must fit the sizes given to declare_sequence;
// the longest row here has 35 residues. len is set by hand and must follow the copied text.
Sequence *three(const char *const (*rows)[2])
{
  Sequence *S = declare_sequence(40, 40, 3);
  for (int i = 0; i < 3; i++) {
    strcpy(S->name[i], rows[i][0]);
    strcpy(S->seq[i], rows[i][1]);
    S->len[i] = (int)strlen(rows[i][1]);
  }
  snprintf(S->type, 30, "PROTEIN");
  return S;
}

// Each test builds its own library, so settings and matrices do not pass from one case to the
// next. S must stay declared before CL, because the constructor builds the library on it.
struct Lib {
  Sequence *S;
  Constraint_list *CL;
  explicit Lib(const char *const (*rows)[2] = long_rows) : S(three(rows))
  {
    CL = declare_constraint_list_simple(S);
    connect_library_engines();
    snprintf(CL->dp_mode, sizeof CL->dp_mode, "gotoh_pair_wise");
    CL->ktup = 3;
    CL->diag_mode = 0;
    // "slow" aligns with the library's own settings.
    CL->matrix = read_matrice("blosum62mt");
    // With maximise at 1 a higher score is better, so the gap values gop and gep are negative.
    CL->evaluate_residue_pair = evaluate_matrix_score;
    CL->get_dp_cost = slow_get_dp_cost;
    CL->gop = -10;
    CL->gep = -1;
    CL->maximise = 1;
  }
  ~Lib()
  {
    // The pointer is cleared after the free so that freeing the library cannot meet a matrix that
    // is already gone. A matrix stored here must therefore not be freed by the test as well.
    if (CL->distance_matrix) free_distance_matrix(CL->distance_matrix);
    CL->distance_matrix = nullptr;
    free_constraint_list_full(CL);
  }
  // A new record of the mode (not cached).
  Distance_matrix *compute(const char *mode)
  {
    return seq2distance_matrix(CL, nullptr, mode, "idmat", 0);
  }
};

}  // namespace

TEST(DistanceMatrix, ModesOrderTheRelatedPairFirst)
{
  for (const char *mode : {"ktup", "fast", "idscore", "slow"}) {
    // strcmp gives 0 only for "slow", which therefore gets the ten-residue rows; the other modes
    // get the long ones.
    Lib l(strcmp(mode, "slow") ? long_rows : short_rows);
    Distance_matrix *D = l.compute(mode);
    int **sim = D->similarity_matrix;
    EXPECT_EQ(sim[0][0], 100) << mode;
    EXPECT_EQ(sim[0][1], sim[1][0]) << mode;
    EXPECT_GT(sim[0][1], sim[0][2]) << mode;
    EXPECT_GT(sim[0][1], 50) << mode;
    // This sum is exact for the modes in this loop. It would fail for "geometric", whose table
    // further down has 92 and 7.
    EXPECT_EQ(D->distance_matrix[0][1], 100 - sim[0][1]) << mode;
    EXPECT_STREQ(D->mode, mode);
    free_distance_matrix(D);
    // The caller's library keeps its own word size and diagonal settings.
    EXPECT_EQ(l.CL->ktup, 3);
    EXPECT_EQ(l.CL->diag_mode, 0);
  }
}

TEST(DistanceMatrix, CacheNoAndCscore)
{
  Lib l;
  Distance_matrix *D = l.compute("no");
  // The matrix is stored together with the two mode names it was made under, and the lookup with
  // null modes must then hand back the same pointer instead of computing a new record.
  l.CL->distance_matrix = D;
  snprintf(l.CL->distance_matrix_mode, sizeof l.CL->distance_matrix_mode, "no");
  snprintf(l.CL->distance_matrix_sim_mode, sizeof l.CL->distance_matrix_sim_mode, "idmat");
  EXPECT_EQ(cl2distance_matrix(l.CL, nullptr, nullptr, nullptr, 0), D);
  // alpha and gamma are unrelated, so 100 here shows that "no" does not compare the sequences.
  EXPECT_EQ(D->similarity_matrix[0][2], 100);
  EXPECT_EQ(D->distance_matrix[0][2], 0);
  // Detached before it is freed, otherwise the destructor of Lib would free it a second time.
  l.CL->distance_matrix = nullptr;
  free_distance_matrix(D);
  // Without library entries "cscore" is "idscore".
  Distance_matrix *c = l.compute("cscore"), *i = l.compute("idscore");
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) EXPECT_EQ(c->similarity_matrix[a][b], i->similarity_matrix[a][b]);
  free_distance_matrix(c);
  free_distance_matrix(i);
  // The death test runs the call in a child process, so the exit does not end the test program;
  // the text is matched against the child's error output.
  EXPECT_DEATH(l.compute("unheard_of"), "unheard_of is an unknown distance_matrix_mode");
}

TEST(DistanceMatrix, KtupTable)
{
  char a[] = "ACDEFGHIKLMNPQRSTVWY", b[] = "ACDEFGHIKLMNPQRSTVWY", c[] = "WWWWWWWWWWWWWWWWWWWW";
  char *s[] = {a, b, c};
  int **D = ktup_dist_mat(s, 3, 6, "PROTEIN");
  // The diagonal stays 0, although the equal strings a and b reach 100 as a pair.
  EXPECT_EQ(D[0][0], 0);
  EXPECT_EQ(D[0][1], 100);
  EXPECT_EQ(D[0][2], 70);  // no shared word: the largest distance, 30
  EXPECT_EQ(D[2][0], 70);
  free_int(D, -1);
  EXPECT_EQ(ktup_dist_mat(nullptr, 0, 6, "PROTEIN"), nullptr);
}

// The three tables of every mode on the three long
// sequences, for the pairs alpha-beta, alpha-gamma and beta-gamma
// ("clustalw" takes the raw alignment score as its similarity; a distance
// is 100 minus the similarity before both are truncated).
TEST(DistanceMatrix, TablesOfEveryMode)
{
  struct Mode_case {
    const char *mode;
    int sim[3], score[3], distance[3];
  };
  // The columns follow the order of pair below. Except in "idscore", the score is ten times the
  // untruncated similarity: 926 in "geometric" means 92.6, which gives similarity 92 and distance
  // 100 - 92.6 = 7.4, stored as 7. "clustalw" can leave the range 0 to 100: 1380 gives the
  // distance -1280.
  const Mode_case cases[] = {
      {"very_fast", {91, 0, 0}, {910, 0, 0}, {9, 100, 100}},
      {"fast", {91, 4, 4}, {910, 40, 40}, {9, 96, 96}},
      {"idscore", {91, 4, 0}, {91, 4, 0}, {9, 96, 100}},
      {"ktup", {94, 70, 70}, {940, 700, 700}, {6, 30, 30}},
      {"clustalw", {1380, -560, -540}, {13800, -5600, -5400}, {-1280, 660, 640}},
      {"geometric", {92, 2, 2}, {926, 29, 29}, {7, 97, 97}},
      {"aln", {91, 0, 0}, {910, 0, 0}, {9, 100, 100}},
  };
  const int pair[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  connect_pair_services();  // "geometric" aligns every sequence with the first three
  for (const Mode_case &c : cases) {
    Lib l;
    // "aln" reads the pairs of this alignment of the three
    Alignment *A = nullptr;
    // The other modes pass a null alignment. The rows are padded to 35 columns; alpha and beta
    // share 34 of them without a gap, and 31 of those match, hence 91.
    if (!strcmp(c.mode, "aln"))
      A = zvt::make_aln({{"alpha", "MKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKD"},
                         {"beta", "MKVLSAGIVGLLLAQPVMAEEKKGFLSALTDAMK-"},
                         {"gamma", "WWWWPPPPHHHHCCCCYYYYRRRRNNNNQQQQ---"}});
    Distance_matrix *D = seq2distance_matrix(l.CL, A, c.mode, "idmat", 0);
    for (int k = 0; k < 3; k++) {
      const int a = pair[k][0], b = pair[k][1];
      EXPECT_EQ(D->similarity_matrix[a][b], c.sim[k]) << c.mode << " " << a << b;
      EXPECT_EQ(D->score_matrix[a][b], c.score[k]) << c.mode << " " << a << b;
      EXPECT_EQ(D->distance_matrix[a][b], c.distance[k]) << c.mode << " " << a << b;
      EXPECT_EQ(D->similarity_matrix[b][a], c.sim[k]) << c.mode;
    }
    EXPECT_EQ(D->similarity_matrix[1][1], 100) << c.mode;
    // The score table keeps 0 on the diagonal, unlike the similarity table, which has 100 there.
    EXPECT_EQ(D->score_matrix[1][1], 0) << c.mode;
    free_distance_matrix(D);
    free_aln(A);
  }
}

// print 2 writes the header, one progress line per sequence and one line
// per pair on the library's log.
TEST(DistanceMatrix, LogOfThePairs)
{
  Lib l;
  FILE *log = tmpfile(), *kept = l.CL->log_stream;
  l.CL->log_stream = log;
  Distance_matrix *D = seq2distance_matrix(l.CL, nullptr, "idscore", "idmat", 2);
  free_distance_matrix(D);
  // C requires a repositioning between writing a stream and reading it back; this also starts the
  // reading at the first byte.
  rewind(log);
  std::string text;
  for (int ch; (ch = fgetc(log)) != EOF;) text += (char)ch;
  fclose(log);
  // The library gets its own stream back before Lib is destroyed, so it does not keep the closed
  // temporary file.
  l.CL->log_stream = kept;
  // The header names myers_miller_pair_wise although Lib sets gotoh_pair_wise. The percentage is
  // the index of the first sequence over 3, truncated: 0, 33, 66. A pair is listed once, under its
  // lower index, so gamma has a progress line but no pair lines.
  EXPECT_EQ(text,
            "\nCOMPUTE PAIRWISE SIMILARITY [dp_mode: myers_miller_pair_wise] [distance_matrix_mode: idscore]"
            "[Similarity Measure: idmat] \n"
            "\r\tSeq:     0                alpha -- [  0 %]"
            "\n\talpha beta  identity= 91% score= 91 [  0 %]"
            "\n\talpha gamma identity=  4% score=  4 [  0 %]"
            "\r\tSeq:     1                 beta -- [ 33 %]"
            "\n\tbeta  gamma identity=  0% score=  0 [ 33 %]"
            "\r\tSeq:     2                gamma -- [ 66 %]\n");
}
