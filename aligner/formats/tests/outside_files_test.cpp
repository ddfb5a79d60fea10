// Files that outside tools write (data/outside, made by make_fixtures.sh with
// clustalo, mafft, kalign, muscle 5 and 3.8, probcons, seqret and Biopython;
// msaprobs.aln by hand, MSAPROBS's first line over probcons's blocks; the
// emboss_* files of emboss-test, structures/ of mustang-testdata, and
// MrBayes' trees in mrbayes/) read through the
// built zorvak as a user reads them: seq_reformat, the aligner and
// aln_compare give every row, by name, as Biopython reads it from the same
// file (data/outside/expected/<file>.rows; of an EMBL file, as seqret reads
// it: Biopython names EMBL records by accession and version; of an NBRF or
// a PDB file, as seqret reads it). Then Clustal blocks through every input
// route, structures among other inputs, and MrBayes' trees.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kOutside = ZV_OUTSIDE_FILES;

using Rows = std::map<std::string, std::string>;

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A name as the readers clean it: cut at white space, ; ( ) , : # > < '
// made '_'.
std::string clean_name(std::string n) {
  n = n.substr(0, n.find_first_of(" \t"));
  for (char &c : n)
    if (std::string(";(),:#><'").find(c) != std::string::npos) c = '_';
  return n;
}

// Residues upper-cased, every gap written '-'.
std::string normal_row(const std::string &r) {
  std::string o;
  for (char c : r) {
    if (isspace((unsigned char)c)) continue;
    o += c == '.' || c == '~' ? '-' : (char)toupper((unsigned char)c);
  }
  return o;
}

std::string ungapped(const std::string &r) {
  std::string o;
  for (char c : r)
    if (c != '-') o += c;
  return o;
}

// Biopython's reading: "id<TAB>row" lines.
Rows expected_rows(const std::string &file) {
  Rows rows;
  std::istringstream in(slurp(kOutside / "expected" / (file + ".rows")));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    rows[clean_name(line.substr(0, tab))] = normal_row(line.substr(tab + 1));
  }
  return rows;
}

Rows fasta_rows(const std::string &text) {
  Rows rows;
  std::istringstream in(text);
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      name = line.substr(1, line.find_first_of(" \t") == std::string::npos ? std::string::npos
                                                                             : line.find_first_of(" \t") - 1);
      rows[name];
    } else if (!name.empty()) {
      rows[name] += normal_row(line);
    }
  }
  return rows;
}

// The rows without the columns that are gaps in every row.
Rows without_gap_columns(Rows rows) {
  size_t width = 0;
  for (const auto &r : rows) width = std::max(width, r.second.size());
  std::vector<bool> keep(width, false);
  for (const auto &r : rows)
    for (size_t c = 0; c < r.second.size(); c++)
      if (r.second[c] != '-') keep[c] = true;
  for (auto &r : rows) {
    std::string o;
    for (size_t c = 0; c < r.second.size(); c++)
      if (keep[c]) o += r.second[c];
    r.second = o;
  }
  return rows;
}

Rows ungapped_rows(Rows rows) {
  for (auto &r : rows) r.second = ungapped(r.second);
  return rows;
}

bool aligned(const Rows &rows) {
  for (const auto &r : rows)
    if (r.second.size() != rows.begin()->second.size()) return false;
  return true;
}

struct Program_run {
  int status = -1;
  std::string err;
};

class OutsideFiles : public testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    const char *base = getenv("ZV_TEST_PRIVATE_DIR");
    std::string pattern = (base ? std::string(base) + "/" : testing::TempDir()) + "outside_files.XXXXXX";
    ASSERT_TRUE(mkdtemp(&pattern[0]));
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // zorvak with the words, in the work folder; standard output to out (a
  // file of the work folder), standard error kept.
  Program_run zorvak(const std::vector<std::string> &words, const std::string &out = "stdout") const {
    std::string command = "cd '" + (dir_ / "work").string() + "' && HOME='" + (dir_ / "home").string() +
                          "' TMPDIR='" + (dir_ / "tmp").string() + "' '" + ZV_ZORVAK + "'";
    for (const std::string &w : words) command += " '" + w + "'";
    command += " > '" + out + "' 2> '" + (dir_ / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    Program_run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = slurp(dir_ / "stderr");
    return r;
  }
  Rows output(const std::string &name) const { return fasta_rows(slurp(dir_ / "work" / name)); }

  fs::path dir_;
};

