// The local-domain mode: the concatenated sequence and its index, cutting
// a domain, the two library hooks and the retry on a weaker scale; then
// whole runs on a small set of repeats, once and through the command loop.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/local_domain.h"
#include "driver_test_support.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// A library without entries on three sequences of 10, 20 and 30 residues,
// switched into the mode.
struct Domain_list {
  Sequence *S;
  Constraint_list *CL;
  Domain_list() {
    S = zvt::make_seq({{"s1", std::string(10, 'A')}, {"s2", std::string(20, 'C')}, {"s3", std::string(30, 'D')}});
    CL = declare_constraint_list_simple(S);
    CL->pw_parameters_set = 1;
    CL->maximise = 1;
    CL->gop = -200;
    CL->gep = -100;
    CL->normalise = 1000;
    snprintf(CL->dp_mode, sizeof CL->dp_mode, "domain_pair_wise");
    CL->fennic = static_cast<Fennic *>(vcalloc(1, sizeof(Fennic)));
    CL->fennic->scale = -50;
    prepare_cl_for_fennic(CL);
  }
  ~Domain_list() {
    free_int(CL->packed_seq_index, -1);
    CL->packed_seq_index = nullptr;
    free_sequence(free_constraint_list(CL), -1);
  }
};

std::string fasta_names(const std::string &text) {
  std::istringstream in(text);
  std::string line, names;
  while (std::getline(in, line))
    if (!line.empty() && line[0] == '>') names += line.substr(1) + " ";
  return names;
}

}  // namespace

TEST(LocalDomain, ConcatenatedSequenceAndIndex) {
  Domain_list d;
  const Sequence *S = d.CL->S;
  ASSERT_EQ(S->nseq, 4);
  EXPECT_STREQ(S->name[3], "cats");
  const std::string cats = S->seq[3];
  ASSERT_EQ(cats.size(), 63u);
  for (size_t p = 0; p < cats.size(); p++) EXPECT_EQ(cats[p] == 'X', p == 10 || p == 31 || p == 62) << p;
  int **P = d.CL->packed_seq_index;
  EXPECT_EQ(P[1][0], 0);
  EXPECT_EQ(P[1][1], 1);
  EXPECT_EQ(P[11][0], UNDEFINED);
  EXPECT_EQ(P[12][0], 1);
  EXPECT_EQ(P[12][1], 1);
  EXPECT_EQ(P[63][0], UNDEFINED);
  EXPECT_EQ(d.CL->do_self, 1);
  EXPECT_EQ(d.CL->get_dp_cost, fennic_slow_get_dp_cost);
  // the residue index has a (empty) block for the new sequence
  EXPECT_EQ(read_array_size(d.CL->residue_index, sizeof(int **)), 4);
}

TEST(LocalDomain, HooksRefuseSeparatorsAndSelfPairs) {
  Domain_list d;
  const int cats = 3;
  EXPECT_EQ(fennic_residue_pair_extended_list(d.CL, cats, 0, cats, 5), UNDEFINED);
  EXPECT_EQ(fennic_residue_pair_extended_list(d.CL, cats, 11, cats, 5), UNDEFINED);  // separator
  EXPECT_EQ(fennic_residue_pair_extended_list(d.CL, cats, 5, cats, 5), UNDEFINED);   // the same residue
  EXPECT_EQ(fennic_residue_pair_extended_list(d.CL, 1, 4, 1, 4), UNDEFINED);
  EXPECT_EQ(fennic_residue_pair_extended_list(d.CL, cats, 5, cats, 12), 0);  // two sequences, no entries
}

TEST(LocalDomain, CutsAreCheckedAgainstTheConcatenation) {
  Domain_list d;
  struct Case {
    int start, len;
    bool ok;
  };
  const std::vector<Case> cases = {
      {61, -20, true},   // 42 to 61, the end of the third sequence
      {49, -20, false},  // 30 to 49 holds the separator at 31
      {11, 20, true},    // the whole second sequence
      {5, 10, false},    // holds the separator at 10
      {60, 5, false},    // runs past the end
      {-1, 5, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.len));
    Alignment *A = extract_domain_with_coordinates(nullptr, c.start, c.len, d.CL);
    ASSERT_EQ(A != nullptr, c.ok);
    if (!A) continue;
    // the library has no entries: no match, no rows
    EXPECT_EQ(A->nseq, 0);
    free_aln(A);
  }
}

