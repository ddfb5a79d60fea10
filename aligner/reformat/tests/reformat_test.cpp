// List files, similarity files, numbered RNA structures, BLAST databases,
// reformat inputs by format name and the step interpreter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/list_files.h"
#include "reformat/reformat_actions.h"
#include "reformat/reformat_input.h"
#include "formats/seq_writers.h"
#include "formats/similarity_files.h"
#include "formats/tests/writer_test_util.h"
#include "reformat/reformat_evaluation.h"
#include "reformat/reformat_steps.h"
#include "alnutil/templates.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "msa/two_sequences.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

using zvt::make_aln;
using zvt::make_seq;
using zvt::names_of;
using zvt::rows_of;
using zvw::path;
using zvw::slurp;

namespace {

// Writes content to a file in the private folder and returns its full path. An earlier file of the
// same name is overwritten, which the loops that reuse one name count on.
std::string write(const std::string &name, const std::string &content)
{
  std::string p = path(name);
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before a reader under test opens it.
  std::ofstream(p) << content;
  return p;
}

// A copy of a fixture in the private folder.
std::string data(const std::string &name)
{
  // The fixture_ prefix is part of the copy's name: a step word that refers to such a copy has to
  // spell it out, as the swap_lib_header test does.
  return write("fixture_" + name, slurp(std::string(ZV_REFORMAT_TEST_DATA) + "/" + name));
}

// A folder first on PATH holding one executable script.
struct Standin {
  // Held as a member so that the PATH setting lives exactly as long as the object.
  zvw::Env env;
  // The folder goes in front of the present PATH: the script wins over an installed program of the
  // same name, while tools the script itself calls, such as grep, are still found behind it. PATH
  // has to be set beforehand, because the result of getenv is appended to a string.
  Standin(const std::string &dir, const std::string &name, const std::string &script)
      : env("PATH", (dir + ":" + getenv("PATH")).c_str())
  {
    mkdir(dir.c_str(), 0700);
    std::string p = dir + "/" + name;
    std::ofstream(p) << script;
    // A file made by ofstream has no execute permission, so this has to follow the writing;
    // without it the script could not be run.
    chmod(p.c_str(), 0700);
  }
};

// Frees the alignment, sequence set, matrix and shell of a data set. The alignment may point to
// the same sequence set, which is therefore released once, through D->S. A library in D->CL is not
// touched: the caller frees it first, while D still holds the pointer.
void free_data_set(Sequence_data_struc *D)
{
  if (!D) return;
  Sequence *S = D->S;
  free_aln(D->A);
  free_sequence(S, -1);
  free_int(D->M, -1);
  free_sequence_data_struc(D);
}

}  // namespace

// ---------------------------------------------------------------- list files

TEST(ListFiles, PvalueFromTheOutsideProgram)
{
  // The script answers only if its standard input has a line starting with "A |", so getting -12.5
  // back also proves that the residue table reached the program. The 3.2 before the label checks
  // that the number is taken from behind "ln(p-value):" and not from the start of the line.
  Standin s(path("pval_bin"), "gmat-inf-gc-v2c",
            "#!/bin/sh\ngrep -q '^A |' && echo 'info: 3.2 ln(p-value): -12.5 end'\n");
  Alignment *A = make_aln({{"x", "AG"}, {"y", "AA"}});
  std::string f = path("pval.txt");
  EXPECT_FLOAT_EQ(output_maln_pval(f.c_str(), A), -12.5f);
  // The file holds the returned value with six decimals and a line end.
  EXPECT_EQ(slurp(f), "-12.500000\n");
  // a value that cannot be written is not lost quietly
  EXPECT_EXIT(output_maln_pval("/nonexistent-dir/pval.txt", A), testing::ExitedWithCode(1),
              "CANNOT WRITE /nonexistent-dir/pval.txt");
  free_aln(A);
}

// Three failures have to look the same to a caller: no program to run, a program that answers
// without the expected label, and one that ends with status 3. Each returns 0, names the output
// file on stderr and leaves that file uncreated.
TEST(ListFiles, PvalueMissingProgramOrWordIsReportedAsNoValue)
{
  Alignment *A = make_aln({{"x", "AG"}, {"y", "AA"}});
  struct {
    const char *script;  // null: no program at all
  } cases[] = {{nullptr}, {"#!/bin/sh\ncat >/dev/null\necho nothing here\n"}, {"#!/bin/sh\nexit 3\n"}};
  int k = 0;
  for (const auto &c : cases) {
    // A folder per case: the first case must find no script at all, and no later case may pick up
    // the script of the one before.
    std::string dir = path("pval_case" + std::to_string(k++));
    // PATH is replaced here, not extended. The two system folders stay so that the shell scripts
    // can find cat, and a copy of the program installed elsewhere is out of reach.
    zvw::Env p("PATH", (dir + ":/usr/bin:/bin").c_str());
    mkdir(dir.c_str(), 0700);
    if (c.script) {
      std::ofstream(dir + "/gmat-inf-gc-v2c") << c.script;
      chmod((dir + "/gmat-inf-gc-v2c").c_str(), 0700);
    }
    std::string f = dir + "/out.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(output_maln_pval(f.c_str(), A), 0.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no p-value written to " + f), std::string::npos);
    // The absent file is what tells "no value" from a computed p-value of 0, as the return value
    // is 0 in both cases.
    EXPECT_FALSE(std::ifstream(f).good());
  }
  free_aln(A);
}

