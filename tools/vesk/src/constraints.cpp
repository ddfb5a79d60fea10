// Mate-pair constraints: reading the constraint file, the correction passes
// (evaluate, cut and join), the final verdicts and the contig links.
#include "constraints.h"

#include "assem.h"
#include "common.h"
#include "lapp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk {

namespace {
// Orientation 1 prints as '+' and 0 as '-'. The code below indexes a LayoutNode by orientation o
// throughout: pos[o] and strandid[o] place the read when it is read that way, freeend[o] is its
// left end, freeend[o + 2] its right end and nbr[o] its right neighbour. The left neighbour under
// o is therefore nbr[1 - o], given as seen when the chain is read backwards.
inline char sign(int o) { return o ? '+' : '-'; }

// The mates must face each other: the first read forward and the second reversed on one strand.
// The distance runs from the start of the first to the far end of the second.
bool satisfied(const Assembly &a, const MateConstraint &c, int *d) {
  const LayoutNode *const contigs = a.layout.contigs;
  const Fragment *const segment = a.reads.segment;
  // With P.pos[1] = 101, Q.pos[0] = 1501 and a second read of 500 bases, *d is 1501 + 500 - 101 =
  // 1900, which satisfies limits of 1000 and 2000.
  const LayoutNode &P = contigs[c.frag1], &Q = contigs[c.frag2];
  *d = Q.pos[0] + segment[c.frag2].len - P.pos[1];
  // *d is set even when the answer is false, and CheckConst2 prints it for a pair that fails on
  // distance alone. It means nothing when the strands differ.
  return P.strandid[1] == Q.strandid[0] && c.mindist <= *d && *d <= c.maxdist;
}

// Support of a satisfied constraint: a's pos must be left of b's.
void support_satisfied(Assembly &as, int a, int sa, int b, int sb) {
  LayoutNode *const contigs = as.layout.contigs;
  const int seg_num = as.reads.seg_num;
  // A read gains support only when its right end is joined, because support later weighs against
  // cutting that join in CutJoinClose. A pair in the wrong order supports nothing.
  if (contigs[a].pos[sa] < contigs[b].pos[1 - sb] && !contigs[a].freeend[sa + 2]) {
    ++contigs[a].support;
  } else if (!(contigs[a].pos[sa] < contigs[b].pos[1 - sb])) {
    return;
  }
  if (a == b) return;
  int x = a, o = sa, steps = 0;
  // Each read from a towards b whose right end is joined gets one count. The walk stops after b,
  // at a free end, or after more than seg_num steps, so a chain that runs in a circle cannot hold
  // it forever.
  while (true) {
    int oo = o;
    int y = chain_next(as, x, &oo);
    if (y < 0) break;
    if (contigs[y].freeend[oo + 2]) break;
    ++contigs[y].support;
    if (y == b) break;
    x = y;
    o = oo;
    if (++steps > seg_num) break;
  }
}

// Records that the contig ends which a and b point to belong together, and returns the index of
// the link. CheckConst2 uses the count at that index as the running number of the link.
int add_gap_link(Assembly &as, int a, int sa, int b, int sb, int maxd) {
  ConstraintLink *const frgaps = as.cons.frgaps;
  int &frgapsize = as.cons.frgapsize;
  int oA, oB;
  int EA = walk_to_end(as, a, sa, &oA), EB = walk_to_end(as, b, sb, &oB);
  // The second contig is turned round (1 - oB) so that the link reads left to right. The lower
  // read index goes left, so both ways of naming a pair give one link: ends 7 (orientation 1) and
  // 3 (orientation 0) become left 3 with 0 and right 7 with 0, whichever comes first.
  int l = EA, lo = oA, r = EB, ro = 1 - oB;
  if (EB < EA) {
    l = EB;
    lo = oB;
    r = EA;
    ro = 1 - oA;
  }
  for (int k = 0; k < frgapsize; ++k) {
    ConstraintLink &g = frgaps[k];
    if (!g.ovl && g.left == l && g.leftorient == lo && g.right == r && g.rightorient == ro) {
      ++g.count;
      // held at the int32 limit: a max distance may itself be that large
      g.gapsum = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(g.gapsum) + maxd));
      return k;
    }
  }
  // There is room for this entry because a constraint adds at most one link per pass and
  // constraint_loop allocates frsize + 1 of them.
  frgaps[frgapsize] = ConstraintLink{l, static_cast<int16_t>(lo), r, static_cast<int16_t>(ro), maxd, nullptr, 1};
  return frgapsize++;
}

