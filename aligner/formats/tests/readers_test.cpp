// The readers as one table, a row per case grouped by reader: the reader,
// the file and what it must give, or the message with which it refuses the
// file; rows with more to check than names, rows and comments name a
// function for the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "formats/gotoh_reader.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "base/memory.h"
#include "records/alignment.h"
#include "records/sequence.h"

namespace {

using Aln_reader = Alignment *(*)(const char *file, Alignment *A);
using Seq_reader = Sequence *(*)(const char *file, const char *extra);
// (index, text) pairs: the names, rows or comments a case checks.
using Picks = std::vector<std::pair<int, const char *>>;

// What a reader gave: an alignment chain or a set, freed on leaving.
struct Read {
  // At most one of the two pointers is set, by read_with; both stay null when the reader gives
  // null. A Read is passed by reference, since a copy would free the same memory a second time.
  Alignment *A = nullptr;
  Sequence *S = nullptr;
  // Frees a chain of any length, such as the two alignments of the concatenated file. The link is
  // saved and cut first, so that each alignment is freed by itself and the next one is not looked
  // up in freed memory. free_aln hands back the alignment's set, which is then freed too.
  ~Read() {
    while (A) {
      Alignment *next = A->next;
      A->next = nullptr;
      free_sequence(free_aln(A), -1);
      A = next;
    }
    // Also reached with S null, after an alignment reader or a reader that gave nothing.
    free_sequence(S, -1);
  }
};

using More = void (*)(const Read &r, const std::string &path);

// The rows of the table fill this struct by position, so a new field belongs at the end with a
// default value; anywhere else, every row and the helper refused would have to change with it.
struct Reader_case {
  const char *label;
  // The slashes in the name decide which of the three it is, so the name of a work file must not
  // contain one.
  const char *file;  // an absolute path, a fixture ("dir/name"), or a work file
  // A std::string and not a char pointer, because some cases hold a NUL byte in the middle and the
  // text must keep its full length.
  std::string text;  // of a work file
  // read_with looks at this one first and calls seq only when it is null.
  Aln_reader aln;    // one of aln and seq
  Seq_reader seq;
  // Must be the exact number of rows, annotation rows included where the reader keeps them. A
  // refused row leaves it 0, and it is not looked at.
  int nseq;  // -1: the reader gives null
  // Only the listed indexes are compared, so a case may check a single row of many. An index must
  // lie below nseq, as it goes straight into the arrays. Comments are taken from the set, so they
  // fit only cases with a seq reader.
  Picks names, rows, comments;
  // Read from the alignment, so a case with a seq reader has to leave it at -1.
  int len_aln;  // -1: not checked
  // Null when names, rows and comments say enough. It is a plain function pointer, so what it
  // needs has to come from the reading or the path.
  More more;
  // A regular expression searched for in stderr, so literal brackets, parentheses and stars are
  // escaped. Null means that the reader must return.
  const char *refused = nullptr;  // the message that ends the run
};

// A file the reader refuses: the run ends with the message, which names the
// file and, where known, the line.
Reader_case refused(const char *label, const char *file, std::string text, Aln_reader aln, Seq_reader seq,
                    const char *message) {
  // Fills the fields that a refused case does not use with neutral values, since the test returns
  // before it would look at them.
  return {label, file, std::move(text), aln, seq, 0, {}, {}, {}, -1, nullptr, message};
}

// googletest prints a parameter with this operator when a case fails; without it the report would
// show the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const Reader_case &c) { return os << c.label; }

// Needs no state of its own: the folders and the started aligner come from the global environment
// of the reader tests.
class Readers : public testing::TestWithParam<Reader_case> {};

// The second argument is null for both kinds. A reader that needs another value there, or a
// variable in the environment, gets a wrapper below with the same signature.
void read_with(const Reader_case &c, const std::string &path, Read &r) {
  if (c.aln) r.A = c.aln(path.c_str(), nullptr);
  else r.S = c.seq(path.c_str(), nullptr);
}

// Finds or writes the file, then takes one of three ways: the reader must end the run, must give
// null, or must give a result whose count, names, rows, comments and width are compared in turn.
TEST_P(Readers, GiveOrRefuse) {
  const Reader_case &c = GetParam();
  // "/nonexistent/file" is used as it stands, "clustal/good.1" is looked up among the fixtures,
  // and "cut.aln" is written from the text of the case. The file is written here, before a death
  // test starts its child, so the child only has to read it.
  const std::string path = c.file[0] == '/'         ? std::string(c.file)
                           : strchr(c.file, '/') ? fixture(c.file)
                                                 : work_file(c.file, c.text);
  // The reader runs in a child process, which must exit with code 1 and print the message. A
  // reader that returns, even with null, fails the case. Nothing is read in the parent, so there
  // is nothing left to compare.
  if (c.refused) {
    EXPECT_EXIT(
        {
          Read r;
          read_with(c, path, r);
        },
        testing::ExitedWithCode(1), c.refused);
    return;
  }
  Read r;
  read_with(c, path, r);
  // The pointer of the reader that was not called is null anyway, so checking both serves either
  // kind of case.
  if (c.nseq < 0) {
    EXPECT_EQ(r.A, nullptr);
    EXPECT_EQ(r.S, nullptr);
    return;
  }
  // An ASSERT, because the lines below follow one of the pointers: a reader that gives null by
  // mistake should fail this case and not crash the whole program.
  ASSERT_TRUE(r.A || r.S);
  // Alignments and sets keep their rows under different field names; from here on both kinds are
  // compared through the same two pointers.
  char **name = r.A ? r.A->name : r.S->name;
  char **row = r.A ? r.A->seq_al : r.S->seq;
  // Also an ASSERT: with fewer rows than expected, the indexes of the case could point past the
  // end of the arrays.
  ASSERT_EQ(r.A ? r.A->nseq : r.S->nseq, c.nseq);
  for (const auto &p : c.names) EXPECT_STREQ(name[p.first], p.second) << "name " << p.first;
  for (const auto &p : c.rows) EXPECT_STREQ(row[p.first], p.second) << "row " << p.first;
  for (const auto &p : c.comments) EXPECT_STREQ(r.S->seq_comment[p.first], p.second) << "comment " << p.first;
  if (c.len_aln >= 0) {
    EXPECT_EQ(r.A->len_aln, c.len_aln);
  }
  // Comes last, so the function may count on nseq rows being there. The names and rows may still
  // have differed, as EXPECT does not stop the test.
  if (c.more) c.more(r, path);
}

// Puts the letter S in front of the path, so "/x/good.1" is passed as "S/x/good.1"; the reader has
// to take the letter for a kind and still find the file.
Alignment *main_read_aln_as_seq(const char *file, Alignment *A) {
  return main_read_aln(("S" + std::string(file)).c_str(), A);
}

// The variable is set for this one call. Left behind, it would let the duplicated names of
// number/bad.1 pass in the case that expects them to be refused, if that case ran later in the
// same process.
Alignment *read_number_aln_allowing_duplicates(const char *file, Alignment *A) {
  setenv("ALLOW_DUPLICATE", "1", 1);
  Alignment *R = read_number_aln(file, A);
  unsetenv("ALLOW_DUPLICATE");
  return R;
}

// main_read_seq takes only the file; this gives it the two arguments that the table's seq readers
// have.
Sequence *main_read_seq_only(const char *file, const char *) { return main_read_seq(file); }

// The variable switches the reader to positions without residues, so it is removed before any
// other case reads a FASTA file and expects rows.
Sequence *get_fasta_sequence_on_disk(const char *file, const char *) {
  setenv("SEQ_ON_DISK_4_ZORVAK", "1", 1);
  Sequence *S = get_fasta_sequence(file, nullptr);
  unsetenv("SEQ_ON_DISK_4_ZORVAK");
  return S;
}

// The second argument names a file that receives the titles. work_file empties it first, so that
// titles of an earlier reading cannot be mistaken for those of this one. pir_titles_and_format
// reads the same file afterwards, so the name must agree in both.
Sequence *get_pir_sequence_with_comments(const char *file, const char *) {
  return get_pir_sequence(file, work_file("pir.comments", "").c_str());
}

// The alignment keeps its gapped rows and, in S, the set without gaps: the third row is A--GT in
// one and AGT in the other.
void fasta_set_and_file(const Read &r, const std::string &path) {
  ASSERT_NE(r.A->S, nullptr);
  EXPECT_STREQ(r.A->S->seq[2], "AGT");
  EXPECT_STREQ(r.A->file[1], path.c_str());
}

// The table compares only the head of the chain, so the second alignment is checked here, and the
// chain must end after it.
void chain_of_two(const Read &r, const std::string &) {
  ASSERT_NE(r.A->next, nullptr);
  EXPECT_STREQ(r.A->next->seq_al[1], "GAG");
  EXPECT_EQ(r.A->next->next, nullptr);
}

void block_file_header(const Read &r, const std::string &) {
  EXPECT_STREQ(r.A->aln_comment[0], "header of the block file");
}

// len counts residues and not columns: row 1 is ac-gg, five columns wide with one gap, which
// leaves 4. A file that does not exist gives null from this reader and does not end the run.
void gotoh_lengths(const Read &r, const std::string &) {
  EXPECT_EQ(r.A->len[1], 4);
  EXPECT_EQ(read_gotoh_aln("/nonexistent/gotoh", nullptr), nullptr);
}

// The longest record is ACGTac with 6 residues. The last one is empty, which brings min_len to 0
// and leaves 0 as its first position, a value no residue can have when counting starts at 1.
void fasta_lengths_and_coordinates(const Read &r, const std::string &) {
  EXPECT_EQ(r.S->len[0], 6);
  EXPECT_EQ(r.S->max_len, 6);
  EXPECT_EQ(r.S->min_len, 0);
  EXPECT_EQ(r.S->fasta_coor[0][0], 10);  // first residue, counted from 1
  EXPECT_EQ(r.S->fasta_coor[2][0], 0);
}

void record_bounds(const Read &r, const std::string &) {
  // Positions count bytes from 1, line ends included. "junk" and its line end take 1 to 5 and the
  // header of a 6 to 10, so its residues are at 11 and 12. The record G opened at 13 has no
  // residue, but its empty line ends at 16. Nothing stands between b's header and the next '>', so
  // it has 0 for both. The T's of c are at 23 and 25; its end, 27, includes the closing CR LF.
  const int want[][3] = {{2, 11, 12}, {0, 0, 16}, {0, 0, 0}, {2, 23, 27}};  // length, first, last
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(r.S->len[i], want[i][0]) << i;
    EXPECT_EQ(r.S->fasta_coor[i][0], want[i][1]) << i;
    EXPECT_EQ(r.S->fasta_coor[i][1], want[i][2]) << i;
  }
}

