#include "alnfiles/similarity_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "files_env.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

std::vector<std::string> cache_files() {
  std::vector<std::string> v;
  for (const auto &e : std::filesystem::directory_iterator(cache_folder())) v.push_back(e.path().string());
  std::sort(v.begin(), v.end());
  return v;
}

void clear_cache() {
  for (const std::string &f : cache_files()) std::filesystem::remove(f);
}

// Every pair value of a cache file replaced by 42.
void overwrite_values(const std::string &file) {
  std::string text = slurp(file);
  text = std::regex_replace(text, std::regex("(BOT|TOP)(\t +[0-9]+ +[0-9]+\t +)[0-9.]+"), "$1$2 42.00");
  std::ofstream(file) << text;
}

const Rows kSet = {{"s1", "ACDEFGHIKL"}, {"s2", "ACDEFGHIKV"}, {"s3", "WWWWWACDEF"}};

}  // namespace

TEST(SimilarityCache, ComputedOnceThenReadBack) {
  clear_cache();
  Sequence *S = make_seq({{"s1", "ACD-EFGHIKL"}, {"s2", "ACDEFGHIKV"}, {"s3", "WWWWWACDEF"}});
  int **M = seq2sim_mat(S, "blosum62mt");
  EXPECT_EQ(M[0][0], 100);
  EXPECT_EQ(M[0][1], 90);
  EXPECT_EQ(M[1][0], 90);
  EXPECT_STREQ(S->seq[0], "acdefghikl");  // ungapped (and lower-cased) in place
  std::vector<std::string> files = cache_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find(".blosum62mt.sim_file"), std::string::npos);
  // The next call reads the file: its values, not new scores.
  overwrite_values(files[0]);
  Sequence *T = make_seq(kSet);
  int **R = seq2sim_mat(T, "blosum62mt");
  EXPECT_EQ(R[0][1], 42);
  EXPECT_EQ(R[2][2], 100);
  EXPECT_EQ(cache_files().size(), 1u);
  for (int **t : {M, R}) free_int(t, -1);
  free_sequence(S, -1);
  free_sequence(T, -1);
}

TEST(SimilarityCache, EditedContentNeverReusesOldScores) {
  clear_cache();
  Sequence *S = make_seq(kSet);
  int **M = seq2sim_mat(S, "blosum62mt");
  overwrite_values(cache_files()[0]);
  free_int(M, -1);
  free_sequence(S, -1);
  // Same names, same source file name, one residue changed.
  Sequence *E = make_seq({{"s1", "ACDEFGHIKL"}, {"s2", "ACDEFGHIKL"}, {"s3", "WWWWWACDEF"}});
  M = seq2sim_mat(E, "blosum62mt");
  EXPECT_EQ(M[0][1], 100);
  EXPECT_EQ(cache_files().size(), 2u);
  free_int(M, -1);
  // Another measure or matrix keeps its own file.
  M = seq2cov_mat(E, "blosum62mt");
  EXPECT_EQ(M[0][2], 50);  // 5 aligned pairs over the longer length 10
  free_int(M, -1);
  M = seq2sim_mat(E, "pam250mt");
  free_int(M, -1);
  EXPECT_EQ(cache_files().size(), 4u);
  free_sequence(E, -1);
}