// P and Q are the constraint's reads, a and b the outermost reads that contain them, and sa and sb
// the orientations in which a and b lie along the forward strands of P and Q. Chains are walked
// over a and b, while distances are measured on P and Q.
struct Ends {
  int P, Q, a, b, sa, sb;
};
Ends ends_of(const Assembly &a, const MateConstraint &c) {
  const LayoutNode *const contigs = a.layout.contigs;
  Ends e;
  e.P = c.frag1;
  e.Q = c.frag2;
  e.a = top_container(a, e.P);
  e.b = top_container(a, e.Q);
  // Equal strand ids mean that the container lies the same way round as the contained read. A read
  // that lies in no other is compared with itself and gets 1.
  e.sa = contigs[e.P].strandid[1] == contigs[e.a].strandid[1] ? 1 : 0;
  e.sb = contigs[e.Q].strandid[1] == contigs[e.b].strandid[1] ? 1 : 0;
  return e;
}

// One line of the constraint file, read as fgets reads into room for 299
// characters: a longer line comes in pieces. A carriage return ends a line
// like a line feed (CR LF counts once).
struct ConLine {
  std::string text;
  int64_t line = 0;  // the number of the line it is (a piece of)
  bool cut = false;  // the file ends in it, without a line end
  bool nul = false;  // it holds a NUL byte
};

// Returns false only at the end of the file with nothing read. An empty line returns true with
// empty text, which ReadConstraints then refuses as a wrong format.
bool next_con_line(FILE *fp, int64_t *lineno, ConLine *out) {
  out->text.clear();
  out->line = *lineno;
  out->cut = out->nul = false;
  int c = EOF;
  while (out->text.size() < 299 && (c = std::getc(fp)) != EOF) {
    if (c == '\n' || c == '\r') {
      // The character after a carriage return is consumed only when it is a line feed, otherwise
      // it is put back as the start of the next line.
      if (c == '\r' && (c = std::getc(fp)) != '\n' && c != EOF) std::ungetc(c, fp);
      ++*lineno;
      return true;
    }
    if (c == '\0') out->nul = true;
    out->text += static_cast<char>(c);
  }
  if (out->text.empty()) return false;
  // A piece that reached 299 characters may also be the last of the file, so one character is read
  // ahead to find out. The line number stays the same, and the next call goes on within the same
  // line.
  if (c != EOF && (c = std::getc(fp)) != EOF) std::ungetc(c, fp);
  out->cut = c == EOF;
  return true;
}

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// bytes above 127 can be. No returned word is empty, so leading_int may look at word[0].
std::vector<std::string> split_words(const std::string &text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return words;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    words.push_back(text.substr(start, i - start));
  }
}

// Whether the word begins with an integer (as "%d" reads one), and whether
// it is one whole integer that fits an int (then in *value).
bool leading_int(const std::string &word) {
  // A word such as "12x" passes here and fails in whole_int, so ReadConstraints can name the bad
  // item instead of only reporting a wrong format.
  size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
  return i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]));
}

bool whole_int(const std::string &word, int *value) {
  char *end = nullptr;
  // strtol reports overflow through errno alone and does not clear it on success, so it is reset
  // first. The int limits are tested as well, because long may be wider than int.
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// Orders overlaps by higher score, then lower A read, then lower B read, so that the choice among
// equal scores does not hang on the order of the lists.
bool better(const Overlap *w, const Overlap *best) {
  if (!best) return true;
  if (w->score != best->score) return w->score > best->score;
  if (w->a != best->a) return w->a < best->a;
  return w->b < best->b;
}
}  // namespace

