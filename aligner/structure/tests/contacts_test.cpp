// Contacts: atom contacts of residues, the contact tables, contact
// libraries and distance maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnfiles/template_fetch.h"
#include "alnutil/seq_sets.h"
#include "alnutil/templates.h"
#include "structure/ca_trace.h"
#include "structure/contacts.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "structure_env.h"

namespace {

// Checks the contact tables, the contact library files and the distance maps on PDB files that the
// tests write from a generated helix. The table tests read a chain back as a trace and look at the
// tables cell by cell. The library tests build a sequence set, attach templates where a file is
// given, run pdb2lib and compare the text it wrote. The map test captures standard output, because
// struclist2nb prints its result there.
const char kSeq[] = "ACDEFGHIKLMNPQRSTVWY";

// Owns the trace read from the file and frees it at the end of the scope, so the tests using it
// have no trace to clean up.
struct Trace {
  Ca_trace *T;
  explicit Trace(const std::string &file) : T(read_ca_trace(file.c_str(), "ATOM")) {}
  ~Trace() { free_ca_trace(T); }
};

// A set of named sequences; with files, each gets its _P_ template.
Sequence *structured_set(const std::vector<std::string> &names, const std::vector<std::string> &seqs,
                         const std::vector<std::string> &files) {
  // The arrays only borrow the buffers of names and seqs, so both vectors must stay alive and
  // unchanged while the arrays are in use.
  std::vector<char *> n, s;
  for (size_t i = 0; i < names.size(); i++) {
    n.push_back(const_cast<char *>(names[i].c_str()));
    s.push_back(const_cast<char *>(seqs[i].c_str()));
  }
  Sequence *S = fill_sequence_struc((int)names.size(), s.data(), n.data(), nullptr);
  std::string list;
  // An empty file name adds no line: files {pdb, ""} give a list with one entry for the first
  // name, and the second sequence stays without a template. files must not be longer than names,
  // because names is indexed with the same i.
  for (size_t i = 0; i < files.size(); i++)
    if (!files[i].empty()) list += ">" + names[i] + " _P_ " + files[i] + "\n";
  // When no sequence has a file the list is empty and the template step is skipped altogether.
  if (!list.empty()) seq2template_seq(S, write_file(names[0] + ".templates", list).c_str(), nullptr);
  return S;
}

// The templates go first: free_seq_templates needs S, which is gone after free_sequence.
void release(Sequence *S) {
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(Contacts, TablesNeverHoldCloseResidues) {
  Trace t(write_pdb("contacts.pdb", kSeq, helix(20), true));
  using Table = float **(*)(Ca_trace *, float);
  // One function-pointer type for the four builders lets a single loop hold them to the same
  // conditions.
  for (Table f : {Table(trace2contacts), Table(trace2count_contacts), Table(trace2best_contacts),
                  Table(trace2closest_contacts)}) {
    float **M = f(t.T, 3.0f);
    int set = 0;
    for (int i = 0; i < 20; i++)
      for (int j = 0; j < 20; j++) {
        // Covers the diagonal and two neighbours on either side: in row 5 the columns 3 to 7 must
        // be 0.
        if (abs(i - j) < 3) {
          EXPECT_EQ(M[i][j], 0) << i << " " << j;
        }
        EXPECT_EQ(M[i][j], M[j][i]);
        set += M[i][j] != 0;
      }
    // An all-zero table would pass the checks above, so at least one contact has to be present.
    EXPECT_GT(set, 0);
    free_float(M, -1);
  }
}

TEST(Contacts, ClosestAndBestKeepOnePartnerEach) {
  Trace t(write_pdb("partners.pdb", kSeq, helix(20), true));
  for (auto f : {trace2closest_contacts, trace2best_contacts}) {
    float **M = f(t.T, 3.0f);
    for (int i = 0; i < 20; i++) {
      int partners = 0;
      for (int j = 0; j < 20; j++) partners += M[i][j] != 0;
      // A residue without any partner is allowed. As the tables are symmetric, a partner found
      // here is mutual.
      EXPECT_LE(partners, 1) << i;
    }
    free_float(M, -1);
  }
}

TEST(Contacts, AtomContactsOfTwoResidues) {
  Trace t(write_pdb("pair.pdb", kSeq, helix(20), true));
  // residues one turn apart touch; residues across the chain do not
  EXPECT_GT(residues2contacts(t.T->ca[0], t.T->ca[9], 3.0f), 0);
  EXPECT_LE(residues2contacts(t.T->ca[0], t.T->ca[9], 3.0f), 4);
  EXPECT_EQ(residues2contacts(t.T->ca[0], t.T->ca[4], 0.5f), 0);
  // Residues missing from a structure are null entries in a trace, so a null partner has to count
  // as no contact.
  EXPECT_EQ(residues2contacts(t.T->ca[0], nullptr, 3.0f), 0);
}

TEST(ContactLibrary, WritesOneBlockPerStructure) {
  const std::string pdb = write_pdb("lib.pdb", kSeq, helix(20), true);
  Sequence *S = structured_set({"withpdb", "without"}, {kSeq, "ACDE"}, {pdb, ""});
  const std::string file = run_folder() + "contacts.lib";
  pdb2lib(S, "count", 3.0f, file.c_str());
  const std::string text = read_file(file);
  // The head names both sequences with their lengths, also the one without a structure; the blocks
  // of pairs start after it.
  const std::string head =
      "! ZV_LIB_FORMAT_01\n!CMT: [SOURCE] +seq2contacts count 3.00 (Angstrom)\n2\nwithpdb 20 "
      "ACDEFGHIKLMNPQRSTVWY\nwithout 4 ACDE\n#1 1\n";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_NE(text.find("\n#1 1\n"), std::string::npos);
  EXPECT_EQ(text.find("#2 2"), std::string::npos);
  EXPECT_NE(text.find("!CMT: [INFO] KEPT "), std::string::npos);
  // A chain of 20 residues has 20 * 19 / 2 = 190 pairs of different residues.
  EXPECT_NE(text.find("out of 190 -- "), std::string::npos) << text;
  // 13 is the length of the closing line with its newline.
  EXPECT_EQ(text.substr(text.size() - 13), "! SEQ_1_TO_N\n");
  release(S);
}

TEST(ContactLibrary, NoStructureKeepsNothing) {
  Sequence *S = structured_set({"plain"}, {kSeq}, {""});
  const std::string file = run_folder() + "none.lib";
  pdb2lib(S, "all", 3.0f, file.c_str());
  // With 0 pairs in total the share must still print as 0.00. The size and the KEPT remark stand
  // on one line, without a newline between them.
  EXPECT_NE(read_file(file).find("!CMT: [INFO] Size: 0!CMT: [INFO] KEPT 0 pairs out of 0 -- 0.00%\n"),
            std::string::npos);
  release(S);
}

TEST(ContactLibraryDeathTest, UnknownModeFails) {
  Sequence *S = structured_set({"plain"}, {kSeq}, {""});
  // The exit takes place in the child process of the death test, so S still has to be released
  // here.
  EXPECT_EXIT(pdb2lib(S, "nearest", 3.0f, nullptr), testing::ExitedWithCode(1), "nearest is an unknown contact mode");
  release(S);
}

TEST(DistanceMap, FastaRowsMarkTheContacts) {
  const std::string pdb = write_pdb("map.pdb", kSeq, helix(20), true);
  // Googletest allows one capture of standard output at a time, so each one is fetched before the
  // next begins.
  testing::internal::CaptureStdout();
  struclist2nb("mapped", kSeq, ("_P_ " + pdb).c_str(), 4.0f, nullptr, "fasta");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(">mapped R=1 T=4.00 _P_ " + pdb + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(">mapped R=20 T=4.00"), std::string::npos);
  testing::internal::CaptureStdout();
  struclist2nb("mapped", kSeq, ("_P_ " + pdb).c_str(), 4.0f, "CA", "map");
  const std::string map = testing::internal::GetCapturedStdout();
  EXPECT_EQ(map.compare(0, 24, "#Distance_map_format_01\n"), 0) << map;
  EXPECT_NE(map.find(pdb + " Residue 1 1 2 "), std::string::npos) << map;
  testing::internal::CaptureStdout();
  // A template list with no _P_ entry offers no structure: the call returns 0 and prints nothing.
  EXPECT_EQ(struclist2nb("mapped", kSeq, "_R_ profile", 4.0f, nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
