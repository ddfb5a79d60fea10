// Globals, the error and allocation routines, start-up tables, read names,
// quality regions and the overlap list rebuild.
#include "vesk.h"

#include "outputs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vesk {

int halfbdwidth = 20, qualcutoff = 20, clipqual = 12, qualscorecutoff = 200, clearance = 30,
    gapmaxlencutoff = 20, gapfac = 6, simdifac = 20, segprscorecut = 40, chainscorecut = 80,
    endclipflag = 1, match = 2, mismatch = -5, over_len = 40, revortoo = 1, cutoffscore = 900,
    wordcountoff = 300, minsat = 3, minlinks = 2, cliplength = 100, clipdepth = 3;
float per_cent = 0.9f;
const char *fnprefix = "vesk";
const char *clipfilename = nullptr;
const int frlimit = 100, midqual = 15, niterations = 15, extrapen = 2, qscorecutoff = 300;
const float chimrate = 0.29f;

Fragment *segment = nullptr;
int seg_num = 0;
int istherequal = 0;
int forescon = 0;
FILE *infop = nullptr;
std::string info_name;
int64_t allmem = 0;
char *readsbuf = nullptr;
char *rreadsbuf = nullptr;
int64_t bufsize_reads = 0;
int maxreadlen = 0;
int32_t *fpoint = nullptr, *tpoint = nullptr;

int vert[128];
int weighttable[100];
int (*v)[128] = nullptr;
int q = 300;
int clipmatrix[128][128];
int overmatrix[128][128];

int32_t *CC, *DD, *RR, *SS, *at5, *at3, *bt5, *bt3, *S;
int64_t varlen, maxlen;

int SCORE, STARI, STARJ, ENDI, ENDJ, SBAND;
int topi, boti, topj, botj;

int fragtail = -2;
int32_t *fragpred = nullptr, *lowdiag = nullptr, *updiag = nullptr;

void fatal(const char *msg) {
  std::fprintf(stderr, "%s\n", msg);
  if (infop) std::fflush(infop);
  vesk_out::discard_outputs();
  std::exit(1);
}

void fatalf(const char *fmt, const char *arg) {
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n");
  if (infop) std::fflush(infop);
  vesk_out::discard_outputs();
  std::exit(1);
}

FILE *ckopen(const char *name, const char *mode) {
  FILE *fp = std::fopen(name, mode);
  if (!fp) fatalf("Cannot open %s.", name);
  return fp;
}

FILE *open_output(const std::string &name) {
  FILE *fp = vesk_out::open_output(name);
  if (!fp) fatalf("Cannot open %s.", name.c_str());
  return fp;
}

void close_output(FILE *fp) {
  const std::string name = vesk_out::output_name(fp);
  if (!vesk_out::finish_output(fp)) fatalf("Cannot write %s.", name.c_str());
}

void commit_outputs() {
  std::string failed;
  if (!vesk_out::commit_outputs(&failed)) fatalf("Cannot write %s.", failed.c_str());
}

void check_info() {
  if (std::fflush(infop) != 0 || std::ferror(infop)) fatalf("Cannot write %s.", info_name.c_str());
}

void close_info() {
  FILE *fp = infop;
  infop = nullptr;
  const bool ok = std::fflush(fp) == 0 && !std::ferror(fp);
  if (std::fclose(fp) != 0 || !ok) fatalf("Cannot write %s.", info_name.c_str());
}

void *ckalloc(int64_t size) {
  allmem += size;
  void *p = nullptr;
  if (size >= 0 && static_cast<uint64_t>(size) < (static_cast<uint64_t>(1) << 46))
    p = std::calloc(static_cast<size_t>(size > 0 ? size : 1), 1);
  if (!p) {
    if (infop) {
      std::fprintf(infop, "The amount of space requested : %ld\n", static_cast<long>(allmem));
      std::fflush(infop);
    }
    std::fprintf(stderr, "Ran out of memory: %ld bytes requested.\n", static_cast<long>(allmem));
    vesk_out::discard_outputs();
    std::exit(1);
  }
  return p;
}