// ---------------------------------------------------------- similarity files

TEST(SimilarityFiles, OnlyTheHeaderWordGivesNull)
{
  // A file with a valid format word but no names or pairs gives the same null as a path that does
  // not exist, so a caller has one result to test for.
  std::string f = write("sim0.txt", "# ZV_SIMILARITY_MATRIX_FORMAT_01\n");
  EXPECT_EQ(input_similarities(f.c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(input_similarities(path("no_such_file").c_str(), nullptr, nullptr), nullptr);
}

// A pair may be listed once or in both directions, and either way both cells of the table are
// filled. The first file gives pair 0 1 twice and 1 2 once; the second gives each pair once, one
// of them as 2 1. Under both format words the numbers are taken as they stand.
TEST(SimilarityFiles, MirroredAndSingleLinesGiveTheSameTable)
{
  std::string head = "# SEQ_INDEX a 0\n# SEQ_INDEX b 1\n# SEQ_INDEX c 2\n# PW_SEQ_DISTANCES \n";
  struct {
    const char *word;
    const char *pairs;
  } files[] = {
      {"ZV_SIMILARITY_MATRIX_FORMAT_01", "BOT\t 0 1\t 55.70 a b\nTOP\t 1 0\t 55.70 b a\nBOT\t 1 2\t 20.1 b c\n"},
      {"ZV_DISTANCE_MATRIX_FORMAT_01", "BOT\t 0 1\t 55.70 a b\nTOP\t 2 1\t 20.9 c b\n"},
  };
  Alignment *A = make_aln({{"a", "A"}, {"b", "A"}, {"c", "A"}});
  for (const auto &c : files) {
    // The same file name is rewritten for each format word, so the file is read anew on every
    // pass.
    std::string f = write("sim1.txt", std::string("# ") + c.word + "\n" + head + c.pairs);
    // With an alignment its names are matched against the SEQ_INDEX lines; with null those lines
    // are the sole source for the size of the table.
    for (Alignment *with : {A, (Alignment *)nullptr}) {
      int **m = input_similarities(f.c_str(), with, nullptr);
      ASSERT_NE(m, nullptr);
      // No line of the file gives the diagonal: a sequence against itself is set to 100.
      EXPECT_EQ(m[0][0], 100);
      // Values are cut to whole numbers, not rounded: 55.70 becomes 55, and below both 20.1 and
      // 20.9 become 20.
      EXPECT_EQ(m[0][1], 55);
      EXPECT_EQ(m[1][0], 55);
      EXPECT_EQ(m[1][2], 20);
      EXPECT_EQ(m[2][1], 20);
      // A pair that no line mentions stays 0, which cannot be told from a measured similarity of
      // 0.
      EXPECT_EQ(m[0][2], 0);
      free_int(m, -1);
    }
  }
  free_aln(A);
}

// One bad line rejects the whole table rather than leaving a cell unfilled. The alignment has two
// rows, so the valid indices are 0 and 1. The last body has no pair line at all, which shows that
// the index lines are checked by themselves.
TEST(SimilarityFiles, BadNamesIndicesAndLinesGiveNull)
{
  Alignment *A = make_aln({{"a", "A"}, {"b", "A"}});
  const char *bodies[] = {
      "# SEQ_INDEX a 0\n# SEQ_INDEX x 1\n# PW_SEQ_DISTANCES \nBOT\t 0 1\t 50 a b\n",  // another name
      "# SEQ_INDEX a 0\n# SEQ_INDEX b 1\n# PW_SEQ_DISTANCES \nBOT\t 0 7\t 50 a b\n",  // index past the rows
      "# SEQ_INDEX a 0\n# SEQ_INDEX b 1\n# PW_SEQ_DISTANCES \nBOT\t 0 -1\t 50 a b\n", // negative index
      "# SEQ_INDEX a 0\n# SEQ_INDEX b 1\n# PW_SEQ_DISTANCES \nTOP\t zero one\n",       // malformed
      "# SEQ_INDEX a 0\n# SEQ_INDEX b 5\n# PW_SEQ_DISTANCES \n",                       // index past the rows
  };
  for (const char *b : bodies) {
    std::string f = write("sim2.txt", std::string("# ZV_SIMILARITY_MATRIX_FORMAT_01\n") + b);
    EXPECT_EQ(input_similarities(f.c_str(), A, nullptr), nullptr) << b;
  }
  free_aln(A);
}

// The second line of the file announces the number of pairs; each pair line starts with its helix
// and two positions counted from 1. The row is 24 times A although the lines name U, G and C, so
// the test also expects that the letters are not compared with the sequence.
TEST(RnaNumbering, TwoHelicesOfThreePairs)
{
  Alignment *A = make_aln({{"r", "AAAAAAAAAAAAAAAAAAAAAAAA"}});
  std::string f = write("rna.txt",
                        "R\n6\n"
                        "1 1 12 A U 0.5\n1 2 11 A U 0.5\n1 3 10 A U 0.5\n"
                        "2 14 24 G C 0.5\n2 15 23 G C 0.5\n2 16 22 G C 0.5\n");
  Rna_numbering *R = read_rna_struc_number(A, f.c_str());
  ASSERT_EQ(R->n_pairs, 6);
  ASSERT_EQ(R->n_helices, 2);
  // Positions are stored from 0, so the file's pair 1 12 becomes 0 and 11.
  EXPECT_EQ(R->pairs[0][1], 0);
  EXPECT_EQ(R->pairs[0][2], 11);
  // A helix entry holds its own index and its first and last pair, both included: the second helix
  // owns pairs 3 to 5 of the six.
  EXPECT_EQ(R->helices[1][0], 1);
  EXPECT_EQ(R->helices[1][1], 3);
  EXPECT_EQ(R->helices[1][2], 5);
  // The outermost and innermost pair of a helix are drawn as arrows and the pair between them as
  // dashes. For the first helix that is ">->" at columns 0 to 2 and "<-<" at 9 to 11; unpaired
  // columns are dots.
  EXPECT_STREQ(R->display->seq[0], ">->......<-<.>->.....<-<");
  free_rna_numbering(R);
  free_aln(A);
}

// Position 40 lies past the six residues, and the second file announces three pairs but lists one.
// Both end the run with status 1, so no half-filled numbering reaches a caller.
TEST(RnaNumberingDeathTest, PositionsOutsideTheSequenceOrMissingLines)
{
  Alignment *A = make_aln({{"r", "AAAAAA"}});
  std::string outside = write("rna_out.txt", "R\n1\n1 1 40 A U 0.5\n");
  std::string short_file = write("rna_short.txt", "R\n3\n1 1 6 A U 0.5\n");
  EXPECT_EXIT(read_rna_struc_number(A, outside.c_str()), testing::ExitedWithCode(1), "outside the sequence");
  EXPECT_EXIT(read_rna_struc_number(A, short_file.c_str()), testing::ExitedWithCode(1), "announces 3 pairs");
  free_aln(A);
}

// Runs the real makeblastdb, which has to be on PATH: the index file checked at the end comes from
// that program. Its extension tells a protein database (.pin) from a nucleotide one (.nin).
TEST(BlastDatabase, ProteinAndNucleotideSets)
{
  struct {
    const char *type, *residues, *index;
    bool warns;
  } cases[] = {{"PROTEIN", "MKTAYIAKQRQISFVKSHFSRQ", ".pin", true}, {"DNA", "ACGTACGTACGTAAAC", ".nin", false}};
  for (const auto &c : cases) {
    Sequence *S = make_seq({{"s1", c.residues}, {"s2", c.residues}});
    // The type is stated outright, so the outcome does not hang on how the residues would be
    // typed. The array has to hold the word and its terminator, as strcpy checks no length.
    strcpy(S->type, c.type);
    std::string f = path(std::string("db_") + c.type + ".fa");
    testing::internal::CaptureStderr();
    EXPECT_EQ(seq2blastdb(f.c_str(), S), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // Comparing two truth values covers both cases in one line: the warning has to be there for
    // the protein set and has to be absent for the DNA set.
    EXPECT_EQ(err.find("WARNING: makeblastdb is used with -dbtype prot\n") != std::string::npos, c.warns);
    EXPECT_EQ(slurp(f), std::string(">s1\n") + c.residues + "\n>s2\n" + c.residues + "\n");
    EXPECT_TRUE(std::ifstream(f + c.index).good());
    free_sequence(S, -1);
  }
}

TEST(BlastDatabaseDeathTest, FailingMakeblastdbEndsTheRun)
{
  Sequence *S = make_seq({{"s1", "MKTAYIAKQR"}});
  std::string dir = path("blast_bin");
  // The failing script is put on PATH inside the tested statement, which runs in the child
  // process, so the PATH of the other tests is unchanged.
  EXPECT_EXIT(
      {
        Standin s(dir, "makeblastdb", "#!/bin/sh\nexit 2\n");
        seq2blastdb(path("db_fail.fa").c_str(), S);
      },
      testing::ExitedWithCode(1), "makeblastdb could not make a BLAST database");
  free_sequence(S, -1);
}

// -------------------------------------------------------------- inputs

TEST(ReformatInput, NothingToReadOrUnknownFormatGivesNull)
{
  // The three calls differ in what is lacking: a file name, a known format name, and a file whose
  // format can be recognised. An empty format name asks for recognition. Each gives null and
  // leaves the decision to the caller instead of ending the run.
  Action_data_struc settings = {};
  settings.keep_case = 1;
  EXPECT_EQ(read_data_structure("fasta_seq", "", &settings), nullptr);
  EXPECT_EQ(read_data_structure("no_such_format", data("seq.fasta_seq").c_str(), &settings), nullptr);
  EXPECT_EQ(read_data_structure("", data("junk.txt").c_str(), &settings), nullptr);
}

// Sequences of unequal length become rows of equal length by gaps at the end, while the sequence
// set keeps the bare residues: seq[1] has 14 letters and its row is longer. The file name is
// recorded for each row and each sequence.
TEST(ReformatInput, UnequalSequencesArePaddedAndNamedAfterTheirFile)
{
  Action_data_struc settings = {};
  settings.keep_case = 1;
  std::string f = data("seq.fasta_seq");
  Sequence_data_struc *D = read_data_structure("", f.c_str(), &settings);
  ASSERT_NE(D, nullptr);
  EXPECT_STREQ(D->format, "fasta_seq");
  // keep_case 1 is passed on as residue_case 2; the next test leaves keep_case at 0 and expects 0.
  EXPECT_EQ(D->A->residue_case, 2);
  ASSERT_EQ(D->S->nseq, 3);
  EXPECT_STREQ(D->S->seq[1], "MKTAYIAKQRQISF");
  std::vector<std::string> rows = rows_of(D->A);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], "MKTAYIAKQRQISF-----------------");
  for (int i = 0; i < D->A->nseq; i++) EXPECT_STREQ(D->A->file[i], f.c_str());
  for (int i = 0; i < D->S->nseq; i++) EXPECT_STREQ(D->S->file[i], f.c_str());
  free_data_set(D);
}

TEST(ReformatInput, RmGapAndKeepCase)
{
  Action_data_struc settings = {};
  settings.rm_gap = 1;
  Sequence_data_struc *D = read_data_structure("fasta_aln", data("aln.fasta_aln").c_str(), &settings);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->A->residue_case, 0);
  // The setting is carried along in the data set; reading does not strip the rows, as row 1 still
  // ends in a gap below.
  EXPECT_EQ(D->rm_gap, 1);
  EXPECT_EQ(rows_of(D->A)[1].substr(0, 24), "MVHLTPEEKSAVTALWGKVNVDEV");
  EXPECT_EQ(rows_of(D->A)[1].back(), '-');
  free_data_set(D);
}

