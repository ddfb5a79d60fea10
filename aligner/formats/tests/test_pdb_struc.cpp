/*
 * Checks how a structure name leads to a file, how a sequence is read out of a structure file, and
 * how a FASTA record can take its residues from one. Each test writes a fixture into the work
 * folder through work_file, passes the resulting path to the readers, and compares names, residues
 * or captured stderr text. Sequences are released with free_sequence(S, -1), and the strings from
 * get_pdb_id and fix_pdb_file with vfree.
 */
#include <gtest/gtest.h>

#include <string>

#include "readers_env.h"
#include "formats/pdb_struc.h"
#include "formats/seq_readers.h"
#include "runtime/memory.h"
#include "runtime/sequence.h"

TEST(PdbStructures, NamesResolveWithAndWithoutExtension) {
  std::string f = work_file("struc1.pdb", read_text(fixture("pdb/good.1")));
  // Cuts the four characters of ".pdb", so the lookup has to add the extension itself to arrive at
  // f again.
  std::string bare = f.substr(0, f.size() - 4);
  ASSERT_NE(is_pdb_struc(f.c_str()), nullptr);
  EXPECT_EQ(std::string(is_pdb_struc(bare.c_str())), f);
  // A leading P before the path is dropped, and the range 0, 0 asks for the file itself rather
  // than a segment of it.
  EXPECT_EQ(std::string(get_pdb_struc(("P" + f).c_str(), 0, 0)), f);
  EXPECT_EQ(is_pdb_struc(""), nullptr);
  EXPECT_EQ(is_pdb_struc("no_such_structure"), nullptr);
  EXPECT_EQ(is_pdb_struc("no_such_structure"), nullptr);  // remembered
}

TEST(PdbStructuresDeathTest, MissingStructureEndsTheRun) {
  // The message quotes the name with its P still on; the brackets are escaped because the text is
  // matched as a regular expression.
  EXPECT_EXIT(get_pdb_struc("Pnothing_here", 0, 0), testing::ExitedWithCode(1),
              "Could not download structure Pnothing_here \\[FATAL:ZORVAK\\]");
}

TEST(PdbStructures, SequenceFromSeqresOrAtom) {
  std::string seqres = work_file("with_seqres.pdb", read_text(fixture("pdb/good.2")));
  Sequence *S = get_pdb_sequence(seqres.c_str());
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->name[0], "2XYZ");
  EXPECT_STREQ(S->seq[0], "MKVL");
  free_sequence(S, -1);
  std::string atom = work_file("atom_only.pdb", read_text(fixture("pdb/good.1")));
  // Capturing starts after the SEQRES file was read, so err holds just what the ATOM file caused.
  testing::internal::CaptureStderr();
  S = get_pdb_sequence(atom.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->name[0], "1ABC");
  EXPECT_STREQ(S->seq[0], "MKV");
  EXPECT_EQ(S->max_len, 3);
  EXPECT_NE(err.find("Warning: Read Sequence from ATOM field in " + atom + " [ZORVAK:WARNING]"), std::string::npos);
  free_sequence(S, -1);
  char *id = get_pdb_id(atom.c_str());
  EXPECT_STREQ(id, "1ABC");
  vfree(id);
}

TEST(PdbStructures, FastaRecordTakesItsStructuresSequence) {
  // the record names the structure relative to the working folder: a
  // name of more than 100 characters would be cut (a long test folder)
  work_file("struc2.pdb", read_text(fixture("pdb/good.2")));
  // The word PDB stands where residues would be; the reader then finds struc2.pdb by the record's
  // name.
  std::string fa = work_file("with_pdb.fa", ">struc2\nPDB\n>plain\nAC\n");
  Sequence *S = get_fasta_sequence(fa.c_str(), nullptr);
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->seq[0], "MKVL");
  // Length 4 comes from MKVL; the three letters of the placeholder word would give 3.
  EXPECT_EQ(S->len[0], 4);
  EXPECT_EQ(S->max_len, 4);
  free_sequence(S, -1);
}

TEST(PdbStructures, SegmentsAndRewrittenFiles) {
  std::string f = work_file("seg.pdb", read_text(fixture("pdb/good.1")));
  char *seg = get_pdb_struc(f.c_str(), 2, 3);
  ASSERT_NE(seg, nullptr);
  EXPECT_NE(std::string(seg).find("seg.pdb_2_3.pdb"), std::string::npos);
  char *fixed = fix_pdb_file(f.c_str());
  EXPECT_EQ(std::string(fixed), f);
  vfree(fixed);
  // A file that cannot be read gives an empty string rather than null, and it still has to be
  // freed.
  fixed = fix_pdb_file("/nonexistent.pdb");
  EXPECT_STREQ(fixed, "");
  vfree(fixed);
}

TEST(PdbStructures, NoSequenceGivesNullWithTheWarning) {
  std::string f = work_file("no_atoms.pdb", read_text(fixture("pdb/bad.1")));
  testing::internal::CaptureStderr();
  Sequence *S = get_pdb_sequence(f.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(S, nullptr);
  EXPECT_NE(err.find("WARNING: failed to extract sequence from " + f + " [ZORVAK:WARNING]"), std::string::npos);
}
