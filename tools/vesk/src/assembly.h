// vesk: quality-aware read assembler. This header owns the records of a run:
// the read, overlap, mate-constraint and layout records, and `Assembly`, the
// one record that holds a run's whole state (options, reads, constraints,
// score tables, work arrays, alignment results, contig layout, alignment rows
// and results) and is handed to every stage. The fixed values and the base
// code table are constants.
// Ownership: the record owns every block and overlap its stages allocate and
// frees them when it is destroyed (~Assembly); a stage that frees a block
// earlier sets the pointer back to null. The sequences of the reads point
// into the two read buffers. Streams: the input files not yet read are
// closed with the record; the files a run writes belong to outputs.h (close
// them with close_output): those still held by the record when it is
// destroyed are closed and their temporary files removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vesk {

// ---- fixed values ----
// frlimit: kept from the design, read by no stage; midqual: the quality
// cutoff of the regions in which poly-base runs are masked; niterations: the
// most passes of the constraint loop; extrapen: how much stricter gaps and
// mismatches score while clipping; qscorecutoff: the most quality weight at
// differences a candidate pair of the filter may have.
constexpr int frlimit = 100, midqual = 15, niterations = 15, extrapen = 2, qscorecutoff = 300;
// chimrate: the difference rate above which a poorly aligned read part votes
// for a chimera junction.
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
inline constexpr BaseCodes vert{};  // vert: the base code of each character
inline int code_of(int c) { return vert[c & 127]; }

// ---- records ----
// Orientation 1 is a read as read, 0 its reverse complement.

// Overlap: how read A (its 3' part, in aorient) overlaps read B (its 5' part,
// in borient), or, when not a dovetail, how A lies inside B.
struct Overlap {
  int32_t b = 0;                   // read B
  int32_t a = 0;                   // read A
  int32_t astart = 0, aend = 0;    // the overlap in A, 1-based in A's clipped sequence
  int32_t bstart = 0, bend = 0;    // the same in B
  int16_t aorient = 1, borient = 1;
  int32_t aalstart = 0, aalend = 0;  // the best similar stretch of the alignment, in A
  int32_t balstart = 0, balend = 0;  // the same stretch in B
  float err5 = 0, err3 = 0;        // difference rates before and after it (-0.0001: no column)
  int32_t score = 0;
  int32_t alen = 0;                // columns of the alignment (a local hit: its band drift)
  int32_t nmat = 0;                // columns of equal bases
  int16_t dovetail = 1;            // 0: a containment
  int32_t qscore = 0;              // quality weight at differences (minus the longest gap when that is too long)
  Overlap *bnext = nullptr;        // next in B's blist
  Overlap *anext = nullptr;        // next in A's alist or removed list
};

// Fragment: one read. The array `segment` holds one per read in file order;
// a read's number is its index there.
struct Fragment {
  char *name = nullptr;  // at the '>' of the header inside the reads buffer
  int32_t namelen = 0;   // length of the header line after '>'
  char *seq = nullptr;   // 1-based
  char *rseq = nullptr;  // 1-based reverse complement
  int32_t len = 0;
  float *errrate = nullptr;  // per base: the lowest windowed difference rate of any overlap
  int32_t *qual = nullptr;   // 0..len+1
  int32_t *rqual = nullptr;
  int32_t midcov = 0;        // kept overlaps that cover the read's middle
  int16_t status = 0;        // 1 or 2: a chimera; 4: its clipping failed
  int32_t chimpos = 0;       // the chimera's junction
  int16_t notcontained = 1;  // 0 when the read lies inside another read
  int32_t conhead1 = -1, conhead2 = -1;  // first mate constraint naming the read first / second
  int32_t lclip = 0, rclip = 0;          // the clip positions in the unclipped read
  char *fullseq = nullptr;               // the unclipped read, saved when clipping applies
  char *fullrseq = nullptr;
  int32_t fulllen = 0;
  int32_t *fullqual = nullptr;
  int32_t *fullrqual = nullptr;
  Overlap *alist = nullptr;    // kept overlaps in which the read is read A
  Overlap *blist = nullptr;    // overlaps in which it is read B (MakeOverlapList2 rebuilds it)
  Overlap *removed = nullptr;  // overlaps judged poor, the read being read A
};

