// Outside structure and profile pair methods: sap results turned into
// library pairs with their weight texts, kept in the cache and reused with
// the roles swapped; hhalign tables; safe cache names. Each scenario starts
// up in a child process of its own with its own folder; sap is a stand-in
// (tests/data/stand-in/sap) reached through SAP_4_ZORVAK.
#include "library/jobs/outside_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/templates.h"
#include "alnutil/files/template_files.h"
#include "library/constraint_list.h"
#include "library/methods/method_file.h"
#include "library/residue_pairs.h"
#include "msa/two_sequences.h"
#include "runtime/file_access.h"
#include "runtime/memory.h"
#include "runtime/sequence.h"
#include "runtime/tests/files_test_dirs.h"
#include "runtime/tests/process_test_start.h"

namespace {

const std::string STAND_IN = std::string(ZV_JOBS_TEST_DATA) + "/stand-in/sap";

// Makes a PDB text with one CA atom per residue. names and letters are parallel tables: position k
// of letters picks names[k]. The residues must therefore come from "ACDEFGHIW", since another
// letter would index past the table.
std::string pdb(const std::string &residues) {
  static const char *names[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "TRP"};
  static const std::string letters = "ACDEFGHIW";
  std::string text = "HEADER    TEST STRUCTURE\n";
  for (size_t k = 0; k < residues.size(); k++) {
    char line[128];
    const double a = 1.745 * (double)k;  // a helix: 100 degrees and 1.5 A per residue
    // PDB is a fixed-column format, so the field widths are part of it. Atom and residue numbers
    // both start at 1, so character 0 of the text becomes residue 1.
    snprintf(line, sizeof line, "ATOM  %5zu  CA  %s A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n", k + 1,
             names[letters.find(residues[k])], k + 1, 2.3 * cos(a), 2.3 * sin(a), 1.5 * (double)k);
    text += line;
  }
  return text;
}

// Two sequences with structure templates s1.pdb and s2.pdb in dir/work
// (only the first when with_second is false).
Sequence *structures(const std::string &d, const std::string &a, const std::string &b, bool with_second = true) {
  connect_pair_services();  // the templates are fitted to their sequences
  // The rows are filled with strcpy below, so a scenario's sequences must stay within the 40
  // residues declared here; the longest used has 18.
  Sequence *S = declare_sequence(10, 40, 2);
  const std::string seqs[2] = {a, b};
  for (int i = 0; i < 2; i++) {
    snprintf(S->name[i], 101, "s%d", i + 1);
    strcpy(S->seq[i], seqs[i].c_str());
    S->len[i] = (int)seqs[i].size();
    // The second sequence keeps its name and text but gets neither a file nor a template, which is
    // the case the threading scenario needs.
    if (i == 1 && !with_second) continue;
    const std::string file = d + "work/s" + std::to_string(i + 1) + ".pdb";
    write_text(file, pdb(seqs[i]));
    set_seq_template(S, i, fill_P_template(S->name[i], file.c_str(), S));
  }
  return S;
}

// A method record running the generic script with EXECUTABLE2 exe2.
ZV_method *method(const char *exe, const char *exe2, const char *in, const char *in2) {
  // Only the two programs and the two input flags vary between scenarios. An empty exe2 stands for
  // a method that names no outside program. The caller frees the record with free_ZV_method.
  ZV_method *M = declare_ZV_method();
  snprintf(M->executable, sizeof M->executable, "%s", exe);
  snprintf(M->executable2, sizeof M->executable2, "%s", exe2);
  snprintf(M->in_flag, sizeof M->in_flag, "%s", in);
  snprintf(M->in_flag2, sizeof M->in_flag2, "%s", in2);
  snprintf(M->out_flag, sizeof M->out_flag, "-outfile=");
  return M;
}

void add_stand_ins_to_path() {
  const std::string path = std::string(ZV_JOBS_TEST_DATA) + "/stand-in:" + getenv("PATH");
  setenv("PATH", path.c_str(), 1);
}

int lines_of(const std::string &file) {
  int n = 0;
  for (char c : read_text(file)) n += c == '\n';
  return n;
}

// The weight of the pair of residue r of sequence 0 with sequence 1, or -1.
int weight_of(Constraint_list *CL, int r) {
  // row[0] is the end of the used part and entries start at 1, ENTRY_FIELDS apart. The first entry
  // whose partner is sequence 1 decides. The partner's residue is not looked at, so a weight shows
  // that residue r is paired, not with which residue.
  const int *row = CL->residue_index[0][r];
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS)
    if (row[g + SEQ2] == 1) return row[g + WE];
  return -1;
}

// Covers the kinds of weight text: a leading "OW" with a factor multiplies the identity, a number
// is the weight itself, and other texts give the plain identity. 1 of 3 gives 33, so the
// percentage is cut, not rounded, and zero pairs give 0 instead of a division by zero.
TEST(SapPair, WeightTexts) {
  EXPECT_EQ(sap_weight("OW2", 3, 4), 150);  // identity 75, doubled
  EXPECT_EQ(sap_weight("100", 3, 4), 100);
  EXPECT_EQ(sap_weight("sim", 3, 4), 75);
  EXPECT_EQ(sap_weight("xOW2", 1, 3), 33);  // "OW" must lead
  EXPECT_EQ(sap_weight("OW2", 0, 0), 0);
}