// A plain conversion reads its rows unpadded, without a sequence set, and
// writes the same FASTA records and warnings as the padded rows.
TEST(ReformatInput, PlainConversionRowsWriteAsThePaddedRows)
{
  // The records cover the cases in which the two ways of reading could differ: a sequence over two
  // lines, gaps written as "-" and as ".", a repeated name, a record without residues, and unequal
  // lengths.
  const std::string input = ">s1 first comment\nMKV-LA\nGG\n>s2\nMK\n>s1 again\nW..Y\n>empty\n\n>s3 x\nACDE\n";
  const std::string f = write("plain.fasta", input);
  Action_data_struc settings = {};
  settings.keep_case = 1;
  // Index 0 holds the padded run and index 1 the plain one, the same value that is passed as the
  // last argument of the read.
  std::string text[2], warnings[2];
  for (int plain = 0; plain < 2; plain++) {
    testing::internal::CaptureStderr();
    Sequence_data_struc *D = read_data_structure("fasta_seq", f.c_str(), &settings, plain);
    warnings[plain] = testing::internal::GetCapturedStderr();
    ASSERT_NE(D, nullptr);
    ASSERT_EQ(D->A->nseq, 5);
    EXPECT_EQ(names_of(D->A), (std::vector<std::string>{"s1", "s2", "s1_1", "empty", "s3"}));
    for (int i = 0; i < D->A->nseq; i++) EXPECT_STREQ(D->A->file[i], f.c_str());
    // The width is that of the longest record: "MKV-LA" and "GG" joined give 8 columns, its gap
    // included.
    EXPECT_EQ(D->A->len_aln, 8);
    // The length of a row counts residues, so "W..Y" has 2 although it takes four characters.
    EXPECT_EQ(D->A->len[2], 2);
    EXPECT_EQ(D->A->order[4][0], 4);
    if (plain) {
      EXPECT_EQ(D->S, nullptr);
      EXPECT_EQ(D->A->S, nullptr);
      EXPECT_EQ(rows_of(D->A), (std::vector<std::string>{"MKV-LAGG", "MK", "W..Y", "", "ACDE"}));
      EXPECT_GE(D->A->max_n_seq, 5);
      // The loop goes past nseq to the spare rows as well. Unpadded text does not mean short
      // memory: each allocated row has to offer declared_len characters, or code that fills a row
      // up to that length would run past its end.
      for (int i = 0; i < D->A->max_n_seq; i++)
        EXPECT_GE(read_array_size(D->A->seq_al[i], 1), D->A->declared_len) << i;
    }
    std::string out = path("plain_" + std::to_string(plain) + ".fa");
    write_fasta_seq(out.c_str(), D->A);
    text[plain] = slurp(out);
    free_data_set(D);
  }
  EXPECT_EQ(text[1], text[0]);
  EXPECT_EQ(warnings[1], warnings[0]);
  // Makes the comparison above meaningful: two empty texts would be equal too, and the renamed
  // second s1 has to be mentioned.
  EXPECT_NE(warnings[0].find("s1"), std::string::npos);
}

