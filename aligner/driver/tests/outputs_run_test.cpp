// End-to-end runs of the outputs: no file a run writes replaces one of its
// inputs or another of its outputs, and a file that cannot be made is
// refused, with the system's reason, before anything is aligned; inputs
// named with "~" after "="; files of one row or pair each; the raw score listing;
// outputs of a list of formats; PHYLIP's cut names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;
const std::string THREE = read_file(DATA + "/three.fa");
const std::vector<std::string> CHEAP = {"-method", "fast_pair", "-n_core", "1"};

// The names in the sandbox's folder, its own home and temporary folders left out.
std::set<std::string> folder_names(const Sandbox &box) {
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(box.dir())) {
    const std::string n = e.path().filename();
    if (n != "home" && n != "tmp") names.insert(n);
  }
  return names;
}

std::vector<std::string> with_cheap(std::vector<std::string> args) {
  args.insert(args.end(), CHEAP.begin(), CHEAP.end());
  return args;
}

std::string masked(const std::string &text) {
  return std::regex_replace(text, std::regex("CPU=[0-9.]+ sec"), "CPU=X sec");
}

// Each run is refused before it writes: status 1, the message, the inputs
// as they were and no other file.
TEST(OutputsRun, RefusedBeforeAnythingIsWritten) {
  const std::string rows = ">prot1\nMKVLAAGIVWHKTSY\n>prot2\nMKVLAGIVWHKTSY\n>prot3\nMKVLAGIWWHKTSY\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"three.fa", "-parameters", "par.txt", "-outfile", "par.txt"},
       "-outfile would write par.txt over the input file par.txt"},
      {{"three.fa", "-template_file", "par.txt", "-outfile", "par.txt"},
       "-outfile would write par.txt over the input file par.txt"},
      {{"three.fa", "-outfile", "same.out", "-newtree", "same.out"}, "-outfile and -newtree would both write same.out"},
      {{"three.fa", "-out_lib", "x1", "-outfile", "x1"}, "-outfile and -out_lib would both write x1"},
      {{"three.fa", "-output", "fasta_aln,msf", "-outfile", "x", "-newtree", "x.msf"},
       "-output msf and -newtree would both write x.msf"},
      {{"three.fa", "-outfile", "nodir/x.aln"},
       "\nCANNOT WRITE nodir/x.aln\nnodir/x.aln: " + std::string(strerror(ENOENT)) + "\n"},
      // values that are neither a word of the option nor an existing file
      {{"three.fa", "-output", ""}, "Param -output needs a value: the word after it is empty [FATAL:ZORVAK]"},
      {{"three.fa", "-template_file", "nosuch.list"},
       "-template_file nosuch.list is unknown: use an existing template list file, no_template, PDB, RISTRAL, "
       "BLAST, PSIBLAST, SSP, GOR, PSISSP, PSIGOR, TM, PSITM, RNA, RZORVAK, SELF_<tags>, SEQFILE_<tag><file> or "
       "SCRIPT_<script> [FATAL:ZORVAK]"},
      {{"three.fa", "-template_mode", "SELF_S_", "MODE_nosuch"}, "-template_mode MODE_nosuch is unknown: use "},
      {{"three.fa", "-seq_weight", "nosuch.w"},
       "-seq_weight nosuch.w is unknown: use no, zorvak or an existing weight file [FATAL:ZORVAK]"},
  };
  for (const Case &c : cases) {
    Sandbox box;
    box.write("three.fa", THREE);
    box.write("prot1.seq", rows);
    box.write("par.txt", "-output fasta_aln\n");
    const Zorvak_run r = box.run(with_cheap(c.args));
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(box.path("three.fa")), THREE);
    EXPECT_EQ(read_file(box.path("prot1.seq")), rows);
    EXPECT_EQ(read_file(box.path("par.txt")), "-output fasta_aln\n");
    EXPECT_EQ(folder_names(box), (std::set<std::string>{"three.fa", "prot1.seq", "par.txt"}));
  }
}

