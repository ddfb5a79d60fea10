/*
 * Reads alignment files from disk into profiles tied to sequences and checks the records that come
 * out. One test attaches a profile as the template of a sequence, another adds a profile file as a
 * row of a set and then replaces that row by its members, and the last two deal with lists of
 * group files reduced to one row per group. Alignments, templates and sequence sets are released
 * by separate calls, with the sequence set going last.
 */
#include "alnfiles/profile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alnfiles/template_files.h"
#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "records/tests/test_util.h"
#include "files_env.h"
#include "records/alignment.h"
#include "records/sequence.h"

using namespace zvt;
using SV = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(ProfileFiles, ProfileTrimmedToItsSequence) {
  Sequence *S = make_seq({{"s", "CDEFGH"}});
  X_template *X = fill_R_template("s", templates_fixture("profile.aln").c_str(), S);
  ASSERT_NE(X, nullptr);
  ASSERT_NE(X->R, nullptr);
  // The profile's three members plus a row for s itself, cut to the six columns that s covers.
  EXPECT_EQ(X->R->nseq, 4);
  EXPECT_EQ(X->R->len_aln, 6);
  EXPECT_EQ(rows_of(X->R), (SV{"CDEFGH", "CDEFGH", "CDEFGH", "C-EFGH"}));
  EXPECT_NE(X->R->P, nullptr);
  EXPECT_NE(std::string(X->template_file), templates_fixture("profile.aln"));  // the trimmed copy
  free_X_template(X);
  EXPECT_EQ(fill_R_template("s", "no_such_profile.aln", S), nullptr);
  free_sequence(S, -1);
}

TEST(ProfileFiles, ProfileRowAddedThenExpanded) {
  Sequence *S = make_seq({{"a", "ACDEFGHIKL"}});
  Alignment *own = seq2profile(S, 0);  // a one-member profile of itself
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(seq2profile(S, 0), own);
  std::string file = templates_fixture("profile.aln");
  S = add_prf2seq(file.c_str(), S);
  ASSERT_EQ(S->nseq, 2);
  EXPECT_STREQ(S->name[1], file.c_str());
  EXPECT_STREQ(S->seq[1], "acdefghikl");  // the profile's consensus
  Alignment *P = seq2R_template_profile(S, 1);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->expand, 1);
  EXPECT_EQ(add_prf2seq("no_such_file", S), S);
  Alignment *A = make_aln({{"a", "ACDEFGHIKL"}, {"p", "ACDEFGHIKL"}});
  A->S = S;
  // Ties row 1 of A to sequence 1 of S, the one that stands for the profile file, so that the
  // expansion finds its members.
  A->order[1][0] = 1;
  Alignment *E = thread_profile_files2aln(A, nullptr, nullptr);
  ASSERT_NE(E, A);
  EXPECT_EQ(E->nseq, 1 + 3 + 1);  // a's own one-member profile expands too
  free_aln(E);
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(ProfileFiles, OneRepresentativePerGroup) {
  std::string dir = run_folder() + "work/groups/";
  fs::create_directories(dir);
  std::ofstream(dir + "g1.aln") << ">a\nACDE\n>b\nACDF\n>c\nKLMN\n";
  std::ofstream(dir + "g2.aln") << ">d\nWWWW\n>e\nWWWY\n";
  std::ofstream(dir + "groups") << ">" << dir << "g1.aln\n>" << dir << "g2.aln\n";
  char *args[] = {const_cast<char *>((dir + "groups").c_str())};
  std::string group_file = dir + "groups";
  // The string behind the initializer's pointer is gone once that statement ends, so args has to
  // point into group_file, which lives as long as the test.
  args[0] = &group_file[0];
  Alignment *R = aln2sub_seq(nullptr, 1, args);
  EXPECT_EQ(names_of(R), (SV{"a", "d"}));
  EXPECT_FALSE(fs::exists(dir + "g1.aln"));  // group files are consumed
  // Fetched before free_aln, since R can't be read afterwards.
  Sequence *RS = R->S;
  free_aln(R);
  free_sequence(RS, -1);
}

TEST(ProfileFilesDeathTest, MissingGroupFile) {
  char missing[] = "no_such_group_file";
  char *args[] = {missing};
  EXPECT_EXIT(aln2sub_seq(nullptr, 1, args), testing::ExitedWithCode(1), "file <no_such_group_file> does not exist");
}
