// Overlaps, on-demand lookup and greedy contigs.
#include <random>
#include <vector>

#include "contig_check.h"
#include "lapp.h"
#include "overlap.h"
#include "pipeline.h"

using namespace vesk_test;

namespace {

// Walks the string backwards and complements each base in place, so the result reads as the
// opposite strand: AACG becomes CGTT.
std::string revcomp(const std::string &s) {
  std::string r(s.rbegin(), s.rend());
  for (char &c : r) c = vesk::complement(c);
  return r;
}

class AssemblyTest : public VeskTest {
 protected:
  // Runs the driver's stages up to the contigs on the files written in dir.
  void assemble(const std::string &fasta, const std::string &qual = "") {
    write_file(path("r.fa"), fasta);
    if (!qual.empty()) write_file(path("r.fa.qual"), qual);
    std::string r = path("r.fa");
    // The argument array points into r itself, so r must stay alive and unchanged while the driver
    // runs.
    char *argv[] = {const_cast<char *>("vesk"), &r[0]};
    ::testing::internal::CaptureStdout();
    vesk::vesk_front(run, 2, argv);
    ::testing::internal::GetCapturedStdout();
    vesk::vesk_assemble(run);
    // Pushes buffered log text out of the stream, so that info() can find messages written by the
    // last stage.
    std::fflush(run.log.infop);
  }
  std::string info() { return info_text(run); }
  // Follows anext only, so it fits lists chained through that link, here alist and removed; a null
  // head gives 0.
  static int count(vesk::Overlap *o) {
    int n = 0;
    for (; o; o = o->anext) ++n;
    return n;
  }
};

}  // namespace

// The reads cover 0-400, 250-650 (given reversed), 500-900 and 100-300 of the genome. Neighbours
// in the chain share 150 bases, and the whole contig is 900 bases wide.
TEST_F(AssemblyTest, ThreeReadsOneChainAndAContainedRead) {
  std::mt19937 rng(21);
  std::string g = random_bases(rng, 1000);
  assemble(">r0\n" + g.substr(0, 400) + "\n>r1\n" + revcomp(g.substr(250, 400)) + "\n>r2\n" + g.substr(500, 400) +
           "\n>r3\n" + g.substr(100, 200) + "\n");
  const vesk::LayoutNode *contigs = run.layout.contigs;
  auto all = list_contigs(run);
  ASSERT_EQ(all.size(), 1u);
  // strand on which r0 lies as read
  const int sid = contigs[0].strandid[1];
  // r1 was written as its reverse complement, so its index 0 carries the strand id that r0 and r2
  // have at index 1.
  EXPECT_EQ(contigs[1].strandid[0], sid);
  EXPECT_EQ(contigs[2].strandid[1], sid);
  EXPECT_EQ(contigs[0].pos[1], 0);
  EXPECT_EQ(contigs[1].pos[0], 250);
  EXPECT_EQ(contigs[2].pos[1], 500);
  // the other strand: offsets from the other end
  EXPECT_EQ(contigs[2].pos[0], 0);
  // Offsets on this strand are 900 minus the read's end: 900 - 650 = 250 for r1, 900 - 400 = 500
  // for r0, and 900 - 300 = 600 for the contained r3.
  EXPECT_EQ(contigs[1].pos[1], 250);
  EXPECT_EQ(contigs[0].pos[0], 500);
  // r3 lies inside r0
  EXPECT_EQ(contigs[3].container, 0);
  EXPECT_EQ(contigs[3].strandid[1], sid);
  EXPECT_EQ(contigs[3].pos[1], 100);
  EXPECT_EQ(contigs[3].pos[0], 600);
  // chain of three: terminals know each other
  EXPECT_EQ(contigs[0].otherend, 2);
  EXPECT_EQ(contigs[2].otherend, 0);
  EXPECT_NE(info().find("ComputDistForContigs done\n"), std::string::npos);
}

