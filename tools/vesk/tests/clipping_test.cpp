// Poly-base masking, clip vectors, the candidate filter and clipping.
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "clipping.h"
#include "helpers.h"
#include "pipeline.h"

using namespace vesk_test;

namespace {

// Builds one quality record with 20 values to a line. A count divisible by 20 already ends in a
// line break, so the record then closes with an empty line.
std::string qual_line(const std::string &name, const std::vector<int> &q) {
  std::string s = ">" + name + "\n";
  for (size_t i = 0; i < q.size(); ++i) s += std::to_string(q[i]) + ((i % 20 == 19) ? "\n" : " ");
  return s + "\n";
}

class ClipTest : public VeskTest {
 protected:
  // The driver's steps up to the end of clipping.
  std::string run_clipping() {
    ::testing::internal::CaptureStdout();
    // The reads must have been loaded into run before this step, which clips them in place.
    vesk::clip_reads(run);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::fflush(run.log.infop);
    return out;
  }
  std::string info() { return info_text(run); }
};
using ClipDeathTest = ClipTest;

}  // namespace

TEST_F(ClipTest, FindPolyBase) {
  struct {
    // The leading blank fills index 0 because sequences are 1-based, and the length passed is
    // therefore strlen - 1. The third case shows that N counts as part of the run: four N and four
    // A give 8.
    const char *s;
    int want;
  } cases[] = {{" AAAAAAAAAA", 10}, {" AAAAACGTCGTGCA", 5}, {" NNNNAAAA", 8}, {" ", 0}, {" ACGT", 1}};
  for (auto &c : cases) EXPECT_EQ(vesk::FindPolyBase(c.s, static_cast<int>(std::strlen(c.s)) - 1), c.want) << c.s;
}

TEST_F(ClipTest, PolyATailsLongerThanLimitAreMasked) {
  std::mt19937 rng(1);
  std::string core = random_bases(rng, 300);
  // Both reads share the 300-base core at quality 35 and differ only in the length of their
  // quality 8 tail, 60 against 35 bases, which lie on either side of the masking limit.
  std::vector<int> q1(360, 35), q2(335, 35);
  for (int i = 300; i < 360; ++i) q1[static_cast<size_t>(i)] = 8;
  for (int i = 300; i < 335; ++i) q2[static_cast<size_t>(i)] = 8;
  load(">long\n" + core + std::string(60, 'A') + "\n>short\n" + core + std::string(35, 'A') + "\n",
       qual_line("long", q1) + qual_line("short", q2));
  vesk::TagPolyBase(run);
  const vesk::Fragment &a = run.reads.segment[0], &b = run.reads.segment[1];
  EXPECT_EQ(seq_of(a.seq, a.len), core + std::string(60, 'N'));
  // The tail comes first on the reverse strand, so its 60 bases must be masked there as well;
  // otherwise the two strands would disagree.
  EXPECT_EQ(seq_of(a.rseq, 60), std::string(60, 'N'));
  EXPECT_EQ(seq_of(b.seq, b.len), core + std::string(35, 'A'));
}

TEST_F(ClipTest, ClipVectorsKeepTheDeepestStarts) {
  load(">x\n" + std::string(100, 'A') + "\n");
  // The reference looks into the read table, so it shows each change the clipping calls make to
  // the read.
  const vesk::Fragment &f = run.reads.segment[0];
  std::vector<int32_t> left = {1}, right = {100};
  vesk::ClipVectors cv;
  vesk::InitializeClipping(run, cv, left.data(), right.data());
  for (int p : {30, 35, 40}) vesk::UpdateLeftCV(run, cv, p, 0);
  EXPECT_EQ(f.lclip, 40);
  vesk::FinalizeClipping(run, cv, left.data(), right.data());
  EXPECT_EQ(f.lclip, 40);
  EXPECT_EQ(f.rclip, 100);

  run.opt.cliplength = 37;  // left range limit 38
  // Initialising again discards the starts collected above; the 40 from the first round must not
  // carry over.
  vesk::InitializeClipping(run, cv, left.data(), right.data());
  for (int p : {30, 35}) vesk::UpdateLeftCV(run, cv, p, 0);
  vesk::UpdateRightCV(run, cv, 90, 0);
  // Two starts leave lclip at 100, the right end of the read, where three gave 40 above.
  // FinalizeClipping then settles on 35, the larger of the two starts and still within the limit
  // of 38.
  EXPECT_EQ(f.lclip, 100);
  vesk::FinalizeClipping(run, cv, left.data(), right.data());
  EXPECT_EQ(f.lclip, 35);
  EXPECT_EQ(f.status, 0);
}

