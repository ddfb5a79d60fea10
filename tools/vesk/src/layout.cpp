// Layout of every contig as a gapped alignment of its reads, consensus bases
// and qualities, and the outputs written while contigs are laid out: the
// detailed display, contig sequences and qualities, singlets and the ACE file.
// Alignment rows and buffers are reused from contig to contig.
#include "layout.h"

#include "assem.h"
#include "common.h"
#include "profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vesk {

namespace {

// One read in the alignment. rowstart and rowend are 1-based positions in the full read as
// oriented, both inclusive. shown is one more than the number of bases printed so far, so the row
// is complete once shown exceeds rowlen.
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

void alloc_profile(Assembly &a) {
  AlignRows &r = a.rows;
  const int64_t maxlen = a.work.maxlen;
  // The first array doubles as the mark that all four exist, so a second call allocates nothing.
  if (r.qrepinpro) return;
  r.qrepinpro = static_cast<int32_t(*)[6]>(ckalloc(a, (maxlen + 3) * 6 * static_cast<int64_t>(sizeof(int32_t))));
  r.crepinpro = ckalloc_n<int32_t>(a, maxlen + 3);
  r.qdelpro = ckalloc_n<int32_t>(a, maxlen + 3);
  r.cdelpro = ckalloc_n<int32_t>(a, maxlen + 3);
}

// Writes s wrapped at 60 characters, with a final line feed when partial.
void write_wrapped(std::string &out, const std::string &s, int width = 60) {
  for (size_t k = 0; k < s.size(); ++k) {
    out += s[k];
    if ((k + 1) % static_cast<size_t>(width) == 0) out += '\n';
  }
  // A length of 120 has already ended its second line in the loop, and an empty string writes
  // nothing at all.
  if (s.size() % static_cast<size_t>(width) != 0) out += '\n';
}

// The outputs of a run and what is gathered for the current contig. cons, consq and consread grow
// together, one entry per consensus column. records and placements are held back because the
// contig's header line, written before them, needs the final counts.
struct ContigOut {
  FILE *contigs, *quals, *singlets, *ace;
  std::string records, placements;
  int nrecords = 0;
  std::vector<char> cons;
  std::vector<int> consq, consread;
};

// One layout run (Show): the alignment rows in use, the outputs being written,
// and whether every read is aligned over the whole window (the reference the
// band is checked against: VESK_LAYOUT_FULL=1 in the environment).
struct LayoutRun {
  explicit LayoutRun(Assembly &r) : rec(r) {}
  Assembly &rec;
  std::vector<AlignRow> work;  // work[k]: row k (row 0 unused)
  int nrows = 0;
  bool full_layout = false;
  ContigOut out;
};

// Appends a row for read r and decides how much of the read takes part: the clipped range, widened
// at a free contig end for a read without a container. Must run before AddToAlign, which takes the
// range from the row.
void EnterIntoWork(LayoutRun &run, int r, int o) {
  Assembly &a = run.rec;
  const Fragment *const segment = a.reads.segment;
  const LayoutNode *const contigs = a.layout.contigs;
  std::vector<AlignRow> &work = run.work;
  int &nrows = run.nrows;
  const Fragment &f = segment[r];
  const int32_t *const fpoint = a.reads.fpoint, *const tpoint = a.reads.tpoint;
  const int istherequal = a.reads.istherequal;
  std::fprintf(a.log.infop, "Clip %s left clip: %d, right clip: %d,  length: %d,  right size %d\n",
               log_name(a, r).c_str(), f.lclip, f.rclip, f.fulllen, f.fulllen - f.rclip);
  ++nrows;
  if (static_cast<int>(work.size()) <= nrows) work.resize(static_cast<size_t>(nrows) + 1);
  AlignRow &w = work[static_cast<size_t>(nrows)];
  w.read = r;
  w.orient = static_cast<int16_t>(o);
  w.margin = 2;
  if (o) {
    w.rowstart = f.lclip;
    w.rowend = f.rclip;
  } else {
    // The clip points are mirrored for the reverse strand: with fulllen 500, lclip 11 and rclip
    // 450 the row covers 51 to 490.
    w.rowstart = f.fulllen + 1 - f.rclip;
    w.rowend = f.fulllen + 1 - f.lclip;
  }
  // A contained read keeps its clipped range; widening is for chain reads, on the left for the
  // first row and on the right where the end is free.
  if (contigs[r].container == -1) {
    if (nrows == 1) {
      if (istherequal) w.rowstart = std::min(w.rowstart, o ? fpoint[r] : f.fulllen + 1 - tpoint[r]);
      else {
        w.rowstart = 1;
        w.margin = 0;
      }
    }
    if (contigs[r].freeend[o + 2]) {
      if (istherequal) w.rowend = std::max(w.rowend, o ? tpoint[r] : f.fulllen + 1 - fpoint[r]);
      else w.rowend = f.fulllen;
    }
  }
  // The range is held within the read, since AddToAlign copies these positions without a check.
  w.rowstart = std::max(1, w.rowstart);
  w.rowend = std::min(f.fulllen, w.rowend);
  w.rowlen = w.rowend - w.rowstart + 1;
  Copynameorient(a, w.label, r, o, 20);
  w.shown = 1;
  w.done = 0;
}

// Offset of the row's first base on the contig strand.
int strand_start(const Assembly &a, const AlignRow &w) {
  const Fragment *const segment = a.reads.segment;
  const LayoutNode *const contigs = a.layout.contigs;
  const Fragment &f = segment[w.read];
  // pos belongs to the first unclipped base, so a widened row starts earlier: pos 200 with
  // clipstart 51 and rowstart 1 gives 150.
  const int clipstart = w.orient ? f.lclip : f.fulllen + 1 - f.rclip;
  return contigs[w.read].pos[w.orient] + (w.rowstart - clipstart);
}

// Alignment column where the first base of row k is expected: from the row
// whose first base lies nearest before it on the contig strand (else nearest
// after it), shifted by the difference of their offsets; -1 when unknown.
int expected_column(LayoutRun &run, int k, int L) {
  Assembly &a = run.rec;
  std::vector<AlignRow> &work = run.work;
  char **&algbuf1 = a.rows.algbuf1;
  const int sk = strand_start(a, work[static_cast<size_t>(k)]);
  int ref = -1, sref = 0;
  for (int j = 1; j < k; ++j) {
    const int sj = strand_start(a, work[static_cast<size_t>(j)]);
    bool better;
    // A row starting at or before this one beats any row starting after it; within each group the
    // nearer start wins.
    if (ref < 0) better = true;
    else if (sj <= sk) better = sref > sk || sj > sref;
    else better = sref > sk && sj < sref;
    if (better) {
      ref = j;
      sref = sj;
    }
  }
  if (ref < 0) return -1;
  // With sk = 340, sref = 300 and the reference's first base in column 12, the answer is 52. Pads
  // in between are not counted, which the width of the band has to absorb.
  for (int c = 1; c <= L; ++c)
    if (algbuf1[ref][c] != ' ') return c + (sk - sref);
  return -1;
}

// Whether the path of the last DiffQual stays off the band's edges, apart
// from the free borders.
bool path_holds(const Assembly &a, const DiffBand &B, int margin) {
  // A band limit that lies outside the matrix cannot have constrained the path, so that side is
  // not checked.
  const bool has_lo = B.lo > -B.M, has_hi = B.hi < B.N;
  int I = 0, J = 0;
  auto inside = [&]() {
    if (I == 0 || I == B.M || J == B.N) return true;
    const int d = J - I;
    return (!has_lo || d >= B.lo + margin) && (!has_hi || d <= B.hi - margin);
  };
  // In the script 0 is a step along both sequences, a positive n skips n columns of the window and
  // a negative one n bases of the read.
  for (const int32_t *p = a.work.S; p < diffqual_script_end(a); ++p) {
    if (*p == 0) {
      ++I;
      ++J;
      if (!inside()) return false;
    } else {
      const int steps = *p > 0 ? *p : -*p;
      // A long gap is walked cell by cell, since it can run to the band's edge in the middle.
      for (int t = 0; t < steps; ++t) {
        if (*p > 0) ++J;
        else ++I;
        if (!inside()) return false;
      }
    }
  }
  return true;
}

// Aligns the read of row k (already in AA/QAA) to the window within a band
// around its expected place; false when the band cannot be trusted (no
// expected place, a path at the band's edge, or a slippage score), in which
// case the caller aligns over the whole window.
bool band_alignment(LayoutRun &run, int k, int L, int front, int N, int *score) {
  Assembly &a = run.rec;
  const int q = a.scoring.q;
  const int halfbdwidth = a.opt.halfbdwidth;
  if (run.full_layout) return false;
  const int M = run.work[static_cast<size_t>(k)].rowlen;
  const int c = expected_column(run, k, L);
  if (c < 0) return false;
  // The first base sits in row 1 and window column c - front, so with c = 52 and front = 40 the
  // diagonal is 11.
  const int d = c - front - 1;  // diagonal of the first base's cell
  const int W = 2 * halfbdwidth;
  DiffBand &B = a.rows.diffband;
  B.lo = d - W;
  B.hi = d + W;
  // A band that covers the whole matrix saves nothing, so the caller's full alignment is used.
  if (B.lo <= -M && B.hi >= N) return false;
  B.M = M;
  B.N = N;
  B.row0 = B.rowM = B.colN = true;  // the free ends of the layout's alignment
  B.on = true;
  diffqual_reset(a);
  *score = DiffQual(a, M, N, q, q, 0, 0, 1, 0, 0, 0);
  // Switched off again at once, so that the caller's fallback DiffQual runs without the band.
  B.on = false;
  // The margin is a quarter of the band's half width: with halfbdwidth 10 the band reaches 20
  // diagonals to each side and the path must stay within 15, borders excepted.
  return *score > 9 && path_holds(a, B, halfbdwidth / 2);
}

// Adds the read as row k. The first read becomes the alignment as it stands; a later one is
// aligned to a profile of rows 1 to k - 1 over the columns from front to *L, and MergeQual then
// joins the two. Columns before front are treated as settled and are not aligned again.
void AddToAlign(LayoutRun &run, int k, int *L, int front, int r, int o) {
  Assembly &a = run.rec;
  const Fragment *const segment = a.reads.segment;
  char **&algbuf1 = a.rows.algbuf1;
  char **&algbuf2 = a.rows.algbuf2;
  int32_t **&qualbuf1 = a.rows.qualbuf1;
  int32_t **&qualbuf2 = a.rows.qualbuf2;
  const int q = a.scoring.q;
  int32_t(*const qrepinpro)[6] = a.rows.qrepinpro;
  int32_t *const crepinpro = a.rows.crepinpro, *const qdelpro = a.rows.qdelpro, *const cdelpro = a.rows.cdelpro;
  const Fragment &f = segment[r];
  const AlignRow &w = run.work[static_cast<size_t>(k)];
  const char *src = o ? f.fullseq : f.fullrseq;
  const int32_t *sq = o ? f.fullqual : f.fullrqual;
  char *row = algbuf2[0];
  int32_t *qr = qualbuf2[0];
  // A blank closes the row at both ends, and the border cells borrow the quality of the nearest
  // base.
  row[0] = ' ';
  qr[0] = sq[w.rowstart];
  for (int p = 0; p < w.rowlen; ++p) {
    row[p + 1] = src[w.rowstart + p];
    qr[p + 1] = sq[w.rowstart + p];
  }
  row[w.rowlen + 1] = ' ';
  qr[w.rowlen + 1] = sq[w.rowend];
  if (k == 1) {
    std::memcpy(algbuf1[1], row, static_cast<size_t>(w.rowlen) + 2);
    std::memcpy(qualbuf1[1], qr, (static_cast<size_t>(w.rowlen) + 2) * sizeof(int32_t));
    *L = w.rowlen;
    return;
  }
  // The buffer names in this method are references to the record's pointers, so they follow when
  // MoreSpace replaces the pointer arrays.
  if (k + 1 >= a.rows.bufsize) MoreSpace(a, k + 2);
  row = algbuf2[0];
  qr = qualbuf2[0];
  // Window index 0 is column front itself and N + 1 is the blank border after column *L, hence N +
  // 2 entries to clear and copy.
  const int N = *L - front;
  for (int p = 0; p <= N + 1; ++p) {
    for (int b = 0; b < 6; ++b) qrepinpro[p][b] = 0;
    crepinpro[p] = qdelpro[p] = cdelpro[p] = 0;
  }
  for (int j = 1; j < k; ++j) {
    const char *a1 = algbuf1[j];
    const int32_t *q1 = qualbuf1[j];
    std::memcpy(algbuf2[j], a1 + front, static_cast<size_t>(N) + 2);
    std::memcpy(qualbuf2[j], q1 + front, (static_cast<size_t>(N) + 2) * sizeof(int32_t));
    for (int c = front; c <= *L + 1; ++c) {
      char x = a1[c];
      if (x == ' ') continue;
      int p = c - front;
      int u = q1[c];
      qrepinpro[p][code_of(x)] += u;
      ++crepinpro[p];
      // A gap after column p lies inside a row only if the row goes on in the next column, so rows
      // ending here do not add to the gap cost.
      if (c + 1 <= *L + 1 && a1[c + 1] != ' ') {
        qdelpro[p] += u;
        ++cdelpro[p];
      }
    }
  }
  for (int p = 0; p <= N + 1; ++p) {
    int n = crepinpro[p];
    if (n > 0) {
      int s = 0;
      for (int b = 0; b < 6; ++b) s += qrepinpro[p][b];
      // Agreement minus disagreement, averaged over the rows. With A at 30 and 20 and C at 10, s
      // is 60 and n is 3: A scores 40 / 3 = 13, C -13, G and T -20, and leaving the column out
      // (entry 5) gives 60 / 3 = 20.
      for (int b = 0; b < 4; ++b) qrepinpro[p][b] = (2 * qrepinpro[p][b] - s) / n;
      qrepinpro[p][4] = -s / n;
      qrepinpro[p][5] = (s - qrepinpro[p][5]) / n;
    }
    if (cdelpro[p] > 0) qdelpro[p] = qdelpro[p] / cdelpro[p];
  }
  // DiffQual is not handed the read as an argument, so these must be set before either alignment
  // below.
  a.rows.AA = row;
  a.rows.QAA = qr;
  int score = 0;
  if (!band_alignment(run, k, *L, front, N, &score)) {
    // The banded attempt may have left a script behind; it is cleared before the read is aligned
    // over the whole window.
    diffqual_reset(a);
    score = DiffQual(a, w.rowlen, N, q, q, 0, 0, 1, 0, 0, 0);
  }
  // A low score is reported but does not stop the run, and the read is still merged where the
  // alignment put it.
  if (score <= 9) {
    std::string nm = log_name(a, r);
    std::fprintf(a.log.infop, "A slippage occurred in construction of an alignment for a contig\n");
    std::fprintf(a.log.infop, "because read %s is improperly placed into the contig.\n", nm.c_str());
    std::fprintf(stderr, "A slippage occurred in construction of an alignment for a contig\n");
    std::fprintf(stderr, "because read %s is improperly placed into the contig.\n", nm.c_str());
    std::fprintf(stderr, "The slippage may introduce errors into the consensus sequence over the read.\n");
    std::fprintf(stderr, "The problem may be fixed by removing the read from the input file\n");
    std::fprintf(stderr, "and running VESK on the input file again.");
  }
  MergeQual(a, w.rowlen, N, k, front, L);
  // Rows change place by swapping pointers: slot 0 becomes row k and the old storage of row k
  // serves as the next slot 0.
  std::swap(algbuf1[0], algbuf1[k]);
  std::swap(qualbuf1[0], qualbuf1[k]);
}

// Adds the reads contained in x, depth first: a contained read is entered and aligned, then the
// reads inside it, then its next sibling. A container is thus in the alignment before its
// contents.
void AddContained(LayoutRun &run, int *L, int front, int x, int strand) {
  const LayoutNode *const contigs = run.rec.layout.contigs;
  for (int c = contigs[x].firstcont; c != -1; c = contigs[c].nextcont) {
    // The orientation is the one that puts the read on the contig's strand.
    int oc = contigs[c].strandid[1] == strand ? 1 : 0;
    EnterIntoWork(run, c, oc);
    AddToAlign(run, run.nrows, L, front, c, oc);
    AddContained(run, L, front, c, strand);
  }
}

// Writes the ACE record and the placement of a row that has been displayed in full. next is the
// first column not yet displayed and conslen the consensus length so far; both must describe the
// same moment.
void ProduceFlatOut(LayoutRun &run, int k, int next, int conslen) {
  Assembly &a = run.rec;
  const Fragment *const segment = a.reads.segment;
  ContigOut &out = run.out;
  const AlignRow &w = run.work[static_cast<size_t>(k)];
  const char *row = a.rows.algbuf1[k];
  int S = -1, E = -1;
  for (int c = 1; c < next; ++c) {
    if (row[c] != ' ') {
      if (S < 0) S = c;
      E = c;
    }
  }
  if (S < 0) fatal("ProduceFlatOut: unexpected length of padded read");
  int pads = 0;
  for (int c = S; c <= E; ++c) pads += row[c] == '-';
  // The row must span exactly its bases and its pads; anything else means the alignment has lost
  // or doubled a base, and the run ends.
  if (w.rowlen + pads != E - S + 1) fatal("ProduceFlatOut: unexpected length of padded read");
  const Fragment &f = segment[w.read];
  const char *src = w.orient ? f.fullseq : f.fullrseq;
  std::string name = assembly_name(a, w.read);
  std::string rec = "RD " + name + " " + std::to_string(f.fulllen + pads) + " 0 0\n";
  // The parts of the read outside the aligned range are written as well, unpadded, before and
  // after the padded middle.
  write_wrapped(rec, std::string(src + 1, static_cast<size_t>(w.rowstart - 1)));
  std::string mid(row + S, static_cast<size_t>(E - S + 1));
  for (char &ch : mid)
    if (ch == '-') ch = '*';
  write_wrapped(rec, mid);
  write_wrapped(rec, std::string(src + w.rowend + 1, static_cast<size_t>(f.fulllen - w.rowend)));
  char buf[128];
  // The pads all lie inside the range, so only its end moves: 51 to 490 with three pads becomes 51
  // to 493.
  std::snprintf(buf, sizeof buf, "\nQA %d %d %d %d\n", w.rowstart, w.rowend + pads, w.rowstart, w.rowend + pads);
  rec += buf;
  // description: the rest of the header after the name and its blanks
  std::string header(f.name + 1, static_cast<size_t>(f.namelen));
  size_t d = name.size();
  while (d < header.size() && (header[d] == ' ' || header[d] == '\t')) ++d;
  rec += "DS " + header.substr(d) + "\n\n";
  out.records += rec;  // grows as needed
  // Columns may have been shifted out of the buffers, so the position is rebuilt from the
  // consensus length. With next = 61 and conslen = 180, column 10 is consensus position 130; with
  // rowstart 4 the full read begins three earlier, at 127.
  std::snprintf(buf, sizeof buf, " %c %d\n", w.orient ? 'U' : 'C', S - w.rowstart + (conslen - next) + 2);
  out.placements += "AF " + name + buf;
  ++out.nrecords;
}

// Displays columns a to b, appends their consensus and then writes out the rows whose last base
// has now been shown. The columns must be final, as they are not revisited.
void finish_block(LayoutRun &run, int a, int b) {
  std::vector<AlignRow> &work = run.work;
  const int nrows = run.nrows;
  ContigOut &out = run.out;
  char **const algbuf1 = run.rec.rows.algbuf1;
  int32_t **const qualbuf1 = run.rec.rows.qualbuf1;
  std::string ruler(22, ' ');
  for (int k = 0; k < 6; ++k) ruler += "    .    :";
  std::printf("%s\n", ruler.c_str());
  std::vector<const char *> rows;
  std::vector<const int32_t *> quals;
  std::vector<int16_t> orients;
  std::vector<int32_t> reads;
  for (int k = 1; k <= nrows; ++k) {
    const char *row = algbuf1[k];
    bool any = false;
    for (int c = a; c <= b; ++c) any = any || row[c] != ' ';
    if (any) {
      std::string seg(row + a, static_cast<size_t>(b - a + 1));
      std::printf("%-21s %s\n", work[static_cast<size_t>(k)].label, seg.c_str());
      // Pads and blanks do not count, so shown can be compared with the unpadded rowlen.
      for (char ch : seg)
        if (ch != ' ' && ch != '-') ++work[static_cast<size_t>(k)].shown;
    }
    // Rows blank in this block are passed on too; column_consensus skips their blanks.
    rows.push_back(row);
    quals.push_back(qualbuf1[k]);
    orients.push_back(work[static_cast<size_t>(k)].orient);
    reads.push_back(work[static_cast<size_t>(k)].read);
  }
  std::printf("%s%s\n", std::string(22, ' ').c_str(), std::string(60, '_').c_str());
  std::string line;
  for (int c = a; c <= b; ++c) {
    ConsensusColumn cc = column_consensus(rows.data(), quals.data(), orients.data(), reads.data(), nrows, c);
    // A column without any read takes over the read of the column before, or of the first row at
    // the start, so that the base segments can still name one.
    if (cc.read < 0) cc.read = out.consread.empty() ? (nrows > 0 ? reads[0] : 0) : out.consread.back();
    out.cons.push_back(cc.c);
    out.consq.push_back(cc.qual);
    out.consread.push_back(cc.read);
    line += cc.c;
  }
  std::printf("consensus             %s\n\n", line.c_str());
  const int next = b + 1;
  for (int k = 1; k <= nrows; ++k) {
    AlignRow &w = work[static_cast<size_t>(k)];
    // This has to follow the consensus loop, because ProduceFlatOut needs the length with this
    // block included.
    if (!w.done && w.shown > w.rowlen) {
      w.done = 1;
      if (w.rowlen > 0) ProduceFlatOut(run, k, next, static_cast<int>(out.cons.size()));
    }
  }
}

void remove_done_and_shift(LayoutRun &run, int *next, int *front, int *L) {
  Assembly &a = run.rec;
  std::vector<AlignRow> &work = run.work;
  int &nrows = run.nrows;
  char **&algbuf1 = a.rows.algbuf1;
  int32_t **&qualbuf1 = a.rows.qualbuf1;
  int kept = 0;
  for (int k = 1; k <= nrows; ++k) {
    if (work[static_cast<size_t>(k)].done) continue;
    ++kept;
    if (kept != k) {
      // Swapping, not copying, keeps each buffer in exactly one slot, and the remaining rows stay
      // in order.
      std::swap(work[static_cast<size_t>(kept)], work[static_cast<size_t>(k)]);
      std::swap(algbuf1[kept], algbuf1[k]);
      std::swap(qualbuf1[kept], qualbuf1[k]);
    }
  }
  nrows = kept;
  if (*next > 1) {
    int m = *next;
    // Finds the first column before next that still holds something; m stays at next when all of
    // them are blank.
    for (int c = 1; c < *next && m == *next; ++c)
      for (int k = 1; k <= nrows; ++k)
        if (algbuf1[k][c] != ' ') {
          m = c;
          break;
        }
    // Small shifts are put off, as moving all rows costs more than the few columns gained.
    if (m > 60) {
      // Column m becomes column 1. With m = 121 and next = 121 the shift is 120 and next becomes
      // 1; next, front and L must move together with the rows.
      const int sh = m - 1;
      for (int k = 1; k <= nrows; ++k) {
        std::memmove(algbuf1[k], algbuf1[k] + sh, static_cast<size_t>(*L + 2 - sh));
        std::memmove(qualbuf1[k], qualbuf1[k] + sh, static_cast<size_t>(*L + 2 - sh) * sizeof(int32_t));
      }
      *next -= sh;
      *front -= sh;
      *L -= sh;
    }
  }
}

// Writes the finished contig. The sequence and quality files leave out the pads, while the ACE
// contig keeps them as '*', so its positions match the placements and base segments.
void write_contig_files(LayoutRun &run, int number) {
  Assembly &a = run.rec;
  ContigOut &out = run.out;
  char head[64];
  std::snprintf(head, sizeof head, ">Contig%d\n", number);
  std::string seq, qs;
  int nq = 0;
  for (size_t k = 0; k < out.cons.size(); ++k) {
    if (out.cons[k] == '-') continue;
    seq += out.cons[k];
    qs += std::to_string(out.consq[k]) + " ";
    if (++nq % 20 == 0) qs += '\n';
  }
  if (nq % 20 != 0) qs += '\n';
  std::string s = head;
  write_wrapped(s, seq);
  std::fputs(s.c_str(), out.contigs);
  std::fputs(head, out.quals);
  std::fputs(nq ? qs.c_str() : "", out.quals);
  // ACE contig
  int nseg = 0;
  std::string bs;
  // Neighbouring columns whose consensus comes from the same read form one segment: reads 5 5 5 8
  // 8 give the segments 1 to 3 and 4 to 5.
  for (size_t k = 0; k < out.cons.size();) {
    size_t e = k;
    while (e + 1 < out.cons.size() && out.consread[e + 1] == out.consread[k]) ++e;
    bs += "BS " + std::to_string(k + 1) + " " + std::to_string(e + 1) + " " + assembly_name(a, out.consread[k]) + "\n";
    ++nseg;
    k = e + 1;
  }
  std::string ace = "CO Contig" + std::to_string(number) + " " + std::to_string(out.cons.size()) + " " +
                    std::to_string(out.nrecords) + " " + std::to_string(nseg) + " U\n";
  std::string pad(out.cons.begin(), out.cons.end());
  for (char &ch : pad)
    if (ch == '-') ch = '*';
  write_wrapped(ace, pad);
  ace += "\nBQ\n";
  int nb = 0;
  // Pads have no quality here, so this list is shorter than the padded sequence above it.
  for (size_t k = 0; k < out.cons.size(); ++k) {
    if (out.cons[k] == '-') continue;
    ace += std::to_string(out.consq[k]) + " ";
    if (++nb % 60 == 0) ace += '\n';
  }
  if (nb % 60 != 0) ace += '\n';
  ace += "\n";
  ace += out.placements;
  ace += bs;
  ace += "\n";
  std::fputs(ace.c_str(), out.ace);
  std::fputs(out.records.c_str(), out.ace);
}

// Lays out one contig from chain read t in orientation o; returns the last
// chain read and its orientation.
void layout_contig(LayoutRun &run, int t, int o, int number, int *last, int *olast) {
  Assembly &a = run.rec;
  const LayoutNode *const contigs = a.layout.contigs;
  ContigOut &out = run.out;
  char **&algbuf1 = a.rows.algbuf1;
  const int seg_num = a.reads.seg_num;
  std::printf("******************* Contig %d ********************\n", number);
  run.nrows = 0;
  int front = 0, next = 1, L = 0;
  bool endflag = false;
  out.records.clear();
  out.placements.clear();
  out.nrecords = 0;
  out.cons.clear();
  out.consq.clear();
  out.consread.clear();
  const int strand = contigs[t].strandid[o];
  int r = t, orr = o, steps = 0;
  while (r >= 0) {
    EnterIntoWork(run, r, orr);
    // The row is remembered by number, since entering contained reads may move the vector's
    // storage.
    const int krow = run.nrows;
    AddToAlign(run, krow, &L, front, r, orr);
    AddContained(run, &L, front, r, strand);
    // chain_next works on a copy, so that orr still holds this read's orientation for *olast.
    int oo = orr;
    int nx = chain_next(a, r, &oo);
    if (nx < 0) {
      // No further read can change the alignment, so everything up to L is final.
      front = L;
      endflag = true;
      *last = r;
      *olast = orr;
    } else {
      int k = -1;
      for (int c = front + 1; c <= L; ++c)
        if (algbuf1[krow][c] != ' ') {
          k = c;
          break;
        }
      if (k < 0) fatal("front is out of bound");
      // Columns well before this read's first base in the window are settled, and so is whatever
      // lies more than varlen before the end. With k = 300, margin 2, L = 700 and varlen 450 the
      // choice is between 283 and 250, so front moves to 283, and it never moves back.
      int cand = std::max(k - run.work[static_cast<size_t>(krow)].margin - 15, static_cast<int>(L - a.work.varlen));
      if (cand > front) front = cand;
    }
    // Full blocks of 60 are displayed as soon as front has passed them, and finished rows then
    // give their slots back.
    while (next + 59 <= front) {
      finish_block(run, next, next + 59);
      next += 60;
      if (!(endflag && next > front)) remove_done_and_shift(run, &next, &front, &L);
    }
    // The last block of the contig may be shorter than 60.
    if (endflag && next <= front) finish_block(run, next, front);
    r = nx;
    orr = oo;
    // A chain cannot have more reads than there are, so a higher count means that it runs in a
    // circle.
    if (++steps > seg_num) fatal("Error in contig chain");
  }
  write_contig_files(run, number);
}

bool is_singlet(const Assembly &a, int i) {
  const LayoutNode &n = a.layout.contigs[i];
  return n.container == -1 && n.otherend == i && n.contignum == -1 && n.firstcont == -1 && n.freeend[0] &&
         n.freeend[1];
}

}  // namespace