TEST(ReformatInput, AlignmentReadersGiveSequencesWithoutGaps)
{
  Action_data_struc settings = {};
  settings.keep_case = 1;
  for (const char *f : {"aln.clustal_aln", "aln.msf_aln"}) {
    Sequence_data_struc *D = read_data_structure("", data(f).c_str(), &settings);
    ASSERT_NE(D, nullptr) << f;
    EXPECT_EQ(names_of(D->A), (std::vector<std::string>{"hba_human", "hbb_human", "myg_phyca"}));
    // Both structures point to one sequence set, so it must be freed once; free_data_set releases
    // it through D->S.
    EXPECT_EQ(D->A->S, D->S);
    EXPECT_EQ(strchr(D->S->seq[1], '-'), nullptr);
    EXPECT_EQ(D->A->len_aln, 75);
    free_data_set(D);
  }
}

// Here the second argument is the name of a matrix, not a path. The alignment still exists, with
// no rows, so code that loops over D->A needs no special case.
TEST(ReformatInput, MatrixHasNoRows)
{
  Action_data_struc settings = {};
  Sequence_data_struc *D = read_data_structure("matrix", "blosum62mt", &settings);
  ASSERT_NE(D, nullptr);
  EXPECT_NE(D->M, nullptr);
  EXPECT_EQ(D->A->nseq, 0);
  free_data_set(D);
}

