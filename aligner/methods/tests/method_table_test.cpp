/*
 * Exercises the built-in method table through the files it writes: row naming, dependence on the
 * sequence type, name lookup and the printed listing. The sequence type and PATH are process-wide,
 * so the cases set what they need first and put back PROTEIN or the old PATH after changing them.
 * Paths are read before the next table call, since that call renames the rows.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "alphabet/seq_type.h"
#include "methods/method_file.h"
#include "methods/method_table.h"

namespace {

std::string slurp(const std::string &p)
{
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const char *p) { return access(p, F_OK) == 0; }

// Walks to the null row that ends the table; -1 means the name is absent.
int row(char ***t, const char *name)
{
  for (int i = 0; t[i]; i++)
    if (!strcmp(t[i][0], name)) return i;
  return -1;
}

}  // namespace

// Every row gets a path, but only the requested method's file exists on disk, so written is 1 out
// of 89 rows.
TEST(MethodTable, OneFileWrittenAllRowsRenamed)
{
  store_seq_type("PROTEIN");
  char ***t = produce_method_file("slow_pair");
  int n = 0, written = 0;
  for (; t[n]; n++) written += exists(t[n][1]);
  EXPECT_EQ(n, 89);
  EXPECT_EQ(written, 1);
  int s = row(t, "slow_pair");
  ASSERT_GE(s, 0);
  EXPECT_EQ(slurp(t[s][1]),
            "DOC regular dynamic Programming\nEXECUTABLE slow_pair\nALN_MODE   pairwise\nOUT_MODE   fL\n"
            "IN_FLAG    no_name\nOUT_FLAG   no_name\nSEQ_TYPE   S\nADDRESS    built_in\nPROGRAM    zorvak\n");
  // Copied as a string because the next call gives the row another name. Index s stays usable, as
  // the order of rows does not change.
  std::string old = t[s][1];
  t = produce_method_file("fast_pair");
  EXPECT_NE(old, t[s][1]);
  EXPECT_EQ(row(t, "em"), 81);
}

// The same name gives different text by run type: no MATRIX line for proteins, but dna_idmat with
// gap values -50 and -1 for RNA. Calling rfind with position 0 tests for a prefix only.
TEST(MethodTable, FastPairByRunType)
{
  store_seq_type("PROTEIN");
  char ***t = produce_method_file("fast_pair");
  std::string prot = slurp(t[row(t, "fast_pair")][1]);
  EXPECT_EQ(prot.find("MATRIX"), std::string::npos);
  EXPECT_EQ(prot.rfind("EXECUTABLE fast_pair\nDOC Fast alignmnents on the best diagonals\n", 0), 0u);
  store_seq_type("RNA");
  t = produce_method_file("fast_pair");
  std::string rna = slurp(t[row(t, "fast_pair")][1]);
  EXPECT_NE(rna.find("SEQ_TYPE   S\nMATRIX dna_idmat\nGOP -50\nGEP -1\nADDRESS"), std::string::npos);
  store_seq_type("PROTEIN");
}

// A file that exists on disk does not make its path a method name, with or without a leading S,
// and slow_pair2 shows that a matching beginning is not enough.
TEST(MethodTable, NameResolution)
{
  store_seq_type("PROTEIN");
  const char *dir = getenv("ZV_TEST_PRIVATE_DIR");
  std::string file = std::string(dir ? dir : "/tmp") + "/somefile";
  std::ofstream(file) << "x";
  EXPECT_EQ(method_name2method_file(file.c_str()), nullptr);
  EXPECT_EQ(method_name2method_file(("S" + file).c_str()), nullptr);
  EXPECT_EQ(method_name2method_file("slow_pair2"), nullptr);
  EXPECT_EQ(method_name2method_file("no_such_method"), nullptr);
  char *p = method_name2method_file("slow_pair");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(slurp(p).find("EXECUTABLE slow_pair"), std::string::npos);

  // Debian's programs make the outside methods installed, under Debian's
  // names where the table uses older ones (clustalw2 is clustalw, dialign-t
  // is dialign-tx, whose configuration folder dialign-tx-data installs).
  const std::string old_path = getenv("PATH");
  setenv("PATH", "/usr/bin:/bin", 1);
  p = method_name2method_file("clustalw2_msa");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(slurp(p).find("ALN_MODE   multiple"), std::string::npos);
  p = method_name2method_file("dialignt_msa");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(slurp(p).find("EXECUTABLE dialign-tx\n"), std::string::npos);
  EXPECT_NE(slurp(p).find("PARAM1 /usr/share/dialign-tx/ \n"), std::string::npos);

  // The em form names a method and a mode: prank ends up in the parameters as -method=prank,
  // pairwise becomes the aln_mode, and the executable is the generic wrapper script.
  p = method_name2method_file("em@prank@pairwise");
  ASSERT_NE(p, nullptr);
  ZV_method *M = method_file2ZV_method(p);
  EXPECT_STREQ(M->aln_mode, "pairwise");
  EXPECT_STREQ(M->executable, "zv_generic_method.pl");
  EXPECT_NE(std::string(M->param).find("-method=prank"), std::string::npos);
  free_ZV_method(M);

  // The EP form passes a key and a value for the method file; %s in the value reads back as a
  // blank, giving "--retree 2".
  p = method_name2method_file("mafft_msa@EP@PARAM@--retree%s2");
  ASSERT_NE(p, nullptr);
  M = method_file2ZV_method(p);
  EXPECT_NE(std::string(M->param).find("--retree 2"), std::string::npos);
  free_ZV_method(M);

  // On success the path overwrites the name in the same buffer, which is why it has to be far
  // larger than the name. On 0 the buffer keeps its text.
  char buf[10000] = "clustalw2_pair";
  EXPECT_EQ(is_in_pre_set_method_list(buf), 1);
  EXPECT_NE(slurp(buf).find("ALN_MODE   pairwise"), std::string::npos);
  strcpy(buf, "not_a_method");
  EXPECT_EQ(is_in_pre_set_method_list(buf), 0);
  EXPECT_STREQ(buf, "not_a_method");
  setenv("PATH", old_path.c_str(), 1);
}

TEST(MethodTable, ListingSectionsAndDnaRun)
{
  store_seq_type("DNA");  // best_pair4prot is written for the listing all the same
  char *text = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&text, &len);
  display_method_names(nullptr, fp);
  // The stream has to be closed before text is read, since open_memstream sets the pointer and
  // length only on a flush or close. The buffer is then released with free.
  fclose(fp);
  std::string s = text;
  free(text);
  store_seq_type("PROTEIN");
  size_t structural = s.find("****** Pairwise Structural Alignment Methods:");
  size_t multiple = s.find("****** Multiple Sequence Alignment Methods:");
  ASSERT_NE(structural, std::string::npos);
  // The newline and the trailing blank pin the match to a row that starts with this exact name. If
  // it were missing, npos would pass the first comparison but fail the second.
  size_t thread = s.find("\nthread_pair ");
  EXPECT_GT(thread, structural);
  EXPECT_LT(thread, multiple);
  EXPECT_EQ(s.find("blastp_o2a"), std::string::npos);
  EXPECT_NE(s.find("[pg:"), std::string::npos);
}

// Asking for this method by name in a DNA run ends the process with status 1, unlike the listing
// above. EXPECT_EXIT runs the block in a child process, so neither the exit nor the DNA setting
// reaches the other tests, and the message is matched against its stderr.
TEST(MethodTableDeathTest, BestPairForProteinsInADnaRun)
{
  EXPECT_EXIT(
      {
        store_seq_type("DNA");
        produce_method_file("best_pair4prot");
      },
      testing::ExitedWithCode(1), "best_pair4prot is only suited for Proteins");
}
