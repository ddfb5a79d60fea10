// Outside structure and profile pair methods: sap results turned into
// library pairs with their weight texts, kept in the cache and reused with
// the roles swapped; hhalign tables (Debian's hhalign); safe cache names.
// Each scenario starts up in a child process of its own with its own
// folder; sap, which no package provides, is a stand-in
// (tests/data/stand-in/sap) reached through SAP_4_ZORVAK.
#include "jobs/outside_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "alnutil/templates.h"
#include "alnfiles/template_files.h"
#include "structure/pdb_pair_scores.h"
#include "formats/format_identify.h"
#include "formats/pdb_struc.h"
#include "library/constraint_list.h"
#include "library/lib_jobs.h"
#include "methods/method_file.h"
#include "library/residue_pairs.h"
#include "msa/two_sequences.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"

namespace {

// ZV_JOBS_TEST_DATA has to be a string the build defines, since it is joined here with the path
// below the data folder. The sap tests hand the result to SAP_4_ZORVAK, so it must name the
// program itself and not its folder.
const std::string STAND_IN = std::string(ZV_JOBS_TEST_DATA) + "/stand-in/sap";

// Writes one CA atom per residue of chain A, numbered from 1. The position of a letter in letters
// picks its name, so W at index 8 gives TRP and the two tables must stay parallel. Residues may
// only use these nine letters: for another one find() returns npos, which is no index into names.
std::string pdb(const std::string &residues, const std::string &id = "") {
  static const char *names[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "TRP"};
  static const std::string letters = "ACDEFGHIW";
  // The blanks are part of the format: a PDB HEADER record has its date in columns 51-59 and its
  // identifier in columns 63-66. Without an id the short header is written and the structure
  // carries no identifier.
  std::string text = id.empty() ? "HEADER    TEST STRUCTURE\n"
                                : "HEADER    TEST STRUCTURE                          01-JAN-00   " + id + "\n";
  for (size_t k = 0; k < residues.size(); k++) {
    char line[128];
    // With a radius of 2.3 A, a turn of 100 degrees moves an atom by 3.5 A across the axis.
    // Together with the rise of 1.5 A, neighbouring CA atoms lie about 3.8 A apart, as in real
    // proteins.
    const double a = 1.745 * (double)k;  // a helix: 100 degrees and 1.5 A per residue
    // ATOM records are read by column, so the field widths matter: the three %8.3f coordinates
    // must fill columns 31-54. A record comes to 78 characters and its newline, well inside the
    // buffer.
    snprintf(line, sizeof line, "ATOM  %5zu  CA  %s A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n", k + 1,
             names[letters.find(residues[k])], k + 1, 2.3 * cos(a), 2.3 * sin(a), 1.5 * (double)k);
    text += line;
  }
  return text;
}

// Two sequences with structure templates s1.pdb and s2.pdb in dir/work
// (only the first when with_second is false).
// With ids, the structures carry those identifiers, are kept as ID.pdb in
// dir/work (the local structure copy: PDB_DIR) and are the templates by
// identifier.
Sequence *structures(const std::string &d, const std::string &a, const std::string &b, bool with_second = true,
                     const char *ids[2] = nullptr) {
  connect_pair_services();  // the templates are fitted to their sequences
  Sequence *S = declare_sequence(10, 40, 2);
  const std::string seqs[2] = {a, b};
  for (int i = 0; i < 2; i++) {
    snprintf(S->name[i], 101, "s%d", i + 1);
    // strcpy checks no length, so a sequence has to fit the row that declare_sequence set aside.
    // The longest one the tests pass here has 18 residues.
    strcpy(S->seq[i], seqs[i].c_str());
    S->len[i] = (int)seqs[i].size();
    // The second sequence already has its name, residues and length at this point. It only goes
    // without a structure file and a template, which is the case the threading tests need.
    if (i == 1 && !with_second) continue;
    // "work/" is appended directly, so d must end with a slash, as the folders from new_test_dir
    // do. With ids the file is called after the identifier, for example work/1zva.pdb, so that a
    // lookup by identifier in PDB_DIR can find it.
    const std::string file = d + "work/" + (ids ? ids[i] : "s" + std::to_string(i + 1)) + ".pdb";
    set_text_row(S->file, i, file.c_str());
    // The file is written before the template is filled from it. The structure is built from the
    // same residues as the sequence, so fitting one to the other leaves no residue over.
    write_text(file, pdb(seqs[i], ids ? ids[i] : ""));
    set_seq_template(S, i, fill_P_template(S->name[i], ids ? ids[i] : file.c_str(), S));
  }
  return S;
}

// S goes last because free_seq_templates still needs it to reach the templates. A test that calls
// this must not free CL or S again.
void free_structures(Sequence *S, Constraint_list *CL) {
  free_constraint_list(CL);
  free_seq_templates(S);
  free_sequence(S, -1);
}

// A method record running the generic script with EXECUTABLE2 exe2.
ZV_method *method(const char *exe, const char *exe2, const char *in, const char *in2) {
  ZV_method *M = declare_ZV_method();
  // The writes are bounded by the record's own arrays, so a text that is too long is cut off. An
  // empty exe2 is allowed and stands for a record that names no program.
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
  // Residues count from 1. The first field of the row gives the end of its entries, so the scan
  // starts at index 1 and moves on by ENTRY_FIELDS. A residue without entries falls through to -1,
  // which tells "no pair" apart from a weight of 0.
  const int *row = CL->residue_index[0][r];
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS)
    if (row[g + SEQ2] == 1) return row[g + WE];
  return -1;
}

