// vesk: quality-aware read assembler. This header owns the records of a run:
// the read, overlap, mate-constraint and layout records, and `Assembly`, the
// one record that holds a run's whole state (options, reads, constraints,
// score tables, work arrays, alignment results, contig layout, alignment rows
// and results) and is handed to every stage. The fixed values and the base
// code table are constants.
// Ownership: the record owns every block and overlap its stages allocate and
// frees them when it is destroyed (~Assembly); a stage that frees a block
// earlier sets the pointer back to null. The sequences of the reads point
// into the two read buffers. Streams: the information file is closed with
// the record when close_info did not close it; result files opened with
// open_output belong to outputs.h (close them with close_output).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vesk {

// ---- fixed values ----
constexpr int frlimit = 100, midqual = 15, niterations = 15, extrapen = 2, qscorecutoff = 300;
constexpr float chimrate = 0.29f;

// Base codes: A 0, C 1, G 2, T 3 (either case), '-' 5, anything else 4.
struct BaseCodes {
  int code[128];
  constexpr BaseCodes() : code{} {
    for (int i = 0; i < 128; ++i) code[i] = 4;
    code['A'] = code['a'] = 0;
    code['C'] = code['c'] = 1;
    code['G'] = code['g'] = 2;
    code['T'] = code['t'] = 3;
    code['-'] = 5;
  }
  constexpr int operator[](int c) const { return code[c]; }
};
inline constexpr BaseCodes vert{};
inline int code_of(int c) { return vert[c & 127]; }

// ---- records ----
struct Overlap {
  int32_t b = 0;
  int32_t a = 0;
  int32_t astart = 0, aend = 0;
  int32_t bstart = 0, bend = 0;
  int16_t aorient = 1, borient = 1;
  int32_t aalstart = 0, aalend = 0;
  int32_t balstart = 0, balend = 0;
  float err5 = 0, err3 = 0;
  int32_t score = 0;
  int32_t alen = 0;
  int32_t nmat = 0;
  int16_t dovetail = 1;
  int32_t qscore = 0;
  Overlap *bnext = nullptr;
  Overlap *anext = nullptr;
};

struct Fragment {
  char *name = nullptr;  // at the '>' of the header inside the reads buffer
  int32_t namelen = 0;
  char *seq = nullptr;   // 1-based
  char *rseq = nullptr;  // 1-based reverse complement
  int32_t len = 0;
  float *errrate = nullptr;
  int32_t *qual = nullptr;   // 0..len+1
  int32_t *rqual = nullptr;
  int32_t midcov = 0;
  int16_t status = 0;
  int32_t chimpos = 0;
  int16_t notcontained = 1;
  int32_t conhead1 = -1, conhead2 = -1;
  int32_t lclip = 0, rclip = 0;
  char *fullseq = nullptr;
  char *fullrseq = nullptr;
  int32_t fulllen = 0;
  int32_t *fullqual = nullptr;
  int32_t *fullrqual = nullptr;
  Overlap *alist = nullptr;
  Overlap *blist = nullptr;
  Overlap *removed = nullptr;
};

struct MateConstraint {
  int32_t frag1, frag2, mindist, maxdist, next1, next2;
};

struct LayoutNode {
  int16_t freeend[4];
  int16_t nbrorient[2];
  int32_t contignum;
  int32_t nbr[2];
  int32_t otherend;
  int32_t firstcont;
  int32_t nextcont;
  int32_t container;
  int32_t links[2];
  int32_t strandid[2];
  int32_t pos[2];
  int32_t support;
  Overlap *ovl[2];
};

// One entry of the merge list of MergeContigs.
struct OlistEntry {
  int16_t orient;
  int32_t next;
  Overlap *ovl;
};

// A link between two contig ends that mate pairs ask for.
struct ConstraintLink {
  int32_t left;
  int16_t leftorient;
  int32_t right;
  int16_t rightorient;
  int32_t gapsum;
  Overlap *ovl;
  int32_t count;
};

// A band that limits DiffQual to the cells (i, j) of the whole problem (read
// positions 0..M, columns 0..N) with lo <= j - i <= hi, and to the free
// borders named: row 0, row M, column N. Off: every cell.
struct DiffBand {
  bool on = false;
  int lo = 0, hi = 0;
  int M = 0, N = 0;
  bool row0 = false, rowM = false, colN = false;
};

// ---- the parts of a run ----

// Parameters (options a..z), set before any stage runs. The two names point
// into the command line.
struct Options {
  int halfbdwidth = 20, qualcutoff = 20, clipqual = 12, qualscorecutoff = 200, clearance = 30,
      gapmaxlencutoff = 20, gapfac = 6, simdifac = 20, segprscorecut = 40, chainscorecut = 80,
      endclipflag = 1, match = 2, mismatch = -5, over_len = 40, revortoo = 1, cutoffscore = 900,
      wordcountoff = 300, minsat = 3, minlinks = 2, cliplength = 100, clipdepth = 3;
  float per_cent = 0.9f;
  const char *fnprefix = "vesk";
  const char *clipfilename = nullptr;
};