TEST_F(AssemblyTest, OnDemandLookup) {
  std::mt19937 rng(22);
  std::string g = random_bases(rng, 1000);
  assemble(">r0\n" + g.substr(0, 400) + "\n>r3\n" + g.substr(100, 200) + "\n>r5\n" + g.substr(300, 400) + "\n");
  // the stored containment answers AnyLapp, also with both orientations reversed
  vesk::Overlap *c = vesk::AnyLapp(run, 1, 1, 0, 1);
  // An ASSERT ends the test here on null, before the next lines read through c.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->dovetail, 0);
  EXPECT_EQ(c->a, 1);
  // Reversing both reads describes the same alignment from the other strand, so the very same
  // record must come back, not an equal copy.
  EXPECT_EQ(vesk::AnyLapp(run, 1, 0, 0, 0), c);
  // LAPP wants dovetails only: none, and nothing new is stored
  int before = count(run.reads.segment[1].alist) + count(run.reads.segment[0].alist);
  EXPECT_EQ(vesk::LAPP(run, 1, 1, 0, 1), nullptr);
  // Both lists are summed because a new record could hang on either read. The removed lists are
  // checked too, so a refused containment leaves no trace there.
  EXPECT_EQ(count(run.reads.segment[1].alist) + count(run.reads.segment[0].alist), before);
  EXPECT_EQ(count(run.reads.segment[1].removed) + count(run.reads.segment[0].removed), 0);
  // reads without a common stretch: none
  EXPECT_EQ(vesk::AnyLapp(run, 1, 1, 2, 0), nullptr);
}

TEST_F(AssemblyTest, OnDemandOverlapIsComputedAndRemembered) {
  std::mt19937 rng(23);
  std::string g = random_bases(rng, 1000);
  assemble(">a\n" + g.substr(0, 400) + "\n>b\n" + g.substr(300, 400) + "\n");
  // forget what the overlap stage found, then ask again
  run.reads.segment[0].alist = run.reads.segment[1].alist = nullptr;
  vesk::Overlap *o = vesk::LAPP(run, 0, 1, 1, 1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->a, 0);
  EXPECT_EQ(o->b, 1);
  // Positions are 1-based and inclusive: the shared genome stretch 300-400 is bases 301..400 of a
  // and 1..100 of b.
  EXPECT_EQ(o->astart, 301);
  EXPECT_EQ(o->aend, 400);
  EXPECT_EQ(o->bstart, 1);
  EXPECT_EQ(o->bend, 100);
  EXPECT_EQ(o->dovetail, 1);
  EXPECT_EQ(run.reads.segment[0].alist, o);
  // Asking for b then a, both reversed, is the same join seen from the other strand, and it must
  // find the record stored by the first call.
  EXPECT_EQ(vesk::LAPP(run, 1, 0, 0, 0), o);
}

TEST_F(AssemblyTest, DiffScoresAndScripts) {
  // the one-character cases: inside B costs two gap openings, at an end one
  vesk::INIT(run, 50);
  vesk::build_matrix(run.opt, run.scoring.overmatrix, true);
  run.scoring.v = run.scoring.overmatrix;
  run.scoring.q = 300;
  std::vector<int32_t> qa(3, 20), qb(6, 20);
  vesk::script_reset(run);
  // The aligned C earns 2 * 20 = 40. The gap over AAAA costs 6 times its summed quality, 6 * 80 =
  // 480, plus one opening of 300, which gives -740.
  int s = vesk::diff(run, " C", " CAAAA", qa.data(), qb.data(), 1, 5, 300, 300);
  // C on the first column: one gap opening for the rest
  EXPECT_EQ(s, 40 - 6 * 80 - 300);
  std::vector<int32_t> script(vesk::script_begin(run), vesk::script_end(run));
  EXPECT_EQ(script, (std::vector<int32_t>{0, 4}));
  // inside B: two gap openings (cheap openings make it the best choice)
  run.scoring.q = 10;
  vesk::script_reset(run);
  s = vesk::diff(run, " C", " ACA", qa.data(), qb.data(), 1, 3, 300, 300);
  // Each flanking A is a gap of its own: 40 - 6 * (20 + 20) - 2 * 10 = -220. The 300 passed for
  // both ends does not enter this score.
  EXPECT_EQ(s, 40 - 6 * 40 - 2 * 10);
  script.assign(vesk::script_begin(run), vesk::script_end(run));
  EXPECT_EQ(script, (std::vector<int32_t>{1, 0, 1}));
  run.scoring.q = 300;
  // identical sequences: one run of columns, banded or not
  std::mt19937 rng(24);
  std::string a = " " + random_bases(rng, 40);
  std::vector<int32_t> qq(42, 30);
  vesk::script_reset(run);
  s = vesk::diff(run, a.data(), a.data(), qq.data(), qq.data(), 40, 40, 300, 300);
  // Each of the 40 matched columns earns twice the quality of 30, 2400 in all.
  EXPECT_EQ(s, 40 * 30 * 2);
  EXPECT_EQ(run.ovl.no_mat, 40);
  vesk::script_reset(run);
  run.hit.SBAND = 0;
  EXPECT_EQ(vesk::BandedDiff(run, a.data(), a.data(), qq.data(), qq.data(), 40, 40, 300, 300), 40 * 30 * 2);
  // one deletion in the middle
  std::string b = a.substr(0, 21) + a.substr(22);
  vesk::script_reset(run);
  // b lacks base 21 of a (index 0 is the blank), hence N = 39. The alignment still has 40 columns:
  // 39 matches and one gap.
  int full = vesk::diff(run, a.data(), b.data(), qq.data(), qq.data(), 40, 39, 300, 300);
  std::vector<int32_t> s1(vesk::script_begin(run), vesk::script_end(run));
  vesk::script_reset(run);
  int banded = vesk::BandedDiff(run, a.data(), b.data(), qq.data(), qq.data(), 40, 39, 300, 300);
  std::vector<int32_t> s2(vesk::script_begin(run), vesk::script_end(run));
  EXPECT_EQ(full, banded);
  // Equal scores could hide a different gap placement, so the scripts are compared step by step as
  // well.
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(run.ovl.al_len, 40);
  EXPECT_EQ(run.ovl.no_mat, 39);
}