// The set has lengths and positions but no residues, so seq is null and the case in the table must
// not list rows.
void positions_only(const Read &r, const std::string &) {
  EXPECT_EQ(r.S->seq[0], nullptr);
  EXPECT_EQ(r.S->len[1], 5);
  EXPECT_EQ(r.S->fasta_coor[0][0], 5);
}

// Both titles must arrive in the order of the records. One row of the file is m-k, so the file is
// expected to count as a PIR alignment and not as PIR sequences.
void pir_titles_and_format(const Read &, const std::string &path) {
  EXPECT_EQ(read_text("pir.comments"), "title line\nsecond title\n");  // the working folder is current
  EXPECT_TRUE(format_is_pir(path.c_str()));
  EXPECT_FALSE(format_is_pir_seq(path.c_str()));
  EXPECT_TRUE(format_is_pir_aln(path.c_str()));
  // Unlike the FASTA reader, which gives null for a file that does not exist, this one ends the
  // run.
  EXPECT_EXIT(get_pir_sequence("/nonexistent/pir", nullptr), testing::ExitedWithCode(1),
              "COULDN'T OPEN /nonexistent/pir");
}

// The set must remember the path exactly as it was passed, not a shortened name.
void file_recorded(const Read &r, const std::string &path) { EXPECT_STREQ(r.S->file[0], path.c_str()); }