void ReadConstraints(Assembly &a, const char *fname) {
  Fragment *const segment = a.reads.segment;
  const int seg_num = a.reads.seg_num;
  const std::string cname = std::string(fname) + kSideInputs[1].suffix;
  FILE *fp = a.inputs.con;
  // The stream is taken out of the record because this function closes it.
  a.inputs.con = nullptr;
  if (!fp) {
    std::fprintf(a.log.infop, "No file of constraints (.con) is found.\n");
    return;
  }
  int &frsize = a.cons.frsize;
  // The file is read twice with the same line reader: once to count the pieces and size the table,
  // then to fill it. Both passes must split lines alike, or the second would run out early.
  frsize = 0;
  int64_t lineno = 1;
  ConLine line;
  while (next_con_line(fp, &lineno, &line)) ++frsize;
  if (std::ferror(fp)) cannot_read(cname, errno);
  MateConstraint *const frlist = a.cons.frlist = ckalloc_n<MateConstraint>(a, frsize + 1);
  std::rewind(fp);
  lineno = 1;
  a.cons.forescon = 1;
  std::unordered_map<std::string, std::vector<int>> bykey;
  // Reads are entered in ascending order, so each list is sorted, which the merge below relies on.
  // Several reads can share one key.
  for (int i = 0; i < seg_num; ++i) bykey[read_key(a, i)].push_back(i);
  static const std::vector<int> none;
  for (int k = 0; k < frsize; ++k) {
    if (!next_con_line(fp, &lineno, &line)) fatal("constraint error: format is wrong");
    const std::string where = " line " + std::to_string(line.line) + " of " + cname;
    if (line.nul) fatal(("constraint error:" + where + " holds byte 0x00").c_str());
    if (line.cut)
      fatal(("The file of constraints " + cname + " ends at line " + std::to_string(line.line) +
             " without a line end: it may be cut short.")
                .c_str());
    const std::vector<std::string> items = split_words(line.text);
    int dist[2];
    if (items.size() < 4 || !leading_int(items[2]) || !leading_int(items[3])) fatal("constraint error: format is wrong");
    for (int d = 0; d < 2; ++d)
      if (!whole_int(items[2 + d], &dist[d]))
        fatal(("constraint error:" + where + " holds \"" + items[2 + d] + "\", which is not a distance").c_str());
    if (items.size() > 4) fatal(("constraint error:" + where + " has more than four items").c_str());
    const std::string &n1 = items[0], &n2 = items[1];
    const int mind = dist[0], maxd = dist[1];
    // Equal limits are allowed, and so is a minimum of 0.
    if (mind > maxd) fatal("constraint error: min distance is larger than max");
    if (mind < 0) fatal("constraint error: min distance is negative");
    MateConstraint &c = frlist[k];
    c.mindist = mind;
    c.maxdist = maxd;
    c.frag1 = c.frag2 = -1;
    c.next1 = c.next2 = -1;
    auto f1 = bykey.find(n1), f2 = bykey.find(n2);
    const std::vector<int> &l1 = f1 == bykey.end() ? none : f1->second;
    const std::vector<int> &l2 = f2 == bykey.end() ? none : f2->second;
    // reads in file order, as a scan over all reads would meet them
    size_t p1 = 0, p2 = 0;
    // With two equal names one list has to serve both sides. The first read of that name then
    // becomes frag1 and frag2 at once.
    bool same = n1 == n2;
    while (p1 < l1.size() || p2 < l2.size()) {
      // The lower of the two next reads is taken, with INT32_MAX standing for a list that is used
      // up. If the first name belongs to reads 2 and 5 and the second to read 7, frag1 is 2, then
      // 5, and the search ends at 7 with the pair 5 and 7.
      int i = std::min(p1 < l1.size() ? l1[p1] : INT32_MAX, p2 < l2.size() ? l2[p2] : INT32_MAX);
      bool k1 = p1 < l1.size() && l1[p1] == i, k2 = same ? k1 : (p2 < l2.size() && l2[p2] == i);
      if (k1) ++p1;
      if (k2 && !same) ++p2;
      if (k1) {
        c.frag1 = i;
        // The constraint is pushed on the front of the read's chain: next1 links those in which
        // the read comes first, next2 those in which it comes second. The values are indexes into
        // frlist.
        c.next1 = segment[i].conhead1;
        segment[i].conhead1 = k;
        if (c.frag2 != -1) break;
      }
      if (k2) {
        c.frag2 = i;
        c.next2 = segment[i].conhead2;
        segment[i].conhead2 = k;
        if (c.frag1 != -1) break;
      }
    }
    if (c.frag1 == -1) fatalf("constraint error: no fragment has name %s", n1.c_str());
    if (c.frag2 == -1) fatalf("constraint error: no fragment has name %s", n2.c_str());
  }
  std::fclose(fp);
  std::fprintf(a.log.infop, "File of constraints read: %s (of %s)\n", cname.c_str(), a.inputs.con_owner.c_str());
}