// An empty A, and the one base of A placed before or after all of B when
// gaps cost only their opening (a tie goes to the place before).
TEST_F(AssemblyTest, DiffEmptyAndOneBaseAtTheEnds) {
  vesk::INIT(run, 50);
  vesk::build_matrix(run.opt, run.scoring.overmatrix, true);
  run.scoring.v = run.scoring.overmatrix;
  run.scoring.q = 10;
  run.opt.gapfac = 0;
  std::vector<int32_t> qa(3, 20), qb(6, 20);
  struct Case {
    const char *A;
    int M, tb, te, score;
    std::vector<int32_t> script;
  } cases[] = {
      {" ", 0, 300, 300, -1, {2}},
      {" C", 1, 0, 300, -10, {-1, 2}},
      {" C", 1, 50, 0, -10, {2, -1}},
      {" C", 1, 0, 0, -10, {-1, 2}},
  };
  // With tb = 0 a gap in front is free to open, so C is dropped first and only the run over AA
  // pays 10. With te = 0 and tb = 50 the cheaper place is behind B.
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.M << " " << c.tb << " " << c.te);
    vesk::script_reset(run);
    EXPECT_EQ(vesk::diff(run, c.A, " AA", qa.data(), qb.data(), c.M, 2, c.tb, c.te), c.score);
    EXPECT_EQ(std::vector<int32_t>(vesk::script_begin(run), vesk::script_end(run)), c.script);
    // No base is paired in these cases, so each takes a column of its own: 2 for the empty A, 3
    // for C against AA.
    EXPECT_EQ(run.ovl.al_len, c.M + 2);
  }
}