// The pointer arrays come from new[] and the rows from ckalloc_n; MoreSpace relies on this when it
// deletes the arrays and keeps the rows. A row has room for maxlen characters and its blank
// borders.
void AskBufSpace(Assembly &a) {
  AlignRows &r = a.rows;
  const int64_t maxlen = a.work.maxlen;
  r.bufsize = 40;
  r.algbuf1 = new char *[static_cast<size_t>(r.bufsize)];
  r.algbuf2 = new char *[static_cast<size_t>(r.bufsize)];
  r.qualbuf1 = new int32_t *[static_cast<size_t>(r.bufsize)];
  r.qualbuf2 = new int32_t *[static_cast<size_t>(r.bufsize)];
  for (int k = 0; k < r.bufsize; ++k) {
    r.algbuf1[k] = ckalloc_n<char>(a, maxlen + 3);
    r.algbuf2[k] = ckalloc_n<char>(a, maxlen + 3);
    r.qualbuf1[k] = ckalloc_n<int32_t>(a, maxlen + 3);
    r.qualbuf2[k] = ckalloc_n<int32_t>(a, maxlen + 3);
  }
}

// Doubles the number of rows until the request fits: 40 rows and a request for 42 give 80.
// Existing rows keep their address and contents, but a copied pointer to one of the four arrays is
// invalid afterwards.
void MoreSpace(Assembly &a, int rows) {
  AlignRows &r = a.rows;
  const int64_t maxlen = a.work.maxlen;
  const int bufsize = r.bufsize;
  int nb = bufsize;
  while (nb < rows) nb *= 2;
  auto grow = [&](auto **&arr, auto elem) {
    using T = decltype(elem);
    T **na = new T *[static_cast<size_t>(nb)];
    for (int k = 0; k < bufsize; ++k) na[k] = arr[k];
    for (int k = bufsize; k < nb; ++k) na[k] = ckalloc_n<T>(a, maxlen + 3);
    delete[] arr;
    arr = na;
  };
  grow(r.algbuf1, char{});
  grow(r.algbuf2, char{});
  grow(r.qualbuf1, int32_t{});
  grow(r.qualbuf2, int32_t{});
  r.bufsize = nb;
}

