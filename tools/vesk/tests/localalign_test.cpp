// Clipping-stage local alignment, full and banded.
#include <algorithm>
#include <random>
#include <vector>

#include "helpers.h"
#include "localalign.h"

using namespace vesk_test;

namespace {

// Bases and qualities share indices starting at 1, so the data pointers go to the aligners without
// any offset.
struct Seq {
  std::string s;  // 1-based: s[0] unused
  std::vector<int32_t> q;
};

Seq make(const std::string &bases, int qual) {
  Seq x;
  x.s = " " + bases;
  // Two extra entries give slot 0 and one slot past the last base a quality as well, so "ACGT"
  // gets six.
  x.q.assign(bases.size() + 2, qual);
  return x;
}

class AlignTest : public VeskTest {
 protected:
  void SetUp() override {
    VeskTest::SetUp();
    vesk::INIT(run, 400);
    // The options are set before build_matrix, which receives them to fill clipmatrix.
    run.opt.gapfac = 8;
    run.opt.mismatch = -7;
    vesk::build_matrix(run.opt, run.scoring.clipmatrix, false);
    run.scoring.v = run.scoring.clipmatrix;
    run.scoring.q = 300;
  }
  // Sets the hit's ranges to the full sequences, 1 to length; the - 1 drops the leading pad
  // character.
  void whole(const Seq &a, const Seq &b) {
    run.hit.topi = 1;
    run.hit.boti = static_cast<int>(a.s.size()) - 1;
    run.hit.topj = 1;
    run.hit.botj = static_cast<int>(b.s.size()) - 1;
  }
};
using AlignDeathTest = AlignTest;

}  // namespace

TEST_F(AlignTest, IdenticalReadsAlignEndToEnd) {
  std::mt19937 rng(3);
  Seq a = make(random_bases(rng, 200), 40);
  whole(a, a);
  vesk::LocalAlign(run, a.s.data(), a.s.data(), a.q.data(), a.q.data(), 200, 200);
  // Each match scores twice its quality, and 40 / 7 truncates to 5, so the total is 16000 - 5 =
  // 15995.
  EXPECT_EQ(run.hit.SCORE, 200 * 40 * 2 - 40 / 7);
  // Starts are exclusive and ends inclusive, so 0 to 200 spans 200 bases.
  EXPECT_EQ(run.hit.STARI, 0);
  EXPECT_EQ(run.hit.STARJ, 0);
  EXPECT_EQ(run.hit.ENDI, 200);
  EXPECT_EQ(run.hit.ENDJ, 200);
  EXPECT_EQ(run.hit.SBAND, 0);
}

TEST_F(AlignTest, TerminalGapsAndLongReads) {
  std::vector<int32_t> qv = {0, 10, 20, 30, 5};
  std::vector<int32_t> p5(5), p3(5);
  vesk::ScoreTerminalGaps(run.opt, qv.data(), 4, p5.data(), p3.data());
  // values above clipqual (12) count, divided by 7 toward zero
  EXPECT_EQ(p5[1], 0);
  // Sums include the position itself: 20 / 7 gives 2 here, then (20 + 30) / 7 gives 7, and the
  // final 5 adds nothing. p3 sums from the other end.
  EXPECT_EQ(p5[2], -2);
  EXPECT_EQ(p5[3], -7);
  EXPECT_EQ(p5[4], -7);
  EXPECT_EQ(p3[1], -7);
  EXPECT_EQ(p3[3], -4);
  EXPECT_EQ(p3[4], 0);
  Seq a = make("ACGT", 30);
  // The stale 5 proves that the call itself writes the zero. The length of 30000 is only claimed,
  // as the buffers hold four bases.
  run.hit.SCORE = 5;
  vesk::LocalAlign(run, a.s.data(), a.s.data(), a.q.data(), a.q.data(), 30000, 4);
  EXPECT_EQ(run.hit.SCORE, 0);
}

TEST_F(AlignTest, LowQualityEndsAreSkippedFree) {
  // shared core of high quality, different low-quality ends
  std::mt19937 rng(5);
  std::string core = random_bases(rng, 150);
  Seq a = make(random_bases(rng, 30) + core, 40);
  Seq b = make(core + random_bases(rng, 30), 40);
  // Quality 8 is below clipqual, so skipping these bases costs nothing.
  for (int i = 1; i <= 30; ++i) a.q[i] = 8;
  for (int i = 151; i <= 180; ++i) b.q[i] = 8;
  whole(a, b);
  vesk::LocalAlign(run, a.s.data(), b.s.data(), a.q.data(), b.q.data(), 180, 180);
  EXPECT_EQ(run.hit.STARI, 30);
  EXPECT_EQ(run.hit.STARJ, 0);
  EXPECT_EQ(run.hit.ENDI, 180);
  EXPECT_EQ(run.hit.ENDJ, 150);
  EXPECT_EQ(run.hit.SCORE, 150 * 40 * 2 - 40 / 7);
}