char complement(char c) {
  switch (c) {
    case 'A': return 'T';
    case 'T': return 'A';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'R': return 'Y';
    case 'Y': return 'R';
    case 'a': return 't';
    case 't': return 'a';
    case 'c': return 'g';
    case 'g': return 'c';
    case 'r': return 'y';
    case 'y': return 'r';
    default: return c;
  }
}

void MAKE() {
  for (int i = 0; i < 128; ++i) vert[i] = 4;
  vert['A'] = vert['a'] = 0;
  vert['C'] = vert['c'] = 1;
  vert['G'] = vert['g'] = 2;
  vert['T'] = vert['t'] = 3;
  vert['-'] = 5;
  if (qualcutoff < 0 || qualcutoff > 99) fatal("qualcutoff is not between 0 and 99");
  for (int i = 0; i < 100; ++i) weighttable[i] = i > qualcutoff ? i - qualcutoff : 0;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

void Copyname(char *dst, int read, int n) {
  const Fragment &f = segment[read];
  int k = 0;
  while (k < n && k < f.namelen && !is_blank(f.name[k + 1])) {
    dst[k] = f.name[k + 1];
    ++k;
  }
  dst[k] = '\0';
}

void Copynameorient(char *dst, int read, int orient, int n) {
  Copyname(dst, read, n);
  std::strcat(dst, orient ? "+" : "-");
}

std::string log_name(int read) {
  char buf[64];
  Copyname(buf, read, 50);
  return buf;
}

std::string assembly_name(int read) {
  const Fragment &f = segment[read];
  std::string s;
  for (int k = 1; k <= f.namelen && !is_blank(f.name[k]); ++k) s += f.name[k];
  return s;
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string read_key(int read) {
  const Fragment &f = segment[read];
  int k = 1;
  while (k <= f.namelen && is_space(f.name[k])) ++k;
  std::string s;
  while (k <= f.namelen && !is_space(f.name[k])) s += f.name[k++];
  return s;
}

void CalClipWithQual(int32_t *left, int32_t *right, int qcut, int nflag) {
  for (int i = 0; i < seg_num; ++i) {
    const Fragment &f = segment[i];
    if (!istherequal) {
      left[i] = 1;
      right[i] = f.len;
      continue;
    }
    int start = f.len, end = 0, best = 0, sum = 0, reset = 0;
    for (int j = 1; j <= f.len; ++j) {
      int sc = (nflag && code_of(f.seq[j]) > 3) ? -f.qual[j] : f.qual[j] - qcut;
      sum += sc;
      if (sum > best) {
        best = sum;
        end = j;
        start = reset;
      }
      if (sum < 0) {
        sum = 0;
        reset = j;
      }
    }
    if (end - start > over_len) {
      left[i] = start + 1;
      right[i] = end;
    } else {
      left[i] = f.len + 1;
      right[i] = 0;
    }
  }
}

void MakeOverlapList2() {
  for (int i = 0; i < seg_num; ++i) segment[i].blist = nullptr;
  for (int i = 0; i < seg_num; ++i) {
    for (Overlap *o = segment[i].alist; o; o = o->anext) {
      Fragment &b = segment[o->b];
      o->bnext = b.blist;
      b.blist = o;
    }
  }
}

}  // namespace vesk

namespace vesk {

void reset_state() {
  halfbdwidth = 20; qualcutoff = 20; clipqual = 12; qualscorecutoff = 200; clearance = 30;
  gapmaxlencutoff = 20; gapfac = 6; simdifac = 20; segprscorecut = 40; chainscorecut = 80;
  endclipflag = 1; match = 2; mismatch = -5; over_len = 40; revortoo = 1; cutoffscore = 900;
  wordcountoff = 300; minsat = 3; minlinks = 2; cliplength = 100; clipdepth = 3;
  per_cent = 0.9f;
  fnprefix = "vesk";
  clipfilename = nullptr;
  segment = nullptr;
  seg_num = 0;
  istherequal = 0;
  forescon = 0;
  if (infop) std::fclose(infop);
  infop = nullptr;
  info_name.clear();
  vesk_out::discard_outputs();
  allmem = 0;
  readsbuf = rreadsbuf = nullptr;
  bufsize_reads = 0;
  maxreadlen = 0;
  fpoint = tpoint = nullptr;
  q = 300;
  v = nullptr;
  fragtail = -2;
  MAKE();
}

}  // namespace vesk