// The read table (new[]) and the forward and reverse buffers its names and
// sequences point into; per read the quality region at cutoff 20 in unclipped
// coordinates (fpoint/tpoint, made by the candidate filter).
struct Reads {
  Fragment *segment = nullptr;
  int seg_num = 0;
  int istherequal = 0;  // 1 when a quality file was read
  char *readsbuf = nullptr;
  char *rreadsbuf = nullptr;
  int64_t bufsize_reads = 0;
  int maxreadlen = 0;
  int32_t *fpoint = nullptr, *tpoint = nullptr;
};

// The mate-pair constraints read from the constraint file, and the links the
// constraint passes collect.
struct Constraints {
  MateConstraint *frlist = nullptr;
  int frsize = 0;
  int forescon = 0;  // 1 when a constraint file was read
  ConstraintLink *frgaps = nullptr;
  int frgapsize = 0;
};

// Score tables: quality weights, the two matrices, and the matrix and
// gap-open penalty of the running stage.
struct Scoring {
  int weighttable[100] = {};
  int (*v)[128] = nullptr;
  int q = 300;
  int clipmatrix[128][128] = {};
  int overmatrix[128][128] = {};
};

// Work arrays of the aligners (INIT): CC..bt3 of 55 L + 23 entries, the edit
// script S of 110 L + 46.
struct WorkArrays {
  int32_t *CC = nullptr, *DD = nullptr, *RR = nullptr, *SS = nullptr;
  int32_t *at5 = nullptr, *at3 = nullptr, *bt5 = nullptr, *bt3 = nullptr;
  int32_t *S = nullptr;
  int64_t varlen = 0, maxlen = 0;
};

// Results of the last local, global or on-demand alignment, and the quality
// regions of the pair the clipping stage aligns.
struct AlignHit {
  int SCORE = 0, STARI = 0, STARJ = 0, ENDI = 0, ENDJ = 0, SBAND = 0;
  int topi = 0, boti = 0, topj = 0, botj = 0;
};

// The edit script of diff/BandedDiff (in work.S: its cursor and last entry),
// its counts, and what IsGood measured on it.
struct OverlapAlign {
  int32_t *sapp = nullptr;
  int32_t last = 0;
  int al_len = 0, no_mat = 0, no_mis = 0;
  int qualscore = 0, gapmaxlen = 0;
  float ERR5 = 0, ERR3 = 0;
};

// The contig layout: one node per read (contigs), the merge scratch
// (contigs2, olist) and the counts of the last strand walk.
struct Layout {
  LayoutNode *contigs = nullptr, *contigs2 = nullptr;
  OlistEntry *olist = nullptr;
  int readcountplus = 0, readcountminus = 0, cgstrandid = 0;
};

// Alignment rows of the layout (bufsize rows of maxlen + 3 in each buffer),
// the window profile and the read row DiffQual aligns, the cursor of its edit
// script (in work.S) and its band.
struct AlignRows {
  int bufsize = 0;
  char **algbuf1 = nullptr, **algbuf2 = nullptr;
  int32_t **qualbuf1 = nullptr, **qualbuf2 = nullptr;
  int32_t (*qrepinpro)[6] = nullptr;
  int32_t *crepinpro = nullptr, *qdelpro = nullptr, *cdelpro = nullptr;
  char *AA = nullptr;
  int32_t *QAA = nullptr;
  int32_t *qapp = nullptr;
  int32_t qlast = 0;
  DiffBand diffband;
};

// Figures and streams the later stages hand on.
struct Results {
  int64_t filter_pairs_total = 0;  // candidate pairs the clipping stage aligned
  float Coverage = 0;              // mean overlaps over a read's middle
  int contigs_num = 0, reads_num = 0;
  FILE *resultsfp = nullptr;  // the constraint results file (open_output)
};

// The information file and the running total of bytes requested.
struct RunLog {
  FILE *infop = nullptr;
  std::string info_name;
  int64_t allmem = 0;
};

struct Assembly {
  Options opt;
  Reads reads;
  Constraints cons;
  Scoring scoring;
  WorkArrays work;
  AlignHit hit;
  OverlapAlign ovl;
  Layout layout;
  AlignRows rows;
  Results results;
  RunLog log;

  Assembly() = default;
  Assembly(const Assembly &) = delete;
  Assembly &operator=(const Assembly &) = delete;
  ~Assembly();
};

}  // namespace vesk