// What every program may say on standard error about a file: nothing but
// kalign's MSF header, whose Len: and Check: are not those of its rows.
void expect_no_warning(const std::string &file, const Program_run &r) {
  if (file == "kalign.msf")
    EXPECT_NE(r.err.find("the check sums of 4 MSF rows are not their header's Check:; the rows are read as written"),
              std::string::npos)
        << r.err;
  else
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
}

TEST_P(OutsideFiles, ReadAsBiopythonReadsThem) {
  const std::string file = GetParam();
  const std::string path = (kOutside / file).string();
  const Rows bio = expected_rows(file);
  ASSERT_FALSE(bio.empty()) << file;
  const bool alignment = aligned(bio);

  // seq_reformat: the rows as written (sequence files: the residues)
  Program_run r = zorvak({"-other_pg", "seq_reformat", "-in", path, "-output", "fasta_aln"}, "reformat.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_no_warning(file, r);
  const Rows reformat = output("reformat.fa");
  if (alignment) EXPECT_EQ(without_gap_columns(reformat), without_gap_columns(bio)) << "seq_reformat";
  else EXPECT_EQ(ungapped_rows(reformat), ungapped_rows(bio)) << "seq_reformat";

  // the aligner: every residue of every sequence
  r = zorvak({path, "-output", "fasta_aln", "-outfile", "aligned.fa"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_no_warning(file, r);
  EXPECT_EQ(ungapped_rows(output("aligned.fa")), ungapped_rows(bio)) << "aligner";

  // aln_compare: the alignment of al1 as it read it (EMBL entries, gaps
  // and all, are sequences: no alignment input)
  if (!alignment || file.find("embl") != std::string::npos) return;
  r = zorvak({"-other_pg", "aln_compare", "-al1", path, "-al2", path, "-output_aln", "-output_aln_format",
              "fasta_aln", "-output_aln_file", "compared.fa"},
             "report");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_no_warning(file, r);
  EXPECT_EQ(without_gap_columns(output("compared.fa")), without_gap_columns(bio)) << "aln_compare";
}

INSTANTIATE_TEST_SUITE_P(Tools, OutsideFiles,
                         testing::Values("clustalo.fasta", "clustalo.aln", "clustalo.msf", "clustalo.sto",
                                         "mafft.fasta", "mafft.aln", "kalign.fasta", "kalign.msf", "muscle.fasta",
                                         "seqret.msf", "seqret.pir", "seqret.aln", "seqret.fasta", "seqret.embl",
                                         "biopython.aln", "biopython.sto", "biopython.fasta", "biopython.embl",
                                         "muscle3.aln", "probcons.aln", "msaprobs.aln", "kalign.clu",
                                         "seqret.nbrf", "emboss_dna.nbrf", "emboss_dna.m-embl", "emboss_2hhb.ent"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           std::string n = info.param;
                           for (char &c : n)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return n;
                         });

// Structure files among other inputs, by every way of naming an input:
// every chain of every structure is aligned with the sequences (the classic
// entry's four chains, a file of ATOM records alone by its residues), and
// seq_reformat reads the same chains.
TEST_F(OutsideFiles, StructuresAmongOtherInputs) {
  const std::string ard = (kOutside / "structures" / "1ard.pdb").string(),
                    zaa = (kOutside / "structures" / "1zaa1.pdb").string(),
                    hhb = (kOutside / "emboss_2hhb.ent").string(), family = (kOutside / "family.fa").string();
  Rows all = expected_rows("structures");
  for (const auto &r : expected_rows("emboss_2hhb.ent")) all.insert(r);
  Rows fasta;
  for (const auto &r : fasta_rows(slurp(kOutside / "family.fa"))) fasta[r.first] = ungapped(r.second);
  all.insert(fasta.begin(), fasta.end());
  const std::vector<std::vector<std::string>> routes = {
      {ard, zaa, hhb, family}, {"-seq", ard, zaa, hhb, family}, {"-seq", family, "-in", "P" + ard, "P" + zaa, "P" + hhb}};
  for (const auto &route : routes) {
    SCOPED_TRACE(route[0] + " " + route[1]);
    std::vector<std::string> words = route;
    words.insert(words.end(), {"-output", "fasta_aln", "-outfile", "aligned.fa"});
    const Program_run r = zorvak(words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ungapped_rows(output("aligned.fa")), all);
    fs::remove(dir_ / "work" / "aligned.fa");
  }
  const Rows structures = expected_rows("structures");
  for (const std::string &file : {ard, zaa}) {
    SCOPED_TRACE(file);
    const Program_run r = zorvak({"-other_pg", "seq_reformat", "-in", file, "-output", "fasta_aln"}, "one.fa");
    ASSERT_EQ(r.status, 0) << r.err;
    const Rows one = output("one.fa");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->second, structures.at(one.begin()->first));
  }
}

// MrBayes' trees (a tiny run of mb on mrbayes/tiny.nex: its consensus tree
// and the trees of a run, tab-indented, under a lower-case translate) are
// read whole: seq_reformat writes every tree with the taxa's names, and
// -usetree takes the consensus tree and refuses a file of several trees.
TEST_F(OutsideFiles, MrBayesTreesThroughEveryTreeRoute) {
  const fs::path mb = kOutside / "mrbayes";
  const std::vector<std::string> taxa = {"Tarsius_syrichta", "Lemur_catta", "Homo_sapiens", "Pan", "Gorilla"};
  for (const auto &file : std::vector<std::pair<std::string, size_t>>{{"tiny.nex.con.tre", 1}, {"tiny.nex.run1.t", 3}}) {
    SCOPED_TRACE(file.first);
    Program_run r =
        zorvak({"-other_pg", "seq_reformat", "-in", (mb / file.first).string(), "-output", "newick"}, "trees.nwk");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(slurp(dir_ / "work" / "trees.nwk"));
    std::vector<std::string> trees;
    for (std::string line; std::getline(in, line);) trees.push_back(line);
    ASSERT_EQ(trees.size(), file.second);
    for (const std::string &t : trees) {  // every taxon by its name, no number left
      for (const std::string &taxon : taxa) EXPECT_NE(t.find(taxon), std::string::npos) << t;
      EXPECT_FALSE(std::regex_search(t, std::regex("[(,][0-9]+[:\\[]"))) << t;
      EXPECT_EQ(t.back(), ';') << t;
    }
    r = zorvak({(mb / "tiny.fa").string(), "-usetree", (mb / file.first).string(), "-output", "fasta_aln", "-outfile",
                "aligned.fa"});
    if (file.second == 1) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(output("aligned.fa").size(), taxa.size());
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("NEXUS file " + (mb / file.first).string() + " holds 3 trees where a tree file holds one"),
                std::string::npos)
          << r.err;
    }
    fs::remove(dir_ / "work" / "aligned.fa");
  }
}

