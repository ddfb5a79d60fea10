// Greedy contig assembly: overlaps from the best score down join read ends,
// record containments or merge two contigs; every read gets strand ids and
// offsets on both strands of its contig.
#include "assem.h"

#include "common.h"
#include "lapp.h"
#include "layout.h"

#include <algorithm>
#include <vector>

namespace vesk {

namespace {
void init_node(LayoutNode &n, int i, bool full) {
  for (auto &f : n.freeend) f = 1;
  n.nbrorient[0] = n.nbrorient[1] = 0;
  n.nbr[0] = n.nbr[1] = -1;
  n.otherend = i;
  n.contignum = n.firstcont = n.nextcont = n.container = -1;
  n.ovl[0] = n.ovl[1] = nullptr;
  n.support = 0;
  if (full) {
    n.strandid[0] = 10 * i;
    n.strandid[1] = 10 * i + 1;
    n.pos[0] = n.pos[1] = 0;
    n.links[0] = n.links[1] = 0;
  } else {
    n.strandid[0] = n.strandid[1] = -1;
    n.pos[0] = n.pos[1] = 0;
    n.links[0] = n.links[1] = 0;
  }
}

}  // namespace

void swap_terminals(Assembly &a, int x, int y) {
  LayoutNode *const contigs = a.layout.contigs;
  int t1 = contigs[x].otherend, t2 = contigs[y].otherend;
  contigs[t1].otherend = t2;
  contigs[t2].otherend = t1;
}

int chain_next(const Assembly &a, int x, int *o) {
  const LayoutNode *const contigs = a.layout.contigs;
  const LayoutNode &n = contigs[x];
  if (n.freeend[*o + 2]) return -1;
  int y = n.nbr[*o];
  *o = n.nbrorient[*o];
  return y;
}

int chain_offset(const Assembly &a, int x, Overlap *v) {
  return v->a == x ? v->astart - 1 : a.reads.segment[x].len - v->bend;
}

int top_container(const Assembly &a, int x) {
  const LayoutNode *const contigs = a.layout.contigs;
  const int seg_num = a.reads.seg_num;
  int steps = 0;
  while (contigs[x].container != -1) {
    x = contigs[x].container;
    if (++steps > seg_num) fatal("Error in containment lists");
  }
  return x;
}

int walk_to_end(const Assembly &a, int x, int o, int *oend) {
  const int seg_num = a.reads.seg_num;
  int steps = 0;
  while (true) {
    int oo = o;
    int y = chain_next(a, x, &oo);
    if (y < 0) break;
    x = y;
    o = oo;
    if (++steps > seg_num) fatal("Error in contig chain");
  }
  *oend = o;
  return x;
}

void JOIN(Assembly &a, Overlap *ov, int x, int ox, int y, int oy) {
  LayoutNode *const contigs = a.layout.contigs;
  LayoutNode &X = contigs[x], &Y = contigs[y];
  X.freeend[ox + 2] = X.freeend[1 - ox] = 0;
  Y.freeend[oy] = Y.freeend[(1 - oy) + 2] = 0;
  X.nbr[ox] = y;
  X.nbrorient[ox] = static_cast<int16_t>(oy);
  X.ovl[ox] = ov;
  Y.nbr[1 - oy] = x;
  Y.nbrorient[1 - oy] = static_cast<int16_t>(1 - ox);
  Y.ovl[1 - oy] = ov;
}

void ComputeConDist(Assembly &a, int x, int k) {
  LayoutNode *const contigs = a.layout.contigs;
  const Fragment *const segment = a.reads.segment;
  const int cgstrandid = a.layout.cgstrandid;
  int &readcountplus = a.layout.readcountplus, &readcountminus = a.layout.readcountminus;
  for (int c = contigs[x].firstcont; c != -1; c = contigs[c].nextcont) {
    Overlap *v2 = contigs[c].ovl[1];
    LayoutNode &C = contigs[c];
    const LayoutNode &X = contigs[x];
    int r;
    if (v2->borient == k) {
      r = v2->aorient;
      C.pos[r] = X.pos[k] + v2->bstart - 1;
      C.pos[1 - r] = X.pos[1 - k] + segment[x].len - v2->bend;
    } else {
      r = 1 - v2->aorient;
      C.pos[r] = X.pos[k] + segment[x].len - v2->bend;
      C.pos[1 - r] = X.pos[1 - k] + v2->bstart - 1;
    }
    C.strandid[r] = X.strandid[k];
    C.strandid[1 - r] = X.strandid[1 - k];
    if (C.strandid[1] == cgstrandid) ++readcountplus;
    else ++readcountminus;
    ComputeConDist(a, c, r);
  }
}

namespace {

// Walks the chain from x laid in o to its end, giving every read met, in the
// orientation it is laid in, strand id `id` and its offset from x; with
// `count`, also counts the reads by orientation and places their contained
// reads. Gives the last read, and its orientation in *oend.
int label_strand(Assembly &as, int x, int o, int id, bool count, int *oend) {
  LayoutNode *const contigs = as.layout.contigs;
  const int seg_num = as.reads.seg_num;
  int off = 0, steps = 0;
  while (true) {
    contigs[x].strandid[o] = id;
    contigs[x].pos[o] = off;
    if (count) {
      if (o == 1) ++as.layout.readcountplus;
      else ++as.layout.readcountminus;
      ComputeConDist(as, x, o);
    }
    int oo = o;
    int y = chain_next(as, x, &oo);
    if (y < 0) break;
    off += chain_offset(as, x, contigs[x].ovl[o]);
    x = y;
    o = oo;
    if (++steps > seg_num) fatal("Error in contig chain");
  }
  *oend = o;
  return x;
}

}  // namespace

void ComputeDist(Assembly &as, int a, int b) {
  LayoutNode *const contigs = as.layout.contigs;
  const int p = 10 * a + b, m = 10 * a - b + 1;
  as.layout.readcountplus = as.layout.readcountminus = 0;
  as.layout.cgstrandid = m;
  int k;
  const int T1 = walk_to_end(as, a, 1 - b, &k);
  // strand p from T1, then strand m back from T2
  int o;
  const int T2 = label_strand(as, T1, 1 - k, p, false, &o);
  const int h = 1 - o;
  int l;  // orientation of T1 at the end of the walk back
  label_strand(as, T2, h, m, true, &l);
  if (as.layout.readcountplus >= as.layout.readcountminus) {
    contigs[T2].freeend[h] = 2;
    contigs[T1].freeend[1 - l] = 1;
  } else {
    contigs[T1].freeend[1 - l] = 2;
    contigs[T2].freeend[h] = 1;
  }
}

void ComputDistForContigs(Assembly &a) {
  const LayoutNode *const contigs = a.layout.contigs;
  const int seg_num = a.reads.seg_num;
  for (int i = 0; i < seg_num; ++i) {
    const LayoutNode &n = contigs[i];
    if (n.container != -1 || i > n.otherend) continue;
    if (n.freeend[0] || n.freeend[1]) ComputeDist(a, i, n.freeend[1] ? 1 : 0);
  }
}

void TakeOutContigs2(Assembly &a, int x) {
  LayoutNode *const contigs2 = a.layout.contigs2;
  int c = contigs2[x].firstcont;
  while (c != -1) {
    int nx = contigs2[c].nextcont;
    TakeOutContigs2(a, c);
    contigs2[c].nextcont = -1;
    c = nx;
  }
  contigs2[x].firstcont = -1;
}

void CopyContainedFg(Assembly &a, int x) {
  LayoutNode *const contigs = a.layout.contigs;
  LayoutNode *const contigs2 = a.layout.contigs2;
  int c = contigs2[x].firstcont;
  while (c != -1) {
    int nx = contigs2[c].nextcont;
    LayoutNode &C = contigs[c];
    for (auto &f : C.freeend) f = 1;
    C.container = x;
    C.nextcont = contigs[x].firstcont;
    contigs[x].firstcont = c;
    C.ovl[1] = contigs2[c].ovl[1];
    CopyContainedFg(a, c);
    contigs2[c].nextcont = -1;
    c = nx;
  }
  contigs2[x].firstcont = -1;
}

namespace {

// Whether read y laid in oy comes before x laid in ox by their dovetail
// overlap w.
bool y_before_x(const Overlap *w, int x, int ox, int y, int oy) {
  return (w->a == y && w->aorient == oy) || (w->a == x && w->aorient == 1 - ox);
}

// The forward walk of a merge: the read that comes first moves along its
// chain until one chain ends; E1 ends it and F1 is the other current read.
// The last pair compared and its overlap start the backward walk.
struct ForwardWalk {
  int E1 = -1, F1 = -1;
  int lx = -1, lox = 0, ly = -1, loy = 0;
  Overlap *lastw = nullptr;
};

// False when two current reads have no overlap.
bool walk_forward(Assembly &a, int x, int ox, int y, int oy, ForwardWalk &fw) {
  const int seg_num = a.reads.seg_num;
  int guard = 0;
  // Steps end c along its chain; at the chain's end c and its partner are E1 and F1.
  auto step = [&](int &c, int &oc, int partner) {
    int oo = oc;
    int nc = chain_next(a, c, &oo);
    if (nc < 0) {
      fw.E1 = c;
      fw.F1 = partner;
      c = -1;
    } else {
      c = nc;
      oc = oo;
    }
  };
  while (x >= 0 && y >= 0) {
    if (x == y) fatal("The same fragment found in MergeContigs");
    Overlap *w = AnyLapp(a, y, oy, x, ox);
    if (!w) return false;
    bool yfirst = w->dovetail ? y_before_x(w, x, ox, y, oy) : w->a == y;
    fw.lx = x;
    fw.lox = ox;
    fw.ly = y;
    fw.loy = oy;
    fw.lastw = w;
    if (yfirst) {
      step(y, oy, x);
    } else {
      step(x, ox, y);
    }
    if (++guard > 2 * seg_num + 2) fatal("Error in MergeContigs");
  }
  return true;
}

// The backward walk of a merge: both chains' reads in their merged order in
// olist (its head at index seg_num); reads found contained on the way go to
// the scratch lists of contigs2, their containers into `touched`.
struct BackwardWalk {
  BackwardWalk(int x0, int ox0, int y0, int oy0, int head, Overlap *last)
      : x(x0), ox(ox0), y(y0), oy(oy0), P(head), lastdove(last) {}
  int x, ox, y, oy;
  int P;                               // the read appended last (the head at first)
  Overlap *lastdove;                   // the last dovetail overlap met
  int xfrom = -1, yfrom = -1;          // read the current x / y was reached from by a chain move
  Overlap *xmove = nullptr, *ymove = nullptr;
  int E2 = -1;                         // the read that ends its chain's walk
  std::vector<int> merged, touched;
};

void clear_scratch(Assembly &a, const std::vector<int> &reads) {
  for (int r : reads) TakeOutContigs2(a, r);
}

// False when two current reads have no overlap: the list is ended and every
// scratch list cleared.
bool walk_backward(Assembly &a, BackwardWalk &bw) {
  LayoutNode *const contigs = a.layout.contigs;
  LayoutNode *const contigs2 = a.layout.contigs2;
  OlistEntry *const olist = a.layout.olist;
  const int seg_num = a.reads.seg_num;
  const int head = seg_num;
  int &x = bw.x, &ox = bw.ox, &y = bw.y, &oy = bw.oy, &P = bw.P;
  olist[head].next = -1;
  auto append = [&](int r, int orient, int from, Overlap *moveovl) {
    olist[P].next = r;
    olist[P].orient = static_cast<int16_t>(orient);
    olist[P].ovl = (from == P && P != head) ? moveovl : bw.lastdove;
    P = r;
    olist[P].next = -1;
    bw.merged.push_back(r);
  };
  int guard = 0;
  while (x >= 0 && y >= 0) {
    if (x == y) fatal("The same fragment found in MergeContigs");
    Overlap *w = AnyLapp(a, y, oy, x, ox);
    if (!w) {
      olist[P].next = -1;
      clear_scratch(a, bw.merged);
      TakeOutContigs2(a, x);
      TakeOutContigs2(a, y);
      clear_scratch(a, bw.touched);
      return false;
    }
    // Steps end c along its chain; at the chain's end it becomes E2.
    auto move = [&](int &c, int &oc, int &from, Overlap *&moved) {
      int oo = oc;
      int nc = chain_next(a, c, &oo);
      if (nc < 0) {
        bw.E2 = c;
        c = -1;
      } else {
        from = c;
        moved = contigs[c].ovl[oc];
        c = nc;
        oc = oo;
      }
    };
    auto move_y = [&]() { move(y, oy, bw.yfrom, bw.ymove); };
    auto move_x = [&]() { move(x, ox, bw.xfrom, bw.xmove); };
    if (w->dovetail) {
      if (y_before_x(w, x, ox, y, oy)) {
        append(y, oy, bw.yfrom, bw.ymove);
        move_y();
      } else {
        append(x, ox, bw.xfrom, bw.xmove);
        move_x();
      }
      bw.lastdove = w;
    } else if (w->a == y) {
      contigs2[y].nextcont = contigs2[x].firstcont;
      contigs2[x].firstcont = y;
      contigs2[y].ovl[1] = w;
      bw.touched.push_back(x);
      move_y();
    } else {
      contigs2[x].nextcont = contigs2[y].firstcont;
      contigs2[y].firstcont = x;
      contigs2[x].ovl[1] = w;
      bw.touched.push_back(y);
      move_x();
    }
    if (++guard > 2 * seg_num + 2) fatal("Error in MergeContigs");
  }
  if (x >= 0) append(x, ox, bw.xfrom, bw.xmove);
  else if (y >= 0) append(y, oy, bw.yfrom, bw.ymove);
  olist[P].next = -1;
  return true;
}

// Joins the reads of the merged list from `first` on, moving the scratch
// containment lists into the layout.
void join_merged(Assembly &a, int first) {
  const OlistEntry *const olist = a.layout.olist;
  int r = first, orr = olist[a.reads.seg_num].orient;
  while (r >= 0) {
    CopyContainedFg(a, r);
    int s = olist[r].next;
    if (s >= 0) JOIN(a, olist[r].ovl, r, orr, s, olist[r].orient);
    int os = olist[r].orient;
    r = s;
    orr = os;
  }
}

}  // namespace

int MergeContigs(Assembly &a, Overlap *v0) {
  LayoutNode *const contigs = a.layout.contigs;
  const int L = v0->a, R = v0->b;
  const int cL = top_container(a, L), cR = top_container(a, R);
  const int sL = contigs[L].strandid[v0->aorient] == contigs[cL].strandid[1] ? 1 : 0;
  const int sR = contigs[R].strandid[v0->borient] == contigs[cR].strandid[1] ? 1 : 0;
  ForwardWalk fw;
  if (!walk_forward(a, cL, sL, cR, sR, fw)) return -1;
  // backward from the last compared pair, orientations flipped
  BackwardWalk bw(fw.lx, 1 - fw.lox, fw.ly, 1 - fw.loy, a.reads.seg_num, fw.lastw);
  if (!walk_backward(a, bw)) return -1;
  const int first = a.layout.olist[a.reads.seg_num].next;
  if (first != fw.F1 || first < 0) {
    clear_scratch(a, bw.merged);
    clear_scratch(a, bw.touched);
    return -1;
  }
  join_merged(a, first);
  clear_scratch(a, bw.touched);
  const int E1 = fw.E1, E2 = bw.E2;
  if (E1 >= 0 && E2 >= 0) {
    int t = contigs[E1].otherend;
    if (t != E2) {
      int u = contigs[E2].otherend;
      contigs[u].otherend = t;
      contigs[t].otherend = u;
    }
  }
  return first;
}

void ASSEM(Assembly &a) {
  const int seg_num = a.reads.seg_num;
  const Fragment *const segment = a.reads.segment;
  LayoutNode *const contigs = a.layout.contigs = new LayoutNode[static_cast<size_t>(seg_num)];
  LayoutNode *const contigs2 = a.layout.contigs2 = new LayoutNode[static_cast<size_t>(seg_num)];
  OlistEntry *const olist = a.layout.olist = new OlistEntry[static_cast<size_t>(seg_num) + 1];
  for (int i = 0; i < seg_num; ++i) {
    init_node(contigs[i], i, true);
    init_node(contigs2[i], i, false);
  }
  for (int i = 0; i <= seg_num; ++i) olist[i] = OlistEntry{1, -1, nullptr};
  const int nclass = 7501;
  std::vector<Overlap *> cls(nclass, nullptr);
  for (int i = 0; i < seg_num; ++i) {
    for (Overlap *o = segment[i].alist; o; o = o->anext) {
      int c = o->score / 10;
      c = std::max(0, std::min(7500, c));
      o->bnext = cls[c];
      cls[c] = o;
    }
  }
  for (int c = nclass - 1; c >= 0; --c) {
    for (Overlap *o = cls[c]; o; o = o->bnext) {
      const int L = o->a, R = o->b, oL = o->aorient, oR = o->borient;
      LayoutNode &NL = contigs[L], &NR = contigs[R];
      if (NL.strandid[1] == NR.strandid[1] || NL.strandid[1] == NR.strandid[0]) continue;
      int r = -1;
      if (!o->dovetail) {
        if (NL.container == -1 && NL.freeend[oL] && NL.freeend[oL + 2]) {
          NL.container = R;
          NL.nextcont = NR.firstcont;
          NR.firstcont = L;
          NL.ovl[1] = o;
          a.layout.readcountplus = a.layout.readcountminus = 0;
          ComputeConDist(a, R, oR);
        } else {
          r = MergeContigs(a, o);
        }
      } else {
        if (NL.container == -1 && NR.container == -1 && NL.freeend[oL + 2] && NR.freeend[oR]) {
          JOIN(a, o, L, oL, R, oR);
          swap_terminals(a, R, L);
          ComputeDist(a, L, oL);
        } else {
          r = MergeContigs(a, o);
        }
      }
      if (r >= 0) ComputeDist(a, r, 1);
    }
  }
  AskBufSpace(a);
}

}  // namespace vesk
