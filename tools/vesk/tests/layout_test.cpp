// Constraint file, consensus, quality-profile alignment and merge, outputs.
#include <cstring>
#include <random>
#include <vector>

#include "constraints.h"
#include "helpers.h"
#include "layout.h"
#include "profile.h"

using namespace vesk_test;

namespace {

// Checks the layout stage: column consensus, alignment of a read to a quality profile, merging of
// the aligned read into the rows, the constraint file and the output files. The fixture owns the
// profile arrays and lends them to the record, and a test fills them in before it aligns. An
// alignment takes a fixed order: reset the script, run DiffQual, then read the script back or hand
// it to MergeQual. In a script 0 pairs one base with one column, a positive number passes that
// many columns without a base, and a negative one passes that many bases without a column.
// Refusals run in a child process, as gtest death tests do.
class LayoutTest : public VeskTest {
 protected:
  void SetUp() override {
    VeskTest::SetUp();
    // Comes before the arrays are sized, because their length is taken from run.work.maxlen.
    vesk::INIT(run, 1000);
    // One flat array seen by the record as rows of six ints, one row per column. Columns count
    // from 1, and the extra cells leave room for borders at both ends.
    prof.assign(static_cast<size_t>(run.work.maxlen + 3) * 6, 0);
    cr.assign(static_cast<size_t>(run.work.maxlen + 3), 0);
    qd.assign(cr.size(), 0);
    cd.assign(cr.size(), 0);
    // the profile belongs to the test, not to the record
    run.rows.qrepinpro = reinterpret_cast<int32_t(*)[6]>(prof.data());
    run.rows.crepinpro = cr.data();
    run.rows.qdelpro = qd.data();
    run.rows.cdelpro = cd.data();
  }
  void TearDown() override {
    // The vectors belong to this class and are destroyed before the base class's `run`, so the
    // record must let go of them here or it would be left with dangling pointers.
    run.rows.qrepinpro = nullptr;
    run.rows.crepinpro = run.rows.qdelpro = run.rows.cdelpro = nullptr;
    VeskTest::TearDown();
  }
  // Copies the entries from the start of the buffer up to its current end, so the result outlives
  // the next reset.
  std::vector<int32_t> script() const { return {run.work.S, vesk::diffqual_script_end(run)}; }
  std::vector<int32_t> prof, cr, qd, cd;
};
using LayoutDeathTest = LayoutTest;

// Builds a single column from one letter and one quality per row. The blank and the 0 in front put
// the letter in cell 1, and reads are numbered like the rows, so the read in the result is also a
// row index.
vesk::ConsensusColumn consensus(const std::vector<std::string> &chars, const std::vector<int> &q,
                                const std::vector<int16_t> &orient) {
  std::vector<std::string> rows;
  std::vector<std::vector<int32_t>> quals;
  std::vector<const char *> rp;
  std::vector<const int32_t *> qp;
  std::vector<int32_t> reads;
  for (size_t k = 0; k < chars.size(); ++k) {
    rows.push_back(" " + chars[k]);
    quals.push_back({0, q[k]});
    reads.push_back(static_cast<int32_t>(k));
  }
  // Pointers are taken in a second loop, once both vectors have stopped growing: a push_back may
  // move the short strings and leave earlier pointers dangling.
  for (size_t k = 0; k < rows.size(); ++k) {
    rp.push_back(rows[k].c_str());
    qp.push_back(quals[k].data());
  }
  return vesk::column_consensus(rp.data(), qp.data(), orient.data(), reads.data(), static_cast<int>(rows.size()), 1);
}

}  // namespace