TEST(LocalDomain, UnpackNamesRowsAfterTheirSequence) {
  Domain_list d;
  Alignment *A = zvt::make_aln({{"Repeat_1", "CC-C"}, {"Repeat_2", "DDDD"}});
  A->order[0][0] = A->order[1][0] = 3;
  A->order[0][1] = 13;  // third residue of s2
  A->order[1][1] = 32;  // first residue of s3
  unpack_seq_aln(A, d.CL);
  EXPECT_STREQ(A->name[0], "s2_3_5");
  EXPECT_EQ(A->order[0][0], 1);
  EXPECT_EQ(A->order[0][1], 2);
  EXPECT_STREQ(A->name[1], "s3_1_4");
  EXPECT_EQ(A->order[1][0], 2);
  free_aln(A);
}

// A row on the concatenated sequence that crosses separators (a global
// engine aligns the domain against all of it) becomes one row per sequence
// stretch, the separators gaps; rows before and after keep their place.
TEST(LocalDomain, UnpackCutsRowsAtTheSeparators) {
  Domain_list d;
  const std::string cats = d.CL->S->seq[3];
  Alignment *A = zvt::make_aln({{"dom", "--CCCC" + std::string(57, '-')}, {"cats", cats}, {"Repeat_1", std::string(63, '-')}});
  A->order[0][0] = A->order[1][0] = A->order[2][0] = 3;
  A->order[0][1] = 11;  // first residue of s2
  A->order[1][1] = 0;
  A->order[2][1] = 40;  // a row without residues keeps its place
  unpack_seq_aln(A, d.CL);
  ASSERT_EQ(A->nseq, 5);
  const std::vector<std::string> names = {"s2_1_4", "s1_1_10", "s2_1_20", "s3_1_30", "s3_9_8"};
  const std::vector<std::string> rows = {"--CCCC" + std::string(57, '-'),
                                         std::string(10, 'A') + std::string(53, '-'),
                                         std::string(11, '-') + std::string(20, 'C') + std::string(32, '-'),
                                         std::string(32, '-') + std::string(30, 'D') + "-",
                                         std::string(63, '-')};
  const std::vector<int> seqs = {1, 0, 1, 2, 2}, offsets = {0, 0, 0, 0, 8};
  for (int i = 0; i < 5; i++) {
    EXPECT_STREQ(A->name[i], names[i].c_str()) << i;
    EXPECT_STREQ(A->seq_al[i], rows[i].c_str()) << i;
    EXPECT_EQ(A->order[i][0], seqs[i]) << i;
    EXPECT_EQ(A->order[i][1], offsets[i]) << i;
  }
  EXPECT_EQ(A->len_aln, 63);
  free_aln(A);
}

TEST(LocalDomain, RetryStopsWhenTheScaleReachesZero) {
  Domain_list d;
  d.CL->fennic->start = 11;
  d.CL->fennic->len = 10;
  testing::internal::CaptureStderr();
  Alignment *A = extract_domain(d.CL);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(A, nullptr);
  EXPECT_EQ(d.CL->fennic->scale, 0);
  EXPECT_NE(err.find("NO MATCH FOUND"), std::string::npos) << err;
}

TEST(LocalDomainRun, OnceWritesTheDomainAndItsCopies) {
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/repeats.fa", "-fennic", "-dp_mode", "-start", "6", "-len", "20", "-output",
                                  "fasta_aln", "-outfile", "o.fasta_aln"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.compare(0, 7, "FENNIC,"), 0) << run.out;
  EXPECT_EQ(read_file(box.path("o.fasta_aln")), read_file(DATA + "/repeats_6_20.fasta_aln"));
  // the stretches are scored against the library as their sequences, under
  // their own names
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex("\nSCORE ([0-9]+)\n"))) << run.out;
  EXPECT_GT(std::stoi(m[1]), 0) << run.out;
  for (const char *row : {"alpha_7_26", "alpha_37_56", "beta_4_23", "gamma_6_25", "gamma_31_50"}) {
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(std::string("\n") + row + " *: *([0-9]+)\n"))) << row;
    EXPECT_GT(std::stoi(m[1]), 0) << row << "\n" << run.out;
  }
}

