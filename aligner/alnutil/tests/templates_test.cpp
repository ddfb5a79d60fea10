/*
 * Exercises the templates attached to sequences: tag names, parsing of a template string,
 * look-ups, counts, type flags, listings and clean-up. The helper attach builds a template with
 * fill_X_template, gives it a file name and hands it to set_seq_template. The long accessor test
 * is one chain of states: a template attached there changes what later checks see, and
 * seq2template_type works the flags out afresh before they are compared.
 */
#include "alnutil/templates.h"

#include <gtest/gtest.h>

#include <string>

#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

X_template *attach(Sequence *S, int i, const char *tag, const char *str, const char *file = "") {
  X_template *X = fill_X_template(S->name[i], str, tag);
  // The file name is swapped for a block of its own from vcalloc, with room for the closing NUL,
  // after the old one is released.
  vfree(X->template_file);
  X->template_file = static_cast<char *>(vcalloc(strlen(file) + 1, 1));
  strcpy(X->template_file, file);
  return set_seq_template(S, i, X);
}

}  // namespace

TEST(Templates, TagNames) {
  EXPECT_STREQ(template_type2type_name("_R_"), "Profile");
  EXPECT_STREQ(template_type2type_name("x_R_y"), "Profile");
  EXPECT_STREQ(template_type2type_name("plain"), "plain");
  EXPECT_STREQ(template_type2type_name("_S_"), "Sequeence");
  EXPECT_STREQ(template_type2short_type_name("_P_@pdb_type#dmn"), "pdb");
  EXPECT_STREQ(template_type2short_type_name(nullptr), "");
  // The place in the string does not decide: _P_ wins though _R_ stands first.
  EXPECT_STREQ(string_contains_template_tag("a _R_ b _P_ c"), "_P_");
  EXPECT_STREQ(string_contains_template_tag("a _G_ b _F_ c"), "_G_");
  EXPECT_EQ(string_contains_template_tag("nothing"), nullptr);
}

TEST(Templates, TemplateNameIsTheWordAfterItsTag) {
  X_template *X = fill_X_template("s1", " _P_ x.pdb _R_ p.aln", "_R_");
  EXPECT_STREQ(X->template_name, "p.aln");
  EXPECT_STREQ(X->template_type, "_R_");
  EXPECT_STREQ(X->seq_name, "s1");
  free_X_template(X);
  X = fill_X_template("s1", " _P_ x.pdb _R_ p.aln", "_P_");
  EXPECT_STREQ(X->template_name, "x.pdb");
  EXPECT_NE(X->P, nullptr);
  free_X_template(X);
  // The string has no tag, so all of it, blank included, becomes the name.
  X = fill_X_template("s1", "whole string", "_G_");
  EXPECT_STREQ(X->template_name, "whole string");
  free_X_template(X);
}

TEST(Templates, AccessorsCountsAndFlags) {
  Sequence *S = make_seq({{"a", "ACD"}, {"b", "KLM"}});
  attach(S, 0, "_P_", " _P_ 1abc", "/x/1abc.pdb");
  attach(S, 0, "_R_", " _R_ prof.aln", "prof.aln");
  attach(S, 0, "_T_", " _T_ t.fa");
  attach(S, 1, "_S_", "b");
  EXPECT_EQ(seq2n_X_template(S, "_*_"), 3);  // _P_ and _R_ of a, _S_ of b; _T_ not counted
  EXPECT_EQ(seq2n_X_template(S, "_T_"), 0);
  EXPECT_EQ(seq2n_template(S, "_T_"), 1);
  // Index 2 is one past the last sequence and gives null.
  EXPECT_EQ(seq_has_template(S, 2, "_P_"), nullptr);
  EXPECT_EQ(seq_has_template(S, 0, "_X_"), nullptr);
  EXPECT_STREQ(seq2P_template_file(S, 0), "/x/1abc.pdb");
  EXPECT_STREQ(seq2P_pdb_id(S, 0), "1abc");
  EXPECT_STREQ(seq2T_value(S, 0, "template_name", "_R_"), "prof.aln");
  EXPECT_EQ(seq2T_value(S, 0, "A", "_R_"), nullptr);  // no profile read
  EXPECT_EQ(seq2T_value(S, 1, "template_file", "_P_"), nullptr);
  seq2template_type(S);
  EXPECT_STREQ(S->templates[0][0].seq_type, "P  R T  ");
  EXPECT_STREQ(S->templates[1][0].seq_type, " Ss     ");
  // A _P_ template on b turns its flags from S and s into P and S: the s goes.
  attach(S, 1, "_P_", "2xyz");
  seq2template_type(S);
  EXPECT_STREQ(S->templates[1][0].seq_type, "PS      ");
  testing::internal::CaptureStderr();
  display_sequence_templates(S, 0, stderr);
  display_sequence_templates(S, 1, stderr);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("\n\tPDB struc: Template=1abc, File=/x/1abc.pdb"), std::string::npos);
  EXPECT_NE(shown.find("\n\tProfile: Template=prof.aln, File=prof.aln"), std::string::npos);
  EXPECT_EQ(shown.find("Sequeence"), std::string::npos);  // "_S_" templates are not shown
  std::string list = temp_file("");
  seq2template_file2(S, list.c_str(), "w");
  // The list gives template files, not names; b's _P_ has an empty file name, and the _T_ and _S_
  // templates are left out.
  EXPECT_EQ(slurp(list), ">a  _P_ /x/1abc.pdb  _R_ prof.aln \n>b  _P_  \n");
  remove(list.c_str());
  free_seq_templates(S);
  EXPECT_EQ(seq_has_template(S, 0, "_P_"), nullptr);
  free_sequence(S, -1);
}

TEST(TemplatesDeathTest, UnknownFileHandling) {
  X_template *X = fill_X_template("a", "x", "_P_");
  // The exit happens in a child process, so X is still there to be freed below.
  EXPECT_EXIT(handle_X_template_files(X, "keep"), testing::ExitedWithCode(1), "Unkonwn mode keep for template handling");
  EXPECT_EQ(handle_X_template_files(nullptr, "keep"), 0);
  free_X_template(X);
}