// Looks for the best dovetail overlap that would bring P and Q within mind..maxd if the chain of a
// were cut after some read x and joined to a read R on the way to b. It changes nothing in the
// layout, and returns nullptr when no overlap fits.
Overlap *FindBest(Assembly &as, int a, int sa, int b, int sb, int mind, int maxd, int P, int Q) {
  const LayoutNode *const contigs = as.layout.contigs;
  const Fragment *const segment = as.reads.segment;
  const int seg_num = as.reads.seg_num;
  const LayoutNode &NP = contigs[P], &NQ = contigs[Q];
  const int SP = NP.strandid[1], SQ0 = NQ.strandid[0], SQ1 = NQ.strandid[1];
  // The mates already face each other on one strand. A join then cuts out the reads between x and
  // R, so a pair that is too close or in the wrong order is not tried.
  if (SP == SQ0) {
    if (NQ.pos[0] - NP.pos[1] < mind || contigs[b].pos[1 - sb] < contigs[a].pos[sa]) return nullptr;
  }
  Overlap *best = nullptr;
  int x = a, ox = sa, steps = 0;
  while (true) {
    const LayoutNode &X = contigs[x];
    for (Overlap *w = segment[x].alist; w; w = w->anext) {
      if (!w->dovetail || w->aorient != ox) continue;
      const int R = w->b, oR = w->borient;
      const LayoutNode &NR = contigs[R];
      // R must lie on the strand where Q is reversed, be in no other read, and not start to the
      // right of b, or the way from R on would miss b.
      if (NR.strandid[oR] != SQ0 || NR.container != -1 || NR.pos[oR] > contigs[b].pos[1 - sb]) continue;
      bool ok = false;
      // Three cases: on different contigs any R will do; on the same strand R must lie to the
      // right of x; on opposite strands of one contig the stretches a..x and b..R must not meet,
      // as no read can be in the joined chain twice.
      if (SP != SQ0 && SP != SQ1) {
        ok = true;
      } else if (SP == SQ0) {
        ok = NR.pos[oR] > X.pos[ox];
      } else {
        int pb = contigs[b].pos[sb], pa = contigs[a].pos[sa];
        if (pb < pa) ok = pa > NR.pos[1 - oR];
        else if (pb > pa) ok = pb > X.pos[ox];
      }
      if (!ok) continue;
      // The four terms run from P to x, from x to the start of the overlap, from R to Q, and over
      // Q itself. With x 800 beyond P, astart 401, Q 200 beyond R and 500 bases in Q, the distance
      // is 800 + 400 + 200 + 500 = 1900.
      int d = (X.pos[ox] - NP.pos[1]) + (w->astart - 1) + (NQ.pos[0] - NR.pos[oR]) + segment[Q].len;
      if (d >= mind && d <= maxd && better(w, best)) best = w;
    }
    // Later reads lie still further from P, so the walk ends once x alone is beyond maxd, or at
    // the free end of the chain.
    if (X.pos[ox] - NP.pos[1] > maxd || X.freeend[ox + 2]) break;
    int oo = ox;
    int y = chain_next(as, x, &oo);
    if (y < 0) break;
    x = y;
    ox = oo;
    if (++steps > seg_num) break;
  }
  return best;
}

namespace {

// A pass over the constraints starts with no support counted and no link.
void start_constraint_pass(Assembly &a) {
  for (int i = 0; i < a.reads.seg_num; ++i) a.layout.contigs[i].support = 0;
  a.cons.frgapsize = 0;
}

}  // namespace

// Sorts each constraint into one of three fates: satisfied and counted as support, answered by an
// overlap that would satisfy it, or taken as a link between two contig ends. Support and links
// start afresh each time because CutJoinClose changes the layout between passes.
void EvaluateConst(Assembly &a) {
  start_constraint_pass(a);
  LayoutNode *const contigs = a.layout.contigs;
  ConstraintLink *const frgaps = a.cons.frgaps;
  int &frgapsize = a.cons.frgapsize;
  for (int k = 0; k < a.cons.frsize; ++k) {
    const MateConstraint &c = a.cons.frlist[k];
    Ends e = ends_of(a, c);
    int d;
    if (satisfied(a, c, &d)) {
      support_satisfied(a, e.a, e.sa, e.b, e.sb);
      continue;
    }
    Overlap *w1 = FindBest(a, e.a, e.sa, e.b, e.sb, c.mindist, c.maxdist, e.P, e.Q);
    // FindBest scans only the overlaps in which the walked read is the A read. The second call
    // starts from Q, and so finds those whose A read lies on the other side.
    Overlap *w2 = FindBest(a, e.b, e.sb, e.a, e.sa, c.mindist, c.maxdist, e.Q, e.P);
    Overlap *w = w1;
    if (w2 && (!w1 || (w2->score > w1->score) ||
               (w2->score == w1->score && (w2->a < w1->a || (w2->a == w1->a && w2->b < w1->b)))))
      w = w2;
    if (w) {
      bool found = false;
      // Constraints that ask for the same overlap add to one link, whose count is the number of
      // constraints the join would satisfy.
      for (int g = 0; g < frgapsize; ++g) {
        ConstraintLink &l = frgaps[g];
        if (l.ovl && l.ovl->a == w->a && l.ovl->aorient == w->aorient && l.ovl->b == w->b &&
            l.ovl->borient == w->borient) {
          ++l.count;
          found = true;
          break;
        }
      }
      if (!found)
        frgaps[frgapsize++] = ConstraintLink{w->a, w->aorient, w->b, w->borient, 0, w, 1};
      continue;
    }
    // pos[0] stands for how far a read is from the contig end it points to. With 600 and 700
    // against a maximum of 1000, the pair would be too far apart even if the contigs touched, so
    // no link is made.
    if (contigs[e.P].pos[0] + contigs[e.Q].pos[0] > c.maxdist) continue;
    add_gap_link(a, e.a, e.sa, e.b, e.sb, c.maxdist);
  }
}