// A Stockholm file, and the Clustal blocks of another program under its own
// first line (one identification for all of them), are read by every way
// of naming an input, as an MSF or a Clustal file is (the plain name,
// seq_reformat and aln_compare are ReadAsBiopythonReadsThem).
TEST_F(OutsideFiles, StockholmAndPeersClustalByEveryInputRoute) {
  for (const char *file : {"clustalo.sto", "probcons.aln"}) {
    const std::string path = (kOutside / file).string();
    const Rows bio = ungapped_rows(expected_rows(file));
    const std::vector<std::vector<std::string>> routes = {
        {"-seq", path}, {"-aln", path}, {"-in", "S" + path}, {"-in", "A" + path}};
    for (const auto &route : routes) {
      SCOPED_TRACE(std::string(file) + ": " + route[0] + " " + route[1]);
      std::vector<std::string> words = route;
      words.insert(words.end(), {"-output", "fasta_aln", "-outfile", "aligned.fa"});
      const Program_run r = zorvak(words);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ungapped_rows(output("aligned.fa")), bio);
      fs::remove(dir_ / "work" / "aligned.fa");
    }
  }
}

// A Clustal file read by every program and input route joins its blocks
// alike: by place where every block lists the same names in the same order,
// else by name, a name twice in a block refused.
TEST_F(OutsideFiles, ClustalBlocksByEveryInputRoute) {
  struct Layout {
    const char *file, *text;
    Rows rows;              // by name, ungapped
    const char *refusal;  // else the message
  };
  const Layout layouts[] = {
      {"same_order.aln", "CLUSTAL W\n\na  MKVLA\na  MKILA\nb  PPPPP\n\na  WWDE\na  GGHK\nb  CCCC\n",
       {{"a", "MKVLAWWDE"}, {"a_1", "MKILAGGHK"}, {"b", "PPPPPCCCC"}}, nullptr},
      {"reordered.aln", "CLUSTAL W\n\na  MKVLA\nb  MKILA\n\nb  WWDE\na  GGHK\n",
       {{"a", "MKVLAGGHK"}, {"b", "MKILAWWDE"}}, nullptr},
      {"dup_rev.aln", "CLUSTAL W\n\na  MKVLA\na  MKILA\nb  PPPPP\n\nb  WWDE\na  GGHK\na  CCCC\n", {},
       "dup_rev.aln is NOT an MSA in Clustalw format: row a at line 4 appears twice in its block, and the blocks do "
       "not all list the same names in the same order"},
  };
  const std::vector<std::vector<std::string>> routes = {
      {"-other_pg", "seq_reformat", "-in", "@", "-output", "fasta_aln"},
      {"@", "-output", "fasta_aln", "-outfile", "out.fa"},
      {"-seq", "@", "-output", "fasta_aln", "-outfile", "out.fa"},
      {"-aln", "@", "-output", "fasta_aln", "-outfile", "out.fa"},
      {"-in", "S@", "-output", "fasta_aln", "-outfile", "out.fa"},
      {"-in", "A@", "-output", "fasta_aln", "-outfile", "out.fa"},
      {"-other_pg", "aln_compare", "-al1", "@", "-al2", "@", "-output_aln", "-output_aln_format", "fasta_aln",
       "-output_aln_file", "out.fa"}};
  for (const Layout &l : layouts) {
    const fs::path file = dir_ / "work" / l.file;
    std::ofstream(file) << l.text;
    for (const auto &route : routes) {
      std::vector<std::string> words = route;
      for (std::string &w : words)
        if (w.find('@') != std::string::npos) w.replace(w.find('@'), 1, file.string());
      SCOPED_TRACE(std::string(l.file) + ": " + route[0] + " " + route[1]);
      const bool reformat = route[1] == "seq_reformat";
      const Program_run r = zorvak(words, reformat ? "out.fa" : "stdout");
      if (l.refusal) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(l.refusal), std::string::npos) << r.err;
      } else {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ungapped_rows(output("out.fa")), l.rows);
      }
      fs::remove(dir_ / "work" / "out.fa");
    }
  }
}