TEST_F(ClipDeathTest, ClipVectorRejectsNonPositive) {
  load(">x\nACGTACGT\n");
  std::vector<int32_t> left = {1}, right = {8};
  vesk::ClipVectors cv;
  vesk::InitializeClipping(run, cv, left.data(), right.data());
  // Positions are 1-based, so 0 is the first value refused. The call runs in a child process, so
  // its exit leaves cv and run here untouched for the next check.
  EXPECT_EXIT(vesk::UpdateLeftCV(run, cv, 0, 0), ::testing::ExitedWithCode(1), "UpdateLeftCV: nonpositive value");
  EXPECT_EXIT(vesk::UpdateRightCV(run, cv, -3, 0), ::testing::ExitedWithCode(1),
              "UpdateRightCV: nonpositive value");
}

TEST_F(ClipTest, CandidateFilterOnTenReads) {
  // f0..f3 tile one region with 150-base overlaps, f5 is the reverse
  // complement of the second half of f4, f6..f9 are unrelated: the
  // candidates are (f0,f1), (f1,f2), (f2,f3) forward and (f4,f5) reversed.
  load(read_file(std::string(VESK_DATA) + "/filter/ten.fa"));
  std::string out = run_clipping();
  // Ten reads form 45 pairs, each counted in two orientations, which makes 90; only the four
  // candidates reach a comparison.
  EXPECT_EQ(out,
            "Number of segment pairs = 90; number of pairwise comparisons = 4\n"
            "'+' means given segment; '-' means reverse complement\n");
  // only the 150-base overlaps support clipping: ends without a partner stay
  // unsupported and the reads keep their quality region
  for (int i = 0; i < 10; ++i) EXPECT_EQ(run.reads.segment[i].fulllen, 300);
}

TEST_F(ClipTest, CandidateFilterForwardOnly) {
  load(read_file(std::string(VESK_DATA) + "/filter/ten.fa"));
  // Without the reverse orientation the pair (f4,f5) drops out, and the three forward candidates
  // remain.
  run.opt.revortoo = 0;
  std::string out = run_clipping();
  EXPECT_NE(out.find("number of pairwise comparisons = 3\n"), std::string::npos) << out;
}

TEST_F(ClipTest, ClipPositionsFollowQualityAndPartners) {
  // four reads share a 340-base core of quality 35 and carry their own
  // 30-base ends of quality 8: every read is clipped to the core.
  std::mt19937 rng(2);
  std::string core = random_bases(rng, 340);
  std::string fa, qual;
  std::vector<int> q(400, 35);
  // Sets both ends at once: i covers 0..29 and 399 - i covers 399..370, leaving 340 values of 35
  // in between.
  for (int i = 0; i < 30; ++i) q[static_cast<size_t>(i)] = q[static_cast<size_t>(399 - i)] = 8;
  for (int r = 0; r < 4; ++r) {
    std::string name = "c" + std::to_string(r);
    fa += ">" + name + "\n" + random_bases(rng, 30) + core + random_bases(rng, 30) + "\n";
    qual += qual_line(name, q);
  }
  load(fa, qual);
  std::string out = run_clipping();
  // Four reads sharing one core give 4 * 3 / 2 = 6 pairs, all in forward orientation.
  EXPECT_NE(out.find("number of pairwise comparisons = 6\n"), std::string::npos) << out;
  for (int r = 0; r < 4; ++r) {
    const vesk::Fragment &f = run.reads.segment[r];
    // The core starts after 30 bases, so the kept range is 31..370 in 1-based positions, 340 bases
    // long.
    EXPECT_EQ(f.lclip, 31) << r;
    EXPECT_EQ(f.rclip, 370) << r;
    EXPECT_EQ(f.len, 340) << r;
    EXPECT_EQ(f.status, 0) << r;
    EXPECT_EQ(seq_of(f.seq, f.len), core);
    EXPECT_EQ(f.qual[1], 35);
    // Index 0 lies just outside the clipped read and holds the quality of position 30, the last
    // base cut off on the left.
    EXPECT_EQ(f.qual[0], 8);
  }
  // every local hit was kept at its query
  int hits = 0;
  for (vesk::Overlap *o = run.reads.segment[0].blist; o; o = o->bnext) ++hits;
  // Read 0 has one hit with each of the other three reads.
  EXPECT_EQ(hits, 3);
}

