// vesk: quality-aware read assembler.
// This header owns the records and global tables shared by every stage:
// the read table (`segment`), overlaps, mate constraints and the layout
// nodes, the parameters set from the command line, and the work arrays.
// Everything obtained through `ckalloc` lives until the process ends unless
// the stage that allocated it says otherwise; nothing here is freed by callers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vesk {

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

// ---- parameters (options a..z) ----
extern int halfbdwidth, qualcutoff, clipqual, qualscorecutoff, clearance,
    gapmaxlencutoff, gapfac, simdifac, segprscorecut, chainscorecut,
    endclipflag, match, mismatch, over_len, revortoo, cutoffscore,
    wordcountoff, minsat, minlinks, cliplength, clipdepth;
extern float per_cent;
extern const char *fnprefix;
extern const char *clipfilename;
extern const int frlimit, midqual, niterations, extrapen, qscorecutoff;
extern const float chimrate;

// ---- reads ----
extern Fragment *segment;
extern int seg_num;
extern int istherequal;
extern int forescon;
extern FILE *infop;
extern std::string info_name;
extern int64_t allmem;
extern char *readsbuf;   // forward buffer
extern char *rreadsbuf;  // reverse buffer
extern int64_t bufsize_reads;
extern int maxreadlen;
extern int32_t *fpoint, *tpoint;

// ---- tables ----
extern int vert[128];
extern int weighttable[100];
extern int (*v)[128];  // current score matrix
extern int q;          // gap-open penalty (300)
extern int clipmatrix[128][128];
extern int overmatrix[128][128];

// ---- work arrays ----
extern int32_t *CC, *DD, *RR, *SS, *at5, *at3, *bt5, *bt3, *S;
extern int64_t varlen, maxlen;

// ---- alignment results ----
extern int SCORE, STARI, STARJ, ENDI, ENDJ, SBAND;
extern int topi, boti, topj, botj;

// ---- candidate list (filter) ----
extern int fragtail;
extern int32_t *fragpred, *lowdiag, *updiag;

// ---- routines shared by every stage ----
[[noreturn]] void fatal(const char *msg);
[[noreturn]] void fatalf(const char *fmt, const char *arg);
FILE *ckopen(const char *name, const char *mode);
// Opens a result file of the run under a temporary name ("Cannot open %s."
// when that fails); close_output checks every write ("Cannot write %s."), and
// commit_outputs gives all closed results their names at the end of a
// successful run. fatal removes the temporary files (outputs.h).
FILE *open_output(const std::string &name);
void close_output(FILE *fp);
void commit_outputs();
// The information file: check_info fails the run when a write to it failed,
// close_info closes it with the same check.
void check_info();
void close_info();
// The result files of a run on reads file R (what a previous run may have left).
std::vector<std::string> result_names(const char *R);
void *ckalloc(int64_t size);
template <class T> T *ckalloc_n(int64_t n) {
  return static_cast<T *>(ckalloc(n * static_cast<int64_t>(sizeof(T))));
}

inline int code_of(int c) { return vert[c & 127]; }
char complement(char c);

// ---- start-up and inputs (main.cpp, input.cpp) ----
int parse_options(int argc, char **argv);  // returns 0, fatal on errors
void print_usage(const char *prog);
void read_reads(const char *fname);
int ReadQual(const char *fname);
void ReadConstraints(const char *fname);
void build_matrix(int mat[128][128], bool overlap);
void INIT(int L);
void MAKE();
void Copyname(char *dst, int read, int n);
void Copynameorient(char *dst, int read, int orient, int n);
std::string assembly_name(int read);
std::string log_name(int read);  // Copyname with at most 50 characters
std::string read_key(int read);
void CalClipWithQual(int32_t *left, int32_t *right, int qcut, int nflag);
void MakeOverlapList2();
void reset_state();  // clears every global table (for tests)

// ---- clipping-stage alignment and filter ----
void ScoreTerminalGaps(const int32_t *Q, int n, int32_t *p5, int32_t *p3);
void LocalAlign(const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N);
void BandedLocalAlign(const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N,
                      int low, int up);
void SetUpFilter();
void Filter(int query, int orientation);
void FreeSpace();
extern int64_t filter_pairs_total;

// ---- clipping ----
int FindPolyBase(const char *s, int n);
void TagPolyBase();
void InitializeClipping(const char *file, int32_t *left, int32_t *right);
void UpdateLeftCV(int pos, int read);
void UpdateRightCV(int pos, int read);
void FinalizeClipping(int32_t *left, int32_t *right);
void DoClipping(int (*matrix)[128], int gapopen, const char *file);
void IdentifyChimeras();

// ---- the whole program (pipeline.cpp) ----
void vesk_front(int argc, char **argv);  // options, inputs and clipping
void clip_reads(const char *clipfile);   // clipping of the reads read; writes clipfile when given
void vesk_assemble();                    // overlaps to contigs
int vesk_main(int argc, char **argv);

}  // namespace vesk

