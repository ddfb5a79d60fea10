// Distance matrices of a library's sequences under the engines that library
// production connects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "jobs/lib_production.h"
#include "pairwise/ktup.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

const char *const long_rows[][2] = {{"alpha", "MKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKD"},
                                   {"beta", "MKVLSAGIVGLLLAQPVMAEEKKGFLSALTDAMK"},
                                   {"gamma", "WWWWPPPPHHHHCCCCYYYYRRRRNNNNQQQQ"}};
const char *const short_rows[][2] = {{"alpha", "MKVLAAGIVG"}, {"beta", "MKVLSAGIVG"}, {"gamma", "WWPPHHCCYR"}};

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
    CL->evaluate_residue_pair = evaluate_matrix_score;
    CL->get_dp_cost = slow_get_dp_cost;
    CL->gop = -10;
    CL->gep = -1;
    CL->maximise = 1;
  }
  ~Lib()
  {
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
    Lib l(strcmp(mode, "slow") ? long_rows : short_rows);
    Distance_matrix *D = l.compute(mode);
    int **sim = D->similarity_matrix;
    EXPECT_EQ(sim[0][0], 100) << mode;
    EXPECT_EQ(sim[0][1], sim[1][0]) << mode;
    EXPECT_GT(sim[0][1], sim[0][2]) << mode;
    EXPECT_GT(sim[0][1], 50) << mode;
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
  l.CL->distance_matrix = D;
  snprintf(l.CL->distance_matrix_mode, sizeof l.CL->distance_matrix_mode, "no");
  snprintf(l.CL->distance_matrix_sim_mode, sizeof l.CL->distance_matrix_sim_mode, "idmat");
  EXPECT_EQ(cl2distance_matrix(l.CL, nullptr, nullptr, nullptr, 0), D);
  EXPECT_EQ(D->similarity_matrix[0][2], 100);
  EXPECT_EQ(D->distance_matrix[0][2], 0);
  l.CL->distance_matrix = nullptr;
  free_distance_matrix(D);
  // Without library entries "cscore" is "idscore".
  Distance_matrix *c = l.compute("cscore"), *i = l.compute("idscore");
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) EXPECT_EQ(c->similarity_matrix[a][b], i->similarity_matrix[a][b]);
  free_distance_matrix(c);
  free_distance_matrix(i);
  EXPECT_DEATH(l.compute("unheard_of"), "unheard_of is an unknown distance_matrix_mode");
}

TEST(DistanceMatrix, KtupTable)
{
  char a[] = "ACDEFGHIKLMNPQRSTVWY", b[] = "ACDEFGHIKLMNPQRSTVWY", c[] = "WWWWWWWWWWWWWWWWWWWW";
  char *s[] = {a, b, c};
  int **D = ktup_dist_mat(s, 3, 6, "PROTEIN");
  EXPECT_EQ(D[0][0], 0);
  EXPECT_EQ(D[0][1], 100);
  EXPECT_EQ(D[0][2], 70);  // no shared word: the largest distance, 30
  EXPECT_EQ(D[2][0], 70);
  free_int(D, -1);
  EXPECT_EQ(ktup_dist_mat(nullptr, 0, 6, "PROTEIN"), nullptr);
}
