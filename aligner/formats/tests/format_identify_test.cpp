#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "base/arrays.h"
#include "base/tests/private_dir.h"
#include "formats/format_identify.h"
#include "formats/format_lists.h"
#include "formats/tests/hostile_inputs.h"
#include "base/memory.h"

namespace {

const std::string kData = std::string(ZV_FORMATS_TEST_DATA) + "/";
const std::string kMatrixData = std::string(ZV_ALPHABET_TEST_DATA) + "/matrix/";

std::string format_of(const std::string &file)
{
  char *f = identify_seq_format(file.c_str());
  std::string r = f;
  vfree(f);
  return r;
}

TEST(IdentifySeqFormat, Fixtures)
{
  struct Case {
    const char *file, *format;
  } cases[] = {
      {"fasta_seq/good.1", "fasta_seq"},         {"fasta_seq/good.2", "fasta_seq"},
      {"fasta_seq/good.3", "fasta_seq"},         {"fasta_aln/good.1", "fasta_aln"},
      {"fasta_aln/good.2", "fasta_aln"},         {"pir_seq/good.1", "pir_seq"},
      {"pir_seq/bad.1", "fasta_seq"},            {"pir_aln/good.1", "pir_aln"},
      {"pir_aln/bad.1", "fasta_seq"},  // a record without its '*' makes the file FASTA
      {"stockholm_aln/good.1", "stockholm_aln"},
      {"stockholm_aln/bad.1", ""},               {"blast_aln/good.1", "blast_aln"},
      {"blast_aln/good.2", "blast_aln"},         {"pdb_struc/good.1", "pdb_struc"},
      {"pdb_struc/good.2", "pdb_struc"},  // ATOM records without a HEADER line
      {"pdb_struc/bad.1", ""},                   {"msf_aln/good.1", "msf_aln"},
      {"msf_aln/bad.1", ""},                     {"oligo_aln/good.1", "oligo_aln"},
      {"swissprot_seq/good.1", "swissprot_seq"}, {"clustal_aln/good.1", "clustal_aln"},
      {"clustal_aln/good.2", "clustal_aln"},     {"conc_aln/good.1", "conc_aln"},
      {"zv_lib/good.1", "zv_lib"},               {"zv_lib/bad.1", "fasta_seq"},
      {"zv_lib_02/good.1", "zv_lib_02"},         {"treelist/good.1", "treelist"},
      {"newick_tree/good.1", "newick_tree"},     {"newick_tree/bad.1", ""},
      {"nexus/good.1", "nexus"},                 {"none/bad.1", ""},
      {"none/bad.2", ""},
      {"pir_seq/good.2", "pir_seq"},  // CRLF line ends
      // BLAST and PDB words in a header or in residues do not outvote the FASTA layout
      {"fasta_seq/good.4", "fasta_seq"},
      {"fasta_seq/good.5", "fasta_seq"},
      // MSF: inside a NEXUS comment or a PHYLIP row, and Clustal words as leaf
      // names, do not open those layouts
      {"nexus/good.2", "nexus"},
      {"none/bad.3", ""},
      {"newick_tree/good.2", "newick_tree"},
      {"treelist/good.2", "treelist"},
      // blank lines and blanks before the first header, a byte-order mark
      {"fasta_seq/good.6", "fasta_seq"},
      {"pir_seq/good.3", "pir_seq"},
      {"fasta_seq/good.7", "fasta_seq"},
      {"clustal_aln/good.3", "clustal_aln"},
      {"stockholm_aln/good.2", "stockholm_aln"},
      {"swissprot_seq/good.2", "swissprot_seq"},
      {"newick_tree/good.3", "newick_tree"},
      {"msf/good.1", "msf_aln"},
      // Clustal blocks under other programs' first lines; PHYLIP and SELEX
      // rows are no such blocks
      {"outside/muscle3.aln", "clustal_aln"},
      {"outside/probcons.aln", "clustal_aln"},
      {"outside/msaprobs.aln", "clustal_aln"},
      {"outside/kalign.clu", "clustal_aln"},
      {"outside/unread/clustalo.phy", ""},
      {"outside/unread/clustalo.selex", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(format_of(kData + c.file), c.format) << c.file;
}

// Clustal blocks under a first line of another program: the first line names
// a multiple sequence alignment, a blank line follows, then only rows (name,
// residues, perhaps a count), conservation lines and blank lines.
TEST(IdentifySeqFormat, ClustalBlocksUnderAnotherFirstLine)
{
  const struct {
    const char *text, *format;
  } cases[] = {
      {"MUSCLE (3.8) multiple sequence alignment\n\n\na  MKV-LA\nb  MKILA-\n   **  *\n\na  GG\nb  GW\n",
       "clustal_aln"},
      {"PROBCONS version 1.12 multiple sequence alignment\n\na  MKV 3\nb  MKI 3\n", "clustal_aln"},
      {"MUSCLE (3.8) multiple sequence alignment\na  MKV\nb  MKI\n", ""},  // no blank line after it
      {"MUSCLE (3.8) multiple sequence alignment\n\n", ""},                // no row
      {"A note on our multiple sequence alignment\n\nWe aligned them with care.\n", ""},
      {"A note on our multiple sequence alignment\n\nabc  defg\nWe aligned; 3 times\n", ""},
      {"  4  6 multiple sequence alignment\n\na  MKVLAG\nb  MKILAW\n", ""},  // a PHYLIP-like count line
      {"Results\n\na  MKV\nb  MKI\n", ""},  // the first line names no alignment
  };
  for (const auto &c : cases) EXPECT_EQ(identify_seq_format_text(c.text), c.format) << c.text;
}

TEST(IdentifySeqFormat, FastFormatDetermination)
{
  struct Case {
    const char *file;
    int code;
  } cases[] = {{"fasta_seq/good.1", 1}, {"fasta_aln/good.1", 2}, {"pir_seq/good.1", 3},
               {"pir_aln/good.1", 4},   {"clustal_aln/good.1", 0}, {"none/bad.1", 0},
               {"fasta_seq/good.6", 1}, {"fasta_seq/good.7", 1},   {"pir_seq/good.3", 3}};
  for (const Case &c : cases)
    EXPECT_EQ(fast_format_determination((kData + c.file).c_str()), c.code) << c.file;
}

TEST(IdentifySeqFormatDeathTest, MissingFileEndsTheRun)
{
  EXPECT_EXIT(identify_seq_format("x"), testing::ExitedWithCode(1),
              "ERROR: x Does Not Exist \\[FATAL:ZORVAK\\]");
}

TEST(IdentifySeqFormat, FamilyTests)
{
  EXPECT_EQ(is_aln((kData + "fasta_aln/good.1").c_str()), 1);
  EXPECT_EQ(is_aln((kData + "fasta_seq/good.1").c_str()), 0);
  EXPECT_EQ(is_seq((kData + "fasta_seq/good.1").c_str()), 1);
  EXPECT_EQ(is_seq((kData + "swissprot_seq/good.1").c_str()), 1);
  EXPECT_EQ(is_seq((kData + "clustal_aln/good.1").c_str()), 0);
  EXPECT_EQ(is_aln("missing_file"), 0);
  EXPECT_EQ(is_seq("missing_file"), 0);
}

TEST(SingleFormatTests, Evidence)
{
  struct Case {
    int (*test)(const char *);
    const char *file;
    int expected;
  } cases[] = {
      {is_pdb_file, "pdb_struc/good.1", 1},         {is_pdb_file, "pdb_struc/bad.1", 0},
      {is_pdb_file, "pdb_struc/good.2", 1},
      {is_pdb_file, "missing", 0},                  {is_pdb_file, "fasta_seq/good.5", 0},
      {is_lib, "zv_lib/good.1", 1},
      {is_lib_01, "zv_lib/bad.1", 1},               {is_lib_02, "zv_lib_02/good.1", 1},
      {is_lib_list, "zv_lib/good.1", 0},            {is_lib_list, "missing", 0},
      {format_is_kelda, "clustal_aln/good.2", 1},   {format_is_kelda, "msf_aln/good.1", 0},
      {format_is_conc_aln, "conc_aln/good.1", 1},   {format_is_msf, "msf_aln/good.1", 1},
      {format_is_msf, "msf_aln/bad.1", 0},          {format_is_msf, "nexus/good.2", 0},
      {format_is_msf, "none/bad.3", 0},             {format_is_kelda, "newick_tree/good.2", 0},
      {is_stockholm_aln, "stockholm_aln/good.1", 1},
      {is_stockholm_aln, "stockholm_aln/bad.1", 0}, {is_nexus, "nexus/good.1", 1},
      {format_is_swissprot, "swissprot_seq/good.1", 1}, {format_is_swissprot, "pdb_struc/good.1", 0},
      {is_treelist, "treelist/good.1", 1},          {is_treelist, "newick_tree/good.1", 0},
      {is_blast_file, "blast_aln/good.1", 100},     {is_blast_file, "blast_aln/good.2", 101},
      {is_blast_file, "fasta_seq/good.1", 0},       {is_sap_file, "pdb_struc/good.1", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.test((kData + c.file).c_str()), c.expected) << c.file;
  EXPECT_EQ(is_distance_matrix_file((kMatrixData + "blast.1").c_str()), 0);
}

// Identification goes by the layout of the whole file: every format fixture
// is its own format, and a FASTA file is FASTA whatever key words of
// another format its headers or residues carry, at its first line, its
// second line or deep inside. The text in memory is identified as its file.
TEST(IdentifySeqFormat, HostileInputs)
{
  for (const hostile::Fixture &f : hostile::fixtures()) {
    EXPECT_EQ(format_of(kData + f.file), f.format) << f.file;
    std::ifstream in(kData + f.file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(identify_seq_format_text(text), f.format) << f.file;
  }
  const std::string file = private_test_path("zv_formats_hostile.fa");
  for (const hostile::Key_words &k : hostile::key_words())
    for (hostile::Place p : {hostile::FIRST_LINE, hostile::SECOND_LINE, hostile::DEEP_INSIDE}) {
      const std::string text = hostile::fasta_with(k, p);
      std::ofstream(file) << text;
      EXPECT_EQ(format_of(file), "fasta_seq") << text;
      EXPECT_EQ(identify_seq_format_text(text), "fasta_seq") << text;
      std::string item = file;
      char *p_item = &item[0];
      EXPECT_EQ(identify_format(&p_item), 'S') << text;
      for (int (*other)(const char *) : {is_pdb_file, format_is_kelda, format_is_msf, is_stockholm_aln, is_nexus,
                                         format_is_swissprot, is_treelist, is_blast_file})
        EXPECT_EQ(other(file.c_str()), 0) << text;
    }
  remove(file.c_str());
}

class ScratchFiles : public testing::Test {
 protected:
  std::string write(const std::string &name, const std::string &text)
  {
    std::string path = private_test_path("zv_formats_" + name);
    std::ofstream(path) << text;
    made_.push_back(path);
    return path;
  }
  ~ScratchFiles() override
  {
    for (const std::string &p : made_) remove(p.c_str());
  }
  std::vector<std::string> made_;
};

TEST_F(ScratchFiles, WordSearchesAndComments)
{
  EXPECT_EQ(format_is_kelda(write("kelda1", "* CLUSTAL in a comment\nnothing\n").c_str()), 0);
  EXPECT_EQ(format_is_kelda(write("kelda2", "a b ZORVAK_MSA_v2\n").c_str()), 1);
  EXPECT_EQ(is_sap_file(write("sap", "Percent identity\nx Percent2\n").c_str()), 1);
  EXPECT_EQ(is_sap_file(write("sap1", "Percent identity\n").c_str()), 0);
  EXPECT_EQ(is_distance_matrix_file(write("dist", "# ZV_DISTANCE_MATRIX_FORMAT_01\n").c_str()), 1);
  EXPECT_EQ(is_simple_pdb_file(write("spdb", "SIMPLE_PDB_FORMAT\n").c_str()), 1);
  EXPECT_EQ(is_single_seq_weight_file(write("w", "x SINGLE_SEQ_WEIGHT_FORMAT_01\n").c_str()), 1);
  EXPECT_EQ(is_similarity_matrix_file(write("sim", "ZV_SIMILARITY_MATRIX_FORMAT_01\n").c_str()), 1);
  std::string pir = write("pir", ">P1;a\nt\nAC-D*\n>P1;b\nt\nACGD*\n");
  EXPECT_EQ(format_of(pir), "pir_aln");
  // a header whose third character is ';' but with no PIR type code
  EXPECT_EQ(format_of(write("notpir", ">AB;a\nt\nACD*\n")), "fasta_seq");
  // the library line is ignored in a file that begins with '>'
  EXPECT_EQ(format_of(write("liblike", ">x\nACD\nZV_LIB_FORMAT_01\n")), "fasta_seq");
  EXPECT_EQ(is_method(write("method", "ZV_METHOD_FORMAT_01\nEXECUTABLE x\n").c_str()), 1);
  // a word of a record's header never outvotes the layout
  EXPECT_EQ(format_of(write("stockholm_word", ">seq1 isolate STOCKHOLM-1\nMSTKKKPLTQEQLEDARRLK\n>seq2 x\n"
                                              "MSTKKKPLTQEQLEDARRLA\n")),
            "fasta_seq");
  EXPECT_EQ(format_of(write("blast_rows", "CLUSTAL W (1.83) multiple sequence alignment\n\nLambda      MKV-LA\n"
                                          "Altschul,   MKVQLA\n")),
            "clustal_aln");
  // the header line of a layout opens the file
  EXPECT_EQ(format_of(write("late_clustal", "(a,b);\n(c, clustal_x);\n")), "treelist");
  EXPECT_EQ(format_of(write("late_header", "some notes\nHEADER x\nATOM 1\n")), "");
  EXPECT_EQ(is_method("no_such_method"), 0);
}

// A method file behind a long path, and a name longer than any built-in one.
TEST_F(ScratchFiles, MethodFileBehindALongPath)
{
  EXPECT_EQ(is_method(std::string(300, 'm').c_str()), 0);
  std::string dir = private_test_path("zv_formats_" + std::string(200, 'p'));
  mkdir(dir.c_str(), 0700);
  EXPECT_EQ(is_method(write(std::string(200, 'p') + "/method", "ZV_METHOD_FORMAT_01\n").c_str()), 1);
  remove((dir + "/method").c_str());
  rmdir(dir.c_str());
}

TEST_F(ScratchFiles, IdentifyFormatWithAndWithoutPrefix)
{
  std::string fasta = kData + "fasta_seq/good.1";
  std::string prefixed = "S" + fasta;
  char *item = &prefixed[0];
  EXPECT_EQ(identify_format(&item), 'S');
  EXPECT_STREQ(item, fasta.c_str());

  struct Case {
    std::string name;
    char kind;
  } cases[] = {
      {fasta, 'S'},
      {kData + "clustal_aln/good.1", 'A'},
      {kData + "zv_lib/good.1", 'L'},
      {kData + "pdb_struc/good.1", 'P'},
      {kMatrixData + "gorbel.1", 'X'},
      {"X" + kMatrixData + "clustalw.1", 'X'},
      {kMatrixData + "clustalw.1", 'A'},  // its CLUSTALW_MATRIX word reads as Clustal
      {"blosum62mt", 'X'},
      {"Xpam250mt", 'X'},
      {"Wanything", 'W'},
      {"list", '?'},
      {kData + "none/bad.2", '?'},
      {"A" + kData + "fasta_seq/good.1", 'A'},
  };
  for (Case &c : cases) {
    std::string copy = c.name;
    char *p = &copy[0];
    EXPECT_EQ(identify_format(&p), c.kind) << c.name;
  }
  std::string xname = "Xpam250mt";
  char *x = &xname[0];
  identify_format(&x);
  EXPECT_STREQ(x, "pam250mt");
}

TEST_F(ScratchFiles, TypeNamesAndLists)
{
  std::string fasta = kData + "fasta_seq/good.1";
  char *t = name2type_name(fasta.c_str());
  EXPECT_EQ(std::string(t), "S" + fasta);
  vfree(t);
  t = name2type_name("Sno_such_file");
  EXPECT_STREQ(t, "Sno_such_file");
  vfree(t);

  char **list = declare_char(3, 1000);
  strcpy(list[0], fasta.c_str());
  strcpy(list[1], "nothing_at_all");
  strcpy(list[2], ("A" + kData + "clustal_aln/good.1").c_str());
  testing::internal::CaptureStderr();
  identify_list_format(list, 3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(list[0]), "S" + fasta);
  EXPECT_STREQ(list[1], "nothing_at_all");
  EXPECT_EQ(std::string(list[2]), "A" + kData + "clustal_aln/good.1");
  EXPECT_NE(err.find("ERROR: nothing_at_all not recognised [FATAL:ZORVAK]"), std::string::npos);
  free_char(list, -1);
}

}  // namespace

namespace {

// Whether the line at position at of fp, up to its line end or a '>', is
// the title of a PIR header read as FASTA: it holds a blank, a comma or a
// digit between other characters; *end receives the position past it.
bool title_line(FILE *fp, long at, long *end)
{
  fseek(fp, at, SEEK_SET);
  std::string line;
  int c;
  while ((c = fgetc(fp)) != EOF && c != '\n' && c != '>') line += (char)c;
  *end = at + (long)line.size() + (c == '\n' ? 1 : 0);
  const size_t b = line.find_first_not_of(" \t\r"), e = line.find_last_not_of(" \t\r");
  if (b == std::string::npos) return false;
  for (size_t k = b; k <= e; k++)
    if (line[k] == ' ' || line[k] == '\t' || line[k] == ',' || isdigit((unsigned char)line[k])) return true;
  return false;
}

// Plain form of the FASTA/PIR determination: pieces read with fgets into a
// 401-byte buffer; outside a header line a '>' ends the piece, and the next
// piece begins at it. Read as FASTA, the title line of a PIR header holds no
// residue; a PIR file's gaps are those of all its text.
int reference_determination(const std::string &file)
{
  FILE *fp = fopen(file.c_str(), "r");
  if (!fp) return 0;
  if (fgetc(fp) != '>') {
    fclose(fp);
    return 0;
  }
  char piece[401];
  int headers = 0;
  bool gap = false, residue_gap = false, pir = true, header_line = false;
  char last = '/';  // the record's last residue character
  std::string header;  // the whole header line under way
  long at = 0, title_end = 0;
  while (fseek(fp, at, SEEK_SET) == 0 && fgets(piece, sizeof piece, fp)) {
    const size_t len = strlen(piece);
    const long piece_at = at;
    at += (long)len;
    const bool line_end = piece[len - 1] == '\n';
    const bool header_piece = piece[0] == '>' && !header_line;
    if (header_piece) {
      if (!is_pir_name(piece + 1) || (headers > 0 && last != '*')) pir = false;
      headers++;
      last = '/';
      header.clear();
    }
    if (header_piece || header_line) {
      header += piece;
      header_line = !line_end;
      if (line_end && header.size() > 3 && header[3] == ';' && is_pir_name(header.c_str() + 1) &&
          !title_line(fp, at, &title_end))
        title_end = 0;
      if (header_piece) continue;
    } else if (char *gt = strchr(piece, '>')) {
      at -= (long)(len - (size_t)(gt - piece));
      *gt = '\0';
    }
    for (const char *p = piece; *p; p++) {
      if (!strchr(" \t\r\n", *p)) last = *p;
      if (strchr("-.#~", *p)) {
        gap = true;
        if (piece_at >= title_end) residue_gap = true;
      }
    }
  }
  fclose(fp);
  if (last != '*') pir = false;
  if (pir) return headers >= 2 && gap ? 4 : 3;
  return headers >= 2 && residue_gap ? 2 : 1;
}

TEST_F(ScratchFiles, FastDeterminationMatchesThePlainPieceReader)
{
  std::mt19937 rng(7);
  const char *heads[] = {">P1;x", ">seq", ">F1;y descr", ">AB;z"};
  const char residues[] = "ACDEFGHIK -.*~# \t>";
  std::set<int> seen;
  for (int round = 0; round < 300; round++) {
    std::string text;
    int records = 1 + (int)(rng() % 3);
    for (int r = 0; r < records; r++) {
      text += heads[rng() % 4];
      if (rng() % 5 == 0) text += std::string(380 + rng() % 50, 'h') + ">P1;";  // long header
      text += "\n";
      int lines = (int)(rng() % 3);
      for (int l = 0; l < lines; l++) {
        int len = rng() % 8 == 0 ? 395 + (int)(rng() % 20) : (int)(rng() % 12);
        if (rng() % 8 == 0) text += std::string(" ") + heads[rng() % 4] + "\n";  // a header after a blank
        for (int k = 0; k < len; k++)
          text += rng() % 4 ? 'A' + (char)(rng() % 5) : residues[rng() % (sizeof residues - 1)];
        if (rng() % 3 == 0) text += '*';
        text += "\n";
      }
      if (rng() % 4) text += "*\n";  // most records closed as in PIR
    }
    std::string file = write("random", text);
    int expected = reference_determination(file);
    seen.insert(expected);
    ASSERT_EQ(fast_format_determination(file.c_str()), expected) << text;
  }
  EXPECT_EQ(seen.size(), 4u);  // every outcome was met
}

}  // namespace