// Cuts the chain at the right end of x (right = 1) or at its left end (right = 0), as seen in
// orientation o, and gives both halves their new terminal reads. It does nothing at an end that is
// already free. Positions are left as they were, so the callers run ComputeDist on the pieces.
void SEPARATE(Assembly &a, int x, int o, int right) {
  LayoutNode *const contigs = a.layout.contigs;
  LayoutNode &X = contigs[x];
  if (right == 1 && X.freeend[o + 2]) return;
  if (right == 0 && X.freeend[o]) return;
  int oT;
  int T = walk_to_end(a, x, 1 - o, &oT);
  // T is the left end of the chain and U the right end. U must be fetched before any otherend is
  // overwritten. Cutting T..X N..U at the right of X leaves the pairs T, X and N, U.
  int U = contigs[T].otherend;
  if (right == 1) {
    int N = X.nbr[o], oN = X.nbrorient[o];
    X.otherend = T;
    contigs[T].otherend = x;
    contigs[N].otherend = U;
    contigs[U].otherend = N;
    // One physical end has two entries, the right end under o being the left end under 1 - o. Both
    // must change together.
    X.freeend[o + 2] = X.freeend[1 - o] = 1;
    contigs[N].freeend[oN] = contigs[N].freeend[(1 - oN) + 2] = 1;
  } else {
    int L = X.nbr[1 - o], oL = X.nbrorient[1 - o];
    X.otherend = U;
    contigs[U].otherend = x;
    contigs[L].otherend = T;
    contigs[T].otherend = L;
    X.freeend[o] = X.freeend[(1 - o) + 2] = 1;
    contigs[L].freeend[(1 - oL) + 2] = contigs[L].freeend[oL] = 1;
  }
}

// After a cut in two places, tries to join the left remainder, ending in L, to the right remainder
// that holds R. It may enter that chain at a later read than R, in which case the reads before the
// entry are cut off as a piece of their own.
void JoinContigs(Assembly &a, int L, int oL, int R, int oR) {
  LayoutNode *const contigs = a.layout.contigs;
  const Fragment *const segment = a.reads.segment;
  FILE *const infop = a.log.infop;
  const int s = contigs[R].strandid[oR];
  Overlap *best = nullptr;
  // The overlap reaching furthest left in R's contig wins, so that the fewest reads are cut off.
  // The score plays no part, and starts at 1000000 or beyond are not considered.
  int Z = -1, oZ = 0, bestoff = 1000000;
  auto consider = [&](Overlap *w, int z, int oz) {
    const LayoutNode &NZ = contigs[z];
    if (NZ.strandid[oz] == s && NZ.container == -1 && NZ.pos[oz] < bestoff) {
      bestoff = NZ.pos[oz];
      best = w;
      Z = z;
      oZ = oz;
    }
  };
  for (Overlap *w = segment[L].alist; w; w = w->anext)
    if (w->dovetail && w->aorient == oL) consider(w, w->b, w->borient);
  // Where L is the B read, the overlap is used turned round: L must appear as 1 - oL, and the
  // partner takes the opposite of its stored orientation.
  for (Overlap *w = segment[L].blist; w; w = w->bnext)
    if (w->dovetail && w->borient == 1 - oL) consider(w, w->a, 1 - w->aorient);
  if (!best) return;
  int LZ = -1, oLZ = 0;
  // The left neighbour of Z has to be noted before SEPARATE, since its piece needs new positions
  // afterwards.
  if (!contigs[Z].freeend[oZ]) {
    LZ = contigs[Z].nbr[1 - oZ];
    oLZ = contigs[Z].nbrorient[1 - oZ];
  }
  SEPARATE(a, Z, oZ, 0);
  // Joining the two ends of one chain would close it to a circle, which the walks along chains
  // cannot represent.
  if (Z == contigs[L].otherend) fatal("Error in JoinContigs");
  JOIN(a, best, L, oL, Z, oZ);
  swap_terminals(a, L, Z);
  ComputeDist(a, L, oL);
  std::fprintf(infop, "Secondary join made between %s%c and %s%c\n", log_name(a, L).c_str(), sign(oL),
               log_name(a, Z).c_str(), sign(oZ));
  if (LZ >= 0) ComputeDist(a, LZ, oLZ);
}

