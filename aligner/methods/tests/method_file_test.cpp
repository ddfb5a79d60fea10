/*
 * Checks that method files survive the path from text to ZV_method, back to text, and on to a
 * shell command line. Each case writes method text to a temporary file, has it parsed into a
 * ZV_method, and compares the fields or the command built from them. The expected strings include
 * the exact padding blanks, so a change in spacing breaks them. The tag lookup is tested directly
 * on a file, without a ZV_method.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "methods/method_file.h"
#include "base/array_stats.h"
#include "base/memory.h"

namespace {

// mkstemp replaces the XXXXXX inside p itself, so the string that is returned holds the real name.
// The unnamed ofstream is destroyed at the end of its statement, which flushes the content before
// a caller reads it. Removing the file is left to the caller.
std::string temp_file(const std::string &content)
{
  const char *dir = getenv("ZV_TEST_PRIVATE_DIR");
  std::string p = std::string(dir ? dir : "/tmp") + "/method.XXXXXX";
  int fd = mkstemp(&p[0]);
  if (fd >= 0) close(fd);
  std::ofstream(p) << content;
  return p;
}

std::string slurp(const std::string &p)
{
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file is removed as soon as it is parsed, so M has to stand without it.
struct Method {
  ZV_method *M;
  explicit Method(const std::string &text)
  {
    std::string p = temp_file(text);
    M = method_file2ZV_method(p.c_str());
    remove(p.c_str());
  }
  ~Method() { free_ZV_method(M); }
};

std::string command(ZV_method *M, const char *in, const char *out)
{
  char *c = make_aln_command(M, in, out);
  std::string s = c;
  vfree(c);
  return s;
}

}  // namespace

// Each PARAM1 line adds its value with two blanks on either side, hence four between -x and -y. In
// PARAM, %e turns into = and %s into a blank. The matrix "file" comes from the DOC line, where
// MATRIX is followed by that word, while the GEP behind # leaves gep UNDEFINED.
TEST(MethodFile, DefaultsAndKeys)
{
  Method m(
      "*ZV_METHOD_FORMAT_01\n"
      " EXECUTABLE indented\n"
      "DOC this method uses a MATRIX file\n"
      "EXECUTABLE clustalo\n"
      "EXECUTABLE2 helper\n"
      "IN_FLAG2 -two=\n"
      "PARAM1 -x\n"
      "PARAM1 -y\n"
      "PARAM -gapopen%e10%s-gapext%e20\n"
      "GOP -10\n"
      "MINID 30\n"
      "# GEP 5\n");
  EXPECT_STREQ(m.M->executable, "clustalo");
  EXPECT_STREQ(m.M->executable2, "helper");
  EXPECT_STREQ(m.M->in_flag2, "-two=");
  EXPECT_STREQ(m.M->in_flag, "");
  EXPECT_STREQ(m.M->matrix, "file");
  EXPECT_STREQ(m.M->param1, "  -x    -y  ");
  EXPECT_STREQ(m.M->param, "  -gapopen=10 -gapext=20  ");
  EXPECT_EQ(m.M->gop, -10);
  EXPECT_EQ(m.M->gep, UNDEFINED);
  EXPECT_EQ(m.M->minid, 30);
  EXPECT_EQ(m.M->maxid, 100);
  EXPECT_STREQ(m.M->seq_type, "S");
  EXPECT_STREQ(m.M->weight, "sim");
}

// EXECUTABLE2 and EXTEND_SEQ are set on purpose: they are not carried through the written file and
// come back as "" and 0. An UNDEFINED gop gives no GOP line at all.
TEST(MethodFile, WriteReadBack)
{
  Method m(
      "EXECUTABLE pg\nEXECUTABLE2 other\nIN_FLAG -i=\nOUT_FLAG -o=\nOUT_MODE aln\nALN_MODE pairwise\n"
      "SEQ_TYPE P\nWEIGHT 250\nMATRIX pam250mt\nGEP -2\nMAXID 90\nEXTEND_SEQ 1\nPARAM -q\n");
  std::string p = temp_file("");
  ASSERT_EQ(ZV_method2method_file(m.M, p.c_str()), 1);
  std::string text = slurp(p);
  EXPECT_EQ(text.find("GOP"), std::string::npos);
  EXPECT_NE(text.find("GEP -2\n"), std::string::npos);
  Method back(text);
  for (auto f : {&ZV_method::executable, &ZV_method::in_flag, &ZV_method::out_flag, &ZV_method::out_mode,
                 &ZV_method::aln_mode, &ZV_method::seq_type, &ZV_method::weight, &ZV_method::matrix})
    EXPECT_STREQ(back.M->*f, m.M->*f);
  EXPECT_EQ(back.M->gep, -2);
  EXPECT_EQ(back.M->gop, UNDEFINED);
  EXPECT_EQ(back.M->maxid, 90);
  EXPECT_STREQ(back.M->executable2, "");
  EXPECT_EQ(back.M->extend_seq, 0);
  EXPECT_NE(std::string(back.M->param).find("-q"), std::string::npos);
  remove(p.c_str());
  // The file was removed just before, so this also shows that a null method creates none.
  EXPECT_EQ(ZV_method2method_file(nullptr, p.c_str()), 0);
  EXPECT_FALSE(std::ifstream(p).good());
}

TEST(MethodFile, CommandsQuoteFileNames)
{
  Method clustalo("EXECUTABLE clustalo\nIN_FLAG -i&bnsp\nOUT_FLAG -o&bnsp\nPARAM --force\n");
  EXPECT_EQ(command(clustalo.M, "/t/in.fa", "/t/out.aln"), "clustalo  -i /t/in.fa  -o /t/out.aln   --force  ");
  Method mafft("EXECUTABLE mafft\nPARAM1 --localpair --maxiterate 1000 \nIN_FLAG &bnsp\nOUT_FLAG >\n"
               "PARAM &bnsp2>/dev/null\n");
  EXPECT_EQ(command(mafft.M, "in", "out"), "mafft   --localpair --maxiterate 1000     in  >out    2>/dev/null  ");
  Method plain("EXECUTABLE prog\nIN_FLAG no_name\nPARAM1 -p\nOUT_FLAG -o=\n");
  EXPECT_EQ(command(plain.M, "a b;rm x", "no_name.out"), "prog   -p   'a b;rm x'  -o=no_name.out ");
}

// The value starts after the run of blanks and ends at the next one, so "more" is dropped. A
// missing tag gives an empty string, not null.
TEST(MethodFile, TagValue)
{
  std::string p = temp_file("DOC x\n ADDRESS hidden\nADDRESS   https://a.invalid/x more\nPROGRAM pg\n");
  EXPECT_STREQ(method_file_tag2value(p.c_str(), "ADDRESS"), "https://a.invalid/x");
  EXPECT_STREQ(method_file_tag2value(p.c_str(), "PROGRAM"), "pg");
  EXPECT_STREQ(method_file_tag2value(p.c_str(), "MISSING"), "");
  remove(p.c_str());
}