TEST_F(ClipTest, NoClippingWithFlagZeroAndIdenticalPairs) {
  std::mt19937 rng(4);
  std::string s = random_bases(rng, 300);
  load(">a desc\n" + s + "\n>b\n" + s + "\n");
  run.opt.endclipflag = 0;
  run_clipping();
  EXPECT_EQ(run.reads.segment[0].len, 300);
  EXPECT_EQ(run.reads.segment[1].lclip, 1);
  // The log names the read a, without the rest of its header line.
  EXPECT_NE(info().find("Pair of identical reads: a and b\n"), std::string::npos) << info();
  EXPECT_EQ(info().find("No overlap"), std::string::npos);
}

TEST_F(ClipTest, ReadWithoutQualityRegionStaysWhole) {
  std::mt19937 rng(6);
  std::string s = random_bases(rng, 100);
  // Quality 8 throughout leaves no good region to clip to, so the read must keep its full length
  // and be marked through its status instead.
  load(">a\n" + s + "\n", qual_line("a", std::vector<int>(100, 8)));
  run_clipping();
  EXPECT_EQ(run.reads.segment[0].len, 100);
  EXPECT_EQ(run.reads.segment[0].status, 4);
}

TEST_F(ClipDeathTest, ClippingInformationFile) {
  std::mt19937 rng(8);
  std::string s = random_bases(rng, 200);
  struct {
    std::string text;
    const char *message;
  } cases[] = {
      {"a 10 2 10\n", "File for clipping information: format is wrong"},
      {"a 5 2 10 2\n", "File for clipping information: values are out of range"},
      {"a 10 0 10 2\n", "File for clipping information: values are out of range"},
      {"zz 10 2 10 2\n", "Clipping file: no read has name zz"},
      {std::string(1000, 'n') + " 10 2 10 2\n", "File for clipping information: format is wrong"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets a fresh record, so no reads or options of the previous one remain.
    vesk::Assembly rec;
    const std::string clip = path("clip.txt");
    write_file(clip, c.text);
    rec.opt.clipfilename = clip.c_str();
    load_into(rec, ">a x\n" + s + "\n>b\n" + s + "\n");
    // no stdout capture in the dying child: its capture file would be left behind
    EXPECT_EXIT(vesk::clip_reads(rec), ::testing::ExitedWithCode(1), c.message);
  }
  // the widest ranges reach past both ends of the read
  const std::string clip = path("clip.txt");
  // 2147483647 is the largest int32_t, so adding a position to it no longer fits in 32 bits. The
  // ranges must still end at the read's borders, and read a keeps all 200 bases.
  write_file(clip, "a 2147483647 1 2147483647 1\nb 20 2 20 2\n");
  run.opt.clipfilename = clip.c_str();
  load(">a x\n" + s + "\n>b\n" + s + "\n");
  run_clipping();
  EXPECT_EQ(run.reads.segment[0].len, 200);
}

TEST_F(ClipTest, SimulatedSetLosesTailsAndVectorEnds) {
  const std::string data = std::string(VESK_DATA) + "/";
  load(read_file(data + "sim.fa"), read_file(data + "sim.fa.qual"));
  run_clipping();
  std::istringstream origins(read_file(data + "sim.origins.tsv"));
  std::string line;
  // Skips the column titles. After that, line i describes read i, so the table must list the reads
  // in the order of the FASTA file.
  std::getline(origins, line);
  int polya = 0, polya_left = 0, vec = 0, vec_left = 0;
  for (int i = 0; std::getline(origins, line); ++i) {
    const vesk::Fragment &f = run.reads.segment[i];
    std::string clipped = seq_of(f.seq, f.len);
    if (line.find("polyA") != std::string::npos) {
      ++polya;
      // the tail is masked with N and lies outside the clipped part
      std::string full = seq_of(f.fullseq, f.fulllen);
      EXPECT_EQ(full.substr(full.size() - 45), std::string(45, 'N')) << line;
      // A tail counts as left over when the last 20 kept bases are only A or N; reads clipped to
      // fewer than 20 bases are not judged.
      if (clipped.size() >= 20 && clipped.substr(clipped.size() - 20).find_first_not_of("AN") == std::string::npos)
        ++polya_left;
    }
    if (line.find("vector") != std::string::npos) {
      ++vec;
      if (clipped.find("AAGCTTATCGATACCGTCGA") != std::string::npos) ++vec_left;
    }
  }
  // The lower bounds make sure that the set really contains such reads, since the zero counts
  // would also hold for a set without them.
  EXPECT_GT(polya, 5);
  EXPECT_EQ(polya_left, 0);
  EXPECT_GT(vec, 5);
  EXPECT_EQ(vec_left, 0);
}