// MateConstraint: two reads from the two ends of one clone (frag1 laid as
// read, frag2 reversed) and the range of the clone's length. The array
// `frlist` holds them in file order; next1 and next2 chain the constraints
// that name the same read first or second (from its conhead1 / conhead2).
struct MateConstraint {
  int32_t frag1, frag2, mindist, maxdist, next1, next2;
};

// LayoutNode: where one read lies in the contigs (the array `contigs` has
// one per read). A contig is a chain of reads joined end to end, each laid
// in one orientation; end k of a read is its right end when laid in k.
struct LayoutNode {
  int16_t freeend[4];   // [o]: left end in o free, [o+2]: right end in o free; 2: free and starts the shown strand
  int16_t nbrorient[2];  // orientation of the neighbour at end k
  int32_t contignum;     // listing mark: -1 not yet listed
  int32_t nbr[2];        // read joined at end k
  int32_t otherend;      // of a chain's end read: the read at the other end
  int32_t firstcont;     // first read contained in this one, -1 none
  int32_t nextcont;      // next read of the container's contained list, -1 at the end
  int32_t container;     // the read this one lies inside, -1 none
  int32_t links[2];      // mate constraints that link end k of an end read to another contig
  int32_t strandid[2];   // the contig strand the read lies on when laid in o
  int32_t pos[2];        // offset of its left end on that strand
  int32_t support;       // satisfied mate constraints counted on the read
  Overlap *ovl[2];       // overlap of the join at end k; of a contained read, [1] is its containment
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
  int32_t gapsum;  // a gap link: the sum of its constraints' largest distances
  Overlap *ovl;    // the overlap that would make the join; none for a gap link
  int32_t count;   // supporting constraints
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
  int halfbdwidth = 20,      // -a: band expansion size
      qualcutoff = 20,       // -b: base quality from which a difference weighs
      clipqual = 12,         // -c: base quality cutoff for clipping
      qualscorecutoff = 200, // -d: most quality weight at an overlap's differences
      clearance = 30,        // -e: differences an overlap may have beyond its reads' error rates
      gapmaxlencutoff = 20,  // -f: longest gap in any overlap
      gapfac = 6,            // -g: gap penalty factor
      simdifac = 20,         // -h: most overhang, in percent of the similar stretch
      segprscorecut = 40,    // -i: segment pair score cutoff of the filter
      chainscorecut = 80,    // -j: chain score cutoff of the filter
      endclipflag = 1,       // -k: a read whose clips leave too little is kept whole
      match = 2, mismatch = -5,
      over_len = 40,         // -o: overlap length cutoff
      revortoo = 1,          // -r: 0 compares the reads only as read
      cutoffscore = 900,     // -s: overlap score cutoff
      wordcountoff = 300,    // -t: most word matches per query word
      minsat = 3,            // -u: fewest constraints for a correction
      minlinks = 2,          // -v: fewest constraints for a contig link
      cliplength = 100,      // -y: clipping range
      clipdepth = 3;         // -z: fewest good reads at a clip position
  float per_cent = 0.9f;     // -p: overlap identity cutoff, as a fraction
  const char *fnprefix = "vesk";         // -x: the word in the output file names
  const char *clipfilename = nullptr;    // -w: the clipping-information file
};

// The read table (new[]) and the forward and reverse buffers its names and
// sequences point into; per read the quality region at cutoff 20 in unclipped
// coordinates (fpoint/tpoint, made by the candidate filter).
struct Reads {
  Fragment *segment = nullptr;  // the read table
  int seg_num = 0;              // reads in it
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
  MateConstraint *frlist = nullptr;  // frsize constraints
  int frsize = 0;
  int forescon = 0;  // 1 when a constraint file was read
  ConstraintLink *frgaps = nullptr;  // frgapsize links in use
  int frgapsize = 0;
};

// Score tables: quality weights, the two matrices, and the matrix and
// gap-open penalty of the running stage.
struct Scoring {
  int weighttable[100] = {};  // weight of a difference at quality q: q - qualcutoff, at least 0
  int (*v)[128] = nullptr;    // score of a pair of characters
  int q = 300;                // gap-open penalty
  int clipmatrix[128][128] = {};
  int overmatrix[128][128] = {};
};