// Votes on the direction of a series of linked contigs, walking from t to the far end and on over
// the links. A contig counts for the direction when its near end has freeend 2, and against it
// when only the far end has. A tie counts in favour, and the step limit ends a circle.
int IsRtStrand(const Assembly &a, int t, int o) {
  const LayoutNode *const contigs = a.layout.contigs;
  const int seg_num = a.reads.seg_num;
  int agree = 0, disagree = 0, steps = 0;
  while (true) {
    const int T = contigs[t].otherend;
    const int e = contigs[t].strandid[o] == contigs[T].strandid[1] ? 1 : 0;
    if (contigs[t].freeend[o] == 2) ++agree;
    else if (contigs[T].freeend[1 - e] == 2) ++disagree;
    if (contigs[T].links[e] && ++steps <= seg_num) {
      int nt = contigs[T].nbr[e];
      o = contigs[T].nbrorient[e];
      t = nt;
      continue;
    }
    return agree >= disagree ? 1 : 0;
  }
}

// Weighs one column. A code's score is the mean of its summed quality and of the best quality per
// strand added up, so support from both strands counts more: A at 30 and 20 forward and 25 reverse
// gives (75 + 55) / 2 = 65, the same three all forward (75 + 30) / 2 = 52.
ConsensusColumn column_consensus(const char *const *rows, const int32_t *const *quals, const int16_t *orients,
                                 const int32_t *reads, int n, int col) {
  int S[6] = {0, 0, 0, 0, 0, 0}, M1[6] = {0, 0, 0, 0, 0, 0}, M0[6] = {0, 0, 0, 0, 0, 0};
  int R1[6] = {-1, -1, -1, -1, -1, -1}, R0[6] = {-1, -1, -1, -1, -1, -1};
  int nR = 0, nY = 0, nOther = 0;
  for (int k = 0; k < n; ++k) {
    char x = rows[k][col];
    if (x == ' ') continue;
    int u = quals[k][col];
    int b = code_of(x);
    S[b] += u;
    if (orients[k]) {
      // The test for -1 lets a base of quality 0 still name its read.
      if (R1[b] < 0 || u > M1[b]) {
        M1[b] = u;
        R1[b] = reads[k];
      }
    } else if (R0[b] < 0 || u > M0[b]) {
      M0[b] = u;
      R0[b] = reads[k];
    }
    if (x == 'R' || x == 'r') ++nR;
    else if (x == 'Y' || x == 'y') ++nY;
    else ++nOther;
  }
  int bestrow[6];
  for (int b = 0; b < 6; ++b) {
    S[b] = (S[b] + M0[b] + M1[b]) / 2;
    bestrow[b] = (M0[b] > M1[b] || R1[b] < 0) ? R0[b] : R1[b];
  }
  ConsensusColumn cc;
  int bi = 0, best = S[0];
  for (int b = 1; b < 4; ++b)
    if (S[b] > best) {
      best = S[b];
      bi = b;
    }
  cc.c = "ACGT"[bi];
  int s = best;
  // A pad must outweigh the best base and the undecided characters together.
  if (S[5] > best + S[4]) {
    cc.c = '-';
    s = S[5];
    bi = 5;
  } else if (best == 0) {
    // Without support for any base, a column of R alone or Y alone keeps that code; a mixture or
    // an empty column becomes N.
    if (nOther > 0 || (nR > 0 && nY > 0) || (nR == 0 && nY == 0)) cc.c = 'N';
    else if (nY > 0) cc.c = 'Y';
    else cc.c = 'R';
    s = S[4];
    bi = 4;
  }
  int T = S[0] + S[1] + S[2] + S[3] + S[4] + S[5];
  if (bi == 4) s = best;  // an undecided base gets no quality of its own
  // The quality is the winner's lead over all the rest: 65 for A against 20 for C gives 130 - 85 =
  // 45. It is capped at 97.
  int Q = 2 * s - T;
  if (Q < 0) cc.qual = 0;
  else if (T - s - S[4] - S[5] > 95) cc.qual = 1;
  else cc.qual = std::min(Q, 97);
  cc.read = bestrow[bi];
  return cc;
}

