// Splitting a run's set into the groups of its guide tree ("-split"), keeping
// one sequence per group ("-trim"), and the reformatting steps that trim
// through child runs ("+trimZV") or tree groups ("+trimZV2").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// name -> row of a FASTA file, in file order.
std::vector<std::pair<std::string, std::string>> fasta_records(const std::string &text) {
  // Text before the first header is dropped, since there is no record to add it to. A repeated
  // name stays as two records, which lets a caller notice duplicates that names_of would merge.
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The name ends at the first blank or tab: for ">a1 x" the blank is at 3, so two characters
    // are taken. Without a blank the count stays huge and substr takes the rest of the line.
    if (!line.empty() && line[0] == '>')
      rows.push_back({line.substr(1, line.find_first_of(" \t") - 1), ""});
    else if (!rows.empty())
      rows.back().second += line;
  }
  return rows;
}

std::set<std::string> names_of(const std::string &text) {
  std::set<std::string> names;
  for (const auto &r : fasta_records(text)) names.insert(r.first);
  return names;
}

void vremove_test_file(const std::string &path) { std::remove(path.c_str()); }

// Entries starting with a dot are left out, among them "." and "..". A folder that cannot be
// opened gives an empty set.
std::set<std::string> files_in(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Three families: four close variants of one protein, three of another,
// and one unrelated sequence; families share under 30 % identity.
const std::vector<std::pair<std::string, std::string>> FAMILIES = {
    {"a1", "MKVLAAGIVGLSTQEWRHNPCDYFGKATLE"}, {"a2", "MKVLAAGIVGLSTQEWRHNPCDYFGKATLD"},
    {"a3", "MKVLSAGIVGLSTQEWRHNPCEYFGKATLE"}, {"a4", "MRVLAAGIVGLSTQDWRHNPCDYFGKVTLE"},
    {"b1", "WPHSTRQNDEFLCMAKYGIVWRTSPQHNCD"}, {"b2", "WPHSTRQNDEFLCMAKYGIVWRTSPQHNCE"},
    {"b3", "WPHGTRQNDEFLCMAKYGLVWRTSPQHNCD"}, {"c1", "HDERKQNSTYWFCMPGAVILHDERKQNSTY"}};

// The families as a FASTA file in the folder (gapped rows when gapped).
std::string families(const Sandbox &box, const std::string &name, bool gapped = true) {
  // The gap goes after the tenth residue of every row, so the 30 residues become 31 columns and
  // the rows stay aligned with each other.
  std::string text;
  for (const auto &[n, row] : FAMILIES) text += ">" + n + "\n" + (gapped ? row.substr(0, 10) + "-" + row.substr(10) : row) + "\n";
  return box.write(name, text);
}

// Reads the count that follows the 15 characters of "SPLIT DATASET: " on the error stream, or
// gives -1 when the run printed no such line, so that a missing report never equals an expected
// count.
int groups_of(const std::string &err) {
  const size_t at = err.find("SPLIT DATASET: ");
  return at == std::string::npos ? -1 : atoi(err.c_str() + at + 15);
}

// Number of families with a member among the names.
size_t families_in(const std::set<std::string> &names) {
  // The first letter of a name is its family, so {a1, a4, c1} counts as 2. New entries in FAMILIES
  // must keep to this naming.
  std::set<char> f;
  for (const std::string &n : names) f.insert(n[0]);
  return f.size();
}

// The threshold of 60 lies between the families and their members: the two least alike members, a3
// and a4, differ in 5 of 30 residues and so share 83 %, while different families stay under 30 %.
TEST(SplitRun, GroupsAreTheFamilies) {
  Sandbox box;
  const std::string aln = families(box, "set.fa");
  const Zorvak_run run = box.run({"-infile", aln, "-convert", "-split", "1", "-split_score_thres", "60"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(groups_of(run.err), 3) << run.err;
  std::set<std::string> seen;
  for (int g = 1; g <= 3; g++) {
    const std::string file = box.path("set.split." + std::to_string(g) + ".clustalw");
    ASSERT_TRUE(path_exists(file)) << file << "\n" << run.err;
    EXPECT_NE(run.err.find("SPLIT_GROUP " + std::to_string(g) + " ;"), std::string::npos);
    std::istringstream in(read_file(file));
    std::string line;
    std::set<std::string> here;
    std::getline(in, line);
    // Sequence rows are told from the other lines by a digit 1 to 4 in the second column, and the
    // first two characters are the name. A longer name or a higher number in FAMILIES would need a
    // change here. Names repeated in later blocks merge in the set.
    while (std::getline(in, line))
      if (line.size() > 2 && line[0] != ' ' && line[1] >= '1' && line[1] <= '4') here.insert(line.substr(0, 2));
    EXPECT_EQ(families_in(here), 1u) << read_file(file);
    seen.insert(here.begin(), here.end());
  }
  // Together with the check of one family per file, this shows that no sequence was lost in the
  // split.
  EXPECT_EQ(seen.size(), FAMILIES.size());
}

TEST(SplitRun, TrimKeepsOneSequencePerFamilyAndTheProtectedOnes) {
  Sandbox box;
  const std::string aln = families(box, "set.fa");
  // one per family, plus the protected ones (names, or one file of them)
  const std::string file = box.write("keep.fa", ">b3\nWPHGTRQNDEFLCMAKYGLVWRTSPQHNCD\n>a4\nMRVLAAGIVGLSTQDWRHNPCDYFGKVTLE\n");
  // Each case pairs the words given after "-seq_to_keep" with the names that must survive. In the
  // second case the only word is a file, and the names come from its records.
  struct {
    std::vector<std::string> keep, names;
  } cases[] = {{{"c1", "a1", "a4"}, {"c1", "a1", "a4"}}, {{file}, {"b3", "a4"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keep.size());
    // The number of words, 3 or 1, gives each case its own output file, so one case cannot read
    // the result of the other.
    const std::string out = box.path("kept" + std::to_string(c.keep.size()) + ".fa");
    std::vector<std::string> args = {"-infile", aln, "-convert", "-trim", "1", "-trimfile=" + out,
                                     "-split_score_thres", "60"};
    if (!c.keep.empty()) args.push_back("-seq_to_keep");
    args.insert(args.end(), c.keep.begin(), c.keep.end());
    const Zorvak_run run = box.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(groups_of(run.err), 3) << run.err;
    EXPECT_NE(run.err.find("TRIM_SEQ: Kept sequence"), std::string::npos) << run.err;
    const auto kept = fasta_records(read_file(out));
    std::set<std::string> names;
    for (const auto &[name, row] : kept) {
      // insert reports false for a name already present, which catches a protected sequence
      // written once for itself and again for its group.
      EXPECT_TRUE(names.insert(name).second) << name << " twice";
      EXPECT_EQ(row.size(), kept[0].second.size()) << name;
    }
    EXPECT_GE(kept.size(), 3u) << read_file(out);
    // A protected sequence may also be the one kept for its group, so the total is a range: 3 to 6
    // for the three names, 3 to 5 for the file of two.
    EXPECT_LE(kept.size(), 3u + c.names.size()) << read_file(out);
    EXPECT_EQ(families_in(names), 3u);
    for (const std::string &k : c.names) EXPECT_TRUE(names.count(k)) << k;
  }
}

// A set of one has no pair to compare, yet it must still be reported as one group and written out
// unchanged. With no "-trimfile" the output name is built from the input's, one.fa giving
// one.trim.fasta_aln.
TEST(SplitRun, OneSequenceIsOneGroup) {
  Sandbox box;
  const std::string one = box.write("one.fa", ">a1\n" + FAMILIES[0].second + "\n");
  const Zorvak_run run = box.run({"-infile", one, "-convert", "-trim", "1", "-split_score_thres", "50"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(groups_of(run.err), 1) << run.err;
  EXPECT_EQ(read_file(box.path("one.trim.fasta_aln")), ">a1\n" + FAMILIES[0].second + "\n");
}

TEST(TrimReformatSteps, TrimZvReachesTheCountByChildRunsAndLeavesNoFiles) {
  Sandbox box;
  const std::string aln = families(box, "set.fa");
  // Taken after the input is written, so the comparison at the end shows only what the runs
  // themselves left behind.
  const std::set<std::string> before = files_in(box.dir());
  std::map<std::string, std::set<std::string>> kept;
  for (const char *param : {"N3", "S0#Ka2", "N8"}) {
    SCOPED_TRACE(param);
    const std::string out = box.path("out.fa");
    const Zorvak_run run = box.run({"-other_pg", "seq_reformat", "-in", aln, "-action", "+trimZV", param, "-output",
                                    "fasta_seq", "-out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    kept[param] = names_of(read_file(out));
    // Removing the output keeps a later round from reading an old result, and keeps the final
    // folder listing comparable with the first.
    vremove_test_file(out);
  }
  EXPECT_EQ(kept["N3"].size(), 3u);
  EXPECT_EQ(families_in(kept["N3"]), 3u);
  // at 0 % the whole set is one group: its typical sequence and a2
  EXPECT_TRUE(kept["S0#Ka2"].count("a2"));
  // The size is 1 if a2 is itself the typical sequence and 2 otherwise.
  EXPECT_LE(kept["S0#Ka2"].size(), 2u);
  // Eight is the size of the whole set, so nothing may be trimmed.
  EXPECT_EQ(kept["N8"].size(), 8u);
  EXPECT_EQ(files_in(box.dir()), before);
}

// The rows are written without the gap column here, and the message about the approximate
// alignment proves that the extra step ran. The outcome must still be one sequence from each of
// the three families.
TEST(TrimReformatSteps, TrimZvAlignsUnalignedSetsFirst) {
  Sandbox box;
  const std::string set = families(box, "plain.fa", false);
  const Zorvak_run run = box.run({"-other_pg", "seq_reformat", "-in", set, "-action", "+trimZV", "S60", "-output",
                                  "fasta_seq", "-out", box.path("three.fa")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("trimZV: computation of an Approximate MSA  ["), std::string::npos) << run.err;
  const std::set<std::string> names = names_of(read_file(box.path("three.fa")));
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(families_in(names), 3u);
}

TEST(TrimReformatSteps, TrimZv2KeepsOneSequencePerTreeGroup) {
  Sandbox box;
  const std::string aln = families(box, "set.fa");
  const std::set<std::string> before = files_in(box.dir());
  // The first element names its type so that the type of the list can be deduced; the second is
  // then converted to it.
  for (const std::vector<std::string> &words : {std::vector<std::string>{"NSEQ", "3"}, {"MINID", "60", "idmat"}}) {
    SCOPED_TRACE(words[0]);
    const std::string out = box.path("groups.fa");
    std::vector<std::string> args = {"-other_pg", "seq_reformat", "-in", aln, "-action", "+trimZV2"};
    // The words are parameters of "+trimZV2", so they must directly follow it, ahead of "-output".
    args.insert(args.end(), words.begin(), words.end());
    args.insert(args.end(), {"-output", "fasta_aln", "-out", out});
    const Zorvak_run run = box.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // one per group of the tree (an unrooted tree may cut a family in two)
    const size_t at = run.err.find("Split in ");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::set<std::string> names = names_of(read_file(out));
    // The expected size is the count the run itself prints after the 9 characters of "Split in ",
    // because the number of tree groups is not fixed by the families alone.
    EXPECT_EQ(names.size(), (size_t)atoi(run.err.c_str() + at + 9)) << run.err;
    if (words[0] == "MINID") {
      EXPECT_EQ(families_in(names), 3u);  // no family reaches 60 % with another
    }
    // Guards against a run that reports eight groups and passes the set through untrimmed, which
    // the comparison with the printed count would accept.
    EXPECT_LT(names.size(), FAMILIES.size());
    vremove_test_file(out);
  }
  EXPECT_EQ(files_in(box.dir()), before);
}

}  // namespace