// The last two arguments are the identical and the aligned positions: 3 of 4 gives 75. Fractions
// are cut, so 1 of 3 gives 33, and 0 of 0 must give 0 without a division. A plain number is the
// weight itself, whatever the identity.
TEST(SapPair, WeightTexts) {
  EXPECT_EQ(sap_weight("OW2", 3, 4), 150);  // identity 75, doubled
  EXPECT_EQ(sap_weight("100", 3, 4), 100);
  EXPECT_EQ(sap_weight("sim", 3, 4), 75);
  EXPECT_EQ(sap_weight("xOW2", 1, 3), 33);  // "OW" must lead
  EXPECT_EQ(sap_weight("OW2", 0, 0), 0);
}

// Slashes, blanks and semicolons each become an underscore, while dots and dashes inside a name
// stay. A name that starts with a dot gets an underscore in front, so "../../etc/passwd" turns
// into one plain file name that can't leave the cache folder.
TEST(SapPair, SafeCacheNames) {
  for (auto [in, out] : {std::pair<const char *, const char *>{"1abc_A", "1abc_A"},
                         {"../../etc/passwd", "_.._.._etc_passwd"},
                         {".hidden", "_.hidden"},
                         {"a b;rm -rf", "a_b_rm_-rf"}}) {
    // The returned text belongs to the caller and is released with vfree.
    char *s = safe_cache_name(in);
    EXPECT_STREQ(s, out) << in;
    vfree(s);
  }
}

// The sequences differ at residue 7 only. The second call fills a fresh list, so its weight can't
// be left over from the first call. It also passes another weight text and expects 100 where the
// first gave 174, so the weight must follow the call and not the kept result.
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

// An RNA chain: one C3' atom (and its phosphate) per nucleotide.
std::string rna_pdb(const std::string &bases) {
  std::string text = "HEADER    TEST RNA\n";
  // Atom numbers run on through the chain while residue numbers rise once per nucleotide:
  // nucleotide 1 has atoms 1 and 2, nucleotide 2 has atoms 3 and 4.
  int atom = 1;
  for (size_t k = 0; k < bases.size(); k++) {
    // 0.6 radians is about 34 degrees. With the rise of 2.8 A per nucleotide this comes close to
    // an A-form RNA helix.
    const double a = 0.6 * (double)k;
    for (const char *name : {" P  ", " C3'"}) {
      char line[128];
      // Atom names fill four columns and start with a blank, so name[1] is the element letter, P
      // or C. It picks the radius here and is written as the element at the end of the record.
      const double r = name[1] == 'P' ? 9.0 : 7.5;
      snprintf(line, sizeof line, "ATOM  %5d %s   %c A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           %c\n", atom++,
               name, bases[k], k + 1, r * cos(a), r * sin(a), 2.8 * (double)k, name[1]);
      text += line;
    }
  }
  return text;
}