namespace {

// Joins the two reads of the dovetail overlap w when the right end of its A
// read and the left end of its B read are free, `partner` (the one of the
// two whose lists are not being scanned) lies in no other read, and the two
// are not the ends of one chain.
bool join_free_ends(Assembly &a, Overlap *w, int partner) {
  LayoutNode *const contigs = a.layout.contigs;
  if (!w->dovetail) return false;
  if (!a.reads.segment[partner].notcontained || contigs[partner].container != -1) return false;
  const int L = w->a, R = w->b;
  if (!contigs[L].freeend[w->aorient + 2] || !contigs[R].freeend[w->borient]) return false;
  if (R == contigs[L].otherend) return false;
  JOIN(a, w, L, w->aorient, R, w->borient);
  swap_terminals(a, L, R);
  return true;
}

}  // namespace

// Tries the overlaps of a terminal read in list order and takes the first that qualifies, at most
// one as A read and one as B read. It returns 1 if either join was made, and leaves the positions
// to the caller.
int TryOneEnd(Assembly &a, int t) {
  const Fragment &f = a.reads.segment[t];
  int joined = 0;
  for (Overlap *w = f.alist; w; w = w->anext)
    if (join_free_ends(a, w, w->b)) {
      joined = 1;
      break;
    }
  for (Overlap *w = f.blist; w; w = w->bnext)
    if (join_free_ends(a, w, w->a)) return 1;
  return joined;
}

void TryToJoin(Assembly &a, int x, int o) {
  LayoutNode *const contigs = a.layout.contigs;
  int oT;
  int T = walk_to_end(a, x, o, &oT);
  // The other terminal is read before any join, because a join at T gives the chain new terminals.
  int Sx = contigs[T].otherend;
  int j1 = TryOneEnd(a, T);
  int j2 = TryOneEnd(a, Sx);
  if (j1 || j2) ComputeDist(a, x, o);
}