// Every dp_mode that aligns the domain with the concatenated sequence gives
// rows that are stretches of the run's sequences, one width; the modes that
// give no such alignment are refused by name.
struct Dp_mode_case {
  std::vector<std::string> mode;  // the -dp_mode words
  int status;
  std::string expect;  // a row name (status 0) or a part of the message
  bool matches = true;  // the domain is aligned with residues of the sequences
};

void PrintTo(const Dp_mode_case &c, std::ostream *os) { *os << (c.mode.empty() ? "no -dp_mode" : c.mode.back()); }

class LocalDomainDpMode : public testing::TestWithParam<Dp_mode_case> {};

TEST_P(LocalDomainDpMode, RowsAreStretchesOfTheSequences) {
  const Dp_mode_case &c = GetParam();
  const std::map<std::string, std::string> seqs = fasta_row_map(read_file(DATA + "/repeats.fa"));
  Sandbox box;
  std::vector<std::string> args = {DATA + "/repeats.fa", "-fennic", "-start", "6", "-len", "20"};
  args.insert(args.end(), c.mode.begin(), c.mode.end());
  args.insert(args.end(), {"-output", "fasta_aln", "-outfile", "o.fa"});
  const Zorvak_run run = box.run(args);
  ASSERT_EQ(run.status, c.status) << run.err;
  if (c.status) {
    EXPECT_NE(run.err.find(c.expect), std::string::npos) << run.err;
    return;
  }
  // a domain aligned with nothing is said so
  const bool warned = run.err.find("matches nothing") != std::string::npos;
  EXPECT_EQ(warned, !c.matches) << run.err;
  if (!c.matches) {
    EXPECT_NE(run.err.find("the domain at -start 6 -len 20 matches nothing: -dp_mode " +
                           (c.mode.empty() ? std::string("linked_pair_wise") : c.mode.back())),
              std::string::npos)
        << run.err;
  }
  const std::string text = read_file(box.path("o.fa"));
  const std::map<std::string, std::string> rows = fasta_row_map(text);
  ASSERT_TRUE(rows.count("alpha_7_26")) << text;
  EXPECT_TRUE(rows.count(c.expect)) << text;
  const std::regex stretch("(.+)_([0-9]+)_([0-9]+)");
  for (const auto &r : rows) {
    EXPECT_EQ(r.second.size(), rows.begin()->second.size()) << r.first;
    // name_first_last: the row's residues are that stretch of the sequence
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.first, m, stretch)) << r.first;
    std::string residues;
    for (char ch : r.second)
      if (ch != '-') residues += (char)toupper((unsigned char)ch);
    const int first = std::stoi(m[2].str()), last = std::stoi(m[3].str());
    ASSERT_TRUE(seqs.count(m[1].str())) << r.first;
    EXPECT_EQ(residues, seqs.at(m[1].str()).substr((size_t)first - 1, (size_t)(last - first + 1))) << r.first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LocalDomainDpMode,
    testing::Values(
        // no -dp_mode: linked_pair_wise, which finds no library entry on the
        // concatenation and aligns the domain with gaps only
        Dp_mode_case{{}, 0, "gamma_1_53", false},
        Dp_mode_case{{"-dp_mode", "fasta_pair_wise"}, 0, "gamma_1_53", false},
        // the bare option: the repeat finder
        Dp_mode_case{{"-dp_mode"}, 0, "gamma_31_50"},
        // a global engine places the domain on its best copy
        Dp_mode_case{{"-dp_mode", "gotoh_pair_wise"}, 0, "gamma_1_53"},
        // a local engine keeps the matched stretch only
        Dp_mode_case{{"-dp_mode", "gotoh_pair_wise_sw"}, 0, "gamma_6_25"},
        Dp_mode_case{{"-dp_mode", "idscore_pair_wise"}, 1, "-dp_mode idscore_pair_wise does not align the domain"},
        Dp_mode_case{{"-dp_mode", "sim_pair_wise_lalign"}, 1,
                     "-dp_mode sim_pair_wise_lalign gives several local alignments"},
        // engines that align no groups are refused before the library
        Dp_mode_case{{"-dp_mode", "proba_pair_wise"}, 1,
                     "-dp_mode proba_pair_wise only adds residue pairs to the library and aligns no sequences"},
        Dp_mode_case{{"-dp_mode", "precomputed_pair_wise"}, 1,
                     "-dp_mode precomputed_pair_wise only scores the groups of a given alignment"},
        Dp_mode_case{{"-dp_mode", "cfasta_sw_pair_wise"}, 1,
                     "-dp_mode cfasta_sw_pair_wise cannot be used: cfasta_gotoh_pair_wise_sw not implemented yet"},
        // the diagnostic mode prints the model of the domain row and ends the run
        Dp_mode_case{{"-dp_mode", "seq_viterbi_pair_wise"}, 1, "STATE 0: START"}),
    [](const testing::TestParamInfo<Dp_mode_case> &info) {
      if (info.param.mode.empty()) return std::string("none");
      return info.param.mode.back() == "-dp_mode" ? std::string("bare") : info.param.mode.back();
    });