// sap on C3' traces: the structures reach sap as protein-like traces.
TEST(SapPair, RnaTracesAreAlignedAsProteins) {
  // The set is built by hand because structures() writes amino acid names. The weight text "100"
  // makes the expected weight independent of the identity, so all 8 residues must carry exactly
  // 100.
  const std::string d = new_test_dir("srap");
  IN_CHILD("", {
    start_in(d);
    setenv("SAP_4_ZORVAK", STAND_IN.c_str(), 1);
    connect_pair_services();
    Sequence *S = declare_sequence(10, 40, 2);
    snprintf(S->type, 30, "RNA");
    for (int i = 0; i < 2; i++) {
      snprintf(S->name[i], 101, "r%d", i + 1);
      strcpy(S->seq[i], "ACGUACGU");
      S->len[i] = 8;
      const std::string file = d + "work/r" + std::to_string(i + 1) + ".pdb";
      // The chain has the same bases as the sequence, so the template fits it residue by residue.
      write_text(file, rna_pdb("ACGUACGU"));
      set_seq_template(S, i, fill_P_template(S->name[i], file.c_str(), S));
    }
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(srap_pair("2 0 1", "100", CL), CL);
    for (int r = 1; r <= 8; r++) EXPECT_EQ(weight_of(CL, r), 100) << r;
    free_structures(S, CL);
  });
}

// /bin/false ends with a non-zero status and writes nothing, so there is no result to read.
// sap_pair has to return all the same, and residue 1 must stay without a pair (-1), while the
// process goes on to release its data.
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

// Each structure can serve as the template for the other sequence, so two structures give two
// runs. Residue 3 must be paired in both rounds, which shows that one direction is enough to fill
// the list. The method record is shared by the rounds and freed after the loop.
TEST(StructurePairs, ThreadingRunsOneDirectionPerStructure) {
  const std::string d = new_test_dir("thread");
  IN_CHILD("", {
    start_in(d);
    add_stand_ins_to_path();
    const std::string log = d + "work/thread.log";
    setenv("THREAD_STAND_IN_LOG", log.c_str(), 1);
    ZV_method *M = method("thread_pair", "fugueali", "-infile=", "-pdbfile1=");
    for (bool both : {true, false}) {
      // The log is only ever appended to across runs, so it is removed to make the count hold for
      // this round alone. In the first round there is no file yet and the result of remove is
      // ignored.
      remove(log.c_str());
      Sequence *S = structures(d, "ACDEFGHI", "ACDEFGHI", both);
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      thread_pair(M, "2 0 1", CL);
      EXPECT_EQ(lines_of(log), both ? 2 : 1);  // no structure for s2: one direction
      EXPECT_GT(weight_of(CL, 3), 0);
      free_constraint_list(CL);
      free_seq_templates(S);
      free_sequence(S, -1);
    }
    free_ZV_method(M);
  });
}