TEST_F(AlignTest, BandedMatchesFullOnRandomPairs) {
  std::mt19937 rng(11);
  int missed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    // shift runs from -20 to 19, so a's prefix would be 0 to 39 bases long; the zero case becomes
    // 1.
    int n1 = 1 + static_cast<int>(rng() % 150), shift = static_cast<int>(rng() % 40) - 20;
    std::string core = random_bases(rng, n1);
    std::string sa = random_bases(rng, 20 + shift > 0 ? 20 + shift : 1) + core;
    std::string sb = random_bases(rng, 20) + core;
    // a few edits
    for (int e = 0; e < 3 && !sb.empty(); ++e) sb[rng() % sb.size()] = "ACGT"[rng() % 4];
    Seq a = make(sa, 30), b = make(sb, 30);
    for (auto &x : a.q) x = 10 + static_cast<int>(rng() % 40);
    int M = static_cast<int>(sa.size()), N = static_cast<int>(sb.size());
    whole(a, b);
    vesk::LocalAlign(run, a.s.data(), b.s.data(), a.q.data(), b.q.data(), M, N);
    // A copy is needed because the banded calls overwrite run.hit.
    const vesk::AlignHit full = run.hit;
    auto expect_full_hit = [&]() {
      EXPECT_EQ(run.hit.SCORE, full.SCORE);
      if (full.SCORE) {
        EXPECT_EQ(run.hit.STARI, full.STARI);
        EXPECT_EQ(run.hit.STARJ, full.STARJ);
        EXPECT_EQ(run.hit.ENDI, full.ENDI);
        EXPECT_EQ(run.hit.ENDJ, full.ENDJ);
      }
    };
    // a band that covers every diagonal gives the same result
    run.opt.halfbdwidth = 1000;
    // Diagonals are j - i, so the corners of the matrix give 1 - M and N - 1.
    vesk::BandedLocalAlign(run, a.s.data(), b.s.data(), a.q.data(), b.q.data(), M, N, 1 - M, N - 1);
    expect_full_hit();
    // a narrow band around the true diagonal still finds the core
    run.opt.halfbdwidth = 20;
    // The edits only substitute bases, so the prefix lengths still fix the diagonal: with shift 5
    // it is 20 - 25 = -5. Casting before subtracting avoids unsigned wraparound.
    int diag = static_cast<int>(sb.size() - core.size()) - static_cast<int>(sa.size() - core.size());
    vesk::BandedLocalAlign(run, a.s.data(), b.s.data(), a.q.data(), b.q.data(), M, N, diag, diag);
    expect_full_hit();
    // a band that misses that diagonal cannot see the shared core
    const int far = diag + 2 * run.opt.halfbdwidth + 10;
    // The core must be long enough to dominate the full score, and the band's lower edge, diag +
    // 30, must still lie inside the matrix.
    if (n1 >= 60 && far - run.opt.halfbdwidth <= N - 1) {
      vesk::BandedLocalAlign(run, a.s.data(), b.s.data(), a.q.data(), b.q.data(), M, N, far, std::min(far, N));
      EXPECT_LT(run.hit.SCORE, full.SCORE / 2);
      ++missed;
    }
  }
  // Guards against the condition above skipping nearly every trial unnoticed.
  EXPECT_GT(missed, 5);
}

TEST_F(AlignDeathTest, DiagonalOutOfRange) {
  Seq a = make("ACGTACGTAC", 30);
  // Both calls go one past the length of 10, first below and then above.
  EXPECT_EXIT(vesk::BandedLocalAlign(run, a.s.data(), a.s.data(), a.q.data(), a.q.data(), 10, 10, -11, 0),
              ::testing::ExitedWithCode(1), "A low or up diagonal is out of range");
  EXPECT_EXIT(vesk::BandedLocalAlign(run, a.s.data(), a.s.data(), a.q.data(), a.q.data(), 10, 10, 0, 11),
              ::testing::ExitedWithCode(1), "A low or up diagonal is out of range");
}