TEST_F(LayoutTest, ColumnConsensus) {
  // Qualities add up per letter: in C, A, C with 30, 40, 20 the Cs reach 50 and beat the 40 of A,
  // and the stronger C, read 0, is reported. On a tie between T and a gap the base wins, but two
  // gaps outweigh it. Ambiguity letters that disagree, Y and R, give N.
  struct Case {
    std::vector<std::string> chars;
    std::vector<int> q;
    std::vector<int16_t> orient;
    char want;
    int read;
  } cases[] = {
      {{"-", "-", "-"}, {40, 40, 40}, {1, 0, 1}, '-', 0},
      {{"A", "C"}, {30, 30}, {1, 1}, 'A', 0},
      {{"C", "A", "C"}, {30, 40, 20}, {1, 0, 0}, 'C', 0},
      {{"T", "-"}, {30, 30}, {1, 1}, 'T', 0},
      {{"T", "-", "-"}, {30, 30, 30}, {1, 1, 0}, '-', 1},
      {{"R", "r"}, {20, 20}, {1, 0}, 'R', 0},
      {{"Y", "R"}, {20, 20}, {1, 0}, 'N', 0},
      {{"Y"}, {20}, {1}, 'Y', 0},
      {{"G", "G", "G"}, {20, 35, 20}, {0, 0, 1}, 'G', 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.want);
    vesk::ConsensusColumn cc = consensus(c.chars, c.q, c.orient);
    EXPECT_EQ(cc.c, c.want);
    EXPECT_EQ(cc.read, c.read);
  }
  // a column of N: N with no quality to speak of
  vesk::ConsensusColumn n = consensus({"N", "N", "n"}, {20, 30, 20}, {1, 0, 1});
  EXPECT_EQ(n.c, 'N');
  EXPECT_LE(n.qual, 1);
  // quality: twice the chosen score less the total, at most 97
  vesk::ConsensusColumn g = consensus({"G", "G"}, {30, 30}, {1, 0});
  EXPECT_EQ(g.qual, 60);
  vesk::ConsensusColumn big = consensus({"G", "G", "G", "G"}, {60, 60, 60, 60}, {1, 0, 1, 0});
  // The chosen score and the total are both 240, so the result of 240 is cut to 97.
  EXPECT_EQ(big.qual, 97);
  vesk::ConsensusColumn mixed = consensus({"A", "C"}, {40, 40}, {1, 1});
  // A holds 40 of a total of 80, and 2 * 40 - 80 leaves nothing.
  EXPECT_EQ(mixed.qual, 0);
}

TEST_F(LayoutTest, DiffQualBorderCases) {
  std::string read = " CG ";
  std::vector<int32_t> rq = {30, 30, 30, 30};
  run.rows.AA = &read[0];
  run.rows.QAA = rq.data();
  struct Case {
    // M is the number of read bases and N the number of profile columns. With one of them 0 the
    // script is a single gap, and its score depends on the end-gap flags: 0 with all four off, -1
    // with f and h on for bases or g and o on for columns.
    int M, N, f, g, h, o, score;
    std::vector<int32_t> script;
  } cases[] = {
      {2, 0, 0, 0, 0, 0, 0, {-2}}, {2, 0, 1, 0, 1, 0, -1, {-2}}, {0, 3, 0, 0, 0, 0, 0, {3}},
      {0, 3, 0, 1, 0, 1, -1, {3}},
  };
  for (const auto &c : cases) {
    // Entries are appended, so without a reset the script of the previous case would still be in
    // front.
    vesk::diffqual_reset(run);
    EXPECT_EQ(vesk::DiffQual(run, c.M, c.N, 300, 300, 0, 0, c.f, c.g, c.h, c.o), c.score);
    EXPECT_EQ(script(), c.script);
  }
  // a negative entry after a negative one is merged into it
  vesk::diffqual_reset(run);
  vesk::diffqual_emit(run, -1);
  vesk::DiffQual(run, 2, 0, 300, 300, 0, 0, 0, 0, 0, 0);
  // The -1 already there and the gap of two bases join into one entry, -3.
  EXPECT_EQ(script(), (std::vector<int32_t>{-3}));
}

TEST_F(LayoutTest, DiffQualOneBase) {
  std::string read = " C ";
  std::vector<int32_t> rq = {30, 30, 30};
  run.rows.AA = &read[0];
  run.rows.QAA = rq.data();
  // three columns: C scores -10, 20, 20 as support
  run.rows.qrepinpro[1][1] = -10;
  run.rows.qrepinpro[2][1] = 20;
  run.rows.qrepinpro[3][1] = 20;
  vesk::diffqual_reset(run);
  EXPECT_EQ(vesk::DiffQual(run, 1, 3, 300, 300, 0, 0, 0, 0, 0, 0), 40);
  // Passes column 1, puts the base on column 2 and passes column 3. Columns 2 and 3 support C
  // equally, and the earlier one is taken.
  EXPECT_EQ(script(), (std::vector<int32_t>{1, 0, 1}));
  // no positive gain: before all columns
  run.rows.qrepinpro[2][1] = run.rows.qrepinpro[3][1] = -5;
  vesk::diffqual_reset(run);
  EXPECT_EQ(vesk::DiffQual(run, 1, 3, 300, 300, 0, 0, 0, 0, 0, 0), 0);
  // The base is left unaligned in front and all three columns follow, for a score of 0.
  EXPECT_EQ(script(), (std::vector<int32_t>{-1, 3}));
}