// The two records differ in strand, '-' and '|', so a reader that gave one value to both would be
// noticed. The residues still come from the library's own sequences, as the row in the table
// shows.
void genomic_coordinates(const Read &r, const std::string &path) {
  EXPECT_EQ(r.S->len[1], 4);
  EXPECT_STREQ(r.S->file[1], path.c_str());
  // Has to stop the test when it fails, because the next line binds references to the first two
  // records.
  ASSERT_NE(r.S->genomic_info, nullptr);
  const Genomic_info &a = r.S->genomic_info[0], &b = r.S->genomic_info[1];
  EXPECT_STREQ(a.seg_name, "chr2");
  EXPECT_EQ(a.strand, '-');
  EXPECT_EQ(a.start, 100);
  EXPECT_EQ(a.end, 114);
  EXPECT_EQ(a.seg_len, 5000);
  EXPECT_STREQ(b.seg_name, "chr7");
  EXPECT_EQ(b.strand, '|');
  EXPECT_EQ(b.start, 10);
  // the set leaves its genomic records to its owner
  for (int i = 0; i < r.S->nseq; i++) vfree(r.S->genomic_info[i].seg_name);
  // Comes after the loop, since the segment names are reached through this array. The destructor
  // of Read frees the rest of the set later.
  vfree(r.S->genomic_info);
}

// Without tag lines the pointer stays null; no array of empty records is made, so code that uses
// it has to test for null first.
void no_genomic_records(const Read &r, const std::string &) { EXPECT_EQ(r.S->genomic_info, nullptr); }