// Makes the best supported join that the layout allows and returns its count, or 0 when no link is
// left with at least minsat. It stops after one main join because supports and links describe the
// layout before it. A rejected link gets count 0, so the next round picks another.
int CutJoinClose(Assembly &a) {
  LayoutNode *const contigs = a.layout.contigs;
  ConstraintLink *const frgaps = a.cons.frgaps;
  int &frgapsize = a.cons.frgapsize;
  const int minsat = a.opt.minsat;
  FILE *const infop = a.log.infop;
  while (true) {
    if (frgapsize == 0) return 0;
    int bi = 0;
    for (int k = 1; k < frgapsize; ++k)
      if (frgaps[k].count > frgaps[bi].count) bi = k;
    ConstraintLink &lk = frgaps[bi];
    if (lk.count <= 0 || lk.count < minsat) return 0;
    const int X = lk.left, oX = lk.leftorient, Y = lk.right, oY = lk.rightorient;
    if (X == Y) {
      lk.count = 0;
      continue;
    }
    if (!lk.ovl) {
      if (Y == contigs[X].otherend) {
        lk.count = 0;
        continue;
      }
      Overlap *w = LAPP(a, X, oX, Y, oY);
      // The overlap must join the right end of X to the left end of Y. It may be stored either
      // way: with X first as oX, or with Y first in the reversed orientation.
      if (!(w && ((w->a == X && w->aorient == oX) || (w->a == Y && w->aorient == 1 - oY)))) {
        lk.count = 0;
        continue;
      }
      if (!contigs[X].freeend[oX + 2] || !contigs[Y].freeend[oY]) {
        lk.count = 0;
        continue;
      }
      JOIN(a, w, X, oX, Y, oY);
      swap_terminals(a, X, Y);
      ComputeDist(a, X, oX);
      std::fprintf(infop, "%d links for %s%c and %s%c\n", lk.count, log_name(a, X).c_str(), sign(oX),
                   log_name(a, Y).c_str(), sign(oY));
      return lk.count;
    }
    // Cutting X and Y may break satisfied constraints, so the link must outweigh their support by
    // more than minsat. With supports 1 and 1 and minsat 2, a count of 5 passes and 4 does not.
    if (lk.count <= contigs[X].support + contigs[Y].support + minsat) {
      lk.count = 0;
      continue;
    }
    // When Y already lies to the left of X on the same strand, joining the right of X to the left
    // of Y would close the stretch Y..X to a circle.
    if (contigs[Y].strandid[oY] == contigs[X].strandid[oX] && contigs[Y].pos[oY] < contigs[X].pos[oX]) {
      lk.count = 0;
      continue;
    }
    // The neighbours are noted before the cuts. RX begins the piece cut off after X, and LY ends
    // the piece cut off before Y, with oLY as seen when reading backwards.
    int RX = -1, oRX = 0, LY = -1, oLY = 0;
    if (!contigs[X].freeend[oX + 2]) {
      RX = contigs[X].nbr[oX];
      oRX = contigs[X].nbrorient[oX];
    }
    if (!contigs[Y].freeend[oY]) {
      LY = contigs[Y].nbr[1 - oY];
      oLY = contigs[Y].nbrorient[1 - oY];
    }
    SEPARATE(a, X, oX, 1);
    SEPARATE(a, Y, oY, 0);
    if (Y == contigs[X].otherend) fatal("Error in CutJoinClose");
    JOIN(a, lk.ovl, X, oX, Y, oY);
    swap_terminals(a, X, Y);
    std::fprintf(infop, "%d constraints between %s%c and %s%c\n", lk.count, log_name(a, X).c_str(), sign(oX),
                 log_name(a, Y).c_str(), sign(oY));
    ComputeDist(a, X, oX);
    if (RX >= 0) ComputeDist(a, RX, oRX);
    if (LY >= 0) {
      ComputeDist(a, LY, oLY);
      // The two remainders are joined to each other if they are separate chains. RX equals LY when
      // a single read stood between X and Y.
      if (RX >= 0 && RX != LY && LY != contigs[RX].otherend) JoinContigs(a, LY, 1 - oLY, RX, oRX);
    }
    if (RX >= 0) TryToJoin(a, RX, oRX);
    // If LY now shares a strand with RX, they are in one chain whose two ends were just tried, so
    // LY needs no turn of its own.
    if (LY >= 0 && !(RX >= 0 && contigs[LY].strandid[1 - oLY] == contigs[RX].strandid[oRX])) TryToJoin(a, LY, 1 - oLY);
    return lk.count;
  }
}

// Writes one verdict per constraint on the final layout and rebuilds the links as it goes. Only
// add_gap_link fills the table here, so FormContigLinks, which must run next, finds links between
// contig ends and none that carry an overlap.
void CheckConst2(Assembly &a, const char *fname) {
  FILE *const resultsfp = a.results.resultsfp = take_output(a, fname, kResultsFile);
  start_constraint_pass(a);
  LayoutNode *const contigs = a.layout.contigs;
  const ConstraintLink *const frgaps = a.cons.frgaps;
  for (int k = 0; k < a.cons.frsize; ++k) {
    const MateConstraint &c = a.cons.frlist[k];
    Ends e = ends_of(a, c);
    int d;
    std::string n1 = log_name(a, e.P), n2 = log_name(a, e.Q);
    if (satisfied(a, c, &d)) {
      support_satisfied(a, e.a, e.sa, e.b, e.sb);
      std::fprintf(resultsfp, "%-12s %-12s %6d %6d %6d %s\n", n1.c_str(), n2.c_str(), c.mindist, c.maxdist, d,
                   "satisfied");
    } else if (contigs[e.P].pos[0] + contigs[e.Q].pos[0] <= c.maxdist) {
      const ConstraintLink &g = frgaps[add_gap_link(a, e.a, e.sa, e.b, e.sb, c.maxdist)];
      std::fprintf(resultsfp, "%-12s %-12s %6d %6d %dth link between %s%c and %s%c\n", n1.c_str(), n2.c_str(),
                   c.mindist, c.maxdist, g.count, log_name(a, g.left).c_str(), sign(g.leftorient),
                   log_name(a, g.right).c_str(), sign(g.rightorient));
    } else if (contigs[e.P].strandid[1] != contigs[e.Q].strandid[0]) {
      std::fprintf(resultsfp, "%-12s %-12s %6d %6d %s\n", n1.c_str(), n2.c_str(), c.mindist, c.maxdist,
                   "unsatisfied");
    } else {
      std::fprintf(resultsfp, "%-12s %-12s %6d %6d %6d %s\n", n1.c_str(), n2.c_str(), c.mindist, c.maxdist, d,
                   "unsatisfied in distance");
    }
  }
  std::fflush(resultsfp);
}