TEST(SapPair, SafeCacheNames) {
  // The first element spells out its type because the braced ones after it have none to deduce
  // from. In the expected names a leading dot stays and gets an underscore in front, while each
  // slash, blank or semicolon is replaced one for one.
  for (auto [in, out] : {std::pair<const char *, const char *>{"1abc_A", "1abc_A"},
                         {"../../etc/passwd", "_.._.._etc_passwd"},
                         {".hidden", "_.hidden"},
                         {"a b;rm -rf", "a_b_rm_-rf"}}) {
    char *s = safe_cache_name(in);
    EXPECT_STREQ(s, out) << in;
    vfree(s);
  }
}

// The sequences differ only at residue 7, so 7 of 8 is 87.5, cut to 87, and "OW2" makes it 174.
// The second call goes into a fresh library with the text "100" and must give 100, which shows
// that the weight is worked out per call and not taken from the kept result. The log still has one
// line then.
TEST(SapPair, StandInResultGivesWeightedPairsAndIsReusedSwapped) {
  const std::string d = new_test_dir("sap");
  IN_CHILD("", {
    start_in(d);
    setenv("SAP_4_ZORVAK", STAND_IN.c_str(), 1);
    const std::string log = d + "work/sap.log";
    setenv("SAP_STAND_IN_LOG", log.c_str(), 1);
    Sequence *S = structures(d, "ACDEFGHI", "ACDEFGWI");
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    sap_pair("2 0 1", "OW2", CL);
    EXPECT_EQ(weight_of(CL, 1), 174);  // 7 of 8 identical: 87, doubled
    EXPECT_EQ(weight_of(CL, 8), 174);
    EXPECT_EQ(read_text(log).size() > 0, true);
    // the result kept under s1_s2 serves the pair (s2, s1): no second run
    Constraint_list *CL2 = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    sap_pair("2 1 0", "100", CL2);
    EXPECT_EQ(weight_of(CL2, 3), 100);
    int runs = 0;
    for (char c : read_text(log)) runs += c == '\n';
    EXPECT_EQ(runs, 1);
    free_constraint_list(CL);
    free_constraint_list(CL2);
    free_seq_templates(S);
    free_sequence(S, -1);
  });
}

// /bin/false ends with a failure status and writes no result. The call must then return normally
// with the library left without a pair, which weight_of reports as -1.
TEST(SapPair, FailedRunWarnsAndAddsNothing) {
  const std::string d = new_test_dir("sap_fail");
  IN_CHILD("SAP failed to align", {
    start_in(d);
    setenv("SAP_4_ZORVAK", "/bin/false", 1);
    Sequence *S = structures(d, "ACDE", "ACDF");
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    sap_pair("2 0 1", "sim", CL);
    EXPECT_EQ(weight_of(CL, 1), -1);
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
  });
}

// Both sequences and both helices are the same, so an alignment must pair the middle of one with
// the other. The exact weight depends on the aligner, so the check only asks for a positive one.
TEST(StructurePairs, TmalignAlignsTwoStructures) {
  const std::string d = new_test_dir("tmalign");
  IN_CHILD("", {
    start_in(d);
    Sequence *S = structures(d, "ACDEFGHIWACDEFGHIW", "ACDEFGHIWACDEFGHIW");
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    ZV_method *M = method("pdb_pair", "TMalign", "-pdbfile1=", "-pdbfile2=");
    pdb_pair(M, "2 0 1", CL);
    EXPECT_GT(weight_of(CL, 5), 0);  // identical structures: residue 5 with residue 5
    free_ZV_method(M);
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
  });
}

TEST(StructurePairs, ThreadingRunsOneDirectionPerStructure) {
  const std::string d = new_test_dir("thread");
  IN_CHILD("", {
    start_in(d);
    add_stand_ins_to_path();
    const std::string log = d + "work/thread.log";
    setenv("THREAD_STAND_IN_LOG", log.c_str(), 1);
    ZV_method *M = method("thread_pair", "fugueali", "-infile=", "-pdbfile1=");
    for (bool both : {true, false}) {
      // Each round counts its own runs, so the log of the round before has to go. In the first
      // round there is no file yet and the failed remove does not matter.
      remove(log.c_str());
      Sequence *S = structures(d, "ACDEFGHI", "ACDEFGHI", both);
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      thread_pair(M, "2 0 1", CL);
      // With two structures each sequence is threaded onto the other's structure, giving two runs.
      // With one structure a single run must still be enough to pair residue 3.
      EXPECT_EQ(lines_of(log), both ? 2 : 1);  // no structure for s2: one direction
      EXPECT_GT(weight_of(CL, 3), 0);
      free_constraint_list(CL);
      free_seq_templates(S);
      free_sequence(S, -1);
    }
    free_ZV_method(M);
  });
}