TEST(ReformatInput, LibraryGivesItsSequencesAndEntries)
{
  Action_data_struc settings = {};
  Sequence_data_struc *D = read_data_structure("zv_lib", data("steps_lib.zv_lib").c_str(), &settings);
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->CL, nullptr);
  EXPECT_EQ(D->S->nseq, 2);
  EXPECT_EQ(std::string(D->S->name[1]), "b");
  EXPECT_EQ(rows_of(D->A), (std::vector<std::string>{"acde", "acdf"}));
  EXPECT_EQ(D->CL->ne, 4);  // two pairs, each stored from both sides
  // free_data_set leaves the library alone, so it goes first, while the data set can still be
  // reached.
  free_constraint_list(D->CL);
  free_data_set(D);
}

TEST(ReformatInputDeathTest, BadTreesAndLibrariesEndTheRun)
{
  Action_data_struc settings = {};
  EXPECT_EXIT(read_data_structure("newick_tree", data("seq.fasta_seq").c_str(), &settings),
              testing::ExitedWithCode(1), "in tree file");
  // residue 9 of a sequence of 4
  EXPECT_EXIT(read_data_structure("zv_lib", data("steps_badlib.zv_lib").c_str(), &settings),
              testing::ExitedWithCode(1), "Parsing Error");
  // An empty pattern matches whatever is printed, so this case and the next one fix the exit
  // status and not the wording.
  EXPECT_EXIT(read_data_structure("zv_lib", data("seq.fasta_seq").c_str(), &settings), testing::ExitedWithCode(1),
              "");
  // The path is put together by hand because data() would write a copy under that name, and the
  // file would then exist.
  EXPECT_EXIT(read_data_structure("lib", (std::string(ZV_REFORMAT_TEST_DATA) + "/no_such_file").c_str(), &settings),
              testing::ExitedWithCode(1), "");
}