// The length must be given: built from "\0" alone, the string would be empty, as the constructor
// stops at the first NUL. It has to stand above the table, because objects of one source file are
// initialised in the order of their definitions.
const std::string kNul("\0", 1);

// One file may serve several readers: clustal/good.1 gives ACTG-T- as an alignment row and ACTGT
// as a sequence. In the messages, (.|\n)* bridges several lines of output. A \x escape takes in
// all the hexadecimal digits that follow it, so the letter after one must not be A to F: "\xA9T"
// ends where it should, "\xA9C" would not. The table is built before main runs, when the working
// folder does not exist yet, so files are written by the test and not here.
const Reader_case kCases[] = {
    // label, file, text, aln reader, seq reader, nseq, names, rows, comments, len_aln, more
    {"MainReadAln_FastaRowsAndNormalForm", "fasta/good.2", "", main_read_aln, nullptr, 3, {},
     {{0, "AC-GT"}, {2, "A--GT"}}, {}, 5, fasta_set_and_file},
    {"MainReadAln_KindPrefix", "clustal/good.1", "", main_read_aln_as_seq, nullptr, 2, {}, {}, {}, -1, nullptr},
    refused("MainReadAln_ClustalBlankLineInBlock", "clustal/bad.1", "", main_read_aln, nullptr,
            "Could Not Read File .*clustal/bad.1 \\[FATAL:ZORVAK\\]"),
    {"Clustal_BlocksNumbersAndConservationLines", "clustal/good.1", "", main_read_aln, nullptr, 2, {{0, "seq1"}},
     {{0, "AC-GTTT"}, {1, "ACTG-T-"}}, {}, -1, nullptr},
    refused("Clustal_BlankLineInsideABlock", "clustal/bad.1", "", read_aln, nullptr,
            "NOT an MSA in Clustalw format: make sure there is no blank line within a block(.|\n)*Could Not Read "
            "File .*clustal/bad.1 \\[FATAL:ZORVAK\\]"),
    refused("Clustal_CutInsideTheLastBlock", "cut.aln",
            "CLUSTAL W\n\nseq1 ACDEFGHIKL\nseq2 ACDEF-HIKL\nseq3 ACDEFGHIKL\n\nseq1 MNPQ\nseq2 MN", read_aln, nullptr,
            "cut.aln is NOT an MSA in Clustalw format: its last block, at line 7, holds 2 rows where the first block "
            "holds 3 \\(row seq3 is missing\\): the file is cut short \\[ERROR\\](.|\n)*Could Not Read File"),
    {"Clustal_AllGapColumnsGoAndNamesAreCleaned", "clustal/good.2", "", main_read_aln, nullptr, 2, {{0, "a_b"}},
     {{0, "ACG"}, {1, "AGG"}}, {}, 3, nullptr},
    refused("Clustal_Binary", "binary.aln", "CLUSTAL W\n\na  AC\x02\x03GT\nb  ACGTT\n", read_aln, nullptr,
            "binary.aln line 3 holds the control character 0x02"),
    refused("Clustal_HighByte", "high.aln", "CLUSTAL W\n\na  AC\xC3\xA9T\nb  ACGT\n", read_aln, nullptr,
            "high.aln line 3: sequence a holds the byte 0xC3"),
    refused("Clustal_NoRows", "empty.aln", "CLUSTAL W\n\n", read_aln, nullptr, "empty.aln holds no alignment row"),
    // How blocks are joined (by name, by place, refused) is the table of
    // block_layouts_test.cpp, through every entry.
    {"Stockholm_AnnotationRowKeepsItsName", "stockholm/good.1", "", read_stockholm_aln, nullptr, 3,
     {{0, "seq1"}, {2, "#=GC SS_cons"}}, {{0, "AC--GUAA"}, {2, "..<<..>>"}}, {}, -1, nullptr},
    refused("Clustal_BlockCutInsideARow", "clustal/bad.2", "", read_aln, nullptr,
            "clustal/bad.2 is NOT an MSA in Clustalw format: row seq3 at line 9 holds 2 columns where its block "
            "holds 4: the block is cut(.|\n)*Could Not Read File .*clustal/bad.2 \\[FATAL:ZORVAK\\]"),
    refused("Stockholm_RowsSplitOverBlocks", "stockholm/bad.1", "", read_stockholm_aln, nullptr,
            "stockholm/bad.1 is NOT a complete Stockholm alignment: the block at line 5 holds 2 rows where the "
            "first block holds 1 \\(row seq1 is missing\\) \\[ERROR\\](.|\n)*Could Not Read File .*stockholm/bad.1 \\[FATAL:ZORVAK\\]"),
    refused("Stockholm_CutInsideARow", "stockholm/bad.2", "", read_stockholm_aln, nullptr,
            "stockholm/bad.2 is NOT a complete Stockholm alignment: row seq3 at line 5 holds 4 columns where its "
            "block holds 10, and no // line closes the alignment: the file is cut short after line 5 \\[ERROR\\](.|\n)*"
            "Could Not Read File .*stockholm/bad.2 \\[FATAL:ZORVAK\\]"),
    refused("Stockholm_CutAtALineEnd", "stockholm/bad.3", "", read_stockholm_aln, nullptr,
            "stockholm/bad.3 is NOT a complete Stockholm alignment: no // line closes the alignment: the file is "
            "cut short(.|\n)*Could Not Read File .*stockholm/bad.3 \\[FATAL:ZORVAK\\]"),
    refused("Stockholm_SecondRecord", "two.sto",
            "# STOCKHOLM 1.0\na AC\nb AG\n//\n# STOCKHOLM 1.0\nc AC\n//\n", read_stockholm_aln, nullptr,
            "two.sto line 5: a second Stockholm record"),
    {"Msf_BlocksAndGapSymbols", "msf/good.1", "", main_read_aln, nullptr, 2, {}, {{0, "AC-GTAA"}, {1, "ACTG-CC"}},
     {}, -1, nullptr},
    refused("Msf_RowsOutOfOrder", "msf/bad.1", "", read_msf_aln, nullptr,
            "s1 Vs s2(.|\n)*file .*msf/bad.1 does not have a legal msf format \\[FATAL:ZORVAK\\]"),
    refused("Msf_RowsShorterThanTheirLen", "msf/bad.2", "", read_msf_aln, nullptr,
            "msf/bad.2 line [0-9]+: row s2 holds 12 columns where its header gives Len: 16\n.*msf/bad.2 line [0-9]+: "
            "row s3 holds 10 columns where its header gives Len: 16(.|\n)*msf/bad.2 does not have a legal msf format"),
    refused("Msf_NamedRowMissing", "lost_row.msf", "MSF: 4 Type: P ..\n\n Name: a Len: 4\n Name: b Len: 4\n\n//\n\na ACGT\n",
            read_msf_aln, nullptr,
            "lost_row.msf line 4: the header names row b, which the alignment does not hold(.|\n)*lost_row.msf does "
            "not have a legal msf format"),
    {"Msf_MsfLengthWithoutLenWords", "old_style.msf", "MSF: 4 Type P Check: 5083 ..\nName: a\nName: b\n//\na ACGT\nb AC.T\n",
     read_msf_aln, nullptr, 2, {}, {{1, "AC-T"}}, {}, 4, nullptr},
    // a check sum other than the header's is a warning (reader_faults_test.cpp)
    {"Msf_CheckSumOtherThanTheHeadersIsRead", "msf/good.2", "", read_msf_aln, nullptr, 3, {{1, "s2"}},
     {{1, "ACDEFGHIKLMNPQAS"}, {2, "ACDEF-HIKLMNPQRS"}}, {}, 16, nullptr},
    {"Msf_LenAndCheckOfTheHeader", "msf_aln/good.1", "", read_msf_aln, nullptr, 2, {{1, "s2"}},
     {{0, "ACDEFGHIKL"}, {1, "ACDEFGHIK-"}}, {}, 10, nullptr},
    refused("Msf_NoSlashes", "noslash.msf", "PileUp\n\n MSF: 5  Type: P\n\n Name: a Len: 5\n\na ACGTA\n",
            read_msf_aln, nullptr,
            "noslash.msf line 7: no // line ends the MSF header: the file does not have a legal msf format"),
    {"Concatenated_ChainOfAlignmentsWithAtSigns", "conc/good.1", "", input_conc_aln, nullptr, 2, {{1, "b@x"}}, {},
     {}, -1, chain_of_two},
    {"Number_BlocksHeaderAndCase", "number/good.1", "", read_number_aln, nullptr, 2, {{0, "alpha"}},
     {{0, "acgtacgg"}, {1, "ac-tacgg"}}, {}, 8, block_file_header},
    refused("Number_DuplicatedNames", "number/bad.1", "", read_number_aln, nullptr,
            "Sequence alpha Duplicated in File .* \\[FATAL:ZORVAK\\]"),
    {"Number_DuplicatedNamesWhenAllowed", "number/bad.1", "", read_number_aln_allowing_duplicates, nullptr, 2, {},
     {}, {}, -1, nullptr},
    {"Gotoh_BlocksBarsAndFourthWordNames", "gotoh/good.1", "", read_gotoh_aln, nullptr, 2, {{1, "second"}},
     {{0, "acgtt"}, {1, "ac-gg"}}, {}, 5, gotoh_lengths},
    refused("Gotoh_DuplicatedNames", "gotoh/bad.1", "", read_gotoh_aln, nullptr,
            "WARNING \\(get_amps_seq_name\\): Sequence s1 Duplicated in File .*\\[FATAL:ZORVAK\\]"),
    {"Blast_TextReportBecomesQueryAnchoredRows", "blast/good.1", "", read_blast_aln, nullptr, 3,
     {{0, "q1"}, {1, "sp|P1|A"}}, {{0, "ACDEFGHI"}, {1, "-CDKFA--"}}, {}, -1, nullptr},
    refused("Blast_UnknownReport", "fasta/good.1", "", read_blast_aln, nullptr,
            "good.1 is not a BLAST report: neither a text report with its statistics"),
    // blastp -query HBA_HUMAN -subject HBB_HUMAN -outfmt 4 (real/fam1.seqs), by
    // Debian's ncbi-blast+ 2.12: rows Query_1 and Subject_1 in two blocks.
    {"Blast_QueryAnchoredReportOfBlastp", "blast/good.2", "", read_blast_aln, nullptr, 2,
     {{0, "HBA_HUMAN"}, {1, "HBB_HUMAN"}},
     {{0, "LSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHF-DLS-----HGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL"},
      {1, "LTPEEKSAVTALWGKV--NVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHLDNLKGTFATLSELHCDKL"}},
     {}, -1, nullptr},
    refused("Blast_ReportWithoutStatistics", "blast/bad.1", "", read_blast_aln, nullptr,
            "bad.1 is not a BLAST report: neither a text report with its statistics"),
    {"Fasta_NamesCommentsResiduesAndCoordinates", "fasta/good.1", "", nullptr, get_fasta_sequence, 3,
     {{0, "seq1"}, {1, "a_b_"}, {2, "s3"}}, {{0, "ACGTac"}, {2, ""}}, {{0, " x"}, {1, " second record"}}, -1,
     fasta_lengths_and_coordinates},
    refused("Fasta_Nul", "nul.fa", ">a\nACGT\n>b\nAC" + kNul + "GT\n", nullptr, get_fasta_sequence,
            "nul.fa line 4 holds the control character 0x00"),
    {"Fasta_CrlfLineEnds", "crlf.fa", ">r1 c d\r\nAC\r\nGT\r\n>r2\r\nA\r\n", nullptr, get_fasta_sequence, 2,
     {{0, "r1"}, {1, "r2"}}, {{0, "ACGT"}}, {{0, " c d"}, {1, ""}}, -1, nullptr},
    refused("Fasta_ControlInHeader", "ctl_header.fa", ">a x\x01y\nACGT\n", nullptr, get_fasta_sequence,
            "ctl_header.fa line 1 holds the control character 0x01"),
    // Text before the first header is skipped; a '>' inside a line opens a
    // record; a header may follow a header (lone CR line ends too).
    {"Fasta_RecordBoundariesAndCoordinates", "bounds.fa", "junk\n>a x\nAC>G\n\n>b\r>c\rT T\r\n", nullptr,
     get_fasta_sequence, 4, {{0, "a"}, {1, "G"}, {2, "b"}, {3, "c"}}, {{0, "AC"}, {1, ""}, {2, ""}, {3, "TT"}}, {}, -1,
     record_bounds},
    refused("Fasta_HighByte", "high.fa", ">a\nAC\n>b\nA\xC3\xA9GT\n", nullptr, get_fasta_sequence,
            "high.fa line 4: sequence b holds the byte 0xC3"),
    {"Fasta_OnDiskModeRecordsPositionsOnly", "fasta/good.2", "", nullptr, get_fasta_sequence_on_disk, 3, {}, {}, {},
     -1, positions_only},
    {"Fasta_NoHeaderGivesNull", "fasta/bad.1", "", nullptr, get_fasta_sequence, -1, {}, {}, {}, -1, nullptr},
    {"Fasta_NoFileGivesNull", "/nonexistent/file", "", nullptr, get_fasta_sequence, -1, {}, {}, {}, -1, nullptr},
    {"Fasta_EmptyFileGivesNull", "empty.fa", "", nullptr, get_fasta_sequence, -1, {}, {}, {}, -1, nullptr},
    {"Pir_HeaderTitleAndResidues", "pir/good.1", "", nullptr, get_pir_sequence_with_comments, 2, {{0, "ABC"}},
     {{0, "mkv"}, {1, "m-k"}}, {{0, "title line"}}, -1, pir_titles_and_format},
    refused("Pir_Nul", "nul.pir", ">P1;a\ntitle\nMK" + kNul + "V*\n", nullptr, get_pir_sequence,
            "nul.pir line 3 holds the control character 0x00"),
    refused("Pir_HighByte", "high.pir", ">P1;a\ntitle\nMK\xFFV*\n", nullptr, get_pir_sequence,
            "high.pir line 3: sequence a holds the byte 0xFF"),
    {"Swissprot_EntriesAndTheirLengths", "swissprot/good.1", "", nullptr, get_swissprot_sequence, 2,
     {{0, "P1_HUMAN"}, {1, "P2_HUMAN"}}, {{0, "MKVLA"}, {1, "MKVL"}}, {}, -1, nullptr},
    // An entry is read from its ID line to its // line: a missing // joins
    // two entries into one, a file cut inside an entry reads as a shorter
    // one; both are refused, as is an SQ line whose length the residues do
    // not match.
    refused("Swissprot_LastEntryWithoutItsTerminator", "swissprot/bad.2", "", nullptr, get_swissprot_sequence,
            "file .*swissprot/bad.2 line 8: the file ends inside entry P2_HUMAN \\(line 6\\), before its // line: "
            "the file is cut short \\[FATAL:ZORVAK\\]"),
    refused("Swissprot_TwoEntriesWithoutTheirTerminator", "sp.dat",
            "ID   ABC_HUMAN  Reviewed;  10 AA.\nSQ   SEQUENCE   10 AA;\n     MKVLAGGHKA\nID   DEF_HUMAN  Reviewed;  5 "
            "AA.\nSQ   SEQUENCE   5 AA;\n     PPPPP\n//\n",
            nullptr, get_swissprot_sequence,
            "file .*sp.dat line 4: an ID line inside entry ABC_HUMAN \\(line 1\\): the entry's // line is missing"),
    refused("Swissprot_LengthOfTheSqLine", "short.dat",
            "ID   ABC_HUMAN  Reviewed;  12 AA.\nSQ   SEQUENCE   12 AA;\n     MKVLAGGHKA\n//\n", nullptr,
            get_swissprot_sequence,
            "file .*short.dat line 2: entry ABC_HUMAN holds 10 residues where its SQ line gives 12"),
    refused("Swissprot_EntryWithoutSq", "nosq.dat", "ID   A1 standard;\nDE   x\n//\nID   A2\nSQ\n  MK\n//\n", nullptr,
            get_swissprot_sequence, "file .*nosq.dat line 3: entry A1 \\(line 1\\) ends without an SQ line"),
    // an EMBL ID line ends its name word with ';', which is no part of the name
    {"Swissprot_EmblIdLines", "ids.embl",
     "ID   DD231055; SV 1; linear; mRNA; STD; PAT; 10 BP.\nXX\nSQ   Sequence 10 BP;\n     acgtacgtac  10\n//\n"
     "ID   X1; ; ; DNA; ; UNC; 4 BP.\nSQ\n     acgt\n//\n",
     nullptr, get_swissprot_sequence, 2, {{0, "DD231055"}, {1, "X1"}}, {{0, "acgtacgtac"}, {1, "acgt"}}, {}, -1,
     nullptr},
    refused("Swissprot_IdLineWithoutAName", "noname.embl",
            "ID   P1_HUMAN  Reviewed;\nSQ\n  MK\n//\nID   ; SV 1;\nSQ\n  MKV\n//\n", nullptr, get_swissprot_sequence,
            "noname.embl line 5: a sequence has no name"),
    // UTF-8 names keep their characters: of the bytes EF, BF and BD only the
    // sequence EF BF BD (U+FFFD) becomes "___" (U+FFFE, EF BF BE, stays).
    {"MainReadSeq_Utf8Names", "utf8.fa",
     ">\xCE\xB1-\xCE\xB3\xCE\xBB\xCE\xBF\xCE\xB2\xCE\xAF\xCE\xBD\xCE\xB7 x\nMKV\n>bad\xEF\xBF\xBDname\nMKW\n>u\xEF\xBF\xBE\nMKL\n",
     nullptr, main_read_seq_only, 3,
     {{0, "\xCE\xB1-\xCE\xB3\xCE\xBB\xCE\xBF\xCE\xB2\xCE\xAF\xCE\xBD\xCE\xB7"}, {1, "bad___name"}, {2, "u\xEF\xBF\xBE"}}, {},
     {}, -1, nullptr},
    {"MainReadAln_Utf8Names", "utf8.fa",
     ">\xCE\xB1-\xCE\xB3\xCE\xBB\xCE\xBF\xCE\xB2\xCE\xAF\xCE\xBD\xCE\xB7 x\nMKV\n>bad\xEF\xBF\xBDname\nMKW\n>u\xEF\xBF\xBE\nMKL\n",
     main_read_aln, nullptr, 3,
     {{0, "\xCE\xB1-\xCE\xB3\xCE\xBB\xCE\xBF\xCE\xB2\xCE\xAF\xCE\xBD\xCE\xB7"}, {1, "bad___name"}, {2, "u\xEF\xBF\xBE"}}, {},
     {}, 3, nullptr},
    {"MainReadSeq_Fasta", "fasta/good.2", "", nullptr, main_read_seq_only, 3, {{1, "s2"}}, {{0, "ACGT"}}, {}, -1,
     file_recorded},
    // an empty last record is read as empty (with a warning: reader_faults_test.cpp)
    {"MainReadSeq_FastaEndingInAnEmptyRecord", "fasta/good.1", "", nullptr, main_read_seq_only, 3,
     {{1, "a_b_"}, {2, "s3"}}, {{2, ""}}, {}, -1, file_recorded},
    {"MainReadSeq_PirUngapped", "pir/good.1", "", nullptr, main_read_seq_only, 2, {{0, "ABC"}}, {{1, "mk"}}, {}, -1,
     nullptr},
    {"MainReadSeq_Clustal", "clustal/good.1", "", nullptr, main_read_seq_only, 2, {}, {{0, "ACGTTT"}, {1, "ACTGT"}},
     {}, -1, nullptr},
    // blank lines and blanks before the first header, and a byte-order mark
    {"Fasta_BlanksBeforeTheFirstHeader", "fasta_seq/good.6", "", nullptr, get_fasta_sequence, 2,
     {{0, "s1"}, {1, "s2"}}, {{0, "ACDEFGHIK"}}, {{0, " first"}}, -1, nullptr},
    {"MainReadSeq_ByteOrderMark", "fasta_seq/good.7", "", nullptr, main_read_seq_only, 2, {{0, "s1"}},
     {{1, "ACDEFGHIL"}}, {}, -1, nullptr},
    {"MainReadSeq_PirAfterBlankLines", "pir_seq/good.3", "", nullptr, main_read_seq_only, 1, {{0, "prot1"}},
     {{0, "acdefghik"}}, {}, -1, nullptr},
    {"MainReadSeq_EmblOfSeqret", "outside/seqret.embl", "", nullptr, main_read_seq_only, 4,
     {{0, "AB000263.1"}, {2, "DD231055.1"}, {3, "X00001"}}, {}, {}, -1, nullptr},
    {"MainReadSeq_SwissprotByteOrderMark", "swissprot_seq/good.2", "", nullptr, main_read_seq_only, 1,
     {{0, "TEST_HUMAN"}}, {{0, "ACDEFGHIKL"}}, {}, -1, nullptr},
    {"MainReadAln_ClustalByteOrderMark", "clustal_aln/good.3", "", main_read_aln, nullptr, 2, {{0, "s1"}},
     {{1, "ACDEFGHIK-"}}, {}, 10, nullptr},
    {"Stockholm_ByteOrderMark", "stockholm_aln/good.2", "", read_stockholm_aln, nullptr, 2, {{1, "s2"}},
     {{0, "ACDE-F"}}, {}, -1, nullptr},
    {"MainReadSeq_StockholmSequencesWithoutAnnotation", "stockholm/good.1", "", nullptr, main_read_seq_only, 2,
     {{0, "seq1"}, {1, "seq2"}}, {{0, "ACGUAA"}, {1, "ACAGUCC"}}, {}, -1, nullptr},
    {"MainReadAln_StockholmRowsWithoutAnnotation", "stockholm/good.1", "", main_read_aln, nullptr, 2,
     {{0, "seq1"}, {1, "seq2"}}, {{0, "AC-GUAA"}, {1, "ACAGUCC"}}, {}, 7, nullptr},
    {"MainReadSeq_LibraryHeaderKeepsGenomicCoordinates", "zv_lib/good.2", "", nullptr, main_read_seq_only, 2,
     {{1, "g2"}}, {{0, "acdef"}}, {}, -1, genomic_coordinates},
    {"MainReadSeq_LibraryWithoutTagLines", "zv_lib/good.1", "", nullptr, main_read_seq_only, 2, {}, {}, {}, -1,
     no_genomic_records},
};

// The label becomes the last part of the test's name, as in
// Table/Readers.GiveOrRefuse/Clustal_NoRows, so a single case can be picked with a filter.
// googletest accepts only letters, digits and underscores there and wants each label once; a new
// row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Table, Readers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Reader_case> &i) { return std::string(i.param.label); });

}  // namespace