// The words of -seq_weight and of the template options, and existing files
// for them, are taken: the weights of a weight file are the run's.
TEST(OutputsRun, WeightAndTemplateWordsAndFilesAreTaken) {
  Sandbox box;
  box.write("three.fa", THREE);
  box.write("w.txt", "# SINGLE_SEQ_WEIGHT_FORMAT_01\nprot1 2.0\nprot2 0.5\n");
  box.write("list.fa", ">prot1 _U_ nosuch_template\n");
  const std::vector<std::vector<std::string>> cases = {
      {"-seq_weight", "w.txt"},          {"-seq_weight", "no"},
      {"-seq_weight", "zorvak"},         {"-template_file", "no_template"},
      {"-template_file", "list.fa"},     {"-template_mode", "MODE_SELF_S_"}};
  for (const auto &c : cases) {
    std::vector<std::string> args = {"three.fa", "-outseqweight", "w.out", "-output", "fasta_aln", "-outfile", "o.fa"};
    args.insert(args.end(), c.begin(), c.end());
    const Zorvak_run r = box.run(with_cheap(args));
    ASSERT_EQ(r.status, 0) << c[0] << " " << c[1] << "\n" << r.err;
    if (c[1] == "w.txt") {
      EXPECT_EQ(read_file(box.path("w.out")), "prot1 2.00\nprot2 0.50\nprot3 1.00\n");
    }
  }
}