// A NEXUS file whose trees stand without a Translate command is read; one
// that holds no tree at all reads no tree: the run says so instead of
// writing nothing.
TEST(ReformatInputDeathTest, NexusWithoutATreeEndsTheRun)
{
  Action_data_struc settings = {};
  const std::string untranslated = write("plain.nex", "#NEXUS\nbegin trees;\ntree one = [&U] ((a,b),c);\nend;\n");
  Sequence_data_struc *D = read_data_structure("", untranslated.c_str(), &settings);
  ASSERT_NE(D, nullptr);
  ASSERT_EQ(D->A->nseq, 1);
  // A tree file arrives as an alignment of one row whose text is the tree itself; the [&U] mark in
  // front of it is dropped.
  EXPECT_STREQ(D->A->seq_al[0], "((a,b),c);");
  Sequence *S = D->S;
  free_aln(D->A);
  free_sequence(S, -1);
  free_sequence_data_struc(D);
  const std::string treeless = write("treeless.nex", "#NEXUS\nbegin trees;\n  translate 1 a, 2 b;\nend;\n");
  EXPECT_EXIT(read_data_structure("nexus", treeless.c_str(), &settings), testing::ExitedWithCode(1),
              "treeless.nex holds a TREES block without any tree: no tree read");
  // a DATA block and no tree: the message names what is missing
  const std::string data_only = write("data.nex", "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=4;\nmatrix\na ACDE\n"
                                                  "b AC-E\n;\nend;\n");
  // The expected text is a regular expression, hence the doubled backslashes before the
  // parentheses.
  EXPECT_EXIT(read_data_structure("", data_only.c_str(), &settings), testing::ExitedWithCode(1),
              "data.nex holds no tree \\(no TREES block\\); the alignment of a NEXUS DATA or CHARACTERS block is "
              "not read");
}

// ------------------------------------------------------------ step interpreter

namespace {

// A step handler is a plain function and cannot carry state of its own, so it leaves what it saw
// in these variables. The test clears the list before each call.
std::vector<std::string> seen;
Sequence_data_struc *seen_target, *seen_other;

void record_step(Reformat_step *s)
{
  // Also reads words[n], one past the last word. The expected text "seqnos:2:" ends there, which
  // proves that the word list is closed by an empty string.
  seen.push_back(std::string(s->name) + ":" + std::to_string(s->n) + ":" + s->words[s->n]);
  seen_target = s->target;
  seen_other = s->other;
}

// Owns a word list in the form modify_data takes: 100 words of up to 99 characters each. The
// constructor copies with strcpy, so longer words must not be passed.
struct Step_words {
  char **w = declare_char(100, 100);
  int n = 0;
  Step_words(std::initializer_list<const char *> words)
  {
    for (const char *x : words) strcpy(w[n++], x);
  }
  ~Step_words() { free_char(w, -1); }
};

// The step families registered for one test, unregistered after it for the
// other tests of the process.
struct Families {
  // The table of step families is shared by the whole process, so a test that relies on absent
  // families works only if the others clean up behind them.
  Families()
  {
    connect_evaluation_steps();
    connect_editing_steps();
  }
  ~Families()
  {
    for (int f = 0; f < REFORMAT_N_FAMILIES; f++) set_reformat_step_family((Reformat_family)f, nullptr);
  }
  // A copy would empty the table at its own end while the first object still relies on it.
  Families(const Families &) = delete;
  Families &operator=(const Families &) = delete;
};

// The library entries as "seq:res-seq:res=weight" texts.
std::vector<std::string> entries_of(Constraint_list *CL)
{
  std::vector<std::string> entries;
  // The function hands out one entry per call and null after the last, so it keeps its place
  // between calls. The call with null comes first so that the walk starts at the beginning.
  extract_entry(nullptr);
  for (int *e; (e = extract_entry(CL));)
    entries.push_back(std::to_string(e[SEQ1]) + ":" + std::to_string(e[R1]) + "-" + std::to_string(e[SEQ2]) + ":" +
                      std::to_string(e[R2]) + "=" + std::to_string(e[WE]));
  return entries;
}

}  // namespace