TEST(LocalDomainRun, BadCoordinatesAndNoLength) {
  Sandbox box;
  const Zorvak_run cross = box.run({DATA + "/repeats.fa", "-domain", "-dp_mode", "-start", "50", "-len", "20"});
  EXPECT_EQ(cross.status, 1);
  EXPECT_NE(cross.err.find("ILLEGAL COORDINATES! SEQUENCE BOUNDARY CROSSED"), std::string::npos) << cross.err;
  EXPECT_NE(cross.err.find("alpha=> Abs:[1 60] Rel:[0 60]"), std::string::npos) << cross.err;
  const Zorvak_run scan = box.run({DATA + "/repeats.fa", "-fennic", "-dp_mode"});
  EXPECT_EQ(scan.status, 1);
  EXPECT_NE(scan.err.find("\nStart="), std::string::npos) << scan.err;
}

TEST(LocalDomainRun, InteractiveLoopPrintsTheAlignment) {
  Sandbox box;
  const Zorvak_run run = box.run(
      {DATA + "/repeats.fa", "-fennic", "-fennic_interactive", "-dp_mode", "-output", "fasta_aln", "-outfile", "i.fa"},
      {}, "|0\n>20\n\nX\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.compare(0, 7, "FENNIC,"), 0) << run.out;
  EXPECT_NE(run.out.find("alpha_1_20"), std::string::npos) << run.out;
  // the empty command ran first, with start and length 0
  EXPECT_NE(run.err.find("Enter the following parameters"), std::string::npos);
  EXPECT_NE(run.err.find("[ITERATION   3][START=|0][LEN= 20]"), std::string::npos) << run.err;
  EXPECT_EQ(fasta_names(read_file(box.path("i.fa"))).compare(0, 11, "alpha_1_20 "), 0);
}

TEST(LocalDomainRun, InteractiveCommands) {
  Sandbox box;
  const std::string input =
      "C10\n|beta:1\n>20\n\n"     // scale reset, start on a named sequence
      "|zeta:3\n"                  // unknown name
      "Fmsf\nSsaved.msf\nS\n"      // saves
      "|1000\n\n";                 // refused, then end of input
  const Zorvak_run run =
      box.run({DATA + "/repeats.fa", "-fennic", "-fennic_interactive", "-dp_mode", "-outfile", "i.aln"}, {}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("WARNING: THRESHOLD RESET to 0"), std::string::npos);
  EXPECT_NE(run.out.find("beta_1_20"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("ERROR: zeta NOT in Sequence Set"), std::string::npos);
  EXPECT_NE(run.err.find("[START=|zeta]"), std::string::npos);
  EXPECT_NE(run.err.find("Output  file [      saved.msf] in [       msf] format"), std::string::npos) << run.err;
  EXPECT_TRUE(path_exists(box.path("saved.msf")));
  EXPECT_TRUE(path_exists(box.path("default.domain_aln.9")));
  EXPECT_NE(run.err.find("ILLEGAL COORDINATES"), std::string::npos);
  EXPECT_TRUE(path_exists(box.path("i.aln")));
}

TEST(LocalDomainRun, InteractiveEndOfInputWithoutAlignment) {
  Sandbox box;
  // a command longer than 99 characters is read whole
  const std::string start = "|" + std::string(150, '0') + "61";
  const Zorvak_run run = box.run({DATA + "/repeats.fa", "-fennic", "-fennic_interactive", "-dp_mode", "-outfile",
                                  "i.aln"},
                                 {}, "S\n" + start + "\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("[START=" + start + "]"), std::string::npos) << run.err;
  EXPECT_FALSE(path_exists(box.path("i.aln")));
  EXPECT_FALSE(path_exists(box.path("default.domain_aln.2")));
}