// Layouts that are not input formats (PHYLIP, SELEX, a NEXUS DATA block)
// are refused with a message that says which formats are read, or why a
// NEXUS file gives nothing.
TEST_F(OutsideFiles, UnreadLayoutsAreNamed) {
  const std::string formats_read =
      "Formats read from their contents: FASTA, PIR, SwissProt, Clustal (also the Clustal blocks of MUSCLE, "
      "PROBCONS, MSAPROBS and Kalign under their own first line), MSF, Stockholm, BLAST reports, PDB structures, "
      "libraries and Newick trees. Not read: PHYLIP, SELEX and the alignment (DATA or CHARACTERS) block of a NEXUS "
      "file";
  for (const char *file : {"clustalo.phy", "clustalo.selex", "biopython.nex"}) {
    SCOPED_TRACE(file);
    const std::string path = (kOutside / "unread" / file).string();
    Program_run r = zorvak({"-other_pg", "seq_reformat", "-in", path, "-output", "fasta_aln"});
    EXPECT_EQ(r.status, 1);
    if (std::string(file) == "biopython.nex")
      EXPECT_NE(r.err.find("biopython.nex holds no tree (no TREES block); the alignment of a NEXUS DATA or "
                           "CHARACTERS block is not read [FATAL:ZORVAK]"),
                std::string::npos)
          << r.err;
    else
      EXPECT_NE(r.err.find("\nFORMAT of file " + path + " Not Supported[FATAL:ZORVAK]\n" + formats_read),
                std::string::npos)
          << r.err;
    r = zorvak({path, "-output", "fasta_aln", "-outfile", "aligned.fa"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The format of " + path + " is not supported. " + formats_read), std::string::npos)
        << r.err;
  }
}

}  // namespace
