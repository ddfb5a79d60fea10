/*
 * Writes small list files with work_file, reads them back through the list readers and checks the
 * tables cell by cell. The last test runs the other way, from an alignment in memory to files on
 * disk. The tables returned belong to the caller, so each test frees them.
 */
#include <gtest/gtest.h>

#include <string>

#include "readers_env.h"
#include "alnutil/aln_convert.h"
#include "formats/list_files.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "records/sequence.h"

TEST(ListFiles, RenameTablesInBothOrdersAndLongNames) {
  const std::string long_name(150, 'x');
  std::string f = work_file("rename.txt", "a A\nb B\n" + long_name + " C\n");
  // Mode 2 puts the second word of a line first, so "a A" becomes {A, a}; mode 1 keeps the file's
  // order.
  char ***t = read_rename_file(f.c_str(), 2);
  EXPECT_STREQ(t[0][0], "A");
  EXPECT_STREQ(t[0][1], "a");
  EXPECT_EQ(std::string(t[2][1]), long_name);  // kept whole
  // A pair of empty strings ends the table, here after three pairs.
  EXPECT_STREQ(t[3][0], "");
  EXPECT_STREQ(t[3][1], "");
  free_arrayN(t, 3);
  t = read_rename_file(f.c_str(), 1);
  EXPECT_STREQ(t[1][0], "b");
  free_arrayN(t, 3);
  t = read_rename_file(f.c_str(), 3);
  // Mode 3 gives an empty table: the end marker is already the first entry.
  EXPECT_STREQ(t[0][0], "");
  free_arrayN(t, 3);
  // the code list layout: a blank first line, blank lines between pairs;
  // a line of one word ends the table
  f = work_file("codes.txt", "\ns1 C1\n\n  \ns2 C2\nlone\ns3 C3\n");
  t = read_rename_file(f.c_str(), 1);
  EXPECT_STREQ(t[0][0], "s1");
  EXPECT_STREQ(t[0][1], "C1");
  EXPECT_STREQ(t[1][0], "s2");
  EXPECT_STREQ(t[1][1], "C2");
  EXPECT_STREQ(t[2][0], "");
  free_arrayN(t, 3);
}

TEST(ListFiles, GroupsAndLibraryLists) {
  char ***g = read_group(work_file("groups.txt", ">a,b c\nnot a group\n>d;e\n").c_str());
  ASSERT_NE(g[0], nullptr);
  // Slot 0 holds the slot count as text, itself included: three names give 4.
  EXPECT_STREQ(g[0][0], "4");
  EXPECT_STREQ(g[0][1], "a");
  EXPECT_STREQ(g[0][3], "c");
  ASSERT_NE(g[1], nullptr);
  EXPECT_STREQ(g[1][2], "e");
  EXPECT_EQ(g[2], nullptr);
  for (int k = 0; g[k]; k++) free_char(g[k], -1);
  vfree(g);
  int n = 0;
  char **l = read_lib_list(work_file("libs.txt", "ZV_LIB_LIST_FORMAT_01\nfirst.lib\n\nsecond.lib\n").c_str(), &n);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(l[0], "first.lib");
  EXPECT_STREQ(l[1], "second.lib");
  free_char(l, -1);
}

TEST(ListFiles, FrequencyTableAndPvalueWithoutTheProgram) {
  Alignment *A = strings2aln(2, "r1", "AG", "r2", "A-");
  std::string f = work_file("freq.txt", "");
  EXPECT_EQ(output_freq_mat(f.c_str(), A), 1);
  std::string t = read_text(f);
  EXPECT_EQ(t.substr(0, 8), "A |2 0 \n");
  EXPECT_NE(t.find("\nG |0 1 \n"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 7), "- |0 1 ");
  std::string out = work_file("pval.out", "");
  // work_file has made the file, so it is removed first; otherwise the existence check below would
  // prove nothing.
  vremove(out.c_str());
  EXPECT_EQ(output_maln_pval(out.c_str(), A), 0.0f);  // gmat-inf-gc-v2c is not installed
  EXPECT_FALSE(file_exists(nullptr, out.c_str()));
  free_sequence(free_aln(A), -1);
}
