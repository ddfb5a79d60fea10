/*
 * Checks the text library format in both directions, along with its variants for extended scores
 * and for contacts inside one sequence. Most tests build a small library, save it, compare the
 * exact text and read it back into a library on the same or on newly made sequences. Equality is
 * judged by canonical, which lists names, residue numbers and values from both sides of a pair.
 * Other tests feed handwritten files to the readers, to fix how lines are expanded, renumbered,
 * skipped or refused.
 */
#include <gtest/gtest.h>

#include "alnutil/templates.h"
#include "formats/seq_readers.h"
#include "library/lib_file.h"
#include "lib_test_util.h"
#include "base/arrays.h"
#include "base/tests/files_test_dirs.h"
#include "system/file_text.h"
#include "system/file_utils.h"

using namespace zvl;

namespace {

const Named three = {{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKLMNPQRSTVWYACDEF"}, {"c", "MNPQ"}};

std::string save(Constraint_list *CL, Sequence *target = nullptr) {
  std::string p = temp_path("lib");
  // The saver returns its stream still open; it must be closed before the file is read, or
  // buffered text could be missing.
  vfclose(save_constraint_list(CL, 0, 0, p.c_str(), nullptr, "lib", target));
  std::string t = slurp(p);
  remove(p.c_str());
  return t;
}

struct Pair_lib {
  Sequence *S = make_seq(three);
  Constraint_list *CL = make_lib(S);
  Pair_lib() {
    add_pair(CL, 0, 1, 1, 2, 30);
    // This pair is given from b's side, so saving has to turn it round to fit a block headed by
    // the lower sequence first.
    add_pair(CL, 1, 5, 0, 4, 40, 2, 3);
    add_pair(CL, 0, 3, 1, 3, 50);
  }
  ~Pair_lib() { free_constraint_list_full(CL); }
};

}  // namespace

TEST(LibFile, SharedPairsSaveAsOneBlockAndReadBack)
{
  Pair_lib L;
  EXPECT_EQ(L.CL->ne, 6);
  std::string text = save(L.CL);
  // The pair added as b 5 - a 4 is written as 4 5, and the lines run by the first residue, 1, 3,
  // 4, not in the order of adding. Each pair appears once although the library counts it twice.
  EXPECT_EQ(text,
            "! ZV_LIB_FORMAT_01\n3\na 10 ACDEFGHIKL\nb 25 ACDEFGHIKLMNPQRSTVWYACDEF\nc 4 MNPQ\n"
            "#1 2\n    1     2    30     1     0\n    3     3    50     1     0\n    4     5    40     2     3\n"
            "! SEQ_1_TO_N\n");
  std::string p = temp_file("lib", text);
  Sequence *S2 = make_seq(three);
  Constraint_list *R = make_lib(S2);
  read_constraint_list_file(R, p.c_str());
  EXPECT_EQ(R->ne, 6);
  EXPECT_EQ(canonical(R), canonical(L.CL));
  // Written again, the file is the same.
  EXPECT_EQ(save(R), text);
  free_constraint_list_full(R);

  // Read without a library: one on the file's own sequences.
  Constraint_list *N = read_constraint_list_file(nullptr, p.c_str());
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(N->S->nseq, 3);
  // The capitals of the file come back in lower case. The canonical comparison below does not see
  // this, since it holds no letters.
  EXPECT_STREQ(N->S->seq[1], "acdefghiklmnpqrstvwyacdef");
  EXPECT_EQ(canonical(N), canonical(L.CL));
  free_constraint_list_full(N);
  remove(p.c_str());
}

TEST(LibFile, RunLinesCommentsAndSkippedWeights)
{
  std::string p = temp_file("lib",
                            "! ZV_LIB_FORMAT_01\n!CMT: made by hand\n2\n"
                            "x 30 ACDEFGHIKLMNPQRSTVWYACDEFGHIKL\ny 30 ACDEFGHIKLMNPQRSTVWYACDEFGHIKL\n"
                            "#1 2\n+ 3 10 20 50 1\n+ 0 1 1 50 1\n 5 5 0\n 6 6 -3 1 0\n 7 8 12\n"
                            "!CMT: made by hand\n!CMT: second\n! SEQ_1_TO_N\n");
  Constraint_list *N = read_constraint_list_file(nullptr, p.c_str());
  EXPECT_EQ(canonical(N),
            "x 7 y 8 12 0 0\nx 10 y 20 50 1 0\nx 11 y 21 50 1 0\nx 12 y 22 50 1 0\n"
            "y 8 x 7 12 0 0\ny 20 x 10 50 1 0\ny 21 x 11 50 1 0\ny 22 x 12 50 1 0\n");
  // The comment that stands both in the header and in the footer is kept once, at its first place.
  EXPECT_STREQ(N->comments, "!CMT: made by hand\n!CMT: second\n");
  free_constraint_list_full(N);
  remove(p.c_str());
}

TEST(LibFile, SequencesMatchedByNameAndResidues)
{
  // The library's sequence b lacks the file's first two residues.
  std::string p = temp_file("lib", "! ZV_LIB_FORMAT_01\n2\na 4 MKLV\nb 5 WWACD\n#1 2\n1 3 20\n2 1 20\n! SEQ_1_TO_N\n");
  Sequence *S = make_seq({{"b", "ACD"}, {"a", "MKLV"}, {"z", "QQ"}});
  Constraint_list *CL = make_lib(S);
  read_constraint_list_file(CL, p.c_str());
  // Residue 3 of b in the file is the A that opens the library's b, so 1 3 becomes a 1 - b 1. The
  // pair 2 1 points at a W the library lacks and is dropped. The listing follows the library's
  // order, b first.
  EXPECT_EQ(canonical(CL), "b 1 a 1 20 0 0\na 1 b 1 20 0 0\n");
  free_constraint_list_full(CL);
  remove(p.c_str());
}

TEST(LibFile, GenomicTagsAndCpu)
{
  std::string p = temp_file("lib",
                            "! ZV_LIB_FORMAT_01\n2\ng1 3 ACD\n!SG chr2\n!SD -strand\n!ST 101\n!EN 103\n!SL 5000\n"
                            "g2 2 KL\n#1 2\n1 1 10\n! CPU 345\n! SEQ_1_TO_N\n");
  int n = 0;
  char **seqs = nullptr, **names = nullptr;
  Genomic_info *gi = nullptr;
  ASSERT_EQ(read_seq_in_list(p.c_str(), &n, &seqs, &names, &gi), 1);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(names[1], "g2");
  EXPECT_STREQ(seqs[0], "acd");
  ASSERT_NE(gi, nullptr);
  EXPECT_STREQ(gi[0].seg_name, "chr2");
  EXPECT_EQ(gi[0].strand, '-');
  // Positions in the file count from 1 and are stored less one, 101 as 100 and 103 as 102. A
  // sequence without tags keeps the defaults checked below: no segment name, strand | and start 1.
  EXPECT_EQ(gi[0].start, 100);
  EXPECT_EQ(gi[0].end, 102);
  EXPECT_EQ(gi[0].seg_len, 5000);
  EXPECT_EQ(gi[1].seg_name, nullptr);
  EXPECT_EQ(gi[1].strand, '|');
  EXPECT_EQ(gi[1].start, 1);
  free_char(seqs, -1);
  free_char(names, -1);
  // The segment name is a block of its own and has to go before the array that points to it.
  vfree(gi[0].seg_name);
  vfree(gi);
  EXPECT_EQ(read_cpu_in_list(p.c_str()), 345);
  Sequence *S = read_lib_sequences(p.c_str());
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->nseq, 2);
  free_sequence(S, -1);
  remove(p.c_str());
  std::string q = temp_file("lib", "! ZV_LIB_FORMAT_01\nnot a count\n");
  // A second line that is not a number makes the reader return 0 instead of ending the process, so
  // a caller can use it to probe a file.
  EXPECT_EQ(read_seq_in_list(q.c_str(), &n, &seqs, &names, &gi), 0);
  EXPECT_EQ(read_cpu_in_list(q.c_str()), 0);
  remove(q.c_str());
}

TEST(LibFile, SaveForASubsetKeepsTheLibraryLengths)
{
  Pair_lib L;
  add_pair(L.CL, 1, 1, 2, 4, 70);
  // The target gives b as the single letter X, and in another order than the library. The saved
  // text must still take the letters, the length 25 and the order from the library, or residue
  // numbers could pass the end of a sequence.
  Sequence *T = make_seq({{"c", "MNPQ"}, {"b", "X"}});
  std::string text = save(L.CL, T);
  EXPECT_EQ(text,
            "! ZV_LIB_FORMAT_01\n2\nb 25 ACDEFGHIKLMNPQRSTVWYACDEF\nc 4 MNPQ\n"
            "#1 2\n    1     4    70     1     0\n! SEQ_1_TO_N\n");
  // Sequence a was left out of the saved file, but its length in the library has to survive.
  EXPECT_EQ(L.CL->S->len[0], 10);
  // A later save with the full set still holds a.
  EXPECT_NE(save(L.CL).find("a 10 ACDEFGHIKL"), std::string::npos);
  free_sequence(T, -1);
}

TEST(LibFile, EmptyLibraryAndFooter)
{
  Sequence *S = make_seq(three);
  Constraint_list *CL = make_lib(S);
  std::string t = save(CL);
  // Without pairs the CPU line follows the last sequence directly and the closing line is absent.
  EXPECT_NE(t.find("c 4 MNPQ\n! CPU "), std::string::npos);
  EXPECT_EQ(t.find("SEQ_1_TO_N"), std::string::npos);
  CL->cpu = 1;
  add_pair(CL, 0, 1, 2, 1, 5);
  t = save(CL);
  EXPECT_NE(t.find("! CPU "), std::string::npos);
  EXPECT_NE(t.find("! SEQ_1_TO_N\n"), std::string::npos);
  free_constraint_list_full(CL);
}

TEST(LibFile, SubHeader)
{
  Pair_lib L;
  char *names[2] = {(char *)"c", (char *)"a"};
  std::string p = temp_path("hdr");
  FILE *fp = fopen(p.c_str(), "w");
  save_sub_list_header(fp, 2, names, L.CL);
  fclose(fp);
  // The header keeps the order of the names passed in, c before a, where a full save follows the
  // library.
  EXPECT_EQ(slurp(p), "! ZV_LIB_FORMAT_01\n2\nc 4 MNPQ\na 10 ACDEFGHIKL\n");
  remove(p.c_str());
}

// Scores 60 and 40 lie on either side of the threshold 50 carried in the mode name lib_THR50. Of
// the nine residue pairs of two sequences of three, the three on the diagonal are written.
static int diagonal_score(Constraint_list *, int, int r1, int, int r2) { return r1 == r2 ? 60 : 40; }

TEST(LibFile, ExtendedOutputAboveThreshold)
{
  Sequence *S = make_seq({{"p", "ACD"}, {"q", "ACD"}});
  Constraint_list *CL = make_lib(S);
  CL->evaluate_residue_pair = diagonal_score;
  std::string p = temp_path("ext");
  FILE *fp = fopen(p.c_str(), "w");
  save_extended_constraint_list(CL, "lib_THR50", fp);
  fclose(fp);
  EXPECT_EQ(slurp(p), "! ZV_LIB_FORMAT_01\n2\np 3 ACD\nq 3 ACD\n# 1 2\n    1     1    60 \n    2     2    60 \n"
                      "    3     3    60 \n! SEQ_1_TO_N\n");
  remove(p.c_str());
  free_constraint_list_full(CL);
}

TEST(LibFile, ContactLibraryRoundTrip)
{
  Sequence *S = make_seq({{"r", "GGGAAACCC"}});
  Constraint_list *CL = make_lib(S);
  add_pair(CL, 0, 1, 0, 9, 100);
  add_pair(CL, 0, 2, 0, 8, 100);
  std::string p = temp_path("contacts");
  remove(p.c_str());
  EXPECT_EQ(save_contact_constraint_list(CL, p.c_str()), 1);
  EXPECT_EQ(slurp(p), "! ZV_LIB_FORMAT_01\n!CMT: Intra sequence contacts\n1\nr 9 GGGAAACCC\n#1 1\n1 9 100\n2 8 100\n"
                      "! SEQ_1_TO_N\n");
  Sequence *S2 = make_seq({{"r", "GGGAAACCC"}});
  Constraint_list *R = read_contact_lib(S2, p.c_str(), nullptr);
  // Contact lines hold two residues and a weight, so the count of 1 that the pairs had when added
  // comes back as 0.
  EXPECT_EQ(canonical(R), "r 1 r 9 100 0 0\nr 2 r 8 100 0 0\nr 8 r 2 100 0 0\nr 9 r 1 100 0 0\n");
  // The library was built on S2, which the caller still holds; this call leaves the sequences
  // alone and they are freed next.
  free_constraint_list(R);
  free_sequence(S2, -1);
  free_constraint_list_full(CL);
  remove(p.c_str());
}

// Without a library file the fold templates of the set are read, and the
// result is written where the next call finds it.
TEST(LibFile, ContactLibraryFromFoldTemplates)
{
  const std::string fold = temp_file("fold", "! ZV_LIB_FORMAT_01\n1\nr 9 GGGAAACCC\n#1 1\n1 9 100\n! SEQ_1_TO_N\n");
  Sequence *S = make_seq({{"q", "ACGU"}, {"r", "GGGAAACCC"}});
  X_template *X = fill_X_template("r", ("r _F_ " + fold).c_str(), "_F_");
  vfree(X->template_file);
  // The extra byte, zero from the allocation, ends the string, since memcpy copies the path
  // without its terminator.
  X->template_file = static_cast<char *>(vcalloc(fold.size() + 1, 1));
  memcpy(X->template_file, fold.c_str(), fold.size());
  set_seq_template(S, 1, X);
  const std::string kept = temp_path("kept");
  // The file must be absent here, or it would be read in place of the templates.
  remove(kept.c_str());
  Constraint_list *CL = read_contact_lib(S, kept.c_str(), nullptr);
  EXPECT_EQ(canonical(CL), "r 1 r 9 100 0 0\nr 9 r 1 100 0 0\n");
  // In the template file r is sequence 1, but in this set it is the second, so its contacts are
  // renumbered to block 2 2. Sequence q has no template and adds nothing.
  EXPECT_NE(slurp(kept).find("#2 2\n1 9 100\n"), std::string::npos) << slurp(kept);
  free_constraint_list(CL);
  free_seq_templates(S);
  free_sequence(S, -1);
  remove(kept.c_str());
  remove(fold.c_str());
}

TEST(LibFileDeathTest, ParsingErrors)
{
  // Residue 4 is past the end of ACD, on the seventh line of the file. The next three files break
  // on a sequence number above the count, on a letter where a residue belongs, and on a run whose
  // third pair would be 4-4.
  std::string p = temp_file("bad", "! ZV_LIB_FORMAT_01\n2\nx 3 ACD\ny 3 ACD\n#1 2\n1 1 10\n4 1 10\n");
  EXPECT_EXIT(read_constraint_list_file(nullptr, p.c_str()), testing::ExitedWithCode(1),
              "Parsing Error \\[L:7 F:.*bad.* S:4 1 10\\]");
  std::string q = temp_file("bad", "! ZV_LIB_FORMAT_01\n2\nx 3 ACD\ny 3 ACD\n#1 3\n1 1 10\n");
  EXPECT_EXIT(read_constraint_list_file(nullptr, q.c_str()), testing::ExitedWithCode(1), "Parsing Error \\[L:5 ");
  std::string r = temp_file("bad", "! ZV_LIB_FORMAT_01\n2\nx 3 ACD\ny 3 ACD\n#1 2\n1 x 10\n");
  EXPECT_EXIT(read_constraint_list_file(nullptr, r.c_str()), testing::ExitedWithCode(1), "Parsing Error \\[L:6 ");
  std::string s = temp_file("bad", "! ZV_LIB_FORMAT_01\n2\nx 3 ACD\ny 3 ACD\n#1 2\n+ 3 2 2 10 1\n");
  EXPECT_EXIT(read_constraint_list_file(nullptr, s.c_str()), testing::ExitedWithCode(1), "Parsing Error \\[L:6 ");
  Sequence *S = make_seq({{"x", "ACD"}});
  Constraint_list *CL = make_lib(S);
  EXPECT_EXIT(save_constraint_list(CL, 0, 0, p.c_str(), nullptr, "binary", nullptr), testing::ExitedWithCode(1),
              "UNKOWN MODE FOR OUTPUT: binary");
  free_constraint_list_full(CL);
  for (auto &f : {p, q, r, s}) remove(f.c_str());
}

// The driver keeps its inputs: a library file that stops the run is read
// from its kept text, through a stream that the stop leaves open. Its bytes
// are in use until the end, and the leak check reports none.
TEST(LibFileDeathTest, ParsingErrorInAKeptLibraryLeaksNothing)
{
  std::string p = temp_file("bad", "! ZV_LIB_FORMAT_01\n2\nx 3 ACD\ny 3 ACD\n#1 2\n1 1 10\n4 1 10\n");
  ASSERT_EQ(keep_file_text(p.c_str()), 1);
  const Child_result r = run_in_child([&] { read_constraint_list_file(nullptr, p.c_str()); });
  forget_file_text(p.c_str());
  remove(p.c_str());
  EXPECT_EQ(r.status, 1);
  // Status 1 and the message show that the parser ended the child. The leak checker reports on
  // stderr too, so its name must not appear there; in a build without it that last check holds
  // trivially.
  EXPECT_NE(r.err.find("Parsing Error [L:7 "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}