TEST_F(LayoutTest, DiffQualAlignsAReadToItsProfile) {
  // a profile of three identical rows "ACGTACGTTA" at quality 30; the read
  // misses the fifth base: one gap column in the read
  const std::string cols = "ACGTACGTTA";
  for (size_t j = 0; j < cols.size(); ++j) {
    int b = vesk::code_of(cols[j]);
    int s = 90;
    // With three rows of quality 30 the total is 90: the agreeing base gets (2 * 90 - 90) / 3 = 30
    // and the others get -90 / 3 = -30.
    for (int x = 0; x < 4; ++x) run.rows.qrepinpro[j + 1][x] = (2 * (x == b ? 90 : 0) - s) / 3;
    run.rows.qrepinpro[j + 1][4] = -s / 3;
    run.rows.qrepinpro[j + 1][5] = s / 3;
    run.rows.qdelpro[j + 1] = 30;
  }
  // Cell 0 is the border before the first column, which the loop does not reach.
  run.rows.qdelpro[0] = 30;
  std::string read = " ACGTCGTTA ";
  std::vector<int32_t> rq(read.size(), 30);
  run.rows.AA = &read[0];
  run.rows.QAA = rq.data();
  vesk::diffqual_reset(run);
  int s = vesk::DiffQual(run, 9, 10, 300, 300, 0, 0, 1, 0, 0, 0);
  std::vector<int32_t> sc = script();
  int cols_used = 0, bases = 0;
  // Adds up what the script uses. A whole path must use each of the 10 columns and 9 bases exactly
  // once, whichever way it goes.
  for (int op : sc) {
    if (op == 0) ++cols_used, ++bases;
    else if (op > 0) cols_used += op;
    else bases -= op;
  }
  EXPECT_EQ(cols_used, 10);
  EXPECT_EQ(bases, 9);
  EXPECT_GT(s, 9);
  // Four pairs, one column passed at the fifth base, then five pairs.
  EXPECT_EQ(sc, (std::vector<int32_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(LayoutTest, MergeQualInsertsGaps) {
  // Called before the row buffers are written to.
  vesk::AskBufSpace(run);
  // one row "ACGT" and a new read AG aligned with script 0, +2, 0
  std::strcpy(run.rows.algbuf1[1], " ACGT ");
  for (int c = 0; c < 6; ++c) run.rows.qualbuf1[1][c] = 30;
  // The second set of buffers starts as a copy of the first, border cells included: 6 cells are 4
  // columns and 2 borders.
  std::memcpy(run.rows.algbuf2[1], run.rows.algbuf1[1], 6);
  std::memcpy(run.rows.qualbuf2[1], run.rows.qualbuf1[1], 6 * sizeof(int32_t));
  std::string read = " AG ";
  std::vector<int32_t> rq = {25, 25, 26, 26};
  run.rows.AA = &read[0];
  run.rows.QAA = rq.data();
  vesk::diffqual_reset(run);
  for (int op : {0, 2, 0}) vesk::diffqual_emit(run, op);
  // Number of columns in the layout, passed by address because the merge can change it: it stays 4
  // here and grows from 2 to 4 in the second half.
  int L = 4;
  vesk::MergeQual(run, 2, 4, 2, 0, &L);
  EXPECT_EQ(L, 4);
  // The new read arrives in row 0, with a gap in each of the two columns it passes.
  EXPECT_EQ(std::string(run.rows.algbuf1[0], 6), " A--G ");
  EXPECT_EQ(std::string(run.rows.algbuf1[1], 6), " ACGT ");
  // The first gap cell takes 25, the quality of the A before it, and not the 26 of the G after it.
  EXPECT_EQ(run.rows.qualbuf1[0][2], 25);
  // script 0, -2, 0: two new columns in which the other read shows gaps
  std::strcpy(run.rows.algbuf1[1], " AC ");
  std::memcpy(run.rows.algbuf2[1], run.rows.algbuf1[1], 4);
  read = " AXYC ";
  rq.assign(6, 30);
  // Set again because assigning longer text to `read` may move its characters, and the same goes
  // for `rq`.
  run.rows.AA = &read[0];
  run.rows.QAA = rq.data();
  vesk::diffqual_reset(run);
  for (int op : {0, -2, 0}) vesk::diffqual_emit(run, op);
  L = 2;
  vesk::MergeQual(run, 4, 2, 2, 0, &L);
  EXPECT_EQ(L, 4);
  EXPECT_EQ(std::string(run.rows.algbuf1[0], 6), " AXYC ");
  EXPECT_EQ(std::string(run.rows.algbuf1[1], 6), " A--C ");
}

TEST_F(LayoutDeathTest, ConstraintFile) {
  const std::string fa = ">a1.f x\nACGT\n>a1.r\nACGT\n>b\nACGT\n";
  struct Case {
    // An empty line after a good record is already a format error. The names to look up are the
    // read names up to the first blank, so a1.f finds the header "a1.f x".
    const char *con;
    const char *message;
  } cases[] = {
      {"a1.f a1.r 10\n", "constraint error: format is wrong"},
      {"a1.f a1.r 10 20\n\n", "constraint error: format is wrong"},
      {"a1.f a1.r 10 5\n", "constraint error: min distance is larger than max"},
      {"a1.f a1.r -1 5\n", "constraint error: min distance is negative"},
      {"a1.f zz 1 5\n", "constraint error: no fragment has name zz"},
      {"qq a1.r 1 5\n", "constraint error: no fragment has name qq"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.con);
    write_file(path("r.fa.con"), c.con);
    // The reads are loaded inside the child, so `run` is still fresh for the next row, while the
    // constraint file written by the parent is visible to both.
    EXPECT_EXIT(
        {
          load(fa);
          vesk::ReadConstraints(run, path("r.fa").c_str());
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(LayoutTest, ConstraintRecords) {
  const std::string fa = ">a1.f x\nACGT\n>a1.r\nACGT\n>b\nACGT\n";
  load(fa);
  vesk::ReadConstraints(run, path("r.fa").c_str());
  // An absent file gives forescon 0, while an empty file further down gives 1 with no records. The
  // two must stay distinguishable.
  EXPECT_EQ(run.cons.forescon, 0);
  EXPECT_NE(info_text(run).find("No file of constraints (.con) is found.\n"), std::string::npos);
  write_file(path("r.fa.con"), "");
  vesk::Assembly empty;
  load_into(empty, fa);
  vesk::ReadConstraints(empty, path("r.fa").c_str());
  EXPECT_EQ(empty.cons.forescon, 1);
  EXPECT_EQ(empty.cons.frsize, 0);
  write_file(path("r.fa.con"), "a1.f a1.r 100 2000\nb  b   1 2\na1.f b 5 6\n");
  vesk::Assembly three;
  load_into(three, fa);
  vesk::ReadConstraints(three, path("r.fa").c_str());
  const vesk::MateConstraint *frlist = three.cons.frlist;
  ASSERT_EQ(three.cons.frsize, 3);
  EXPECT_EQ(frlist[0].frag1, 0);
  EXPECT_EQ(frlist[0].frag2, 1);
  EXPECT_EQ(frlist[0].mindist, 100);
  EXPECT_EQ(frlist[0].maxdist, 2000);
  // Both names may be the same read, and several blanks may stand between the fields.
  EXPECT_EQ(frlist[1].frag1, 2);
  EXPECT_EQ(frlist[1].frag2, 2);
  // per-read chains, most recent first
  EXPECT_EQ(three.reads.segment[0].conhead1, 2);
  // Record 2 is the newest with a1.f as its first read and leads on to record 0. Chains through
  // the first read use conhead1 and next1, those through the second read use conhead2 and next2.
  EXPECT_EQ(frlist[2].next1, 0);
  EXPECT_EQ(three.reads.segment[2].conhead2, 2);
  // Read b is the second read of records 2 and 1, in that order.
  EXPECT_EQ(frlist[2].next2, 1);
}

TEST_F(LayoutDeathTest, OutputsTakeTheirNamesOnlyWhenTheRunSucceeds) {
  const std::string p = path("out.contigs");
  auto listing = [&]() { return dir_entries(dir); };
  EXPECT_EXIT(
      {
        FILE *f = vesk::open_output(p);
        std::fputs("half", f);
        vesk::fatal("front is out of bound");
      },
      ::testing::ExitedWithCode(1), "front is out of bound");
  // The child wrote into this same folder, so an empty listing shows that its unfinished file was
  // removed when fatal ended the run.
  EXPECT_EQ(listing(), std::vector<std::string>{});
  // closed but not committed: still under its temporary name
  FILE *f = vesk::open_output(p);
  std::fputs("whole", f);
  vesk::close_output(f);
  // A non-zero status from `test -e` means that the final name does not exist yet.
  EXPECT_NE(std::system(("test -e '" + p + "'").c_str()), 0);
  vesk::commit_outputs();
  // A single entry also shows that the temporary name is gone after the commit.
  EXPECT_EQ(listing(), std::vector<std::string>{"out.contigs"});
  EXPECT_EQ(read_file(p), "whole");
}

namespace {

// A profile of `cols` as if three reads of quality 30 agreed on every column;
// columns from `gap_at` on have no row spanning into them.
void fill_profile(vesk::Assembly &a, const std::string &cols, int gap_at) {
  for (size_t j = 0; j < cols.size(); ++j) {
    const int b = vesk::code_of(cols[j]);
    const int s = 90;
    // The agreeing base gets 30 and the other three get -30, by the same sum as for three real
    // rows.
    for (int x = 0; x < 4; ++x) a.rows.qrepinpro[j + 1][x] = (2 * (x == b ? 90 : 0) - s) / 3;
    a.rows.qrepinpro[j + 1][4] = -s / 3;
    a.rows.qrepinpro[j + 1][5] = s / 3;
    // gap_at counts from 1, and just that one column gets 0. A value that is no column, such as
    // -1, leaves 30 everywhere.
    a.rows.qdelpro[j + 1] = static_cast<int>(j) + 1 == gap_at ? 0 : 30;
  }
  a.rows.qdelpro[0] = 30;
}

// Keeps its own copy of the script, so that a full and a banded result can be compared although
// both are written to the same buffer.
struct Path {
  int score;
  std::vector<int32_t> script;
};

// Resets, aligns and copies in that order, with f on and the other end-gap flags off. Whether the
// band applies depends on diffband.on at the time of the call.
Path diffqual(vesk::Assembly &a, int M, int N) {
  vesk::diffqual_reset(a);
  int s = vesk::DiffQual(a, M, N, 300, 300, 0, 0, 1, 0, 0, 0);
  return {s, std::vector<int32_t>(a.work.S, vesk::diffqual_script_end(a))};
}

}  // namespace

TEST_F(LayoutTest, BandedDiffQualFollowsTheFullOneInsideItsBand) {
  // A fixed seed, so each run sees the same 80 trials and a failing trial number can be repeated.
  std::mt19937 rng(31);
  int inside = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    // Every fourth window has 300 to 699 columns, the others 40 to 99.
    const int N = trial % 4 == 0 ? 300 + static_cast<int>(rng() % 400) : 40 + static_cast<int>(rng() % 60);
    std::string cols = random_bases(rng, N);
    // the read: a stretch of the window starting at column d + 1 with a few
    // edits, running past the window's end or ending inside it
    const int d = static_cast<int>(rng() % static_cast<unsigned>(N - 30));
    // d is at most N - 31, so at least 31 columns remain for the read to copy.
    std::string read = cols.substr(static_cast<size_t>(d));
    if (rng() % 2) read += random_bases(rng, 1 + static_cast<int>(rng() % static_cast<unsigned>(N / 2)));
    else read.resize(read.size() - rng() % (read.size() / 2));
    if (read.size() < 25) read += random_bases(rng, 25);
    // a read that stops agreeing with the window part way
    if (trial % 3 == 1) {
      // The read has at least 25 bases at this point, so the modulus is never 0 and at least the
      // first 20 bases stay.
      const size_t keep = 20 + rng() % (read.size() - 20);
      read = read.substr(0, keep) + random_bases(rng, static_cast<int>(read.size() - keep));
    }
    // Two edits, each a replaced or an erased base. An erased base shifts the rest of the path by
    // one diagonal, well within the 12 allowed on each side.
    for (int e = 0; e < 2; ++e) {
      size_t p = rng() % read.size();
      if (rng() % 2) read[p] = "ACGT"[rng() % 4];
      else if (read.size() > 5) read.erase(p, 1);
    }
    // In about a third of the trials one column near the middle of the read gets 0 in qdelpro. If
    // the sum falls past the window, no column is changed.
    fill_profile(run, cols, rng() % 3 == 0 ? d + static_cast<int>(read.size()) / 2 : -1);
    std::string row = " " + read + " ";
    std::vector<int32_t> rq(row.size());
    for (auto &x : rq) x = 8 + static_cast<int>(rng() % 40);
    run.rows.AA = &row[0];
    run.rows.QAA = rq.data();
    const int M = static_cast<int>(read.size());
    const Path full = diffqual(run, M, N);
    // The read was cut from column d + 1 on, so an unedited path has column minus base equal to d.
    // The band reaches 12 diagonals to either side of that.
    run.rows.diffband = vesk::DiffBand{true, d - 12, d + 12, M, N, true, true, true};
    if (trial % 4 == 0) run.work.maxlen = 10000;
    const Path band = diffqual(run, M, N);
    // Switched off again, or the next trial's full alignment would be banded too.
    run.rows.diffband.on = false;
    // the banded path is a whole path
    int cols_used = 0, bases = 0;
    for (int op : band.script) {
      if (op == 0) ++cols_used, ++bases;
      else if (op > 0) cols_used += op;
      else bases -= op;
    }
    EXPECT_EQ(cols_used, N);
    EXPECT_EQ(bases, M);
    // where the full path keeps inside the band, the band finds it
    int I = 0, J = 0, lo = 1 << 30, hi = -(1 << 30);
    // Walks the full path in single steps and records the lowest and highest J - I. Points before
    // the first base, after the last base or at the last column are left out, so gaps at the ends
    // do not count as leaving the band: a script starting 2, 0 is first measured at I = 1, J = 3,
    // on diagonal 2.
    for (int op : full.script) {
      for (int t = 0; t < (op == 0 ? 1 : std::abs(op)); ++t) {
        if (op >= 0) ++J;
        if (op <= 0) ++I;
        if (I > 0 && I < M && J < N) lo = std::min(lo, J - I), hi = std::max(hi, J - I);
      }
    }
    if (lo >= d - 12 && hi <= d + 12) {
      ++inside;
      // (the score of the top split may still count paths that leave the
      // band; it never exceeds the full one)
      EXPECT_LE(band.score, full.score);
      EXPECT_EQ(band.script, full.script);
    } else {
      // A path that leaves the band cannot be found there, so the script may differ, but a
      // restricted search must not score higher than the full one.
      EXPECT_LE(band.score, full.score);
    }
  }
  // Guards the test itself: if few paths stayed inside the band, the exact comparison would hardly
  // ever run.
  EXPECT_GT(inside, 50);
}

// Reads that stick out of the window at one end and fall short of it at the
// other, under every choice of the four end-gap flags.
TEST_F(LayoutTest, DiffQualEndGapFlags) {
  // In the first shape the read's leading TT sticks out and its ACGTA fits columns 1 to 5, leaving
  // two columns over. The second is the mirror case: ACGTA fits columns 3 to 7 and the trailing TT
  // sticks out.
  struct Shape {
    std::string cols, read;
  } shapes[] = {{"ACGTACG", "TTACGTA"}, {"CGACGTA", "ACGTATT"}};
  // All 16 flag settings for each shape, with the rows of one shape together. Flags can change the
  // path and not just the score: for shape 0, switching on o alone turns a path that leaves two
  // columns at the end, 244, into one that passes two columns at the start, 101.
  struct Case {
    int shape, f, g, h, o, score;
    std::vector<int32_t> script;
  } cases[] = {
      {0, 0, 0, 0, 0, 244, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 0, 0, 0, 1, 101, {2, 0, 0, 0, 0, 0, -2}},
      {0, 0, 0, 1, 0, 244, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 0, 0, 1, 1, -260, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 0, 1, 0, 0, 244, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 0, 1, 0, 1, -260, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 0, 1, 1, 0, 244, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 0, 1, 1, 1, -260, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 1, 0, 0, 0, 101, {2, 0, 0, 0, 0, 0, -2}},
      {0, 1, 0, 0, 1, 101, {2, 0, 0, 0, 0, 0, -2}},
      {0, 1, 0, 1, 0, -350, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 1, 0, 1, 1, -481, {2, 0, 0, 0, 0, 0, -2}},
      {0, 1, 1, 0, 0, -350, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 1, 1, 0, 1, -367, {2, 0, 0, 0, 0, 0, -2}},
      {0, 1, 1, 1, 0, -350, {-2, 0, 0, 0, 0, 0, 2}},
      {0, 1, 1, 1, 1, -854, {-2, 0, 0, 0, 0, 0, 2}},
      {1, 0, 0, 0, 0, 248, {2, 0, 0, 0, 0, 0, -2}},
      {1, 0, 0, 0, 1, 248, {2, 0, 0, 0, 0, 0, -2}},
      {1, 0, 0, 1, 0, -225, {-1, 0, 0, 0, 0, 0, 0, 1}},
      {1, 0, 0, 1, 1, -334, {2, 0, 0, 0, 0, 0, -2}},
      {1, 0, 1, 0, 0, -220, {2, 0, 0, 0, 0, 0, -2}},
      {1, 0, 1, 0, 1, -220, {2, 0, 0, 0, 0, 0, -2}},
      {1, 0, 1, 1, 0, -225, {-1, 0, 0, 0, 0, 0, 0, 1}},
      {1, 0, 1, 1, 1, -548, {-1, 0, 0, 0, 1, 0, 0, 0}},
      {1, 1, 0, 0, 0, 248, {2, 0, 0, 0, 0, 0, -2}},
      {1, 1, 0, 0, 1, 248, {2, 0, 0, 0, 0, 0, -2}},
      {1, 1, 0, 1, 0, -334, {2, 0, 0, 0, 0, 0, -2}},
      {1, 1, 0, 1, 1, -334, {2, 0, 0, 0, 0, 0, -2}},
      {1, 1, 1, 0, 0, -220, {2, 0, 0, 0, 0, 0, -2}},
      {1, 1, 1, 0, 1, -220, {2, 0, 0, 0, 0, 0, -2}},
      {1, 1, 1, 1, 0, -645, {0, 0, 0, 0, 0, 0, 0}},
      {1, 1, 1, 1, 1, -645, {0, 0, 0, 0, 0, 0, 0}},
  };
  // Starts at -1, which is no shape, so the first row loads its profile. `row` and `rq` live
  // outside the loop because the record keeps pointing at them for all rows of a shape.
  int last = -1;
  std::string row;
  std::vector<int32_t> rq;
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shape << c.f << c.g << c.h << c.o);
    if (c.shape != last) {
      fill_profile(run, shapes[c.shape].cols, -1);
      row = " " + shapes[c.shape].read + " ";
      rq.assign(row.size(), 0);
      // Fixed but uneven qualities, starting 14, 21, 28, 35, 19, so that the expected scores
      // depend on which base lands where.
      for (size_t k = 0; k < rq.size(); ++k) rq[k] = 14 + static_cast<int>(k * 7 % 23);
      run.rows.AA = &row[0];
      run.rows.QAA = rq.data();
      last = c.shape;
    }
    vesk::diffqual_reset(run);
    const int s = vesk::DiffQual(run, 7, 7, 300, 300, 0, 0, c.f, c.g, c.h, c.o);
    EXPECT_EQ(s, c.score);
    EXPECT_EQ(script(), c.script);
  }
}

// One base: after every column when the columns after it cost and before it
// do not; and no place at all inside a band that holds none of its cells.
TEST_F(LayoutTest, DiffQualOneBaseAfterAllColumnsOrNowhere) {
  std::string read = " C ";
  std::vector<int32_t> rq = {30, 30, 30};
  run.rows.AA = &read[0];
  run.rows.QAA = rq.data();
  for (int j = 1; j <= 3; ++j) {
    run.rows.qrepinpro[j][1] = -10;
    run.rows.qrepinpro[j][5] = 20;
  }
  vesk::diffqual_reset(run);
  EXPECT_EQ(vesk::DiffQual(run, 1, 3, 300, 300, 0, 0, 0, 0, 0, 1), 0);
  // No column supports C, and only o is on, so the base goes after all three columns. With all
  // flags off, the earlier one-base test expects it in front.
  EXPECT_EQ(script(), (std::vector<int32_t>{3, -1}));
  run.rows.diffband = vesk::DiffBand{true, 3, 3, 1, 5, false, false, false};
  vesk::diffqual_reset(run);
  EXPECT_EQ(vesk::DiffQual(run, 1, 5, 300, 300, 0, 0, 0, 0, 0, 0), 0);
  // The script still accounts for all five columns and the one base, although the base is paired
  // with none of them.
  EXPECT_EQ(script(), (std::vector<int32_t>{5, -1}));
  run.rows.diffband.on = false;
}