// Work arrays of the aligners (INIT): CC..bt3 of 55 L + 23 entries, the edit
// script S of 110 L + 46.
struct WorkArrays {
  int32_t *CC = nullptr, *DD = nullptr, *RR = nullptr, *SS = nullptr;  // one row of values each
  int32_t *at5 = nullptr, *at3 = nullptr, *bt5 = nullptr, *bt3 = nullptr;  // terminal-gap costs of A and B
  int32_t *S = nullptr;
  int64_t varlen = 0, maxlen = 0;  // how far the layout window may trail the row's end; the longest row
};

// Results of the last local, global or on-demand alignment, and the quality
// regions of the pair the clipping stage aligns.
struct AlignHit {
  int SCORE = 0, STARI = 0, STARJ = 0, ENDI = 0, ENDJ = 0;  // score, start and end in A (I) and B (J)
  int SBAND = 0;                                            // the widest drift off the start diagonal
  int topi = 0, boti = 0, topj = 0, botj = 0;               // quality regions of A (i) and B (j)
};

// The edit script of diff/BandedDiff (in work.S: its cursor and last entry),
// its counts, and what IsGood measured on it.
struct OverlapAlign {
  int32_t *sapp = nullptr;  // where the next script entry goes
  int32_t last = 0;
  int al_len = 0, no_mat = 0, no_mis = 0;  // columns, equal and unequal columns
  int qualscore = 0, gapmaxlen = 0;
  float ERR5 = 0, ERR3 = 0;
};

// The contig layout: one node per read (contigs), the merge scratch
// (contigs2, olist) and the counts of the last strand walk.
struct Layout {
  LayoutNode *contigs = nullptr, *contigs2 = nullptr;
  OlistEntry *olist = nullptr;
  // reads laid as read / reversed on the strand cgstrandid
  int readcountplus = 0, readcountminus = 0, cgstrandid = 0;
};

// Alignment rows of the layout (bufsize rows of maxlen + 3 in each buffer),
// the window profile and the read row DiffQual aligns, the cursor of its edit
// script (in work.S) and its band.
struct AlignRows {
  int bufsize = 0;
  char **algbuf1 = nullptr, **algbuf2 = nullptr;       // the rows, and their copies over the window
  int32_t **qualbuf1 = nullptr, **qualbuf2 = nullptr;  // their qualities
  // The profile of each window column: per base code the support of that
  // base (negative: against), and at [5] the weight of a gap in the read;
  // crepinpro the rows with a character there, qdelpro the weight of a base
  // inserted after the column, cdelpro the rows that go on past it.
  int32_t (*qrepinpro)[6] = nullptr;
  int32_t *crepinpro = nullptr, *qdelpro = nullptr, *cdelpro = nullptr;
  char *AA = nullptr;      // the read row being aligned
  int32_t *QAA = nullptr;  // its qualities
  int32_t *qapp = nullptr;  // where DiffQual's next script entry goes
  int32_t qlast = 0;
  DiffBand diffband;
};

// The files a run writes, in the order of their names' table (output.h).
enum OutputFile {
  kInfoFile,
  kContigsFile,
  kContigQualsFile,
  kLinksFile,
  kSingletsFile,
  kAceFile,
  kResultsFile,  // only with a constraint file
  kOutputFiles
};

// Figures and streams the later stages hand on.
struct Results {
  int64_t filter_pairs_total = 0;  // candidate pairs the clipping stage aligned
  float Coverage = 0;              // mean overlaps over a read's middle
  int contigs_num = 0, reads_num = 0;
  FILE *resultsfp = nullptr;  // the constraint results file, while it is written
  // every file of the run, opened before any work (open_outputs); a stage
  // takes its own (take_output)
  FILE *files[kOutputFiles] = {};
};

// The input files beside the reads file, opened by open_inputs before the
// run makes or removes any file. The stage that reads one closes it and
// sets the pointer back to null.
struct InputFiles {
  FILE *qual = nullptr;  // "<reads>.qual", null when there is none
  FILE *con = nullptr;   // "<reads>.con", null when there is none
  FILE *clip = nullptr;  // the -w file, null without -w
  std::string qual_owner, con_owner;  // the user names of the side inputs opened
};

// The information file and the running total of bytes requested.
struct RunLog {
  FILE *infop = nullptr;  // the information file
  std::string info_name;
  int64_t allmem = 0;     // bytes requested through ckalloc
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
  InputFiles inputs;
  RunLog log;

  Assembly() = default;
  Assembly(const Assembly &) = delete;
  Assembly &operator=(const Assembly &) = delete;
  ~Assembly();
};

}  // namespace vesk
