// Alignment runs of the built zorvak on the bundled examples: the type
// answer, the library phase and its saved library, the outputs of a run
// compared with expected files and read back by outside readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// The CPU time is the only part of the outputs that changes between runs.
std::string masked(const std::string &text) {
  std::string t = std::regex_replace(text, std::regex("CPU=[0-9.]+ sec"), "CPU=X sec");
  return std::regex_replace(t, std::regex("CPU&nbsp;TIME:[0-9]+&nbsp;sec"), "CPU&nbsp;TIME:X&nbsp;sec");
}

// Standard output of a shell command (names are ours, no outside input).
std::string command_output(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// "name row" lines of a FASTA alignment.
std::string fasta_rows(const std::string &text) {
  std::istringstream in(text);
  std::string line, out, row;
  bool any = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      if (any) out += row + "\n";
      row = line.substr(1) + " ";
      any = true;
    } else {
      row += line;
    }
  }
  if (any) out += row + "\n";
  return out;
}

TEST(AlignmentRun, TypeOnlyAnswersWithoutNewline) {
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/three.fa", "-type_only"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "PROTEIN");
}

TEST(AlignmentRun, LibraryOnlyWritesTheLibrary) {
  Sandbox box;
  const std::string lib = box.path("x.zv_lib");
  const Zorvak_run run = box.run({DATA + "/three.fa", "-method", "clustalo_pair", "-lib_only", "1", "-out_lib", lib});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = read_file(lib);
  EXPECT_EQ(text.compare(0, 19, "! ZV_LIB_FORMAT_01\n"), 0) << text;
  EXPECT_NE(text.find("\n3\nprot1 "), std::string::npos) << text;
  EXPECT_NE(run.err.find("#### File Type= ZVLIB           Format= zv_lib_format_01 Name= " + lib), std::string::npos)
      << run.err;
  // the default library name "no" computes the library and writes nothing
  const Zorvak_run quiet = box.run({DATA + "/three.fa", "-method", "clustalo_pair", "-lib_only", "1"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("File Type= ZVLIB"), std::string::npos);
}

// A run checks only the outputs it writes: one that stops with its library
// (or with the type answer) does not refuse an alignment input that the
// alignment output would have replaced, and leaves it as it was.
TEST(AlignmentRun, LibraryOnlyAndTypeOnlyCheckOnlyWhatTheyWrite) {
  Sandbox box;
  const std::string aln = ">prot1\nMKVLAAG-IV\n>prot2\nMKVL-AGKIV\n>prot3\nMRVLAAGLIV\n";
  box.write("f.aln", aln);
  const Zorvak_run lib = box.run({"-seq", "f.aln", "-out_lib", "z.lib", "-lib_only", "-method", "fast_pair"});
  ASSERT_EQ(lib.status, 0) << lib.err;
  EXPECT_EQ(read_file(box.path("z.lib")).compare(0, 19, "! ZV_LIB_FORMAT_01\n"), 0);
  EXPECT_EQ(read_file(box.path("f.aln")), aln);
  const Zorvak_run type = box.run({"-seq", "f.aln", "-type_only"});
  EXPECT_EQ(type.status, 0) << type.err;
  EXPECT_EQ(type.out, "PROTEIN");
  // what it writes is still checked
  const Zorvak_run over = box.run({"-seq", "f.aln", "-out_lib", "f.aln", "-lib_only", "-method", "fast_pair"});
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("-out_lib would write f.aln over the input file f.aln"), std::string::npos) << over.err;
  EXPECT_EQ(read_file(box.path("f.aln")), aln);
  const Zorvak_run all = box.run({"-seq", "f.aln", "-method", "fast_pair"});
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.err.find("-output aln would write f.aln over the input file f.aln"), std::string::npos) << all.err;
}

