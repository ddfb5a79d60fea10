// Ensemble lines in, details lines out, and the stream that does it a block at
// a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "ensemble.h"
#include "gen.h"
#include "names.h"
#include "stream.h"
#include "test_util.h"
#include "textfile.h"
#include "vote.h"

namespace quorix {
namespace {

// The return value counts the fields after the name whether or not there is room for them. "name,
// with comma,6,7,8" gives 4 with 3 tools, while only " with comma", 6 and 7 are stored, as 0, 6
// and 7. one_by_one relies on this count to learn the number of tools.
TEST(EnsembleLine, Fields) {
  struct Row {
    const char *line;
    uint32_t numTools;
    std::string name;
    std::vector<uint32_t> taxa;
    size_t fields;
  };
  // Numbers too large for 32 bits keep their low 32 bits: 4294967296 becomes 0, and 12345678901 -
  // 2 * 4294967296 = 3755744309. The "\r" of a CRLF line end stays on the last field and must not
  // change its number.
  const Row rows[] = {
      {"read1,0,9606,abc", 3, "read1", {0, 9606, 0}, 3},
      {"read2,,562,", 3, "read2", {0, 562, 0}, 3},
      {"read 3,  12 ,-0,+7\r", 3, "read 3", {12, 0, 7}, 3},
      {"read2,,562", 2, "read2", {0, 562}, 2},
      {"b,4,5", 3, "b", {4, 5, 0}, 2},             // missing entries are 0
      {"name, with comma,6,7,8", 3, "name", {0, 6, 7}, 4},  // extra ones are not read
      {"", 3, "", {0, 0, 0}, 0},
      {"x", 0, "x", {}, 0},
      {"x,5", 0, "x", {}, 1},
      {"long,123456789,1234567890,0042", 3, "long", {123456789, 1234567890, 42}, 3},
      {"wrap,4294967296,12345678901,5 ", 3, "wrap", {0, 3755744309u, 5}, 3},  // as atoi narrows them
  };
  for (const Row &r : rows) {
    std::string line = r.line;
    // Filled with 99 so that an entry the parser leaves alone shows up: for "b,4,5" with 3 tools
    // the third entry has to be set to 0.
    std::vector<uint32_t> taxa(r.numTools, 99);
    std::string_view name;
    EXPECT_EQ(parse_ensemble_line(line.data(), line.data() + line.size(), r.numTools, &name, taxa.data()),
              r.fields)
        << r.line;
    EXPECT_EQ(name, r.name) << r.line;
    EXPECT_EQ(taxa, r.taxa) << r.line;
  }
}

TEST(EnsembleLine, PlainTaxonFields) {
  // Plain means digits with blanks or "\r" around them, or nothing at all. The range is checked by
  // value, not by length: "00004294967295" has 14 digits and still fits.
  for (const char *plain : {"562", "0", "", " ", "0042", " 562 ", "562\r", "4294967295", "00004294967295"})
    EXPECT_TRUE(is_plain_taxon_field(plain)) << plain;
  // Signs make a field odd even where the parser reads the right number, as in "+7". 4294967296 is
  // one more than the largest 32-bit id.
  for (const char *odd : {"-5", "+7", "-0", "abc", "NA", "1e9", "562.0", "4294967296", "12345678901234567890",
                          "3\"", "5 6", "0x10"})
    EXPECT_FALSE(is_plain_taxon_field(odd)) << odd;
  std::string line = "r1,-5,562,1e9,x";
  std::vector<uint32_t> taxa(3);
  std::vector<std::string_view> odd;
  std::string_view name;
  // The count is 4 because "x" is counted too, although only 3 entries are stored and only those 3
  // fields can be listed as odd.
  EXPECT_EQ(parse_ensemble_line(line.data(), line.data() + line.size(), 3, &name, taxa.data(), &odd), 4u);
  // An odd field is still stored as the parser reads it: -5 wraps to 4294967296 - 5 = 4294967291,
  // and "1e9" stops at the letter and gives 1.
  EXPECT_EQ(taxa, (std::vector<uint32_t>{4294967291u, 562, 1}));
  EXPECT_EQ(odd, (std::vector<std::string_view>{"-5", "1e9"}));  // the extra field is not read
}

TEST(EnsembleLine, Separators) {
  struct Row {
    const char *line;
    // The first line of a file is judged more strictly. "r1;562" and a lone "r1" are reported
    // there but pass on a later line, where a tab in the name is still reported.
    bool first;
    std::string separator;
  };
  // A blank counts as the separator only when there is no comma: "read 1,562" is fine, "r1 562
  // 561" is not. A tab after the first comma is no matter for this check either.
  for (const Row &r : {Row{"r1,562,561", true, ""}, Row{"read 1,562", true, ""}, Row{"r1\t562\t561", true, "a tab"},
                       Row{"r1\t562,561", false, "a tab"}, Row{"r1,562\t561", true, ""},
                       Row{"r1;562;561", true, "\";\""}, Row{"r1|562", true, "\"|\""},
                       Row{"r1 562 561", true, "a blank"}, Row{"r1", true, "no separator"}, Row{"r1", false, ""},
                       Row{"r1;562", false, ""}})
    EXPECT_EQ(wrong_separator(r.line, r.line + std::strlen(r.line), r.first), r.separator) << r.line;
  // A header is a line with words but no number among its taxon fields. An empty field does not
  // count against it, and "tool 1" is no number although it holds a digit.
  for (const char *header : {"read,kraken,clark", "name,tool 1,,tool 3\r", "id,NA"})
    EXPECT_TRUE(looks_like_header(header, header + std::strlen(header))) << header;
  // One number is enough to make a line data, signed or after a blank, as in "r,abc,-5". Lines
  // with only empty fields, or with none, are not headers either.
  for (const char *data : {"read1,0,9606,abc", "r,,", "r", "r,abc,-5", "r, 7"})
    EXPECT_FALSE(looks_like_header(data, data + std::strlen(data))) << data;
  EXPECT_TRUE(is_blank_line("", ""));
  const std::string blank = " \t\r";
  EXPECT_TRUE(is_blank_line(blank.data(), blank.data() + blank.size()));
  // A comma makes the line a read with an empty name, so it must not be skipped as blank.
  const std::string comma = " ,";
  EXPECT_FALSE(is_blank_line(comma.data(), comma.data() + comma.size()));
  // The field has 52 bytes, of which 40 are shown: "a", a "?" in place of the control byte, and 38
  // times "b". The dots mark the cut.
  EXPECT_EQ(shown_field(std::string("a\x01") + std::string(50, 'b')), "\"a?" + std::string(38, 'b') + "...\"");
}

TEST(DetailsFile, Lines) {
  uint32_t taxa[] = {562, 0, 564};
  readsInfo r;
  r.seqID = "read 1";
  r.annotation = TaxonList{taxa, 3};
  r.numToolsUsed = 3;
  r.numToolsReported = 2;
  r.numToolsAgreed = 2;
  r.resolvedTaxon = 561;
  struct Row {
    double score;
    const char *text;
  };
  // Scores have at most six significant digits and no trailing zeros: 2/3 is rounded up to
  // 0.666667, and 1.0 is written as "1".
  for (const Row &row : {Row{1.0, "1"}, Row{0.5, "0.5"}, Row{1.0 / 3, "0.333333"},
                         Row{-1.0 / 6, "-0.166667"}, Row{0.0, "0"}, Row{2.0 / 3, "0.666667"}}) {
    r.score = row.score;
    std::string line;
    append_details_line(r, line);
    // The two tabs after the score enclose an empty column. Then come the taxa, one per tool, and
    // the resolved taxon last.
    EXPECT_EQ(line, std::string("read 1\t3\t2\t2\t") + row.text + "\t\t562\t0\t564\t561\n");
  }
  // With no taxa the resolved taxon, 0 by default, follows the empty column directly.
  readsInfo bare;
  bare.seqID = "e";
  bare.score = 1.0;
  std::string line;
  append_details_line(bare, line);
  EXPECT_EQ(line, "e\t0\t0\t0\t1\t\t0\n");
}

// A generated taxonomy, loaded once for every test of this program.
struct Generated {
  // Kept beside the maps because generated_reads draws its reads and a species id from it.
  gen::GenTaxonomy g;
  Taxonomy tax;
};

const Generated &generated() {
  static std::unique_ptr<Generated> made;
  if (!made) {
    made = std::make_unique<Generated>();
    made->g = gen::make_taxonomy(5000, 5);
    // The folder lives only inside this block, so the files have to be written and loaded before
    // the block ends.
    test::TempDir dir;
    // EXPECT, not ASSERT: the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(gen::write_taxonomy(dir.path(), made->g));
    load_taxonomy(dir.path() + "/nodes_quorix.dmp", dir.path() + "/names_quorix.dmp", made->tax);
  }
  return *made;
}

struct Outcome {
  bool opened = false;
  uint32_t numTools = 0;
  StreamResult res;
  // The three outputs of a run: details from the output file, messages from the spool, warnings
  // from the stream passed as the last argument. The details stay empty when the file is not read
  // back.
  std::string details, messages, warnings;
};

// Runs the stream over a file; `out_path` receives the details lines.
Outcome stream_file(const std::string &path, const StreamSettings &settings, VoteParams params,
                    const std::string &out_path, bool read_back = true) {
  Outcome o;
  EnsembleStream stream(settings);
  // A failed open returns before the output file is created, leaving every other member at its
  // default.
  if (!(o.opened = stream.open(path))) return o;
  // The number of tools is known once open has succeeded, and it has to be in the parameters
  // before run votes. It replaces whatever the caller had set in its copy.
  o.numTools = params.numTools = stream.numTools();
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(out, 0) << out_path;
  Spool messages;
  o.warnings = test::capture([&](FILE *f) { o.res = stream.run(generated().tax, params, out, messages, f); });
  close(out);
  // Reading back is left out for /dev/full, which yields zero bytes without end.
  if (read_back) o.details = test::read_file(out_path);
  o.messages = test::capture([&](FILE *f) { EXPECT_TRUE(messages.copy_to(f)); });
  return o;
}

// Puts the text in a folder of its own and writes that folder as "DIR" in the warnings, so that
// tests can compare them with fixed strings.
Outcome stream_text(const std::string &text, const StreamSettings &settings = StreamSettings(),
                    VoteParams params = VoteParams()) {
  test::TempDir dir;
  test::write_file(dir.path() + "/in.csv", text);
  Outcome o = stream_file(dir.path() + "/in.csv", settings, params, dir.path() + "/out.txt");
  // Each search starts from the beginning again; the loop ends because every round removes one
  // occurrence of the path.
  for (size_t at; (at = o.warnings.find(dir.path())) != std::string::npos;)
    o.warnings.replace(at, dir.path().size(), "DIR");
  return o;
}

// The details of every line worked out one line after the other.
std::string one_by_one(const std::string &text, VoteParams params, std::string *messages) {
  const Taxonomy &tax = generated().tax;
  uint32_t numTools = 0;
  std::string_view name;
  // Parsing with 0 tools stores nothing, so a null array will do, and the result is the number of
  // fields. Only the very first line is looked at: a text given here must not begin with a blank
  // line, or every read would have 0 tools.
  if (!text.empty())
    numTools = uint32_t(parse_ensemble_line(text.data(), line_end(text.data(), text.data() + text.size()), 0,
                                            &name, nullptr));
  params.numTools = numTools;
  std::string details;
  // Counts from 0 and includes blank lines, so that the number given to append_unknown_message is
  // the line's place in the file, not the read's.
  size_t line = 0;
  VoteScratch scratch;
  for_each_line(text.data(), text.data() + text.size(), [&](const char *p, const char *e) {
    if (is_blank_line(p, e)) {
      ++line;
      return;
    }
    // One entry more than needed, so that there is an array to point to even with 0 tools.
    std::vector<uint32_t> taxa(numTools + 1);
    readsInfo r;
    parse_ensemble_line(p, e, numTools, &r.seqID, taxa.data());
    r.annotation = TaxonList{taxa.data(), numTools};
    r.numToolsUsed = numTools;
    // The ids are corrected before the vote, which has to see the corrected ones. One read is
    // passed at a time, so the callback ignores the index it gets and uses the line counter.
    correctTaxa(tax, &r, 1, [&](size_t, uint32_t id) { append_unknown_message(line, id, *messages); });
    vote_read(tax, params, r, scratch);
    append_details_line(r, details);
    ++line;
  });
  return details;
}

// A taxon field without digits is no taxon, as the format has it; a blank
// line holds no read. Both are said.
TEST(EnsembleStream, WordsAndBlankLines) {
  // "unclassified" has no digit, so it is read as 0 with a warning; a field such as "561y" would
  // end the stream, as RefusedLines shows. The empty last field of "d,10,11," is plain and draws
  // no warning.
  Outcome o = stream_text("a,1,2,3\nb,4,unclassified,6\n\nd,10,11,\n");
  ASSERT_TRUE(o.opened);
  EXPECT_EQ(o.numTools, 3u);
  EXPECT_EQ(o.res.reads, 3u);
  EXPECT_FALSE(o.res.read_failed);
  EXPECT_EQ(o.warnings,
            "Line 2 of DIR/in.csv: taxon field \"unclassified\" is not a taxon id (a whole number from 0 to "
            "4294967295); read as 0\n"
            "Line 3 of DIR/in.csv: blank line, skipped\n");
}

TEST(EnsembleStream, EdgeFiles) {
  struct Row {
    const char *text;
    uint32_t numTools;
    size_t reads;
    std::string details;
  };
  // A file without reads opens and runs without failure, with 0 tools. Blank lines before the
  // first read do not settle the number of tools: "\n\nr,0\n\n" still has 1.
  for (const Row &r : {Row{"", 0, 0, ""}, Row{"\n", 0, 0, ""}, Row{"\n \r\n\t", 0, 0, ""},
                       Row{"r,0\n", 1, 1, "r\t1\t0\t1\t1\t\t0\t0\n"},
                       Row{"\n\nr,0\n\n", 1, 1, "r\t1\t0\t1\t1\t\t0\t0\n"}}) {
    Outcome o = stream_text(r.text);
    ASSERT_TRUE(o.opened) << r.text;
    EXPECT_EQ(o.numTools, r.numTools) << r.text;
    EXPECT_EQ(o.res.reads, r.reads) << r.text;
    EXPECT_EQ(o.details, r.details) << r.text;
    EXPECT_FALSE(o.res.read_failed || o.res.write_failed) << r.text;
  }
  test::TempDir dir;
  EXPECT_FALSE(stream_file(dir.path() + "/none.csv", StreamSettings(), VoteParams(), dir.path() + "/o").opened);
  EXPECT_FALSE(stream_file(dir.path(), StreamSettings(), VoteParams(), dir.path() + "/o").opened);  // a folder
}

// Lines that cannot be ensemble lines end the stream, naming the line.
TEST(EnsembleStream, RefusedLines) {
  struct Row {
    std::string text;
    // With blocks of 1000 bytes the 3000 sound lines, about 40 kB, fill many blocks, so the line
    // number has to be carried from block to block to arrive at 3001.
    size_t block;
    bool opened;
    std::string error;
  };
  const std::string each = "each line of an ensemble file is a read name, then one taxon id per tool, separated by commas";
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "r" + std::to_string(i) + ",562,561\n";
  // The first read line fixes the expected number of fields; "x,562,561y,562,561" has 4 where 2
  // are due. The row with the NUL byte gives its length, 9, because a string built from the bare
  // literal would end at that byte.
  for (const Row &r : {Row{"r\t562\n", 1 << 20, false, "Line 1 of DIR/in.csv: fields separated by a tab; " + each},
                       Row{"\n\n\nr\t562\n", 1, false, "Line 4 of DIR/in.csv: fields separated by a tab; " + each},
                       Row{"id,tool1,tool2\nr,1,2\n", 1 << 20, false,
                           "Line 1 of DIR/in.csv: a header line (no taxon field is a number), but " + each},
                       Row{many + "x\ty,1,2\n" + many, 1 << 20, true,
                           "Line 3001 of DIR/in.csv: the read name holds a tab (fields separated by a tab?); " + each},
                       Row{many + "x\ty,1,2\n" + many, 1000, true,
                           "Line 3001 of DIR/in.csv: the read name holds a tab (fields separated by a tab?); " + each},
                       // a line cut short, two run together, numbers that are no taxon ids, a NUL byte,
                       // the file's last line without its line end
                       Row{many + "x,562\n" + many, 1000, true,
                           "Line 3001 of DIR/in.csv: expected 2 taxon fields, as on the first line, found 1 (a line "
                           "cut short, or two run together?); " + each},
                       Row{many + "x,562,561y,562,561\n", 1000, true,
                           "Line 3001 of DIR/in.csv: expected 2 taxon fields, as on the first line, found 4 (a line "
                           "cut short, or two run together?); " + each},
                       Row{"x,562,561y,562\n", 1 << 20, true,
                           "Line 1 of DIR/in.csv: taxon field \"561y\" is not a taxon id (a whole number from 0 to "
                           "4294967295)"},
                       Row{many + "x,-5,562\n", 1000, true,
                           "Line 3001 of DIR/in.csv: taxon field \"-5\" is not a taxon id (a whole number from 0 to "
                           "4294967295)"},
                       Row{"x,4294967296,562\n", 1 << 20, true,
                           "Line 1 of DIR/in.csv: taxon field \"4294967296\" is not a taxon id (a whole number from 0 "
                           "to 4294967295)"},
                       Row{many + std::string("x,56\0002,1\n", 9), 1000, true, "Line 3001 of DIR/in.csv: a NUL byte; " + each},
                       Row{many + "x,562,96", 1000, true,
                           "Line 3001 of DIR/in.csv: no line end: the file ends inside this line (cut short? a whole last line needs its line end)"}}) {
    test::TempDir dir;
    test::write_file(dir.path() + "/in.csv", r.text);
    StreamSettings st;
    st.block_bytes = r.block;
    st.piece_bytes = 100;
    st.threads = 4;
    // The stream is used directly here, not through stream_file, because its error text is needed
    // after open or run has failed.
    EnsembleStream stream(st);
    const bool opened = stream.open(dir.path() + "/in.csv");
    EXPECT_EQ(opened, r.opened) << r.error;
    if (opened) {
      const int out = open((dir.path() + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      Spool messages;
      VoteParams params;
      params.numTools = stream.numTools();
      // No stream is given for warnings: a refused line is told through error() and read_failed.
      const StreamResult res = stream.run(generated().tax, params, out, messages, nullptr);
      close(out);
      EXPECT_TRUE(res.read_failed);
      EXPECT_FALSE(res.write_failed);
    }
    std::string error = stream.error();
    for (size_t at; (at = error.find(dir.path())) != std::string::npos;) error.replace(at, dir.path().size(), "DIR");
    EXPECT_EQ(error, r.error);
  }
}

// Generated reads, some ids unknown, plus a line longer than any block and a
// blank line.
std::string generated_reads(size_t reads = 2500) {
  test::TempDir dir;
  // Each generated read has 4 taxon fields. The lines added below have 4 as well, since any other
  // number would end the stream.
  EXPECT_TRUE(gen::write_ensemble(dir.path() + "/r.csv", generated().g, reads, 4, 9, 0.01));
  std::string text = test::read_file(dir.path() + "/r.csv");
  // The name alone is 5000 bytes, more than the blocks of 4096 bytes or less used by the tests, so
  // a block has to grow to hold the whole line.
  text += std::string(5000, 'N') + "," + std::to_string(generated().g.species[3]) + ",0,0,0\n";
  text += "\nlast,1,2,3,4\n";
  return text;
}

TEST(EnsembleStream, SameOutputWhateverTheBlocksAndThreads) {
  struct Row {
    int threads;
    size_t block, piece;
  };
  struct Set {
    size_t reads;  // generated ones, before the 2 reads added
    std::vector<Row> rows;
  };
  // Blocks of a few lines or less cost a block's round each: fewer reads.
  for (const Set &set : {Set{2500, {Row{1, size_t(8) << 20, 16384}, Row{8, size_t(8) << 20, 1}, Row{8, 4096, 1},
                                    Row{8, 4096, 500}, Row{16, 1000, 1}}},
                         Set{300, {Row{1, 1, 1}, Row{3, 100, 1}}}}) {
    const std::string text = generated_reads(set.reads);
    VoteParams params;
    params.minNumAgreed = 2;
    params.penalty = 3;
    std::string messages;
    // Worked out without the stream, so the expected text depends on neither blocks nor threads.
    const std::string details = one_by_one(text, params, &messages);
    // Without any unknown id both sides would be empty and the comparison of messages below would
    // show nothing.
    ASSERT_NE(messages, "");
    std::string warnings;
    for (const Row &r : set.rows) {
      StreamSettings st;
      st.threads = r.threads;
      st.block_bytes = r.block;
      st.piece_bytes = r.piece;
      Outcome o = stream_text(text, st, params);
      const std::string what = std::to_string(r.threads) + " threads, blocks of " + std::to_string(r.block);
      EXPECT_EQ(o.res.reads, set.reads + 2) << what;
      EXPECT_FALSE(o.res.read_failed) << what;
      // Compared as a truth value so that a mismatch does not print two texts of thousands of
      // lines.
      EXPECT_TRUE(o.details == details) << what;
      EXPECT_TRUE(o.messages == messages) << what;
      // The first row's warnings become the measure for the rows after it; the check after the
      // loop makes sure they hold the blank line.
      if (warnings.empty()) warnings = o.warnings;
      EXPECT_EQ(o.warnings, warnings) << what;
    }
    // With 2500 generated reads the long line is 2501, the blank one 2502 and "last" 2503, which
    // makes 2502 reads.
    EXPECT_NE(warnings.find("Line " + std::to_string(set.reads + 2) + " of DIR/in.csv: blank line, skipped"),
              std::string::npos);
  }
}

// A read name given again is warned about at each later line, naming it,
// wherever the lines fall among blocks, pieces and threads; empty names are
// warned about as empty only.
TEST(EnsembleStream, RepeatedNames) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "r" + std::to_string(i) + ",562,561\n";
  text += "r5,562,0\n\nr2999,0,0\n,1,1\n,1,1\nname,0,1\nname,1,1\n";
  for (int i = 3000; i < 4000; ++i) text += "r" + std::to_string(i) + ",562,561\n";
  text += "r0,0,0\nr5,1,1\n";
  const std::string want =
      "Line 3001 of DIR/in.csv: read name \"r5\" given on an earlier line too\n"
      "Line 3002 of DIR/in.csv: blank line, skipped\n"
      "Line 3003 of DIR/in.csv: read name \"r2999\" given on an earlier line too\n"
      "Line 3004 of DIR/in.csv: empty read name\n"
      "Line 3005 of DIR/in.csv: empty read name\n"
      "Line 3007 of DIR/in.csv: read name \"name\" given on an earlier line too\n"
      "Line 4008 of DIR/in.csv: read name \"r0\" given on an earlier line too\n"
      "Line 4009 of DIR/in.csv: read name \"r5\" given on an earlier line too\n";
  struct Row {
    int threads;
    size_t block, piece;
  };
  // The text is about 55 kB: one block in the first two rows, many in the others. A name and its
  // repeat thus fall in the same block or far apart, and the warnings must still come in line
  // order.
  for (const Row &r : {Row{1, size_t(8) << 20, 16384}, Row{8, size_t(8) << 20, 100}, Row{4, 4096, 100},
                       Row{3, 1000, 1}}) {
    StreamSettings st;
    st.threads = r.threads;
    st.block_bytes = r.block;
    st.piece_bytes = r.piece;
    Outcome o = stream_text(text, st);
    EXPECT_EQ(o.warnings, want) << r.threads << " threads, blocks of " << r.block;
    EXPECT_EQ(o.res.reads, 4008u);
  }
}

// Names that differ get fingerprints that differ.
TEST(NameSet, TellsNamesApart) {
  NameSet seen;
  size_t repeated = 0;
  // insert returns false for a fingerprint already held, so the sum counts clashes among 300000
  // different names. Within a stem the names differ only in their last digits.
  for (const char *stem : {"r", "SRR1234567.", "M00123:45:000000000-ABCDE:1:1101:"})
    for (int i = 0; i < 100000; ++i) repeated += !seen.insert(name_fingerprint(stem + std::to_string(i)));
  EXPECT_EQ(repeated, 0u);
  for (const char *again : {"r0", "r99999", "SRR1234567.5"})
    EXPECT_FALSE(seen.insert(name_fingerprint(again))) << again;
  // The empty name's fingerprint has to be stored and found like any other.
  EXPECT_TRUE(seen.insert(name_fingerprint("")));
  EXPECT_FALSE(seen.insert(name_fingerprint("")));
}

TEST(EnsembleStream, FailedWriteStillCountsEveryLine) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  test::TempDir dir;
  test::write_file(dir.path() + "/in.csv", generated_reads());
  StreamSettings st;
  // Small blocks give several writes, so the stream has to go on reading and counting after a
  // write has failed.
  st.block_bytes = 10000;
  Outcome o = stream_file(dir.path() + "/in.csv", st, VoteParams(), "/dev/full", false);
  EXPECT_TRUE(o.res.write_failed);
  EXPECT_FALSE(o.res.read_failed);
  EXPECT_EQ(o.res.reads, 2502u);
}

TEST(EnsembleStream, CountWithoutDeciding) {
  test::TempDir dir;
  test::write_file(dir.path() + "/in.csv", generated_reads());
  StreamSettings st;
  st.block_bytes = 777;
  EnsembleStream stream(st);
  ASSERT_TRUE(stream.open(dir.path() + "/in.csv"));
  EXPECT_EQ(stream.numTools(), 4u);
  size_t lines = 0;
  ASSERT_TRUE(stream.count_rest(&lines));
  // Reads are counted, not lines: the blank line is left out, and the first read, already looked
  // at by open, is included.
  EXPECT_EQ(lines, 2502u);
}

TEST(Spool, KeepsOrderPastTheMemoryPart) {
  Spool spool;
  std::string all;
  for (int i = 0; i < 300; ++i) {
    // Each piece starts with its number and repeats a letter, so lost or swapped pieces change the
    // text. The 300 pieces come to more than 12 million bytes.
    std::string piece = std::to_string(i) + std::string(40000, char('a' + i % 26)) + "\n";
    spool.add(piece);
    all += piece;
  }
  std::string out = test::capture([&](FILE *f) { EXPECT_TRUE(spool.copy_to(f)); });
  EXPECT_EQ(out.size(), all.size());
  EXPECT_TRUE(out == all);
}

TEST(LineBlocks, FilesOnly) {
  test::TempDir dir;
  // One reader serves all the files below, so each open has to replace the failure left by the one
  // before.
  LineBlockReader in;
  EXPECT_FALSE(in.open("/dev/zero"));
  EXPECT_EQ(in.failure(), ReadFailure::kDevice);
  EXPECT_EQ(in.failure_text(), "a device, not a file");
  EXPECT_FALSE(in.open(dir.path()));
  EXPECT_EQ(in.failure_text(), std::strerror(EISDIR));
  EXPECT_FALSE(in.open(dir.path() + "/none"));
  EXPECT_EQ(in.failure_text(), std::strerror(ENOENT));
  // a line longer than the limit, read in blocks of any size
  test::write_file(dir.path() + "/long", "a\n" + std::string(LineBlockReader::kMaxLine, 'x') + "\nb\n");
  for (size_t want : {size_t(1), size_t(1) << 20, LineBlockReader::kMaxLine}) {
    ASSERT_TRUE(in.open(dir.path() + "/long"));
    TextBlock b;
    // One byte is asked for, but blocks end at line ends, so the whole first line, "a\n", is
    // returned.
    ASSERT_TRUE(in.next(b, 1));
    EXPECT_EQ(std::string(b.text(), b.lines), "a\n");
    // The limit holds for the line, not the block: asking for more bytes at once must not let the
    // long line through.
    EXPECT_FALSE(in.next(b, want)) << want;
    EXPECT_EQ(in.failure(), ReadFailure::kLongLine);
  }
  // one byte less is a line
  test::write_file(dir.path() + "/long", std::string(LineBlockReader::kMaxLine - 1, 'x') + "\nb\n");
  ASSERT_TRUE(in.open(dir.path() + "/long"));
  TextBlock b;
  EXPECT_TRUE(in.next(b, 1));
  // b.lines is a length in bytes, not a number of lines. The limit includes the line end: kMaxLine
  // - 1 letters and "\n" just fit.
  EXPECT_EQ(b.lines, LineBlockReader::kMaxLine);
}

TEST(LineBlocks, WholeLinesAndCarry) {
  test::TempDir dir;
  const std::string text = "ab\ncdefgh\n\nlonger line here\nend";
  test::write_file(dir.path() + "/t", text);
  // Sizes below and above the line lengths: at 8 bytes "longer line here" does not fit and its
  // block must grow, while at 100 the whole text fits in one block.
  for (size_t want : {1, 2, 3, 5, 8, 100}) {
    LineBlockReader in;
    ASSERT_TRUE(in.open(dir.path() + "/t"));
    TextBlock b;
    std::string seen;
    while (!in.at_end()) {
      ASSERT_TRUE(in.next(b, want));
      const std::string block(b.text(), b.lines);
      // Only the last block may lack a line end, because the text ends in "end" without one.
      EXPECT_TRUE(in.at_end() || (!block.empty() && block.back() == '\n')) << want << ": " << block;
      seen += block;
    }
    // Joined together, the blocks give the text again, so no byte carried over from one block to
    // the next is lost or repeated.
    EXPECT_EQ(seen, text) << want;
  }
}

}  // namespace
}  // namespace quorix