// Every case passes an empty second program, and the action must end the process with status 1 and
// a message that begins with its own name. EXPECT_EXIT runs the block in a child, so what the
// block allocates needs no release.
TEST(StructurePairsDeathTest, MissingProgramNamesTheMethod) {
  struct Case {
    const char *exe, *message;
  };
  for (const Case &c : {Case{"pdb_pair", "pdb_pair requires a structural alignment method"},
                        Case{"rnapdb_pair", "rnapdb_pair requires a structural alignment method: rnapdb_pair@EP"},
                        Case{"thread_pair", "thread_pair requires a threading method"},
                        Case{"pdbid_pair", "pdbid_pair requires a structural alignment method"}}) {
    const std::string d = new_test_dir(c.exe);
    EXPECT_EXIT(
        {
          start_in(d);
          Sequence *S = structures(d, "ACDE", "ACDE");
          Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
          ZV_method *M = method(c.exe, "", "-pdbfile1=", "-pdbfile2=");
          Constraint_list *(*action)(ZV_method *, const char *, Constraint_list *) =
              !strcmp(c.exe, "pdb_pair")      ? pdb_pair
              : !strcmp(c.exe, "rnapdb_pair") ? rnapdb_pair
              : !strcmp(c.exe, "thread_pair") ? thread_pair
                                              : pdbid_pair;
          action(M, "2 0 1", CL);
        },
        testing::ExitedWithCode(1), c.message)
        << c.exe;
  }
}

// The log counts the runs: 1 after the first call, still 1 after the second, which reads the
// cache, and 11 after the swapped pair with failure switched on. That is ten attempts before the
// action gives up and returns null. The swapped pair does start the program, so here the kept
// result serves one order only.
TEST(LsqmanPair, ResultIsKeptAndRetriesEndInNoList) {
  const std::string d = new_test_dir("lsqman");
  IN_CHILD("lsqman failed: will be retried.*Could not run Fugue: will replace it with slow_pair", {
    start_in(d);
    add_stand_ins_to_path();
    const std::string log = d + "work/lsqman.log";
    setenv("LSQMAN_STAND_IN_LOG", log.c_str(), 1);
    Sequence *S = structures(d, "ACDEFG", "ACDEFG");
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(lsqman_pair("2 0 1", CL), CL);
    EXPECT_EQ(weight_of(CL, 2), 1000);  // "100" on the library's x10 scale
    EXPECT_EQ(lsqman_pair("2 0 1", CL), CL);  // read back from the cache
    EXPECT_EQ(lines_of(log), 1);
    setenv("LSQMAN_STAND_IN_FAIL", "1", 1);
    EXPECT_EQ(lsqman_pair("2 1 0", CL), nullptr);
    EXPECT_EQ(lines_of(log), 11);
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
  });
}

TEST(ProfilePair, ClustaloAlignsTheTwoProfiles) {
  const std::string d = new_test_dir("profile");
  IN_CHILD("", {
    start_in(d);
    connect_pair_services();  // the profiles are fitted to their sequences
    Sequence *S = declare_sequence(10, 20, 2);
    const char *rows[2][2] = {{"ACDEFGHIKL", "ACDEFGHIKM"}, {"ACDEFGHIKL", "ACDQFGHIKL"}};
    for (int i = 0; i < 2; i++) {
      snprintf(S->name[i], 101, "p%d", i + 1);
      strcpy(S->seq[i], rows[i][0]);
      S->len[i] = 10;
      const std::string file = d + "work/p" + std::to_string(i + 1) + ".fa";
      write_text(file, std::string(">a\n") + rows[i][0] + "\n>b\n" + rows[i][1] + "\n");
      set_seq_template(S, i, fill_R_template(S->name[i], file.c_str(), S));
    }
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    ZV_method *M = method("profile_pair", "clustalo", "-profile1=", "-profile2=");
    profile_pair(M, "2 0 1", CL);
    EXPECT_GT(weight_of(CL, 1), 0);
    EXPECT_GT(weight_of(CL, 10), 0);
    free_ZV_method(M);
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
  });
}

TEST(HhPair, TableWeightsWithAndWithoutProbabilities) {
  const std::string d = new_test_dir("hh");
  IN_CHILD("", {
    start_in(d);
    const std::string path = std::string(ZV_JOBS_TEST_DATA) + "/stand-in:" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    for (auto [header, weight] : {std::pair<const char *, int>{"", 500}, {"probab", 750}}) {
      // The header text is the only thing that changes between rounds: without "probab" the pairs
      // must weigh 500, with it 750. The library is built anew each time, so a weight cannot carry
      // over.
      setenv("HHALIGN_STAND_IN_HEADER", header, 1);
      Sequence *S = structures(d, "ACDE", "ACDF");
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      hh_pair("2 0 1", CL);
      EXPECT_EQ(weight_of(CL, 1), weight) << header;
      EXPECT_EQ(weight_of(CL, 3), weight) << header;
      // Residue 4 must stay unpaired in both rounds, which shows that the pairs come from the
      // table and are not filled in along the whole length.
      EXPECT_EQ(weight_of(CL, 4), -1) << header;
      free_constraint_list(CL);
      free_seq_templates(S);
      free_sequence(S, -1);
    }
  });
}

}  // namespace
