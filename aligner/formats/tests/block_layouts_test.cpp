// Clustal and Stockholm block layouts, each read through every entry that a
// program reads such a file by: the block reader as seq_reformat calls it,
// main_read_aln (the aligner's -aln, -in A, aln_compare), main_read_aln of
// "S" and the file (-in S) and main_read_seq (-seq, a plain file name). Rows
// are joined by place only where every block lists the same names in the
// same order; otherwise by name, a name twice in a block refused. Then the
// messages: they name the file, the row and its line as the file writes
// them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "readers_env.h"
#include "alnutil/seq_names.h"
#include "formats/aln_readers.h"
#include "formats/seq_input.h"
#include "records/alignment.h"
#include "records/sequence.h"

namespace {

using Rows = std::map<std::string, std::string>;

// One way in and the rows it gives: only seq_reformat keeps a Stockholm
// file's "#=GC SS_cons" row.
struct Entry {
  const char *label;
  bool keeps_fold;
  Rows (*read)(const std::string &path);
};

Rows rows_of(Alignment *A) {
  Rows r;
  for (int i = 0; A && i < A->nseq; i++) r[A->name[i]] = A->seq_al[i];
  while (A) {
    Alignment *next = A->next;
    A->next = nullptr;
    free_sequence(free_aln(A), -1);
    A = next;
  }
  return r;
}

bool stockholm(const std::string &path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".sto") == 0; }

const Entry kEntries[] = {
    {"block reader (seq_reformat)", true,
     [](const std::string &p) {
       Alignment *A = stockholm(p) ? drop_annotation_rows(read_stockholm_aln(p.c_str(), nullptr), 1)
                                   : read_aln(p.c_str(), nullptr);
       if (A) name_list2unique_name_list(A->nseq, A->name);  // as seq_reformat's input does
       return rows_of(A);
     }},
    {"main_read_aln (-aln, -in A, aln_compare)", false,
     [](const std::string &p) { return rows_of(main_read_aln(p.c_str(), nullptr)); }},
    {"main_read_aln S (-in S)", false, [](const std::string &p) { return rows_of(main_read_aln(("S" + p).c_str(), nullptr)); }},
    {"main_read_seq (-seq, a plain file)", false,
     [](const std::string &p) {
       Rows r;
       Sequence *S = main_read_seq(p.c_str());
       for (int i = 0; S && i < S->nseq; i++) r[S->name[i]] = S->seq[i];
       free_sequence(S, -1);
       return r;
     }},
};

struct Layout {
  const char *label, *file, *text;
  Rows rows;                      // by name (no gap in these layouts: main_read_seq gives the same)
  const char *refused = nullptr;  // else the message that ends the run
};

std::ostream &operator<<(std::ostream &os, const Layout &l) { return os << l.label; }

Layout refused(const char *label, const char *file, const char *text, const char *message) {
  return {label, file, text, {}, message};
}

class BlockLayouts : public testing::TestWithParam<Layout> {};

