// Gorbel matrix training on sequences mutated under a known pattern: the
// cycle files and a trained matrix that follows the pattern.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "pairwise/gorbel_pair.h"
#include "pairwise/gorbel_train.h"
#include "base/arrays.h"
#include "records/sequence.h"

namespace {

// The order matters: partners sit at indices 0/1, 2/3 and 4/5, which lets mutate and known find a
// partner by flipping the lowest bit.
const std::string letters = "ABCDEF";

// Partners A-B, C-D, E-F: a mutation mostly picks the partner.
char mutate(char c, std::mt19937 &rng) {
  const int p = (int)letters.find(c);
  // Index 2 (C) becomes 3 (D) and 3 becomes 2. The remaining 1 draw in 20 picks a letter at
  // random, which may be c itself.
  if (rng() % 20 < 19) return letters[(size_t)(p ^ 1)];
  return letters[rng() % letters.size()];
}

// Identity scores 2, a partner 1 and the rest -1. Both letters must come from the alphabet above.
int known(char x, char y) {
  if (x == y) return 2;
  return ((int)letters.find(x) ^ 1) == (int)letters.find(y) ? 1 : -1;
}

// Training writes its files by relative name, so the working directory is moved to a fresh one for
// the life of this object.
struct In_temp_dir {
  std::filesystem::path old, dir;
  In_temp_dir() {
    old = std::filesystem::current_path();
    std::string pattern = testing::TempDir() + "zv_gorbel.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    dir = mkdtemp(&pattern[0]);
    std::filesystem::current_path(dir);
  }
  ~In_temp_dir() {
    // The working directory is restored first, so the process is not left standing in a directory
    // that is about to be removed.
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TEST(GorbelTraining, LearnsTheMutationPattern) {
  In_temp_dir here;
  // The fixed seed, used with plain remainders instead of library distributions, gives the same
  // sequences on every run.
  std::mt19937 rng(42);
  std::string root;
  for (int k = 0; k < 80; k++) root += letters[rng() % letters.size()];
  const int n = 10;
  Sequence *S = declare_sequence(80, 80, n);
  for (int i = 0; i < n; i++) {
    std::string s = root;
    // Each sequence is mutated from the root independently, with about a quarter of its positions
    // drawn for change.
    for (char &c : s)
      if (rng() % 100 < 25) c = mutate(c, rng);
    snprintf(S->seq[i], 81, "%s", s.c_str());
    snprintf(S->name[i], 100, "s%d", i);
    S->len[i] = 80;
  }
  int **M = gorbel_seq2trained_gorbel_mat(S, "");
  for (const char *f : {"gorbel_idmat", "gorbel_matrix.ch_1.cy_1.gorbel_mat", "gorbel_matrix.cycle_1.mat_list",
                        "gorbel_matrix.ch_1.cy_2.gorbel_mat", "gorbel_matrix.ch_1.cy_last.gorbel_mat",
                        "matrix.ch0.gorbel_mat"})
    EXPECT_TRUE(std::filesystem::exists(f)) << f;

  // Pearson correlation of the trained and the known scores over the pairs.
  std::vector<double> a, b;
  for (char x : letters)
    for (char y : letters)
      if (x < y) {
        // Requiring x < y leaves 15 pairs, 3 of partners and 12 others. The diagonal is left out,
        // since its high scores would raise the correlation on their own.
        a.push_back(M[x - 'A'][y - 'A']);
        b.push_back(known(x, y));
      }
  double ma = 0, mb = 0;
  for (size_t k = 0; k < a.size(); k++) ma += a[k], mb += b[k];
  ma /= (double)a.size();
  mb /= (double)b.size();
  double sab = 0, saa = 0, sbb = 0;
  for (size_t k = 0; k < a.size(); k++) {
    sab += (a[k] - ma) * (b[k] - mb);
    saa += (a[k] - ma) * (a[k] - ma);
    sbb += (b[k] - mb) * (b[k] - mb);
  }
  std::string values;
  for (double v : a) values += std::to_string((int)v) + " ";
  // Correlation ignores scale and offset, so the trained scores need only follow the pattern, not
  // equal 1 and -1.
  EXPECT_GT(sab / std::sqrt(saa * sbb), 0.8) << values;
  EXPECT_GT(M['A' - 'A']['B' - 'A'], M['A' - 'A']['C' - 'A']);
  // Lower-case letters index the matrix from 32 upwards and must carry the same scores.
  EXPECT_EQ(M['a' - 'A']['b' - 'A'], M['A' - 'A']['B' - 'A']);

  // The written matrix reads back with the same scores.
  int **R = read_matrice("gorbel_matrix.ch_1.cy_last.gorbel_mat");
  // One unit of slack allows for rounding on the way through the text file.
  EXPECT_NEAR(R['C' - 'A']['D' - 'A'], M['C' - 'A']['D' - 'A'], 1);
  free_int(R, -1);
  free_int(M, -1);
  free_sequence(S, -1);
  free_gorbel_scoring();
  reset_gorbel_training();
}

TEST(GorbelTrainingDeathTest, ParametersNeedUnderscores) {
  EXPECT_EXIT(check_gorbel_parameters("THR5"), testing::ExitedWithCode(1),
              "parameters must start and finish with an underscore");
  // These two must return normally; they run in the test process itself, where an exit would end
  // the whole run.
  check_gorbel_parameters("");
  check_gorbel_parameters("_THR5_");
}

}  // namespace