// Links contigs that do not overlap into ordered rows, strongest link first, until none has
// minlinks. The read chains stay as they are, since only free ends take a link.
void FormContigLinks(Assembly &a) {
  LayoutNode *const contigs = a.layout.contigs;
  const int seg_num = a.reads.seg_num;
  ConstraintLink *const frgaps = a.cons.frgaps;
  int &frgapsize = a.cons.frgapsize;
  const int minlinks = a.opt.minlinks;
  while (true) {
    if (frgapsize == 0) return;
    int bi = 0;
    for (int k = 1; k < frgapsize; ++k)
      if (frgaps[k].count > frgaps[bi].count) bi = k;
    ConstraintLink &lk = frgaps[bi];
    if (lk.count <= 0 || lk.count < minlinks) return;
    const int X = lk.left, oX = lk.leftorient, Y = lk.right, oY = lk.rightorient;
    LayoutNode &NX = contigs[X], &NY = contigs[Y];
    // Both ends must be free and not yet linked, and the two reads must not be of one contig. A
    // contig of a single read that contains no other is left out.
    bool skip = lk.ovl != nullptr || X == Y || Y == NX.otherend || NX.links[oX] != 0 || NY.links[1 - oY] != 0 ||
                !NX.freeend[oX + 2] || !NY.freeend[oY] || (X == NX.otherend && NX.firstcont == -1) ||
                (Y == NY.otherend && NY.firstcont == -1);
    if (!skip) {
      int T = NY.otherend;
      if (T == X) {
        skip = true;
      } else {
        // The row is followed from the far end of Y's contig to make sure it does not lead back to
        // X. With contigs 1-2 and 2-3 linked, a link from the end of 3 to the start of 1 leads
        // over 2 to X and is dropped. e selects the outer end of T.
        int e = contigs[T].strandid[1] == NY.strandid[oY] ? 1 : 0;
        int steps = 0;
        while (contigs[T].links[e] != 0) {
          int n = contigs[T].nbr[e], on = contigs[T].nbrorient[e];
          T = contigs[n].otherend;
          if (T == X) {
            skip = true;
            break;
          }
          e = contigs[T].strandid[1] == contigs[n].strandid[on] ? 1 : 0;
          if (++steps > seg_num) {
            skip = true;
            break;
          }
        }
      }
    }
    if (!skip) {
      // A free end has no neighbour in the chain, so nbr and nbrorient hold the linked read there,
      // and a nonzero links entry tells that they do. The second half stores the same link as seen
      // from Y backwards.
      NX.links[oX] = NY.links[1 - oY] = lk.count;
      NX.nbr[oX] = Y;
      NX.nbrorient[oX] = static_cast<int16_t>(oY);
      NY.nbr[1 - oY] = X;
      NY.nbrorient[1 - oY] = static_cast<int16_t>(1 - oX);
    }
    lk.count = 0;
  }
}

void constraint_loop(Assembly &a, const char *fname) {
  FILE *const infop = a.log.infop;
  a.cons.frgaps = ckalloc_n<ConstraintLink>(a, a.cons.frsize + 1);
  // The ring keeps the lowest join count so far for each of the last niterations rounds. The large
  // starting value stands for rounds not yet run.
  std::vector<int> ring(static_cast<size_t>(niterations), 1000000);
  int iter = 0, runmin = 1000000, slot = 0;
  while (true) {
    EvaluateConst(a);
    int A = CutJoinClose(a);
    if (A == 0) break;
    runmin = std::min(runmin, A);
    slot = (slot + 1) % niterations;
    ring[static_cast<size_t>(slot)] = runmin;
    int next = (slot + 1) % niterations;
    // The slot after the present one is the oldest. With niterations 4 it is three rounds old. As
    // runmin never rises, being no lower than that value means no progress since, and this ends
    // runs that keep undoing and redoing joins.
    if (iter > niterations && runmin >= ring[static_cast<size_t>(next)]) break;
    std::fprintf(infop, "Iteration %d done\n", iter);
    ++iter;
  }
  std::fprintf(infop, "Number of iterations for checking constraints: %d\n", iter);
  CheckConst2(a, fname);
  FormContigLinks(a);
  std::fputs("CheckConst done\n", infop);
  check_info(a);
}

}  // namespace vesk