TEST(ModifyData, EveryStepNameHasAFamily)
{
  // Walks the names until the table returns null. The fixed count means that adding or removing a
  // step has to be followed here. Names are case-sensitive, so "Seqnos" belongs to no family.
  int n = 0;
  for (; reformat_step_name(n); n++) EXPECT_GE(reformat_step_family(reformat_step_name(n)), 0);
  EXPECT_EQ(n, 195);
  EXPECT_EQ(reformat_step_family("Seqnos"), -1);
  EXPECT_EQ(reformat_step_family(""), -1);
}

// A leading 1, 2 or 3 selects the data set a step works on and is stripped from the name; without
// a digit it is the first. The other set is the second when the first is the target, and the first
// otherwise.
TEST(ModifyData, DigitChoosesTheTargetAndTheEntryRuleCopiesTheFirstAlignment)
{
  Sequence_data_struc *D1 = declare_sequence_data_struc(), *D2 = declare_sequence_data_struc(),
                      *D3 = declare_sequence_data_struc();
  D1->A = make_aln({{"a", "AC-D"}, {"b", "ACED"}});
  Action_data_struc settings = {};
  // The recording handler replaces the layout family, to which seqnos belongs, so no layout step
  // really runs and the data sets change through the entry rule alone.
  set_reformat_step_family(REFORMAT_LAYOUT, record_step);
  struct {
    const char *word;
    Sequence_data_struc *target, *other;
  } cases[] = {{"seqnos", D1, D2}, {"1seqnos", D1, D2}, {"2seqnos", D2, D1}, {"3seqnos", D3, D1}};
  for (const auto &c : cases) {
    Step_words w{c.word, "arg"};
    seen.clear();
    modify_data(D1, D2, D3, w.w, w.n, &settings);
    ASSERT_EQ(seen.size(), 1u) << c.word;
    EXPECT_EQ(seen[0], "seqnos:2:");
    EXPECT_EQ(seen_target, c.target) << c.word;
    EXPECT_EQ(seen_other, c.other) << c.word;
  }
  // The second and score data sets received copies; the first is unchanged.
  ASSERT_NE(D2->A, nullptr);
  // Equal rows in a different object: a shared pointer would let a step on the second set alter
  // the first, and would be freed twice below.
  EXPECT_NE(D2->A, D1->A);
  EXPECT_EQ(rows_of(D2->A), rows_of(D1->A));
  EXPECT_NE(D3->A, nullptr);
  set_reformat_step_family(REFORMAT_LAYOUT, nullptr);
  free_aln(D1->A);
  free_aln(D2->A);
  free_aln(D3->A);
  vfree(D1);
  vfree(D2);
  vfree(D3);
}

// A lone "2" loses its digit and leaves an empty name, while 4 selects no data set and so stays
// part of the name shown. D1 has no alignment, which does no harm because an unknown name starts
// nothing.
TEST(ModifyData, UnknownNamesWarnAndTheRunGoesOn)
{
  Sequence_data_struc *D1 = declare_sequence_data_struc();
  Action_data_struc settings = {};
  struct {
    const char *word, *shown;
  } cases[] = {{"Seqnos", "Seqnos"}, {"", ""}, {"2", ""}, {"4seqnos", "4seqnos"}};
  for (const auto &c : cases) {
    Step_words w{c.word};
    testing::internal::CaptureStderr();
    modify_data(D1, nullptr, nullptr, w.w, w.n, &settings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("\nWARNING: ACTION ") + c.shown + " UNKNOWN and IGNORED\n");
  }
  vfree(D1);
}

// Relies on no family being registered at this point. A known step without a handler ends the run,
// unlike an unknown name, which only warns.
TEST(ModifyDataDeathTest, StepsOfMissingFamiliesAndAbsentTargetsEndTheRun)
{
  Sequence_data_struc *D1 = declare_sequence_data_struc();
  Action_data_struc settings = {};
  Step_words tree{"tree2seq"}, evaluate{"evaluate", "blosum62mt"}, second{"2upper"};
  EXPECT_EXIT(modify_data(D1, nullptr, nullptr, tree.w, tree.n, &settings), testing::ExitedWithCode(1),
              "action tree2seq \\(tree steps\\) is not available");
  EXPECT_EXIT(modify_data(D1, nullptr, nullptr, evaluate.w, evaluate.n, &settings), testing::ExitedWithCode(1),
              "action evaluate \\(evaluation steps\\) is not available");
  // The family of upper is not registered either, yet the message is about the data set: the
  // target is checked before the handler.
  EXPECT_EXIT(modify_data(D1, nullptr, nullptr, second.w, second.n, &settings), testing::ExitedWithCode(1),
              "action upper needs a data set that was not given");
  vfree(D1);
}