namespace vesk {

// ---- overlap stage (overlap.cpp) ----
extern int al_len, no_mat, no_mis;
extern int qualscore, gapmaxlen;
extern float ERR5, ERR3;
extern float Coverage;
void script_reset();   // empties the edit script and its counters
int32_t *script_begin();
int32_t *script_end();
int diff(const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N, int tb, int te);
int BandedDiff(const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N, int tb, int te);
int IsGood(const char *A, int ra, int oa, const char *B, int rb, int ob, int containment, const int32_t *script,
           const int32_t *script_stop);
void CompError(int read, int orientation, int start, int end, const int32_t *counts);
float GetErRate(int read, int first, int last);
int EvaluateOverlap(Overlap *o);
void TellOverlap(Overlap *o, const char *reason);
void ComputeOverlap(int (*matrix)[128], int gapopen);
void RemovePoorOverlaps();
// Classifies an alignment of read i (orientation oi, range si..ei) with read c
// (oc, sc..ec): overhang flags 8/4/2/1 completed from the quality regions.
int overhang_flags(int i, int oi, int si, int ei, int c, int oc, int sc, int ec);
// Fills a new overlap from the last IsGood alignment; A is i unless flag 1 is unset.
Overlap *make_overlap(int flags, int i, int oi, int si, int ei, int c, int oc, int sc, int ec, int score);

// ---- on-demand overlaps (lapp.cpp) ----
Overlap *AnyLapp(int x, int ox, int y, int oy);
Overlap *LAPP(int x, int ox, int y, int oy);
Overlap *FINDLAPP(int x, int ox, int y, int oy, int dovetailonly);
void big_pass(const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N);

// ---- greedy assembly (assem.cpp) ----
struct OlistEntry {
  int16_t orient;
  int32_t next;
  Overlap *ovl;
};
extern LayoutNode *contigs, *contigs2;
extern OlistEntry *olist;
extern int readcountplus, readcountminus, cgstrandid;
void ASSEM();
void JOIN(Overlap *o, int x, int ox, int y, int oy);
void ComputeDist(int a, int b);
void ComputeConDist(int x, int o);
void ComputDistForContigs();
int MergeContigs(Overlap *v);
void TakeOutContigs2(int x);
void CopyContainedFg(int x);
// One step of a chain walk: returns the right neighbour of x laid in *o
// (updating *o), or -1 when that end is free.
int chain_next(int x, int *o);
int chain_offset(int x, Overlap *v);
int top_container(int x);
// Walks from x in orientation o to the chain's end read; *oend gets its orientation.
int walk_to_end(int x, int o, int *oend);
// After a join of x and y: the two outer terminals learn of each other.
void swap_terminals(int x, int y);
void AskBufSpace();

}  // namespace vesk

namespace vesk {

// ---- mate-pair constraints (constraints.cpp) ----
struct ConstraintLink {
  int32_t left;
  int16_t leftorient;
  int32_t right;
  int16_t rightorient;
  int32_t gapsum;
  Overlap *ovl;
  int32_t count;
};
extern MateConstraint *frlist;
extern int frsize;
extern ConstraintLink *frgaps;
extern int frgapsize;
void EvaluateConst();
Overlap *FindBest(int a, int sa, int b, int sb, int mind, int maxd, int P, int Q);
int CutJoinClose();
void SEPARATE(int x, int o, int right);
void JoinContigs(int L, int oL, int R, int oR);
void TryToJoin(int x, int o);
int TryOneEnd(int t);
void CheckConst2(const char *fname);
void FormContigLinks();
void constraint_loop(const char *fname);  // the passes, the results file and the links

// ---- layout, consensus and outputs (layout.cpp, profile.cpp, output.cpp) ----
struct AlignRow {
  int32_t rowlen;
  int32_t read;
  int16_t orient;
  char label[24];
  int32_t shown;
  int16_t done;
  int32_t rowstart, rowend;
  int32_t margin;
};
extern int bufsize;
extern char **algbuf1, **algbuf2;
extern int32_t **qualbuf1, **qualbuf2;
extern int contigs_num, reads_num;
extern FILE *resultsfp;
void MoreSpace(int rows);
int IsRtStrand(int t, int o);
int DiffQual(int M, int N, int tb, int te, int readoffset, int coloffset, int f, int g, int h, int o);
// A band that limits DiffQual to the cells (i, j) of the whole problem (read
// positions 0..M, columns 0..N) with lo <= j - i <= hi, and to the free
// borders named: row 0, row M, column N. Off: every cell.
struct DiffBand {
  bool on = false;
  int lo = 0, hi = 0;
  int M = 0, N = 0;
  bool row0 = false, rowM = false, colN = false;
};
extern DiffBand diffband;
void MergeQual(int M, int N, int k, int front, int *L);
void PresentLayout(const char *fname);
int Show(const char *fname, int64_t readsbufsize);
// Consensus of one column: character, quality and supporting read.
struct ConsensusColumn {
  char c;
  int qual;
  int read;
};
ConsensusColumn column_consensus(const char *const *rows, const int32_t *const *quals, const int16_t *orients,
                                 const int32_t *reads, int nrows, int col);
// profile used by DiffQual (profile index j = window column)
extern int32_t (*qrepinpro)[6];
extern int32_t *crepinpro, *qdelpro, *cdelpro;
extern char *AA;
extern int32_t *QAA;
void diffqual_reset();           // empties the script of DiffQual
int32_t *diffqual_script_end();  // the script runs from S to here
void diffqual_emit(int op);      // appends one script step (merging gap runs)

}  // namespace vesk