TEST_P(BlockLayouts, EveryEntryJoinsTheSameRows) {
  const Layout &c = GetParam();
  const std::string path = work_file(c.file, c.text);
  for (const Entry &e : kEntries) {
    SCOPED_TRACE(e.label);
    if (c.refused) {
      EXPECT_EXIT(e.read(path), testing::ExitedWithCode(1),
                  std::string(c.refused) + "(.|\n)*Could Not Read File .*" + c.file + " \\[FATAL:ZORVAK\\]");
      continue;
    }
    Rows want = c.rows;
    if (!e.keeps_fold) want.erase("#=GC SS_cons");
    EXPECT_EQ(e.read(path), want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockLayouts,
    testing::Values(
        // by place: every block lists the same names in the same order, so
        // two rows whose names another tool cut to one stay two rows
        Layout{"Clustal_NamesCutToOneName", "cut_names.aln",
               "CLUSTAL W\n\nsp_P1 ACD\nsp_P1 ACE\nq KLM\n\nsp_P1 FG\nsp_P1 FH\nq NP\n",
               {{"sp_P1", "ACDFG"}, {"sp_P1_1", "ACEFH"}, {"q", "KLMNP"}}},
        Layout{"Clustal_OneBlockRepeatingItsFirstName", "one_block.aln", "CLUSTAL W\n\nsp_P1 ACD\nsp_P1 ACE\nq KLM\n",
               {{"sp_P1", "ACD"}, {"sp_P1_1", "ACE"}, {"q", "KLM"}}},
        // by name: blocks in other orders, or without a blank line between them
        Layout{"Clustal_LaterBlockInAnotherOrder", "order.aln", "CLUSTAL W\n\na  MKVLA\nb  MKILA\n\nb  WWDE\na  GGHK\n",
               {{"a", "MKVLAGGHK"}, {"b", "MKILAWWDE"}}},
        Layout{"Clustal_BlocksWithoutABlankLine", "joined.aln",
               "CLUSTAL W\n\na MKV\nb MKI\nc MKL\nd MKM\na LAG\nb LAW\nc LAA\nd LAC\na GG\nb GW\nc GA\nd GC\n",
               {{"a", "MKVLAGGG"}, {"b", "MKILAWGW"}, {"c", "MKLLAAGA"}, {"d", "MKMLACGC"}}},
        Layout{"Clustal_SomeBlocksWithoutABlankLineInOtherOrders", "joined_order.aln",
               "CLUSTAL W\n\na MKV\nb MKI\nc MKL\na LAG\nc LAA\nb LAW\n\nb GW\nc GA\na GG\n",
               {{"a", "MKVLAGGG"}, {"b", "MKILAWGW"}, {"c", "MKLLAAGA"}}},
        Layout{"Stockholm_LaterBlockInAnotherOrder", "order.sto",
               "# STOCKHOLM 1.0\n\na  MKVLA\nb  MKILA\n#=GC SS_cons <<..>\n\n#=GC SS_cons >..\nb  WWD\na  GGH\n//\n",
               {{"a", "MKVLAGGH"}, {"b", "MKILAWWD"}, {"#=GC SS_cons", "<<..>>.."}}},
        Layout{"Stockholm_BlocksWithoutABlankLine", "joined.sto",
               "# STOCKHOLM 1.0\na  MKV\nb  MKI\n#=GC SS_cons <<.\nb  LAW\na  LAG\n#=GC SS_cons .>>\n//\n",
               {{"a", "MKVLAG"}, {"b", "MKILAW"}, {"#=GC SS_cons", "<<..>>"}}},
        // refused: a repeated name where the blocks differ in order
        refused("Clustal_RepeatedNameInReorderedBlocks", "dup_rev.aln",
                "CLUSTAL W\n\na  MKVLA\na  MKILA\nb  PPPPP\n\nb  WWDE\na  GGHK\na  CCCC\n",
                "dup_rev.aln is NOT an MSA in Clustalw format: row a at line 4 appears twice in its block, and the "
                "blocks do not all list the same names in the same order"),
        refused("Clustal_NameTwiceInALaterBlock", "twice.aln",
                "CLUSTAL W\n\na  MKV\nb  MKI\n\na  LLA\nb  LLA\na  LLA\n\na  W\nb  W\n",
                "twice.aln is NOT an MSA in Clustalw format: row a at line 8 appears twice in its block, and the "
                "blocks do not all list the same names in the same order"),
        refused("Clustal_RepeatedNameInTheOnlyBlock", "dup_one.aln", "CLUSTAL W\n\na  MKV\nb  MKI\nc  MKL\na  LLA\n",
                "dup_one.aln is NOT an MSA in Clustalw format: row a at line 6 appears twice in its block \\[ERROR\\]"),
        // refused: a row missing from a later block, or one the first block lacks
        refused("Clustal_RowMissingFromALaterBlock", "missing.aln",
                "CLUSTAL W\n\na  MKV\nb  MKI\nc  MKL\n\nc  LLA\na  LLA\n\na  W\nb  W\nc  W\n",
                "missing.aln is NOT an MSA in Clustalw format: make sure there is no blank line within a block"),
        refused("Clustal_LastBlockCutShort", "short.aln", "CLUSTAL W\n\na  MKV\nb  MKI\nc  MKL\n\nc  LLA\na  LLA\n",
                "short.aln is NOT an MSA in Clustalw format: its last block, at line 7, holds 2 rows where the first "
                "block holds 3 \\(row b is missing\\): the file is cut short"),
        refused("Clustal_LaterBlockWithANewName", "new_name.aln", "CLUSTAL W\n\na  MKV\nb  MKI\n\nb  LLA\nc  LLA\n",
                "new_name.aln is NOT an MSA in Clustalw format: row c at line 7 is not a row of the first block"),
        refused("Stockholm_LaterBlockWithANewName", "new_name.sto",
                "# STOCKHOLM 1.0\n\na  MKV\nb  MKI\n\na  LLA\nc  LLA\n//\n",
                "new_name.sto is NOT a valid Stockholm alignment: row c at line 7 is not a row of the first block"),
        refused("Stockholm_RowMissingFromALaterBlock", "missing.sto",
                "# STOCKHOLM 1.0\n\na  MKV\nb  MKI\n\nb  LLA\n//\n",
                "missing.sto is NOT a complete Stockholm alignment: the block at line 6 holds 1 rows where the first "
                "block holds 2 \\(row a is missing\\)")),
    [](const testing::TestParamInfo<Layout> &i) { return std::string(i.param.label); });

// What a reader says of a file: the message that ends the run, or (exit
// empty) a warning of a file read.
struct Message {
  const char *label, *file, *text;
  bool ends_run;
  const char *says;  // a regular expression; <file> stands for the file's path
};

std::ostream &operator<<(std::ostream &os, const Message &m) { return os << m.label; }

class BlockMessages : public testing::TestWithParam<Message> {};

TEST_P(BlockMessages, NameFileRowAndLineAsWritten) {
  const Message &m = GetParam();
  const std::string path = work_file(m.file, m.text);
  std::string says = m.says;
  for (size_t at; (at = says.find("<file>")) != std::string::npos;) says.replace(at, 6, "[^ ]*/" + std::string(m.file));
  if (m.ends_run) {
    for (const Entry &e : kEntries) {
      SCOPED_TRACE(e.label);
      EXPECT_EXIT(e.read(path), testing::ExitedWithCode(1), says);
    }
    return;
  }
  for (const Entry &e : kEntries) {
    if (&e == &kEntries[0]) continue;  // seq_reformat makes names unique itself
    SCOPED_TRACE(e.label);
    testing::internal::CaptureStderr();
    e.read(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(testing::internal::RE::PartialMatch(err, testing::internal::RE(says))) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockMessages,
    testing::Values(
        Message{"RepeatedNameRenamedNamingTheFile", "dup_same.aln",
                "CLUSTAL W\n\na  MKVLA\na  MKILA\nb  PPPPP\n\na  WWDE\na  GGHK\nb  CCCC\n", false,
                "WARNING \\(main_read_aln\\): a is duplicated in File <file> (.|\n)*Warning: Sequence a is "
                "duplicated in file <file>\\. The sequence will be renamed"},
        Message{"StockholmAnnotationMissingFromALaterBlock", "gr_missing.sto",
                "# STOCKHOLM 1.0\n\na  MKVLA\n#=GR a SS  <<..>\nb  MKILA\n\na  GGHK\nb  WWDE\n//\n", true,
                "<file> is NOT a complete Stockholm alignment: the block at line 7 holds 2 rows where the first block "
                "holds 3 \\(row #=GR a SS is missing\\) \\[ERROR\\]"},
        Message{"StockholmAnnotationOnlyInALaterBlock", "gr_later.sto",
                "# STOCKHOLM 1.0\n\na  MKVLA\nb  MKILA\n\na  GGHK\n#=GR a SS  <<..\nb  WWDE\n//\n", true,
                "<file> is NOT a complete Stockholm alignment: the block at line 6 holds 3 rows where the first block "
                "holds 2 \\(row #=GR a SS at line 7 is not a row of the first block\\) \\[ERROR\\]"},
        Message{"StockholmAnnotationOfAnotherRow", "gr_other.sto",
                "# STOCKHOLM 1.0\n\na  MKVLA\nb  MKILA\n#=GR a SS  <<..>\n\na  GGHK\nb  WWDE\n#=GR b SS  >..>\n//\n",
                true,
                "<file> is NOT a valid Stockholm alignment: row #=GR b SS at line 9 is not a row of the first block "
                "\\[ERROR\\]"},
        Message{"StockholmAnnotationRowCut", "gr_cut.sto", "# STOCKHOLM 1.0\n\na  MKVLA\n#=GR a SS  <<.\nb  MKILA\n//\n",
                true,
                "<file> is NOT a complete Stockholm alignment: row #=GR a SS at line 4 holds 3 columns where its block "
                "holds 5 \\[ERROR\\]"},
        Message{"StockholmAnnotationRowWithAByteNoResidue", "gr_byte.sto",
                "# STOCKHOLM 1.0\n\na  MKVLA\nb  MKILA\n#=GC SS_cons <<\xC3\xA9>\n//\n", true,
                "file <file> line 5: sequence #=GC SS_cons holds the byte 0xC3, which is not a residue"}),
    [](const testing::TestParamInfo<Message> &i) { return std::string(i.param.label); });

}  // namespace