// The library steps change the entries' weights, or the library's sequences,
// and nothing else.
TEST(ReformatInput, LibraryStepsOnALibraryInput)
{
  Families families;
  Action_data_struc settings = {};
  Sequence_data_struc *D = read_data_structure("zv_lib", data("steps_lib.zv_lib").c_str(), &settings);
  ASSERT_NE(D->CL, nullptr);
  Step_words weight{"weight_lib", "7"};
  modify_data(D, nullptr, nullptr, weight.w, weight.n, &settings);
  // Each pair is stored from both sides, and the new weight has to reach both copies, or the two
  // directions would disagree.
  EXPECT_EQ(entries_of(D->CL), (std::vector<std::string>{"0:1-1:1=7", "0:3-1:3=7", "1:1-0:1=7", "1:3-0:3=7"}));

  // Called for its effect: it puts the file into the private folder, where the step finds it by
  // its bare name.
  data("steps_lib_names.fasta_seq");
  zvw::In_dir here(zvw::test_dir());  // step words hold 99 characters
  Step_words swap{"swap_lib_header", "fixture_steps_lib_names.fasta_seq"};
  modify_data(D, nullptr, nullptr, swap.w, swap.n, &settings);
  // The step gives the library a sequence set of its own instead of renaming the shared one, so
  // the data set keeps its name "a".
  ASSERT_NE(D->CL->S, D->S);
  EXPECT_EQ(std::string(D->CL->S->name[0]), "x");
  EXPECT_EQ(std::string(D->S->name[0]), "a");
  // Since the two sets are now separate, this one is freed by hand, and before the library through
  // which it is reached.
  free_sequence(D->CL->S, -1);
  free_constraint_list(D->CL);
  free_data_set(D);
}

// Five alpha-carbons 3.8 Angstrom apart on a line: within 20 Angstrom of
// each other, so the distance library pairs every residue with the others.
TEST(ReformatInput, ContactLibraryFromTheStructureTemplates)
{
  Families families;
  connect_pair_services();  // the templates are aligned to their sequences
  zvw::In_dir here(zvw::test_dir());
  // Stored under its plain name, without the prefix that data() adds, in the folder the test works
  // in.
  write("steps_contacts.pdb", slurp(std::string(ZV_REFORMAT_TEST_DATA) + "/steps_contacts.pdb"));
  Action_data_struc settings = {};
  Sequence_data_struc *S = read_data_structure("fasta_seq", data("steps_contacts.fasta_seq").c_str(), &settings);
  Sequence_data_struc *T =
      read_data_structure("fasta_seq", data("steps_contacts_templates.fasta_seq").c_str(), &settings);
  Step_words words{"pdb2contacts", "distances"};
  modify_data(S, T, nullptr, words.w, words.n, &settings);
  ASSERT_NE(S->CL, nullptr);
  const std::vector<std::string> entries = entries_of(S->CL);
  // Five residues with four partners each give 20 entries, as each pair is stored in both
  // directions.
  EXPECT_EQ(entries.size(), 20u) << testing::PrintToString(entries);
  // The end residues are 4 times 3.8, so 15.2 Angstrom apart and still within the limit. The text
  // is matched from its start up to the "=", which leaves the weight open.
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const std::string &e) { return e.rfind("0:1-0:5=", 0) == 0; }));
  free_constraint_list(S->CL);
  // The templates hang on the sequence set, so they go before free_data_set releases that set.
  free_seq_templates(S->S);
  free_data_set(S);
  free_data_set(T);
}

TEST(ReformatInputDeathTest, ContactLibrariesNeedTemplatesAndKnownModes)
{
  Families families;
  Action_data_struc settings = {};
  Sequence_data_struc *S = read_data_structure("fasta_seq", data("steps_contacts.fasta_seq").c_str(), &settings);
  Step_words no_templates{"pdb2contacts", "distances"}, bad_mode{"pdb2contacts", "RNAplfold"};
  EXPECT_EXIT(modify_data(S, nullptr, nullptr, no_templates.w, no_templates.n, &settings),
              testing::ExitedWithCode(1), "pdb2contact requires a template");
  // The set has no templates here either, so the message shows that the mode is checked before the
  // templates are asked for.
  EXPECT_EXIT(modify_data(S, nullptr, nullptr, bad_mode.w, bad_mode.n, &settings), testing::ExitedWithCode(1),
              "pdb2contact RNAplfold: unknown mode");
  // a protein set has no RNA contacts: the library stays as it was
  Step_words rna{"seq2contacts"};
  modify_data(S, nullptr, nullptr, rna.w, rna.n, &settings);
  EXPECT_EQ(S->CL, nullptr);
  free_data_set(S);
}