// With an empty second executable the action has to end the process and name its method. That
// differs from a named program that can't be found, which is only reported, as
// MissingProgramIsReportedAndAddsNothing expects.
TEST(StructurePairsDeathTest, MissingProgramNamesTheMethod) {
  struct Case {
    const char *exe, *message;
  };
  for (const Case &c : {Case{"pdb_pair", "pdb_pair requires a structural alignment method"},
                        Case{"rnapdb_pair", "rnapdb_pair requires a structural alignment method: rnapdb_pair@EP"},
                        Case{"thread_pair", "thread_pair requires a threading method"},
                        Case{"pdbid_pair", "pdbid_pair requires a structural alignment method"}}) {
    // The method name serves as the folder name too, so each case works in a folder of its own.
    const std::string d = new_test_dir(c.exe);
    // The block runs in googletest's child process, which must end with status 1 and print the
    // message on stderr, where it is matched as a regular expression. An action that returned
    // would fail the test, so nothing in the block is freed.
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

// The first two calls share one run: the second is served from the cache. The failing call asks
// for the pair in the other order, which the kept result does not cover, and logs ten more runs,
// so 1 + 10 = 11. It returns null instead of the list, yet CL still belongs to the test and is
// freed below.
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
      // The first record of each profile is the sequence itself, so the profile fits it without
      // gaps. The second record brings in one change: M for L at position 10 in p1, Q for E at
      // position 4 in p2.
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

// Tables as hhalign writes them: hhsuite 3 (the hit's name and a line on
// the secondary structure before the column line; probabilities) and the
// older layout without probabilities (weight 500).
TEST(HhPair, TableLayouts) {
  const std::string d = new_test_dir("hh_tables");
  IN_CHILD("", {
    start_in(d);
    const struct {
      const char *file;
      // pairs is the count that hhalign_table2list must return, and the weights belong to residues
      // 1, 3 and 4. A weight of -1 means no pair: the second table has only 3 pairs, and residue 4
      // is not among them.
      int pairs, weight1, weight3, weight4;
    } cases[] = {{"hhsuite3.atab", 31, 358, 358, 358}, {"no_probab.atab", 3, 500, 500, -1}};
    for (const auto &c : cases) {
      // Set and list are made anew for each table, so pairs read from the first can't satisfy the
      // checks on the second.
      Sequence *S = declare_sequence(32, 32, 2);
      for (int i = 0; i < 2; i++) {
        snprintf(S->name[i], 101, "s%d", i + 1);
        // The 20 amino acids followed by the first 12 again give 32 residues, which leaves room
        // for the 31 pairs of the larger table.
        strcpy(S->seq[i], "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMN");
        S->len[i] = 32;
      }
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      const std::string table = std::string(ZV_JOBS_TEST_DATA) + "/hhalign/" + c.file;
      EXPECT_EQ(hhalign_table2list(table.c_str(), 0, 1, CL), c.pairs) << c.file;
      EXPECT_EQ(weight_of(CL, 1), c.weight1) << c.file;
      EXPECT_EQ(weight_of(CL, 3), c.weight3) << c.file;
      EXPECT_EQ(weight_of(CL, 4), c.weight4) << c.file;
      free_constraint_list(CL);
      free_sequence(S, -1);
    }
  });
}

// Debian's hhalign on two profile templates: every residue of the shorter
// profile's sequence is paired, weighted by hhalign's probability.
TEST(HhPair, HhalignAlignsTheTwoProfiles) {
  // The sequences have 32 and 31 residues, since the second lacks one L near the end. At least 31
  // residues of the first must therefore find a partner, and one may stay alone.
  const std::string d = new_test_dir("hh");
  IN_CHILD("", {
    start_in(d);
    connect_pair_services();  // the profiles are fitted to their sequences
    Sequence *S = declare_sequence(30, 40, 2);
    const char *rows[2][2] = {{"MKTAYIAKQRQISFVKSHFSRQLEERLGLIEV", "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEA"},
                              {"MKTAYIAKQRQISFVKSHFSRQLEERLGIEV", "MKSAYIAKQRQISFVKSHFSRQLEERLGIEV"}};
    for (int i = 0; i < 2; i++) {
      snprintf(S->name[i], 101, "p%d", i + 1);
      strcpy(S->seq[i], rows[i][0]);
      // The length is measured for each row because the two differ.
      S->len[i] = (int)strlen(rows[i][0]);
      const std::string file = d + "work/p" + std::to_string(i + 1) + ".fa";
      write_text(file, std::string(">a\n") + rows[i][0] + "\n>b\n" + rows[i][1] + "\n");
      set_seq_template(S, i, fill_R_template(S->name[i], file.c_str(), S));
    }
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(hh_pair("2 0 1", CL), CL);
    int paired = 0;
    for (int r = 1; r <= S->len[0]; r++) {
      // A residue without a partner gives -1, which adds nothing to paired and passes the upper
      // bound. A probability of 1 corresponds to the top weight of 1000.
      const int w = weight_of(CL, r);
      paired += w > 0;
      EXPECT_LE(w, 1000) << r;
    }
    EXPECT_GE(paired, S->len[1]);
    EXPECT_NE(weight_of(CL, 1), 500);  // the probability column was read
    free_constraint_list(CL);
    free_seq_templates(S);
    free_sequence(S, -1);
  });
}

// Structure pair methods whose outside program the generic script runs
// as "PROGRAM FIRST SECOND" (stand-ins on the PATH).
TEST(StructurePairs, DaliLiteSaraAndDaliwebAlignTheirPair) {
  // The three actions share one signature, so a function pointer lets the same body check each of
  // them.
  struct Case {
    const char *exe, *exe2;
    Constraint_list *(*action)(ZV_method *, const char *, Constraint_list *);
  };
  const std::string d = new_test_dir("dali");
  IN_CHILD("", {
    start_in(d);
    add_stand_ins_to_path();
    const std::string log = d + "work/structure.log";
    setenv("STRUCTURE_STAND_IN_LOG", log.c_str(), 1);
    setenv("PDB_DIR", (d + "work").c_str(), 1);  // the local structure copy
    const char *ids[2] = {"1zva", "2zvb"};
    for (const Case &c : {Case{"pdb_pair", "DaliLite", pdb_pair}, Case{"rnapdb_pair", "runsara.py", rnapdb_pair},
                          Case{"pdbid_pair", "daliweb", pdbid_pair}}) {
      // Each program is expected to be the only one in the log, on one line, so the log of the
      // case before has to go first.
      remove(log.c_str());
      Sequence *S = structures(d, "ACDEFGHIW", "ACDEFGHIW", true, ids);
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      ZV_method *M = method(c.exe, c.exe2, "-pdbfile1=", "-pdbfile2=");
      EXPECT_EQ(c.action(M, "2 0 1", CL), CL);
      for (int r = 1; r <= 9; r++) EXPECT_GT(weight_of(CL, r), 0) << c.exe2 << " residue " << r;
      const std::string runs = read_text(log);
      // The log must begin with the program's name. An empty log compares unequal, so a program
      // that never ran fails here too.
      EXPECT_EQ(runs.compare(0, strlen(c.exe2), c.exe2), 0) << runs;
      EXPECT_EQ(lines_of(log), 1) << c.exe2;
      // This method works by identifier, so its log must show the two identifiers in the order of
      // the pair.
      if (!strcmp(c.exe, "pdbid_pair")) {
        EXPECT_NE(runs.find("1zva 2zvb"), std::string::npos) << runs;
      }
      free_ZV_method(M);
      free_structures(S, CL);
    }
  });
}

// PATH is cut down to the system folders, where the three programs are not expected. The text asks
// for the three failures in the order of the calls and then one PG_NOT_INSTALLED notice per
// program. The calls share one list, so a single check at the end covers all three.
TEST(StructurePairs, MissingProgramIsReportedAndAddsNothing) {
  const std::string d = new_test_dir("dali_missing");
  IN_CHILD("pdb_pair/DaliLite failed:.*rnapdb_pair/runsara.py failed:.*pdb_pair/daliweb failed:.*"
           "PG_NOT_INSTALLED: DaliLite.*PG_NOT_INSTALLED: runsara.py.*PG_NOT_INSTALLED: daliweb", {
    start_in(d);
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("PDB_DIR", (d + "work").c_str(), 1);
    const char *ids[2] = {"1zva", "2zvb"};
    Sequence *S = structures(d, "ACDEFGHIW", "ACDEFGHIW", true, ids);
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    ZV_method *dali = method("pdb_pair", "DaliLite", "-pdbfile1=", "-pdbfile2=");
    ZV_method *sara = method("rnapdb_pair", "runsara.py", "-pdbfile1=", "-pdbfile2=");
    ZV_method *web = method("pdbid_pair", "daliweb", "-pdbfile1=", "-pdbfile2=");
    pdb_pair(dali, "2 0 1", CL);
    rnapdb_pair(sara, "2 0 1", CL);
    pdbid_pair(web, "2 0 1", CL);
    EXPECT_EQ(weight_of(CL, 1), -1);
    for (ZV_method *M : {dali, sara, web}) free_ZV_method(M);
    free_structures(S, CL);
  });
}

// A job of the library builder on the pair "2 i j" of CL's set.
Job_ZV *pair_job(ZV_method *M, const char *seq, Constraint_list *CL) {
  // M and CL travel as addresses printed with %p, not as copies. Both must stay alive until the
  // job has run, and the tests delete the job before they free them.
  return print_lib_job(nullptr, "param->ZVM=%p param->seq_c=%s io->CL=%p", M, seq, CL);
}

// The aligner's own structure aligner: the built-in align_pdbpair and
// lalign_pdbpair methods, and the built-in pdb_pair record, which names
// this program (no child program of that name runs: none is on the PATH).
TEST(OwnStructurePairs, AlignTheStructuresAndKeepTheResult) {
  // The order of the loop matters, because the last method depends on the file that the first one
  // kept. The structures are built anew in each round but keep the names s1 and s2, and the cache
  // file is named after these.
  const std::string d = new_test_dir("own");
  IN_CHILD("", {
    start_in(d);
    setenv("PATH", "/usr/bin:/bin", 1);
    // align_pdb_pair reads back what pdb_pair kept
    for (const char *exe : {"pdb_pair", "lalign_pdb_pair", "align_pdb_pair"}) {
      Sequence *S = structures(d, "ACDEFGHIWACDEFGHIW", "ACDEFGHIWACDEFGHIW");
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      // Only the pdb_pair record names a program, this one. The other two get an empty text, which
      // is no error for them.
      ZV_method *M = method(exe, !strcmp(exe, "pdb_pair") ? "zorvak" : "", "-pdbfile1=", "-pdbfile2=");
      Job_ZV *job = pair_job(M, "2 0 1", CL);
      Constraint_list *out = nullptr;
      // The return value 1 says that the action was taken on, and out receives the list that was
      // filled, here CL itself.
      EXPECT_EQ(run_outside_pair_action(job, &out), 1) << exe;
      EXPECT_EQ(out, CL) << exe;
      int found = 0;
      for (int r = 1; r <= 18; r++) found += weight_of(CL, r) > 0;
      // Half of the 18 residues is enough, since the test is about getting a result and not about
      // its quality.
      EXPECT_GE(found, 9) << exe;
      delete_job(job);
      free_ZV_method(M);
      // The nulls replace what was set for the structure aligner. This comes before S and CL are
      // freed, so the next round doesn't start with pointers to released data.
      set_constraint_list4align_pdb(nullptr, 0, nullptr, nullptr, nullptr);
      free_structures(S, CL);
    }
    const std::string kept = std::string(get_cache_dir()) + "s1_s2.gotoh_pair_wise.align_pdb";
    EXPECT_TRUE(is_lib(kept.c_str()));
    EXPECT_TRUE(check_file_exists((std::string(get_cache_dir()) + "s1_s2.sim_pair_wise_lalign.align_pdb").c_str()));
  });
}

TEST(OwnStructurePairs, KeptResultServesThePairInBothOrders) {
  // The kept file lists s2 before s1, while the job asks for s1 with s2. The weight must be 33 for
  // all four residues, even for residue 4, where E faces F, so it comes from the file and not from
  // a new alignment.
  const std::string d = new_test_dir("own_cache");
  IN_CHILD("", {
    start_in(d);
    Sequence *S = structures(d, "ACDE", "ACDF");
    // a kept result under the names in the other order, weight 33 on every pair
    write_text(std::string(get_cache_dir()) + "s2_s1.gotoh_pair_wise.align_pdb",
               "! ZV_LIB_FORMAT_01\n2\ns2 4 ACDF\ns1 4 ACDE\n#1 2\n1 1 33 1 0\n2 2 33 1 0\n"
               "3 3 33 1 0\n4 4 33 1 0\n! SEQ_1_TO_N\n");
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    ZV_method *M = method("align_pdb_pair", "", "", "");
    Job_ZV *job = pair_job(M, "2 0 1", CL);
    Constraint_list *out = nullptr;
    run_outside_pair_action(job, &out);
    for (int r = 1; r <= 4; r++) EXPECT_EQ(weight_of(CL, r), 33) << r;
    delete_job(job);
    free_ZV_method(M);
    free_structures(S, CL);
  });
}

// The threading record that names this program: a pair with one structure
// is aligned as two sequences.
TEST(OwnStructurePairs, ThreadingRecordAlignsAPairWithOneStructure) {
  // The second sequence is the first without F. Residues 1 to 4 keep their places, residue 5 has
  // nothing to pair with, and W at 9 pairs with position 8, so the gap must be placed exactly
  // there.
  const std::string d = new_test_dir("own_thread");
  IN_CHILD("", {
    start_in(d);
    setenv("PATH", "/usr/bin:/bin", 1);
    Sequence *S = structures(d, "ACDEFGHIW", "ACDEGHIW", false);
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    ZV_method *M = method("thread_pair", "zorvak", "-infile=", "-pdbfile1=");
    Job_ZV *job = pair_job(M, "2 0 1", CL);
    Constraint_list *out = nullptr;
    run_outside_pair_action(job, &out);
    EXPECT_GT(weight_of(CL, 1), 0);
    EXPECT_GT(weight_of(CL, 9), 0);
    EXPECT_EQ(weight_of(CL, 5), -1);  // F has no partner
    delete_job(job);
    free_ZV_method(M);
    free_structures(S, CL);
  });
}

TEST(AlignPdbPair2, StandInLibraryIsReadAndRemoved) {
  const std::string d = new_test_dir("align_pdb");
  IN_CHILD("", {
    start_in(d);
    const std::string log = d + "work/align_pdb.log";
    setenv("ALIGN_PDB_STAND_IN_LOG", log.c_str(), 1);
    const std::string stand_in = std::string(ZV_JOBS_TEST_DATA) + "/stand-in/align_pdb";
    // first from the PATH, then the program that ALIGN_PDB_4_ZORVAK names
    for (bool by_setting : {false, true}) {
      if (by_setting) {
        setenv("PATH", "/usr/bin:/bin", 1);
        setenv("ALIGN_4_ZORVAK", "1", 1);
        setenv("ALIGN_PDB_4_ZORVAK", stand_in.c_str(), 1);
      } else {
        add_stand_ins_to_path();
      }
      Sequence *S = structures(d, "ACDEFG", "ACDEFG");
      Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
      // Both rounds align the same pair in the same folder, and the log must still show two runs,
      // so this method may not serve the second round from a kept result.
      EXPECT_EQ(align_pdb_pair_2("2 0 1", CL), CL);
      for (int r = 1; r <= 6; r++) EXPECT_EQ(weight_of(CL, r), 77) << r;
      free_structures(S, CL);
    }
    const std::string runs = read_text(log);
    EXPECT_EQ(lines_of(log), 2);
    EXPECT_NE(runs.find("-in P" + d + "work/s1.pdb P" + d + "work/s2.pdb -gapopen=-40"), std::string::npos) << runs;
    EXPECT_NE(runs.find("-output pdb_constraint_list -outfile stdout"), std::string::npos) << runs;
    // the output written in the cache folder (here the working folder) is gone
    int left = 0;
    const std::string cache = get_cache_dir()[0] ? get_cache_dir() : ".";
    for (const auto &e : std::filesystem::directory_iterator(cache))
      left += e.path().filename().string().find("ZVtmp") != std::string::npos;
    EXPECT_EQ(left, 0);
  });
}

}  // namespace
