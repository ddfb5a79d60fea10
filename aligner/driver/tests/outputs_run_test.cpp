// End-to-end runs of the outputs: no file a run writes replaces one of its
// inputs or another of its outputs, and a file that cannot be made is
// refused, with the system's reason, before anything is aligned; inputs
// named with "~" after "="; files of one row each; the raw score listing;
// outputs of a list of formats; PHYLIP's cut names.
#include <gtest/gtest.h>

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
       "\nCANNOT WRITE nodir/x.aln\nnodir/x.aln: No such file or directory\n"},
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

// The files of one row each take the output name as their prefix; the
// reformatting tool writes them over no input either.
TEST(OutputsRun, RowFilesTakeTheOutputNameAsPrefix) {
  const std::string rows = ">prot1\nMKVLAAGIV\n>prot2\nMKVLAGIV\n>prot3\nMKVLAGIW\n";
  {
    Sandbox box;
    box.write("prot1.seq", rows);
    const Zorvak_run r = box.run(with_cheap({"prot1.seq", "-output", "fasta_seq1"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(box.path("prot1.seq")), rows);
    EXPECT_EQ(read_file(box.path("prot1.fasta_seq1_prot2.seq")), ">prot2 \nMKVLAGIV\n");
    EXPECT_TRUE(path_exists(box.path("prot1.fasta_seq1_prot3.seq")));
    // the pattern "name" names each file after its row alone: the first is
    // the input, which stays as it was
    const Zorvak_run n = box.run(with_cheap({"prot1.seq", "-output", "fasta_seq1", "-outfile", "name"}));
    EXPECT_EQ(n.status, 1);
    EXPECT_NE(n.err.find("-output fasta_seq1 would write prot1.seq over the input file prot1.seq"),
              std::string::npos)
        << n.err;
    EXPECT_EQ(read_file(box.path("prot1.seq")), rows);
    EXPECT_FALSE(path_exists(box.path("prot2.seq")));
  }
  {
    Sandbox box;
    box.write("prot1.seq", rows);
    const Zorvak_run r = box.run({"-other_pg", "seq_reformat", "-in", "prot1.seq", "-output", "fasta_seq1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-output fasta_seq1 would write prot1.seq over the input file prot1.seq"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(box.path("prot1.seq")), rows);
    EXPECT_EQ(folder_names(box), (std::set<std::string>{"prot1.seq"}));
    const Zorvak_run p =
        box.run({"-other_pg", "seq_reformat", "-in", "prot1.seq", "-output", "fasta_seq1", "-out", "part"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(read_file(box.path("part_prot1.seq")), ">prot1 \nMKVLAAGIV\n");
    EXPECT_EQ(folder_names(box), (std::set<std::string>{"prot1.seq", "part_prot1.seq", "part_prot2.seq",
                                                          "part_prot3.seq"}));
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
    const Zorvak_run p =
        box.run({"-other_pg", "seq_reformat", "-in", "a__b.fa", "-output", "fasta_seq2", "-out", "pair"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, ">pair_a__b.fa\n>pair_a__c.fa\n>pair_b__c.fa\n");
    EXPECT_EQ(read_file(box.path("pair_a__b.fa")), ">a\nMKV\n>b\nMKL\n");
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