// "-case" with a word outside its list writes upper case and says so.
TEST(AlignmentRun, UnknownCaseWordWritesUpperCase) {
  Sandbox box;
  box.write("low.fa", ">A\nmkvlaagiv\n>B\nmkvlagiv\n>C\nmrvlaaglv\n");
  const Zorvak_run run = box.run(
      {"low.fa", "-case", "upper2", "-output", "fasta_aln", "-outfile", "out.fa", "-method", "fast_pair"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("-case upper2 is unknown: the alignment is written in upper case (-case takes keep, retain, "
                         "upper, Upper, UPPER, lower, Lower, LOWER)"),
            std::string::npos)
      << run.err;
  const std::string out = read_file(box.path("out.fa"));
  EXPECT_NE(out.find("MKVLAAGIV"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("acdefghiklmnpqrstvwy"), std::string::npos) << out;
}

TEST(AlignmentRun, MastersByKmeansTrimming) {
  Sandbox box;
  const Zorvak_run run =
      box.run({DATA + "/three.fa", "-master", "_n2_TRIM_", "-method", "clustalo_pair", "-lib_only", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("------- Master Mode For Trimming: _kmeans_n2_\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("------- Selected a total of 2 Master Sequences"), std::string::npos) << run.err;
}

// n unrelated proteins of 100 residues.
std::string unrelated_proteins(int n) {
  std::string text;
  for (int i = 0; i < n; i++) {
    text += ">s" + std::to_string(i) + "\n";
    for (int r = 0; r < 100; r++) text += "ACDEFGHIKLMNPQRSTVWY"[(i * 7 + r * r) % 20];
    text += "\n";
  }
  return text;
}

TEST(AlignmentRun, InputErrors) {
  Sandbox box;
  const std::string forty = unrelated_proteins(40);
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-seq", box.path("missing.fa")}, "missing.fa does not exist [FATAL]"},
      {{DATA + "/three.fa", "-output", "bogus_format"}, "bogus_format is not a valid format [FATAL:ZORVAK]"},
      {{DATA + "/three.fa", "-maxnseq", "2"}, "Number of sequences (3) exceeds the allowed maximum (2)"},
      {{DATA + "/three.fa", "-maxlen", "10"}, "SEQUENCES TOO LONG [Longuest="},
      {{DATA + "/three.fa", "-master", "1"}, "1 defines an invalid mode for -master"},
      {{DATA + "/three.fa", "-evaluate"}, "When using -evaluate, Provide a multiple sequence alignment"},
      {{DATA + "/three.fa", "-msa_mode", "bogus"}, "msa_mode bogus is unknown [ZORVAK:FATAL]"},
      {{DATA + "/three.fa", "-msa_mode", "precomputed"},
       "distance_matrix_mode=aln requires an aln passed via the -infile flag [FATAL:ZORVAK]"},
      {{DATA + "/three.fa", "-distance_matrix_mode", "aln"},
       "distance_matrix_mode=aln requires an aln passed via the -infile flag [FATAL:ZORVAK]"},
      {{DATA + "/three.fa", "-distance_matrix_mode", "aln", "-infile", box.write("other.fa", ">x\nAC-F\n>y\nACDF\n")},
       "distance_matrix_mode aln: the alignment has no row for the sequence prot1 [FATAL:ZORVAK]"},
      // a library that would not fit the memory ceiling is not started (one
      // process: the pair matrices counted once)
      {{box.write("forty.fa", forty), "-ulimit", "5", "-n_core", "1"},
       "the library of 40 sequences would take about 19 MB, more than the 5 MB that -ulimit allows (-ulimit 0 goes "
       "on anyway): align a set this large with the k-means mode, the most accurate of the modes for large sets, "
       "or for speed with the quick mode or the fast aligner (the fastest, last):\n  zorvak "},
      {{DATA + "/three.fa", "-distance_matrix_mode", "bogus"}, "bogus is an unknown distance_matrix_mode [FATAL:ZORVAK]"},
      // words outside an option's list are refused before any work
      {{DATA + "/three.fa", "-outorder", "bogus"},
       "-outorder bogus is unknown: use input, aligned or an existing file of names [FATAL:ZORVAK]"},
      {{DATA + "/three.fa", "-dp_mode", "bogus_pair_wise"}, "[bogus_pair_wise] is an unknown mode for dp_mode"},
      {{DATA + "/three.fa", "-dp_mode", "gotoh_pair_wise_sw"},
       "-dp_mode gotoh_pair_wise_sw keeps only a local segment of each sequence: it cannot build a progressive "
       "alignment [FATAL:ZORVAK]"},
      {{DATA + "/three.fa", "-dp_mode", "proba_pair_wise", "-msa_mode", "seq_aln"},
       "-dp_mode proba_pair_wise only adds residue pairs to the library"},
      {{DATA + "/three.fa", "-dp_mode", "idscore_pair_wise", "-msa_mode", "upgma"},
       "-dp_mode idscore_pair_wise only scores the two groups"},
      {{DATA + "/three.fa", "-dp_mode", "fasta_cdna_pair_wise"}, "-dp_mode fasta_cdna_pair_wise aligns two single"},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
    // a usage error, not a crash report
    EXPECT_EQ(run.err.find("COREDUMP"), std::string::npos) << c.message << "\n" << run.err;
  }
}

// A run whose inputs name a substitution matrix builds no pair library, so
// the library estimate does not stop it (the quick mode on a large set).
TEST(AlignmentRun, MatrixRunsPassTheLibraryEstimate) {
  Sandbox box;
  const std::string in = box.write("proteins.fa", unrelated_proteins(24)), out = box.path("out.fa");
  for (const std::vector<std::string> &extra :
       {std::vector<std::string>{"-mode", "quickaln"}, std::vector<std::string>{"-in", "Xblosum62mt"}}) {
    std::vector<std::string> args = {in, "-ulimit", "5", "-output", "fasta_aln", "-outfile", out, "-quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Zorvak_run run = box.run(args);
    ASSERT_EQ(run.status, 0) << extra[1] << "\n" << run.err;
    const std::string rows = read_file(out);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '>'), 24) << extra[1];
  }
}

// A profile named through a list file is aligned as one row and written as
// its own rows: the profile keeps its columns (its rows with the columns
// that are gaps in all of them removed are the input rows).
TEST(AlignmentRun, ProfileListIsExpandedInTheOutput) {
  Sandbox box;
  const std::string profile = read_file(DATA + "/run/three.fasta_aln");
  box.write("prf.fa", profile);
  const std::string list = box.write("list", box.path("prf.fa") + "\n");
  const std::string ten = read_file(DATA + "/ten.fa");
  const std::string two = box.write("two.fa", ten.substr(0, ten.find(">seq3")));
  const std::string out = box.path("out.fasta_aln");
  const Zorvak_run run =
      box.run({"-profile", "FILE::" + list, "-seq", two, "-output", "fasta_aln", "-outfile", out, "-quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream in(fasta_rows(read_file(out)));
  std::map<std::string, std::string> rows;
  for (std::string name, row; in >> name >> row;) rows[name] = row;
  ASSERT_EQ(rows.size(), 5u) << read_file(out);
  std::istringstream expected(fasta_rows(profile));
  std::vector<std::string> names;
  for (std::string name, row; expected >> name >> row;) names.push_back(name);
  const size_t len = rows.begin()->second.size();
  std::map<std::string, std::string> kept;
  for (size_t c = 0; c < len; c++) {
    bool all_gaps = true;
    for (const std::string &n : names) all_gaps = all_gaps && rows[n][c] == '-';
    if (!all_gaps)
      for (const std::string &n : names) kept[n] += rows[n][c];
  }
  std::string rebuilt;
  for (const std::string &n : names) rebuilt += n + " " + kept[n] + "\n";
  EXPECT_EQ(rebuilt, fasta_rows(profile));
  EXPECT_TRUE(rows.count("seq1") && rows.count("seq2"));
}

TEST(AlignmentRun, DefaultRunWritesAlignmentScoreViewAndTree) {
  Sandbox box;
  box.write("core", "not ours\n");
  const Zorvak_run run = box.run({DATA + "/three.fa"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(masked(read_file(box.path("three.aln"))), read_file(DATA + "/run/three.aln"));
  EXPECT_EQ(masked(read_file(box.path("three.html"))), read_file(DATA + "/run/three.html"));
  EXPECT_EQ(read_file(box.path("three.dnd")), read_file(DATA + "/run/three.dnd"));
  for (const char *line : {"#### File Type= GUIDE_TREE      Format= newick          Name= three.dnd",
                           "#### File Type= MSA             Format= aln             Name= three.aln",
                           "#### File Type= MSA             Format= html            Name= three.html"})
    EXPECT_NE(run.err.find(line), std::string::npos) << line;
  // the screen copy of a small alignment
  EXPECT_NE(run.out.find("CLUSTAL FORMAT for ZORVAK"), std::string::npos);
  // nothing else is left in the working folder, and a file named core stays
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(box.dir())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"core", "home", "tmp", "three.aln", "three.dnd", "three.html"}));
  EXPECT_EQ(read_file(box.path("core")), "not ours\n");

  // outside readers see the same rows
  const std::string rows = fasta_rows(read_file(DATA + "/run/three.fasta_aln"));
  const std::string bio = command_output(
      "/usr/bin/python3 -c \"import sys\nfrom Bio import AlignIO\nfor r in AlignIO.read(sys.argv[1], 'clustal'): "
      "print(r.id, str(r.seq))\" '" + box.path("three.aln") + "'");
  EXPECT_EQ(bio, rows);
  const std::string converted = box.path("clustalw.fa");
  command_output("clustalw -INFILE='" + box.path("three.aln") + "' -CONVERT -OUTPUT=FASTA -OUTFILE='" + converted +
                 "' 2>&1");
  EXPECT_EQ(fasta_rows(read_file(converted)), rows);
}

// "-outorder aligned": the rows come in the leaf order of the guide tree
// (a rooted tree, read as given).
TEST(AlignmentRun, AlignedOrderIsTheGuideTreeLeafOrder) {
  Sandbox box;
  const std::string out = box.path("ten.fa");
  const std::string tree = box.write(
      "ten.dnd",
      "((((seq1:0.1,seq3:0.1):0.1,((seq10:0.1,seq8:0.1):0.1,seq4:0.1):0.1):0.1,seq9:0.1):0.1,"
      "((seq2:0.1,seq7:0.1):0.1,(seq5:0.1,seq6:0.1):0.1):0.1);\n");
  const Zorvak_run run = box.run({DATA + "/ten.fa", "-outorder", "aligned", "-usetree", tree, "-method", "fast_pair",
                                  "-n_core", "1", "-output", "fasta_aln", "-outfile", out, "-quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> rows;
  std::istringstream in(read_file(out));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '>') rows.push_back(line.substr(1));
  EXPECT_EQ(rows, (std::vector<std::string>{"seq1", "seq3", "seq10", "seq8", "seq4", "seq9", "seq2", "seq7", "seq5",
                                            "seq6"}));
}

// A guide tree written by mafft --treeout ("1_seq1") names none of the
// sequences: refused with every name of each side, the count and the number
// prefix as the likely cause, in lines of their own.
TEST(AlignmentRun, AGuideTreeOfOtherNamesIsRefusedNameByName) {
  Sandbox box;
  const std::string tree = DATA + "/ten.mafft_treeout.tree";
  const Zorvak_run run = box.run({DATA + "/ten.fa", "-usetree", tree, "-outfile", "ten.aln", "-quiet"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ERROR: Sequence 1_seq1 in the tree [" + tree + "] is not in the alignment"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("ERROR: Sequence seq1 in the sequences is not in the tree [" + tree + "]"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("ERROR: 10 of the 10 names of the tree [" + tree + "] are not among the sequences and 10 of "
                         "the 10 sequences are not in the tree[FATAL:"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("10 of these tree names begin with a number and '_' (as 1_seq1): the tree's names "
                         "carry a number prefix, as the tree files of mafft --treeout do"),
            std::string::npos)
      << run.err;
  // every name of each side, the counts after them
  const size_t counts = run.err.find("ERROR: 10 of the 10 names");
  for (int k = 1; k <= 10; k++) {
    const std::string n = std::to_string(k);
    EXPECT_LT(run.err.find("Sequence " + n + "_seq" + n + " in the tree"), counts) << run.err;
    EXPECT_LT(run.err.find("Sequence seq" + n + " in the sequences"), counts) << run.err;
  }
  size_t longest = 0;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  EXPECT_LT(longest, 400u) << run.err;
  EXPECT_FALSE(path_exists(box.path("ten.aln")));
}

// The cDNA engines with the library's free gaps take the cDNA method's costs:
// two coding sequences share columns instead of being laid end to end.
TEST(AlignmentRun, CdnaEnginesAlignWithoutGivenGapCosts) {
  Sandbox box;
  const std::string genes = box.write("genes.fa",
                                      ">gene1\nccgtATGGCTAAAGAAGCTGGTCTGCTGAAAGGTCTGCGTTAAcgtacg\n"
                                      ">gene2\ncgATGGCGAAGGAGGCGGGCCTGCTCAAGGGCCTCCGCTAAggcatcga\n");
  for (const char *mode : {"fasta_cdna_pair_wise", "cfasta_cdna_pair_wise"}) {
    const std::string out = box.path(std::string(mode) + ".fa");
    const Zorvak_run run = box.run({genes, "-dp_mode", mode, "-method", "fast_pair", "-n_core", "1", "-output",
                                    "fasta_aln", "-outfile", out, "-quiet"});
    ASSERT_EQ(run.status, 0) << mode << "\n" << run.err;
    const std::map<std::string, std::string> rows = fasta_row_map(read_file(out));
    ASSERT_EQ(rows.size(), 2u) << mode;
    const std::string &a = rows.at("gene1"), &b = rows.at("gene2");
    ASSERT_EQ(a.size(), b.size()) << mode;
    int shared = 0;
    for (size_t c = 0; c < a.size(); c++) shared += a[c] != '-' && b[c] != '-';
    EXPECT_GE(shared, 40) << mode << "\n" << a << "\n" << b;
  }
}

// The guide tree is written like every output: under a temporary name, then
// checked and renamed; a write that fails ends the run naming the file; "no"
// computes the tree without keeping it.
TEST(AlignmentRun, GuideTreeFileIsWrittenLikeEveryOutput) {
  const std::vector<std::string> cheap = {"-method", "fast_pair", "-n_core", "1", "-quiet"};
  auto run = [&](Sandbox &box, const std::string &newtree) {
    std::vector<std::string> args = {DATA + "/ten.fa", "-newtree", newtree, "-outfile", box.path("ten.aln")};
    args.insert(args.end(), cheap.begin(), cheap.end());
    return box.run(args);
  };
  {
    Sandbox box;
    const Zorvak_run r = run(box, box.path("ten.dnd"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(box.path("ten.dnd")).compare(0, 2, "(\n"), 0);
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(box.dir())) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"home", "tmp", "ten.aln", "ten.aln.html", "ten.dnd"}));
  }
  {
    Sandbox box;
    const Zorvak_run r = run(box, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CANNOT WRITE /dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Wrong format in tree file"), std::string::npos) << r.err;
  }
  {
    Sandbox box;
    const Zorvak_run r = run(box, "no");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(path_exists(box.path("no")));
    EXPECT_EQ(read_file(box.path("ten.aln")).compare(0, 7, "CLUSTAL"), 0);
  }
}

// A guide tree left by an earlier run stays until the new tree takes its
// place: a refused or failed run keeps it, and a run is never given it as a
// precomputed tree unless it is named with -usetree.
TEST(AlignmentRun, OldGuideTreeStaysUntilTheNewOneIsWritten) {
  const std::string old_tree =
      "(seq1:0.1,(seq2:0.1,(seq3:0.1,(seq4:0.1,(seq5:0.1,(seq6:0.1,(seq7:0.1,(seq8:0.1,(seq9:0.1,seq10:0.1):0.1)"
      ":0.1):0.1):0.1):0.1):0.1):0.1):0.1);\n";
  const std::vector<std::string> cheap = {"-method", "fast_pair", "-n_core", "1"};
  auto run = [&](Sandbox &box, std::vector<std::string> args) {
    args.insert(args.begin(), "ten.fa");
    if (std::find(args.begin(), args.end(), "-method") == args.end())
      args.insert(args.end(), cheap.begin(), cheap.end());
    return box.run(args);
  };
  Sandbox fresh;
  fresh.write("ten.fa", read_file(DATA + "/ten.fa"));
  ASSERT_EQ(run(fresh, {}).status, 0);
  const std::string new_tree = read_file(fresh.path("ten.dnd"));
  ASSERT_NE(new_tree, old_tree);

  const std::vector<std::vector<std::string>> refused = {
      {"-method", "nosuch_method"}, {"-in", "Mnosuch_method"}, {"-matrix", "nosuch"},  {"-tree_mode", "nosuch"},
      {"-mode", "nosuch"},          {"-msa_mode", "nosuch"},   {"-dp_mode", "nosuch"}, {"-output", "nosuch"}};
  for (const auto &args : refused) {
    Sandbox box;
    box.write("ten.fa", read_file(DATA + "/ten.fa"));
    box.write("ten.dnd", old_tree);
    const Zorvak_run r = run(box, args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[1] << "\n" << r.err;
    EXPECT_EQ(read_file(box.path("ten.dnd")), old_tree) << args[0] << " " << args[1];
  }

  Sandbox box;
  box.write("ten.fa", read_file(DATA + "/ten.fa"));
  box.write("ten.dnd", old_tree);
  const Zorvak_run again = run(box, {});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("READ PRECOMPUTED TREE"), std::string::npos) << again.err;
  EXPECT_EQ(read_file(box.path("ten.dnd")), new_tree);
  // named with -usetree, the tree under the output name is read and kept
  box.write("ten.dnd", old_tree);
  const Zorvak_run used = run(box, {"-usetree", "ten.dnd", "-outorder", "aligned", "-output", "fasta_aln"});
  ASSERT_EQ(used.status, 0) << used.err;
  EXPECT_NE(used.err.find("READ PRECOMPUTED TREE: ten.dnd"), std::string::npos) << used.err;
  EXPECT_EQ(read_file(box.path("ten.dnd")), old_tree);
  std::istringstream rows(fasta_rows(read_file(box.path("ten.fasta_aln"))));
  std::vector<std::string> names;
  for (std::string line; std::getline(rows, line);) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"seq1", "seq2", "seq3", "seq4", "seq5", "seq6", "seq7", "seq8", "seq9",
                                             "seq10"}));
}

// With -usetree, -newtree names where the tree used is written, byte for
// byte as read, and announced as the guide tree; a -newtree that names the
// given file leaves it as it is, and "no" writes nothing.
TEST(AlignmentRun, NewtreeBesideUsetreeWritesTheTreeUsed) {
  const std::string given_tree =
      "(seq1:0.1,(seq2:0.1,(seq3:0.1,(seq4:0.1,(seq5:0.1,(seq6:0.1,(seq7:0.1,(seq8:0.1,(seq9:0.1,seq10:0.1):0.1)"
      ":0.1):0.1):0.1):0.1):0.1):0.1):0.1);\n";
  struct Case {
    std::string newtree, written;  // -newtree value, the file that then holds the tree ("" for none)
  };
  for (const Case &c : {Case{"asked.dnd", "asked.dnd"}, Case{"given.dnd", ""}, Case{"no", ""}}) {
    Sandbox box;
    box.write("given.dnd", given_tree);
    const Zorvak_run run = box.run({DATA + "/ten.fa", "-usetree", "given.dnd", "-newtree", c.newtree, "-method",
                                    "fast_pair", "-n_core", "1", "-output", "fasta_aln", "-outfile", "ten.fa_aln"});
    ASSERT_EQ(run.status, 0) << c.newtree << "\n" << run.err;
    EXPECT_NE(run.err.find("READ PRECOMPUTED TREE: given.dnd"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(box.path("given.dnd")), given_tree) << c.newtree;
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(box.dir())) names.insert(e.path().filename());
    std::set<std::string> expected = {"home", "tmp", "given.dnd", "ten.fa_aln"};
    if (!c.written.empty()) expected.insert(c.written);
    EXPECT_EQ(names, expected) << c.newtree;
    if (c.written.empty()) continue;
    EXPECT_EQ(read_file(box.path(c.written)), given_tree);
    EXPECT_NE(run.err.find("Format= newick          Name= " + c.written), std::string::npos) << run.err;
  }
}

// A set of one sequence is written as it is: no library, no guide tree.
TEST(AlignmentRun, OneSequenceIsWrittenWithoutTree) {
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/one.fa"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(masked(read_file(box.path("one.aln"))), read_file(DATA + "/run/one.aln"));
  EXPECT_EQ(masked(read_file(box.path("one.html"))), read_file(DATA + "/run/one.html"));
  EXPECT_FALSE(path_exists(box.path("one.dnd")));
  EXPECT_EQ(run.err.find("GUIDE_TREE"), std::string::npos) << run.err;
  // the modes whose distances come from k-tuples
  for (const char *mode : {"quickaln", "regular"}) {
    Sandbox other;
    const Zorvak_run k = other.run({DATA + "/one.fa", "-mode", mode, "-distance_matrix_mode", "ktup", "-output",
                                    "fasta_aln", "-outfile", other.path("out.fa")});
    ASSERT_EQ(k.status, 0) << mode << "\n" << k.err;
    EXPECT_EQ(fasta_rows(read_file(other.path("out.fa"))), fasta_rows(read_file(DATA + "/one.fa"))) << mode;
  }
}

// "-mode precomputed" keeps the alignment given by "-infile" column for
// column, however its gaps are placed; the guide tree comes from its
// identities and is read without the log line of the "tree" strategy.
TEST(AlignmentRun, PrecomputedModeKeepsTheGivenAlignment) {
  Sandbox box;
  const std::string given = DATA + "/precomputed.fasta_aln";
  const Zorvak_run run = box.run({DATA + "/three.fa", "-mode", "precomputed", "-infile", given, "-output",
                                  "fasta_aln", "-outfile", box.path("out.fasta_aln")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(box.path("out.fasta_aln")), read_file(DATA + "/run/precomputed.fasta_aln"));
  EXPECT_NE(run.err.find("Format= newick          Name= precomputed.dnd"), std::string::npos) << run.err;
  // the tree written by the first run is read by the second
  const Zorvak_run again =
      box.run({DATA + "/three.fa", "-msa_mode", "precomputed", "-usetree", box.path("precomputed.dnd"), "-infile",
               given, "-output", "fasta_aln", "-outfile", box.path("again.fasta_aln")});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("READ PRECOMPUTED TREE"), std::string::npos) << again.err;
  EXPECT_EQ(read_file(box.path("again.fasta_aln")), read_file(DATA + "/run/precomputed.fasta_aln"));
  // the "tree" strategy takes only the distances from such an alignment and
  // aligns the sequences anew
  const Zorvak_run tree = box.run({DATA + "/three.fa", "-weight", "no", "-distance_matrix_mode", "aln", "-infile",
                                   given, "-output", "fasta_aln", "-outfile", box.path("tree.fasta_aln")});
  ASSERT_EQ(tree.status, 0) << tree.err;
  const std::string realigned = read_file(box.path("tree.fasta_aln"));
  EXPECT_NE(realigned, read_file(DATA + "/run/precomputed.fasta_aln"));
  std::istringstream rows(fasta_rows(realigned));
  std::set<size_t> widths;
  std::map<std::string, std::string> residues;
  for (std::string name, row; rows >> name >> row;) {
    widths.insert(row.size());
    row.erase(std::remove(row.begin(), row.end(), '-'), row.end());
    residues[name] = row;
  }
  EXPECT_EQ(widths.size(), 1u) << realigned;
  std::istringstream input(fasta_rows(read_file(DATA + "/three.fa")));
  std::map<std::string, std::string> expected;
  for (std::string name, row; input >> name >> row;) expected[name] = row;
  EXPECT_EQ(residues, expected);
}

// Type PROTEIN_DNA: every protein is threaded on DNA (each residue followed
// by "oo"), the DNA stays, and the run aligns them with the protein defaults.
TEST(AlignmentRun, ProteinDnaAlignsThreadedProteinsWithDna) {
  const std::map<std::string, std::string> given = fasta_row_map(read_file(DATA + "/protein_dna.fa"));
  auto threaded = [](const std::string &p) {
    std::string t;
    for (char c : p) t += std::string(1, c) + "oo";
    return t;
  };
  const std::map<std::string, std::string> expected = {
      {"prot_a", threaded(given.at("prot_a"))}, {"prot_b", threaded(given.at("prot_b"))}, {"cds_a", given.at("cds_a")}};
  Sandbox box;
  for (const std::vector<std::string> &method : {std::vector<std::string>{}, {"-method", "slow_pair"}}) {
    std::vector<std::string> args = {DATA + "/protein_dna.fa", "-type", "PROTEIN_DNA", "-output", "fasta_aln",
                                     "-outfile", box.path("o.fa")};
    args.insert(args.end(), method.begin(), method.end());
    const Zorvak_run run = box.run(args);
    const std::string label = method.empty() ? "default methods" : method.back();
    ASSERT_EQ(run.status, 0) << label << "\n" << run.err;
    std::map<std::string, std::string> rows = fasta_row_map(read_file(box.path("o.fa")));
    ASSERT_EQ(rows.size(), 3u) << label;
    const size_t width = rows.begin()->second.size();
    for (auto &r : rows) {
      EXPECT_EQ(r.second.size(), width) << label << " " << r.first;
      r.second.erase(std::remove(r.second.begin(), r.second.end(), '-'), r.second.end());
      std::transform(r.second.begin(), r.second.end(), r.second.begin(),
                     [](char c) { return c == 'o' ? c : (char)toupper(c); });
    }
    EXPECT_EQ(rows, expected) << label;
  }
}

// DP modes whose engine gives no alignment of two groups are refused by name
// before the library is built; the diagnostic mode prints its model once.
TEST(AlignmentRun, DpModesThatAlignNoGroups) {
  Sandbox box;
  struct Case {
    const char *mode;
    const char *message;
  } cases[] = {
      {"proba_pair_wise", "-dp_mode proba_pair_wise only adds residue pairs to the library and aligns no sequences"},
      {"precomputed_pair_wise", "-dp_mode precomputed_pair_wise only scores the groups of a given alignment: use "
                                "-msa_mode precomputed with the alignment in -infile [FATAL:ZORVAK]"},
      {"cfasta_sw_pair_wise", "-dp_mode cfasta_sw_pair_wise cannot be used: cfasta_gotoh_pair_wise_sw not "
                              "implemented yet [FATAL:ZORVAK]"},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run({"-seq", DATA + "/ten.fa", "-dp_mode", c.mode, "-output", "fasta_aln"});
    EXPECT_EQ(run.status, 1) << c.mode;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.mode << "\n" << run.err;
    EXPECT_EQ(run.err.find("Library Total Size"), std::string::npos) << c.mode;
    EXPECT_EQ(run.err.find("COREDUMP"), std::string::npos) << c.mode << "\n" << run.err;
  }
  const Zorvak_run viterbi = box.run({DATA + "/three.fa", "-dp_mode", "seq_viterbi_pair_wise"});
  EXPECT_EQ(viterbi.status, 1);
  size_t models = 0;
  for (size_t at = viterbi.err.find("STATE 0: START"); at != std::string::npos;
       at = viterbi.err.find("STATE 0: START", at + 1))
    models++;
  EXPECT_EQ(models, 1u) << viterbi.err;
  EXPECT_EQ(viterbi.err.find("child process"), std::string::npos) << viterbi.err;
  // the precomputed strategy keeps its own engine whatever -dp_mode says
  const Zorvak_run kept = box.run({DATA + "/three.fa", "-msa_mode", "precomputed", "-dp_mode", "proba_pair_wise",
                                   "-infile", DATA + "/precomputed.fasta_aln", "-output", "fasta_aln", "-outfile",
                                   box.path("p.fasta_aln")});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(read_file(box.path("p.fasta_aln")), read_file(DATA + "/run/precomputed.fasta_aln"));
}

// The modes of the top local alignments are reports, not merges: the
// repeated Smith-Waterman prints each alignment of the first pair (its two
// rows, no pair used twice) and ends the run; the SIM engine chains its
// alignments to the run's, whatever the number of processes.
TEST(AlignmentRun, TopLocalAlignmentReports) {
  Sandbox box;
  for (const char *cores : {"1", "4"}) {
    const Zorvak_run run = box.run({DATA + "/repeats.fa", "-dp_mode", "gotoh_pair_wise_lalign", "-lalign_n_top", "3",
                                    "-n_core", cores});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("keeps only a local segment"), std::string::npos) << run.err;
    std::vector<std::string> blocks;
    for (size_t at = run.out.find("CLUSTAL"); at != std::string::npos;) {
      const size_t next = run.out.find("CLUSTAL", at + 1);
      blocks.push_back(run.out.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    ASSERT_EQ(blocks.size(), 3u) << cores << "\n" << run.out;
    for (const std::string &b : blocks) {
      EXPECT_NE(b.find("Nseq=2,"), std::string::npos) << b;
      EXPECT_EQ(std::count(blocks.begin(), blocks.end(), b), 1) << b;
    }
  }
  std::string first;
  for (const char *cores : {"1", "4"}) {
    const std::string out = box.path(std::string("sim") + cores + ".conc");
    const Zorvak_run run = box.run({DATA + "/repeats.fa", "-dp_mode", "sim_pair_wise_lalign", "-lalign_n_top", "3",
                                    "-n_core", cores, "-output", "conc_aln", "-outfile", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = read_file(out);
    size_t records = 0;
    for (size_t at = text.find("#### ZV REC SEPARATOR"); at != std::string::npos;
         at = text.find("#### ZV REC SEPARATOR", at + 1))
      records++;
    EXPECT_EQ(records, 3u) << text;
    if (first.empty()) first = text;
    EXPECT_EQ(text, first) << cores;
  }
}

// With the default weighting, distance_matrix_mode "aln" weights the
// sequences on the distances of the "-infile" alignment, whatever its row
// order, before the "tree" strategy reads it again for the guide tree.
TEST(AlignmentRun, AlnDistancesWeightTheSequences) {
  Sandbox box;
  const std::string given = DATA + "/precomputed.fasta_aln";
  std::string in_order;  // prot1, prot2, prot3 as in the sequence file
  for (const auto &r : fasta_row_map(read_file(given))) in_order += ">" + r.first + "\n" + r.second + "\n";
  std::vector<std::string> weights;
  for (const std::string &infile : {given, box.write("in_order.fasta_aln", in_order)}) {
    const std::string w = box.path("w" + std::to_string(weights.size()));
    const Zorvak_run run = box.run({DATA + "/three.fa", "-distance_matrix_mode", "aln", "-infile", infile,
                                    "-seq_weight", "zorvak", "-outseqweight", w, "-output", "fasta_aln", "-outfile",
                                    box.path("o.fasta_aln")});
    ASSERT_EQ(run.status, 0) << run.err;
    weights.push_back(read_file(w));
  }
  EXPECT_FALSE(weights[0].empty());
  EXPECT_EQ(weights[0], weights[1]);
  const Zorvak_run ktup = box.run({DATA + "/three.fa", "-seq_weight", "zorvak", "-outseqweight", box.path("wk"),
                                   "-output", "fasta_aln", "-outfile", box.path("k.fasta_aln")});
  ASSERT_EQ(ktup.status, 0) << ktup.err;
  EXPECT_NE(read_file(box.path("wk")), weights[0]);
}

// "-tree": the neighbour-joining tree of the identity distances of the
// aligned rows; on three leaves every path is the pair's distance.
TEST(AlignmentRun, PhylogeneticTreeOnIdentityDistances) {
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/three.fa", "-output", "fasta_aln", "-tree"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("#### File Type= PHYLOGENIC_TREE Format= newick          Name= three.ph"),
            std::string::npos) << run.err;
  std::map<std::string, std::string> row;
  std::istringstream rows(fasta_rows(read_file(box.path("three.fasta_aln"))));
  for (std::string name, text; rows >> name >> text;) row[name] = text;
  std::smatch m;
  const std::string tree = read_file(box.path("three.ph"));
  ASSERT_TRUE(std::regex_match(tree, m, std::regex("\\(\\((\\w+):([0-9.]+),(\\w+):([0-9.]+)\\):([0-9.]+),(\\w+):([0-9.]+)\\);\n")))
      << tree;
  const std::string a = m[1], b = m[3], c = m[6];
  const double la = std::stod(m[2]), lb = std::stod(m[4]), lab = std::stod(m[5]), lc = std::stod(m[7]);
  auto distance = [&](const std::string &x, const std::string &y) {
    int same = 0, both = 0;
    for (size_t i = 0; i < row[x].size(); i++)
      if (row[x][i] != '-' && row[y][i] != '-') {
        both++;
        same += row[x][i] == row[y][i];
      }
    return (100 - 100 * same / both) / 100.0;
  };
  EXPECT_NEAR(la + lb, distance(a, b), 1e-4);
  EXPECT_NEAR(la + lab + lc, distance(a, c), 1e-4);
  EXPECT_NEAR(lb + lab + lc, distance(b, c), 1e-4);
}

// Runs of one batch that set settings (the command line's "-setenv",
// "-email", "-debug" and "-flip", the phylip writer's line length), each
// followed by the threaded phases on two workers (library production,
// relaxation, evaluation): the settings are written before the threads run
// (the debug build ends a run that writes one while they run) and the
// outputs are those of one worker.
TEST(AlignmentRun, ThreadedPhasesAfterTheSettingWriters) {
  Sandbox box;
  const std::string run_words =
      "zorvak " + DATA + "/three.fa -n_core 2 -setenv ZV_RUN_SETTING 1 -email someone@example.org -debug 0 -flip 0";
  const std::string batch =
      box.write("batch.txt", run_words + " -output phylip\n" + run_words + " -output fasta_aln\n");
  const Zorvak_run run = box.run({"-batch", batch});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("INTERNAL ERROR"), std::string::npos) << run.err;
  EXPECT_TRUE(path_exists(box.path("three.phylip")));
  // the line length the phylip writer set stays for the second run
  EXPECT_EQ(fasta_row_map(read_file(box.path("three.fasta_aln"))),
            fasta_row_map(read_file(DATA + "/run/three.fasta_aln")));
  EXPECT_EQ(read_file(box.path("three.dnd")), read_file(DATA + "/run/three.dnd"));
}

// A quiet run writes nothing on standard error, whatever the number of
// processes (the final evaluation shows its progress on the log stream).
TEST(AlignmentRun, QuietRunsAreQuietAtEveryProcessCount) {
  Sandbox box;
  for (const char *cores : {"1", "2"}) {
    const Zorvak_run run = box.run({DATA + "/three.fa", "-quiet", "-n_core", cores, "-outfile",
                                    box.path(std::string("q") + cores + ".aln")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << cores;
    EXPECT_EQ(run.out, "") << cores;
  }
  const Zorvak_run shown = box.run({DATA + "/three.fa", "-n_core", "1", "-outfile", box.path("s.aln")});
  EXPECT_NE(shown.err.find("[Final Evaluation]"), std::string::npos) << shown.err;
}

TEST(AlignmentRun, OutputFormatsAreTheSameForAnyProcessCount) {
  Sandbox one, eight;
  const Zorvak_run a = one.run({DATA + "/three.fa", "-output", "fasta_aln,msf", "-n_core", "1"});
  const Zorvak_run b = eight.run({DATA + "/three.fa", "-output", "fasta_aln,msf", "-n_core", "8"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char *name : {"three.fasta_aln", "three.msf", "three.dnd"}) {
    EXPECT_EQ(read_file(one.path(name)), read_file(DATA + std::string("/run/") + name)) << name;
    EXPECT_EQ(read_file(eight.path(name)), read_file(one.path(name))) << name;
  }
  EXPECT_FALSE(path_exists(one.path("three.aln")));
}

}  // namespace