// The files of one row each are named after the rows ("<row>.seq", or the
// extension of a "name" pattern), listed as the run's outputs, and written
// over no input; the files of pairs likewise ("<row>__<row>.fa").
TEST(OutputsRun, RowFilesAreNamedAfterTheRows) {
  const std::string rows = ">prot1\nMKVLAAGIV\n>prot2\nMKVLAGIV\n>prot3\nMKVLAGIW\n";
  {
    Sandbox box;
    box.write("three.fa", rows);
    const Zorvak_run r = box.run(with_cheap({"three.fa", "-output", "fasta_seq1"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(box.path("prot2.seq")), ">prot2 \nMKVLAGIV\n");
    EXPECT_EQ(folder_names(box), (std::set<std::string>{"three.fa", "three.dnd", "prot1.seq", "prot2.seq", "prot3.seq"}));
    for (const char *f : {"prot1.seq", "prot2.seq", "prot3.seq"})
      EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("File Type= MSA +Format= fasta_seq1 +Name= ") + f)))
          << f << "\n" << r.err;
    EXPECT_EQ(r.err.find("NOT PRODUCED"), std::string::npos) << r.err;
    const Zorvak_run n = box.run(with_cheap({"three.fa", "-output", "fasta_seq1", "-outfile", "name.fa"}));
    ASSERT_EQ(n.status, 0) << n.err;
    EXPECT_EQ(read_file(box.path("prot3.fa")), ">prot3 \nMKVLAGIW\n");
  }
  {
    Sandbox box;
    box.write("prot1.seq", rows);
    const Zorvak_run r = box.run(with_cheap({"prot1.seq", "-output", "fasta_seq1"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-output fasta_seq1 would write prot1.seq over the input file prot1.seq"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(box.path("prot1.seq")), rows);
    EXPECT_FALSE(path_exists(box.path("prot2.seq")));
  }
  {
    Sandbox box;
    box.write("prot1.seq", rows);
    for (const char *out : {"", "part"}) {
      std::vector<std::string> args = {"-other_pg", "seq_reformat", "-in", "prot1.seq", "-output", "fasta_seq1"};
      if (out[0]) args.insert(args.end(), {"-out", out});
      const Zorvak_run r = box.run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("-output fasta_seq1 would write prot1.seq over the input file prot1.seq"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(read_file(box.path("prot1.seq")), rows);
      EXPECT_EQ(folder_names(box), (std::set<std::string>{"prot1.seq"}));
    }
  }
  {
    Sandbox box;
    const std::string abc = ">a\nMKV\n>b\nMKL\n>c\nMKW\n";
    box.write("a__b.fa", abc);
    const Zorvak_run r = box.run({"-other_pg", "seq_reformat", "-in", "a__b.fa", "-output", "fasta_seq2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-output fasta_seq2 would write a__b.fa over the input file a__b.fa"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(box.path("a__b.fa")), abc);
    EXPECT_EQ(folder_names(box), (std::set<std::string>{"a__b.fa"}));
    box.write("abc.fa", abc);
    const Zorvak_run p =
        box.run({"-other_pg", "seq_reformat", "-in", "abc.fa", "-output", "fasta_seq2", "-out", "pair"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, ">a__b.fa\n>a__c.fa\n>b__c.fa\n");
    EXPECT_EQ(read_file(box.path("b__c.fa")), ">b\nMKL\n>c\nMKW\n");
  }
}

// Two sequences whose names make one file name, and a row file that would
// replace the input, are refused before the first file is written, by the
// writers of rows and of pairs alike.
TEST(OutputsRun, RowFilesThatMeetOrReplaceAnInputAreRefusedFirst) {
  struct Case {
    std::string input, rows;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"meet.fa", ">a/b\nMKV\n>a_b\nMKL\n>c\nMKW\n", {"-output", "fasta_seq1"},
       "-output fasta_seq1 would write the sequences a/b and a_b to one file, a_b.seq"},
      {"meet.fa", ">.x\nMKV\n>_x\nMKL\n", {"-output", "fasta_seq1"},
       "-output fasta_seq1 would write the sequences .x and _x to one file, _x.seq"},
      {"meet.fa", ">a/b\nMKV\n>a_b\nMKL\n>c\nMKW\n", {"-output", "fasta_seq2"},
       "-output fasta_seq2 would write the pairs (a/b, c) and (a_b, c) to one file, a_b__c.fa"},
      {"meet.fa", ">a/b\nMKV\n>a_b\nMKL\n>c\nMKW\n", {"-output", "lib", "-out", "x"},
       "-output lib would write the pairs (a/b, c) and (a_b, c) to one file, x_a_b_c.lib"},
      {"x_prot2.seq", ">prot1\nMKV\n>prot2\nMKL\n>prot3\nMKW\n", {"-output", "pir_seq1", "-out", "x"},
       "-output pir_seq1 would write x_prot2.seq over the input file x_prot2.seq"},
      {"x_prot1_prot3.lib", ">prot1\nMKV\n>prot2\nMKL\n>prot3\nMKW\n", {"-output", "lib", "-out", "x"},
       "-output lib would write x_prot1_prot3.lib over the input file x_prot1_prot3.lib"},
      {"x_prot2_prot3.pw_lib_kelda_aln", ">prot1\nMKV\n>prot2\nMKL\n>prot3\nMKW\n",
       {"-output", "pw_lib_kelda_aln", "-out", "x"}, "-output pw_lib_kelda_aln would write x_prot2_prot3"},
  };
  for (const Case &c : cases) {
    Sandbox box;
    box.write(c.input, c.rows);
    std::vector<std::string> args = {"-other_pg", "seq_reformat", "-in", c.input};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Zorvak_run r = box.run(args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(folder_names(box), (std::set<std::string>{c.input}));
    EXPECT_EQ(read_file(box.path(c.input)), c.rows);
  }
}

// "~" after "=" (which the shell leaves) names the home folder for the
// existence check and the readers alike.
TEST(OutputsRun, TildeAfterEqualsIsTheHomeFolder) {
  Sandbox box;
  box.write("home/x.fa", THREE);
  const Zorvak_run r = box.run({"-other_pg", "seq_reformat", "-in=~/x.fa", "-output=fasta_seq"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fasta_row_map(r.out), fasta_row_map(THREE));
  const Zorvak_run a = box.run(with_cheap({"-in=~/x.fa", "-output=fasta_aln", "-outfile=x.out"}));
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(fasta_row_map(read_file(box.path("x.out"))).size(), 3u);
  box.write("home/par.txt", "-output fasta_aln\n");
  const Zorvak_run p = box.run(with_cheap({box.path("home/x.fa"), "-parameters=~/par.txt", "-outfile", "p.out"}));
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(read_file(box.path("p.out")).compare(0, 7, ">prot1\n"), 0);
}

// The column scores of the raw listing are the digits of the consensus row.
TEST(OutputsRun, RawScoreColumnsAreDigits) {
  Sandbox box;
  box.write("three.fa", THREE);
  const Zorvak_run r = box.run(with_cheap({"three.fa", "-output", "score_raw"}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(read_file(box.path("three.score_raw")));
  std::string line;
  int columns = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, 8, "#COLUMN ") != 0) continue;
    columns++;
    const int score = std::stoi(line.substr(line.rfind(' ') + 1));
    EXPECT_TRUE(score >= 0 && score <= 9) << line;
  }
  EXPECT_GT(columns, 100);
}

// Each file of a list of formats is the file that its format gives alone.
TEST(OutputsRun, EachFormatOfAListIsWrittenAsAlone) {
  const std::vector<std::string> formats = {"phylip", "msf", "clustalw", "fasta_aln", "kelda_aln", "pir_aln"};
  std::vector<std::string> alone;
  for (const std::string &f : formats) {
    Sandbox box;
    box.write("three.fa", THREE);
    const Zorvak_run r = box.run(with_cheap({"three.fa", "-output", f}));
    ASSERT_EQ(r.status, 0) << r.err;
    alone.push_back(masked(read_file(box.path("three." + f))));
  }
  std::string list;
  for (const std::string &f : formats) list += (list.empty() ? "" : ",") + f;
  for (const std::string &order : {list, std::string("msf,kelda_aln,fasta_aln,clustalw,pir_aln,phylip")}) {
    Sandbox box;
    box.write("three.fa", THREE);
    const Zorvak_run r = box.run(with_cheap({"three.fa", "-output", order}));
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < formats.size(); i++)
      EXPECT_EQ(masked(read_file(box.path("three." + formats[i]))), alone[i]) << formats[i] << " in " << order;
  }
}

// Strict PHYLIP names keep their 10 characters; rows whose names become one
// are named on standard error.
TEST(OutputsRun, PhylipNamesCutToOneAreReported) {
  Sandbox box;
  box.write("g.fa", ">sp|P09211|GSTP1_HUMAN\nMPPYTVVYFPVRGRCAALRMLLADQ\n>sp|P09211|GSTP1_MOUSE\n"
                    "MPPYTIVYFPVRGRCEAMRMLLADQ\n>other\nMPPYTIVYFPVRGRCEAMRMLLADQ\n");
  const Zorvak_run r = box.run({"-other_pg", "seq_reformat", "-in", "g.fa", "-output", "phylip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "    3  25\n"
            "sp|P09211| MPPYTVVYFP VRGRCAALRM LLADQ\n"
            "sp|P09211| MPPYTIVYFP VRGRCEAMRM LLADQ\n"
            "other      MPPYTIVYFP VRGRCEAMRM LLADQ\n\n\n\n");
  EXPECT_NE(r.err.find("PHYLIP names are cut to 10 characters: the rows sp|P09211|GSTP1_HUMAN and "
                       "sp|P09211|GSTP1_MOUSE both become sp|P09211|"),
            std::string::npos)
      << r.err;
  const Zorvak_run relaxed = box.run({"-other_pg", "seq_reformat", "-in", "g.fa", "-output", "rphylip"});
  ASSERT_EQ(relaxed.status, 0) << relaxed.err;
  EXPECT_EQ(relaxed.err.find("PHYLIP names are cut"), std::string::npos) << relaxed.err;
}

}  // namespace