TEST_F(AssemblyTest, BandedDiffEqualsDiffOnRandomPairs) {
  vesk::INIT(run, 200);
  vesk::build_matrix(run.opt, run.scoring.overmatrix, true);
  run.scoring.v = run.scoring.overmatrix;
  std::mt19937 rng(25);
  for (int t = 0; t < 30; ++t) {
    SCOPED_TRACE(t);
    // Lengths run from 2 to 151. Four edits add at most four bases, so b stays within 155, below
    // the 200 given to INIT.
    int n = 2 + static_cast<int>(rng() % 150);
    std::string a = random_bases(rng, n), b = a;
    for (int e = 0; e < 4; ++e) {
      size_t p = rng() % b.size();
      int kind = static_cast<int>(rng() % 3);
      if (kind == 0) b[p] = "ACGT"[rng() % 4];
      else if (kind == 1 && b.size() > 2) b.erase(p, 1);
      else b.insert(p, 1, "ACGT"[rng() % 4]);
    }
    std::vector<int32_t> qa(a.size() + 2), qb(b.size() + 2);
    for (auto &x : qa) x = 5 + static_cast<int>(rng() % 50);
    for (auto &x : qb) x = 5 + static_cast<int>(rng() % 50);
    std::string A = " " + a, B = " " + b;
    vesk::script_reset(run);
    int s1 = vesk::diff(run, A.data(), B.data(), qa.data(), qb.data(), static_cast<int>(a.size()),
                        static_cast<int>(b.size()), 300, 300);
    // A half width of 1000 exceeds both lengths, so the band cuts off no cell and both methods
    // must reach the same optimum.
    run.opt.halfbdwidth = 1000;
    run.hit.SBAND = 0;
    vesk::script_reset(run);
    int s2 = vesk::BandedDiff(run, A.data(), B.data(), qa.data(), qb.data(), static_cast<int>(a.size()),
                              static_cast<int>(b.size()), 300, 300);
    EXPECT_EQ(s1, s2);
    // the script consumes both sequences
    int ca = 0, cb = 0;
    // Decodes the banded script, the one written last: 0 pairs a base of each, -k takes k bases of
    // A and +k takes k of B. For example {0, 4} uses 1 of A and 5 of B.
    for (const int32_t *p = vesk::script_begin(run); p < vesk::script_end(run); ++p) {
      if (*p == 0) {
        ++ca;
        ++cb;
      } else if (*p < 0) {
        ca -= *p;
      } else {
        cb += *p;
      }
    }
    EXPECT_EQ(ca, static_cast<int>(a.size()));
    EXPECT_EQ(cb, static_cast<int>(b.size()));
    run.opt.halfbdwidth = 20;
  }
}

TEST_F(AssemblyTest, SimulatedSetContigsFollowTheGenome) {
  const std::string data = std::string(VESK_DATA) + "/";
  assemble(read_file(data + "sim.fa"), read_file(data + "sim.fa.qual"));
  auto origins = read_origins(data + "sim.origins.tsv");
  const std::string log = info();
  EXPECT_NE(log.find("Chimera: chim1 at base"), std::string::npos);
  EXPECT_NE(log.find("Chimera: chim2 at base"), std::string::npos);
  // repeat copies (see make_reads.py): 1200 bases at 4000 and at 12000
  auto same_region = [](const Origin &x, const Origin &y) {
    auto meet = [](int s1, int e1, int s2, int e2) { return s1 <= e2 && s2 <= e1; };
    if (meet(x.start, x.end, y.start, y.end)) return true;
    // The two copies lie 12000 - 4000 = 8000 apart, so a read at 4100-4500 may rightly join one at
    // 12300-12700: shifted, it spans 12100-12500 and meets it.
    for (int shift : {8000, -8000})
      if (meet(x.start + shift, x.end + shift, y.start, y.end)) return true;
    return false;
  };
  int joins = 0, bad = 0, reads_in_contigs = 0;
  int covered_max = 0;
  for (const auto &c : list_contigs(run)) {
    int lo = 1 << 30, hi = 0;
    for (size_t k = 0; k < c.size(); ++k) {
      const Origin &o = origins.at(vesk::assembly_name(run, c[k].read));
      lo = std::min(lo, o.start);
      hi = std::max(hi, o.end);
      ++reads_in_contigs;
      // The first read has no left neighbour, and contained reads are not chain joins, though they
      // still count towards the contig's extent and read total.
      if (k == 0 || c[k].contained) continue;
      const Origin &p = origins.at(vesk::assembly_name(run, c[k - 1].read));
      ++joins;
      // Each inner comparison tells whether the contig runs along the genome as seen from that
      // read. The two answers must agree; both false is fine, since a contig may come out reversed
      // as a whole.
      bool strands = ((c[k].orient == 1) == (o.strand == '+')) == ((c[k - 1].orient == 1) == (p.strand == '+'));
      if (!same_region(o, p) || !strands) ++bad;
    }
    if (c.size() > 1) covered_max = std::max(covered_max, hi - lo);
  }
  EXPECT_GT(joins, 100);
  // Integer division allows one bad join per full 50, so 149 joins tolerate 2. The lower bound on
  // joins above keeps this from passing on an almost empty result.
  EXPECT_LE(bad, joins / 50) << bad << " of " << joins;
  EXPECT_GT(reads_in_contigs, 200);
  EXPECT_GT(covered_max, 4000);
  std::printf("contigs %zu, joins %d, inconsistent %d, widest %d\n", list_contigs(run).size(), joins, bad, covered_max);
}