// Takes over the four output files, lays out each series of linked contigs from its starting read
// and closes the files at the end. Reads are tried in index order, which fixes the contig numbers.
int Show(Assembly &a, const char *fname, int64_t readsbufsize) {
  const Fragment *const segment = a.reads.segment;
  const LayoutNode *const contigs = a.layout.contigs;
  const int seg_num = a.reads.seg_num;
  LayoutRun run(a);
  ContigOut &out = run.out;
  out.contigs = take_output(a, fname, kContigsFile);
  out.quals = take_output(a, fname, kContigQualsFile);
  out.singlets = take_output(a, fname, kSingletsFile);
  out.ace = take_output(a, fname, kAceFile);
  (void)readsbufsize;  // the record buffers grow as needed
  alloc_profile(a);
  const char *fl = std::getenv("VESK_LAYOUT_FULL");
  // The value "0" counts the same as leaving the variable unset.
  run.full_layout = fl && std::strcmp(fl, "0") != 0;
  std::fprintf(out.ace, "AS %d %d\n\n", a.results.contigs_num, a.results.reads_num);
  std::printf("\nDETAILED DISPLAY OF CONTIGS\n");
  int number = 0;
  for (int i = 0; i < seg_num; ++i) {
    const LayoutNode &n = contigs[i];
    int o = -1;
    // A layout starts from a chain read with a free end and no link behind it; the last test
    // leaves out reads that stand alone.
    if (n.container == -1 && n.contignum == -1 && !(n.otherend == i && n.firstcont == -1)) {
      if (n.freeend[1] && n.links[0] == 0 && IsRtStrand(a, i, 1)) o = 1;
      else if (n.freeend[0] && n.links[1] == 0 && IsRtStrand(a, i, 0)) o = 0;
    }
    if (o < 0) {
      if (is_singlet(a, i)) {
        const Fragment &f = segment[i];
        std::string s = ">" + std::string(f.name + 1, static_cast<size_t>(f.namelen)) + "\n";
        // A singlet is written in full, with its clipped ends.
        write_wrapped(s, std::string(f.fullseq + 1, static_cast<size_t>(f.fulllen)));
        std::fputs(s.c_str(), out.singlets);
      }
      continue;
    }
    int t = i, ot = o, steps = 0;
    while (true) {
      int last = t, olast = ot;
      layout_contig(run, t, ot, ++number, &last, &olast);
      const LayoutNode &L = contigs[last];
      // Linked contigs are laid out one after the other with rising numbers, each entered in the
      // orientation the link gives; the step count stops a circle of links.
      if (L.links[olast] != 0 && ++steps <= seg_num) {
        t = L.nbr[olast];
        ot = L.nbrorient[olast];
        continue;
      }
      break;
    }
  }
  std::fflush(stdout);
  close_output(out.contigs);
  close_output(out.quals);
  close_output(out.singlets);
  close_output(out.ace);
  return 0;
}

}  // namespace vesk
